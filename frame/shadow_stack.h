// SPDX-License-Identifier: MIT
// Whether this thread runs with a hardware shadow stack.
#pragma once

#include "../codecs/export.h"

namespace byterank {

// True when the kernel reports a shadow stack enabled for the calling thread
// (x86-64 CET, AArch64 Guarded Control Stack). The frame's jumps into deeper
// stack contexts break a shadow stack, which kills the program at the first
// continuation: a program that embeds the frame refuses to start instead.
// False where the kernel cannot tell; such a kernel cannot enable one either.
BYTERANK_API bool shadowStackEnabled() noexcept;

} // namespace byterank
