// SPDX-License-Identifier: MIT
// The Sse4 level's primitives: the generic ones of a level of 16-byte
// vectors, and the conditional move. The including file defines TARGET.
#pragma once

#include "../generic/level128.h"
#include "cmov.h"
#include "vec16.h"

namespace byterank {
// Local to each file that includes it: each copy is compiled for that file's
// instruction set, and must not be merged with another at link time.
namespace { // NOLINT(cert-dcl59-cpp)

struct Sse4 : Level128<Vec16>, CmovSelect {
    using CmovSelect::pickBelow;
};

} // namespace
} // namespace byterank
