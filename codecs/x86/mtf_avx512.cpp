// SPDX-License-Identifier: MIT
// Avx512 variants of the move-to-front operations.
//
// Both keep the whole table in zmm registers for the run. The encoder's time
// goes into its pass over all 256 entries for every byte. On most data it
// codes three streams side by side, so that the vector units do not wait on
// one byte's chain from update to position, and puts the later streams right
// afterwards. Where long runs of one byte value are common it codes one
// chain, reading each position one byte ahead, and runs skip the table. The
// decoder keeps the list in four registers. On its front path, blocks of
// positions below 64 compose their moves first and permute the list once;
// stretches with many larger positions shift the whole list one byte with a
// byte permute per register, three chains side by side.
#include "../levels.h"
#include "features.h"

#define TARGET __attribute__((target(BYTERANK_AVX512_FEATURES)))

#include "../generic/mtf_front.h"
#include "../generic/runs.h"
#include "avx512.h"
#include "cpu_features.h"

namespace byterank {

namespace {

// kOthers.m[k][b]: the lanes of position register k (64 entries) other than
// byte value b's. By register first, so that each is one load indexed by b.
struct OthersMasks {
    std::uint64_t m[4][256];
};

constexpr OthersMasks makeOthersMasks() {
    OthersMasks t{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 4; ++k)
            t.m[k][b] = b >> 6 == k ? ~(1ull << (b & 63)) : ~0ull;
    return t;
}

constexpr OthersMasks kOthers = makeOthersMasks();

// kUpTo[p][k]: the lanes of order register k (64 entries) at positions 0 to p.
struct UpToMasks {
    std::uint64_t m[256][4];
};

constexpr UpToMasks makeUpToMasks() {
    UpToMasks t{};
    for (int p = 0; p < 256; ++p)
        for (int k = 0; k < 4; ++k) {
            const int n = p + 1 - 64 * k; // lanes of register k that move
            t.m[p][k] = n <= 0 ? 0 : n >= 64 ? ~0ull : (1ull << n) - 1;
        }
    return t;
}

constexpr UpToMasks kUpTo = makeUpToMasks();

// One move-to-front step on 64 positions: those ahead of r move back one, the
// coded byte's (lane cleared in keep) becomes 0. Zmm compares write only mask
// registers, slow to feed an add; min(x + 1, max(x, r)) is x + 1 for x < r and
// x for x > r, in plain vector operations. The add saturates so that 255 stays
// 255, which it must, as nothing is behind it.
TARGET inline __m512i step(__m512i x, __m512i r, __mmask64 keep) {
    const __m512i one = _mm512_set1_epi8(1);
    return _mm512_maskz_min_epu8(keep, _mm512_adds_epu8(x, one), _mm512_max_epu8(x, r));
}

// Per byte of the 64 from in, whether the byte after it is the same.
TARGET inline std::uint64_t sameAsNext(const std::uint8_t* in) {
    return _cvtmask64_u64(
        _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(in), _mm512_loadu_si512(in + 1)));
}

// fillRun with a test per 64 bytes: on long runs the scalar tests per 32
// bytes would make this level's runs slower than the 16-byte kernels'.
TARGET inline std::size_t fillRun64(const std::uint8_t* in, std::uint8_t* out, std::size_t left,
                                    std::uint8_t byte, std::uint8_t fill) {
    const __m512i match = _mm512_set1_epi8(static_cast<char>(byte));
    const __m512i fills = _mm512_set1_epi8(static_cast<char>(fill));
    std::size_t n = 0;
    for (; n + 64 <= left && _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(in + n), match) == 0;
         n += 64)
        _mm512_storeu_si512(out + n, fills);
    return n + fillRun(in + n, out + n, left - n, byte, fill);
}

// Lane 0 from the register ahead's last lane (lane 127 of a two-register
// permute), lane j from lane j - 1: the list's registers each move back one.
TARGET inline __m512i backOne() {
    return _mm512_set_epi8(62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                           44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27,
                           26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8,
                           7, 6, 5, 4, 3, 2, 1, 0, 127);
}

