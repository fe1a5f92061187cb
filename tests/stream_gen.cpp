// SPDX-License-Identifier: MIT
// Writes a generated stream to standard output: stream_gen gaps|clock.
#include <algorithm>
#include <cstdio>

#include "wrap_streams.h"

// Writes the named stream in blocks of 1 MiB, each filled from its absolute offset and the last
// cut to what remains. It exits with 2 on a wrong argument and 1 on a failed write.
int main(int argc, char** argv) {
    const WrapStream* s = argc == 2 ? wrapStreamNamed(argv[1]) : nullptr;
    if (s == nullptr) {
        std::fprintf(stderr, "usage: %s gaps|clock\n", argv[0]);
        return 2;
    }
    static std::uint8_t block[1 << 20];
    for (std::uint64_t at = 0; at < s->length; at += sizeof block) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, s->length - at));
        s->fill(at, block, n);
        if (std::fwrite(block, 1, n, stdout) != n)
            return 1;
    }
    // Closing flushes buffered bytes, so a late write error still reaches the exit status.
    return std::fclose(stdout) == 0 ? 0 : 1;
}
