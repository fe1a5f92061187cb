// SPDX-License-Identifier: MIT
// Generated streams that reach the points where the distance-scaled counters
// wrap. The test and the generator program make them from the same rule, so
// a stream of any length needs no stored file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "../codecs/scaled_model.h"

struct StreamEvent {
    std::uint64_t at;
    std::uint8_t value;
};

// Mostly zeros, with a byte from 1 to 8 every 64 KiB and the events on top.
// None of the event values occurs anywhere else.
struct WrapStream {
    std::uint64_t length;
    std::vector<StreamEvent> events;

    void fill(std::uint64_t at, std::uint8_t* out, std::size_t n) const {
        std::memset(out, 0, n);
        std::uint64_t i = at - at % 65536 + 32768;
        for (i += i < at ? 65536 : 0; i < at + n; i += 65536)
            out[i - at] = static_cast<std::uint8_t>(1 + i / 65536 % 8);
        for (const StreamEvent& e : events)
            if (e.at >= at && e.at < at + n)
                out[e.at - at] = e.value;
    }
};

inline constexpr std::uint64_t kClockWrap = std::uint64_t{1} << 32;

// Recurrences after gaps of 1,257 and 1,256 (from position 255, the only one
// where they differ from their neighbours), then of 82,595,525 and 82,595,526.
// Each recurrence is followed by a repeat whose code tells whether it moved.
inline WrapStream gapStream() {
    return {82595600,
            {{10, 250},
             {20, 251},
             {1500, 255},
             {2757, 255}, // gap 1,257: stays at 255
             {2758, 255},
             {3000, 254},
             {4256, 254}, // gap 1,256: to 254
             {4257, 254},
             {10 + byterank::kLongestGapBeforeWrap, 250}, // no move
             {11 + byterank::kLongestGapBeforeWrap, 250},
             {20 + byterank::kShortestWrappedGap, 251}, // the product wraps: to the front
             {21 + byterank::kShortestWrappedGap, 251}}};
}

// Longer than the clock's range: byte 2^32 (counted from 1) is a value not
// seen before and is coded while the clock is 0; a value recurs across the wrap.
inline WrapStream clockStream() {
    return {kClockWrap + 4096,
            {{kClockWrap - 11, 202},
             {kClockWrap - 1, 200}, // clock 0, gap 0: no move
             {kClockWrap, 200},     // clock 1, gap 1: to the front
             {kClockWrap + 1, 200},
             {kClockWrap + 2, 201},  // first seen as if it were byte 3
             {kClockWrap + 10, 202}, // gap 21 across the wrap: to position 4
             {kClockWrap + 11, 202}}};
}

inline const WrapStream* wrapStreamNamed(std::string_view name) {
    static const WrapStream gaps = gapStream(), clock = clockStream();
    return name == "gaps" ? &gaps : name == "clock" ? &clock : nullptr;
}