// kToFront64.c[p]: the permute control of a position p below 64 on the first
// 64 entries: entry p to the front, those ahead of it back one. Row 0 is the
// identity.
struct FrontPermutes {
    std::uint8_t c[64][64];
};

constexpr FrontPermutes makeFrontPermutes() {
    FrontPermutes t{};
    for (int p = 0; p < 64; ++p)
        for (int j = 0; j < 64; ++j)
            t.c[p][j] = static_cast<std::uint8_t>(beforeMove(p, j));
    return t;
}

alignas(64) constexpr FrontPermutes kToFront64 = makeFrontPermutes();

TARGET inline __m512i toFront(unsigned p) {
    return _mm512_load_si512(kToFront64.c[p]);
}

// The first 16 lanes, and a one-register byte permute. g++ 12 warns that the
// plain intrinsics' undefined pass-through registers may be used
// uninitialized; these forms have none and compile to the same instructions.
TARGET inline __m128i low(__m512i x) {
    return __builtin_shufflevector(x, x, 0, 1);
}

TARGET inline __m512i permute(__m512i idx, __m512i x) {
    return _mm512_maskz_permutexvar_epi8(~0ull, idx, x);
}

// How the decoder's list registers move back one entry: by two-register byte
// permutes, one instruction each where a CPU runs them at full rate, or by a
// one-register turn and a blend for the lane from the register before, for
// CPUs on which a two-register permute is several (Intel's: intelCores).
enum class Shift { TwoRegister, Turn };

// 256 bytes in four registers, entry 64k + j in lane j of tk: the decoder's
// list (a value per position) and the encoder's table (a position per value).
struct ByteTable {
    __m512i t0, t1, t2, t3;

    TARGET void load(const std::uint8_t* from) {
        t0 = _mm512_loadu_si512(from);
        t1 = _mm512_loadu_si512(from + 64);
        t2 = _mm512_loadu_si512(from + 128);
        t3 = _mm512_loadu_si512(from + 192);
    }

    TARGET void store(std::uint8_t* to) const {
        _mm512_storeu_si512(to, t0);
        _mm512_storeu_si512(to + 64, t1);
        _mm512_storeu_si512(to + 128, t2);
        _mm512_storeu_si512(to + 192, t3);
    }

    // Lane by lane, the entry each lane of idx names.
    TARGET __m512i gather(__m512i idx) const {
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx),
                                      _mm512_permutex2var_epi8(t0, idx, t1),
                                      _mm512_permutex2var_epi8(t2, idx, t3));
    }
};

// The decoder's list of 256 byte values.
struct List : ByteTable {
    // The list that names each position by itself.
    TARGET static List positions() {
        const __m512i lane = _mm512_load_si512(kToFront64.c[0]);
        const __m512i sixtyFour = _mm512_set1_epi8(64);
        const __m512i t1 = _mm512_add_epi8(lane, sixtyFour);
        const __m512i t2 = _mm512_add_epi8(t1, sixtyFour);
        return {{lane, t1, t2, _mm512_add_epi8(t2, sixtyFour)}};
    }

    // The value at position `from`, in every lane: one permute per half, the
    // blend picks the half. (The encoder's Table::at picks it by a bitwise
    // select instead; here that measured 0.88-0.92x.)
    TARGET __m512i valueAt(unsigned from) const {
        const __m512i idx = _mm512_set1_epi8(static_cast<char>(from));
        return _mm512_mask_blend_epi8(_cvtu64_mask64(0ull - (from >> 7 & 1)),
                                      _mm512_permutex2var_epi8(t0, idx, t1),
                                      _mm512_permutex2var_epi8(t2, idx, t3));
    }

