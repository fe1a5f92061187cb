// SPDX-License-Identifier: MIT
// Primitives of the distance-scaled body (generic/scaled.h) for levels that
// keep the lists in memory and move them through registers of one width: W,
// a level's widest vector operations, and V, its 16-byte ones. Whole chunks
// at fixed places keep store-to-load forwarding intact between bytes. The
// including file defines TARGET.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byterank {
// Local to each file that includes it: each copy is compiled for that file's
// instruction set, and must not be merged with another at link time.
namespace { // NOLINT(cert-dcl59-cpp)

// A probe for stretches of one value: a register's worth of input bytes.
template <class W> struct ScaledProbe {
    static constexpr std::size_t kProbe = W::kBytes;

    TARGET static std::size_t equalAhead(const std::uint8_t* in, std::size_t left,
                                         std::uint8_t value) {
        if (left < kProbe) {
            std::size_t n = 0;
            while (n < left && in[n] == value)
                ++n;
            return n;
        }
        return W::leadingEqual(W::loadu(in), value);
    }

    // Rewrites the rest of the register's bytes with what they hold: where in
    // and out are one buffer, that is input still to be read.
    TARGET static void fill(std::uint8_t* out, std::size_t n, std::size_t left,
                            std::uint8_t value) {
        if (n == kProbe) {
            W::storeu(out, W::set1(value));
            return;
        }
        if (left < kProbe) {
            std::memset(out, value, n);
            return;
        }
        const auto first = W::greater(W::set1(static_cast<unsigned>(n)), W::lanes());
        W::storeu(out, W::blend(W::loadu(out), W::set1(value), first));
    }
};

// The rank table as bytes in memory: half the work of the model's words.
// Pack narrows the model's table to bytes and widens it back.
template <class W, class Pack> struct MemoryRanks {
    static constexpr int kChunks = 256 / W::kBytes;

    alignas(64) std::uint8_t positions[256];

    // Fills positions through vector stores, which cppcheck does not follow.
    // cppcheck-suppress uninitMemberVar
    TARGET explicit MemoryRanks(const std::int16_t* rank) { Pack::narrowRanks(rank, positions); }

    TARGET std::uint8_t* chunk(int k) {
        return positions + static_cast<std::size_t>(k) * W::kBytes;
    }

    unsigned at(std::uint8_t byte) const { return positions[byte]; }

    // Moves byte from position r to t < r.
    TARGET void moveAhead(std::uint8_t byte, unsigned t, unsigned r) {
        // Biased by 128 - t, exactly the entries in [t, r) fall below
        // r - t - 128 as signed bytes: one compare for the two bounds.
        const auto bias = W::set1(128 - t);
        const auto limit = W::set1(r - t - 128);
#pragma GCC unroll 16
        for (int k = 0; k < kChunks; ++k) {
            const auto x = W::load(chunk(k));
            W::store(chunk(k), W::sub(x, W::greater(limit, W::add(x, bias))));
        }
        // The byte's own entry held r, outside the range. Rewriting its
        // whole chunk keeps the next loads of it forwarded from one store.
        std::uint8_t* own = chunk(static_cast<int>(byte / W::kBytes));
        W::store(own, W::blend(W::load(own), W::set1(t),
                               W::equal(W::lanes(), W::set1(byte % W::kBytes))));
    }

    TARGET void finish(std::int16_t* rank) const {
        Pack::widenRanks(positions, rank);
    }
};

// The encoder's table of positions in registers of W, each step's move
// applied as the step is coded, so that the table is up to date a move after
// a group's last step. The moved values' own entries are not kept there:
// a group's symbols take their new positions in memory at its end, and the
// registers are read again from there.
template <class W, class Pack> struct RegisterTable {
    static constexpr std::size_t kChunks = 256 / W::kBytes;

    typename W::V c[kChunks];
    alignas(64) std::uint8_t positions[256];

    // Fills positions through vector stores, which cppcheck does not follow.
    // cppcheck-suppress uninitMemberVar
    TARGET explicit RegisterTable(const std::int16_t* rank) {
        Pack::narrowRanks(rank, positions);
        reload();
    }

    TARGET void reload() {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < kChunks; ++j)
            c[j] = W::load(positions + j * W::kBytes);
    }

    unsigned at(std::uint8_t byte) const {
        return positions[byte];
    }

    // Entries in [t, r) go back one place, bias being 128 - t and limit
    // r - t - 128 in each lane of 16 bytes.
    template <class V16>
    TARGET __attribute__((always_inline)) void move(typename V16::V bias, typename V16::V limit) {
        const auto range = W::range(bias, limit);
#pragma GCC unroll 8
        for (std::size_t j = 0; j < kChunks; ++j)
            c[j] = W::bump(c[j], range);
    }

