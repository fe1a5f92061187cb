// SPDX-License-Identifier: MIT
// Fuzz target: the frame's output does not depend on how the stream is cut.
// The input, cut into input regions and output blocks of sizes taken from the
// input, gives the same output as one region and one block holding it all, in
// every transform and every instruction-set variant this CPU runs.
//
// Input: a byte choosing the transform, eight region lengths and eight block
// lengths (used in turn), then the stream itself.
#include <algorithm>
#include <vector>

#include "../byterank.hpp"
#include "../codecs/transforms.h"
#include "../frame/stream_coroutine.h"
#include "fuzz_input.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Cuts {
    std::size_t regions[8];
    std::size_t blocks[8];
};

// A driver as the product's: one resume() call site, a new region only after
// NeedInput, a new block only after OutputFull. Regions and blocks lie in
// buffers of their exact size, so that the memory checker sees any access
// past their ends.
StreamCoroutine<Coder> frame;

// At the level the process is capped to.
__attribute__((noinline)) Bytes drive(Transform t, const Bytes& input, const Cuts& cuts) {
    frame.coder = Coder(t);
    Bytes output, region, block(cuts.blocks[0]);
    std::size_t offset = 0, regionCount = 0, blockCount = 1;
    frame.begin(block.data(), block.size());
    for (;;) {
        const std::int32_t code = frame.resume();
        if (code == NeedInput) {
            if (offset == input.size())
                break;
            const std::size_t n = std::min(cuts.regions[regionCount++ % 8], input.size() - offset);
            region.assign(input.begin() + static_cast<std::ptrdiff_t>(offset),
                          input.begin() + static_cast<std::ptrdiff_t>(offset + n));
            region.shrink_to_fit();
            frame.setInput(region.data(), n);
            offset += n;
        } else if (code == OutputFull && frame.outCursor == block.data() + block.size()) {
            output.insert(output.end(), block.begin(), block.end());
            block = Bytes(cuts.blocks[blockCount++ % 8]);
            frame.setOutput(block.data(), block.size());
        } else {
            std::fprintf(stderr, "frame: resume returned %d after %zu input bytes\n", code, offset);
            std::abort();
        }
    }
    output.insert(output.end(), block.data(), frame.outCursor);
    return output;
}

void expectCutsChangeNothing(Transform t, const Bytes& input, const Cuts& cuts) {
    const char* name = transformName(t);
    Cuts whole{};
    std::fill(std::begin(whole.regions), std::end(whole.regions), input.size() + 1);
    std::fill(std::begin(whole.blocks), std::end(whole.blocks), input.size() + 1);
    limitLevel(Level::Portable);
    const Bytes want = drive(t, input, whole);
    if (want.size() != input.size())
        finding("frame", name, want.size(), static_cast<unsigned>(input.size() % 256),
                static_cast<unsigned>(want.size() % 256)); // lengths differ (mod 256)
    for (const LevelInfo& level : kLevels) {
        if (!levelRuns(level.level))
            continue;
        limitLevel(level.level);
        const Bytes got = drive(t, input, cuts);
        const std::size_t n = std::min(got.size(), want.size());
        const std::size_t at = firstDifference(want.data(), got.data(), n);
        if (at != n || got.size() != want.size()) {
            std::fprintf(stderr, "frame: %s, %s level\n", name, level.name);
            finding("frame", "output", at, at < want.size() ? want[at] : 256u,
                    at < got.size() ? got[at] : 256u); // 256: no byte
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in{data, size};
    const std::uint8_t how = in.byte();
    Cuts cuts;
    for (auto& r : cuts.regions)
        r = in.length();
    for (auto& b : cuts.blocks)
        b = in.length();
    const Bytes input(in.data, in.data + in.size);
    expectCutsChangeNothing(kTransformOrder[how % kTransformCount], input, cuts);
    return 0;
}