    // Position p's move: s, its value in every lane, to the front, and the
    // entries ahead of it back one.
    template <Shift kShift> TARGET void move(unsigned p, __m512i s) {
        const __m512i back = backOne();
        __m512i u0, u1, u2, u3;
        if constexpr (kShift == Shift::TwoRegister) {
            u0 = _mm512_permutex2var_epi8(t0, back, s);
            u1 = _mm512_permutex2var_epi8(t1, back, t0);
            u2 = _mm512_permutex2var_epi8(t2, back, t1);
            u3 = _mm512_permutex2var_epi8(t3, back, t2);
        } else {
            // Each register turned one lane, its lane 0 from the register
            // before, whose last lane its own turn put in lane 0.
            const __m512i r0 = permute(back, t0);
            const __m512i r1 = permute(back, t1);
            const __m512i r2 = permute(back, t2);
            const __m512i r3 = permute(back, t3);
            const __mmask64 first = _cvtu64_mask64(1);
            u0 = _mm512_mask_blend_epi8(first, r0, s);
            u1 = _mm512_mask_blend_epi8(first, r1, r0);
            u2 = _mm512_mask_blend_epi8(first, r2, r1);
            u3 = _mm512_mask_blend_epi8(first, r3, r2);
        }
        const std::uint64_t* moves = kUpTo.m[p];
        t0 = _mm512_mask_blend_epi8(_cvtu64_mask64(moves[0]), t0, u0);
        t1 = _mm512_mask_blend_epi8(_cvtu64_mask64(moves[1]), t1, u1);
        t2 = _mm512_mask_blend_epi8(_cvtu64_mask64(moves[2]), t2, u2);
        t3 = _mm512_mask_blend_epi8(_cvtu64_mask64(moves[3]), t3, u3);
    }

    // Each entry replaced by the value that `by` holds at the position it
    // names.
    TARGET void mapThrough(const List& by) {
        t0 = by.gather(t0);
        t1 = by.gather(t1);
        t2 = by.gather(t2);
        t3 = by.gather(t3);
    }
};

// The whole list in four registers. A block whose positions are all below 64
// composes its steps' permutes, as the small blocks compose their shuffles,
// and the first register takes one permute per block: a permute's delay is
// several cycles, and composed blocks overlap where a step at a time would
// wait on each.
template <Shift kShift> struct Front64 {
    static constexpr unsigned kNear = 64;
    // A block with a position from 64 up steps a byte at a time, so the
    // three-chain table takes stretches with fewer of them than the Avx2
    // level's table does.
    static constexpr unsigned kToTable = 8;
    static constexpr unsigned kToFront = 4;

    List l;

    TARGET void load(const std::uint8_t* from) { l.load(from); }
    TARGET void store(std::uint8_t* to) const { l.store(to); }
    TARGET __m128i head() const { return low(l.t0); }
    TARGET void setHead(__m128i h) { l.t0 = _mm512_inserti32x4(l.t0, h, 0); }
    TARGET unsigned value() const { return static_cast<std::uint8_t>(_mm512_cvtsi512_si32(l.t0)); }

    TARGET void step(unsigned p) {
        if (p < 64)
            l.t0 = permute(toFront(p), l.t0);
        else
            l.template move<kShift>(p, l.valueAt(p));
    }

    TARGET __m128i block(const std::uint8_t* in, __m128i v) {
        if (!_mm_testz_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))))
            return stepEach<Vec16>(*this, in);
        __m512i c = toFront(0);
        __m128i picks = _mm_setzero_si128();
#pragma GCC unroll 16
        for (std::size_t j = 0; j < 16; ++j) {
            c = permute(toFront(in[j]), c);
            picks = _mm_alignr_epi8(low(c), picks, 1);
        }
        const __m128i outputs = low(permute(_mm512_zextsi128_si512(picks), l.t0));
        l.t0 = permute(c, l.t0);
        return outputs;
    }
};

