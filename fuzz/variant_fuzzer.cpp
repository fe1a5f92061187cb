// Fuzz target: every instruction-set variant of the four transforms gives the
// portable per-byte operation's output, byte for byte, and leaves the model in
// the same state, also when it codes in place; from the initial state or from
// a state taken from the input.
//
// Input: a byte choosing the transform and how to set up the model, then the
// list order and the clock and gaps (when chosen), the run lengths, a
// misalignment, and the stream itself. Variants this CPU lacks are skipped.
#include <algorithm>
#include <vector>

#include "fuzz/fuzz_input.h"

namespace {

#if defined(__x86_64__)

template <class Model>
using RunOp = void (Model::*)(const std::uint8_t*, std::uint8_t*, std::size_t);

template <class Model> struct Variant {
    Isa needs;
    const char* name;
    RunOp<Model> run;
};

template <class Model, auto Portable, std::size_t N>
void expectSameAsPortable(const Variant<Model> (&variants)[N], const Model& start, FuzzInput& in) {
    std::size_t runs[8];
    for (auto& r : runs)
        r = in.length();
    const std::size_t misalign = in.byte() % 64;
    const std::uint8_t* data = in.data;
    const std::size_t size = in.size;

    Model want = start;
    std::vector<std::uint8_t> expected(size);
    for (std::size_t i = 0; i < size; ++i)
        expected[i] = static_cast<std::uint8_t>((want.*Portable)(data[i]));

    for (const auto& v : variants) {
        if (hostIsa() < v.needs)
            continue;
        Model got = start;
        std::size_t at = 0;
        for (std::size_t k = 0; at < size; ++k) {
            const std::size_t n = std::min(runs[k % 8], size - at);
            // Each run in buffers of its exact size, so that the memory checker
            // sees a kernel that reads or writes past either end.
            std::vector<std::uint8_t> src(misalign + n), dst(misalign + n, 0xA5);
            std::memcpy(src.data() + misalign, data + at, n);
            (got.*v.run)(src.data() + misalign, dst.data() + misalign, n);
            for (std::size_t i = 0; i < misalign; ++i)
                if (dst[i] != 0xA5)
                    finding("variant", v.name, at, 0xA5, dst[i]); // wrote before its run
            const std::size_t d = firstDifference(expected.data() + at, dst.data() + misalign, n);
            if (d != n)
                finding("variant", v.name, at + d, expected[at + d], dst[misalign + d]);
            at += n;
        }
        if (!(got == want))
            finding("variant", v.name, size, 0, 1); // the model states differ

        // The same runs again in place: input and output one buffer.
        Model inPlace = start;
        std::vector<std::uint8_t> buffer(data, data + size);
        at = 0;
        for (std::size_t k = 0; at < size; ++k) {
            const std::size_t n = std::min(runs[k % 8], size - at);
            (inPlace.*v.run)(buffer.data() + at, buffer.data() + at, n);
            at += n;
        }
        const std::size_t d = firstDifference(expected.data(), buffer.data(), size);
        if (d != size)
            finding("variant in place", v.name, d, expected[d], buffer[d]);
        if (!(inPlace == want))
            finding("variant in place", v.name, size, 0, 1);
    }
}

const Variant<MtfModel> kMtfEncode[] = {{IsaAvx2, "mtfEncodeAvx2", &MtfModel::mtfEncodeAvx2},
                                        {IsaAvx512, "mtfEncodeAvx512", &MtfModel::mtfEncodeAvx512}};
const Variant<MtfModel> kMtfDecode[] = {{IsaAvx2, "mtfDecodeAvx2", &MtfModel::mtfDecodeAvx2},
                                        {IsaAvx512, "mtfDecodeAvx512", &MtfModel::mtfDecodeAvx512}};
const Variant<ScaledModel> kScaledEncode[] = {
    {IsaAvx2, "scaledEncodeAvx2", &ScaledModel::scaledEncodeAvx2},
    {IsaAvx512, "scaledEncodeAvx512", &ScaledModel::scaledEncodeAvx512}};
const Variant<ScaledModel> kScaledDecode[] = {
    {IsaAvx2, "scaledDecodeAvx2", &ScaledModel::scaledDecodeAvx2},
    {IsaAvx512, "scaledDecodeAvx512", &ScaledModel::scaledDecodeAvx512}};

#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#if defined(__x86_64__)
    FuzzInput in{data, size};
    const std::uint8_t how = in.byte();
    if (how & 4) {
        ScaledModel m;
        m.init();
        if (how & 8)
            shuffleList(m, in);
        if (how & 16)
            takeBookkeeping(m, in);
        if (how & 1)
            expectSameAsPortable<ScaledModel, &ScaledModel::scaledDecode>(kScaledDecode, m, in);
        else
            expectSameAsPortable<ScaledModel, &ScaledModel::scaledEncode>(kScaledEncode, m, in);
    } else {
        MtfModel m;
        m.init();
        if (how & 8)
            shuffleList(m, in);
        if (how & 1)
            expectSameAsPortable<MtfModel, &MtfModel::mtfDecode>(kMtfDecode, m, in);
        else
            expectSameAsPortable<MtfModel, &MtfModel::mtfEncode>(kMtfEncode, m, in);
    }
#else
    (void)data, (void)size;
#endif
    return 0;
}
