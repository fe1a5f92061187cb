// The move-to-front decoders' front path, shared by the Avx2 and Avx512
// levels: each includes it with its own TARGET defined.
//
// On the data a decoder is fed most (block-sorted files), nearly every
// position is small. A block of 16 positions all below 16 moves only the
// first 16 entries of the list, and each of its steps is one byte shuffle of
// them, its control looked up by the position. The controls depend on the
// input alone, so the block composes them first, away from the list, and the
// list takes one shuffle per block: the chain from block to block is that
// shuffle, and the blocks' compositions overlap. Other blocks are the level's
// front's (Front32 here, or the Avx512 one); a stretch with many positions
// beyond its front goes to the level's whole-table kernel instead.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byterank {
// Local to each file that includes it: each copy is compiled for that file's
// instruction set, and must not be merged with another at link time.
namespace { // NOLINT(cert-dcl59-cpp)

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

// Where the entry at position j after position p's move stood before it.
constexpr int beforeMove(int p, int j) {
    return j == 0 ? p : j <= p ? j - 1 : j;
}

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

inline __m128i control(const std::int8_t (&c)[32][16], unsigned p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(c[p]));
}

// A block of 16 positions, all below 16, as one shuffle of the first 16
// entries: returns its control, and in picks, where each step's value stands
// among those entries before the block.
TARGET inline __m128i composeSmall(const std::uint8_t* in, __m128i& picks) {
    __m128i c = control(kFrontControls.frontFromFront, 0);
#pragma GCC unroll 16
    for (std::size_t j = 0; j < 16; ++j) {
        c = _mm_shuffle_epi8(c, control(kFrontControls.frontFromFront, in[j]));
        picks = _mm_alignr_epi8(c, picks, 1);
    }
    return c;
}

// A block of 16 positions a step at a time, each step's value, lane 0 of the
// head, shifted into the outputs.
template <class Front> TARGET inline __m128i stepEach(Front& f, const std::uint8_t* in) {
    __m128i outputs = _mm_setzero_si128();
    for (std::size_t j = 0; j < 16; ++j) {
        f.step(in[j]);
        outputs = _mm_alignr_epi8(f.head(), outputs, 1);
    }
    return outputs;
}

// The list with its first 32 entries in two registers and the rest in memory.
// A position below 32 takes two shuffles per register; larger ones shift the
// entries up to them in memory.
//
// A level's front provides: kNear, the positions it serves on the front path;
// load and store of the whole list; head and setHead, the first 16 entries;
// step and value, one position at a time; and block, 16 positions of which
// one is 16 or more (also given in a register), returning their values.
struct Front32 {
    static constexpr unsigned kNear = 32;
    static constexpr unsigned kToTable = 20;
    static constexpr unsigned kToFront = 10;

    __m128i f0;                         // positions 0 to 15
    __m128i f1;                         // positions 16 to 31
    alignas(32) std::uint8_t list[256]; // the list, stale up to position 31

    TARGET void load(const std::uint8_t* from) {
        std::memcpy(list, from, 256);
        f0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        f1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    }

    TARGET void store(std::uint8_t* to) const {
        std::memcpy(to, list, 256);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), f0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), f1);
    }

    TARGET __m128i head() const { return f0; }
    TARGET void setHead(__m128i h) { f0 = h; }
    TARGET unsigned value() const { return static_cast<std::uint8_t>(_mm_cvtsi128_si32(f0)); }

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
        return stepEach(*this, in);
    }
};

// A stretch on the front path: blocks of 16 positions, each taking the
// cheapest path that serves all of its positions. A block's output is stored
// after its last position is read, so that it may overwrite its input.
template <class Front>
TARGET inline void frontStretch(Front& f, const std::uint8_t* in, std::uint8_t* out,
                                std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i outputs;
        if (_mm_testz_si128(v, v)) {
            // Sixteen positions 0: the front value sixteen times, nothing moves.
            outputs = _mm_shuffle_epi8(f.head(), _mm_setzero_si128());
        } else if (_mm_testz_si128(v, _mm_set1_epi8(static_cast<char>(0xF0)))) {
            __m128i picks = _mm_setzero_si128();
            const __m128i c = composeSmall(in + i, picks);
            outputs = _mm_shuffle_epi8(f.head(), picks);
            f.setHead(_mm_shuffle_epi8(f.head(), c));
        } else {
            outputs = f.block(in + i, v);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), outputs);
    }
    for (; i < n; ++i) {
        f.step(in[i]);
        out[i] = static_cast<std::uint8_t>(f.value());
    }
}

template <unsigned Near> TARGET inline unsigned farIn32(const std::uint8_t* in) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i atLeast = _mm256_cmpeq_epi8(_mm256_max_epu8(v, _mm256_set1_epi8(Near)), v);
    return static_cast<unsigned>(
        _mm_popcnt_u32(static_cast<std::uint32_t>(_mm256_movemask_epi8(atLeast))));
}

// How many of 64 positions are Near or more.
template <unsigned Near> TARGET inline unsigned farCount(const std::uint8_t* in) {
    return farIn32<Near>(in) + farIn32<Near>(in + 32);
}

// Stretches of 64 positions choose their path from their count of far
// positions, those a front does not serve: over Front::kToTable, the whole
// table; under Front::kToFront, back to the front. The margin between the
// two keeps data near the edge from paying for a switch every stretch.
constexpr std::size_t kStretch = 64;

// Whether the whole-table kernel, having reached position i, should hand the
// list back to the front.
template <class Front>
TARGET inline bool backToFront(const std::uint8_t* in, std::size_t i, std::size_t count) {
    return count - i >= kStretch && farCount<Front::kNear>(in + i) < Front::kToFront;
}

// The positions 0 from i on, in whole registers; returns where they end.
TARGET inline std::size_t zeroStretch(__m128i head, const std::uint8_t* in, std::uint8_t* out,
                                      std::size_t i, std::size_t count) {
    const __m256i fill = _mm256_broadcastb_epi8(head);
    for (; i + 32 <= count; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        if (!_mm256_testz_si256(v, v))
            break;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), fill);
    }
    return i;
}

// Table, the level's whole-table kernel, provides
// std::size_t run(std::uint8_t* list, in, out, i, count): it takes the list
// over, codes from position i on, in stretches, until backToFront says so or
// the input ends, hands the list back and returns where it stopped.
template <class Front, class Table>
TARGET inline void decodeWithFront(std::uint8_t* order, const std::uint8_t* in, std::uint8_t* out,
                                   std::size_t count) {
    Front f;
    f.load(order);
    std::size_t i = 0;
    while (i < count) {
        const std::size_t n = count - i < kStretch ? count - i : kStretch;
        if (n == kStretch) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
            if (_mm256_testz_si256(a, a)) {
                i = zeroStretch(f.head(), in, out, i, count);
                continue;
            }
            if (farCount<Front::kNear>(in + i) > Front::kToTable) {
                f.store(order);
                i = Table::run(order, in, out, i, count);
                f.load(order);
                continue;
            }
        }
        frontStretch(f, in + i, out + i, n);
        i += n;
    }
    f.store(order);
}

} // namespace
} // namespace byterank
