// SPDX-License-Identifier: MIT
// Two threads, each with its own coders, round-trip blocks at once: the
// level detection and cap they share must be free of races.
#include <cstdio>
#include <thread>
#include <vector>

#include "squeeze.h"

namespace {

bool roundTrips(unsigned seed) {
    std::vector<unsigned char> data(1 << 20), ranked(data.size()), back(data.size());
    for (auto& b : data)
        b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 26);
    for (int k = 0; k < 4; ++k) {
        rankBlock(data.data(), ranked.data(), data.size());
        unrankBlock(ranked.data(), back.data(), back.size());
        if (back != data)
            return false;
    }
    return true;
}

} // namespace

int main() {
    bool first = false, second = false;
    std::thread a([&] { first = roundTrips(1); });
    std::thread b([&] { second = roundTrips(2); });
    a.join();
    b.join();
    std::puts(first && second ? "two threads: ok" : "two threads: blocks differ");
    return first && second ? 0 : 1;
}
