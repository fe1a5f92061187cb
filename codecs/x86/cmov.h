// SPDX-License-Identifier: MIT
// The branch-free select of the distance-scaled body on x86-64.
#pragma once

#include <cstdint>

namespace byterank {
// Local to each file that includes it, like the rest of a level's primitives.
namespace { // NOLINT(cert-dcl59-cpp)

struct CmovSelect {
    // a if x < limit, else b. Which one is a guess no predictor makes well,
    // and on the chain from byte to byte: a conditional move, not a branch.
    static unsigned pickBelow(std::uint32_t x, std::uint32_t limit, unsigned a, unsigned b) {
        asm("cmp %[limit], %[x]\n\tcmovb %[a], %[b]"
            : [b] "+r"(b)
            : [x] "r"(x), [limit] "r"(limit), [a] "r"(a)
            : "cc");
        return b;
    }
};

} // namespace
} // namespace byterank
