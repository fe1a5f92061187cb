// Avx512 variants of the move-to-front operations.
//
// Both keep the whole table in zmm registers for the run. The encoder's time
// goes into its pass over all 256 entries; the chain from one byte's update to
// the next byte's position is kept short by reading that position one byte
// ahead and correcting it. The decoder shifts the table one byte with a byte
// permute and keeps, per register, the entries behind the coded position;
// runs of position 0 skip the table.
#include <immintrin.h>

#include "codecs/mtf_model.h"
#include "codecs/x86/front_run.h"

#define TARGET                                                                                     \
    __attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt,avx512f,avx512bw,avx512vl,avx512vbmi")))

namespace {

// kOthers[b][k]: the lanes of rank register k (32 entries) other than byte value b's.
struct OthersMasks {
    std::uint32_t m[256][8];
};

constexpr OthersMasks makeOthersMasks() {
    OthersMasks t{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            t.m[b][k] = b >> 5 == k ? ~(1u << (b & 31)) : ~0u;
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

// One move-to-front step on 32 rank entries: those ahead of r move back one,
// the coded byte's entry (lane cleared in keep) becomes 0. Zmm compares write
// only mask registers, slow to feed an add; min(x + 1, max(x, r)) is x + 1 for
// x < r and x otherwise, in plain vector operations.
TARGET inline __m512i step(__m512i x, __m512i r, __mmask32 keep) {
    const __m512i one = _mm512_set1_epi16(1);
    return _mm512_maskz_min_epi16(keep, _mm512_add_epi16(x, one), _mm512_max_epi16(x, r));
}

// The byte value at position `from` of the order table, in every lane.
TARGET inline __m512i valueAt(__m512i t0, __m512i t1, __m512i t2, __m512i t3, unsigned from) {
    const __m512i idx = _mm512_set1_epi8(static_cast<char>(from));
    return _mm512_mask_blend_epi8(_cvtu64_mask64(0ull - (from >> 7 & 1)),
                                  _mm512_permutex2var_epi8(t0, idx, t1),
                                  _mm512_permutex2var_epi8(t2, idx, t3));
}

} // namespace

TARGET void MtfModel::mtfEncodeAvx512(const std::uint8_t* in, std::uint8_t* out,
                                      std::size_t count) {
    if (count == 0)
        return;
    __m512i t0 = _mm512_loadu_si512(rank + 0), t1 = _mm512_loadu_si512(rank + 32);
    __m512i t2 = _mm512_loadu_si512(rank + 64), t3 = _mm512_loadu_si512(rank + 96);
    __m512i t4 = _mm512_loadu_si512(rank + 128), t5 = _mm512_loadu_si512(rank + 160);
    __m512i t6 = _mm512_loadu_si512(rank + 192), t7 = _mm512_loadu_si512(rank + 224);
    __m512i r = _mm512_set1_epi16(rank[in[0]]);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned b = in[i];
        const unsigned next = in[i + 1 < count ? i + 1 : i];
        // The next byte's entry before this byte's update, in every lane: the
        // blends pick the pair of registers that holds it, one permute the lane.
        const __m512i idx = _mm512_set1_epi16(static_cast<short>(next));
        const __mmask32 hi6 = _cvtu32_mask32(0u - (next >> 6 & 1));
        const __mmask32 hi7 = _cvtu32_mask32(0u - (next >> 7));
        const __m512i lo03 = _mm512_mask_blend_epi16(hi6, t0, t2);
        const __m512i hi03 = _mm512_mask_blend_epi16(hi6, t1, t3);
        const __m512i lo47 = _mm512_mask_blend_epi16(hi6, t4, t6);
        const __m512i hi47 = _mm512_mask_blend_epi16(hi6, t5, t7);
        const __m512i x = _mm512_permutex2var_epi16(_mm512_mask_blend_epi16(hi7, lo03, lo47), idx,
                                                    _mm512_mask_blend_epi16(hi7, hi03, hi47));

        const std::uint32_t* keep = kOthers.m[b];
        t0 = step(t0, r, _cvtu32_mask32(keep[0]));
        t1 = step(t1, r, _cvtu32_mask32(keep[1]));
        t2 = step(t2, r, _cvtu32_mask32(keep[2]));
        t3 = step(t3, r, _cvtu32_mask32(keep[3]));
        t4 = step(t4, r, _cvtu32_mask32(keep[4]));
        t5 = step(t5, r, _cvtu32_mask32(keep[5]));
        t6 = step(t6, r, _cvtu32_mask32(keep[6]));
        t7 = step(t7, r, _cvtu32_mask32(keep[7]));
        out[i] = static_cast<std::uint8_t>(_mm512_cvtsi512_si32(r));
        // The same step on the looked-ahead entry: 0 for a repeat of this byte.
        r = step(x, r, _cvtu32_mask32(next == b ? 0u : ~0u));
    }
    _mm512_storeu_si512(rank + 0, t0);
    _mm512_storeu_si512(rank + 32, t1);
    _mm512_storeu_si512(rank + 64, t2);
    _mm512_storeu_si512(rank + 96, t3);
    _mm512_storeu_si512(rank + 128, t4);
    _mm512_storeu_si512(rank + 160, t5);
    _mm512_storeu_si512(rank + 192, t6);
    _mm512_storeu_si512(rank + 224, t7);
}

TARGET void MtfModel::mtfDecodeAvx512(const std::uint8_t* in, std::uint8_t* out,
                                      std::size_t count) {
    if (count == 0)
        return;
    __m512i t0 = _mm512_loadu_si512(order + 0), t1 = _mm512_loadu_si512(order + 64);
    __m512i t2 = _mm512_loadu_si512(order + 128), t3 = _mm512_loadu_si512(order + 192);
    // Lane 0 from the register ahead's last lane, lane j from lane j - 1.
    const __m512i shift = _mm512_set_epi8(
        62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
        39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
        16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 127);
    __m512i s = _mm512_set1_epi8(static_cast<char>(order[in[0]]));
    std::size_t i = 0;
    while (i < count) {
        const unsigned p = in[i];
        if (startsZeroRun(in + i, count - i)) {
            // A run of positions 0 moves nothing: the front value goes out each time.
            const std::uint8_t front = static_cast<std::uint8_t>(_mm512_cvtsi512_si32(s));
            i += copyFrontRun(in + i, out + i, count - i, front);
            if (i == count)
                break;
            s = valueAt(t0, t1, t2, t3, in[i]);
            continue;
        }
        const unsigned next = in[i + 1 < count ? i + 1 : i];
        // The next byte's value stands, before this byte's move, one place
        // further forward when this move takes it back.
        const __m512i x = valueAt(t0, t1, t2, t3, next - (next <= p));
        const std::uint64_t* moves = kUpTo.m[p];
        const __m512i u0 = _mm512_permutex2var_epi8(t0, shift, s);
        const __m512i u1 = _mm512_permutex2var_epi8(t1, shift, t0);
        const __m512i u2 = _mm512_permutex2var_epi8(t2, shift, t1);
        const __m512i u3 = _mm512_permutex2var_epi8(t3, shift, t2);
        t0 = _mm512_mask_blend_epi8(_cvtu64_mask64(moves[0]), t0, u0);
        t1 = _mm512_mask_blend_epi8(_cvtu64_mask64(moves[1]), t1, u1);
        t2 = _mm512_mask_blend_epi8(_cvtu64_mask64(moves[2]), t2, u2);
        t3 = _mm512_mask_blend_epi8(_cvtu64_mask64(moves[3]), t3, u3);
        out[i] = static_cast<std::uint8_t>(_mm512_cvtsi512_si32(s));
        // Position 0 holds this byte's value after its move.
        s = _mm512_mask_blend_epi8(_cvtu64_mask64(next == 0 ? ~0ull : 0), x, s);
        ++i;
    }
    _mm512_storeu_si512(order + 0, t0);
    _mm512_storeu_si512(order + 64, t1);
    _mm512_storeu_si512(order + 128, t2);
    _mm512_storeu_si512(order + 192, t3);
}
