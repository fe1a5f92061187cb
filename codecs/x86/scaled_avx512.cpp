// SPDX-License-Identifier: MIT
// Avx512 variants of the distance-scaled operations: generic/scaled.h over
// this level's primitives.
//
// The encoder codes by groups of 16 bytes, its table of positions, as bytes,
// in four zmm registers, moved at each step by saturating arithmetic (a
// compare into a mask register takes several cycles on some CPUs); where most
// bytes move, by windows of 64 whose positions all move at each step, and the
// table once a window.
// The decoder's front is two registers of 32 entries, moved under masks; its
// whole list, four zmm registers moved under masks on Intel's cores, eight ymm
// moved by vector compares on the others.
#include "../levels.h"
#include "features.h"
#include "scaled_fronts.h"

#define TARGET __attribute__((target(BYTERANK_AVX512_FEATURES)))

#include "../generic/scaled.h"
#include "../generic/scaled_parts.h"
#include "avx512.h"

namespace byterank {

namespace {

// Position j in byte j.
TARGET inline __m512i lanes() {
    return _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
                           45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28,
                           27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10,
                           9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
}

// a where m is 0, b where it is all ones, with no mask register: compiled
// for AVX-512, a blend of a compare's result becomes a compare into a mask
// register, which takes several cycles more on AMD's cores.
TARGET inline __m256i select(__m256i m, __m256i a, __m256i b) {
    return _mm256_ternarylogic_epi32(m, b, a, 0xCA);
}

struct Avx512Scaled : Avx512 {
    // One register of list entries.
    static constexpr unsigned kFront = 64;
    static constexpr std::size_t kFewLarge = 32;
    // The avx2 level's front, nearer (scaled_fronts.h), for windows with a
    // few positions from 32 on at most: each of those it moves in memory,
    // which on machine code's many such positions costs more than the
    // mask registers of this level's own front.
    static constexpr unsigned kNear = 32;
    static constexpr std::size_t kFewNear = 6;

    TARGET static unsigned countAtLeast(const std::uint8_t* in, unsigned n) {
        const __mmask64 large =
            _mm512_cmpge_epu8_mask(_mm512_loadu_si512(in), _mm512_set1_epi8(static_cast<char>(n)));
        return static_cast<unsigned>(_mm_popcnt_u64(_cvtmask64_u64(large)));
    }

    // Each probe of 32 bytes, a probe of 64 costs more than it saves.
    static constexpr std::size_t kProbe = 32;

    TARGET static std::size_t equalAhead(const std::uint8_t* in, std::size_t left,
                                         std::uint8_t value) {
        const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
        if (left >= kProbe)
            return _tzcnt_u32(_cvtmask32_u32(_mm256_cmpneq_epi8_mask(
                _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(in)), v)));
        // Past the end counts as a different byte.
        const __mmask32 live = _bzhi_u32(~0u, static_cast<unsigned>(left));
        const __mmask32 differ = _mm256_cmpneq_epi8_mask(_mm256_maskz_loadu_epi8(live, in), v);
        return _tzcnt_u32(_cvtmask32_u32(differ) | ~live);
    }

    // A masked store: in and out may be one buffer.
    TARGET static void fill(std::uint8_t* out, std::size_t n, std::size_t /*left*/,
                            std::uint8_t value) {
        _mm256_mask_storeu_epi8(out, _bzhi_u32(~0u, static_cast<unsigned>(n)),
                                _mm256_set1_epi8(static_cast<char>(value)));
    }

    using Table = RegisterTable<Vec64, Avx512>;

    // Windows pay over groups from this many moving steps in 64 bytes on.
    static constexpr std::size_t kWindowMoves = 16;

    // A window of 64 bytes, coded with the positions of all its symbols in
    // two ymm registers, less 128 for signed compares that need no mask
    // register; the chain from one step to the next runs through every lane:
    // a compare, a select, a compare and a subtract. The table takes the
    // window's moves at its end, as one permutation of the list's positions.
    struct Window {
        __m256i lo, hi; // the positions of lanes 0 to 31 and 32 to 63
        // The moving bytes, in order, and their targets less 128. Past them,
        // symbol 0 with target 255: steps that move nothing, whose lanes
        // track the value 0 like any other.
        __m256i symLo, symHi;
        __m256i goalLo, goalHi;
        __m256i outLo, outHi; // each step's position, in its lane
        __m512i start;        // the positions before the first step
        __mmask64 moving;     // the bytes whose steps move something
        unsigned count;       // how many

        // Two halves as one register, by broadcasts: the casts and inserts
        // draw g++ 12 warnings.
        TARGET static __m512i join(__m256i low, __m256i high) {
            return _mm512_mask_broadcast_i64x4(_mm512_maskz_broadcast_i64x4(0x0F, low), 0xF0, high);
        }

