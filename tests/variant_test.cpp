// SPDX-License-Identifier: MIT
// Every level's kernel gives the per-byte operation's output, byte for byte,
// and leaves the model in the same state: run for every level this CPU has,
// each shown in the test names, and skipped only where the CPU lacks it.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "../driver/driver.h"
#include "test_util.h"

#if defined(__x86_64__)
#include "../codecs/x86/cpu_features.h"
#endif

namespace {

// A stretch of random bytes below alphabet; alphabet 1 gives zeros.
struct Piece {
    unsigned alphabet;
    std::size_t length;
};

// The pieces in turn, all of them times over, each drawn afresh.
Bytes pieces(std::initializer_list<Piece> list, int times) {
    Bytes out;
    std::uint32_t seed = 7;
    for (int k = 0; k < times; ++k)
        for (const Piece& piece : list) {
            const Bytes b = randomBytes(piece.length, seed++, piece.alphabet);
            out.insert(out.end(), b.begin(), b.end());
        }
    return out;
}

// Read as list positions, these take each path of the distance-scaled
// decoders: the front of the list in registers, single moves in memory from
// there, the whole list in memory, the switch between the two inside one
// buffer, and stretches of position 0 of lengths around the probe widths.
// The lengths are not multiples of the 64-byte windows, so that the changes
// of path fall anywhere in a window and in a run.
struct PathSample {
    const char* name;
    Bytes input;
};
std::vector<PathSample> pathSamples() {
    Bytes zeros;
    for (std::size_t n = 1; n <= 140; ++n) {
        zeros.insert(zeros.end(), n, 0);
        zeros.insert(zeros.end(),
                     {static_cast<std::uint8_t>(1 + n % 9), 0, static_cast<std::uint8_t>(n % 3)});
    }
    return {
        {"front only", pieces({{16, 5001}}, 1)},
        {"front, a few moves in memory", pieces({{16, 57}, {256, 3}, {64, 41}, {128, 2}}, 90)},
        {"whole list only", pieces({{256, 5003}}, 1)},
        {"switching paths",
         pieces({{16, 301}, {256, 199}, {4, 129}, {256, 70}, {32, 101}, {1, 77}, {96, 150}}, 12)},
        {"zero stretches", zeros},
        {"zero stretches among large positions", pieces({{1, 37}, {256, 29}, {1, 70}, {1, 3}}, 60)},
    };
}

// Inputs that take every path of the kernels: random, skewed, long runs,
// values that come back after long gaps, and lengths around vector widths.
std::vector<std::pair<const char*, Bytes>> samples() {
    std::vector<std::pair<const char*, Bytes>> s;
    for (const auto& [name, input] : pathSamples())
        s.emplace_back(name, input);
    s.emplace_back("random", randomBytes(70001, 1));
    s.emplace_back("small alphabet", randomBytes(50000, 2, 4));
    s.emplace_back("medium alphabet", randomBytes(50000, 3, 40));
    Bytes runs;
    for (int i = 0; i < 300; ++i)
        runs.insert(runs.end(), static_cast<std::size_t>(i * 7 % 200 + 1),
                    static_cast<std::uint8_t>(i * 37));
    s.emplace_back("runs", runs);
    Bytes sparse(20000, 0);
    for (std::size_t i = 0; i < sparse.size(); i += 1 + i % 1300)
        sparse[i] = static_cast<std::uint8_t>(255 - i % 7);
    s.emplace_back("long gaps", sparse);
    // The value at the back of the list after gaps of 1,256 (moves to 254,
    // the last place a move can reach) and 1,257 (stays).
    for (std::size_t zeros : {kLongestMovingGap - 1, kShortestStillGap - 1}) {
        Bytes back(zeros, 0);
        back.insert(back.end(), {255, 255, 254});
        s.emplace_back("back of the list", back);
    }
    // In a model prepared near the wrap, value 2 is first coded at clock 0.
    Bytes wrap(30001, 0);
    wrap.insert(wrap.end(), {2, 2, 5, 0});
    s.emplace_back("unseen at clock 0", wrap);
    // A long run of 0, at position 0 and as position 0, across run splits and
    // across the clock's wrap at byte 30,001 of the prepared model.
    Bytes wrapRun = randomBytes(29000, 4);
    wrapRun.insert(wrapRun.end(), 2500, 0);
    wrapRun.insert(wrapRun.end(), {0, 1, 0});
    s.emplace_back("run across the wrap", wrapRun);
    // Every value in turn: each is coded from the last position, 255.
    Bytes cycle(std::size_t{256} * 20);
    for (std::size_t i = 0; i < cycle.size(); ++i)
        cycle[i] = static_cast<std::uint8_t>(i);
    s.emplace_back("round robin", cycle);
    // Positions as block-sorted files give them: mostly 0 and small, a few
    // from 16 to 31 and rarely far; in parts all far, so that the decoders
    // switch from their front path to the whole table and back inside one
    // buffer; and stretches of 0 of every length from 1 to 100 at every offset.
    const auto skewed = [](std::size_t size, std::uint32_t seed, unsigned farPerMille) {
        const Bytes dice = randomBytes(2 * size, seed);
        Bytes out(size);
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned roll = dice[2 * i] * 1000u / 256;
            const std::uint8_t v = dice[2 * i + 1];
            out[i] = static_cast<std::uint8_t>(roll < 600                       ? 0
                                               : roll < 1000 - farPerMille - 60 ? v % 16
                                               : roll < 1000 - farPerMille      ? 16 + v % 16
                                                                                : 32 + v % 224);
        }
        return out;
    };
    s.emplace_back("front positions", skewed(30000, 5, 10));
    s.emplace_back("front and middle positions", skewed(30000, 6, 0));
    Bytes middle = randomBytes(5000, 7, 16);
    for (auto& b : middle)
        b = static_cast<std::uint8_t>(b + 16);
    s.emplace_back("middle positions", middle);
    Bytes switching = skewed(9000, 8, 5);
    const Bytes far = randomBytes(4000, 9);
    switching.insert(switching.begin() + 3001, far.begin(), far.end());
    const Bytes some = skewed(3000, 10, 250);
    switching.insert(switching.begin() + 1500, some.begin(), some.end());
    s.emplace_back("switching paths", switching);
    Bytes zeros;
    for (std::size_t n = 1; n <= 100; ++n) {
        zeros.insert(zeros.end(), n, 0);
        zeros.push_back(static_cast<std::uint8_t>(n % 3 == 0 ? 200 - n : n % 31 + 1));
    }
    s.emplace_back("stretches of 0", zeros);
    // Read as bytes, runs of one value of every length from 1 to 24 at
    // uneven offsets among random bytes, so that the encoders take their run
    // path with far values before and after, in stretches with and without
    // runs, and lastly a run up to the end of the buffer.
    Bytes repeats = randomBytes(3000, 11);
    for (std::size_t n = 1; n <= 24; ++n) {
        const Bytes gap = randomBytes(n * 13 % 70, static_cast<std::uint32_t>(n) + 200);
        repeats.insert(repeats.end(), gap.begin(), gap.end());
        repeats.insert(repeats.end(), n, static_cast<std::uint8_t>(255 - 9 * n));
    }
    repeats.insert(repeats.end(), 100, 3);
    s.emplace_back("runs of one byte value", repeats);
    // Blocks of 64 whose first n bytes vary and the rest repeat the last:
    // every share of bytes that move, in blocks that start anywhere.
    Bytes shares;
    for (std::size_t n = 0; n <= 64; ++n) {
        const Bytes head = randomBytes(n, static_cast<std::uint32_t>(n) + 300);
        shares.insert(shares.end(), head.begin(), head.end());
        shares.insert(shares.end(), 64 - n + n % 5, head.empty() ? 7 : head.back());
    }
    s.emplace_back("every share of moving bytes", shares);
    for (std::size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 255u, 257u})
        s.emplace_back("short", randomBytes(n, static_cast<std::uint32_t>(n) + 100));
    return s;
}

