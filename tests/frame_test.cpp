// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../byterank.hpp"
#include "../driver/driver.h"
#include "../frame/stream_coroutine.h"
#include "test_util.h"

namespace {

// Counts the bytes coded and records how deep in the stack the loop runs.
struct ProbeCoder {
    std::size_t calls;
    // Address of a frame just below the coding loop's own, or 0 until code() has run, so a test
    // can tell that the loop was reached at all.
    std::uintptr_t loopStack;
    void init() { calls = 0, loopStack = 0; }
    void code(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
};

// Kept out of line so that it has a frame of its own right below its caller's. The address then
// shows how deep the caller runs, and marks taken in two callers can be compared.
__attribute__((noinline)) std::uintptr_t stackMark() {
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

void ProbeCoder::code(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    // Adds the bytes of the run, not one per call, so the total equals the input size however the
    // frame splits the runs.
    calls += count;
    loopStack = stackMark();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = in[i] ^ 0x5Au;
}

// Uses most of the reserve, as a driver's file call might.
__attribute__((noinline)) void useDriverStack() {
    // The volatile writes can't be dropped, and one in every 64 bytes touches the whole 60 KiB,
    // overwriting whatever lies that far below the driver's frame.
    volatile char block[60 * 1024];
    for (std::size_t i = 0; i < sizeof block; i += 64)
        block[i] = static_cast<char>(i);
}

struct Trace {
    Bytes output;
    std::vector<std::int32_t> codes;
    // Bytes coded but not yet handed over at each request for input.
    std::vector<std::size_t> pendingAtNeedInput;
    std::uintptr_t driverStack = 0;
    std::size_t resumes = 0;
};

// A driver as the product's: one resume() call site; regions and output blocks
// of the given sizes (cycled).
template <class Frame>
__attribute__((noinline)) Trace drive(Frame& frame, const Bytes& input,
                                      std::vector<std::size_t> regions, std::size_t block,
                                      bool deepDriverCalls = false) {
    Trace trace;
    std::vector<std::uint8_t> out(block);
    frame.begin(out.data(), block);
    std::size_t offset = 0, nextRegion = 0;
    std::size_t resumes = 0; // changes across resume() on purpose
    for (;;) {
        const std::int32_t code = frame.resume();
        ++resumes;
        trace.codes.push_back(code);
        if (deepDriverCalls)
            useDriverStack();
        // Taken from the same function that calls resume(), so it marks where calls made by the
        // driver begin on the stack.
        trace.driverStack = stackMark();
        if (code == NeedInput) {
            trace.pendingAtNeedInput.push_back(
                static_cast<std::size_t>(frame.outCursor - out.data()));
            // The request for input that finds none left ends the run. Empty input therefore stops
            // after one resume, and setInput() never gets an empty region.
            if (offset == input.size())
                break;
            // Sizes are taken in turn and the last is cut to what remains: 50000 bytes in regions
            // {7, 4095, 1, 20000} go twice round, 48206 bytes, then take 7 and 1787.
            const std::size_t size =
                std::min(regions[nextRegion++ % regions.size()], input.size() - offset);
            frame.setInput(input.data() + offset, size);
            offset += size;
        } else if (code == OutputFull) {
            EXPECT_EQ(frame.outCursor, frame.outEnd);
            // The block is copied out before setOutput() offers the same memory again, or the next
            // bytes would overwrite it.
            trace.output.insert(trace.output.end(), out.begin(), out.end());
            frame.setOutput(out.data(), block);
        } else {
            ADD_FAILURE() << "resume returned " << code;
            break;
        }
    }
    // What the last, partly filled block holds; nothing is added when the cursor is at its start.
    trace.output.insert(trace.output.end(), out.data(), frame.outCursor);
    trace.resumes = resumes;
    return trace;
}

using ProbeFrame = StreamCoroutine<ProbeCoder>;
// Shared by several tests, so each calls coder.init() first to clear the counts of the one before.
ProbeFrame probe;

TEST(Frame, FirstResumeAsksForInputBeforeCoding) {
    probe.coder.init();
    const Trace t = drive(probe, {}, {1}, kOutputBufferSize);
    EXPECT_EQ(t.codes, std::vector<std::int32_t>{NeedInput});
    EXPECT_EQ(probe.coder.calls, 0u);
    EXPECT_TRUE(t.output.empty());
}

TEST(Frame, HandsOverTheBlockWhenItsLastByteIsFilled) {
    for (std::size_t size : {kOutputBufferSize, kOutputBufferSize + 1}) {
        probe.coder.init();
        const Bytes input = randomBytes(size, 3);
        const Trace t = drive(probe, input, {size}, kOutputBufferSize);
        // An exactly filled block is handed over before more input is asked for, leaving 0 bytes
        // pending at the end. One byte more gives the same codes but leaves 1 pending.
        const std::vector<std::int32_t> codes{NeedInput, OutputFull, NeedInput};
        EXPECT_EQ(t.codes, codes);
        EXPECT_EQ(t.pendingAtNeedInput.back(), size - kOutputBufferSize);
        EXPECT_EQ(probe.coder.calls, size);
        EXPECT_EQ(t.output.size(), size);
        EXPECT_EQ(t.resumes, 3u);
    }
}

// Output never depends on where the input regions and output blocks are cut.
TEST(Frame, OutputIndependentOfCuts) {
    static StreamCoroutine<Coder> mtf;
    static StreamCoroutine<Coder> scaled;
    const Bytes input = randomBytes(70000, 5, 64);
    const Bytes mtfWant = codeFresh<&MtfModel::mtfEncode, MtfModel>(input);
    const Bytes scaledWant = codeFresh<&ScaledModel::scaledDecode, ScaledModel>(input);
    const struct {
        std::vector<std::size_t> regions;
        std::size_t block;
    } cuts[] = {{{1}, kOutputBufferSize},
                {{70000}, 1},
                {{kOutputBufferSize}, kOutputBufferSize},
                {{7, kOutputBufferSize - 1, 1, 65536}, 3},
                {{kOutputBufferSize + 1}, kOutputBufferSize},
                {{33333}, 1000}};
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.regions.front());
        // The frame object is reused from the previous cut. The new Coder brings back the initial
        // state that codeFresh starts from, and begin() in drive() restarts the frame.
        mtf.coder = Coder(Transform::MtfEncode);
        EXPECT_EQ(drive(mtf, input, c.regions, c.block).output, mtfWant);
        scaled.coder = Coder(Transform::ScaledDecode);
        EXPECT_EQ(drive(scaled, input, c.regions, c.block).output, scaledWant);
    }
}

// The driver may use almost the whole reserve between resumptions.
TEST(Frame, SurvivesDeepDriverCalls) {
    static StreamCoroutine<Coder> frame;
    const Bytes input = randomBytes(50000, 9, 32);
    frame.coder = Coder(Transform::ScaledEncode);
    const Trace t = drive(frame, input, {999, kOutputBufferSize}, 512, true);
    EXPECT_EQ(t.output, (codeFresh<&ScaledModel::scaledEncode, ScaledModel>(input)));
    // 50000 bytes fill 97 blocks of 512, and the requests for input bring the count past 100, so
    // the deep calls fall between many resumptions.
    EXPECT_GT(t.resumes, 100u);
}

// The loop must run at least a full reserve below where the driver's calls start.
TEST(Frame, LoopRunsBelowTheReserve) {
    probe.coder.init();
    const Trace t = drive(probe, randomBytes(100, 1), {100}, kOutputBufferSize);
    ASSERT_NE(probe.coder.loopStack, 0u);
    // The stack grows towards lower addresses, so the driver's mark minus the loop's is how far
    // below the driver the loop runs.
    EXPECT_GE(t.driverStack - probe.coder.loopStack, kCodecStackReserve);
}

StreamCoroutine<Coder> record;

// The program's record with each transform at every level this CPU runs, in
// cuts of every kind, gives the per-byte operation's stream.
TEST(Frame, EveryTransformAndLevelGivesThePerByteStream) {
    const Bytes input = randomBytes(50000, 12, 60);
    for (const TransformInfo& t : kTransforms) {
        const Bytes want = codeFresh(t.transform, input);
        for (const LevelInfo& level : kLevels) {
            if (!levelRuns(level.level))
                continue;
            SCOPED_TRACE(std::string(t.name) + " " + level.name);
            limitLevel(level.level);
            record.coder = Coder(t.transform);
            EXPECT_EQ(drive(record, input, {7, 4095, 1, 20000}, 1000).output, want);
        }
    }
    // The limit outlasts the loop, so it goes back to the last entry of the table instead of
    // staying at the last level tested.
    limitLevel(kLevels[kLevels.count - 1].level);
}

} // namespace
