// SPDX-License-Identifier: MIT
// The Avx512 level's primitives for the generic kernel bodies: the Avx2
// level's, with the list positions packed and unpacked by byte permutes. The
// including file defines TARGET.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "avx2.h"

namespace byterank {
// Local to each file that includes it: each copy is compiled for that file's
// instruction set, and must not be merged with another at link time.
namespace { // NOLINT(cert-dcl59-cpp)

// Byte permutes that pack 64 list positions of the model to bytes, and back:
// the 256-bit halves' casts and inserts draw g++ 12 warnings.
struct PermuteIndices {
    std::uint8_t narrow[64];   // the low byte of every entry
    std::uint8_t widen[2][64]; // a half's bytes, each with a 0 byte (lane 64) above
};

constexpr PermuteIndices makePermuteIndices() {
    PermuteIndices p{};
    for (int j = 0; j < 64; ++j) {
        p.narrow[j] = static_cast<std::uint8_t>(2 * j);
        for (int half = 0; half < 2; ++half)
            p.widen[half][j] = static_cast<std::uint8_t>(j & 1 ? 64 : 32 * half + j / 2);
    }
    return p;
}

alignas(64) constexpr PermuteIndices kPermute = makePermuteIndices();

// The 64-byte operations the generic bodies ask of the widest registers.
struct Vec64 {
    using V = __m512i;
    static constexpr std::size_t kBytes = 64;

    TARGET static V load(const void* p) { return _mm512_load_si512(p); }
    TARGET static void store(void* p, V v) { _mm512_store_si512(p, v); }
    // A move's range for bump: its entries are those x for which x - t,
    // wrapping, is below r - t as unsigned bytes; bias is 128 - t and limit
    // r - t - 128, in each of 16 lanes.
    struct Range {
        V minusT;
        V length;
    };
    TARGET static Range range(__m128i bias, __m128i limit) {
        const __m128i top = _mm_set1_epi8(-128);
        return {repeat(_mm_xor_si128(bias, top)), repeat(_mm_xor_si128(limit, top))};
    }
    // x + 1 for the entries of the range: saturating arithmetic, no compare,
    // as a compare into a mask register takes several cycles on some CPUs.
    TARGET static V bump(V x, const Range& r) {
        const V inside = _mm512_subs_epu8(r.length, _mm512_add_epi8(x, r.minusT));
        return _mm512_add_epi8(x, _mm512_min_epu8(inside, _mm512_set1_epi8(1)));
    }
    // A 16-byte vector in every 16-byte lane (the zero-masked form: the plain
    // one draws a false warning from g++ 12).
    TARGET static V repeat(__m128i v) { return _mm512_maskz_broadcast_i32x4(0xFFFF, v); }
};

struct Avx512 : Avx2 {
    // A run of positions 0 in the move-to-front decoder: 32 bytes a test,
    // as at avx2, and 64 once the run has lasted 64, so that a long run takes
    // half the tests and a stretch without one still takes a single test.
    TARGET static std::size_t zeroStretch(__m128i head, const std::uint8_t* in, std::uint8_t* out,
                                          std::size_t i, std::size_t count) {
        const __m256i fill = _mm256_broadcastb_epi8(head);
        for (int k = 0; k < 2; ++k, i += 32) {
            if (i + 32 > count || !Vec32::allZero(Vec32::loadu(in + i)))
                return i;
            Vec32::storeu(out + i, fill);
        }
        return longZeroStretch(head, in, out, i, count);
    }
    // Out of line, to leave the decoders' loops as they were for short runs.
    TARGET __attribute__((noinline)) static std::size_t
    longZeroStretch(__m128i head, const std::uint8_t* in, std::uint8_t* out, std::size_t i,
                    std::size_t count) {
        const __m512i fill = _mm512_maskz_broadcastb_epi8(~0ull, head);
        for (; i + 64 <= count; i += 64) {
            const __m512i v = _mm512_loadu_si512(in + i);
            if (_mm512_test_epi8_mask(v, v) != 0)
                break;
            _mm512_storeu_si512(out + i, fill);
        }
        return Avx2::zeroStretch(head, in, out, i, count);
    }

    // 64 of the model's list positions as bytes, and back.
    TARGET static __m512i narrow(const std::int16_t* from) {
        return _mm512_permutex2var_epi8(_mm512_loadu_si512(from),
                                        _mm512_load_si512(kPermute.narrow),
                                        _mm512_loadu_si512(from + 32));
    }
    TARGET static void widen(std::int16_t* to, __m512i t) {
        const __m512i zero = _mm512_setzero_si512();
        _mm512_storeu_si512(
            to, _mm512_permutex2var_epi8(t, _mm512_load_si512(kPermute.widen[0]), zero));
        _mm512_storeu_si512(
            to + 32, _mm512_permutex2var_epi8(t, _mm512_load_si512(kPermute.widen[1]), zero));
    }

    TARGET static void narrowRanks(const std::int16_t* rank, std::uint8_t* to) {
        for (std::size_t k = 0; k < 4; ++k)
            _mm512_storeu_si512(to + 64 * k, narrow(rank + 64 * k));
    }
    TARGET static void widenRanks(const std::uint8_t* from, std::int16_t* rank) {
        for (std::size_t k = 0; k < 4; ++k)
            widen(rank + 64 * k, _mm512_loadu_si512(from + 64 * k));
    }
};

} // namespace
} // namespace byterank