MtfModel freshMtf() {
    MtfModel m;
    m.init();
    return m;
}

// Byte v, coded as byte v of a stream, has the gap 1,256, 1,257,
// 82,595,525 or 82,595,526 by v % 4: on either side of where a byte stops
// moving, and of where the target rule wraps and moves it again.
ScaledModel scaledAtGapEdges() {
    constexpr std::uint32_t kEdges[4] = {kLongestMovingGap, kShortestStillGap,
                                         kLongestGapBeforeWrap, kShortestWrappedGap};
    ScaledModel m;
    m.init();
    m.clock = 0x9E3779B9u;
    for (std::uint32_t v = 0; v < 256; ++v)
        m.lastSeen[v] = m.clock + v - kEdges[v % 4];
    return m;
}

ScaledModel freshScaled() {
    ScaledModel m;
    m.init();
    return m;
}

ScaledModel scaledNearWrap() {
    ScaledModel m = freshScaled();
    m.clock = 0xFFFFFFFFu - 30000; // the clock wraps at byte 30,001 of a sample
    for (int v = 0; v < 256; v += 3)
        m.lastSeen[v] = m.clock - kShortestWrappedGap + static_cast<std::uint32_t>(v);
    return m;
}

// Model states to start from: the initial one; for the move-to-front pair one
// with the list mixed; for the distance-scaled pair one near the clock's wrap
// with values at the wrapping gaps, and one with every value at a gap edge.
std::vector<MtfModel> startsOf(const MtfModel*) {
    // A list in no order: the encoders' later streams must be put right from
    // the true list at their start, not the one the call began with.
    MtfModel mixed = freshMtf();
    for (const std::uint8_t b : randomBytes(3000, 12))
        mixed.mtfEncode(b);
    return {freshMtf(), mixed};
}
std::vector<ScaledModel> startsOf(const ScaledModel*) {
    return {freshScaled(), scaledNearWrap(), scaledAtGapEdges()};
}