// A chain of the whole-table decoder: its list, and in s the value of the
// chain's coming position, read a byte ahead so that the lookup is off the
// chain from one move to the next.
template <Shift kShift> struct TableChain {
    List l;
    __m512i s;

    // Decodes in[i], whose chain continues with position `next`.
    TARGET void step(const std::uint8_t* in, std::uint8_t* out, std::size_t i, unsigned next) {
        const unsigned p = in[i];
        // The next byte's value stands, before this byte's move, one place
        // further forward when this move takes it back.
        const __m512i x = l.valueAt(next - (next <= p));
        l.template move<kShift>(p, s);
        out[i] = static_cast<std::uint8_t>(_mm512_cvtsi512_si32(s));
        // Position 0 holds this byte's value after its move.
        s = _mm512_mask_blend_epi8(_cvtu64_mask64(next == 0 ? ~0ull : 0), x, s);
    }
};

constexpr std::size_t kChains = 3;

// kChains chains of n positions each, from i on, side by side: one chain's
// moves wait on each other, several chains' overlap. Only the first starts
// from the true list. The others start from the list of positions, so they
// give, for each of their bytes and entries, the position it stood at when
// the chain began; the true list there is the one the chain before ends
// with, and one lookup per 64 bytes puts them right.
template <Shift kShift>
TARGET inline void decodeChains(List& list, const std::uint8_t* in, std::uint8_t* out,
                                std::size_t i, std::size_t n) {
    TableChain<kShift> c[kChains];
    c[0] = {list, list.valueAt(in[i])};
    for (std::size_t k = 1; k < kChains; ++k)
        c[k] = {List::positions(), _mm512_set1_epi8(static_cast<char>(in[i + k * n]))};
    // A chain's last byte looks ahead at itself: the next chain's first byte
    // may already be overwritten.
    for (std::size_t j = 0; j + 1 < n; ++j)
#pragma GCC unroll 4
        for (std::size_t k = 0; k < kChains; ++k)
            c[k].step(in, out, i + k * n + j, in[i + k * n + j + 1]);
    for (std::size_t k = 0; k < kChains; ++k)
        c[k].step(in, out, i + k * n + n - 1, in[i + k * n + n - 1]);
    for (std::size_t k = 1; k < kChains; ++k) {
        std::uint8_t* at = out + i + k * n;
        const List& before = c[k - 1].l;
        std::size_t j = 0;
        for (; j + 64 <= n; j += 64)
            _mm512_storeu_si512(at + j, before.gather(_mm512_loadu_si512(at + j)));
        const __mmask64 rest = _cvtu64_mask64(_bzhi_u64(~0ull, static_cast<unsigned>(n - j)));
        _mm512_mask_storeu_epi8(at + j, rest, before.gather(_mm512_maskz_loadu_epi8(rest, at + j)));
        c[k].l.mapThrough(before);
    }
    list = c[kChains - 1].l;
}

// Chains shorter than this are not worth the split.
constexpr std::size_t kShortestChain = 128;

// The whole-table kernel, for stretches with many far positions.
template <Shift kShift> struct WholeTable {
    TARGET __attribute__((noinline)) static std::size_t run(std::uint8_t* order,
                                                            const std::uint8_t* in,
                                                            std::uint8_t* out, std::size_t i,
                                                            std::size_t count) {
        // The stretches from i on that have many far positions.
        std::size_t end = count - i < kStretch ? count : i + kStretch;
        while (end < count && !backToFront<Avx512, Front64<kShift>>(in, end, count))
            end = count - end < kStretch ? count : end + kStretch;
        List list;
        list.load(order);
        if (end - i >= kChains * kShortestChain) {
            const std::size_t n = (end - i) / kChains;
            decodeChains<kShift>(list, in, out, i, n);
            i += kChains * n;
        }
        if (i < end) {
            TableChain<kShift> c{list, list.valueAt(in[i])};
            while (i < end) {
                if (startsRun(in + i, end - i, 0)) {
                    // A run of positions 0 moves nothing: the front value goes out each time.
                    const std::uint8_t front = static_cast<std::uint8_t>(_mm512_cvtsi512_si32(c.s));
                    i += fillRun64(in + i, out + i, end - i, 0, front);
                    if (i < end)
                        c.s = c.l.valueAt(in[i]);
                    continue;
                }
                c.step(in, out, i, in[i + 1 < end ? i + 1 : i]);
                ++i;
            }
            list = c.l;
        }
        list.store(order);
        return end;
    }
};

