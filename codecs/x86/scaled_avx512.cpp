// Avx512 variants of the distance-scaled operations.
//
// Both keep their list in zmm registers for the whole run and store it to the
// model after each move. While bytes move, the next byte's entry is read from
// the model as it stood before the current byte's update and corrected after
// it: the lookup then overlaps the update instead of waiting for it.
#include <immintrin.h>

#include <algorithm>

#include "codecs/levels.h"
#include "codecs/scaled_model.h"

#define TARGET __attribute__((target(BYTERANK_AVX512_FEATURES)))

namespace byterank {

namespace {

// For each byte value, the eight 32-lane masks that pick its entry out of the
// eight registers of the rank table.
struct LaneMasks {
    std::uint32_t bits[256][8];
};
constexpr LaneMasks makeLaneMasks() {
    LaneMasks m{};
    for (int v = 0; v < 256; ++v)
        m.bits[v][v >> 5] = 1u << (v & 31);
    return m;
}
alignas(64) constexpr LaneMasks kLaneMasks = makeLaneMasks();

// Moves byte from position r to t < r: entries in [t, r) go back one place.
TARGET inline void moveAhead(__m512i (&rank)[8], std::uint8_t byte, unsigned t, unsigned r) {
    // Biased by 0x8000 - t, exactly the entries in [t, r) fall below
    // 0x8000 + r - t as signed words: one compare for the two bounds.
    const __m512i bias = _mm512_set1_epi16(static_cast<short>(0x8000u - t));
    const __m512i limit = _mm512_set1_epi16(static_cast<short>(0x8000u + r - t));
    const __m512i to = _mm512_sub_epi16(_mm512_set1_epi16(-0x8000), bias);
    const __m512i one = _mm512_set1_epi16(1);
    const std::uint32_t* lane = kLaneMasks.bits[byte];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        const __mmask32 moves = _mm512_cmpgt_epi16_mask(limit, _mm512_add_epi16(rank[k], bias));
        rank[k] = _mm512_mask_add_epi16(rank[k], moves, rank[k], one);
        // The byte's own entry held r, outside the range.
        rank[k] = _mm512_mask_mov_epi16(rank[k], static_cast<__mmask32>(lane[k]), to);
    }
}

// A position read before byte moved from r to t < r, brought up to date.
inline unsigned afterMove(unsigned position, bool isByte, unsigned t, unsigned r) {
    return isByte ? t : position + (position - t < r - t);
}

// Counts the bytes from in on that equal value and writes code for each to
// out. Masked stores stop at the first other byte, and a masked load at the
// end: only what was read is stored over, so in and out may be one buffer.
TARGET inline std::size_t codeStretch(const std::uint8_t* in, std::uint8_t* out, std::size_t left,
                                      std::uint8_t value, std::uint8_t code) {
    const __m512i v = _mm512_set1_epi8(static_cast<char>(value));
    const __m512i c = _mm512_set1_epi8(static_cast<char>(code));
    std::size_t k = 0;
    // Whole chunks first: the next load does not wait for this one's count.
    while (k + 64 <= left) {
        const __mmask64 differ = _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(in + k), v);
        if (differ != 0) {
            const auto equal = static_cast<unsigned>(_tzcnt_u64(differ));
            _mm512_mask_storeu_epi8(out + k, _bzhi_u64(~0ull, equal), c);
            return k + equal;
        }
        _mm512_storeu_si512(out + k, c);
        k += 64;
    }
    // Past the end counts as a different byte.
    const __mmask64 live = _bzhi_u64(~0ull, static_cast<unsigned>(left - k));
    const __mmask64 differ =
        _mm512_cmpneq_epi8_mask(_mm512_maskz_loadu_epi8(live, in + k), v) | ~live;
    const auto equal = static_cast<unsigned>(_tzcnt_u64(differ));
    _mm512_mask_storeu_epi8(out + k, _bzhi_u64(~0ull, equal), c);
    return k + equal;
}

} // namespace

