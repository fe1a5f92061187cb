// Fuzz target: both pairs round trip in both directions,
// decode(encode(x)) == x and encode(decode(x)) == x.
//
// Input: one byte choosing where the distance-scaled pair starts (the
// initial state, or a clock and gaps taken from the input, the same on both
// sides), then the stream itself.
#include <vector>

#include "fuzz/fuzz_input.h"

namespace {

bool sameBookkeeping(const MtfModel&, const MtfModel&) {
    return true;
}

bool sameBookkeeping(const ScaledModel& a, const ScaledModel& b) {
    return a.clock == b.clock && std::memcmp(a.lastSeen, b.lastSeen, sizeof a.lastSeen) == 0;
}

template <class Model, auto First, auto Second, bool EncoderFirst>
void expectRoundTrip(const char* what, const Model& start, const std::uint8_t* data,
                     std::size_t size) {
    Model first = start, second = start;
    std::vector<std::uint8_t> mid(size), back(size);
    for (std::size_t i = 0; i < size; ++i)
        mid[i] = static_cast<std::uint8_t>((first.*First)(data[i]));
    for (std::size_t i = 0; i < size; ++i)
        back[i] = static_cast<std::uint8_t>((second.*Second)(mid[i]));
    const std::size_t at = firstDifference(data, back.data(), size);
    if (at != size)
        finding("round_trip", what, at, data[at], back[at]);
    // The two sides must end in step, or a longer stream would part them.
    const Model& enc = EncoderFirst ? first : second;
    const Model& dec = EncoderFirst ? second : first;
    for (int v = 0; v < 256; ++v)
        if (dec.order[enc.rank[v]] != v)
            finding("round_trip", what, size, static_cast<unsigned>(v), dec.order[enc.rank[v]]);
    if (!sameBookkeeping(enc, dec))
        finding("round_trip", what, size, 0, 1); // clock or lastSeen
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in{data, size};
    const bool fromState = in.byte() & 1;

    MtfModel mtf;
    mtf.init();
    ScaledModel scaled;
    scaled.init();
    if (fromState)
        takeBookkeeping(scaled, in);

    expectRoundTrip<MtfModel, &MtfModel::mtfEncode, &MtfModel::mtfDecode, true>(
        "mtf decode(encode(x))", mtf, in.data, in.size);
    expectRoundTrip<MtfModel, &MtfModel::mtfDecode, &MtfModel::mtfEncode, false>(
        "mtf encode(decode(x))", mtf, in.data, in.size);
    expectRoundTrip<ScaledModel, &ScaledModel::scaledEncode, &ScaledModel::scaledDecode, true>(
        "scaled decode(encode(x))", scaled, in.data, in.size);
    expectRoundTrip<ScaledModel, &ScaledModel::scaledDecode, &ScaledModel::scaledEncode, false>(
        "scaled encode(decode(x))", scaled, in.data, in.size);
    return 0;
}
