// SPDX-License-Identifier: MIT
// The AArch64 levels' kernels, as the level table (levels.cpp) lists them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../transforms.h"

namespace byterank {

// The kernels of one level, defined in the level's files (mtf_LEVEL.cpp,
// scaled_LEVEL.cpp) for its tag type.
template <class Level> struct ArmKernels {
    static void code(TransformTag<Transform::MtfEncode>, MtfModel& m, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t count);
    static void code(TransformTag<Transform::MtfDecode>, MtfModel& m, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t count);
    static void code(TransformTag<Transform::ScaledEncode>, ScaledModel& m, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t count);
    static void code(TransformTag<Transform::ScaledDecode>, ScaledModel& m, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t count);
};

struct NeonLevel;

} // namespace byterank
