// SPDX-License-Identifier: MIT
// Shared pieces of the fuzz targets: reading choices from the fuzz input,
// model states taken from it, and the report printed on a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "../codecs/levels.h"
#include "../codecs/transforms.h"

using namespace byterank;

// Takes choices from the front of the input; once it runs dry every choice
// is 0, so any input, even an empty one, is a valid case.
struct FuzzInput {
    const std::uint8_t* data;
    std::size_t size;

    std::uint8_t byte() {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }

    std::uint32_t word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | byte();
        return w;
    }

    // A length from 1 to about 8,000, most often short: runs and blocks
    // must be cut both near vector widths and across long stretches.
    std::size_t length() {
        const std::size_t b = byte();
        return b < 192 ? b % 72 + 1 : (b - 191) * (b - 191) * 2 + 1;
    }
};

// Gaps on either side of the points where the target rule changes: the last
// gaps that still move a byte, and where (gap - 1) * 52 passes 2^32.
inline constexpr std::uint32_t kEdgeGaps[] = {
    0,
    1,
    2,
    5,
    6,
    byterank::kLongestMovingGap,
    byterank::kShortestStillGap,
    byterank::kLongestGapBeforeWrap,
    byterank::kShortestWrappedGap,
    byterank::kShortestWrappedGap + 4,
    byterank::kShortestWrappedGap + 5,
    byterank::kShortestWrappedGap + byterank::kLongestMovingGap - 1,
    byterank::kShortestWrappedGap + byterank::kLongestMovingGap,
    2 * byterank::kShortestWrappedGap - 2,
    0xFFFFFFFFu};

// Puts the list in an order drawn from the input, keeping rank and order
// inverse to each other as the two directions keep them.
template <class Model> void shuffleList(Model& m, FuzzInput& in) {
    for (int p = 255; p > 0; --p) {
        const int q = in.byte() % (p + 1);
        const std::uint8_t a = m.order[p];
        m.order[p] = m.order[q];
        m.order[q] = a;
    }
    for (int p = 0; p < 256; ++p)
        m.rank[m.order[p]] = static_cast<std::int16_t>(p);
}

// A clock anywhere, often just before its wrap, and values whose next gap is
// one of the edge gaps, give or take a few bytes.
inline void takeBookkeeping(ScaledModel& m, FuzzInput& in) {
    const std::uint8_t how = in.byte();
    const std::uint32_t near = in.word();
    m.clock = how & 1 ? 0u - (near & 0xFFFFu) : near;
    const int edges = in.byte() % 32;
    for (int i = 0; i < edges; ++i) {
        const std::uint8_t value = in.byte();
        const std::uint8_t pick = in.byte();
        const std::uint32_t slack = in.byte() - 128u; // -128 to 127, wrapping
        const std::uint32_t gap = kEdgeGaps[pick % std::size(kEdgeGaps)] + slack;
        m.lastSeen[value] = m.clock - gap;
    }
}

// Reports a finding and stops. libFuzzer then stores the input as a crash
// file; the replay program runs it again: <target>_replay FILE.
[[noreturn]] inline void finding(const char* target, const char* what, std::size_t at,
                                 unsigned want, unsigned got) {
    std::fprintf(stderr,
                 "%s: %s differs at byte %zu: want %u, got %u\n"
                 "  replay: %s_replay CRASH-FILE (the input libFuzzer saved)\n",
                 target, what, at, want, got, target);
    std::abort();
}

// First index where two buffers differ, or n.
inline std::size_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}
