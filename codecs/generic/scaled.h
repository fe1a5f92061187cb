// SPDX-License-Identifier: MIT
// One body for the distance-scaled vector kernels. A level's file defines
// TARGET and a level L with these primitives, then includes this file:
//
//   kFront            positions the decoder's front path keeps in registers
//   kFewLarge         most positions >= kFront in a window of kWindow input
//                     bytes for which the front path still pays
//   countAtLeast(in, n)  how many of the kWindow bytes at in are n or more
//   kProbe            bytes that equalAhead looks at
//   equalAhead(...)   how many of the next kProbe input bytes equal a value
//   fill(out, n, ...) stores n bytes of one value, n <= kProbe
//   pickBelow(x, limit, a, b)  a if x < limit, else b, without a branch
//   Ranks             (byte by byte) the encoder's table, made from the
//                     model's rank table and written back by finish(rank);
//                     at(byte), and moveAhead(byte, t, r), after which at()
//                     reads the move
//   Table             (by groups) the same, with positions[] read between
//                     groups, and move(bias, limit), store() and reload()
//                     for a group's steps; a level that gives it codes by
//                     groups of 16 bytes
//   Window            (optional, with Table) a window of 64 bytes coded with
//                     all its positions in registers: Window(table, in,
//                     targets, moving), moving having a bit for each byte
//                     whose step moves something; count, their number;
//                     step<j>() for j below count, and finish(table, out),
//                     after which the table holds the window's moves;
//                     kWindowMoves, the fewest moving steps in 64 bytes for
//                     which windows pay over groups
//   Front             the first kFront list entries: load(list), and
//                     move(t, p, s, list) for t <= p, which stores them to list
//   shiftBack(...)    a move anywhere in the list held in memory
//   Whole             the same for a run of moves: load(list), and
//                     move(t, p, s, list), which stores the list
//
// generic/scaled_parts.h has these for levels that move the lists in memory
// through registers of one width. Everything here is a template on L, local to
// each file, so each file gets its own copy, compiled for its own instruction
// set.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "../scaled_model.h"
#include "lane_tables.h"

// A window's steps inlined where the compiler optimises; unoptimised, a call
// each, so that the frame holds one step's values, not 64 steps' spilled.
#if defined(__OPTIMIZE__)
#define BYTERANK_STEP_INLINE __attribute__((always_inline))
#else
#define BYTERANK_STEP_INLINE
#endif