// The encoder's table of 256 list positions, one byte per value.
struct Table : ByteTable {

    // The position of value in every lane. The half is picked from the
    // index's top bit by a bitwise select: with three streams, mask registers
    // are what the encoder runs short of.
    TARGET __m512i at(unsigned value) const {
        const __m512i idx = _mm512_set1_epi8(static_cast<char>(value));
        return _mm512_ternarylogic_epi64(_mm512_srai_epi16(idx, 15),
                                         _mm512_permutex2var_epi8(t2, idx, t3),
                                         _mm512_permutex2var_epi8(t0, idx, t1), 0xCA);
    }

    // Moves value, at position r in every lane, to the front.
    TARGET void move(unsigned value, __m512i r) {
        t0 = step(t0, r, _cvtu64_mask64(kOthers.m[0][value]));
        t1 = step(t1, r, _cvtu64_mask64(kOthers.m[1][value]));
        t2 = step(t2, r, _cvtu64_mask64(kOthers.m[2][value]));
        t3 = step(t3, r, _cvtu64_mask64(kOthers.m[3][value]));
    }

    // Codes one byte: its position, and the move.
    TARGET __attribute__((always_inline)) unsigned code(unsigned value) {
        const __m512i r = at(value);
        move(value, r);
        return static_cast<std::uint8_t>(_mm512_cvtsi512_si32(r));
    }
};

// The encoder's table, and the position of the byte it codes next in every lane.
struct EncodeState {
    Table table;
    __m512i r;
};

// The single chain over one pass's bytes, stretch by stretch
// (codeByStretches), each byte's position read one byte ahead.
struct Encoder {
    EncodeState s;
    const std::uint8_t* in;
    std::uint8_t* out;
    std::size_t count;

    // Whether nine equal bytes start among the 64 from at.
    TARGET static bool runIn(const std::uint8_t* at) { return startsNine(sameAsNext(at)); }

    // Codes from i until end, or past it to the end of a run; returns where
    // it stopped. Without kRuns it checks for none.
    template <bool kRuns>
    TARGET __attribute__((always_inline)) inline std::size_t stretch(std::size_t i,
                                                                     std::size_t end) {
        Table t = s.table;
        __m512i r = s.r;
        while (i < end) {
            const unsigned b = in[i];
            const unsigned next = in[i + 1 < count ? i + 1 : i];
            // The next byte's position before this byte's update, in every lane.
            const __m512i x = t.at(next);
            t.move(b, r);
            out[i++] = static_cast<std::uint8_t>(_mm512_cvtsi512_si32(r));
            if (kRuns && startsRun(in + i, count - i, static_cast<std::uint8_t>(b))) {
                // Repeats of this byte move nothing: position 0 goes out each time.
                i += fillRun64(in + i, out + i, count - i, static_cast<std::uint8_t>(b), 0);
                if (i < count)
                    r = t.at(in[i]);
                break;
            }
            // The same step on the looked-ahead position: 0 for a repeat of this byte.
            r = step(x, r, _cvtu64_mask64(next == b ? 0ull : ~0ull));
        }
        s = {t, r};
        return i;
    }
};

// Codes count bytes as one chain; stretches with runs of one value skip them.
TARGET __attribute__((noinline)) void encodeChained(Table& table, const std::uint8_t* in,
                                                    std::uint8_t* out, std::size_t count) {
    Encoder e{{table, table.at(in[0])}, in, out, count};
    codeByStretches(e, in, count);
    table = e.s.table;
}