struct Case {
    Level level;
    Transform transform;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << levelName(c.level) << " " << transformName(c.transform);
}

class Variants : public ::testing::TestWithParam<Case> {};

template <Transform T> void expectSameAsPerByte(const LevelInfo& level) {
    using Traits = TransformTraits<T>;
    using Model = typename Traits::Model;
    for (const Model& start : startsOf(static_cast<const Model*>(nullptr)))
        for (const auto& [name, input] : samples()) {
            SCOPED_TRACE(name);
            SCOPED_TRACE(input.size());
            Model want = start;
            const Bytes expected = codeWith<Traits::byteOp>(want, input);
            // Runs of uneven lengths from 1 up, as the frame hands them over,
            // runs as long as the output buffer, the same in place, and the
            // whole sample in one call, as a library caller may.
            constexpr const char* kWays[] = {"uneven runs", "full runs", "in place", "one call"};
            for (int way = 0; way < 4; ++way) {
                SCOPED_TRACE(kWays[way]);
                Model got = start;
                Bytes out = way == 2 ? input : Bytes(input.size());
                const std::uint8_t* from = way == 2 ? out.data() : input.data();
                const std::size_t first = way == 0   ? 1
                                          : way == 3 ? input.size()
                                                     : kOutputBufferSize;
                for (std::size_t at = 0, step = first; at < input.size();
                     at += step, step = way == 0 ? step * 3 % 4099 : step)
                    codeAtLevel(level, T, got, from + at, out.data() + at,
                                std::min(step, input.size() - at));
                EXPECT_EQ(out, expected);
                EXPECT_TRUE(got == want);
            }
        }
}

TEST_P(Variants, SameAsPerByteOperation) {
    const Case c = GetParam();
    if (!levelRuns(c.level))
        GTEST_SKIP() << "this CPU lacks " << levelName(c.level);
    for (const LevelInfo& level : kLevels)
        if (level.level == c.level)
            withTransform(c.transform, [&](auto tag) { expectSameAsPerByte<tag.value>(level); });
}

std::vector<Case> everyLevelAndTransform() {
    std::vector<Case> cases;
    for (const LevelInfo& level : kLevels)
        for (const TransformInfo& t : kTransforms)
            cases.push_back({level.level, t.transform});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kernels, Variants, ::testing::ValuesIn(everyLevelAndTransform()),
                         [](const auto& test) {
                             return std::string(levelName(test.param.level)) + "_" +
                                    transformName(test.param.transform);
                         });

#if defined(__x86_64__)
// By the CPU's vendor, a level may run another level's kernel of a
// transform, or another form of its own (the avx512 decoders' shifts and
// fronts): every kernel of every kind of core runs here, whichever this CPU
// gets.
TEST(VendorForms, EveryFormOnThisCpu) {
    const bool own = intelCores();
    for (const bool intel : {false, true}) {
        SCOPED_TRACE(intel ? "Intel's forms" : "the others'");
        setIntelCores(intel);
        for (const LevelInfo& level : kLevels) {
            if (!levelRuns(level.level))
                continue;
            SCOPED_TRACE(level.name);
            expectSameAsPerByte<Transform::MtfEncode>(level);
            expectSameAsPerByte<Transform::MtfDecode>(level);
            expectSameAsPerByte<Transform::ScaledEncode>(level);
            expectSameAsPerByte<Transform::ScaledDecode>(level);
        }
    }
    setIntelCores(own);
}
#endif

} // namespace
