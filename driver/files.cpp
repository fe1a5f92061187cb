// The driver's files and messages; see files.h.
#include "driver/files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/auxv.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <byterank/frame/stream_coroutine.h>

#include "driver/byterank.h"

namespace {

std::uint8_t writeBuffer[kWriteBufferSize];

// A message is gathered here and written with one call, so that a line from
// this process is not split by others writing to the same place.
struct Line {
    char text[4096];
    std::size_t size;
};
Line line;

// A message that cannot be written has nowhere left to be reported.
void flushLine() {
    (void)std::fwrite(line.text, 1, line.size, stderr);
    line.size = 0;
}

void put(char c) {
    if (line.size == sizeof line.text)
        flushLine();
    line.text[line.size++] = c;
}

void putText(const char* s) {
    while (*s != '\0')
        put(*s++);
}

void putNumber(unsigned long long n) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0)
        put(digits[--count]);
}

// Control characters escaped as `ls -b` shows them, so that a name with a
// newline or a terminal escape still prints as one harmless line.
void putName(const char* name) {
    static const char kLetters[] = "abtnvfr"; // escapes of bytes 7 to 13
    for (; *name != '\0'; ++name) {
        const auto c = static_cast<unsigned char>(*name);
        if (c >= 0x20 && c != 0x7f) {
            put(*name);
            continue;
        }
        put('\\');
        if (c >= 7 && c <= 13) {
            put(kLetters[c - 7]);
        } else {
            put(static_cast<char>('0' + (c >> 6)));
            put(static_cast<char>('0' + ((c >> 3) & 7)));
            put(static_cast<char>('0' + (c & 7)));
        }
    }
}

void endLine() {
    put('\n');
    flushLine();
}

// INFILE and OUTFILE names that stand for descriptors 0 and 1. Reopening
// them by name would truncate a file that descriptor 1 appends to, and read
// descriptor 0's file from its start rather than from its offset.
bool namesStream(const char* path, int fd) {
    static const char* const kNames[2][3] = {{"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"},
                                             {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}};
    for (const char* name : kNames[fd])
        if (std::strcmp(path, name) == 0)
            return true;
    return false;
}

// A regular file would be truncated before it is read; a FIFO would wait on
// itself. A character device such as /dev/null may well be both.
bool sameFile(const struct stat& in, const struct stat& out) {
    return (S_ISREG(in.st_mode) || S_ISFIFO(in.st_mode)) && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
}

int errnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

// The stack from its top down to here, plus what the run needs below main.
// The process's arguments and environment lie at the top and count towards
// the limit as well.
__attribute__((noinline)) std::size_t stackNeed() {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    std::uintptr_t top = here;
#if defined(__linux__)
    // The program's name is the last thing the kernel places on the stack.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the auxiliary vector holds addresses as numbers
    if (const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN))) {
        const auto end = reinterpret_cast<std::uintptr_t>(name + std::strlen(name) + 1);
        if (end > top)
            top = end;
    }
#endif
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t need = top - here + byterank::kCodecStackNeed + page - 1;
    return static_cast<std::size_t>(need - need % page);
}

bool refuse(const char* path, int error) {
    (void)fail(path, error);
    return false;
}

} // namespace

int fail(const char* path, int error) {
    putText("byterank: ");
    putName(path);
    putText(": ");
    putText(std::strerror(error));
    endLine();
    return kFailureStatus;
}

bool reserveStack() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0)
        return true; // nothing known, nothing to mend
    const std::size_t need = stackNeed();
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= need)
        return true;
    rlim_t shown = limit.rlim_max;
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= need) {
        shown = limit.rlim_cur;
        limit.rlim_cur = need;
        if (setrlimit(RLIMIT_STACK, &limit) == 0)
            return true;
    }
    putText("byterank: stack limit of ");
    putNumber(shown / 1024);
    putText(" KiB is below the ");
    putNumber(need / 1024);
    putText(" KiB this program needs");
    endLine();
    return false;
}

bool openFiles(Files& files, const char* inPath, const char* outPath) {
    files = Files{-1, -1, inPath, outPath, 0, 0, 0};
    const bool inIsStream = namesStream(inPath, 0);
    const bool outIsStream = namesStream(outPath, 1);
    // Both names are looked at before either is opened: opening OUTFILE
    // truncates it, and opening a FIFO waits for its other end.
    struct stat inStat;
    if ((inIsStream ? fstat(0, &inStat) : stat(inPath, &inStat)) != 0)
        return refuse(inPath, errno);
    if (S_ISDIR(inStat.st_mode))
        return refuse(inPath, EISDIR);
    struct stat outStat;
    const bool outExists = (outIsStream ? fstat(1, &outStat) : stat(outPath, &outStat)) == 0;
    if (!outExists && outIsStream)
        return refuse(outPath, errno);
    if (outExists && sameFile(inStat, outStat)) {
        putText("byterank: ");
        putName(outPath);
        putText(": is the same file as ");
        putName(inPath);
        endLine();
        return false;
    }
    files.in = inIsStream ? 0 : open(inPath, O_RDONLY);
    if (files.in < 0)
        return refuse(inPath, errno);
    files.out = outIsStream ? 1 : open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (files.out < 0) {
        const int error = errno;
        (void)close(files.in);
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
        if (errno != EINTR) {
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
            if (errno == EINTR)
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
    // The input was only read: its close has nothing to report.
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
    return 0;
}
