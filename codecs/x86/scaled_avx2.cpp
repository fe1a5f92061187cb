// SPDX-License-Identifier: MIT
// Avx2 variants of the distance-scaled operations: generic/scaled.h over this
// level's primitives.
//
// The encoder codes by groups of 16 bytes, its table of positions, as bytes,
// in eight of the sixteen ymm registers. The decoder's list stays in memory,
// moved through whole chunks at fixed places, in 16-byte operations: CPUs
// with a 128-bit datapath split each 32-byte operation in two, and its shift
// across chunks would cost a lane-crossing permute besides.
#include "../levels.h"
#include "features.h"
#include "scaled_fronts.h"

#define TARGET __attribute__((target(BYTERANK_AVX2_FEATURES)))

#include "../generic/scaled.h"
#include "../generic/scaled_parts.h"
#include "avx2.h"

namespace byterank {

namespace {

// Two registers of list entries in front; 32-byte probes. The encoder codes
// by groups, its table of positions in eight ymm registers.
struct Avx2Scaled : MemoryListScaled<Avx2, Vec32> {
    using Table = RegisterTable<Vec32, Avx2>;
};

using Scaled = ScaledKernels<Avx2Scaled>;

} // namespace

TARGET std::size_t scaledFrontAvx2(ScaledModel& m, std::uint8_t* list, const std::uint8_t* in,
                                   std::uint8_t* out, std::size_t i, std::uint32_t& now,
                                   std::size_t count) {
    return Scaled::frontRun(m, list, in, out, i, now, count);
}

template <>
template <>
TARGET void LevelKernels<Level::Avx2>::code(TransformTag<Transform::ScaledEncode>, ScaledModel& m,
                                            const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    Scaled::encode(m, in, out, count);
}

template <>
template <>
TARGET void LevelKernels<Level::Avx2>::code(TransformTag<Transform::ScaledDecode>, ScaledModel& m,
                                            const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    Scaled::decode(m, in, out, count);
}

} // namespace byterank
