// SPDX-License-Identifier: MIT
// LD_PRELOAD shim that injects one file fault into the program it is loaded
// into, leaving the program's own code as it is. Set by the environment:
//   BYTERANK_FAULT     read-eio       reads fail with EIO from the offset on
//                      read-eintr     the read at the offset fails once with EINTR
//                      read-unlink    the input is unlinked at the offset
//                      read-truncate  the input is truncated to the offset
//                                     when the reader gets there
//                      write-enospc   the write that holds the offset stores
//                                     the bytes before it and returns their
//                                     count; from then on writes fail with ENOSPC
//                      write-eio      as write-enospc, but with EIO
//                      write-zero     as write-enospc, but writes return 0
//                      write-short    the write that holds the offset stores
//                                     the bytes before it (at least one) and
//                                     returns their count; later writes work
//                      write-eintr    the write that holds the offset fails
//                                     once with EINTR, storing nothing
//                      shadow-stack   the kernel reports a shadow stack
//                                     enabled (no file fault)
//   BYTERANK_FAULT_AT  the byte offset in the file
//   BYTERANK_FAULT_LOG a file to which a line is appended when the fault
//                      strikes, so that a test can tell a fault that struck
//                      from one that never reached the program's calls; it
//                      ends with the descriptor of the file
// A read-* fault applies to the first file opened for reading, a write-*
// fault to the first one opened for writing. Reads stop short at the offset,
// so that a read fault strikes exactly there.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
// Fortified headers define read() and open() inline; this file defines them.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct FaultFile {
    int fd;
    std::uint64_t offset;
    char path[4096];
    bool struck;
};

FaultFile input{-1, 0, {}, false};
FaultFile output{-1, 0, {}, false};

const char* fault() {
    const char* f = std::getenv("BYTERANK_FAULT");
    return f ? f : "";
}

std::uint64_t faultAt() {
    const char* at = std::getenv("BYTERANK_FAULT_AT");
    return at ? std::strtoull(at, nullptr, 10) : 0;
}

bool is(const char* name) {
    return std::strcmp(fault(), name) == 0;
}

template <class Fn> Fn real(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using OpenFn = int (*)(const char*, int, ...);

void strike(FaultFile& f) {
    f.struck = true;
    const char* log = std::getenv("BYTERANK_FAULT_LOG");
    if (log == nullptr)
        return;
    // stdio's own open and write are internal calls, unseen by this shim.
    if (std::FILE* l = std::fopen(log, "a")) {
        std::fprintf(l, "%s at %llu on descriptor %d\n", fault(),
                     static_cast<unsigned long long>(f.offset), f.fd);
        std::fclose(l);
    }
}

int track(int fd, const char* path, int flags) {
    const bool reading = (flags & O_ACCMODE) == O_RDONLY;
    FaultFile& f = reading ? input : output;
    const bool faulty = std::strncmp(fault(), reading ? "read-" : "write-", reading ? 5 : 6) == 0;
    if (fd >= 0 && faulty && f.fd < 0) {
        f.fd = fd;
        std::snprintf(f.path, sizeof f.path, "%s", path);
    }
    return fd;
}

int openTracked(const char* name, const char* path, int flags, va_list args) {
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
    return track(real<OpenFn>(name)(path, flags, mode), path, flags);
}

ssize_t faultRead(void* buf, size_t size) {
    static const ReadFn realRead = real<ReadFn>("read");
    FaultFile& f = input;
    const std::uint64_t at = faultAt();
    if (f.offset >= at && !f.struck) {
        strike(f);
        // A fault that cannot be set up fails the read, so that the test sees it.
        if (is("read-unlink") && unlink(f.path) != 0)
            return -1;
        if (is("read-truncate") && truncate(f.path, static_cast<off_t>(at)) != 0)
            return -1;
        if (is("read-eintr")) {
            errno = EINTR;
            return -1;
        }
    }
    if (f.struck && is("read-eio")) {
        errno = EIO;
        return -1;
    }
    if (!f.struck && size > at - f.offset)
        size = static_cast<size_t>(at - f.offset);
    const ssize_t n = realRead(f.fd, buf, size);
    if (n > 0)
        f.offset += static_cast<std::uint64_t>(n);
    return n;
}

ssize_t passWrite(FaultFile& f, const void* buf, size_t size) {
    static const WriteFn realWrite = real<WriteFn>("write");
    const ssize_t n = realWrite(f.fd, buf, size);
    if (n > 0)
        f.offset += static_cast<std::uint64_t>(n);
    return n;
}

// What a write returns once the device has failed.
ssize_t failedWrite() {
    if (is("write-zero"))
        return 0;
    errno = is("write-enospc") ? ENOSPC : EIO;
    return -1;
}

ssize_t faultWrite(const void* buf, size_t size) {
    FaultFile& f = output;
    const bool lasting = !is("write-short") && !is("write-eintr");
    if (f.struck)
        return lasting ? failedWrite() : passWrite(f, buf, size);
    const std::uint64_t at = faultAt();
    if (f.offset + size <= at)
        return passWrite(f, buf, size);
    strike(f);
    if (is("write-eintr")) {
        errno = EINTR;
        return -1;
    }
    auto before = static_cast<size_t>(at - f.offset);
    if (is("write-short") && before == 0)
        before = 1;
    return before > 0 ? passWrite(f, buf, before) : failedWrite();
}

// A tracked file moved to another descriptor stays tracked.
int fcntlTracked(const char* name, int fd, int cmd, va_list args) {
    using FcntlFn = int (*)(int, int, ...);
    // Every command's argument fits a long; those that take none ignore it.
    const long arg = va_arg(args, long);
    const int result = real<FcntlFn>(name)(fd, cmd, arg);
    if (result >= 0 && (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC)) {
        if (fd == input.fd)
            input.fd = result;
        if (fd == output.fd)
            output.fd = result;
    }
    return result;
}

} // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = openTracked("open", path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = openTracked("open64", path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int fcntl(int fd, int cmd, ...) {
    va_list args;
    va_start(args, cmd);
    const int result = fcntlTracked("fcntl", fd, cmd, args);
    va_end(args);
    return result;
}

