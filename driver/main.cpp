// SPDX-License-Identifier: MIT
// byterank MODE INFILE OUTFILE: a byte-rank transform of one file into another.
#include <csignal>
#include <cstdio>

#include "../byterank.hpp"
#include "../codecs/transforms.h"
#include "../frame/shadow_stack.h"
#include "../frame/stack.h"
#include "../frame/stream_coroutine.h"
#include "driver.h"
#include "files.h"
#include "messages.h"

namespace {

using namespace byterank;

std::uint8_t inputBuffer[kInputBufferSize];
std::uint8_t outputBuffer[kOutputBufferSize];

Files files;

// The one record, zero until the run starts it; its coder runs the kernel the
// library chose for this CPU.
StreamCoroutine<Coder> record{};

// The one call site of resume(). Between two calls it does a single read or
// write, well within the frame's stack reserve; what changes lives in the
// static file record, and messages are printed only after the loop, when the
// record is never resumed again.
__attribute__((noinline)) int pump(StreamCoroutine<Coder>& frame, Files& f) {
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

// The stack limit leaves room for the run below this frame, or says why not.
bool stackRoom() {
    const StackRoom room = makeStackRoom();
    if (!room.enough)
        report()
            .put("stack limit of ")
            .number(room.limit / 1024)
            .put(" KiB is below the ")
            .number(room.need / 1024)
            .put(" KiB this program needs")
            .send();
    return room.enough;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return kUsageStatus;
    // A file-size limit then fails the write with "File too large", which is
    // reported, instead of killing the program without a word.
    (void)std::signal(SIGXFSZ, SIG_IGN);
    // Refused before any file is touched: a shadow stack would kill the run mid-stream.
    if (shadowStackEnabled()) {
        report().put("cannot run with a shadow stack enabled").send();
        return kFailureStatus;
    }
    // Both come before OUTFILE is opened, which truncates it.
    if (!stackRoom() || !openFiles(files, argv[2], argv[3]))
        return kFailureStatus;
    record.coder = Coder(transformForMode(argv[1]));
    return pump(record, files);
}
