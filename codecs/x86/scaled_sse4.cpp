// SPDX-License-Identifier: MIT
// Sse4 variants of the distance-scaled operations: generic/scaled.h over this
// level's 16-byte primitives.
#include "../levels.h"
#include "features.h"

#define TARGET __attribute__((target(BYTERANK_SSE4_FEATURES)))

#include "../generic/scaled.h"
#include "../generic/scaled_parts.h"
#include "sse4.h"

namespace byterank {

namespace {

// Four registers in front: on binaries a tenth of the positions lie from 32
// to 63, and each would move the whole list in memory; the registers past
// the first two take no work for a smaller position.
using Scaled = ScaledKernels<MemoryListScaled<Sse4, Vec16, 4>>;

} // namespace

template <>
template <>
TARGET void LevelKernels<Level::Sse4>::code(TransformTag<Transform::ScaledEncode>, ScaledModel& m,
                                            const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    Scaled::encode(m, in, out, count);
}

template <>
template <>
TARGET void LevelKernels<Level::Sse4>::code(TransformTag<Transform::ScaledDecode>, ScaledModel& m,
                                            const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    Scaled::decode(m, in, out, count);
}

} // namespace byterank
