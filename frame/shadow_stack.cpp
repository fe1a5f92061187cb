// SPDX-License-Identifier: MIT
#include "shadow_stack.h"

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace byterank {

namespace {

// From the kernel's interface headers, which older C libraries lack.
#if defined(__x86_64__)
constexpr long kArchShstkStatus = 0x5005;
constexpr unsigned long kArchShstkShstk = 1;
#elif defined(__aarch64__)
constexpr int kPrGetShadowStackStatus = 74;
constexpr unsigned long kPrShadowStackEnable = 1;
#endif

} // namespace

bool shadowStackEnabled() noexcept {
#if defined(__linux__) && defined(__x86_64__)
    // Through syscall() rather than the instruction, so that a test can answer in its place.
    unsigned long features = 0;
    if (syscall(SYS_arch_prctl, kArchShstkStatus, &features) != 0)
        return false;
    return (features & kArchShstkShstk) != 0;
#elif defined(__linux__) && defined(__aarch64__)
    unsigned long status = 0;
    if (prctl(kPrGetShadowStackStatus, &status, 0UL, 0UL, 0UL) != 0)
        return false;
    return (status & kPrShadowStackEnable) != 0;
#else
    return false;
#endif
}

} // namespace byterank