// The table lives in registers; after each move it is also stored to the
// model, where a byte that stays reads its position. While bytes move, the
// next byte's position is read there before the current byte's update and
// brought up to date after it. (A lookup across the eight registers costs
// more than the eight stores.)
TARGET void ScaledModel::scaledEncodeAvx512(const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    __m512i table[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k)
        table[k] = _mm512_loadu_si512(rank + std::ptrdiff_t{32} * k);
    // A local clock: the output stores could otherwise alias it.
    std::uint32_t now = clock;
    const std::size_t last = count - 1;
    std::size_t i = 0;
    while (i < count) {
        std::uint8_t byte = in[i];
        unsigned r = static_cast<std::uint16_t>(rank[byte]);
        unsigned t = target(now - lastSeen[byte]);
        lastSeen[byte] = now++;
        out[i++] = static_cast<std::uint8_t>(r);
        // A byte that repeats at position 0 has gap 1 and stays: only its
        // last-seen clock and the clock move, once for a whole stretch.
        if (r == 0) [[unlikely]] {
            const std::size_t k = codeStretch(in + i, out + i, count - i, byte, 0);
            lastSeen[byte] = now + static_cast<std::uint32_t>(k) - 1;
            now += static_cast<std::uint32_t>(k);
            i += k;
            continue;
        }
        // Laid out as the straight path: a byte that stays costs no jump.
        if (t >= r) [[likely]]
            continue;
        while (t < r) {
            // Past the end, the last byte's entry: valid, and unused.
            const std::uint8_t next = in[std::min(i, last)];
            const unsigned ahead = static_cast<std::uint16_t>(rank[next]);
            moveAhead(table, byte, t, r);
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k)
                _mm512_storeu_si512(rank + std::ptrdiff_t{32} * k, table[k]);
            r = afterMove(ahead, next == byte, t, r);
            if (i == count)
                break;
            byte = next;
            t = target(now - lastSeen[byte]);
            lastSeen[byte] = now++;
            out[i++] = static_cast<std::uint8_t>(r);
        }
    }
    clock = now;
}

// The list lives in four registers and, after each move, in the model too,
// where a byte that stays reads its entry. While bytes move, the next byte's
// entry and the one before it are read there before the current byte's move:
// which of the two the move brings to the next position is known once t is.
TARGET void ScaledModel::scaledDecodeAvx512(const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    __m512i list[4];
    for (int k = 0; k < 4; ++k)
        list[k] = _mm512_loadu_si512(order + std::ptrdiff_t{64} * k);
    // Position k * 64 + j in byte j of register k; the shift index brings byte
    // j - 1 to byte j, taking byte 0 from the end of the register before.
    const __m512i lanes = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i shift = _mm512_add_epi8(lanes, _mm512_set1_epi8(63));
    const std::size_t last = count - 1;
    std::uint32_t now = clock;
    std::size_t i = 0;
    while (i < count) {
        unsigned p = in[i];
        unsigned s = order[p];
        unsigned t = target(now - lastSeen[s]);
        lastSeen[s] = now++;
        out[i++] = static_cast<std::uint8_t>(s);
        // Position 0 again and again is the same value with gap 1, which
        // stays: only its last-seen clock and the clock move.
        if (p == 0) [[unlikely]] {
            const std::size_t k =
                codeStretch(in + i, out + i, count - i, 0, static_cast<std::uint8_t>(s));
            lastSeen[s] = now + static_cast<std::uint32_t>(k) - 1;
            now += static_cast<std::uint32_t>(k);
            i += k;
            continue;
        }
        // Laid out as the straight path: a byte that stays costs no jump.
        if (t >= p) [[likely]]
            continue;
        while (t < p) {
            // Past the end, the last byte's entries: valid, and unused.
            const unsigned q = in[std::min(i, last)];
            const unsigned at = order[q], prior = order[(q - 1) & 255];
            const __m512i vt = _mm512_set1_epi8(static_cast<char>(t));
            const __m512i vp = _mm512_set1_epi8(static_cast<char>(p));
            const __m512i vs = _mm512_set1_epi8(static_cast<char>(s));
            __m512i before = list[3];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                const __m512i place =
                    _mm512_add_epi8(lanes, _mm512_set1_epi8(static_cast<char>(64 * k)));
                const __m512i shifted = _mm512_permutex2var_epi8(before, shift, list[k]);
                before = list[k];
                const __mmask64 moves =
                    _mm512_mask_cmple_epu8_mask(_mm512_cmpgt_epu8_mask(place, vt), place, vp);
                list[k] = _mm512_mask_mov_epi8(list[k], moves, shifted);
                list[k] = _mm512_mask_mov_epi8(list[k], _mm512_cmpeq_epi8_mask(place, vt), vs);
            }
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                _mm512_storeu_si512(order + std::ptrdiff_t{64} * k, list[k]);
            s = q == t ? s : (t < q && q <= p) ? prior : at;
            if (i == count)
                break;
            p = q;
            t = target(now - lastSeen[s]);
            lastSeen[s] = now++;
            out[i++] = static_cast<std::uint8_t>(s);
        }
    }
    clock = now;
}

} // namespace byterank
