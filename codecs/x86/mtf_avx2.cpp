// SPDX-License-Identifier: MIT
// Avx2 variants of the move-to-front operations.
//
// The encoder is the 16-byte one (generic/mtf128.h) in VEX form: on AMD's
// cores it runs as fast as this level's own kernel with the table in ymm
// registers did on plain data, and up to 1.4x as fast on block-sorted data
// and long runs. The decoder keeps the whole table in ymm registers for the
// run and stores it to a local copy after every byte, from which the entries
// of coming bytes are read: Avx2 has no cheap way to pick an entry out of many
// registers. It keeps the front of the list in two registers
// (generic/mtf_front.h); stretches with many far positions go to the whole
// table, which reads one byte ahead, and where runs of position 0 skip the
// table.
#include "../levels.h"
#include "features.h"

#define TARGET __attribute__((target(BYTERANK_AVX2_FEATURES)))

#include <utility>

#include "../generic/mtf128.h"
#include "../generic/mtf_front.h"
#include "../generic/runs.h"
#include "avx2.h"

namespace byterank {

namespace {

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

} // namespace

template <>
template <>
TARGET void LevelKernels<Level::Avx2>::code(TransformTag<Transform::MtfEncode>, MtfModel& m,
                                            const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    mtfEncode128<Vec16>(m, in, out, count);
}

template <>
template <>
TARGET void LevelKernels<Level::Avx2>::code(TransformTag<Transform::MtfDecode>, MtfModel& m,
                                            const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    decodeWithFront<Avx2, Front32, WholeTable>(m.order, in, out, count);
}

} // namespace byterank
