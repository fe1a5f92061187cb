// SPDX-License-Identifier: MIT
// byterank_levels FILE...: codes each file with every transform at every
// level this CPU runs, in 4 KiB calls, and prints one line per file and
// transform: the digest of the output. Exits 1 if two levels differ. Two
// machines that print the same lines code those files alike, whatever
// levels each has.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "../byterank.hpp"
#include "../codecs/levels.h"
#include "../codecs/transforms.h"

namespace {

using namespace byterank;

std::uint64_t digest(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull; // FNV-1a
    for (const std::uint8_t b : bytes)
        h = (h ^ b) * 0x100000001b3ull;
    return h;
}

} // namespace

int main(int argc, char** argv) {
    int status = 0;
    for (int f = 1; f < argc; ++f) {
        std::ifstream file(argv[f], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "byterank_levels: cannot read %s\n", argv[f]);
            return 2;
        }
        const std::vector<std::uint8_t> in{std::istreambuf_iterator<char>(file), {}};
        for (const TransformInfo& t : kTransforms) {
            std::uint64_t want = 0;
            for (const LevelInfo& level : kLevels) {
                if (!levelRuns(level.level))
                    continue;
                limitLevel(level.level);
                Coder coder(t.transform);
                std::vector<std::uint8_t> out(in.size());
                for (std::size_t at = 0; at < in.size(); at += 4096)
                    coder.code(in.data() + at, out.data() + at,
                               in.size() - at < 4096 ? in.size() - at : 4096);
                const std::uint64_t got = digest(out);
                if (level.level == Level::Portable) {
                    want = got;
                } else if (got != want) {
                    std::fprintf(stderr, "byterank_levels: %s %s differs from portable on %s\n",
                                 t.name, level.name, argv[f]);
                    status = 1;
                }
            }
            std::printf("%s %s %016llx\n", argv[f], t.name, static_cast<unsigned long long>(want));
        }
    }
    return status;
}