// kAbove.lane[255 - p + 64k + j] is 1 where 64k + j > p.
struct AboveWindow {
    std::uint8_t lane[512];
};

constexpr AboveWindow makeAboveWindow() {
    AboveWindow w{};
    for (int i = 0; i < 512; ++i)
        w.lane[i] = i > 255;
    return w;
}

constexpr AboveWindow kAbove = makeAboveWindow();

// The values a stream codes for the first time, in order. Coded from a table
// other than the true one, a stream's positions are right for every byte but
// these: a repeat's position counts the values since its last time, all
// inside the stream. A value is new exactly when its position is at least
// the count of new values before it.
struct FirstTimes {
    unsigned count;
    std::uint32_t at[257]; // offset << 8 | value; the spare is written once all 256 are in

    void note(std::size_t offset, unsigned value, unsigned position) {
        at[count] = static_cast<std::uint32_t>(offset << 8 | value);
        count += position >= count;
    }
};

// A register of a stream's table made true at its end, given the ranks at
// its start and the n first values' count below each position: the values
// the stream coded stand at the front as it has them; the rest keep their
// order from the start, behind them.
TARGET inline __m512i settle(__m512i own, const std::uint8_t* before, const Table& below,
                             __m512i n) {
    const __m512i a = _mm512_loadu_si512(before);
    const __m512i behind = _mm512_sub_epi8(_mm512_add_epi8(n, a), below.gather(a));
    return _mm512_mask_blend_epi8(_mm512_cmplt_epu8_mask(own, n), behind, own);
}

// Recodes the first times of a stream coded from another table than the
// true one, `before` (the ranks as the stream starts), and makes its table
// the true one at its end. The q-th first value, at position a in before, is
// at q + a - (first values before it with a smaller a): those, and only
// those, have moved ahead of it from behind.
TARGET void recode(const std::uint8_t* before, Table& table, const FirstTimes& firsts,
                   std::uint8_t* out) {
    const __m512i zero = _mm512_setzero_si512();
    Table below{zero, zero, zero, zero}; // per position: first values so far ahead of it
    for (unsigned q = 0; q < firsts.count; ++q) {
        const unsigned a = before[firsts.at[q] & 255];
        const auto c = static_cast<unsigned>(_mm512_cvtsi512_si32(below.at(a)));
        out[firsts.at[q] >> 8] = static_cast<std::uint8_t>(q + a - c);
        const std::uint8_t* above = kAbove.lane + 255 - a;
        below.t0 = _mm512_add_epi8(below.t0, _mm512_loadu_si512(above));
        below.t1 = _mm512_add_epi8(below.t1, _mm512_loadu_si512(above + 64));
        below.t2 = _mm512_add_epi8(below.t2, _mm512_loadu_si512(above + 128));
        below.t3 = _mm512_add_epi8(below.t3, _mm512_loadu_si512(above + 192));
    }
    if (firsts.count > 255)
        return; // every value was new: the stream's own table is the true one
    const __m512i n = _mm512_set1_epi8(static_cast<char>(firsts.count));
    table = {settle(table.t0, before, below, n), settle(table.t1, before + 64, below, n),
             settle(table.t2, before + 128, below, n), settle(table.t3, before + 192, below, n)};
}

// Codes the byte at offset i of a later stream, noting it if it is a first time.
TARGET __attribute__((always_inline)) inline void
codeNoted(Table& t, FirstTimes& firsts, const std::uint8_t* in, std::uint8_t* out, std::size_t i) {
    const unsigned v = in[i];
    const unsigned p = t.code(v);
    out[i] = static_cast<std::uint8_t>(p);
    firsts.note(i, v, p);
}

