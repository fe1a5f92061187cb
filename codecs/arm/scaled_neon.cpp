// SPDX-License-Identifier: MIT
// Neon variants of the distance-scaled operations: generic/scaled.h over this
// level's 16-byte primitives.
//
// The encoder codes by groups of 16 bytes, its table of positions in 16 of
// the 32 vector registers: by llvm-mca's estimate (bench/README.md) a group
// costs about half of what its bytes' moves in memory cost.
#include "../levels.h"

#define TARGET

#include "../generic/level128.h"
#include "../generic/scaled.h"
#include "../generic/scaled_parts.h"
#include "vec16.h"

namespace byterank {

namespace {

struct NeonScaled : MemoryListScaled<Level128<Neon16>, Neon16> {
    using Table = RegisterTable<Neon16, Level128<Neon16>>;
};

using Scaled = ScaledKernels<NeonScaled>;

} // namespace

template <>
template <>
void LevelKernels<Level::Neon>::code(TransformTag<Transform::ScaledEncode>, ScaledModel& m,
                                     const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    Scaled::encode(m, in, out, count);
}

template <>
template <>
void LevelKernels<Level::Neon>::code(TransformTag<Transform::ScaledDecode>, ScaledModel& m,
                                     const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    Scaled::decode(m, in, out, count);
}

} // namespace byterank
