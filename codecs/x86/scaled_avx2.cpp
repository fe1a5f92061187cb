// Avx2 variants of the distance-scaled operations.
//
// Sixteen registers cannot hold a 512-byte table and the constants beside it,
// so these work on the lists in memory, always through whole 32-byte chunks
// at fixed places, which keeps store-to-load forwarding intact between bytes.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "codecs/levels.h"
#include "codecs/scaled_model.h"

#define TARGET __attribute__((target(BYTERANK_AVX2_FEATURES)))

namespace byterank {

namespace {

// For each lane of a 16-word chunk, a blend mask selecting that lane alone.
struct WordMasks {
    std::uint16_t lanes[16][16];
};
constexpr WordMasks makeWordMasks() {
    WordMasks m{};
    for (int j = 0; j < 16; ++j)
        m.lanes[j][j] = 0xFFFF;
    return m;
}
alignas(32) constexpr WordMasks kWordMasks = makeWordMasks();

// Moves byte from position r to t < r in the rank table held in memory.
TARGET inline void moveAhead(__m256i_u* chunks, std::uint8_t byte, unsigned t, unsigned r) {
    // Biased by 0x8000 - t, exactly the entries in [t, r) fall below
    // 0x8000 + r - t as signed words: one compare for the two bounds.
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(0x8000u - t));
    const __m256i limit = _mm256_set1_epi16(static_cast<short>(0x8000u + r - t));
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) {
        const __m256i x = _mm256_loadu_si256(chunks + k);
        const __m256i moves = _mm256_cmpgt_epi16(limit, _mm256_add_epi16(x, bias));
        _mm256_storeu_si256(chunks + k, _mm256_sub_epi16(x, moves));
    }
    // The byte's own entry held r, outside the range. Rewriting its whole
    // chunk keeps the next loads of it forwarded from one store.
    __m256i_u* chunk = chunks + (byte >> 4);
    const __m256i lane =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kWordMasks.lanes[byte & 15]));
    _mm256_storeu_si256(chunk, _mm256_blendv_epi8(_mm256_loadu_si256(chunk),
                                                  _mm256_set1_epi16(static_cast<short>(t)), lane));
}

// Counts the bytes from in on that equal value, in whole 32-byte chunks and
// then the equal start of the next chunk, and writes code for each to out.
// Only stores over what was read: in and out may be the same buffer.
TARGET inline std::size_t codeStretch(const std::uint8_t* in, std::uint8_t* out, std::size_t left,
                                      std::uint8_t value, std::uint8_t code) {
    const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
    const __m256i c = _mm256_set1_epi8(static_cast<char>(code));
    std::size_t k = 0;
    while (k + 32 <= left) {
        const auto equal = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(in + k)), v)));
        if (equal != 0xFFFFFFFFu) {
            if (k == 0)
                return 0;
            // Ends on the last equal byte; what it overlaps is already code.
            const auto tail = static_cast<std::size_t>(__builtin_ctz(~equal));
            _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(out + k + tail - 32), c);
            return k + tail;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(out + k), c);
        k += 32;
    }
    return k;
}

// Probed in place of the input near its end: no 32 bytes left, no stretch.
alignas(32) constexpr std::uint8_t kNoStretch[32] = {1};

// Whether the 32 bytes at in, or kNoStretch past the end, all equal value.
TARGET inline std::uint32_t unequal(const std::uint8_t* in, std::size_t left, __m256i value) {
    const std::uint8_t* probe = left >= 32 ? in : kNoStretch;
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(probe)), value)));
}

} // namespace

// A byte that stays reads its position afresh. While bytes move, the next
// byte's position is read before the current byte's update and brought up to
// date after it, so the read overlaps the update instead of waiting for it.
TARGET void ScaledModel::scaledEncodeAvx2(const std::uint8_t* in, std::uint8_t* out,
                                          std::size_t count) {
    auto* chunks = reinterpret_cast<__m256i_u*>(rank);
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
        // One test for both, taken only for a stretch: in text the position is
        // often 0 for a byte or two, and a branch on it alone is a guess.
        if ((unequal(in + i, count - i, _mm256_set1_epi8(static_cast<char>(byte))) | r) == 0)
            [[unlikely]] {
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
            moveAhead(chunks, byte, t, r);
            r = next == byte ? t : ahead + (ahead - t < r - t);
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

// Moves the entries at positions t to p - 1 one place back, over the entry at
// p, and puts s at t: a shift of the whole list, blended in where it applies.
TARGET inline void shiftBack(__m256i* chunks, __m256i lanes, unsigned t, unsigned p, unsigned s) {
    // Positions in (t, p] take the entry before them: biased by 127 - t,
    // exactly those fall below p - t - 128 as signed bytes.
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(127 - t));
    const __m256i limit = _mm256_set1_epi8(static_cast<char>(p - t - 128));
    const __m256i vt = _mm256_set1_epi8(static_cast<char>(t));
    const __m256i vs = _mm256_set1_epi8(static_cast<char>(s));
    __m256i prior = _mm256_load_si256(chunks);
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        const __m256i x = _mm256_load_si256(chunks + k);
        const __m256i shifted =
            _mm256_alignr_epi8(x, _mm256_permute2x128_si256(prior, x, 0x21), 15);
        prior = x;
        const __m256i place = _mm256_add_epi8(lanes, _mm256_set1_epi8(static_cast<char>(32 * k)));
        const __m256i moves = _mm256_cmpgt_epi8(limit, _mm256_add_epi8(place, bias));
        const __m256i y = _mm256_blendv_epi8(x, shifted, moves);
        _mm256_store_si256(chunks + k, _mm256_blendv_epi8(y, vs, _mm256_cmpeq_epi8(place, vt)));
    }
}

// While bytes move, the next byte's entry and the one before it are read
// before the current byte's move: which of the two the move brings to the
// next position is known once t is, with no wait for the move.
TARGET void ScaledModel::scaledDecodeAvx2(const std::uint8_t* in, std::uint8_t* out,
                                          std::size_t count) {
    // An aligned copy: no chunk straddles a cache line.
    alignas(32) std::uint8_t list[256];
    std::memcpy(list, order, sizeof list);
    auto* chunks = reinterpret_cast<__m256i*>(list);
    // Position k * 32 + j in byte j of chunk k.
    const __m256i lanes =
        _mm256_set_epi8(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                        12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const std::size_t last = count - 1;
    // A local clock: the output stores could otherwise alias it.
    std::uint32_t now = clock;
    std::size_t i = 0;
    while (i < count) {
        unsigned p = in[i];
        unsigned s = list[p];
        unsigned t = target(now - lastSeen[s]);
        lastSeen[s] = now++;
        out[i++] = static_cast<std::uint8_t>(s);
        // Position 0 again and again is the same value with gap 1, which
        // stays: only its last-seen clock and the clock move.
        // One test for both, taken only for a stretch: in text the position is
        // often 0 for a byte or two, and a branch on it alone is a guess.
        if ((unequal(in + i, count - i, _mm256_setzero_si256()) | p) == 0) [[unlikely]] {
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
            const unsigned at = list[q], prior = list[(q - 1) & 255];
            shiftBack(chunks, lanes, t, p, s);
            s = q == t ? s : (t < q && q <= p) ? prior : at;
            if (i == count)
                break;
            p = q;
            t = target(now - lastSeen[s]);
            lastSeen[s] = now++;
            out[i++] = static_cast<std::uint8_t>(s);
        }
    }
    std::memcpy(order, list, sizeof list);
    clock = now;
}

} // namespace byterank
