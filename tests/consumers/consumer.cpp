// SPDX-License-Identifier: MIT
// A C++ program built against the installed package with find_package, as a
// compressor would be. "consumer MODE IN OUT" codes a file as the command line
// does, but in chunks of random sizes, every other one in place; "consumer"
// alone checks a round trip of every transform through the coder and the frame.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include <byterank/byterank.hpp>
#include <byterank/codecs/levels.h>
#include <byterank/codecs/transforms.h>
#include <byterank/frame/stream_coroutine.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes codeInChunks(byterank::Transform t, const Bytes& in, std::uint32_t seed) {
    std::mt19937 gen(seed);
    byterank::Coder coder(t);
    Bytes out(in.size());
    bool inPlace = false;
    for (std::size_t at = 0; at < in.size(); inPlace = !inPlace) {
        const std::size_t n = std::min<std::size_t>(gen() % 9000, in.size() - at);
        if (inPlace) {
            std::memcpy(out.data() + at, in.data() + at, n);
            coder.code(out.data() + at, out.data() + at, n);
        } else {
            coder.code(std::span(in).subspan(at, n), std::span(out).subspan(at, n));
        }
        at += n;
    }
    return out;
}

byterank::StreamCoroutine<byterank::Coder> frame;
std::uint8_t block[100]; // smaller than the data: the frame suspends on full blocks

// The frame's one resume() call site: the installed frame header works too.
__attribute__((noinline)) Bytes codeThroughFrame(const Bytes& in) {
    Bytes out;
    frame.coder = byterank::Coder(byterank::Transform::ScaledEncode);
    frame.begin(block, sizeof block);
    bool fed = false;
    for (;;) {
        if (frame.resume() == byterank::NeedInput) {
            if (fed)
                break;
            frame.setInput(in.data(), in.size());
            fed = true;
        } else {
            out.insert(out.end(), block, block + sizeof block);
            frame.setOutput(block, sizeof block);
        }
    }
    out.insert(out.end(), block, frame.outCursor);
    return out;
}

int selfCheck() {
    std::mt19937 gen(7);
    Bytes data(200000);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(gen() % 40);
    for (const byterank::TransformInfo& t : byterank::kTransforms) {
        const Bytes coded = codeInChunks(t.transform, data, 1);
        if (codeInChunks(t.inverse, coded, 2) != data) {
            std::fprintf(stderr, "consumer: %s does not round-trip\n", t.name);
            return 1;
        }
    }
    if (codeThroughFrame(data) != codeInChunks(byterank::Transform::ScaledEncode, data, 3)) {
        std::fprintf(stderr, "consumer: the frame and the coder differ\n");
        return 1;
    }
    std::printf("consumer: ok on %s\n", byterank::levelName(byterank::activeLevel()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return selfCheck();
    std::ifstream f(argv[2], std::ios::binary);
    const Bytes in{std::istreambuf_iterator<char>(f), {}};
    const Bytes out = codeInChunks(byterank::transformForMode(argv[1]), in, 11);
    std::ofstream o(argv[3], std::ios::binary);
    o.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return o ? 0 : 1;
}
