// SPDX-License-Identifier: MIT
// Avx2 variants of the move-to-front operations.
//
// Both keep the whole table in ymm registers for the run and store it to a
// local copy after every byte, from which the entries of coming bytes are
// read: Avx2 has no cheap way to pick an entry out of many registers. The
// encoder reads a position a few bytes ahead and corrects it for the bytes in
// between, so that the store-to-load delay stays off the chain from one byte
// to the next; runs of one byte value skip the table. The decoder keeps the
// front of the list in two registers (generic/mtf_front.h); stretches with
// many far positions go to the whole table, which reads one byte ahead, and
// where runs of position 0 skip the table.
#include "../levels.h"
#include "features.h"

#define TARGET __attribute__((target(BYTERANK_AVX2_FEATURES)))

#include <utility>

#include "../generic/mtf_front.h"
#include "../generic/runs.h"
#include "avx2.h"

namespace byterank {

namespace {

// 127 but at 256: read from 256 - b, one load gives a register's bound that
// takes byte value b's entry, and only that, to the front.
struct FrontWindow {
    std::int8_t w[512];
};

constexpr FrontWindow makeFrontWindow() {
    FrontWindow o{};
    for (int j = 0; j < 512; ++j)
        o.w[j] = static_cast<std::int8_t>(j == 256 ? -128 : 127);
    return o;
}

alignas(64) constexpr FrontWindow kFront = makeFrontWindow();

// Positions are held as bytes less 128, so that the signed byte compare orders
// them. Entries ahead of r move back one; the coded byte's entry, equal to r,
// goes to the front. The bound is taken first so that it and the compare run
// side by side.
template <std::size_t... K>
TARGET inline void encodeStep(__m256i* t, __m256i r, const std::int8_t* front, std::int8_t* copy,
                              std::index_sequence<K...>) {
    ((t[K] = _mm256_sub_epi8(
          _mm256_min_epi8(t[K],
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(front + 32 * K))),
          _mm256_cmpgt_epi8(r, t[K]))),
     ...);
    ((_mm256_store_si256(reinterpret_cast<__m256i*>(copy + 32 * K), t[K])), ...);
}

// A position read from an earlier table, brought past one more byte.
inline unsigned follow(unsigned x, unsigned r, bool same) {
    return (x + (x < r)) & (static_cast<unsigned>(same) - 1);
}

// The decoder's table is interleaved: position 8j + k is lane j of register k,
// so that moving a position back one is a move to the next register, same
// lane, and only register 0 needs a shuffle (from register 7, lane j - 1).
constexpr unsigned slot(unsigned position) {
    return (position & 7) * 32 + (position >> 3);
}

// Per lane, one less than its position (0 for position 0), less 128: a
// position moves back iff p - 128 is greater, a compare that takes these as
// its memory operand, so that none of them holds a register the table needs.
// When p is 0, position 0 holds the value at p already.
struct Positions {
    std::int8_t lane[8][32]; // position 8j + k of lane j, register k
};

constexpr Positions makePositions() {
    Positions w{};
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 32; ++j)
            w.lane[k][j] = static_cast<std::int8_t>((8 * j + k == 0 ? 0 : 8 * j + k - 1) - 128);
    return w;
}

alignas(32) constexpr Positions kPositions = makePositions();

TARGET inline __m256i movesBack(unsigned k, __m256i limit) {
    return _mm256_cmpgt_epi8(
        limit, _mm256_load_si256(reinterpret_cast<const __m256i*>(kPositions.lane[k])));
}

// Every position from 0 to p takes the value of the position before it;
// position 0 takes s.
template <std::size_t... K>
TARGET inline void decodeStep(__m256i* t, unsigned p, __m256i s, std::index_sequence<K...>) {
    const __m256i limit = _mm256_set1_epi8(static_cast<char>(p - 128));
    const __m256i back = _mm256_alignr_epi8(t[7], _mm256_permute2x128_si256(s, t[7], 0x20), 15);
    ((t[7 - K] = _mm256_blendv_epi8(t[7 - K], t[6 - K], movesBack(7 - K, limit))), ...);
    t[0] = _mm256_blendv_epi8(t[0], back, movesBack(0, limit));
}

template <std::size_t... K>
TARGET inline void store(std::uint8_t* to, const __m256i* t, std::index_sequence<K...>) {
    ((_mm256_storeu_si256(reinterpret_cast<__m256i*>(to) + K, t[K])), ...);
}

template <std::size_t... K>
TARGET inline void load(__m256i* t, const std::uint8_t* from, std::index_sequence<K...>) {
    ((t[K] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from) + K)), ...);
}

// Positions 32 + 32k + j of the list behind the front, less 128, so that the
// signed byte compare orders them.
struct BehindPositions {
    std::int8_t lane[7][32];
};

