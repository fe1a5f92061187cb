// Fuzz target: the frame's output does not depend on how the stream is cut.
// The input, cut into input regions and output blocks of sizes taken from the
// input, gives the same output as one region and one block holding it all, in
// every transform and every instruction-set variant this CPU runs.
//
// Input: a byte choosing the transform, eight region lengths and eight block
// lengths (used in turn), then the stream itself.
#include <algorithm>
#include <vector>

#include "driver/byterank.h"
#include "fuzz/fuzz_input.h"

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
template <class Frame>
__attribute__((noinline)) Bytes drive(Frame& frame, const Bytes& input, const Cuts& cuts) {
    frame.model.init();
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

template <class Records>
void expectCutsChangeNothing(Records& records, const char* name, const Bytes& input,
                             const Cuts& cuts) {
    Cuts whole{};
    std::fill(std::begin(whole.regions), std::end(whole.regions), input.size() + 1);
    std::fill(std::begin(whole.blocks), std::end(whole.blocks), input.size() + 1);
    const Bytes want = drive(records.portable, input, whole);
    if (want.size() != input.size())
        finding("frame", name, want.size(), static_cast<unsigned>(input.size() % 256),
                static_cast<unsigned>(want.size() % 256)); // lengths differ (mod 256)
    const auto check = [&](const char* variant, const Bytes& got) {
        const std::size_t n = std::min(got.size(), want.size());
        const std::size_t at = firstDifference(want.data(), got.data(), n);
        if (at != n || got.size() != want.size()) {
            std::fprintf(stderr, "frame: %s, %s variant\n", name, variant);
            finding("frame", "output", at, at < want.size() ? want[at] : 256u,
                    at < got.size() ? got[at] : 256u); // 256: no byte
        }
    };
    check("portable", drive(records.portable, input, cuts));
#if defined(__x86_64__)
    if (hostIsa() >= IsaAvx2)
        check("avx2", drive(records.avx2, input, cuts));
    if (hostIsa() >= IsaAvx512)
        check("avx512", drive(records.avx512, input, cuts));
#endif
}

MtfEncodeRecords mtfEncodeRecords;
MtfDecodeRecords mtfDecodeRecords;
ScaledEncodeRecords scaledEncodeRecords;
ScaledDecodeRecords scaledDecodeRecords;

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
    switch (how % 4) {
    case 0:
        expectCutsChangeNothing(mtfEncodeRecords, "mtfEncode", input, cuts);
        break;
    case 1:
        expectCutsChangeNothing(mtfDecodeRecords, "mtfDecode", input, cuts);
        break;
    case 2:
        expectCutsChangeNothing(scaledEncodeRecords, "scaledEncode", input, cuts);
        break;
    default:
        expectCutsChangeNothing(scaledDecodeRecords, "scaledDecode", input, cuts);
        break;
    }
    return 0;
}
