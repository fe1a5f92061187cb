// SPDX-License-Identifier: MIT
// The level table of architectures without kernels of their own.
#include "levels.h"

namespace byterank {

namespace {

bool always(const LevelInfo& /*level*/) {
    return true;
}

constexpr LevelInfo kRows[] = {
    {Level::Portable, "portable", "", always, {&kPortableKernels, &kPortableKernels}}};

} // namespace

const LevelTable kLevels{kRows, 1};

int coreKind() noexcept {
    return 0;
}

} // namespace byterank
