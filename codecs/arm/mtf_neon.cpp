// SPDX-License-Identifier: MIT
// Neon variants of the move-to-front operations: generic/mtf128.h over this
// level's 16-byte operations.
#include "../levels.h"

#define TARGET

#include "../generic/level128.h"
#include "../generic/mtf128.h"
#include "vec16.h"

namespace byterank {

template <>
template <>
void LevelKernels<Level::Neon>::code(TransformTag<Transform::MtfEncode>, MtfModel& m,
                                     const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    mtfEncode128<Neon16>(m, in, out, count);
}

template <>
template <>
void LevelKernels<Level::Neon>::code(TransformTag<Transform::MtfDecode>, MtfModel& m,
                                     const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    mtfDecode128<Level128<Neon16>>(m, in, out, count);
}

} // namespace byterank
