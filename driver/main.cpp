// byterank MODE INFILE OUTFILE: a byte-rank transform of one file into another.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/byterank.h"
#include "frame/shadow_stack.h"

namespace {

std::uint8_t inputBuffer[kInputBufferSize];
std::uint8_t outputBuffer[kOutputBufferSize];

// The output stream gets a static buffer of many blocks, so that a 4 KiB
// block write is a copy rather than a system call.
constexpr std::size_t kStreamBufferSize = std::size_t{256} * 1024;
char outStreamBuffer[kStreamBufferSize];

MtfDecodeRecords mtfDecodeRecords;
MtfEncodeRecords mtfEncodeRecords;
ScaledEncodeRecords scaledEncodeRecords;
ScaledDecodeRecords scaledDecodeRecords;

// A build for tests can cap the level, to run a lower one on this host.
#ifndef BYTERANK_ISA_CAP
#define BYTERANK_ISA_CAP IsaAvx512
#endif

constexpr int kFailure = 2;

// Neither the message nor closing the input can fail in a way worth
// reporting: there is nowhere left to report to, and the input was only read.
int fail(const char* path, int error) {
    (void)std::fprintf(stderr, "byterank: %s: %s\n", path, std::strerror(error));
    return kFailure;
}

// A failed stream call need not set errno: a short write has no reason of its
// own. errno is cleared before each call, and a failure without one counts as
// an I/O error, never as success.
int streamError() {
    return errno != 0 ? errno : EIO;
}

struct Streams {
    std::FILE* in;
    std::FILE* out;
    const char* inPath;
    const char* outPath;
};

// The one call site of resume() for this record. Between two calls it does a
// single read or write, well within the frame's stack reserve; messages are
// printed only after the loop, when the record is never resumed again.
template <class Frame> __attribute__((noinline)) int pump(Frame& frame, const Streams& s) {
    frame.model.init();
    frame.begin(outputBuffer, kOutputBufferSize);
    int readError = 0;
    int writeError = 0;
    for (;;) {
        if (frame.resume() == NeedInput) {
            errno = 0;
            const std::size_t got = std::fread(inputBuffer, 1, kInputBufferSize, s.in);
            if (got == 0) {
                if (std::ferror(s.in))
                    readError = streamError();
                break;
            }
            frame.setInput(inputBuffer, got);
        } else {
            errno = 0;
            if (std::fwrite(outputBuffer, 1, kOutputBufferSize, s.out) != kOutputBufferSize) {
                writeError = streamError();
                break;
            }
            frame.setOutput(outputBuffer, kOutputBufferSize);
        }
    }
    if (writeError == 0) {
        const auto pending = static_cast<std::size_t>(frame.outCursor - outputBuffer);
        errno = 0;
        if (std::fwrite(outputBuffer, 1, pending, s.out) != pending)
            writeError = streamError();
    }
    (void)std::fclose(s.in);
    errno = 0;
    if (std::fclose(s.out) != 0 && writeError == 0)
        writeError = streamError();
    if (readError != 0)
        return fail(s.inPath, readError);
    if (writeError != 0)
        return fail(s.outPath, writeError);
    return 0;
}

template <class Records> int pumpBest(Records& records, const Streams& s) {
#if defined(__x86_64__)
    const Isa isa = hostIsa() < BYTERANK_ISA_CAP ? hostIsa() : BYTERANK_ISA_CAP;
    if (isa == IsaAvx512)
        return pump(records.avx512, s);
    if (isa == IsaAvx2)
        return pump(records.avx2, s);
#endif
    return pump(records.portable, s);
}

bool sameRegularFile(const struct stat& in, const char* outPath) {
    struct stat out;
    return S_ISREG(in.st_mode) && stat(outPath, &out) == 0 && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return 1;
    // Refused before any file is touched: a shadow stack would kill the run mid-stream.
    if (shadowStackEnabled()) {
        (void)std::fputs("byterank: cannot run with a shadow stack enabled\n", stderr);
        return kFailure;
    }
    Streams s{};
    s.inPath = argv[2];
    s.outPath = argv[3];
    s.in = std::fopen(s.inPath, "rb");
    if (s.in == nullptr)
        return fail(s.inPath, errno);
    // Both checks come before the output is opened, since opening truncates it:
    // a folder opens but cannot be read, and the same file would lose its data.
    struct stat inStat;
    if (fstat(fileno(s.in), &inStat) == 0 && S_ISDIR(inStat.st_mode)) {
        (void)std::fclose(s.in);
        return fail(s.inPath, EISDIR);
    }
    if (sameRegularFile(inStat, s.outPath)) {
        (void)std::fclose(s.in);
        (void)std::fprintf(stderr, "byterank: %s: is the same file as %s\n", s.outPath, s.inPath);
        return kFailure;
    }
    s.out = std::fopen(s.outPath, "wb");
    if (s.out == nullptr) {
        const int error = errno;
        (void)std::fclose(s.in);
        return fail(s.outPath, error);
    }
    (void)std::setvbuf(s.out, outStreamBuffer, _IOFBF, sizeof outStreamBuffer);
    // Reads of a whole input block bypass the stream's buffer.
    (void)std::setvbuf(s.in, nullptr, _IONBF, 0);
    switch (selectTransform(argv[1])) {
    case 1:
        return pumpBest(mtfEncodeRecords, s);
    case 2:
        return pumpBest(scaledEncodeRecords, s);
    case 3:
        return pumpBest(scaledDecodeRecords, s);
    default:
        return pumpBest(mtfDecodeRecords, s);
    }
}
