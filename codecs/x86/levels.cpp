// SPDX-License-Identifier: MIT
// The x86-64 levels, lowest first, each with the features its kernels are
// compiled for: a level runs where the CPU has all of them.
#include "../levels.h"

#include "cpu_features.h"
#include "features.h"
#include "scaled_fronts.h"

namespace byterank {

namespace {

// Read afresh for each level: detection runs once per process (levels.cpp
// keeps its verdict), and a shared copy would be a race between threads.
bool runsOnThisCpu(const LevelInfo& level) {
    return CpuFeatures::read().has(level.features);
}

constexpr Kernels kSse4 = kernelsOf<LevelKernels<Level::Sse4>>();
constexpr Kernels kAvx2 = kernelsOf<LevelKernels<Level::Avx2>>();
constexpr Kernels kAvx512 = kernelsOf<LevelKernels<Level::Avx512>>();

// On Intel's cores (core kind 1) the 16-byte move-to-front encoder and
// distance-scaled decoder, in legacy SSE form, are the faster: they lean on
// variable byte blends, one micro-operation there against two or three in
// VEX form.
constexpr Kernels kAvx2OnIntel =
    withKernel(withKernel(kAvx2, Transform::MtfEncode, kSse4), Transform::ScaledDecode, kSse4);
// The avx512 decoder takes the avx2 level's front for small positions on
// AMD's cores, its own on Intel's (scaled_fronts.h).
constexpr Kernels kAvx512OnIntel = withKernel(withKernel(kAvx512, Transform::MtfEncode, kSse4),
                                              Transform::ScaledDecode, &scaledDecodeAvx512OwnFront);

constexpr LevelInfo kRows[] = {
    {Level::Portable, "portable", "", runsOnThisCpu, {&kPortableKernels, &kPortableKernels}},
    {Level::Sse4, "sse4", BYTERANK_SSE4_FEATURES, runsOnThisCpu, {&kSse4, &kSse4}},
    {Level::Avx2, "avx2", BYTERANK_AVX2_FEATURES, runsOnThisCpu, {&kAvx2, &kAvx2OnIntel}},
    {Level::Avx512, "avx512", BYTERANK_AVX512_FEATURES, runsOnThisCpu, {&kAvx512, &kAvx512OnIntel}},
};

} // namespace

const LevelTable kLevels{kRows, sizeof kRows / sizeof kRows[0]};

int coreKind() noexcept {
    return intelCores() ? 1 : 0;
}

} // namespace byterank
