// SPDX-License-Identifier: MIT
// Built and run when the project is configured, with the build's own flags:
// a stream coded through the frame must match the same stream coded directly.
// A flag that moves the frame or breaks its jumps fails here, not on data.
#include <cstddef>
#include <cstdint>

#include "../frame/stream_coroutine.h"

using namespace byterank;

namespace {

// A running sum: every output byte depends on every byte before it.
struct SumCoder {
    std::uint8_t sum;
    void code(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = sum = static_cast<std::uint8_t>(sum + in[i]);
    }
};

// Enough resumptions, one per output byte, for a sanitizer's per-call fake
// frames to be reused while the loop is suspended.
constexpr std::size_t kSize = 40000;
constexpr std::size_t kRegion = 1000;
constexpr std::size_t kBlock = 1;

StreamCoroutine<SumCoder> frame;
std::uint8_t input[kSize];
std::uint8_t output[kSize];
std::uint8_t block[kBlock];

// Uses most of the reserve between resumptions, as a driver's file call
// might, and fills small frames with a pointer that leads nowhere.
__attribute__((noinline)) void useDriverStack() {
    volatile char stack[60 * 1024];
    for (std::size_t i = 0; i < sizeof stack; i += 64)
        stack[i] = static_cast<char>(i);
}
__attribute__((noinline)) void useSmallFrame() {
    volatile std::uintptr_t words[4] = {1, 1, 1, 1};
    (void)words[0];
}

// The frame's one resume() call site.
__attribute__((noinline)) std::size_t drive() {
    frame.coder.sum = 0;
    frame.begin(block, kBlock);
    static std::size_t fed, done; // live across resume(): kept out of registers
    fed = done = 0;
    for (;;) {
        const std::int32_t code = frame.resume();
        useSmallFrame();
        if (code == NeedInput)
            useDriverStack();
        if (code == NeedInput) {
            if (fed == kSize)
                break;
            frame.setInput(input + fed, kRegion);
            fed += kRegion;
        } else if (code == OutputFull) {
            for (std::size_t i = 0; i < kBlock; ++i)
                output[done++] = block[i];
            frame.setOutput(block, kBlock);
        } else {
            return 0;
        }
    }
    for (const std::uint8_t* b = block; b < frame.outCursor; ++b)
        output[done++] = *b;
    return done;
}

} // namespace

// The strictest sanitizer setting, whatever the environment asks for.
extern "C" const char* __asan_default_options() {
    return "detect_stack_use_after_return=1";
}

int main() {
    for (std::size_t i = 0; i < kSize; ++i)
        input[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    if (drive() != kSize)
        return 1;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kSize; ++i) {
        sum = static_cast<std::uint8_t>(sum + input[i]);
        if (output[i] != sum)
            return 2;
    }
    return 0;
}
