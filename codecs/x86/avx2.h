// SPDX-License-Identifier: MIT
// The Avx2 level's primitives for the generic kernel bodies: its 16- and
// 32-byte operations, and the compound steps the bodies ask a level for. The
// Avx512 level builds on them. The including file defines TARGET.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "cmov.h"
#include "vec16.h"
#include "vec32.h"

namespace byterank {
// Local to each file that includes it: each copy is compiled for that file's
// instruction set, and must not be merged with another at link time.
namespace { // NOLINT(cert-dcl59-cpp)

struct Avx2 : CmovSelect {
    using V16 = Vec16;
    using Wide = Vec32;

    // How many of the 64 bytes at in are n or more.
    TARGET static unsigned countAtLeast(const std::uint8_t* in, unsigned n) {
        return Vec32::countAtLeast(Vec32::loadu(in), n) +
               Vec32::countAtLeast(Vec32::loadu(in + 32), n);
    }

    // The positions 0 from i on, in whole registers, each coded as the value
    // in lane 0 of head; returns where they end.
    TARGET static std::size_t zeroStretch(__m128i head, const std::uint8_t* in, std::uint8_t* out,
                                          std::size_t i, std::size_t count) {
        const __m256i fill = _mm256_broadcastb_epi8(head);
        for (; i + 32 <= count; i += 32) {
            if (!Vec32::allZero(Vec32::loadu(in + i)))
                break;
            Vec32::storeu(out + i, fill);
        }
        return i;
    }

    // The model's 256 list positions as bytes, and back.
    TARGET static void narrowRanks(const std::int16_t* rank, std::uint8_t* to) {
        for (std::size_t k = 0; k < 8; ++k) {
            const std::int16_t* from = rank + 32 * k;
            // Packs within lanes: the quarters come out as 0, 2, 1, 3.
            const __m256i packed = _mm256_packus_epi16(Vec32::loadu(from), Vec32::loadu(from + 16));
            Vec32::storeu(to + 32 * k, _mm256_permute4x64_epi64(packed, 0xD8));
        }
    }
    TARGET static void widenRanks(const std::uint8_t* from, std::int16_t* rank) {
        for (std::size_t k = 0; k < 16; ++k)
            Vec32::storeu(rank + 16 * k, _mm256_cvtepu8_epi16(Vec16::loadu(from + 16 * k)));
    }
};

} // namespace
} // namespace byterank
