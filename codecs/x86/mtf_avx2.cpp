// Avx2 variants of the move-to-front operations.
//
// Both keep the whole table in ymm registers for the run and store it to a
// local copy after every byte, from which the positions of coming bytes are
// read: Avx2 has no cheap way to pick an entry out of sixteen registers. The
// encoder reads a position a few bytes ahead and corrects it for the bytes in
// between, so that the store-to-load delay stays off the chain from one byte
// to the next.
#include <immintrin.h>

#include <utility>

#include "codecs/mtf_model.h"
#include "codecs/x86/front_run.h"

#define TARGET __attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt")))

namespace {

// Sliding windows, read at an offset that depends on the coded byte so that
// one load gives a register's mask.
struct Windows {
    std::int16_t others[512]; // all ones but at 256: the lane of the coded byte value
    std::uint8_t upTo[512];   // all ones up to 255: the positions that move
};

constexpr Windows makeWindows() {
    Windows w{};
    for (int j = 0; j < 512; ++j) {
        w.others[j] = static_cast<std::int16_t>(j == 256 ? 0 : -1);
        w.upTo[j] = static_cast<std::uint8_t>(j <= 255 ? 0xFF : 0);
    }
    return w;
}

alignas(64) constexpr Windows kWindows = makeWindows();

// Entries ahead of r move back one; the coded byte's entry becomes 0.
template <std::size_t... K>
TARGET inline void encodeStep(__m256i* t, __m256i r, const std::int16_t* others, std::int16_t* copy,
                              std::index_sequence<K...>) {
    ((t[K] =
          _mm256_and_si256(_mm256_sub_epi16(t[K], _mm256_cmpgt_epi16(r, t[K])),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(others + 16 * K)))),
     ...);
    ((_mm256_store_si256(reinterpret_cast<__m256i*>(copy + 16 * K), t[K])), ...);
}

// A position read from an earlier table, brought past one more byte.
inline unsigned follow(unsigned x, unsigned r, bool same) {
    return same ? 0 : x + (x < r);
}

// Lane j of register k takes position j - 1 when it stands at or before p;
// lane 0 of register 0 is left to the caller.
template <std::size_t... K>
TARGET inline void decodeStep(__m256i* t, unsigned p, std::index_sequence<K...>) {
    const std::uint8_t* moves = kWindows.upTo + 255 - p;
    const __m256i old[] = {_mm256_setzero_si256(), t[K]...};
    ((t[K] = _mm256_blendv_epi8(
          old[K + 1],
          _mm256_alignr_epi8(old[K + 1], _mm256_permute2x128_si256(old[K], old[K + 1], 0x21), 15),
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(moves + 32 * K)))),
     ...);
}

template <std::size_t... K>
TARGET inline void store(std::uint8_t* to, const __m256i* t, std::index_sequence<K...>) {
    ((_mm256_storeu_si256(reinterpret_cast<__m256i*>(to) + K, t[K])), ...);
}

template <std::size_t... K>
TARGET inline void load(__m256i* t, const std::uint8_t* from, std::index_sequence<K...>) {
    ((t[K] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from) + K)), ...);
}

} // namespace

TARGET void MtfModel::mtfEncodeAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    if (count == 0)
        return;
    constexpr auto kRegs = std::make_index_sequence<16>();
    alignas(32) std::int16_t copy[256];
    __m256i t[16];
    load(t, reinterpret_cast<const std::uint8_t*>(rank), kRegs);
    const std::size_t last = count - 1;
    auto at = [&](std::size_t i) -> unsigned { return in[i < last ? i : last]; };
    // r is this byte's position; x1 and x2 those of the next two bytes as the
    // table stood before this byte.
    unsigned r = static_cast<unsigned>(rank[in[0]]);
    unsigned x1 = static_cast<unsigned>(rank[at(1)]);
    unsigned x2 = static_cast<unsigned>(rank[at(2)]);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned b = in[i];
        encodeStep(t, _mm256_set1_epi16(static_cast<short>(r)), kWindows.others + 256 - b, copy,
                   kRegs);
        out[i] = static_cast<std::uint8_t>(r);
        const unsigned b1 = at(i + 1), b2 = at(i + 2), b3 = at(i + 3);
        const unsigned next = follow(x1, r, b1 == b);
        x1 = follow(x2, r, b2 == b);
        x2 = static_cast<unsigned>(copy[b3]);
        r = next;
    }
    store(reinterpret_cast<std::uint8_t*>(rank), t, kRegs);
}

TARGET void MtfModel::mtfDecodeAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    if (count == 0)
        return;
    constexpr auto kRegs = std::make_index_sequence<8>();
    alignas(32) std::uint8_t copy[256];
    std::memcpy(copy, order, sizeof copy);
    __m256i t[8];
    load(t, order, kRegs);
    const __m256i front = _mm256_setr_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const std::size_t last = count - 1;
    unsigned s = order[in[0]];
    std::size_t i = 0;
    while (i < count) {
        const unsigned p = in[i];
        if (startsZeroRun(in + i, count - i)) {
            // A run of positions 0 moves nothing: the front value goes out each time.
            i += copyFrontRun(in + i, out + i, count - i, static_cast<std::uint8_t>(s));
            if (i == count)
                break;
            s = copy[in[i]];
            continue;
        }
        const unsigned next = in[i + 1 < count ? i + 1 : last];
        // The next byte's value stands, before this byte's move, one place
        // further forward when this move takes it back.
        const unsigned from = (next - (next <= p)) & 255;
        const unsigned x = copy[from];
        decodeStep(t, p, kRegs);
        t[0] = _mm256_blendv_epi8(t[0], _mm256_set1_epi8(static_cast<char>(s)), front);
        store(copy, t, kRegs);
        out[i] = static_cast<std::uint8_t>(s);
        s = next == 0 ? s : x;
        ++i;
    }
    store(order, t, kRegs);
}