// Codes count bytes (at least kShortestSplit) as three streams side by side,
// each a third, all from the same table: each byte's position hangs on the one
// before, so a single chain waits on its latency, and three keep the vector
// units busy. The later streams are then put right from the true tables at
// their starts.
TARGET __attribute__((noinline)) void encodeStreams(Table& table, const std::uint8_t* in,
                                                    std::uint8_t* out, std::size_t count) {
    const std::size_t third = count / 3;
    const std::size_t last = 2 * third; // the last stream also takes what count / 3 left
    Table a = table;
    Table b = table;
    Table c = table;
    FirstTimes bFirsts{};
    FirstTimes cFirsts{};
    std::size_t i = 0;
    for (; i < third; ++i) {
        out[i] = static_cast<std::uint8_t>(a.code(in[i]));
        codeNoted(b, bFirsts, in + third, out + third, i);
        codeNoted(c, cFirsts, in + last, out + last, i);
    }
    for (; last + i < count; ++i)
        codeNoted(c, cFirsts, in + last, out + last, i);
    alignas(64) std::uint8_t before[256];
    a.store(before);
    recode(before, b, bFirsts, out + third);
    b.store(before);
    recode(before, c, cFirsts, out + last);
    table = c;
}

// Passes of this length take one of the two forms. Three streams pay per
// value new to each; below kShortestSplit that is more than they gain, and
// where long runs fill much of the data, the chain's run path gains more.
constexpr std::size_t kLongestPass = 16384;
constexpr std::size_t kShortestSplit = 768;
constexpr std::size_t kRunLook = 4096; // the first bytes of a pass, looked at for runs
constexpr std::size_t kRunSamples = 8; // stretches of them, spread evenly
constexpr unsigned kRunShare = 4;      // split while under one byte in this many is in a long run

TARGET bool splitPays(const std::uint8_t* in, std::size_t count) {
    if (count < kShortestSplit)
        return false;
    // Stops as soon as the runs found rule the split out.
    constexpr unsigned kMostInRuns = kRunSamples * kStretch / kRunShare;
    unsigned inRuns = 0;
    unsigned looked = 0;
    for (std::size_t i = 0; i + kStretch < count && i < kRunLook; i += kRunLook / kRunSamples) {
        inRuns += static_cast<unsigned>(__builtin_popcountll(ninesIn(sameAsNext(in + i))));
        if (inRuns >= kMostInRuns)
            return false;
        looked += kStretch;
    }
    return inRuns * kRunShare < looked;
}

} // namespace

template <>
template <>
TARGET void LevelKernels<Level::Avx512>::code(TransformTag<Transform::MtfEncode>, MtfModel& m,
                                              const std::uint8_t* in, std::uint8_t* out,
                                              std::size_t count) {
    if (count == 0)
        return;
    // Positions fit in bytes: the table takes four registers and half the work
    // it would take as 16-bit entries.
    Table table{{Avx512::narrow(m.rank + 0), Avx512::narrow(m.rank + 64),
                 Avx512::narrow(m.rank + 128), Avx512::narrow(m.rank + 192)}};
    for (std::size_t i = 0; i < count;) {
        const std::size_t n = count - i < kLongestPass ? count - i : kLongestPass;
        if (splitPays(in + i, n))
            encodeStreams(table, in + i, out + i, n);
        else
            encodeChained(table, in + i, out + i, n);
        i += n;
    }
    Avx512::widen(m.rank + 0, table.t0);
    Avx512::widen(m.rank + 64, table.t1);
    Avx512::widen(m.rank + 128, table.t2);
    Avx512::widen(m.rank + 192, table.t3);
}

template <>
template <>
TARGET void LevelKernels<Level::Avx512>::code(TransformTag<Transform::MtfDecode>, MtfModel& m,
                                              const std::uint8_t* in, std::uint8_t* out,
                                              std::size_t count) {
    if (intelCores())
        decodeWithFront<Avx512, Front64<Shift::Turn>, WholeTable<Shift::Turn>>(m.order, in, out,
                                                                               count);
    else
        decodeWithFront<Avx512, Front64<Shift::TwoRegister>, WholeTable<Shift::TwoRegister>>(
            m.order, in, out, count);
}

} // namespace byterank