constexpr BehindPositions makeBehindPositions() {
    BehindPositions b{};
    for (int k = 0; k < 7; ++k)
        for (int j = 0; j < 32; ++j)
            b.lane[k][j] = static_cast<std::int8_t>(32 + 32 * k + j - 128);
    return b;
}

alignas(32) constexpr BehindPositions kBehind = makeBehindPositions();

TARGET inline __m128i control(const std::int8_t (&c)[32][16], unsigned p) {
    return Vec16::load(c[p]);
}

// The list with its first 32 entries in two registers and the rest in memory.
// A position below 32 takes two shuffles per register; larger ones shift the
// entries up to them in memory.
struct Front32 {
    static constexpr unsigned kNear = 32;
    static constexpr unsigned kToTable = 20;
    static constexpr unsigned kToFront = 10;

    __m128i f0;                         // positions 0 to 15
    __m128i f1;                         // positions 16 to 31
    alignas(32) std::uint8_t list[256]; // the list, stale up to position 31

    TARGET void load(const std::uint8_t* from) {
        std::memcpy(list, from, 256);
        f0 = Vec16::loadu(from);
        f1 = Vec16::loadu(from + 16);
    }

    TARGET void store(std::uint8_t* to) const {
        std::memcpy(to, list, 256);
        Vec16::storeu(to, f0);
        Vec16::storeu(to + 16, f1);
    }

    TARGET __m128i head() const { return f0; }
    TARGET void setHead(__m128i h) { f0 = h; }
    TARGET unsigned value() const { return Vec16::first(f0); }

    // Any position below 32, without a branch.
    TARGET void near(unsigned p) {
        const __m128i front =
            _mm_or_si128(_mm_shuffle_epi8(f0, control(kFrontControls.frontFromFront, p)),
                         _mm_shuffle_epi8(f1, control(kFrontControls.frontFromBack, p)));
        f1 = _mm_or_si128(_mm_shuffle_epi8(f1, control(kFrontControls.backFromBack, p)),
                          _mm_shuffle_epi8(f0, control(kFrontControls.backFromFront, p)));
        f0 = front;
    }

    // A position from 32 up: the entries from 32 to p move back one in memory,
    // a register's worth at a time, each from the register before it rather
    // than from an unaligned load over the last byte's stores.
    TARGET void far(unsigned p) {
        const __m128i s = _mm_set1_epi8(static_cast<char>(list[p]));
        const __m256i limit = _mm256_set1_epi8(static_cast<char>(p - 128));
        __m256i before = _mm256_broadcastsi128_si256(f1);
        for (unsigned k = 0; k < 7; ++k) {
            __m256i* at = reinterpret_cast<__m256i*>(list + 32 + std::size_t{32} * k);
            const __m256i now = _mm256_load_si256(at);
            const __m256i back =
                _mm256_alignr_epi8(now, _mm256_permute2x128_si256(before, now, 0x21), 15);
            const __m256i stays = _mm256_cmpgt_epi8(
                _mm256_load_si256(reinterpret_cast<const __m256i*>(kBehind.lane[k])), limit);
            _mm256_store_si256(at, _mm256_blendv_epi8(back, now, stays));
            before = now;
        }
        f1 = _mm_alignr_epi8(f1, f0, 15);
        f0 = _mm_alignr_epi8(f0, s, 15);
    }

    TARGET void step(unsigned p) {
        if (p < 32)
            near(p);
        else
            far(p);
    }

    TARGET __m128i block(const std::uint8_t* in, __m128i /*positions*/) {
        return stepEach<Vec16>(*this, in);
    }
};

// The whole-table kernel, for stretches with many far positions.
struct WholeTable {
    TARGET __attribute__((noinline)) static std::size_t run(std::uint8_t* list,
                                                            const std::uint8_t* in,
                                                            std::uint8_t* out, std::size_t i,
                                                            std::size_t count) {
        alignas(32) std::uint8_t copy[256]; // the table as the registers hold it
        for (unsigned q = 0; q < 256; ++q)
            copy[slot(q)] = list[q];
        __m256i t[8];
        load(t, copy, std::make_index_sequence<8>());
        const std::size_t last = count - 1;
        unsigned s = copy[slot(in[i])];
        // Stretch by stretch, each in the loop of a plain run, until one has
        // few far positions.
        do {
            const std::size_t end = count - i < kStretch ? count : i + kStretch;
            while (i < end) {
                const unsigned p = in[i];
                if (startsRun(in + i, end - i, 0)) {
                    // A run of positions 0 moves nothing: the front value goes out each time.
                    i += fillRun(in + i, out + i, end - i, 0, static_cast<std::uint8_t>(s));
                    if (i < count)
                        s = copy[slot(in[i])];
                    continue;
                }
                const unsigned next = in[i + 1 < count ? i + 1 : last];
                // The next byte's value stands, before this byte's move, one place
                // further forward when this move takes it back.
                const unsigned x = copy[slot((next - (next <= p)) & 255)];
                decodeStep(t, p, _mm256_set1_epi8(static_cast<char>(s)),
                           std::make_index_sequence<7>());
                store(copy, t, std::make_index_sequence<8>());
                out[i] = static_cast<std::uint8_t>(s);
                s = next == 0 ? s : x;
                ++i;
            }
        } while (i < count && !backToFront<Avx2, Front32>(in, i, count));
        for (unsigned q = 0; q < 256; ++q)
            list[q] = copy[slot(q)];
        return i;
    }
};

