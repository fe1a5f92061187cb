// SPDX-License-Identifier: MIT
// The AArch64 levels, lowest first. Advanced SIMD is part of the base
// architecture: every AArch64 CPU runs the neon level.
#include "../levels.h"

namespace byterank {

namespace {

bool always(const LevelInfo& /*level*/) {
    return true;
}

constexpr Kernels kNeon = kernelsOf<LevelKernels<Level::Neon>>();

constexpr LevelInfo kRows[] = {
    {Level::Portable, "portable", "", always, {&kPortableKernels, &kPortableKernels}},
    {Level::Neon, "neon", "", always, {&kNeon, &kNeon}},
};

} // namespace

const LevelTable kLevels{kRows, sizeof kRows / sizeof kRows[0]};

// One kind of core: the choices between levels' kernels are x86-64's.
int coreKind() noexcept {
    return 0;
}

} // namespace byterank
