// Avx2 variants of the distance-scaled operations: the primitives of this
// level; the loops are in scaled_impl.h.
//
// Sixteen registers cannot hold a whole table and the constants beside it,
// so the tables stay in memory, always moved through whole chunks at fixed
// places, which keeps store-to-load forwarding intact between bytes. The
// decoder's operations are 16 bytes wide: CPUs with a 128-bit datapath split
// each 32-byte operation in two, and its shift across chunks would cost a
// lane-crossing permute besides.
#include <immintrin.h>

#include <cstring>

#include "codecs/levels.h"
#include "codecs/scaled_model.h"

#define TARGET __attribute__((target(BYTERANK_AVX2_FEATURES)))

#include "codecs/x86/scaled_impl.h"

namespace byterank {

namespace {

struct Avx2 {
    // Two registers of list entries.
    static constexpr unsigned kFront = 32;
    static constexpr std::size_t kFewLarge = 24;

    TARGET static std::size_t largeCount(const std::uint8_t* in) {
        // Bytes below kFront equal their minimum with kFront - 1.
        const __m256i top = _mm256_set1_epi8(kFront - 1);
        std::uint64_t small = 0;
        for (int k = 0; k < 2; ++k) {
            const __m256i x =
                _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(in + std::ptrdiff_t{32} * k));
            small |= std::uint64_t{static_cast<std::uint32_t>(
                         _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(x, top), x)))}
                     << (32 * k);
        }
        return static_cast<std::size_t>(64 - _mm_popcnt_u64(small));
    }

    static constexpr std::size_t kProbe = 32;

    TARGET static std::size_t equalAhead(const std::uint8_t* in, std::size_t left,
                                         std::uint8_t value) {
        if (left < kProbe) {
            std::size_t n = 0;
            while (n < left && in[n] == value)
                ++n;
            return n;
        }
        const auto equal = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(in)),
                              _mm256_set1_epi8(static_cast<char>(value)))));
        return _tzcnt_u32(~equal);
    }

    // Rewrites the rest of the 32 bytes with what they hold: where in and
    // out are one buffer, that is input still to be read.
    TARGET static void fill(std::uint8_t* out, std::size_t n, std::size_t left,
                            std::uint8_t value) {
        auto* at = reinterpret_cast<__m256i_u*>(out);
        if (n == kProbe) {
            _mm256_storeu_si256(at, _mm256_set1_epi8(static_cast<char>(value)));
            return;
        }
        if (left < kProbe) {
            std::memset(out, value, n);
            return;
        }
        const __m256i lanes =
            _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                             20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
        const __m256i first = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(n)), lanes);
        _mm256_storeu_si256(at,
                            _mm256_blendv_epi8(_mm256_loadu_si256(at),
                                               _mm256_set1_epi8(static_cast<char>(value)), first));
    }

    // The rank table as bytes in memory: half the work of the model's words.
    struct Ranks {
        alignas(32) std::uint8_t positions[256];

        // Fills positions through vector stores, which cppcheck does not follow.
        // cppcheck-suppress uninitMemberVar
        TARGET explicit Ranks(const std::int16_t* rank) {
            for (int k = 0; k < 8; ++k) {
                const auto* words =
                    reinterpret_cast<const __m256i_u*>(rank + std::ptrdiff_t{32} * k);
                // Packs within lanes: the quarters come out as 0, 2, 1, 3.
                const __m256i packed =
                    _mm256_packus_epi16(_mm256_loadu_si256(words), _mm256_loadu_si256(words + 1));
                _mm256_store_si256(chunk(k), _mm256_permute4x64_epi64(packed, 0xD8));
            }
        }

        TARGET __m256i* chunk(int k) { return reinterpret_cast<__m256i*>(positions) + k; }

        unsigned at(std::uint8_t byte) const { return positions[byte]; }

        // Moves byte from position r to t < r.
        TARGET void moveAhead(std::uint8_t byte, unsigned t, unsigned r) {
            // Biased by 128 - t, exactly the entries in [t, r) fall below
            // r - t - 128 as signed bytes: one compare for the two bounds.
            const __m256i bias = _mm256_set1_epi8(static_cast<char>(128 - t));
            const __m256i limit = _mm256_set1_epi8(static_cast<char>(r - t - 128));
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) {
                const __m256i x = _mm256_load_si256(chunk(k));
                const __m256i moves = _mm256_cmpgt_epi8(limit, _mm256_add_epi8(x, bias));
                _mm256_store_si256(chunk(k), _mm256_sub_epi8(x, moves));
            }
            // The byte's own entry held r, outside the range. Rewriting its
            // whole chunk keeps the next loads of it forwarded from one store.
            const __m256i lanes =
                _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
            __m256i* own = chunk(byte >> 5);
            _mm256_store_si256(
                own, _mm256_blendv_epi8(
                         _mm256_load_si256(own), _mm256_set1_epi8(static_cast<char>(t)),
                         _mm256_cmpeq_epi8(lanes, _mm256_set1_epi8(static_cast<char>(byte & 31)))));
        }

        TARGET void finish(std::int16_t* rank) {
            for (int k = 0; k < 16; ++k)
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i_u*>(rank + std::ptrdiff_t{16} * k),
                    _mm256_cvtepu8_epi16(_mm_load_si128(
                        reinterpret_cast<const __m128i*>(positions + std::ptrdiff_t{16} * k))));
        }
    };

    // List positions 0 to 15 in lo, 16 to 31 in hi.
    struct Front {
        __m128i lo, hi;

        TARGET void load(const std::uint8_t* list) {
            lo = _mm_load_si128(reinterpret_cast<const __m128i*>(list));
            hi = _mm_load_si128(reinterpret_cast<const __m128i*>(list + 16));
        }

        // Moves s from position p to t <= p: entries in (t, p] take the one
        // before them. Stores the result to list.
        TARGET void move(unsigned t, unsigned p, unsigned s, std::uint8_t* list) {
            const __m128i lanesLo =
                _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            const __m128i lanesHi = _mm_add_epi8(lanesLo, _mm_set1_epi8(16));
            const __m128i vt = _mm_set1_epi8(static_cast<char>(t));
            const __m128i vp = _mm_set1_epi8(static_cast<char>(p));
            const __m128i vs = _mm_set1_epi8(static_cast<char>(s));
            const __m128i shiftedLo = _mm_slli_si128(lo, 1);
            const __m128i shiftedHi = _mm_alignr_epi8(hi, lo, 15);
            const __m128i movesLo =
                _mm_andnot_si128(_mm_cmpgt_epi8(lanesLo, vp), _mm_cmpgt_epi8(lanesLo, vt));
            const __m128i movesHi =
                _mm_andnot_si128(_mm_cmpgt_epi8(lanesHi, vp), _mm_cmpgt_epi8(lanesHi, vt));
            lo = _mm_blendv_epi8(_mm_blendv_epi8(lo, shiftedLo, movesLo), vs,
                                 _mm_cmpeq_epi8(lanesLo, vt));
            hi = _mm_blendv_epi8(_mm_blendv_epi8(hi, shiftedHi, movesHi), vs,
                                 _mm_cmpeq_epi8(lanesHi, vt));
            _mm_store_si128(reinterpret_cast<__m128i*>(list), lo);
            _mm_store_si128(reinterpret_cast<__m128i*>(list + 16), hi);
        }
    };

    // Moves the entries at positions t to p - 1 one place back, over the
    // entry at p, and puts s at t: a shift of the whole list, blended in
    // where it applies, and s written into its chunk.
    TARGET static void shiftBack(std::uint8_t* list, unsigned t, unsigned p, unsigned s) {
        auto* chunks = reinterpret_cast<__m128i*>(list);
        const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        // Biased by 127 - t, positions in (t, p] fall below p - t - 128 as
        // signed bytes.
        const __m128i bias = _mm_add_epi8(lanes, _mm_set1_epi8(static_cast<char>(127 - t)));
        const __m128i limit = _mm_set1_epi8(static_cast<char>(p - t - 128));
        __m128i prior = _mm_setzero_si128();
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) {
            const __m128i x = _mm_load_si128(chunks + k);
            const __m128i shifted = _mm_alignr_epi8(x, prior, 15);
            prior = x;
            const __m128i place = _mm_add_epi8(bias, _mm_set1_epi8(static_cast<char>(16 * k)));
            _mm_store_si128(chunks + k, _mm_blendv_epi8(x, shifted, _mm_cmpgt_epi8(limit, place)));
        }
        __m128i* chunk = chunks + (t >> 4);
        _mm_store_si128(
            chunk,
            _mm_blendv_epi8(_mm_load_si128(chunk), _mm_set1_epi8(static_cast<char>(s)),
                            _mm_cmpeq_epi8(lanes, _mm_set1_epi8(static_cast<char>(t & 15)))));
    }

    // Nothing kept between moves: the list stays in memory.
    struct Whole {
        void load(const std::uint8_t* /*list*/) {}

        TARGET void move(unsigned t, unsigned p, unsigned s, std::uint8_t* list) {
            shiftBack(list, t, p, s);
        }
    };
};

} // namespace

TARGET void ScaledModel::scaledEncodeAvx2(const std::uint8_t* in, std::uint8_t* out,
                                          std::size_t count) {
    ScaledKernels<Avx2>::encode(*this, in, out, count);
}

TARGET void ScaledModel::scaledDecodeAvx2(const std::uint8_t* in, std::uint8_t* out,
                                          std::size_t count) {
    ScaledKernels<Avx2>::decode(*this, in, out, count);
}

} // namespace byterank
