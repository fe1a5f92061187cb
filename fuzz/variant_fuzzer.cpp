// SPDX-License-Identifier: MIT
// Fuzz target: every instruction-set variant of the four transforms gives the
// portable per-byte operation's output, byte for byte, and leaves the model in
// the same state, also when it codes in place (every other run); from the
// initial state or from a state taken from the input.
//
// Input: a byte choosing the transform and how to set up the model, then the
// list order and the clock and gaps (when chosen), the run lengths, a
// misalignment, and the stream itself. Variants this CPU lacks are skipped.
#include <algorithm>
#include <vector>

#include "fuzz_input.h"

namespace {

// Every level above the portable one that this CPU runs, against the per-byte
// operation; odd-numbered runs are coded in place.
template <Transform T>
void expectSameAsPerByte(const typename TransformTraits<T>::Model& start, FuzzInput& in) {
    using Traits = TransformTraits<T>;
    using Model = typename Traits::Model;
    std::size_t runs[8];
    for (auto& r : runs)
        r = in.length();
    const std::size_t misalign = in.byte() % 64;
    const std::uint8_t* data = in.data;
    const std::size_t size = in.size;

    Model want = start;
    std::vector<std::uint8_t> expected(size);
    for (std::size_t i = 0; i < size; ++i)
        expected[i] = static_cast<std::uint8_t>((want.*Traits::byteOp)(data[i]));

    for (const LevelInfo& level : kLevels) {
        if (level.level == Level::Portable || !levelRuns(level.level))
            continue;
        const Kernel kernel = coreKernels(level)[T];
        const char* name = level.name;
        Model got = start;
        std::size_t at = 0;
        for (std::size_t k = 0; at < size; ++k) {
            const std::size_t n = std::min(runs[k % 8], size - at);
            // Each run in buffers of its exact size, so that the memory checker
            // sees a kernel that reads or writes past either end.
            std::vector<std::uint8_t> src(misalign + n), dst(misalign + n, 0xA5);
            std::memcpy(src.data() + misalign, data + at, n);
            if (k % 2 == 1) {
                std::memcpy(dst.data() + misalign, data + at, n);
                kernel(&got, dst.data() + misalign, dst.data() + misalign, n);
            } else {
                kernel(&got, src.data() + misalign, dst.data() + misalign, n);
            }
            for (std::size_t i = 0; i < misalign; ++i)
                if (dst[i] != 0xA5)
                    finding("variant", name, at, 0xA5, dst[i]); // wrote before its run
            const std::size_t d = firstDifference(expected.data() + at, dst.data() + misalign, n);
            if (d != n)
                finding("variant", name, at + d, expected[at + d], dst[misalign + d]);
            at += n;
        }
        if (!(got == want))
            finding("variant", name, size, 0, 1); // the model states differ
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in{data, size};
    const std::uint8_t how = in.byte();
    // The low bits pick the transform; those above, the model's start.
    const Transform transform = kTransformOrder[(how & 7) % kTransformCount];
    withTransform(transform, [&](auto tag) {
        typename decltype(tag)::Model m;
        m.init();
        if (how & 8)
            shuffleList(m, in);
        if constexpr (requires { m.clock; })
            if (how & 16)
                takeBookkeeping(m, in);
        expectSameAsPerByte<tag.value>(m, in);
    });
    return 0;
}
