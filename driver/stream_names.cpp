// SPDX-License-Identifier: MIT
#include "stream_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

namespace {

// Folders are opened only to be compared and to resolve names from.
#if defined(O_PATH)
constexpr int kLookOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kLookOnly = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// As many links as the system follows in one name.
constexpr int kMostLinks = 40;

// The name being followed, then each link's target in turn.
char name[PATH_MAX];
char target[PATH_MAX];

// A descriptor of the lookup's own, closed when it goes out of scope.
struct Held {
    int fd;
    explicit Held(int opened) : fd(opened) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { replace(-1); }
    void replace(int opened) {
        if (fd >= 0)
            (void)close(fd);
        fd = opened;
    }
};

bool same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a folder is this process's own descriptor folder. /proc/PID/fd and
// each thread's /proc/PID/task/TID/fd list the same descriptors but are
// folders of their own. A proc folder keeps its inode number only while it is
// in use: the folder is held open while the others are looked up, and those
// that are it, or hold it, are then the same.
bool descriptorFolder(int folder) {
    struct stat at, own, threads, ownThreads, threadFds;
    if (fstat(folder, &at) != 0)
        return false;
    if (stat("/proc/self/fd", &own) == 0 && same(at, own))
        return true;
    return fstatat(folder, "../..", &threads, 0) == 0 &&
           stat("/proc/self/task", &ownThreads) == 0 && same(threads, ownThreads) &&
           fstatat(folder, "../fd", &threadFds, 0) == 0 && same(at, threadFds);
}

// A descriptor number as the system spells it: digits, no leading zero.
int number(const char* at) {
    const std::size_t length = std::strlen(at);
    if (length == 0 || (length > 1 && at[0] == '0'))
        return -1;
    long n = 0;
    for (std::size_t k = 0; k < length; ++k) {
        if (at[k] < '0' || at[k] > '9')
            return -1;
        n = n * 10 + (at[k] - '0');
        if (n > INT_MAX)
            return -1;
    }
    return static_cast<int>(n);
}

// Failures that say nothing of the name, only that the lookup could not be
// made: the name might lead anywhere.
bool lookupFailed(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

} // namespace

int inheritedDescriptor(const char* path, int& error) {
    error = 0;
    const std::size_t length = std::strlen(path);
    if (length >= sizeof name) // the system refuses it
        return -1;
    std::memcpy(name, path, length + 1);
    Held base(AT_FDCWD);
    for (int links = 0; links <= kMostLinks; ++links) {
        char* slash = std::strrchr(name, '/');
        const char* last = slash != nullptr ? slash + 1 : name;
        if (*last == '\0' || std::strcmp(last, ".") == 0 || std::strcmp(last, "..") == 0)
            return -1;
        const char* folderPath = ".";
        if (slash == name) {
            folderPath = "/";
        } else if (slash != nullptr) {
            *slash = '\0';
            folderPath = name;
        }
        // The system resolves the folder part as it would for an open, links
        // and ".." included: /dev/fd/.. is /proc/self, not /dev.
        Held folder(openat(base.fd, folderPath, kLookOnly));
        if (folder.fd < 0) {
            if (lookupFailed(errno))
                error = errno;
            return -1;
        }
        if (descriptorFolder(folder.fd))
            return number(last);
        // The last part is followed here: the system would follow a
        // descriptor's link to the file behind it, which is then opened afresh.
        const ssize_t size = readlinkat(folder.fd, last, target, sizeof target);
        if (size < 0 && lookupFailed(errno))
            error = errno;
        if (size <= 0 || static_cast<std::size_t>(size) == sizeof target)
            return -1;
        std::memcpy(name, target, static_cast<std::size_t>(size));
        name[size] = '\0';
        // A relative target starts from the link's folder. Only then is a
        // descriptor held across the step: a process left with one to spare
        // still finds /dev/stdin.
        if (name[0] == '/') {
            base.replace(AT_FDCWD);
        } else {
            base.replace(folder.fd);
            folder.fd = -1;
        }
    }
    return -1;
}
