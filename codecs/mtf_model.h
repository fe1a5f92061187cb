// SPDX-License-Identifier: MIT
// Move-to-front over the 256 byte values: every coded byte goes to the front.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "export.h"

namespace byterank {

// A plain record of natural alignment: kernels take it wherever a caller puts
// it, and copy what they want aligned.
struct BYTERANK_API MtfModel {
    std::int16_t rank[256];  // list position of each byte value
    std::uint8_t order[256]; // byte value at each list position

    bool operator==(const MtfModel&) const = default;

    void init() {
        for (int v = 0; v < 256; ++v) {
            rank[v] = static_cast<std::int16_t>(v);
            order[v] = static_cast<std::uint8_t>(v);
        }
    }

    // Every entry is visited for every byte, so each byte costs the same.
    unsigned mtfEncode(std::uint8_t byte) {
        const std::int16_t r = rank[byte];
        for (int u = 0; u < 256; ++u)
            rank[u] = static_cast<std::int16_t>(rank[u] + (rank[u] < r));
        rank[byte] = 0;
        return static_cast<unsigned>(r);
    }

    // The entries ahead of position move back one. Below 8 positions that is
    // one eight-byte word, the moved bytes blended in; block-sorted input is
    // mostly such positions, 0 above all.
    unsigned mtfDecode(std::uint8_t position) {
        const std::uint8_t value = order[position];
        if (position == 0)
            return value;
        if (std::endian::native == std::endian::little && position < 8) {
            std::uint64_t word;
            std::memcpy(&word, order, 8);
            const std::uint64_t moved = ~std::uint64_t{0} >> (56 - 8 * position); // bytes 0 to p
            word = ((word << 8 | value) & moved) | (word & ~moved);
            std::memcpy(order, &word, 8);
        } else {
            std::memmove(order + 1, order, position);
            order[0] = value;
        }
        return value;
    }
};

} // namespace byterank
