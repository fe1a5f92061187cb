// SPDX-License-Identifier: MIT
// Distance-scaled move-ahead: a coded byte moves forward to a target position
// that grows with the number of bytes since its previous occurrence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "export.h"

namespace byterank {

// Where the target rule changes. Up to kLongestMovingGap a byte can move (to
// position 254 at most); from kShortestStillGap it stays, until the product
// gap * 52 wraps: from kShortestWrappedGap it moves to the front again.
inline constexpr std::uint32_t kLongestMovingGap = 1256;
inline constexpr std::uint32_t kShortestStillGap = 1257;
inline constexpr std::uint32_t kLongestGapBeforeWrap = 82595525;
inline constexpr std::uint32_t kShortestWrappedGap = 82595526;

// A plain record of natural alignment: kernels take it wherever a caller puts
// it, and copy what they want aligned.
struct BYTERANK_API ScaledModel {
    std::int16_t rank[256];      // list position of each byte value
    std::uint8_t order[256];     // byte value at each list position
    std::uint32_t clock;         // number of the byte being coded, from 1, wrapping
    std::uint32_t lastSeen[256]; // clock at each value's last occurrence, 0 if never

    bool operator==(const ScaledModel&) const = default;

    void init() {
        for (int v = 0; v < 256; ++v) {
            rank[v] = static_cast<std::int16_t>(v);
            order[v] = static_cast<std::uint8_t>(v);
            lastSeen[v] = 0;
        }
        clock = 1;
    }

    // Both directions must wrap exactly alike: no product is widened.
    static constexpr std::uint32_t target(std::uint32_t gap) { return (gap * 52u - 52u) >> 8; }

    // Bookkeeping for one coded value; returns its target position.
    std::uint32_t advance(std::uint8_t value) {
        const std::uint32_t gap = clock - lastSeen[value];
        lastSeen[value] = clock;
        ++clock;
        return target(gap);
    }

    unsigned scaledEncode(std::uint8_t byte) {
        const int r = rank[byte];
        const std::uint32_t t = advance(byte);
        if (t < static_cast<std::uint32_t>(r)) {
            const int to = static_cast<int>(t);
            for (int u = 0; u < 256; ++u)
                rank[u] = static_cast<std::int16_t>(rank[u] + (rank[u] >= to && rank[u] < r));
            rank[byte] = static_cast<std::int16_t>(to);
        }
        return static_cast<unsigned>(r);
    }

    unsigned scaledDecode(std::uint8_t position) {
        const std::uint8_t value = order[position];
        const std::uint32_t t = advance(value);
        if (t < position) {
            std::memmove(order + t + 1, order + t, position - t);
            order[t] = value;
        }
        return value;
    }
};

} // namespace byterank
