// SPDX-License-Identifier: MIT
// The program's files; see files.h.
#include "files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "messages.h"
#include "stream_names.h"

namespace {

std::uint8_t writeBuffer[kWriteBufferSize];

int errnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

bool refuse(const char* path, int error) {
    (void)fail(path, error);
    return false;
}

bool refuseSame(const char* inPath, const char* outPath) {
    report().name(outPath).put(": is the same file as ").name(inPath).send();
    return false;
}

// Whether an inherited descriptor is open the way the run uses it (for
// reading, or for writing). A closed one is refused rather than left for an
// open below to take its number, which would make its name name that file.
bool openFor(int fd, int access) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
#if defined(O_PATH)
    if ((flags & O_PATH) != 0)
        return false;
#endif
    return (flags & O_ACCMODE) == O_RDWR || (flags & O_ACCMODE) == access;
}

// A regular file would be truncated before it is read; a FIFO would wait on
// itself. A character device such as /dev/null may well be both.
bool sameFile(const struct stat& in, const struct stat& out) {
    return (S_ISREG(in.st_mode) || S_ISFIFO(in.st_mode)) && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
}

// Opens a file on a descriptor above the standard ones, whichever of those
// are closed: a message to standard error must never land in a file.
int openAbove(const char* path, int flags) {
    const int fd = open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    (void)close(fd);
    errno = error;
    return moved;
}

void closeOwn(int fd, int inherited) {
    if (fd >= 0 && inherited < 0)
        (void)close(fd);
}

// A descriptor may be handed down non-blocking, as some runtimes hand their
// children's pipes: a call that would block fails instead, and is made again
// once the descriptor is ready, which a blocking descriptor would have waited
// for. Its flags are shared with whoever else holds it, so they stay as they
// are. False, with errno set, if the wait itself fails.
bool waitedUntilReady(int fd, int error, short events) {
    if (error != EAGAIN && error != EWOULDBLOCK)
        return false;
    pollfd ready{fd, events, 0};
    for (;;) {
        if (poll(&ready, 1, -1) >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

bool openFiles(Files& files, const char* inPath, const char* outPath) {
    files = Files{-1, -1, inPath, outPath, 0, 0, 0};
    int lookupError = 0;
    const int inFd = inheritedDescriptor(inPath, lookupError);
    if (lookupError != 0)
        return refuse(inPath, lookupError);
    const int outFd = inheritedDescriptor(outPath, lookupError);
    if (lookupError != 0)
        return refuse(outPath, lookupError);
    if (inFd >= 0 && !openFor(inFd, O_RDONLY))
        return refuse(inPath, EBADF);
    if (outFd >= 0 && !openFor(outFd, O_WRONLY))
        return refuse(outPath, EBADF);
    // Both names are looked at before either is opened: opening a FIFO waits
    // for its other end, which would be this program if it is both.
    struct stat inStat;
    if ((inFd >= 0 ? fstat(inFd, &inStat) : stat(inPath, &inStat)) != 0)
        return refuse(inPath, errno);
    if (S_ISDIR(inStat.st_mode))
        return refuse(inPath, EISDIR);
    struct stat outStat;
    const bool outExists = (outFd >= 0 ? fstat(outFd, &outStat) : stat(outPath, &outStat)) == 0;
    // Only a missing OUTFILE is left for the open to create, which names some
    // refusals wrongly: "file/" is not a folder, yet such an open says it is.
    if (!outExists && errno != ENOENT)
        return refuse(outPath, errno);
    if (outExists && sameFile(inStat, outStat))
        return refuseSame(inPath, outPath);

    files.in = inFd >= 0 ? inFd : openAbove(inPath, O_RDONLY);
    if (files.in < 0 || fstat(files.in, &inStat) != 0) {
        const int error = errno;
        closeOwn(files.in, inFd);
        return refuse(inPath, error);
    }
    if (S_ISDIR(inStat.st_mode)) {
        closeOwn(files.in, inFd);
        return refuse(inPath, EISDIR);
    }
    // Not truncated on opening: the open files, not their names, settle
    // whether OUTFILE is INFILE (the names may have changed since).
    files.out = outFd >= 0 ? outFd : openAbove(outPath, O_WRONLY | O_CREAT);
    if (files.out < 0 || fstat(files.out, &outStat) != 0) {
        const int error = errno;
        closeOwn(files.out, outFd);
        closeOwn(files.in, inFd);
        return refuse(outPath, error);
    }
    if (sameFile(inStat, outStat)) {
        closeOwn(files.out, outFd);
        closeOwn(files.in, inFd);
        return refuseSame(inPath, outPath);
    }
    // An inherited descriptor is written at its offset as it is.
    if (outFd < 0 && S_ISREG(outStat.st_mode) && ftruncate(files.out, 0) != 0) {
        const int error = errno;
        closeOwn(files.out, outFd);
        closeOwn(files.in, inFd);
        return refuse(outPath, error);
    }
    return true;
}

std::size_t readBlock(Files& files, std::uint8_t* buffer, std::size_t size) {
    for (;;) {
        errno = 0;
        const ssize_t got = read(files.in, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR && !waitedUntilReady(files.in, errno, POLLIN)) {
            files.readError = errnoOr(EIO);
            return 0;
        }
    }
}

namespace {

// A write that stores nothing would be retried forever: it counts as a full
// device, as it does for other tools.
int writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        errno = 0;
        const ssize_t put = write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR || waitedUntilReady(fd, errno, POLLOUT))
                continue;
            return errnoOr(EIO);
        }
        if (put == 0)
            return ENOSPC;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return 0;
}

void flushGathered(Files& files) {
    files.writeError = writeAll(files.out, writeBuffer, files.gathered);
    files.gathered = 0;
}

} // namespace

bool writeBlock(Files& files, const std::uint8_t* block, std::size_t size) {
    while (size > 0 && files.writeError == 0) {
        const std::size_t room = kWriteBufferSize - files.gathered;
        const std::size_t take = size < room ? size : room;
        std::memcpy(writeBuffer + files.gathered, block, take);
        files.gathered += take;
        block += take;
        size -= take;
        if (files.gathered == kWriteBufferSize)
            flushGathered(files);
    }
    return files.writeError == 0;
}

int closeFiles(Files& files) {
    if (files.writeError == 0 && files.gathered > 0)
        flushGathered(files);
    // The input was only read: its close has nothing to report. One
    // inherited descriptor may be both.
    if (files.in != files.out)
        (void)close(files.in);
    // A network or FUSE file may report a deferred write error only here. An
    // interrupted close has closed the descriptor all the same.
    errno = 0;
    if (close(files.out) != 0 && errno != EINTR && files.writeError == 0)
        files.writeError = errnoOr(EIO);
    if (files.readError != 0)
        return fail(files.inPath, files.readError);
    if (files.writeError != 0)
        return fail(files.outPath, files.writeError);
    return kSuccessStatus;
}
