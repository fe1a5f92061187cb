// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstdio>
#include <vector>

#include <byterank/byterank.hpp>

// Ranks a short text in one call, restores it in two, and exits 0 only on a match.
int main() {
    const std::vector<std::uint8_t> text{'a', 'b', 'r', 'a', 'c', 'a', 'd', 'a', 'b', 'r', 'a'};
    std::vector<std::uint8_t> ranks(text.size()), back(text.size());

    byterank::Coder encoder(byterank::Transform::MtfEncode);
    encoder.code(text.data(), ranks.data(), text.size()); // 97 98 114 2 100 1 101 1 4 4 2

    byterank::Coder decoder(byterank::Transform::MtfDecode);
    decoder.code(ranks.data(), back.data(), 5); // any pieces, in stream order
    // The last six ranks need the state the first five left in this decoder.
    decoder.code(ranks.data() + 5, back.data() + 5, ranks.size() - 5);

    // Prints 2, since b and r came between the first two a's.
    std::printf("%u, kernels: %s\n", unsigned{ranks[3]}, byterank::level());
    return back == text ? 0 : 1;
}
