// LD_PRELOAD shim that injects one file fault into the program it is loaded
// into, leaving the program's own code as it is. Set by the environment:
//   BYTERANK_FAULT     read-eio       reads fail with EIO from the offset on
//                      read-unlink    the input is unlinked at the offset
//                      read-truncate  the input is truncated to the offset
//                                     when the reader gets there
//                      write-short    a write stores the bytes up to the offset
//                                     and returns a short count, errno 0;
//                                     later writes store nothing
//                      write-enospc   as write-short, but with errno ENOSPC
//                      write-eio      as write-short, but with errno EIO
//                      shadow-stack   the kernel reports a shadow stack
//                                     enabled (no file fault)
//   BYTERANK_FAULT_AT  the byte offset in the file
// A read-* fault applies to the stream opened for reading, a write-* fault to
// the one opened for writing. Such a stream is a cookie stream over the real
// file: stdio above the shim behaves as it does on any file, only its system
// reads or writes see the fault.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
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
    std::FILE* real;
    int fd;
    std::uint64_t offset;
    char path[4096];
    bool struck;
};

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

ssize_t faultRead(void* cookie, char* buf, size_t size) {
    auto* f = static_cast<FaultFile*>(cookie);
    const std::uint64_t at = faultAt();
    if (f->offset >= at && !f->struck) {
        f->struck = true;
        // A fault that cannot be set up fails the read, so that the test sees it.
        if (is("read-unlink") && unlink(f->path) != 0)
            return -1;
        if (is("read-truncate") && truncate(f->path, static_cast<off_t>(at)) != 0)
            return -1;
    }
    if (f->struck && is("read-eio")) {
        errno = EIO;
        return -1;
    }
    // Stop at the offset, so that the fault strikes exactly there.
    if (!f->struck && size > at - f->offset)
        size = static_cast<size_t>(at - f->offset);
    const ssize_t n = read(f->fd, buf, size);
    if (n > 0)
        f->offset += static_cast<std::uint64_t>(n);
    return n;
}

ssize_t faultWrite(void* cookie, const char* buf, size_t size) {
    auto* f = static_cast<FaultFile*>(cookie);
    const std::uint64_t at = faultAt();
    size_t allowed = size;
    if (f->offset + size > at)
        allowed = f->offset >= at ? 0 : static_cast<size_t>(at - f->offset);
    for (size_t done = 0; done < allowed;) {
        const ssize_t n = write(f->fd, buf + done, allowed - done);
        if (n < 0)
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<size_t>(n);
        f->offset += static_cast<std::uint64_t>(n);
    }
    if (allowed == size)
        return static_cast<ssize_t>(size);
    errno = is("write-enospc") ? ENOSPC : is("write-eio") ? EIO : 0;
    return static_cast<ssize_t>(allowed);
}

int faultClose(void* cookie) {
    auto* f = static_cast<FaultFile*>(cookie);
    const int r = std::fclose(f->real);
    std::free(f);
    return r;
}

using OpenFn = std::FILE* (*)(const char*, const char*);

std::FILE* openWithFault(const char* name, const char* path, const char* mode) {
    static OpenFn realOpen = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, name));
    std::FILE* real = realOpen(path, mode);
    const bool reading = mode[0] == 'r';
    const bool faulty = std::strncmp(fault(), reading ? "read-" : "write-", reading ? 5 : 6) == 0;
    if (real == nullptr || !faulty)
        return real;
    auto* f = static_cast<FaultFile*>(std::calloc(1, sizeof(FaultFile)));
    f->real = real;
    f->fd = fileno(real);
    std::snprintf(f->path, sizeof f->path, "%s", path);
    cookie_io_functions_t io{};
    io.read = faultRead;
    io.write = faultWrite;
    io.close = faultClose;
    return fopencookie(f, mode, io);
}

} // namespace

extern "C" std::FILE* fopen(const char* path, const char* mode) {
    return openWithFault("fopen", path, mode);
}

extern "C" std::FILE* fopen64(const char* path, const char* mode) {
    return openWithFault("fopen64", path, mode);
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
        return 0;
    }
    using PrctlFn = int (*)(int, ...);
    static auto realPrctl = reinterpret_cast<PrctlFn>(dlsym(RTLD_NEXT, "prctl"));
    return realPrctl(option, arg[0], arg[1], arg[2], arg[3]);
}
#endif