        TARGET static __m512i lookup(const __m512i* table, __m512i sym) {
            const __m512i low = _mm512_permutex2var_epi8(table[0], sym, table[1]);
            const __m512i high = _mm512_permutex2var_epi8(table[2], sym, table[3]);
            return _mm512_mask_mov_epi8(low, _mm512_movepi8_mask(sym), high);
        }

        // The bytes at in with their targets; steps, those that move
        // something. The others are left out: they move nothing.
        TARGET Window(const Table& table, const std::uint8_t* in, const std::uint8_t* goals,
                      std::uint64_t steps)
            : moving(_cvtu64_mask64(steps)), count(static_cast<unsigned>(_mm_popcnt_u64(steps))) {
            __m512i sym = _mm512_loadu_si512(in);
            __m512i t = _mm512_load_si512(goals);
            // Where every byte moves, as most do on data that pays for windows,
            // the compress is left out of the chain.
            if (steps != ~std::uint64_t{0}) [[unlikely]] {
                sym = _mm512_maskz_compress_epi8(moving, sym);
                t = _mm512_mask_compress_epi8(_mm512_set1_epi8(-1), moving, t);
            }
            start = lookup(table.c, sym);
            const __m512i top = _mm512_set1_epi8(-128);
            const __m512i biased = _mm512_xor_si512(start, top);
            lo = _mm512_maskz_extracti64x4_epi64(0xF, biased, 0);
            hi = _mm512_maskz_extracti64x4_epi64(0xF, biased, 1);
            symLo = _mm512_maskz_extracti64x4_epi64(0xF, sym, 0);
            symHi = _mm512_maskz_extracti64x4_epi64(0xF, sym, 1);
            const __m512i biasedGoals = _mm512_xor_si512(t, top);
            goalLo = _mm512_maskz_extracti64x4_epi64(0xF, biasedGoals, 0);
            goalHi = _mm512_maskz_extracti64x4_epi64(0xF, biasedGoals, 1);
            outLo = outHi = _mm256_setzero_si256();
        }

        // Entries in [t, r) go back one place, entries of the symbol go to
        // min(t, r): every lane tracks its symbol.
        TARGET static __m256i move(__m256i x, __m256i r, __m256i t, __m256i sym, __m256i symbol) {
            const __m256i top = _mm256_set1_epi8(0x7F);
            // Entries before t never reach r.
            const __m256i reach = select(_mm256_cmpgt_epi8(t, x), x, top);
            const __m256i own = select(_mm256_cmpeq_epi8(sym, symbol), x, _mm256_min_epi8(x, t));
            return _mm256_sub_epi8(own, _mm256_cmpgt_epi8(r, reach));
        }

        // The step's position, target and symbol, each a permute of its
        // lane, with no transfer to or from a general register: 1.02-1.04x
        // the broadcasts of bytes read from memory, on a Zen 5.
        template <std::size_t j> TARGET BYTERANK_STEP_INLINE void step() {
            // Loaded: a constant known to the compiler is rebuilt through a
            // general register.
            const std::uint8_t(*splat)[32] = kLaneControls<32>.splat;
            asm("" : "+r"(splat));
            const __m256i lane = _mm256_load_si256(reinterpret_cast<const __m256i*>(splat[j % 32]));
            const __m256i r = _mm256_maskz_permutexvar_epi8(~0u, lane, j < 32 ? lo : hi);
            const __m256i t = _mm256_maskz_permutexvar_epi8(~0u, lane, j < 32 ? goalLo : goalHi);
            const __m256i s = _mm256_maskz_permutexvar_epi8(~0u, lane, j < 32 ? symLo : symHi);
            lo = move(lo, r, t, symLo, s);
            hi = move(hi, r, t, symHi, s);
            const __m256i only =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneControls<32>.only[j % 32]));
            if constexpr (j < 32)
                outLo = select(only, outLo, r);
            else
                outHi = select(only, outHi, r);
        }

