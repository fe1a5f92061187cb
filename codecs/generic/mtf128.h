// SPDX-License-Identifier: MIT
// Move-to-front kernels for levels of 16-byte vectors, one body for every
// instruction set over its 16-byte operations V. The including file defines
// TARGET.
//
// The encoder takes its input in groups of 16 bytes. The group's symbols'
// positions live in one register, which each step moves as the table would
// (a symbol's lanes are found by position, positions being unique), so the
// group's outputs never wait on the table. The table then takes the whole
// group in one pass over every entry: after the group's moves every other
// value goes from x to x plus the number of distinct start positions of the
// group's symbols above x, found by a binary search among them, sorted; the
// group's own symbols take their positions from the register. The next
// group's start positions are read before that pass and brought up to date
// by the same search, so that one group's steps overlap the pass before. A
// group of a few runs of one symbol, as block-sorted data gives them, is
// coded run by run instead: a move for each run's first byte, none for the
// repeats, as runs skip the table in the other levels' encoders; a long run
// of the symbol in front goes out a register at a time.
//
// The decoder keeps the first 16 list entries in a register: a block of
// positions below 16 composes its shuffles first (generic/mtf_front.h), a
// block of positions below 32 or 64 moves the first two or four registers'
// worth of the list in registers, and a larger position moves the rest of
// the list in memory, blended, the same work whatever the position.
// Stretches with many larger positions move the whole list in memory at
// every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "../mtf_model.h"
#include "lane_tables.h"
#include "mtf_front.h"