extern "C" int fcntl64(int fd, int cmd, ...) {
    va_list args;
    va_start(args, cmd);
    const int result = fcntlTracked("fcntl64", fd, cmd, args);
    va_end(args);
    return result;
}

extern "C" ssize_t read(int fd, void* buf, size_t size) {
    static const ReadFn realRead = real<ReadFn>("read");
    return fd >= 0 && fd == input.fd ? faultRead(buf, size) : realRead(fd, buf, size);
}

// A fortified program reads through this when the buffer's size is known.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the C library's name
extern "C" ssize_t __read_chk(int fd, void* buf, size_t size, size_t bufSize) {
    if (size > bufSize)
        std::abort();
    return read(fd, buf, size);
}

extern "C" ssize_t write(int fd, const void* buf, size_t size) {
    static const WriteFn realWrite = real<WriteFn>("write");
    return fd >= 0 && fd == output.fd ? faultWrite(buf, size) : realWrite(fd, buf, size);
}

// shadow-stack: the kernel's shadow-stack query answers "enabled", as on a
// machine that enforces shadow stacks.
#if defined(__x86_64__)
extern "C" long syscall(long number, ...) noexcept {
    va_list ap;
    va_start(ap, number);
    long arg[6];
    for (long& a : arg)
        a = va_arg(ap, long);
    va_end(ap);
    constexpr long kArchShstkStatus = 0x5005;
    if (is("shadow-stack") && number == SYS_arch_prctl && arg[0] == kArchShstkStatus) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the call passes its pointer as a long
        *reinterpret_cast<unsigned long*>(arg[1]) = 1;
        FaultFile query{};
        strike(query);
        return 0;
    }
    using SyscallFn = long (*)(long, ...);
    static auto realSyscall = reinterpret_cast<SyscallFn>(dlsym(RTLD_NEXT, "syscall"));
    return realSyscall(number, arg[0], arg[1], arg[2], arg[3], arg[4], arg[5]);
}
#elif defined(__aarch64__)
extern "C" int prctl(int option, ...) noexcept {
    va_list ap;
    va_start(ap, option);
    unsigned long arg[4];
    for (unsigned long& a : arg)
        a = va_arg(ap, unsigned long);
    va_end(ap);
    constexpr int kPrGetShadowStackStatus = 74;
    if (is("shadow-stack") && option == kPrGetShadowStackStatus) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the call passes its pointer as a long
        *reinterpret_cast<unsigned long*>(arg[0]) = 1;
        FaultFile query{};
        strike(query);
        return 0;
    }
    using PrctlFn = int (*)(int, ...);
    static auto realPrctl = reinterpret_cast<PrctlFn>(dlsym(RTLD_NEXT, "prctl"));
    return realPrctl(option, arg[0], arg[1], arg[2], arg[3]);
}
#endif
