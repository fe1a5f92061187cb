// SPDX-License-Identifier: MIT
// Fuzz target: both pairs round trip in both directions,
// decode(encode(x)) == x and encode(decode(x)) == x.
//
// Input: one byte choosing where the distance-scaled pair starts (the
// initial state, or a clock and gaps taken from the input, the same on both
// sides), then the stream itself.
#include <vector>

#include "fuzz_input.h"

namespace {

bool sameBookkeeping(const MtfModel&, const MtfModel&) {
    return true;
}

bool sameBookkeeping(const ScaledModel& a, const ScaledModel& b) {
    return a.clock == b.clock && std::memcmp(a.lastSeen, b.lastSeen, sizeof a.lastSeen) == 0;
}

// Codes with T, then with its inverse, from the same start.
template <Transform T>
void expectRoundTrip(const typename TransformTraits<T>::Model& start, const std::uint8_t* data,
                     std::size_t size) {
    using Traits = TransformTraits<T>;
    using Inverse = TransformTraits<Traits::inverse>;
    auto first = start, second = start;
    std::vector<std::uint8_t> mid(size), back(size);
    for (std::size_t i = 0; i < size; ++i)
        mid[i] = static_cast<std::uint8_t>((first.*Traits::byteOp)(data[i]));
    for (std::size_t i = 0; i < size; ++i)
        back[i] = static_cast<std::uint8_t>((second.*Inverse::byteOp)(mid[i]));
    const std::size_t at = firstDifference(data, back.data(), size);
    if (at != size)
        finding("round_trip", Traits::name, at, data[at], back[at]);
    // The two sides must end in step, or a longer stream would part them.
    const auto& enc = Traits::encodes ? first : second;
    const auto& dec = Traits::encodes ? second : first;
    for (int v = 0; v < 256; ++v)
        if (dec.order[enc.rank[v]] != v)
            finding("round_trip", Traits::name, size, static_cast<unsigned>(v),
                    dec.order[enc.rank[v]]);
    if (!sameBookkeeping(enc, dec))
        finding("round_trip", Traits::name, size, 0, 1); // clock or lastSeen
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in{data, size};
    const bool fromState = in.byte() & 1;
    // Both directions of every pair, T then its inverse: decode(encode(x)) == x
    // and encode(decode(x)) == x.
    forEachTransform([&](auto tag) {
        typename decltype(tag)::Model start;
        start.init();
        if constexpr (requires { start.clock; }) {
            FuzzInput state = in; // the same state for both directions
            if (fromState)
                takeBookkeeping(start, state);
            expectRoundTrip<tag.value>(start, state.data, state.size);
        } else {
            expectRoundTrip<tag.value>(start, in.data, in.size);
        }
    });
    return 0;
}
