// SPDX-License-Identifier: MIT
// Generated streams past the wrap points, through the command line and its
// standard streams, judged against the portable operations on the same data.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "../codecs/scaled_model.h"
#include "wrap_streams.h"

using namespace byterank;

namespace {

// popen() hands the line to a shell, and the quotes keep a path with spaces one word.
std::string quoted(const char* s) {
    return "'" + std::string(s) + "'";
}

// A pipeline from the generator through byterank with the given modes.
std::string pipeline(const char* stream, std::initializer_list<const char*> modes) {
    // Modes {"C", "D"} give the generator piped into byterank C, piped into byterank D, so the
    // second undoes the first.
    std::string line = quoted(BYTERANK_STREAM_GEN) + " " + stream;
    for (const char* m : modes)
        line += std::string(" | ") + quoted(BYTERANK_EXE) + " " + m + " /dev/stdin /dev/stdout";
    return line;
}

// Reads the pipeline's output block by block and compares it with `expect`,
// which turns the generated block into the bytes wanted. Returns the output
// bytes at the given positions.
template <class Expect>
std::map<std::uint64_t, std::uint8_t> expectOutput(const std::string& line, const WrapStream& s,
                                                   const std::vector<std::uint64_t>& watch,
                                                   Expect expect) {
    std::map<std::uint64_t, std::uint8_t> seen;
    std::FILE* p = popen(line.c_str(), "r");
    if (p == nullptr) {
        ADD_FAILURE() << "cannot run " << line;
        return seen;
    }
    // Only one block of each kind is held at a time, so a stream's length does not affect memory
    // use.
    std::vector<std::uint8_t> in(1 << 20), want(1 << 20), got(1 << 20);
    std::uint64_t at = 0;
    for (;;) {
        const std::size_t n = std::fread(got.data(), 1, got.size(), p);
        if (n == 0)
            break;
        // The part of this block that lies within the stream. The inner min keeps the unsigned
        // subtraction from going below 0, and any surplus output makes m smaller than n, which
        // fails below.
        const auto m =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, s.length - std::min(at, s.length)));
        s.fill(at, in.data(), m);
        // Called on consecutive blocks in order and exactly once for each, which lets a stateful
        // `expect` carry its model from one block to the next.
        expect(in.data(), want.data(), m);
        const auto diff =
            std::mismatch(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(m), got.begin());
        // If the output is right but too long, the mismatch stops at m, so the byte reported is
        // the first one past the stream's end.
        if (m != n || diff.first != want.begin() + static_cast<std::ptrdiff_t>(m)) {
            ADD_FAILURE() << line << ": output differs at byte "
                          << at + static_cast<std::uint64_t>(diff.first - want.begin());
            break;
        }
        // Recorded only once the block has matched. A position that was never reached stays absent
        // from the map, which callers can detect.
        for (std::uint64_t w : watch)
            if (w >= at && w < at + n)
                seen[w] = got[w - at];
        at += n;
    }
    const int status = pclose(p);
    // The shell reports the status of the last command in the pipeline only. An earlier stage that
    // stops short shows up in the length check that follows.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
    EXPECT_EQ(at, s.length) << line;
    return seen;
}

// The portable encoder over consecutive blocks of one stream.
struct Encoder {
    // Carried across calls, since each output byte depends on those before it. A new stream needs
    // a new Encoder.
    ScaledModel model;
    Encoder() { model.init(); }
    void operator()(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<std::uint8_t>(model.scaledEncode(in[i]));
    }
};

// Reads the generated bytes themselves as positions to decode, not the output of an encoder.
struct Decoder {
    ScaledModel model;
    Decoder() { model.init(); }
    void operator()(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<std::uint8_t>(model.scaledDecode(in[i]));
    }
};

// The expectation for a round trip: encoding and then decoding must give back the generated bytes.
void same(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    std::memcpy(out, in, n);
}

TEST(WrapStreams, GapsAtTheTargetRuleEdges) {
    const WrapStream& s = *wrapStreamNamed("gaps");
    const std::uint64_t k = kLongestGapBeforeWrap;
    // The positions form four pairs of neighbours, so that a byte's output can be set against the
    // one just before it.
    const auto out =
        expectOutput(pipeline("gaps", {"C"}), s,
                     {2757, 2758, 4256, 4257, 10 + k, 11 + k, 21 + k, 22 + k}, Encoder());
    // What the stream is for, as well as what the portable encoder gives.
    if (out.size() == 8) {
        // at() throws on a missing key; the size check above makes sure all eight positions were
        // seen.
        EXPECT_EQ(out.at(2758), 255) << "gap 1,257 must not move a byte";
        EXPECT_EQ(out.at(4257), 254) << "gap 1,256 moves a byte from 255 to 254";
        EXPECT_EQ(out.at(11 + k), out.at(10 + k)) << "gap 82,595,525 must not move a byte";
        EXPECT_NE(out.at(21 + k), 0);
        EXPECT_EQ(out.at(22 + k), 0) << "gap 82,595,526 moves a byte to the front";
    }
    expectOutput(pipeline("gaps", {"D"}), s, {}, Decoder());
    expectOutput(pipeline("gaps", {"C", "D"}), s, {}, same);
}

// Takes minutes: run with BYTERANK_LONG_TESTS=1 (ctest -L long).
TEST(LongStreams, PastTheClockWrap) {
    // Checked before any pipeline starts, so a skipped run costs nothing.
    if (std::getenv("BYTERANK_LONG_TESTS") == nullptr)
        GTEST_SKIP() << "set BYTERANK_LONG_TESTS=1 to stream 2^32 bytes";
    const WrapStream& s = *wrapStreamNamed("clock");
    const std::uint64_t w = kClockWrap;
    const auto start = std::chrono::steady_clock::now();
    const auto out = expectOutput(pipeline("clock", {"C"}), s,
                                  {w - 11, w - 1, w, w + 1, w + 2, w + 10, w + 11}, Encoder());
    const std::map<std::uint64_t, std::uint8_t> want{{w - 11, 202}, {w - 1, 200}, {w, 200},
                                                     {w + 1, 0},    {w + 2, 201}, {w + 10, 202},
                                                     {w + 11, 4}};
    // Comparing whole maps also fails when a watched position was never reached.
    EXPECT_EQ(out, want);
    const auto encoded = std::chrono::steady_clock::now();
    expectOutput(pipeline("clock", {"C", "D"}), s, {}, same);
    const auto end = std::chrono::steady_clock::now();
    using std::chrono::duration;
    // Both times include generating the stream and checking it in this process, so they are not
    // the speed of byterank alone.
    std::printf("encode checked in %.0f s, round trip in %.0f s\n",
                duration<double>(encoded - start).count(), duration<double>(end - encoded).count());
}

} // namespace
