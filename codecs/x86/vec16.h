// SPDX-License-Identifier: MIT
// 16-byte vector operations for the generic kernel bodies on x86-64. The
// including file defines TARGET, the instruction sets of its level: each copy
// is compiled for its own. Vec16Of<false> keeps to SSSE3 (blends, zero tests
// and lane counts by plain logic and a movemask), Vec16Of<true> uses SSE4.1
// and POPCNT for them, as every level from Avx2 up has them.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace byterank {
// Local to each file that includes it: each copy is compiled for that file's
// instruction set, and must not be merged with another at link time.
namespace { // NOLINT(cert-dcl59-cpp)

#define VEC16 TARGET __attribute__((always_inline)) static

template <bool kSse41> struct Vec16Of {
    using V = __m128i;
    static constexpr std::size_t kBytes = 16;

    // Aligned loads and stores where the data is known to be aligned: without
    // VEX only those fold into the operation that uses them.
    VEC16 V load(const void* p) { return _mm_load_si128(static_cast<const V*>(p)); }
    VEC16 void store(void* p, V v) { _mm_store_si128(static_cast<V*>(p), v); }
    VEC16 V loadu(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
    VEC16 void storeu(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }

    VEC16 V zero() { return _mm_setzero_si128(); }
    VEC16 V set1(unsigned b) { return _mm_set1_epi8(static_cast<char>(b)); }
    // v with lane j replaced by b; a byte loaded into a lane is one instruction.
    static constexpr bool kLaneLoads = true;
    template <int j> VEC16 V insert(V v, std::uint8_t b) {
        if constexpr (kSse41) {
            return _mm_insert_epi8(v, b, j);
        } else {
            const int word = _mm_extract_epi16(v, j / 2);
            const int put = j % 2 == 0 ? (word & 0xFF00) | b : (word & 0xFF) | b << 8;
            return _mm_insert_epi16(v, put, j / 2);
        }
    }
    // Lane j holds j.
    VEC16 V lanes() { return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }

    VEC16 V add(V a, V b) { return _mm_add_epi8(a, b); }
    VEC16 V sub(V a, V b) { return _mm_sub_epi8(a, b); }
    // As unsigned bytes.
    VEC16 V min(V a, V b) { return _mm_min_epu8(a, b); }
    VEC16 V max(V a, V b) { return _mm_max_epu8(a, b); }
    VEC16 V minSigned(V a, V b) {
        if constexpr (kSse41)
            return _mm_min_epi8(a, b);
        else
            return blend(a, b, greater(a, b));
    }
    VEC16 V bitAnd(V a, V b) { return _mm_and_si128(a, b); }
    VEC16 V bitOr(V a, V b) { return _mm_or_si128(a, b); }
    VEC16 V bitXor(V a, V b) { return _mm_xor_si128(a, b); }
    // (not a) and b.
    VEC16 V andNot(V a, V b) { return _mm_andnot_si128(a, b); }

    // All ones where the lanes, as signed bytes, compare so.
    VEC16 V greater(V a, V b) { return _mm_cmpgt_epi8(a, b); }
    VEC16 V equal(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    // b where mask is set, else a; mask lanes are all ones or zero.
    VEC16 V blend(V a, V b, V mask) {
        if constexpr (kSse41)
            return _mm_blendv_epi8(a, b, mask);
        else
            return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a));
    }

    // Lane j takes table's lane idx[j] & 15, or 0 where idx[j] has its top bit set.
    VEC16 V shuffle(V table, V idx) { return _mm_shuffle_epi8(table, idx); }
    // Lanes n to 15 of lo, then lanes 0 to n - 1 of hi.
    template <int n> VEC16 V shiftIn(V lo, V hi) { return _mm_alignr_epi8(hi, lo, n); }
    // Everything one lane down, lane 15 from hi's lane 0.
    VEC16 V shiftDown(V lo, V hi) { return _mm_alignr_epi8(hi, lo, 1); }
    // Everything one lane up, lane 0 from lo's lane 15.
    VEC16 V shiftUp(V lo, V hi) { return _mm_alignr_epi8(hi, lo, 15); }
    // Lane j of v in every lane.
    template <int j> VEC16 V broadcast(V v) { return _mm_shuffle_epi8(v, _mm_set1_epi8(j)); }
    VEC16 V broadcastFirst(V v) { return _mm_shuffle_epi8(v, zero()); }
    // The low (or high) eight lanes of a and b, interleaved: a0 b0 a1 b1 ...
    VEC16 V interleaveLow(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    VEC16 V interleaveHigh(V a, V b) { return _mm_unpackhi_epi8(a, b); }
    // The 16-bit lanes of a, then of b, below 256, as bytes.
    VEC16 V narrow(V a, V b) { return _mm_packus_epi16(a, b); }

    VEC16 bool allZero(V v) {
        if constexpr (kSse41)
            return _mm_testz_si128(v, v) != 0;
        else
            return _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero())) == 0xFFFF;
    }
    // Whether no lane is n or more, n a power of two.
    template <unsigned n> VEC16 bool allBelow(V v) {
        static_assert(n != 0 && (n & (n - 1)) == 0 && n <= 128);
        return allZero(bitAnd(v, set1(0x100 - n)));
    }
    // How many lanes of a mask are set.
    VEC16 unsigned countSet(V mask) {
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(mask));
        if constexpr (kSse41)
            return static_cast<unsigned>(_mm_popcnt_u32(bits));
        else
            return static_cast<unsigned>(__builtin_popcount(bits));
    }
    // How many lanes from the first on equal b.
    VEC16 std::size_t leadingEqual(V v, unsigned b) {
        const auto same = static_cast<unsigned>(_mm_movemask_epi8(equal(v, set1(b))));
        return static_cast<std::size_t>(__builtin_ctz(~same));
    }
    // A mask's lanes as bits, kMaskBitsPerLane per lane, lane 0 lowest;
    // kLaneBits is one lane's.
    static constexpr unsigned kMaskBitsPerLane = 1;
    static constexpr std::uint64_t kLaneBits = 1;
    VEC16 std::uint64_t maskBits(V mask) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(mask));
    }
    // Lanes 0 to 7, or 8 to 15, lane 0 or 8 in the low byte.
    VEC16 std::uint64_t lowHalf(V v) { return static_cast<std::uint64_t>(_mm_cvtsi128_si64(v)); }
    VEC16 std::uint64_t highHalf(V v) {
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    }
    VEC16 unsigned first(V v) { return static_cast<std::uint8_t>(_mm_cvtsi128_si32(v)); }
};

#undef VEC16

using Vec16 = Vec16Of<true>;

} // namespace
} // namespace byterank
