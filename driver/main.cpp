// byterank MODE INFILE OUTFILE: a byte-rank transform of one file into another.
#include <byterank/frame/shadow_stack.h>
#include <byterank/frame/transform_records.h>

#include <cstdio>

#include "driver/byterank.h"
#include "driver/files.h"

namespace {

using namespace byterank;

std::uint8_t inputBuffer[kInputBufferSize];
std::uint8_t outputBuffer[kOutputBufferSize];

Files files;

// One record per transform and level, zero until its run starts it.
template <Transform T> TransformRecords<T> records;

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

// Runs the record of that transform at the level this CPU runs best.
int pumpTransform(Transform transform, Files& f) {
    return withTransform(transform, [&](auto tag) {
        return records<tag.value>.withLevel(activeLevel(),
                                            [&](auto& frame) { return pump(frame, f); });
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return kUsageStatus;
    // Refused before any file is touched: a shadow stack would kill the run mid-stream.
    if (shadowStackEnabled()) {
        (void)std::fputs("byterank: cannot run with a shadow stack enabled\n", stderr);
        return kFailureStatus;
    }
    // Both come before OUTFILE is opened, which truncates it.
    if (!reserveStack() || !openFiles(files, argv[2], argv[3]))
        return kFailureStatus;
    return pumpTransform(transformForMode(argv[1]), files);
}
