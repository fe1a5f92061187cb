// SPDX-License-Identifier: MIT
// 16-byte vector operations for the generic kernel bodies on AArch64, with the
// contracts of the x86-64 ones (x86/vec16.h). Advanced SIMD is part of the
// base architecture: the including file defines TARGET empty.
#pragma once

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

namespace byterank {
// Local to each file that includes it, like every level's primitives.
namespace { // NOLINT(cert-dcl59-cpp)

#define VEC16 TARGET __attribute__((always_inline)) static

struct Neon16 {
    using V = uint8x16_t;
    static constexpr std::size_t kBytes = 16;

    // Alignment matters to no load or store here.
    VEC16 V load(const void* p) { return vld1q_u8(static_cast<const std::uint8_t*>(p)); }
    VEC16 void store(void* p, V v) { vst1q_u8(static_cast<std::uint8_t*>(p), v); }
    VEC16 V loadu(const void* p) { return load(p); }
    VEC16 void storeu(void* p, V v) { store(p, v); }

    VEC16 V zero() { return vdupq_n_u8(0); }
    VEC16 V set1(unsigned b) { return vdupq_n_u8(static_cast<std::uint8_t>(b)); }
    // Lanes 0 to 7 from lo, 8 to 15 from hi, lane 0 in lo's low byte. A lane
    // insert would take a vector pipe; the integer pipes build halves for free.
    static constexpr bool kLaneLoads = false;
    VEC16 V fromHalves(std::uint64_t lo, std::uint64_t hi) {
        return vreinterpretq_u8_u64(vcombine_u64(vcreate_u64(lo), vcreate_u64(hi)));
    }
    // Lane j holds j.
    VEC16 V lanes() {
        static constexpr std::uint8_t kLanes[16] = {0, 1, 2,  3,  4,  5,  6,  7,
                                                    8, 9, 10, 11, 12, 13, 14, 15};
        return load(kLanes);
    }

    VEC16 V add(V a, V b) { return vaddq_u8(a, b); }
    VEC16 V sub(V a, V b) { return vsubq_u8(a, b); }
    // As unsigned bytes.
    VEC16 V min(V a, V b) { return vminq_u8(a, b); }
    VEC16 V max(V a, V b) { return vmaxq_u8(a, b); }
    VEC16 V minSigned(V a, V b) {
        return vreinterpretq_u8_s8(vminq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b)));
    }
    VEC16 V bitAnd(V a, V b) { return vandq_u8(a, b); }
    VEC16 V bitOr(V a, V b) { return vorrq_u8(a, b); }
    VEC16 V bitXor(V a, V b) { return veorq_u8(a, b); }
    // (not a) and b.
    VEC16 V andNot(V a, V b) { return vbicq_u8(b, a); }

    // All ones where the lanes, as signed bytes, compare so.
    VEC16 V greater(V a, V b) { return vcgtq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b)); }
    VEC16 V equal(V a, V b) { return vceqq_u8(a, b); }
    // b where mask is set, else a; mask lanes are all ones or zero.
    VEC16 V blend(V a, V b, V mask) { return vbslq_u8(mask, b, a); }

    // A move's range for bump, as bias 128 - t and limit r - t - 128: its
    // entries are those x for which x + bias < limit as signed bytes.
    struct Range {
        V bias;
        V limit;
    };
    VEC16 Range range(V bias, V limit) { return {bias, limit}; }
    VEC16 V bump(V x, const Range& r) { return sub(x, greater(r.limit, add(x, r.bias))); }

    // Lane j takes table's lane idx[j], or 0 where idx[j] is 16 or more (so
    // also where its top bit is set).
    VEC16 V shuffle(V table, V idx) { return vqtbl1q_u8(table, idx); }
    // Lanes n to 15 of lo, then lanes 0 to n - 1 of hi.
    template <int n> VEC16 V shiftIn(V lo, V hi) { return vextq_u8(lo, hi, n); }
    // Everything one lane down, lane 15 from hi's lane 0.
    VEC16 V shiftDown(V lo, V hi) { return vextq_u8(lo, hi, 1); }
    // Everything one lane up, lane 0 from lo's lane 15.
    VEC16 V shiftUp(V lo, V hi) { return vextq_u8(lo, hi, 15); }
    // Lane j of v in every lane.
    template <int j> VEC16 V broadcast(V v) { return vdupq_laneq_u8(v, j); }
    VEC16 V broadcastFirst(V v) { return vdupq_laneq_u8(v, 0); }
    // The low (or high) eight lanes of a and b, interleaved: a0 b0 a1 b1 ...
    VEC16 V interleaveLow(V a, V b) { return vzip1q_u8(a, b); }
    VEC16 V interleaveHigh(V a, V b) { return vzip2q_u8(a, b); }
    // The 16-bit lanes of a, then of b, below 256, as bytes.
    VEC16 V narrow(V a, V b) { return vuzp1q_u8(a, b); }

    VEC16 bool allZero(V v) { return vmaxvq_u8(v) == 0; }
    // Whether no lane is n or more.
    template <unsigned n> VEC16 bool allBelow(V v) { return vmaxvq_u8(v) < n; }
    // How many lanes of a mask are set.
    VEC16 unsigned countSet(V mask) { return vaddvq_u8(vshrq_n_u8(mask, 7)); }
    // How many lanes from the first on equal b: the zero bits below the first
    // differing lane, four per lane in the narrowed mask.
    VEC16 std::size_t leadingEqual(V v, unsigned b) {
        const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(vmvnq_u8(equal(v, set1(b)))), 4);
        const std::uint64_t differ = vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
        return differ == 0 ? 16 : static_cast<std::size_t>(__builtin_ctzll(differ) / 4);
    }
    // A mask's lanes as bits, kMaskBitsPerLane per lane, lane 0 lowest;
    // kLaneBits is one lane's. Four per lane: a narrowing shift makes them.
    static constexpr unsigned kMaskBitsPerLane = 4;
    static constexpr std::uint64_t kLaneBits = 0xF;
    VEC16 std::uint64_t maskBits(V mask) {
        return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(mask), 4)), 0);
    }
    // Lanes 0 to 7, or 8 to 15, lane 0 or 8 in the low byte.
    VEC16 std::uint64_t lowHalf(V v) { return vgetq_lane_u64(vreinterpretq_u64_u8(v), 0); }
    VEC16 std::uint64_t highHalf(V v) { return vgetq_lane_u64(vreinterpretq_u64_u8(v), 1); }
    VEC16 unsigned first(V v) { return vgetq_lane_u8(v, 0); }
};

#undef VEC16

} // namespace
} // namespace byterank
