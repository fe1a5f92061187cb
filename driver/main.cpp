// byterank MODE INFILE OUTFILE: a byte-rank transform of one file into another.
#include "driver/byterank.h"
#include "driver/files.h"

namespace {

std::uint8_t inputBuffer[kInputBufferSize];
std::uint8_t outputBuffer[kOutputBufferSize];

Files files;

MtfDecodeRecords mtfDecodeRecords;
MtfEncodeRecords mtfEncodeRecords;
ScaledEncodeRecords scaledEncodeRecords;
ScaledDecodeRecords scaledDecodeRecords;

// A build for tests can cap the level, to run a lower one on this host.
#ifndef BYTERANK_ISA_CAP
#define BYTERANK_ISA_CAP IsaAvx512
#endif

// The one call site of resume() for this record. Between two calls it does a
// single read or write, well within the frame's stack reserve; what changes
// lives in the static file record, and messages are printed only after the
// loop, when the record is never resumed again.
template <class Frame> __attribute__((noinline)) int pump(Frame& frame, Files& f) {
    frame.model.init();
    frame.begin(outputBuffer, kOutputBufferSize);
    for (;;) {
        if (frame.resume() == NeedInput) {
            const std::size_t got = readBlock(f, inputBuffer, kInputBufferSize);
            if (got == 0)
                break;
            frame.setInput(inputBuffer, got);
        } else {
            if (!writeBlock(f, outputBuffer, kOutputBufferSize))
                break;
            frame.setOutput(outputBuffer, kOutputBufferSize);
        }
    }
    (void)writeBlock(f, outputBuffer, static_cast<std::size_t>(frame.outCursor - outputBuffer));
    return closeFiles(f);
}

template <class Records> int pumpBest(Records& records, Files& f) {
#if defined(__x86_64__)
    const Isa isa = hostIsa() < BYTERANK_ISA_CAP ? hostIsa() : BYTERANK_ISA_CAP;
    if (isa == IsaAvx512)
        return pump(records.avx512, f);
    if (isa == IsaAvx2)
        return pump(records.avx2, f);
#endif
    return pump(records.portable, f);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return 1;
    // Both come before OUTFILE is opened, which truncates it.
    if (!reserveStack() || !openFiles(files, argv[2], argv[3]))
        return kFailure;
    switch (selectTransform(argv[1])) {
    case 1:
        return pumpBest(mtfEncodeRecords, files);
    case 2:
        return pumpBest(scaledEncodeRecords, files);
    case 3:
        return pumpBest(scaledDecodeRecords, files);
    default:
        return pumpBest(mtfDecodeRecords, files);
    }
}
