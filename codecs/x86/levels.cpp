// SPDX-License-Identifier: MIT
// The x86-64 levels, lowest first, each with the features its kernels are
// compiled for: a level runs where the CPU has all of them.
#include "../levels.h"

#include "cpu_features.h"
#include "kernels.h"

namespace byterank {

namespace {

// Read afresh for each level: detection runs once per process (levels.cpp
// keeps its verdict), and a shared copy would be a race between threads.
bool runsOnThisCpu(const LevelInfo& level) {
    return CpuFeatures::read().has(level.features);
}

constexpr Kernels kSse4 = kernelsOf<X86Kernels<Sse4Level>>();
constexpr Kernels kAvx2 = kernelsOf<X86Kernels<Avx2Level>>();
constexpr Kernels kAvx512 = kernelsOf<X86Kernels<Avx512Level>>();

constexpr LevelInfo kRows[] = {
    {Level::Portable, "portable", "", runsOnThisCpu, &kPortableKernels},
    {Level::Sse4, "sse4", BYTERANK_SSE4_FEATURES, runsOnThisCpu, &kSse4},
    {Level::Avx2, "avx2", BYTERANK_AVX2_FEATURES, runsOnThisCpu, &kAvx2},
    {Level::Avx512, "avx512", BYTERANK_AVX512_FEATURES, runsOnThisCpu, &kAvx512},
};

} // namespace

const LevelTable kLevels{kRows, sizeof kRows / sizeof kRows[0]};

} // namespace byterank