// x[k] is the position of byte i + k as the table stood before byte i.
// Three ahead measured fastest: fewer leave the copy's store-to-load delay
// on the chain, more cost more corrections than they save.
constexpr std::size_t kAhead = 3;

// The encoder's table, its copy in memory and the positions read ahead.
struct EncodeState {
    __m256i t[8];
    alignas(32) std::int8_t copy[256];
    unsigned x[kAhead];
};

// Per byte of the 32 from in, whether the byte after it is the same.
TARGET inline std::uint32_t sameAsNext(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1)))));
}

// The encoder over one call's bytes, stretch by stretch (codeByStretches).
struct Encoder {
    EncodeState s;
    const std::uint8_t* in;
    std::uint8_t* out;
    std::size_t count;

    // Whether nine equal bytes start among the 64 from at.
    TARGET static bool runIn(const std::uint8_t* at) {
        return startsNine(sameAsNext(at) | std::uint64_t{sameAsNext(at + 32)} << 32);
    }

    // Codes from i until end, or past it to the end of a run; returns where
    // it stopped. Without kRuns it checks for none.
    template <bool kRuns>
    TARGET __attribute__((always_inline)) inline std::size_t stretch(std::size_t i,
                                                                     std::size_t end) {
        __m256i t[8];
        for (unsigned k = 0; k < 8; ++k)
            t[k] = s.t[k];
        unsigned x[kAhead];
        for (std::size_t k = 0; k < kAhead; ++k)
            x[k] = s.x[k];
        const std::size_t last = count - 1;
        auto at = [&](std::size_t j) -> unsigned { return in[j < last ? j : last]; };
        for (; i < end; ++i) {
            const unsigned b = in[i];
            const unsigned r = x[0];
            encodeStep(t, _mm256_set1_epi8(static_cast<char>(r ^ 128)), kFront.w + 256 - b, s.copy,
                       std::make_index_sequence<8>());
            out[i] = static_cast<std::uint8_t>(r);
            for (std::size_t k = 1; k < kAhead; ++k)
                x[k - 1] = follow(x[k], r, at(i + k) == b);
            x[kAhead - 1] = static_cast<std::uint8_t>(s.copy[at(i + kAhead)]) ^ 128u;
            if (kRuns && startsRun(in + i + 1, count - i - 1, static_cast<std::uint8_t>(b))) {
                // Repeats of this byte move nothing: position 0 goes out each
                // time, and the copy holds the table for the bytes after.
                i += 1 + fillRun(in + i + 1, out + i + 1, count - i - 1,
                                 static_cast<std::uint8_t>(b), 0);
                for (std::size_t k = 0; k < kAhead; ++k)
                    x[k] = static_cast<std::uint8_t>(s.copy[at(i + k)]) ^ 128u;
                break;
            }
        }
        for (unsigned k = 0; k < 8; ++k)
            s.t[k] = t[k];
        for (std::size_t k = 0; k < kAhead; ++k)
            s.x[k] = x[k];
        return i;
    }
};

} // namespace

template <>
template <>
TARGET void LevelKernels<Level::Avx2>::code(TransformTag<Transform::MtfEncode>, MtfModel& m,
                                            const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    if (count == 0)
        return;
    // Positions fit in bytes: the table takes eight registers, half the work
    // and half the stores of 16-bit entries. They are held less 128.
    Encoder e{{}, in, out, count};
    Avx2::narrowRanks(m.rank, reinterpret_cast<std::uint8_t*>(e.s.copy));
    for (std::size_t k = 0; k < 8; ++k)
        e.s.t[k] = _mm256_xor_si256(Vec32::load(e.s.copy + 32 * k), Vec32::set1(128));
    for (std::size_t k = 0; k < kAhead; ++k)
        e.s.x[k] = static_cast<unsigned>(m.rank[in[k < count ? k : count - 1]]);
    codeByStretches(e, in, count);
    for (std::size_t k = 0; k < 8; ++k)
        Vec32::store(e.s.copy + 32 * k, _mm256_xor_si256(e.s.t[k], Vec32::set1(128)));
    Avx2::widenRanks(reinterpret_cast<const std::uint8_t*>(e.s.copy), m.rank);
}

template <>
template <>
TARGET void LevelKernels<Level::Avx2>::code(TransformTag<Transform::MtfDecode>, MtfModel& m,
                                            const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    decodeWithFront<Avx2, Front32, WholeTable>(m.order, in, out, count);
}

} // namespace byterank
