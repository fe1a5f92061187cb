// SPDX-License-Identifier: MIT
#include "stack.h"

#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/auxv.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace byterank {

namespace {

// The most the kernel moves the start of the stack down at random below the
// strings of the arguments and environment, at each start: 8 KiB on x86-64, a
// page on AArch64.
std::uintptr_t randomShiftBound(std::uintptr_t page) {
    return page > 8192 ? page : 8192;
}

std::uintptr_t roundUp(std::uintptr_t n, std::uintptr_t page) {
    return (n + page - 1) / page * page;
}

// The length of an auxiliary vector string with its terminating zero, or 0.
std::uintptr_t auxString(unsigned long type) {
#if defined(__linux__)
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the auxiliary vector holds addresses as numbers
    if (const auto* s = reinterpret_cast<const char*>(getauxval(type)))
        return std::strlen(s) + 1;
#else
    (void)type;
#endif
    return 0;
}

// From the top of the stack down to here, with the random shift counted at
// its most. The kernel lays out, from the top down: the program's file name,
// the environment and argument strings (argv[0] lowest), a random shift, the
// platform names and 16 random bytes (AT_RANDOM), the tables of pointers,
// then the start-up code's frames down to here. Only the shift changes from
// one start to the next.
__attribute__((noinline)) std::uintptr_t stackBound(std::uintptr_t page) {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#if defined(__linux__) && defined(__GLIBC__)
    const auto execName = getauxval(AT_EXECFN);
    const auto randomBytes = getauxval(AT_RANDOM);
    const auto lowestString = reinterpret_cast<std::uintptr_t>(program_invocation_name);
    if (execName != 0 && randomBytes != 0 && lowestString > randomBytes && randomBytes > here) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): addresses held as numbers
        const auto* name = reinterpret_cast<const char*>(execName);
        const std::uintptr_t top = roundUp(execName + std::strlen(name) + 1, page);
        if (top > lowestString) {
            // Alignment to 16 before the platform names and before the pointers.
            const std::uintptr_t shift = randomShiftBound(page) + 16 + auxString(AT_PLATFORM) +
                                         auxString(AT_BASE_PLATFORM) + 16 + 16;
            return (top - lowestString) + shift + (randomBytes - here);
        }
    }
#endif
    // Elsewhere the top is not known: this frame, and a page's margin.
    return page;
}

} // namespace

StackRoom makeStackRoom() noexcept {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::size_t need = roundUp(stackBound(page) + kCodecStackNeed, page);
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0)
        return {true, need, 0}; // nothing known, nothing to mend
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= need)
        return {true, need, 0};
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= need) {
        const rlim_t soft = limit.rlim_cur;
        limit.rlim_cur = need;
        if (setrlimit(RLIMIT_STACK, &limit) == 0)
            return {true, need, 0};
        return {false, need, static_cast<std::size_t>(soft)};
    }
    return {false, need, static_cast<std::size_t>(limit.rlim_max)};
}

} // namespace byterank
