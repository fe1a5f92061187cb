// SPDX-License-Identifier: MIT
// The primitives a level of 16-byte vectors gives the generic bodies, written
// once over its 16-byte operations V (x86/vec16.h, arm/vec16.h). The
// including file defines TARGET.
#pragma once

#include <cstddef>
#include <cstdint>

namespace byterank {
// Local to each file that includes it: each copy is compiled for that file's
// instruction set, and must not be merged with another at link time.
namespace { // NOLINT(cert-dcl59-cpp)

template <class V> struct Level128 {
    using V16 = V;
    using Wide = V;

    // How many of the 64 bytes at in are n or more.
    TARGET static unsigned countAtLeast(const std::uint8_t* in, unsigned n) {
        const auto bound = V::set1(n);
        unsigned count = 0;
#pragma GCC unroll 4
        for (std::size_t k = 0; k < 64; k += 16) {
            const auto v = V::loadu(in + k);
            count += V::countSet(V::equal(V::max(v, bound), v));
        }
        return count;
    }

    // The positions 0 from i on, in whole registers, each coded as the value
    // in lane 0 of head; returns where they end.
    TARGET static std::size_t zeroStretch(typename V::V head, const std::uint8_t* in,
                                          std::uint8_t* out, std::size_t i, std::size_t count) {
        const auto fill = V::broadcastFirst(head);
        for (; i + 16 <= count; i += 16) {
            if (!V::allZero(V::loadu(in + i)))
                break;
            V::storeu(out + i, fill);
        }
        return i;
    }

    // The model's 256 list positions as bytes, and back.
    TARGET static void narrowRanks(const std::int16_t* rank, std::uint8_t* to) {
        for (std::size_t k = 0; k < 256; k += 16)
            V::storeu(to + k, V::narrow(V::loadu(rank + k), V::loadu(rank + k + 8)));
    }
    TARGET static void widenRanks(const std::uint8_t* from, std::int16_t* rank) {
        for (std::size_t k = 0; k < 256; k += 16) {
            const auto v = V::loadu(from + k);
            V::storeu(rank + k, V::interleaveLow(v, V::zero()));
            V::storeu(rank + k + 8, V::interleaveHigh(v, V::zero()));
        }
    }

    // a if x < limit, else b; the compiler's own select.
    static unsigned pickBelow(std::uint32_t x, std::uint32_t limit, unsigned a, unsigned b) {
        return x < limit ? a : b;
    }
};

} // namespace
} // namespace byterank