namespace byterank {
// Local to each file that includes it: each copy is compiled for that file's
// instruction set, and must not be merged with another at link time.
namespace { // NOLINT(cert-dcl59-cpp)

template <class L> struct ScaledKernels {
    static constexpr std::size_t kWindow = 64;

    // Where a path stands: the next byte and the clock.
    struct Cursor {
        std::size_t i;
        std::uint32_t now;
    };

    // Whether the four bytes at i all equal value, read where four bytes are
    // whole: past lastWord, bytes before i stand in, which at worst hide a
    // stretch or suggest one the exact count then finds empty. Stretches of
    // one repeated byte are coded in one step from four bytes on: shorter ones
    // are cheaper byte by byte than a mispredicted branch.
    static std::uint32_t differsAhead(const std::uint8_t* in, std::size_t i, std::size_t lastWord,
                                      std::uint8_t value) {
        std::uint32_t four;
        std::memcpy(&four, in + std::min(i, lastWord), sizeof four);
        return four ^ (value * 0x01010101u);
    }

    // Codes the stretch of bytes equal to value from at on: each becomes
    // code. The value coded, seen, moves nothing but its last-seen clock and
    // the clock.
    TARGET static void stretch(ScaledModel& m, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t count, Cursor& at, std::uint8_t value, std::uint8_t code,
                               unsigned seen) {
        std::size_t i = at.i;
        std::size_t equal = L::equalAhead(in + i, count - i, value);
        // Whole probes first: the next probe does not wait for this one's count.
        while (equal == L::kProbe) {
            L::fill(out + i, L::kProbe, count - i, code);
            i += L::kProbe;
            equal = L::equalAhead(in + i, count - i, value);
        }
        L::fill(out + i, equal, count - i, code);
        i += equal;
        const auto k = static_cast<std::uint32_t>(i - at.i);
        m.lastSeen[seen] = at.now + k - 1;
        at = {i, at.now + k};
    }

    // The fewest gaps less one whose target reaches each position, while the
    // product does not wrap: t < q is then gap - 1 < kReach.gap[q].
    struct Reach {
        std::uint16_t gap[257];
    };
    static constexpr Reach makeReach() {
        Reach r{};
        for (unsigned q = 0; q <= 256; ++q)
            r.gap[q] = static_cast<std::uint16_t>((256 * q + 51) / 52);
        return r;
    }
    static constexpr Reach kReach = makeReach();

    // The target of a gap less one, g: (g * 52) >> 8, which wraps as the
    // target rule's gap * 52 - 52 does. Below the wrap, (g * 13) >> 6: two
    // address computations and a shift, a cycle less than a multiply on the
    // chain from one byte to its move (the whole path keeps the multiply: one
    // more test a byte there costs what it saves).
    static std::uint32_t targetAfter(std::uint32_t g) {
        if (g < kLongestGapBeforeWrap) [[likely]]
            return (g * 13u) >> 6;
        return (g * 52u) >> 8;
    }

    // The value at the decoder's next position q, chosen after the move of s
    // from p to its target (g being its gap less one) from what stood at q
    // and at q - 1 before it: s itself if q is where s went (t = q < p), the
    // entry before it if s passed it (t < q <= p), else its own. The target
    // is compared as a gap: no multiply on the chain from one byte's value
    // to the next.
    static unsigned nextValue(std::uint32_t g, unsigned p, unsigned q, unsigned s, unsigned at,
                              unsigned prior) {
        const unsigned landed = L::pickBelow(q, p, s, at);
        if (g >= kLongestGapBeforeWrap) [[unlikely]] {
            const std::uint32_t x = g * 52u;
            return L::pickBelow(x, L::pickBelow(q, p + 1, q << 8, 0), prior,
                                L::pickBelow(x, (q + 1) << 8, landed, at));
        }
        return L::pickBelow(g, L::pickBelow(q, p + 1, kReach.gap[q], 0), prior,
                            L::pickBelow(g, kReach.gap[q + 1], landed, at));
    }

    using V = typename L::V16;
    using Lanes = typename V::V;

    static constexpr const LaneControls<16>& kLanes = kLaneControls<16>;

    // The steps of a group of 16 bytes: ranks, the positions less 128 of the
    // group's symbols, moves as the table would at each step, and the
    // position of the step's lane goes into outputs. A symbol's lanes all hold
    // its position, positions being unique, so every lane tracks its symbol
    // through the steps; where the symbol's own lanes go does not wait on the
    // chain from step to step. The next group's positions, read before this
    // group's moves reach the table, take the same moves in ahead. The table
    // takes each step's move as the step is coded.
    struct Group {
        Lanes ranks;
        Lanes ahead;
        Lanes outputs;
        Lanes goals;
        Lanes symbols;
        Lanes aheadSymbols;

        template <class Table>
        TARGET __attribute__((always_inline)) void step(Table& table, unsigned j) {
            const auto lane = V::load(kLanes.splat[j]);
            const auto r = V::shuffle(ranks, lane);
            const auto t = V::shuffle(goals, lane);
            const auto symbol = V::shuffle(symbols, lane);
            ranks = V::sub(V::blend(ranks, V::minSigned(t, ranks), V::equal(symbol, symbols)),
                           V::andNot(V::greater(t, ranks), V::greater(r, ranks)));
            ahead = V::sub(V::blend(ahead, V::minSigned(t, ahead), V::equal(symbol, aheadSymbols)),
                           V::andNot(V::greater(t, ahead), V::greater(r, ahead)));
            outputs = V::blend(outputs, r, V::load(kLanes.only[j]));
            const auto to = V::minSigned(t, r);
            table.template move<V>(V::sub(V::zero(), to), V::bitXor(V::sub(r, to), V::set1(0x80)));
        }
    };

    // The group of 16 bytes at sym, whose targets are known; steps, its lanes
    // that may move (a byte at position 0 with gap 1 moves nothing, and its
    // step is left out). The table then takes the group's symbols' new
    // positions.
    template <class Table>
    TARGET static void codeGroup(Table& table, Group& g, std::uint64_t steps,
                                 const std::uint8_t* sym, std::uint8_t* out) {
        const auto bias = V::set1(0x80);
        while (steps != 0) {
            const unsigned j = static_cast<unsigned>(__builtin_ctzll(steps)) / V::kMaskBitsPerLane;
            steps &= ~(V::kLaneBits << (j * V::kMaskBitsPerLane));
            g.step(table, j);
        }
        table.store();
        scatter<V>(table.positions, sym, V::bitXor(g.ranks, bias));
        table.reload();
        // After the last read of the group's symbols: out may be in.
        V::storeu(out, V::bitXor(g.outputs, bias));
    }

    static constexpr bool kHasWindow = requires { typename L::Window; };

    // The target of byte, coded at the clock now, which moves on.
    static std::uint8_t targetOf(ScaledModel& m, std::uint8_t byte, std::uint32_t& now) {
        const std::uint32_t t = ScaledModel::target(now - m.lastSeen[byte]);
        m.lastSeen[byte] = now++;
        // Past the last position, no target moves a byte.
        return static_cast<std::uint8_t>(t < 255 ? t : 255);
    }

    // How the encoder goes from one piece of input to the next: by groups or
    // by windows, chosen by the moving steps of the last 64 bytes.
    struct Flow {
        bool byWindows = false;
        // Whether targets holds the window at i, computed by the one before.
        bool targetsReady = false;
        std::size_t moves = 0;
        std::size_t groups = 0;
        alignas(64) std::uint8_t targets[64] = {};
    };

    // Which of the 16 bytes sym, after before, are steps that move something,
    // a bit each; goals and beforeGoals are their targets, less 128.
    TARGET static std::uint64_t movingIn(Lanes sym, Lanes goals, Lanes before, Lanes beforeGoals) {
        const auto still = V::bitAnd(V::equal(sym, V::shiftUp(before, sym)),
                                     V::equal(V::shiftUp(beforeGoals, goals), V::set1(0x80)));
        std::uint64_t bits = V::maskBits(V::andNot(still, V::set1(0xFF)));
        if constexpr (V::kMaskBitsPerLane == 1)
            return bits;
        std::uint64_t moving = 0;
        for (unsigned k = 0; k < 16; ++k, bits >>= V::kMaskBitsPerLane)
            moving |= (bits & 1) << k;
        return moving;
    }

    // Steps 8b to 8b + 7 of a window, each on a lane known when compiled,
    // and on from there while steps are left; with each block, where ahead
    // is given, the targets of the next window's bytes at next. Returns
    // where the steps stopped.
    template <std::size_t b, class Window, std::size_t... J>
    TARGET BYTERANK_STEP_INLINE static void block(Window& w, std::index_sequence<J...>) {
        (w.template step<8 * b + J>(), ...);
    }
    template <std::size_t b, class Window>
    TARGET BYTERANK_STEP_INLINE static std::size_t
    blocks(Window& w, ScaledModel& m, const std::uint8_t* next, std::uint8_t* ahead,
           std::uint32_t& clock) {
        if (8 * b >= w.count)
            return 8 * b;
        block<b>(w, std::make_index_sequence<8>());
        if (ahead != nullptr)
#pragma GCC unroll 8
            for (std::size_t k = 8 * b; k < 8 * b + 8; ++k)
                ahead[k] = targetOf(m, next[k], clock);
        if constexpr (b < 7)
            return blocks<b + 1>(w, m, next, ahead, clock);
        else
            return 64;
    }

    // The window of 64 bytes at i, the steps of those bytes that move
    // something; while it goes, the next window's targets, where windows
    // still pay and it is whole. before and beforeGoals become its last 16
    // bytes and their targets. Out of line, with registers of its own.
    template <class Table>
    TARGET __attribute__((noinline)) static void
    codeWindow(ScaledModel& m, Table& table, const std::uint8_t* in, std::uint8_t* out,
               std::size_t i, std::uint32_t& now, std::size_t count, Flow& f, Lanes& before,
               Lanes& beforeGoals) {
        // Locals: the byte stores could otherwise alias the clock.
        std::uint32_t clock = now;
        alignas(64) std::uint8_t targets[64];
        if (f.targetsReady)
            std::memcpy(targets, f.targets, sizeof targets);
        else
            for (std::size_t k = 0; k < 64; ++k)
                targets[k] = targetOf(m, in[i + k], clock);
        const auto bias = V::set1(0x80);
        std::uint64_t moving = 0;
#pragma GCC unroll 4
        for (unsigned q = 0; q < 64; q += 16) {
            const auto sym = V::loadu(in + i + q);
            const auto goals = V::bitXor(V::load(targets + q), bias);
            moving |= movingIn(sym, goals, before, beforeGoals) << q;
            before = sym;
            beforeGoals = goals;
        }
        typename L::Window w(table, in + i, targets, moving);
        f.byWindows = w.count >= L::kWindowMoves;
        // A run that goes on into the next window may be a stretch, which
        // the groups' path codes in one step: its targets wait.
        f.targetsReady =
            f.byWindows && i + 128 <= count && differsAhead(in, i + 64, i + 64, in[i + 63]) != 0;
        alignas(64) std::uint8_t ahead[64];
        std::uint8_t* const next = f.targetsReady ? ahead : nullptr;
        const std::size_t done = blocks<0>(w, m, in + i + 64, next, clock);
        if (next != nullptr) {
            for (std::size_t k = done; k < 64; ++k)
                ahead[k] = targetOf(m, in[i + 64 + k], clock);
            // Filled by the steps through next, which cppcheck does not follow.
            // cppcheck-suppress uninitvar
            std::memcpy(f.targets, ahead, sizeof ahead);
        }
        w.finish(table, out + i);
        now = clock;
    }

    // Groups of 16 bytes, their targets first: a target depends on the input
    // alone, the last-seen clocks being written with the input's own bytes.
    // Where enough bytes move, windows of 64 instead.
    TARGET static void encodeByGroups(ScaledModel& m, const std::uint8_t* in, std::uint8_t* out,
                                      std::size_t count) {
        typename L::Table table(m.rank);
        const auto bias = V::set1(0x80);
        // A local clock: the output stores could otherwise alias it.
        std::uint32_t now = m.clock;
        const std::size_t lastWord = count - 4;
        std::size_t i = 0;
        // The positions of the group at i, when the group before brought them.
        bool carried = false;
        Group g{};
        // The bytes before the group at i, read from the input before out
        // overwrites it; at first, none that make a run.
        auto before = V::set1(static_cast<std::uint8_t>(~in[0]));
        // Their targets, less 128.
        auto beforeGoals = bias;
        Flow flow;
        while (i + 16 <= count) {
            // A byte at position 0 repeated moves nothing: a stretch of them
            // moves only its last-seen clock and the clock. A window whose
            // targets are computed takes its stretch as steps.
            const std::uint8_t first = in[i];
            const bool stretchAhead = (table.at(first) | differsAhead(in, i, lastWord, first)) == 0;
            if constexpr (kHasWindow) {
                if (flow.byWindows && i + 64 <= count && (flow.targetsReady || !stretchAhead)) {
                    codeWindow(m, table, in, out, i, now, count, flow, before, beforeGoals);
                    carried = false;
                    i += 64;
                    continue;
                }
            }
            if (stretchAhead) [[unlikely]] {
                Cursor at{i, now};
                stretch(m, in, out, count, at, first, 0, first);
                i = at.i;
                now = at.now;
                carried = false;
                before = V::set1(first);
                beforeGoals = bias;
                continue;
            }
            alignas(16) std::uint8_t targets[16];
#pragma GCC unroll 16
            for (std::size_t k = 0; k < 16; ++k)
                targets[k] = targetOf(m, in[i + k], now);
            g.symbols = V::loadu(in + i);
            g.goals = V::bitXor(V::load(targets), bias);
            g.outputs = bias;
            if (!carried)
                g.ranks = V::bitXor(gather<V>(table.positions, in + i), bias);
            // Past the last whole group, the lanes ahead are this group's,
            // moved and never used.
            carried = i + 32 <= count;
            g.ahead = g.ranks;
            g.aheadSymbols = g.symbols;
            if (carried) {
                g.ahead = V::bitXor(gather<V>(table.positions, in + i + 16), bias);
                g.aheadSymbols = V::loadu(in + i + 16);
            }
            // A byte after one of its own value whose target was the front
            // is at position 0 with gap 1: it moves nothing.
            const auto still = V::bitAnd(V::equal(g.symbols, V::shiftUp(before, g.symbols)),
                                         V::equal(V::shiftUp(beforeGoals, g.goals), bias));
            const std::uint64_t steps = V::maskBits(V::andNot(still, V::set1(0xFF)));
            codeGroup(table, g, steps, in + i, out + i);
            before = g.symbols;
            beforeGoals = g.goals;
            g.ranks = g.ahead;
            i += 16;
            if constexpr (kHasWindow) {
                flow.moves +=
                    static_cast<std::size_t>(__builtin_popcountll(steps)) / V::kMaskBitsPerLane;
                if (++flow.groups == 4) {
                    flow.byWindows = flow.moves >= L::kWindowMoves;
                    flow.moves = 0;
                    flow.groups = 0;
                }
            }
        }
        for (; i < count; ++i) {
            const std::uint8_t byte = in[i];
            const unsigned r = table.at(byte);
            const unsigned t = targetOf(m, byte, now);
            if (t < r)
                table.template moveAhead<V>(byte, t, r);
            out[i] = static_cast<std::uint8_t>(r);
        }
        table.finish(m.rank);
        m.clock = now;
    }

    // A byte that stays reads its position afresh. While bytes move, the next
    // byte's position is read before the current byte's update and brought up
    // to date after it, so the read overlaps the update instead of waiting.
    TARGET static void encodeByteByByte(ScaledModel& m, const std::uint8_t* in, std::uint8_t* out,
                                        std::size_t count) {
        typename L::Ranks ranks(m.rank);
        // A local clock: the output stores could otherwise alias it.
        std::uint32_t now = m.clock;
        const std::size_t last = count - 1;
        const std::size_t lastWord = count - 4;
        std::size_t i = 0;
        while (i < count) {
            std::uint8_t byte = in[i];
            unsigned r = ranks.at(byte);
            unsigned t = ScaledModel::target(now - m.lastSeen[byte]);
            m.lastSeen[byte] = now++;
            out[i++] = static_cast<std::uint8_t>(r);
            // A byte that repeats at position 0 has gap 1 and stays: only its
            // last-seen clock and the clock move, once for a whole stretch.
            // One test for both, taken only for a stretch: in text the
            // position is often 0 for a byte or two, and a branch on it alone
            // is a guess.
            if ((r | differsAhead(in, i, lastWord, byte)) == 0) [[unlikely]] {
                Cursor at{i, now};
                stretch(m, in, out, count, at, byte, 0, byte);
                i = at.i;
                now = at.now;
                continue;
            }
            // Laid out as the straight path: a byte that stays costs no jump.
            if (t >= r) [[likely]]
                continue;
            while (t < r) {
                // Past the end, the last byte's entry: valid, and unused.
                const std::uint8_t next = in[std::min(i, last)];
                const unsigned ahead = ranks.at(next);
                ranks.moveAhead(byte, t, r);
                r = L::pickBelow(next ^ byte, 1, t, ahead + (ahead - t < r - t));
                if (i == count)
                    break;
                byte = next;
                t = ScaledModel::target(now - m.lastSeen[byte]);
                m.lastSeen[byte] = now++;
                out[i++] = static_cast<std::uint8_t>(r);
            }
        }
        ranks.finish(m.rank);
        m.clock = now;
    }

    // Levels with registers to hold the whole table and the group's lanes
    // beside it code by groups; the others, byte by byte.
    TARGET static void encode(ScaledModel& m, const std::uint8_t* in, std::uint8_t* out,
                              std::size_t count) {
        // Fewer bytes than a look ahead takes: the per-byte operation.
        if (count < 4) {
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<std::uint8_t>(m.scaledEncode(in[i]));
            return;
        }
        if constexpr (requires { typename L::Table; })
            encodeByGroups(m, in, out, count);
        else
            encodeByteByByte(m, in, out, count);
    }

    // The same for the last bytes of a run. Kept out of line, so that the
    // loop, vectorised, does not crowd the paths that call it.
    [[gnu::noinline, gnu::cold]] static bool tailPays(const std::uint8_t* in, std::size_t left,
                                                      unsigned front, std::size_t few) {
        std::size_t large = 0;
        for (std::size_t k = 0; k < left; ++k)
            large += in[k] >= front;
        return large * kWindow <= few * left;
    }

    // Whether the window at in has at most few positions from front on.
    TARGET static bool fewFrom(const std::uint8_t* in, std::size_t left, unsigned front,
                               std::size_t few) {
        if (left >= kWindow) [[likely]]
            return L::countAtLeast(in, front) <= few;
        return tailPays(in, left, front, few);
    }

    // Whether the window at in has few enough positions outside the front.
    TARGET static bool frontPays(const std::uint8_t* in, std::size_t left) {
        return fewFrom(in, left, L::kFront, L::kFewLarge);
    }

    // A level may have a nearer front, a lower level's front path that runs
    // faster for windows of smaller positions: L::kNear positions, with at
    // most L::kFewNear outside them.
    static constexpr bool kHasNear = requires {
        L::kNear;
    };

    TARGET static bool nearPays(const std::uint8_t* in, std::size_t left) {
        if constexpr (kHasNear)
            return fewFrom(in, left, L::kNear, L::kFewNear);
        else
            return false;
    }

    // The front path from the i-th byte, for another level's decoder to take
    // as its nearer front: returns where it stopped, the clock in now.
    TARGET static std::size_t frontRun(ScaledModel& m, std::uint8_t* list, const std::uint8_t* in,
                                       std::uint8_t* out, std::size_t i, std::uint32_t& now,
                                       std::size_t count) {
        const Cursor at = frontPath(m, list, in, out, {i, now}, count);
        now = at.now;
        return at.i;
    }

    // Small positions: the front of the list lives in registers, where a move
    // is a few vector operations whatever its place, and is stored to the
    // list after each byte, where the next byte's entry is read. That entry
    // and the one before it are read before the current byte's move, and the
    // next byte's value chosen from them by where the move put the current
    // byte: the chain from one byte to the next is its last-seen clock and the
    // target rule. A position outside the front moves in memory.
    TARGET static Cursor frontPath(ScaledModel& m, std::uint8_t* list, const std::uint8_t* in,
                                   std::uint8_t* out, Cursor from, std::size_t count) {
        // Locals: the output stores could otherwise alias them.
        std::size_t i = from.i;
        std::uint32_t now = from.now;
        typename L::Front front;
        front.load(list);
        const std::size_t last = count - 1;
        const std::size_t lastWord = count - 4;
        std::size_t end = std::min(i + kWindow, count);
        unsigned p = in[i];
        unsigned s = list[p];
        for (;;) {
            // Whether the next byte's value is yet to be read from the list.
            bool afresh = true;
            if (p >= L::kFront) [[unlikely]] {
                s = list[p];
                const unsigned t = ScaledModel::target(now - m.lastSeen[s]);
                m.lastSeen[s] = now++;
                out[i++] = static_cast<std::uint8_t>(s);
                if (t < p) {
                    L::shiftBack(list, t, p, s);
                    if (t < L::kFront)
                        front.load(list);
                }
            } else {
                // Past the end, the last byte's entries: valid, and unused.
                const unsigned q = in[std::min(i + 1, last)];
                const unsigned at = list[q], prior = list[(q - 1) & 255];
                const std::uint32_t g = now - 1 - m.lastSeen[s];
                m.lastSeen[s] = now++;
                out[i++] = static_cast<std::uint8_t>(s);
                // t = p moves nothing: one form for bytes that stay and move.
                front.move(std::min(targetAfter(g), p), p, s, list);
                // Position 0 again and again is the same value with gap 1,
                // which stays: only its last-seen clock and the clock move.
                // A quick look at the next four bytes (those before i, near
                // the end, at worst hide a stretch), and the exact length
                // only then.
                if ((p | differsAhead(in, i, lastWord, 0)) == 0) [[unlikely]] {
                    Cursor c{i, now};
                    stretch(m, in, out, count, c, 0, static_cast<std::uint8_t>(s), s);
                    i = c.i;
                    now = c.now;
                } else {
                    s = nextValue(g, p, q, s, at, prior);
                    p = q;
                    afresh = false;
                }
            }
            if (i >= end) {
                if (i == count || !frontPays(in + i, count - i) || nearPays(in + i, count - i))
                    break;
                end = std::min(i + kWindow, count);
            }
            if (afresh) {
                p = in[i];
                s = list[p];
            }
        }
        return {i, now};
    }

    // Large positions: the whole list, shifted in whole chunks at fixed
    // places. While bytes move, the next byte's entry and the one before it
    // are read before the current byte's move, and chosen from as on the
    // front path.
    TARGET static Cursor wholePath(ScaledModel& m, std::uint8_t* list, const std::uint8_t* in,
                                   std::uint8_t* out, Cursor from, std::size_t count) {
        std::size_t i = from.i;
        std::uint32_t now = from.now;
        typename L::Whole whole;
        whole.load(list);
        const std::size_t last = count - 1;
        const std::size_t lastWord = count - 4;
        std::size_t end = std::min(i + kWindow, count);
        for (;;) {
            unsigned p = in[i];
            unsigned s = list[p];
            std::uint32_t g = now - 1 - m.lastSeen[s];
            m.lastSeen[s] = now++;
            out[i++] = static_cast<std::uint8_t>(s);
            if ((p | differsAhead(in, i, lastWord, 0)) == 0) [[unlikely]] {
                Cursor c{i, now};
                stretch(m, in, out, count, c, 0, static_cast<std::uint8_t>(s), s);
                i = c.i;
                now = c.now;
            }
            while (((g * 52u) >> 8) < p) {
                // Past the end, the last byte's entries: valid, and unused.
                const unsigned q = in[std::min(i, last)];
                const unsigned at = list[q], prior = list[(q - 1) & 255];
                whole.move((g * 52u) >> 8, p, s, list);
                s = nextValue(g, p, q, s, at, prior);
                if (i == end)
                    break;
                p = q;
                g = now - 1 - m.lastSeen[s];
                m.lastSeen[s] = now++;
                out[i++] = static_cast<std::uint8_t>(s);
            }
            if (i >= end) {
                if (i == count || frontPays(in + i, count - i))
                    return {i, now};
                end = std::min(i + kWindow, count);
            }
        }
    }

    // Each window of input takes the path that suits its positions, and stays
    // on it while the next window suits it too. The list is moved in a local
    // copy, aligned for the level's registers wherever the model lies. near,
    // where the level has a nearer front, is its path: it codes from the i-th
    // byte on, and returns where it stopped, with the clock in now.
    template <auto near = nullptr>
    TARGET static void decode(ScaledModel& m, const std::uint8_t* in, std::uint8_t* out,
                              std::size_t count) {
        // Fewer bytes than a look ahead takes: the per-byte operation.
        if (count < 4) {
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<std::uint8_t>(m.scaledDecode(in[i]));
            return;
        }
        alignas(64) std::uint8_t list[256];
        std::memcpy(list, m.order, sizeof list);
        Cursor at{0, m.clock};
        while (at.i < count) {
            if constexpr (!std::is_null_pointer_v<decltype(near)>) {
                if (nearPays(in + at.i, count - at.i)) {
                    at.i = near(m, list, in, out, at.i, at.now, count);
                    continue;
                }
            }
            at = frontPays(in + at.i, count - at.i) ? frontPath(m, list, in, out, at, count)
                                                    : wholePath(m, list, in, out, at, count);
        }
        std::memcpy(m.order, list, sizeof list);
        m.clock = at.now;
    }
};

} // namespace
} // namespace byterank