namespace byterank {
// Local to each file that includes it: each copy is compiled for that file's
// instruction set, and must not be merged with another at link time.
namespace { // NOLINT(cert-dcl59-cpp)

#define MTF128 TARGET __attribute__((always_inline)) inline

// Positions are held as bytes less 128, so that signed compares order them.

// Step j of a group: s, the group's positions, moves as the table would for
// the symbol in lane j; its position goes into outputs.
template <class V, int j> MTF128 void groupStep(typename V::V& s, typename V::V& outputs) {
    const auto r = V::template broadcast<j>(s);
    outputs = V::shiftDown(outputs, r);
    s = V::blend(V::sub(s, V::greater(r, s)), V::set1(0x80), V::equal(s, r));
}

template <class V, std::size_t... J>
MTF128 void groupSteps(typename V::V& s, typename V::V& outputs, std::index_sequence<J...>) {
    (groupStep<V, static_cast<int>(J)>(s, outputs), ...);
}

struct SortTables {
    std::uint8_t partner[4][16]; // lane i ^ 1, 2, 4, 8
    std::uint8_t high[10][16];   // per stage: 0xFF where the lane keeps the larger
    std::uint8_t firstLane[16];  // 0xFF in lane 0
    std::uint8_t lastLane[16];   // 0xFF in lane 15
};

constexpr SortTables makeSortTables() {
    SortTables t{};
    for (int b = 0; b < 4; ++b)
        for (int i = 0; i < 16; ++i)
            t.partner[b][i] = static_cast<std::uint8_t>(i ^ (1 << b));
    int stage = 0;
    for (int k = 2; k <= 16; k *= 2)
        for (int j = k / 2; j >= 1; j /= 2, ++stage)
            for (int i = 0; i < 16; ++i)
                t.high[stage][i] = ((i & j) == 0) != ((i & k) == 0) ? 0xFF : 0;
    for (int i = 0; i < 16; ++i) {
        t.firstLane[i] = i == 0 ? 0xFF : 0;
        t.lastLane[i] = i == 15 ? 0xFF : 0;
    }
    return t;
}

alignas(64) constexpr SortTables kSort = makeSortTables();

// A group's start positions, sorted, and what the search needs of them.
template <class V> struct GroupMap {
    typename V::V c;     // the start positions, ascending
    typename V::V c1;    // c[i + 1]
    typename V::V c3;    // c[i + 3]
    typename V::V c7;    // c[7] in every lane
    typename V::V c15;   // c[15] in every lane
    typename V::V above; // lane i: the distinct values among c[i..15]
    typename V::V from;  // lane i: the group's lane that c[i] came from

    // A bitonic sort, ascending as signed bytes: each stage, a lane takes its
    // partner's value where the compare (flipped for lanes that keep the
    // larger) says so. from follows: the lane each value came from.
    MTF128 static typename V::V sorted(typename V::V x, typename V::V& from) {
        int stage = 0;
        from = V::lanes();
#pragma GCC unroll 4
        for (int kb = 1; kb <= 4; ++kb)
#pragma GCC unroll 4
            for (int jb = kb - 1; jb >= 0; --jb, ++stage) {
                const auto partner = V::load(kSort.partner[jb]);
                const auto p = V::shuffle(x, partner);
                const auto take = V::bitXor(V::greater(x, p), V::load(kSort.high[stage]));
                x = V::blend(x, p, take);
                from = V::blend(from, V::shuffle(from, partner), take);
            }
        return x;
    }

    // Per lane, the distinct values among c[i..15]: a value counts at its
    // last lane among equal ones; sums from each lane on.
    MTF128 static typename V::V distinctFrom(typename V::V c, typename V::V c1) {
        const auto one = V::set1(1);
        auto sum =
            V::bitOr(V::andNot(V::equal(c, c1), one), V::bitAnd(one, V::load(kSort.lastLane)));
        sum = V::add(sum, V::template shiftIn<1>(sum, V::zero()));
        sum = V::add(sum, V::template shiftIn<2>(sum, V::zero()));
        sum = V::add(sum, V::template shiftIn<4>(sum, V::zero()));
        return V::add(sum, V::template shiftIn<8>(sum, V::zero()));
    }

    MTF128 explicit GroupMap(typename V::V start)
        : c(sorted(start, from)), c1(V::template shiftIn<1>(c, c)),
          c3(V::template shiftIn<3>(c, c)), c7(V::template broadcast<7>(c)),
          c15(V::template broadcast<15>(c)), above(distinctFrom(c, c1)) {
    }

    // How many of c[0..14] are at most x: a search, a bit at a time.
    MTF128 typename V::V search(typename V::V x) const {
        auto idx = V::andNot(V::greater(c7, x), V::set1(8));
        idx = V::add(idx, V::andNot(V::greater(V::shuffle(c3, idx), x), V::set1(4)));
        idx = V::add(idx, V::andNot(V::greater(V::shuffle(c1, idx), x), V::set1(2)));
        return V::add(idx, V::andNot(V::greater(V::shuffle(c, idx), x), V::set1(1)));
    }

    // x plus the distinct start positions above it, idx being search(x).
    MTF128 typename V::V map(typename V::V x, typename V::V idx) const {
        return V::add(x, V::bitAnd(V::shuffle(above, idx), V::greater(c15, x)));
    }
    MTF128 typename V::V map(typename V::V x) const {
        return map(x, search(x));
    }

    // Positions before the group to positions after it, the group's own
    // included: those take the position their lane ended at in final.
    MTF128 typename V::V carry(typename V::V x, typename V::V final) const {
        const auto idx = search(x);
        auto y = map(x, idx);
        // By sorted lane; rotated up one, as the search counts an equal value.
        const auto ends = V::shuffle(final, from);
        const auto endsBefore = V::template shiftIn<15>(ends, ends);
        const auto cBefore = V::template shiftIn<15>(c, c);
        y = V::blend(y, V::shuffle(endsBefore, idx), V::equal(V::shuffle(cBefore, idx), x));
        // The search stops at c[14]: c[15] itself is found here.
        return V::blend(y, V::template broadcast<15>(ends), V::equal(c15, x));
    }
};

// Groups of at most this many runs of one symbol are coded run by run.
constexpr unsigned kRunsPerGroup = 10;

// The lanes of the 16 symbols at sym where a run of one symbol starts.
template <class V> MTF128 std::uint64_t runStarts(const std::uint8_t* sym) {
    const auto symbols = V::loadu(sym);
    return V::maskBits(
        V::bitOr(V::andNot(V::equal(symbols, V::shiftUp(symbols, symbols)), V::set1(0xFF)),
                 V::load(kSort.firstLane)));
}

template <class V> MTF128 bool fewRuns(std::uint64_t runs) {
    return static_cast<unsigned>(__builtin_popcountll(runs)) <= kRunsPerGroup * V::kMaskBitsPerLane;
}

// Byte value b to the front of the table, one pass over every entry; returns
// its position before, less 128. A value at the front already moves nothing.
template <class V> MTF128 std::int8_t toFront(std::int8_t* table, unsigned b) {
    const std::int8_t r = table[b];
    if (r != -128) {
        const auto c = V::set1(static_cast<std::uint8_t>(r));
#pragma GCC unroll 16
        for (std::size_t k = 0; k < 256; k += 16) {
            const auto v = V::load(table + k);
            V::store(table + k, V::sub(v, V::greater(c, v)));
        }
        // Its whole chunk rewritten: a byte store would keep the next loads
        // of the chunk from being forwarded from one store.
        std::int8_t* const own = table + (b & ~15u);
        V::store(own, V::blend(V::load(own), V::set1(0x80), V::equal(V::lanes(), V::set1(b & 15))));
    }
    return r;
}

// A group of 16 symbols through the table, from start, their positions
// before it, less 128: their positions as the steps give them, and one pass
// for the rest. Every other value x goes to x plus the group's distinct start
// positions above it, a search of them sorted; the group's own symbols then
// take the positions the steps left in their lanes, the last lane of a symbol
// written last. With next, the next group's positions after this one go to
// nextStart: read before this group's moves and brought up to date in
// registers, so that the next group waits on neither the pass nor the stores.
template <class V>
MTF128 typename V::V codeGroup(std::int8_t* table, const std::uint8_t* sym, typename V::V start,
                               const std::uint8_t* next, typename V::V& nextStart) {
    typename V::V before{};
    if (next != nullptr)
        before = gather<V>(table, next);
    auto s = start;
    auto outputs = V::zero();
    groupSteps<V>(s, outputs, std::make_index_sequence<16>());
    const GroupMap<V> g(start);
    if (next != nullptr)
        nextStart = g.carry(before, s);
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 256; k += 16)
        V::store(table + k, g.map(V::load(table + k)));
    scatter<V>(table, sym, s);
    return outputs;
}

template <class V>
TARGET void mtfEncode128(MtfModel& m, const std::uint8_t* in, std::uint8_t* out,
                         std::size_t count) {
    alignas(16) std::int8_t table[256]; // position - 128 of each byte value
    const auto bias = V::set1(0x80);
    {
        alignas(16) std::uint8_t positions[256];
        for (std::size_t k = 0; k < 256; k += 16) {
            V::store(positions + k, V::narrow(V::loadu(m.rank + k), V::loadu(m.rank + k + 8)));
            V::store(table + k, V::bitXor(V::load(positions + k), bias));
        }
    }
    std::size_t i = 0;
    // The start positions of the group at i, when the group before carried them.
    bool carried = false;
    typename V::V start{};
    std::uint64_t nextRuns = 0; // the run starts of the group at i, when carried
    for (; i + 16 <= count; i += 16) {
        // Symbols are read from the input itself, never from a vector stored
        // just before: a byte load from a wider store may wait for it to
        // retire.
        const std::uint8_t* sym = in + i;
        typename V::V outputs;
        std::uint64_t runs = carried ? nextRuns : runStarts<V>(sym);
        if (runs == V::kLaneBits && table[sym[0]] == -128) {
            // The front symbol all through: position 0 for every byte, and
            // nothing moves. The groups after it that go on with the run go
            // out as they are found, without a look at the table.
            const auto symbol = V::set1(sym[0]);
            while (i + 32 <= count && V::allZero(V::bitXor(V::loadu(in + i + 16), symbol))) {
                V::storeu(out + i, V::zero());
                i += 16;
            }
            outputs = bias;
            carried = false;
        } else if (fewRuns<V>(runs)) {
            // Few runs, as block-sorted data gives them: a move for the
            // first byte of each, and position 0 for the repeats, which move
            // nothing; no move at all for a symbol at the front already.
            alignas(16) std::uint8_t codes[16];
            V::store(codes, bias);
            while (runs != 0) {
                const unsigned j =
                    static_cast<unsigned>(__builtin_ctzll(runs)) / V::kMaskBitsPerLane;
                runs &= ~(V::kLaneBits << (j * V::kMaskBitsPerLane));
                codes[j] = static_cast<std::uint8_t>(toFront<V>(table, sym[j]));
            }
            outputs = V::load(codes);
            carried = false;
        } else {
            if (!carried)
                start = gather<V>(table, sym);
            const bool more = i + 32 <= count;
            if (more)
                nextRuns = runStarts<V>(sym + 16);
            const bool carry = more && !fewRuns<V>(nextRuns);
            outputs = codeGroup<V>(table, sym, start, carry ? sym + 16 : nullptr, start);
            carried = carry;
        }
        // After the last read of this group's symbols: out may be in.
        V::storeu(out + i, V::bitXor(outputs, bias));
    }
    for (; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(toFront<V>(table, in[i]) ^ 0x80);
    for (std::size_t k = 0; k < 256; k += 16) {
        const auto v = V::bitXor(V::load(table + k), bias);
        V::storeu(m.rank + k, V::interleaveLow(v, V::zero()));
        V::storeu(m.rank + k + 8, V::interleaveHigh(v, V::zero()));
    }
}

// For a position p below 64 and the list's register k of the first four:
// pick, the shuffle control that gives p's entry where p is in register k
// and zero lanes elsewhere; stays, the lanes beyond p, which the move leaves.
struct NearControls {
    std::int8_t pick[64][4][16];
    std::int8_t stays[64][4][16];
};

constexpr NearControls makeNearControls() {
    NearControls c{};
    for (int p = 0; p < 64; ++p)
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 16; ++j) {
                c.pick[p][k][j] = static_cast<std::int8_t>(p / 16 == k ? p % 16 : -128);
                c.stays[p][k][j] = static_cast<std::int8_t>(16 * k + j > p ? -1 : 0);
            }
    return c;
}

alignas(64) constexpr NearControls kNearControls = makeNearControls();

// Positions 16k + j, less 128, so that the signed compare orders them.
struct ListPositions {
    std::int8_t lane[16][16];
};

constexpr ListPositions makeListPositions() {
    ListPositions w{};
    for (int k = 0; k < 16; ++k)
        for (int j = 0; j < 16; ++j)
            w.lane[k][j] = static_cast<std::int8_t>(16 * k + j - 128);
    return w;
}

alignas(64) constexpr ListPositions kListPositions = makeListPositions();

// The entries of the list from kFirst to kEnd move back one up to position
// p, before being the register ahead of kFirst: every register moves, blended
// where the move applies, the same work whatever p, where a loop over the
// registers ahead of p would end at a place no predictor guesses.
template <class V, std::size_t kFirst, std::size_t kEnd = 256>
MTF128 void moveBackTo(std::uint8_t* list, typename V::V before, unsigned p) {
    const auto limit = V::set1(p - 128);
#pragma GCC unroll 16
    for (std::size_t k = kFirst; k < kEnd; k += 16) {
        const auto x = V::load(list + k);
        V::store(list + k, V::blend(V::shiftUp(before, x), x,
                                    V::greater(V::load(kListPositions.lane[k / 16]), limit)));
        before = x;
    }
}

// The entry s at position p to the front of the whole list.
template <class V> MTF128 void moveWholeList(std::uint8_t* list, unsigned p, unsigned s) {
    moveBackTo<V, 0>(list, V::set1(s), p);
}

// The list with its first 16 entries in a register and the rest in memory.
template <class V> struct Front16 {
    static constexpr unsigned kNear = 16;
    // Stretches with many positions from 16 up go to the whole list.
    static constexpr unsigned kToTable = 32;
    static constexpr unsigned kToFront = 16;

    typename V::V f0;                   // positions 0 to 15
    alignas(16) std::uint8_t list[256]; // the list, stale up to position 15

    TARGET void load(const std::uint8_t* from) {
        std::memcpy(list, from, 256);
        f0 = V::loadu(from);
    }

    TARGET void store(std::uint8_t* to) const {
        std::memcpy(to, list, 256);
        V::storeu(to, f0);
    }

    TARGET typename V::V head() const { return f0; }
    TARGET void setHead(typename V::V h) { f0 = h; }
    TARGET unsigned value() const { return V::first(f0); }

    // Below 16, one shuffle. From 16 up, the rest of the list moves in
    // memory, each register from the one before it rather than from an
    // unaligned load over the last byte's stores, all of them every time (or
    // up to 128, below it): a loop to p cost more in its mispredicted ends
    // than the registers past p do.
    TARGET void step(unsigned p) {
        if (p < 16) {
            f0 = V::shuffle(f0, V::load(kFrontControls.frontFromFront[p]));
            return;
        }
        const unsigned s = list[p];
        if (p < 128)
            moveBackTo<V, 16, 128>(list, f0, p);
        else
            moveBackTo<V, 16>(list, f0, p);
        f0 = V::shiftUp(V::set1(s), f0);
    }

    // A block of positions below 64 moves the first four registers' worth
    // of the list in registers, the same work at every position: where a
    // loop to the position would end is no predictor's guess. A block below
    // 32, as block-sorted text gives them, moves two, at half the work.
    TARGET typename V::V block(const std::uint8_t* in, typename V::V positions) {
        if (V::template allBelow<32>(positions))
            return near<2>(in);
        if (V::template allBelow<64>(positions))
            return near<4>(in);
        return stepEach<V>(*this, in);
    }

    template <std::size_t kRegisters> TARGET typename V::V near(const std::uint8_t* in) {
        typename V::V f[kRegisters];
        f[0] = f0;
        for (std::size_t k = 1; k < kRegisters; ++k)
            f[k] = V::load(list + 16 * k);
        auto outputs = V::zero();
#pragma GCC unroll 16
        for (std::size_t j = 0; j < 16; ++j) {
            const auto& pick = kNearControls.pick[in[j]];
            const auto& stays = kNearControls.stays[in[j]];
            // p's entry in every lane.
            auto s = V::shuffle(f[0], V::load(pick[0]));
            for (std::size_t k = 1; k < kRegisters; ++k)
                s = V::bitOr(s, V::shuffle(f[k], V::load(pick[k])));
            outputs = V::shiftDown(outputs, s);
            for (std::size_t k = kRegisters - 1; k > 0; --k)
                f[k] = V::blend(V::shiftUp(f[k - 1], f[k]), f[k], V::load(stays[k]));
            f[0] = V::blend(V::shiftUp(s, f[0]), f[0], V::load(stays[0]));
        }
        f0 = f[0];
        for (std::size_t k = 1; k < kRegisters; ++k)
            V::store(list + 16 * k, f[k]);
        return outputs;
    }
};

// The whole list in memory, for stretches with many far positions: the same
// work at every byte, where a loop over the registers ahead of a position
// would end at a place no predictor guesses.
template <class L> struct Table128 {
    using V = typename L::V16;

    TARGET static std::size_t run(std::uint8_t* order, const std::uint8_t* in, std::uint8_t* out,
                                  std::size_t i, std::size_t count) {
        alignas(16) std::uint8_t list[256];
        std::memcpy(list, order, 256);
        do {
            const std::size_t end = count - i < kStretch ? count : i + kStretch;
            while (i < end) {
                const unsigned p = in[i];
                const unsigned s = list[p];
                if (startsRun(in + i, end - i, 0)) {
                    // A run of positions 0 moves nothing: the front value goes out each time.
                    i += fillRun(in + i, out + i, end - i, 0, static_cast<std::uint8_t>(list[0]));
                    continue;
                }
                moveWholeList<V>(list, p, s);
                out[i++] = static_cast<std::uint8_t>(s);
            }
        } while (i < count && !backToFront<L, Front16<V>>(in, i, count));
        std::memcpy(order, list, 256);
        return i;
    }
};

template <class L>
TARGET void mtfDecode128(MtfModel& m, const std::uint8_t* in, std::uint8_t* out,
                         std::size_t count) {
    decodeWithFront<L, Front16<typename L::V16>, Table128<L>>(m.order, in, out, count);
}

#undef MTF128

} // namespace
} // namespace byterank
