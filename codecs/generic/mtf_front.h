// SPDX-License-Identifier: MIT
// The move-to-front decoders' front path, one body for every vector level:
// each level's file includes it with its own TARGET defined, and hands it its
// 16-byte operations (V), its front and its whole-table kernel.
//
// On the data a decoder is fed most (block-sorted files), nearly every
// position is small. A block of 16 positions all below 16 moves only the
// first 16 entries of the list, and each of its steps is one byte shuffle of
// them, its control looked up by the position. The controls depend on the
// input alone, so the block composes them first, away from the list, and the
// list takes one shuffle per block: the chain from block to block is that
// shuffle, and the blocks' compositions overlap. Other blocks are the level's
// front's; a stretch with many positions beyond its front goes to the level's
// whole-table kernel instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runs.h"

namespace byterank {
// Local to each file that includes it: each copy is compiled for that file's
// instruction set, and must not be merged with another at link time.
namespace { // NOLINT(cert-dcl59-cpp)

// Where the entry at position j after position p's move stood before it.
constexpr int beforeMove(int p, int j) {
    return j == 0 ? p : j <= p ? j - 1 : j;
}

// Shuffle controls for a position p below 32 (q = p - 16 when p >= 16).
// The new front: front[p] followed by front[0..p-1] and front[p+1..15] when
// p < 16 (the only control the small path needs), else back[q] followed by
// front[0..14]. The new back: unchanged when p < 16, else front[15] followed
// by back[0..q-1] and back[q+1..15]. -128 gives a zero lane.
struct FrontControls {
    std::int8_t frontFromFront[32][16];
    std::int8_t frontFromBack[32][16];
    std::int8_t backFromBack[32][16];
    std::int8_t backFromFront[32][16];
};

constexpr FrontControls makeFrontControls() {
    FrontControls c{};
    for (int p = 0; p < 32; ++p) {
        const int q = p - 16;
        for (int j = 0; j < 16; ++j) {
            const int down = beforeMove(p, j);
            const int downQ = j == 0 ? -128 : j <= q ? j - 1 : j;
            c.frontFromFront[p][j] = static_cast<std::int8_t>(p < 16   ? down
                                                              : j == 0 ? -128
                                                                       : j - 1);
            c.frontFromBack[p][j] = static_cast<std::int8_t>(p >= 16 && j == 0 ? q : -128);
            c.backFromBack[p][j] = static_cast<std::int8_t>(p < 16 ? j : downQ);
            c.backFromFront[p][j] = static_cast<std::int8_t>(p >= 16 && j == 0 ? 15 : -128);
        }
    }
    return c;
}

alignas(64) constexpr FrontControls kFrontControls = makeFrontControls();

// A block of 16 positions, all below 16, as one shuffle of the first 16
// entries: returns its control, and in picks, where each step's value stands
// among those entries before the block.
template <class V>
TARGET inline typename V::V composeSmall(const std::uint8_t* in, typename V::V& picks) {
    typename V::V c = V::load(kFrontControls.frontFromFront[0]);
#pragma GCC unroll 16
    for (std::size_t j = 0; j < 16; ++j) {
        c = V::shuffle(c, V::load(kFrontControls.frontFromFront[in[j]]));
        picks = V::shiftDown(picks, c);
    }
    return c;
}

// A block of 16 positions a step at a time, each step's value, lane 0 of the
// head, shifted into the outputs.
template <class V, class Front>
TARGET inline typename V::V stepEach(Front& f, const std::uint8_t* in) {
    typename V::V outputs = V::zero();
    for (std::size_t j = 0; j < 16; ++j) {
        f.step(in[j]);
        outputs = V::shiftDown(outputs, f.head());
    }
    return outputs;
}

// A level's front provides: kNear, the positions it serves on the front path,
// and kToTable and kToFront (see below); load and store of the whole list;
// head and setHead, the first 16 entries; step and value, one position at a
// time; and block, 16 positions of which one is 16 or more (also given in a
// register), returning their values.
//
// A stretch on the front path: blocks of 16 positions, each taking the
// cheapest path that serves all of its positions. A block's output is stored
// after its last position is read, so that it may overwrite its input.
template <class V, class Front>
TARGET inline void frontStretch(Front& f, const std::uint8_t* in, std::uint8_t* out,
                                std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const typename V::V v = V::loadu(in + i);
        typename V::V outputs;
        if (V::allZero(v)) {
            // Sixteen positions 0: the front value sixteen times, nothing moves.
            outputs = V::broadcastFirst(f.head());
        } else if (V::template allBelow<16>(v)) {
            typename V::V picks = V::zero();
            const typename V::V c = composeSmall<V>(in + i, picks);
            outputs = V::shuffle(f.head(), picks);
            f.setHead(V::shuffle(f.head(), c));
        } else {
            outputs = f.block(in + i, v);
        }
        V::storeu(out + i, outputs);
    }
    for (; i < n; ++i) {
        f.step(in[i]);
        out[i] = static_cast<std::uint8_t>(f.value());
    }
}

// Stretches of kStretch positions choose their path from their count of far
// positions, those a front does not serve: over Front::kToTable, the whole
// table; under Front::kToFront, back to the front. The margin between the
// two keeps data near the edge from paying for a switch every stretch.
//

// The level L provides countAtLeast(in, n), how many of the 64 positions at
// in are n or more, and zeroStretch(head, in, out, i, count), which codes the
// positions 0 from i on, a whole register at a time, and returns where they
// end.
//
// Whether the whole-table kernel, having reached position i, should hand the
// list back to the front.
template <class L, class Front>
TARGET inline bool backToFront(const std::uint8_t* in, std::size_t i, std::size_t count) {
    return count - i >= kStretch && L::countAtLeast(in + i, Front::kNear) < Front::kToFront;
}

// Table, the level's whole-table kernel, provides
// std::size_t run(std::uint8_t* list, in, out, i, count): it takes the list
// over, codes from position i on, in stretches, until backToFront says so or
// the input ends, hands the list back and returns where it stopped.
template <class L, class Front, class Table>
TARGET inline void decodeWithFront(std::uint8_t* order, const std::uint8_t* in, std::uint8_t* out,
                                   std::size_t count) {
    Front f;
    f.load(order);
    std::size_t i = 0;
    while (i < count) {
        const std::size_t n = count - i < kStretch ? count - i : kStretch;
        if (n == kStretch) {
            const std::size_t zeros = L::zeroStretch(f.head(), in, out, i, count);
            if (zeros != i) {
                i = zeros;
                continue;
            }
            if (Front::kToTable < kStretch &&
                L::countAtLeast(in + i, Front::kNear) > Front::kToTable) {
                f.store(order);
                i = Table::run(order, in, out, i, count);
                f.load(order);
                continue;
            }
        }
        frontStretch<typename L::V16>(f, in + i, out + i, n);
        i += n;
    }
    f.store(order);
}

} // namespace
} // namespace byterank
