// 16-byte vector operations for the generic kernel bodies, as every x86-64
// level from SSE4.1 up has them. The including file defines TARGET, the
// instruction sets of its level: each copy is compiled for its own.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace byterank {
// Local to each file that includes it: each copy is compiled for that file's
// instruction set, and must not be merged with another at link time.
namespace { // NOLINT(cert-dcl59-cpp)

struct Vec16 {
    using V = __m128i;
    static constexpr std::size_t kBytes = 16;

    // Aligned loads and stores where the data is known to be aligned: without
    // VEX only those fold into the operation that uses them.
    TARGET static V load(const void* p) { return _mm_load_si128(static_cast<const V*>(p)); }
    TARGET static void store(void* p, V v) { _mm_store_si128(static_cast<V*>(p), v); }
    TARGET static V loadu(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
    TARGET static void storeu(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }

    TARGET static V zero() { return _mm_setzero_si128(); }
    TARGET static V set1(unsigned b) { return _mm_set1_epi8(static_cast<char>(b)); }
    // Lane j holds j.
    TARGET static V lanes() {
        return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }

    TARGET static V add(V a, V b) { return _mm_add_epi8(a, b); }
    TARGET static V sub(V a, V b) { return _mm_sub_epi8(a, b); }
    TARGET static V min(V a, V b) { return _mm_min_epu8(a, b); }
    TARGET static V max(V a, V b) { return _mm_max_epu8(a, b); }
    TARGET static V bitOr(V a, V b) { return _mm_or_si128(a, b); }
    TARGET static V bitXor(V a, V b) { return _mm_xor_si128(a, b); }
    // (not a) and b.
    TARGET static V andNot(V a, V b) { return _mm_andnot_si128(a, b); }

    // All ones where the lanes, as signed bytes, compare so.
    TARGET static V greater(V a, V b) { return _mm_cmpgt_epi8(a, b); }
    TARGET static V equal(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    // b where mask is set, else a; mask lanes are all ones or zero.
    TARGET static V blend(V a, V b, V mask) { return _mm_blendv_epi8(a, b, mask); }

    // Lane j takes table's lane idx[j] & 15, or 0 where idx[j] has its top bit set.
    TARGET static V shuffle(V table, V idx) { return _mm_shuffle_epi8(table, idx); }
    // Lanes 1 to 15 of lo, then lane 0 of hi: everything one lane down.
    TARGET static V shiftDown(V lo, V hi) { return _mm_alignr_epi8(hi, lo, 1); }
    // Lane 15 of lo, then lanes 0 to 14 of hi: everything one lane up.
    TARGET static V shiftUp(V lo, V hi) { return _mm_alignr_epi8(hi, lo, 15); }

    TARGET static bool allZero(V v) { return _mm_testz_si128(v, v) != 0; }
    // Whether no lane is 16 or more.
    TARGET static bool allBelow16(V v) { return _mm_testz_si128(v, set1(0xF0)) != 0; }
    // Whether no lane is 64 or more.
    TARGET static bool allBelow64(V v) { return _mm_testz_si128(v, set1(0xC0)) != 0; }
    TARGET static unsigned first(V v) { return static_cast<std::uint8_t>(_mm_cvtsi128_si32(v)); }
    TARGET static V broadcastFirst(V v) { return _mm_shuffle_epi8(v, zero()); }
};

} // namespace
} // namespace byterank