    TARGET void store() {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < kChunks; ++j)
            W::store(positions + j * W::kBytes, c[j]);
    }

    // Moves byte from position r to t < r.
    template <class V16> TARGET void moveAhead(std::uint8_t byte, unsigned t, unsigned r) {
        move<V16>(V16::set1(128 - t), V16::set1(r - t - 128));
        store();
        positions[byte] = static_cast<std::uint8_t>(t);
        reload();
    }

    TARGET void finish(std::int16_t* rank) const {
        Pack::widenRanks(positions, rank);
    }
};

// List positions 0 to 16n - 1, 16 to a register.
template <class V, std::size_t n> struct RegisterFront {
    typename V::V f[n];

    TARGET void load(const std::uint8_t* list) {
        for (std::size_t k = 0; k < n; ++k)
            f[k] = V::load(list + 16 * k);
    }

    // Moves s from position p to t <= p: entries in (t, p] take the one
    // before them. Stores the result to list.
    TARGET void move(unsigned t, unsigned p, unsigned s, std::uint8_t* list) {
        const auto vt = V::set1(t);
        const auto vp = V::set1(p);
        const auto vs = V::set1(s);
        auto lanes = V::lanes();
        auto before = V::zero();
#pragma GCC unroll 4
        for (std::size_t k = 0; k < n; ++k) {
            // Registers past p's move nothing; skipped past the first two,
            // as most positions in front are small.
            if (k >= 2 && p < 16u * k)
                break;
            const auto shifted = V::shiftUp(before, f[k]);
            before = f[k];
            const auto moves = V::andNot(V::greater(lanes, vp), V::greater(lanes, vt));
            f[k] = V::blend(V::blend(f[k], shifted, moves), vs, V::equal(lanes, vt));
            V::store(list + 16 * k, f[k]);
            lanes = V::add(lanes, V::set1(16));
        }
    }
};

// Moves the entries at positions t to p - 1 one place back, over the entry
// at p, and puts s at t < p: a shift of the whole list, blended in where it
// applies, and s written into its chunk.
template <class V>
TARGET void shiftBackInMemory(std::uint8_t* list, unsigned t, unsigned p, unsigned s) {
    const auto lanes = V::lanes();
    // Biased by 127 - t, positions in (t, p] fall below p - t - 128 as
    // signed bytes; the others stay. The bias steps on by a register's
    // lanes, and the entries that stay are the ones the compare finds, so
    // that each register takes few instructions without three-operand forms.
    auto place = V::add(lanes, V::set1(127 - t));
    const auto stays = V::set1(p - t - 129);
    const auto step = V::set1(16);
    auto prior = V::zero();
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 16; ++k) {
        const auto x = V::load(list + 16 * k);
        const auto shifted = V::shiftUp(prior, x);
        prior = x;
        V::store(list + 16 * k, V::blend(shifted, x, V::greater(place, stays)));
        place = V::add(place, step);
    }
    std::uint8_t* chunk = list + (t & ~15u);
    V::store(chunk, V::blend(V::load(chunk), V::set1(s), V::equal(lanes, V::set1(t & 15))));
}

// Nothing kept between moves: the list stays in memory.
template <class V> struct MemoryWhole {
    void load(const std::uint8_t* /*list*/) {}

    TARGET void move(unsigned t, unsigned p, unsigned s, std::uint8_t* list) {
        shiftBackInMemory<V>(list, t, p, s);
    }
};

// The primitives of a level L that keeps the lists in memory: the front in
// kFrontRegisters 16-byte registers, moves through L's 16-byte operations,
// the rank table and the probe through W, its widest. L gives pickBelow,
// countAtLeast and the rank packing (narrowRanks, widenRanks).
template <class L, class W, std::size_t kFrontRegisters = 2>
struct MemoryListScaled : L, ScaledProbe<W> {
    using V = typename L::V16;

    static constexpr auto kFront = static_cast<unsigned>(16 * kFrontRegisters);
    static constexpr std::size_t kFewLarge = 24;

    using Ranks = MemoryRanks<W, L>;
    // No Table, so byte by byte: sixteen 16-byte registers hold no whole
    // table beside a group's lanes, and with the table in memory a group
    // costs more than it saves. A level with more registers adds one.
    using Front = RegisterFront<V, kFrontRegisters>;
    using Whole = MemoryWhole<V>;

    TARGET static void shiftBack(std::uint8_t* list, unsigned t, unsigned p, unsigned s) {
        shiftBackInMemory<V>(list, t, p, s);
    }
};

} // namespace
} // namespace byterank
