// SPDX-License-Identifier: MIT
// The x86-64 levels' kernels, as the level table (levels.cpp) lists them,
// and the instruction sets each level's kernels are compiled for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../transforms.h"

// The kernels' target attributes and the CPU detection both read these
// strings, so a level runs only where every feature it was built for is
// present.
#define BYTERANK_SSE4_FEATURES "ssse3,sse4.1,popcnt"
#define BYTERANK_AVX2_FEATURES "avx2,bmi,bmi2,popcnt,lzcnt"
#define BYTERANK_AVX512_FEATURES BYTERANK_AVX2_FEATURES ",avx512f,avx512bw,avx512vl,avx512vbmi"

namespace byterank {

// The kernels of one level, each defined in the level's files (mtf_LEVEL.cpp,
// scaled_LEVEL.cpp) for its tag type.
template <class Level> struct X86Kernels {
    static void code(TransformTag<Transform::MtfEncode>, MtfModel& m, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t count);
    static void code(TransformTag<Transform::MtfDecode>, MtfModel& m, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t count);
    static void code(TransformTag<Transform::ScaledEncode>, ScaledModel& m, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t count);
    static void code(TransformTag<Transform::ScaledDecode>, ScaledModel& m, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t count);
};

struct Sse4Level;
struct Avx2Level;
struct Avx512Level;

} // namespace byterank
