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

struct Avx512 : Avx2 {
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
