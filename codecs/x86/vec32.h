// SPDX-License-Identifier: MIT
// 32-byte vector operations for the generic kernel bodies, as the Avx2 and
// Avx512 levels have them. The including file defines TARGET.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace byterank {
// Local to each file that includes it: each copy is compiled for that file's
// instruction set, and must not be merged with another at link time.
namespace { // NOLINT(cert-dcl59-cpp)

struct Vec32 {
    using V = __m256i;
    static constexpr std::size_t kBytes = 32;

    TARGET static V load(const void* p) { return _mm256_load_si256(static_cast<const V*>(p)); }
    TARGET static void store(void* p, V v) { _mm256_store_si256(static_cast<V*>(p), v); }
    TARGET static V loadu(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
    TARGET static void storeu(void* p, V v) { _mm256_storeu_si256(static_cast<V*>(p), v); }

    TARGET static V set1(unsigned b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    // Lane j holds j.
    TARGET static V lanes() {
        return _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    }

    TARGET static V add(V a, V b) { return _mm256_add_epi8(a, b); }
    TARGET static V sub(V a, V b) { return _mm256_sub_epi8(a, b); }
    // All ones where the lanes, as signed bytes, compare so.
    TARGET static V greater(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
    TARGET static V equal(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    // b where mask is set, else a; mask lanes are all ones or zero.
    TARGET static V blend(V a, V b, V mask) { return _mm256_blendv_epi8(a, b, mask); }
    // x + 1 where x + bias < limit as signed bytes, else x.
    TARGET static V bumpBelow(V x, V bias, V limit) { return sub(x, greater(limit, add(x, bias))); }
    // A move's range for bump, as bias 128 - t and limit r - t - 128.
    struct Range {
        V bias;
        V limit;
    };
    TARGET static Range range(__m128i bias, __m128i limit) { return {repeat(bias), repeat(limit)}; }
    TARGET static V bump(V x, const Range& r) { return bumpBelow(x, r.bias, r.limit); }
    // A 16-byte vector in both 16-byte lanes.
    TARGET static V repeat(__m128i v) { return _mm256_broadcastsi128_si256(v); }

    // How many lanes from the first on equal b.
    TARGET static std::size_t leadingEqual(V v, unsigned b) {
        const auto same = static_cast<std::uint32_t>(_mm256_movemask_epi8(equal(v, set1(b))));
        return _tzcnt_u32(~same);
    }
    // How many lanes are n or more, as unsigned bytes.
    TARGET static unsigned countAtLeast(V v, unsigned n) {
        const V atLeast = equal(_mm256_max_epu8(v, set1(n)), v);
        return static_cast<unsigned>(
            _mm_popcnt_u32(static_cast<std::uint32_t>(_mm256_movemask_epi8(atLeast))));
    }
    TARGET static bool allZero(V v) { return _mm256_testz_si256(v, v) != 0; }
};

} // namespace
} // namespace byterank
