// Avx2 variants of the move-to-front operations.
//
// Both keep the whole table in ymm registers for the run and store it to a
// local copy after every byte, from which the entries of coming bytes are
// read: Avx2 has no cheap way to pick an entry out of many registers. The
// encoder reads a position a few bytes ahead and corrects it for the bytes in
// between, so that the store-to-load delay stays off the chain from one byte
// to the next; runs of one byte value skip the table. The decoder reads one
// byte ahead; runs of position 0 skip the table.
#include <immintrin.h>

#include <utility>

#include "codecs/levels.h"
#include "codecs/mtf_model.h"
#include "codecs/x86/runs.h"

#define TARGET __attribute__((target(BYTERANK_AVX2_FEATURES)))

#include "codecs/x86/mtf_front.h"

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

// 32 list positions of the model as bytes less 128, and back.
TARGET inline __m256i narrow(const std::int16_t* from) {
    const __m256i packed =
        _mm256_packus_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 16)));
    return _mm256_xor_si256(_mm256_permute4x64_epi64(packed, 0xD8), _mm256_set1_epi8(-128));
}

TARGET inline void widen(std::int16_t* to, __m256i t) {
    t = _mm256_xor_si256(t, _mm256_set1_epi8(-128));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_cvtepu8_epi16(_mm256_castsi256_si128(t)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 16),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(t, 1)));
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
        } while (i < count && !backToFront<Front32>(in, i, count));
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

// Whether nine equal bytes start among the 64 from in, of which 65 must be
// readable: the encoder checks for runs only in stretches that have one.
TARGET inline bool runIn(const std::uint8_t* in) {
    return startsNine(sameAsNext(in) | std::uint64_t{sameAsNext(in + 32)} << 32);
}

// Codes from i until end, or past it to the end of a run; returns where it
// stopped. Without kRuns it checks for none, so stretches of plain data run
// the plain loop.
template <bool kRuns>
TARGET __attribute__((always_inline)) inline std::size_t
encodeStretch(EncodeState& s, const std::uint8_t* in, std::uint8_t* out, std::size_t i,
              std::size_t end, std::size_t count) {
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
            // Repeats of this byte move nothing: position 0 goes out each time,
            // and the copy holds the table for the bytes after.
            i += 1 +
                 fillRun(in + i + 1, out + i + 1, count - i - 1, static_cast<std::uint8_t>(b), 0);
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

} // namespace

TARGET void MtfModel::mtfEncodeAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    if (count == 0)
        return;
    // Positions fit in bytes: the table takes eight registers, half the work
    // and half the stores of 16-bit entries.
    EncodeState s{};
    for (unsigned k = 0; k < 8; ++k)
        s.t[k] = narrow(rank + std::size_t{32} * k);
    for (std::size_t k = 0; k < kAhead; ++k)
        s.x[k] = static_cast<unsigned>(rank[in[k < count ? k : count - 1]]);
    for (std::size_t i = 0; i < count;) {
        const std::size_t end = count - i <= kStretch ? count : i + kStretch;
        i = end == count || runIn(in + i) ? encodeStretch<true>(s, in, out, i, end, count)
                                          : encodeStretch<false>(s, in, out, i, end, count);
    }
    for (unsigned k = 0; k < 8; ++k)
        widen(rank + std::size_t{32} * k, s.t[k]);
}

TARGET void MtfModel::mtfDecodeAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    decodeWithFront<Front32, WholeTable>(order, in, out, count);
}

} // namespace byterank