        // The permutation of the list's positions: where the window's
        // symbols started and ended are known, and the other entries keep
        // their order in the places left. The table takes it, and the
        // outputs go to out.
        TARGET void finish(Table& table, std::uint8_t* out) {
            const __m512i top = _mm512_set1_epi8(-128);
            const __m512i end = _mm512_xor_si512(join(lo, hi), top);
            // A step left out codes position 0.
            const __m512i codes =
                _mm512_maskz_expand_epi8(moving, _mm512_xor_si512(join(outLo, outHi), top));
            // Where each moved entry goes, marked with 0x100, by old place;
            // and the new places taken.
            alignas(64) std::uint16_t moved[256] = {};
            alignas(64) std::uint8_t taken[256] = {};
            alignas(64) std::uint8_t from[64], to[64];
            _mm512_store_si512(from, start);
            _mm512_store_si512(to, end);
#pragma GCC unroll 8
            for (int l = 0; l < 64; ++l) {
                moved[from[l]] = static_cast<std::uint16_t>(0x100 | to[l]);
                taken[to[l]] = 1;
            }
            const __m512i iota = lanes();
            alignas(64) std::uint8_t rest[256 + 64];
            __mmask64 left[4];
            __m512i places[4];
            std::size_t n = 0;
#pragma GCC unroll 4
            for (std::size_t q = 0; q < 4; ++q) {
                const __m512i a = _mm512_load_si512(moved + 64 * q);
                const __m512i b = _mm512_load_si512(moved + 64 * q + 32);
                const __m512i mark = _mm512_set1_epi16(0x100);
                left[q] = _mm512_kunpackd(_mm512_test_epi16_mask(b, mark),
                                          _mm512_test_epi16_mask(a, mark));
                places[q] = _mm512_permutex2var_epi8(a, _mm512_load_si512(kPermute.narrow), b);
                const __m512i t = _mm512_load_si512(taken + 64 * q);
                const __mmask64 free = _knot_mask64(_mm512_test_epi8_mask(t, t));
                _mm512_storeu_si512(
                    rest + n,
                    _mm512_maskz_compress_epi8(
                        free, _mm512_add_epi8(iota, _mm512_set1_epi8(static_cast<char>(64 * q)))));
                n += static_cast<std::size_t>(_mm_popcnt_u64(_cvtmask64_u64(free)));
            }
            n = 0;
            __m512i f[4];
#pragma GCC unroll 4
            for (std::size_t q = 0; q < 4; ++q) {
                const __mmask64 stay = _knot_mask64(left[q]);
                f[q] = _mm512_mask_mov_epi8(
                    _mm512_maskz_expand_epi8(stay, _mm512_loadu_si512(rest + n)), left[q],
                    places[q]);
                n += static_cast<std::size_t>(_mm_popcnt_u64(_cvtmask64_u64(stay)));
            }
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                table.c[k] = lookup(f, table.c[k]);
            table.store();
            _mm512_storeu_si512(out, codes);
        }
    };

    // List positions 0 to 31 in lo, 32 to 63 in hi: 32-byte operations
    // cost less than 64-byte ones on some CPUs, and no more on others.
    struct Front {
        __m256i lo, hi;

        TARGET void load(const std::uint8_t* list) {
            lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(list));
            hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(list + 32));
        }

        // Moves s from position p to t <= p: entries in (t, p] take the one
        // before them. Stores the result to list.
        TARGET void move(unsigned t, unsigned p, unsigned s, std::uint8_t* list) {
            const __m256i lanesLo = Vec32::lanes();
            const __m256i lanesHi = _mm256_add_epi8(lanesLo, _mm256_set1_epi8(32));
            // Index j - 1, and for hi, j - 1 of the two registers as one.
            const __m256i back = _mm256_sub_epi8(lanesLo, _mm256_set1_epi8(1));
            const __m256i shiftedLo = _mm256_maskz_permutexvar_epi8(~0u, back, lo);
            const __m256i shiftedHi =
                _mm256_permutex2var_epi8(lo, _mm256_add_epi8(back, _mm256_set1_epi8(32)), hi);
            const __m256i vt = _mm256_set1_epi8(static_cast<char>(t));
            const __m256i vp = _mm256_set1_epi8(static_cast<char>(p));
            const __m256i vs = _mm256_set1_epi8(static_cast<char>(s));
            const __mmask32 movesLo =
                _mm256_mask_cmpgt_epu8_mask(_mm256_cmple_epu8_mask(lanesLo, vp), lanesLo, vt);
            const __mmask32 movesHi =
                _mm256_mask_cmpgt_epu8_mask(_mm256_cmple_epu8_mask(lanesHi, vp), lanesHi, vt);
            lo = _mm256_mask_mov_epi8(_mm256_mask_mov_epi8(lo, movesLo, shiftedLo),
                                      _mm256_cmpeq_epi8_mask(lanesLo, vt), vs);
            hi = _mm256_mask_mov_epi8(_mm256_mask_mov_epi8(hi, movesHi, shiftedHi),
                                      _mm256_cmpeq_epi8_mask(lanesHi, vt), vs);
            _mm256_store_si256(reinterpret_cast<__m256i*>(list), lo);
            _mm256_store_si256(reinterpret_cast<__m256i*>(list + 32), hi);
        }
    };

    // The list in four registers, kept between moves.
    struct Whole {
        __m512i x[4];

        TARGET void load(const std::uint8_t* list) {
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                x[k] = _mm512_load_si512(list + std::ptrdiff_t{64} * k);
        }

        // Moves the entries at positions t to p - 1 one place back, over the
        // entry at p, and puts s at t. Stores the list.
        TARGET void move(unsigned t, unsigned p, unsigned s, std::uint8_t* list) {
            // The shift index brings byte j - 1 to byte j, taking byte 0 from
            // the end of the register before.
            const __m512i shift = _mm512_add_epi8(lanes(), _mm512_set1_epi8(63));
            const __m512i vt = _mm512_set1_epi8(static_cast<char>(t));
            const __m512i vp = _mm512_set1_epi8(static_cast<char>(p));
            const __m512i vs = _mm512_set1_epi8(static_cast<char>(s));
            __m512i before = x[3];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                const __m512i place =
                    _mm512_add_epi8(lanes(), _mm512_set1_epi8(static_cast<char>(64 * k)));
                const __m512i shifted = _mm512_permutex2var_epi8(before, shift, x[k]);
                before = x[k];
                const __mmask64 moves =
                    _mm512_mask_cmple_epu8_mask(_mm512_cmpgt_epu8_mask(place, vt), place, vp);
                x[k] = _mm512_mask_mov_epi8(x[k], moves, shifted);
                x[k] = _mm512_mask_mov_epi8(x[k], _mm512_cmpeq_epi8_mask(place, vt), vs);
                _mm512_store_si512(list + std::ptrdiff_t{64} * k, x[k]);
            }
        }
    };

    TARGET static void shiftBack(std::uint8_t* list, unsigned t, unsigned p, unsigned s) {
        Whole whole;
        whole.load(list);
        whole.move(t, p, s, list);
    }
};

