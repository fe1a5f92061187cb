// SPDX-License-Identifier: MIT
// Move-to-front as block-sorting compressors commonly write it: the list of
// byte values itself, searched from the front. It stops as soon as it finds
// the byte, so it is fast on skewed data and slow on uniform data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct TextbookMtf {
    std::uint8_t list[256];

    void init() {
        for (int v = 0; v < 256; ++v)
            list[v] = static_cast<std::uint8_t>(v);
    }

    // Search and shift in one pass: each entry passed over moves back a place.
    unsigned encode(std::uint8_t byte) {
        std::uint8_t carried = list[0];
        if (carried == byte)
            return 0;
        unsigned j = 0;
        do {
            const std::uint8_t next = list[++j];
            list[j] = carried;
            carried = next;
        } while (carried != byte);
        list[0] = byte;
        return j;
    }

    unsigned decode(std::uint8_t position) {
        const std::uint8_t value = list[position];
        std::memmove(list + 1, list, position);
        list[0] = value;
        return value;
    }
};
