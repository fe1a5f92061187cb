// SPDX-License-Identifier: MIT
// Sse4 variants of the move-to-front operations: generic/mtf128.h over this
// level's 16-byte operations.
#include "../levels.h"
#include "features.h"

// Forwards the Sse4 level's encode and decode to shared 128-bit templates, passing model, buffers
// and count through unchanged. The target attribute enables the instruction set function by
// function, whatever the file's own compiler flags.
#define TARGET __attribute__((target(BYTERANK_SSE4_FEATURES)))

#include "../generic/mtf128.h"
#include "sse4.h"

namespace byterank {

// The first template<> fixes the level, the second specializes the member template for this tag.
template <>
template <>
TARGET void LevelKernels<Level::Sse4>::code(TransformTag<Transform::MtfEncode>, MtfModel& m,
                                            const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    mtfEncode128<Vec16>(m, in, out, count);
}

template <>
template <>
TARGET void LevelKernels<Level::Sse4>::code(TransformTag<Transform::MtfDecode>, MtfModel& m,
                                            const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    // Instantiated with Sse4, where the encoder takes the vector type Vec16.
    mtfDecode128<Sse4>(m, in, out, count);
}

} // namespace byterank