// The decoder's whole list for AMD's cores: in eight ymm registers, moved by
// compares into vectors and bitwise selects, so that no mask register stands
// on the chain from a move to the next byte's read of the list (1.1x on
// random bytes on a Zen 5). Intel's cores, where a two-register byte permute
// costs three micro-operations, keep the four zmm registers.
struct Avx512ScaledOnAmd : Avx512Scaled {
    struct Whole {
        __m256i x[8];

        TARGET void load(const std::uint8_t* list) {
#pragma GCC unroll 8
            for (std::size_t k = 0; k < 8; ++k)
                x[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(list + 32 * k));
        }

        // Moves the entries at positions t to p - 1 one place back, over the
        // entry at p, and puts s at t. Stores the list.
        TARGET void move(unsigned t, unsigned p, unsigned s, std::uint8_t* list) {
            const __m256i lanes = Vec32::lanes();
            // Byte j - 1 to byte j, byte 0 from the end of the register before.
            const __m256i shift = _mm256_add_epi8(lanes, _mm256_set1_epi8(31));
            const __m256i vt = _mm256_set1_epi8(static_cast<char>(t));
            // Biased by 127 - t, positions in (t, p] fall below p - t - 128
            // as signed bytes.
            const __m256i bias = _mm256_set1_epi8(static_cast<char>(127 - t));
            const __m256i limit = _mm256_set1_epi8(static_cast<char>(p - t - 128));
            const __m256i vs = _mm256_set1_epi8(static_cast<char>(s));
            // Position 0 never moves: any byte stands in before it.
            __m256i before = x[0];
#pragma GCC unroll 8
            for (std::size_t k = 0; k < 8; ++k) {
                const __m256i place =
                    _mm256_add_epi8(lanes, _mm256_set1_epi8(static_cast<char>(32 * k)));
                const __m256i shifted = _mm256_permutex2var_epi8(before, shift, x[k]);
                before = x[k];
                const __m256i moves = _mm256_cmpgt_epi8(limit, _mm256_add_epi8(place, bias));
                x[k] = select(_mm256_cmpeq_epi8(place, vt), select(moves, x[k], shifted), vs);
                _mm256_store_si256(reinterpret_cast<__m256i*>(list + 32 * k), x[k]);
            }
        }
    };
};

using Scaled = ScaledKernels<Avx512Scaled>;
using ScaledOnAmd = ScaledKernels<Avx512ScaledOnAmd>;

} // namespace

template <>
template <>
TARGET void LevelKernels<Level::Avx512>::code(TransformTag<Transform::ScaledEncode>, ScaledModel& m,
                                              const std::uint8_t* in, std::uint8_t* out,
                                              std::size_t count) {
    Scaled::encode(m, in, out, count);
}

template <>
template <>
TARGET void LevelKernels<Level::Avx512>::code(TransformTag<Transform::ScaledDecode>, ScaledModel& m,
                                              const std::uint8_t* in, std::uint8_t* out,
                                              std::size_t count) {
    ScaledOnAmd::decode<scaledFrontAvx2>(m, in, out, count);
}

TARGET void scaledDecodeAvx512OwnFront(void* model, const std::uint8_t* in, std::uint8_t* out,
                                       std::size_t count) {
    Scaled::decode(*static_cast<ScaledModel*>(model), in, out, count);
}

} // namespace byterank
