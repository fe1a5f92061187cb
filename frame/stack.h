// SPDX-License-Identifier: MIT
// The stack a run of the frame needs, and the process's limit on it.
#pragma once

#include <cstddef>

#include "../codecs/export.h"

namespace byterank {

// The gap the frame's first resume() leaves between the driver and the loop.
inline constexpr std::size_t kCodecStackReserve = 65536;

// What a run needs below the driver's entry point: the reserve, the loop's
// frames and the driver's own. 68 KiB were measured in optimised, -O0 and
// sanitizer builds; the rest is margin for builds not tried.
inline constexpr std::size_t kCodecStackNeed = std::size_t{128} * 1024;

struct StackRoom {
    bool enough;       // the limit leaves room, after raising the soft limit if need be
    std::size_t need;  // the bound on what this process's stack takes, in bytes
    std::size_t limit; // the limit that is too low, when not enough
};

// Makes sure the stack limit leaves room for a run of the frame below the
// caller's frame, raising the soft limit if the hard one allows. need bounds
// the whole stack a run takes: from its top, where the kernel put the
// arguments and environment, down to the caller, plus kCodecStackNeed. It
// holds however the kernel placed the stack at this start, so the same
// command line and environment get the same figure on every run.
BYTERANK_API StackRoom makeStackRoom() noexcept;

} // namespace byterank
