// SPDX-License-Identifier: MIT
// The AArch64 levels, lowest first. Advanced SIMD is part of the base
// architecture: every AArch64 CPU runs the neon level.
#include "../levels.h"

#include "kernels.h"

namespace byterank {

namespace {

bool always(const LevelInfo& /*level*/) {
    return true;
}

constexpr Kernels kNeon = kernelsOf<ArmKernels<NeonLevel>>();

constexpr LevelInfo kRows[] = {
    {Level::Portable, "portable", "", always, &kPortableKernels},
    {Level::Neon, "neon", "", always, &kNeon},
};

} // namespace

const LevelTable kLevels{kRows, sizeof kRows / sizeof kRows[0]};

} // namespace byterank
