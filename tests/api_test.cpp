// SPDX-License-Identifier: MIT
// The C and C++ coders, the level table and the CPU detection behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "../byterank.h"
#include "../byterank.hpp"
#if defined(__x86_64__)
#include "../codecs/x86/cpu_features.h"
#endif

#include "test_util.h"

namespace {

// Restores the level cap a test changed.
struct LevelGuard {
    // The cap goes to the table's last entry, not back to what it was before the test. It runs on
    // an early return from a failed ASSERT too, so no cap leaks into the next test.
    ~LevelGuard() { limitLevel(kLevels[kLevels.count - 1].level); }
};

// Chunks of 0 to 5,000 bytes, mostly small, from a fixed seed.
std::vector<std::size_t> chunking(std::size_t total, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<std::size_t> sizes;
    // The sizes add up to total exactly, and a total of 0 gives no chunks at all.
    for (std::size_t at = 0; at < total;) {
        // Each chunk takes two draws: the first picks the range, the second the size, so about two
        // chunks in three are under 70 bytes. A draw of 0 gives an empty chunk, which leaves `at`
        // where it is and tests a call with no bytes. The minimum cuts the last chunk to what is
        // left.
        const std::size_t n =
            std::min<std::size_t>(total - at, gen() % 3 ? gen() % 70 : gen() % 5000);
        sizes.push_back(n);
        at += n;
    }
    return sizes;
}

// Every transform at every level this CPU runs, in random chunks, in place and
// not, gives the per-byte operation's stream.
TEST(Coder, EveryLevelAndChunkingGivesThePerByteStream) {
    const LevelGuard guard;
    const Bytes input = randomBytes(60000, 7, 48);
    for (const LevelInfo& level : kLevels) {
        if (!levelRuns(level.level))
            continue;
        limitLevel(level.level);
        // limitLevel sets only a cap, so this makes sure the level named is the one in use.
        // Otherwise a lower level could run in its place and the test would pass without covering
        // it.
        ASSERT_EQ(activeLevel(), level.level);
        for (const TransformInfo& t : kTransforms) {
            SCOPED_TRACE(std::string(level.name) + " " + t.name);
            const Bytes want = codeFresh(t.transform, input);
            for (bool inPlace : {false, true}) {
                Coder coder(t.transform);
                // In place, out starts as a copy of the input and is overwritten chunk by chunk.
                // Otherwise it starts as zeros and the input stays apart.
                Bytes out = inPlace ? input : Bytes(input.size());
                std::size_t at = 0;
                // The seed is 3 or 4, so the two passes also cut the input at different points.
                for (std::size_t n : chunking(input.size(), 3 + inPlace)) {
                    coder.code(inPlace ? out.data() + at : input.data() + at, out.data() + at, n);
                    at += n;
                }
                EXPECT_EQ(out, want);
            }
        }
    }
}

// A level switch between calls continues the same stream.
TEST(Coder, LevelSwitchMidStreamKeepsTheStream) {
    const LevelGuard guard;
    const Bytes input = randomBytes(20000, 8, 30);
    for (const TransformInfo& t : kTransforms) {
        SCOPED_TRACE(t.name);
        Coder coder(t.transform);
        Bytes out(input.size());
        // The step is fixed, so the input's size must be a multiple of 1,000, or the last call
        // would run past both buffers. Here 20,000 bytes make 20 calls, with k counting them.
        for (std::size_t at = 0, k = 0; at < input.size(); at += 1000, ++k) {
            // The levels are taken in turn, starting again after the last. None is skipped for
            // want of CPU support, since a cap above what the CPU runs just leaves the host's own
            // level active.
            limitLevel(
                kLevels[static_cast<int>(k % static_cast<std::size_t>(kLevels.count))].level);
            coder.code(input.data() + at, out.data() + at, 1000);
        }
        EXPECT_EQ(out, codeFresh(t.transform, input));
    }
}

TEST(Coder, ResetStartsANewStreamAndSpansRefuseAShortOutput) {
    const Bytes input = text("abracadabra");
    Coder coder(Transform::ScaledEncode);
    Bytes out(input.size());
    coder.code(input, out);
    // Without this the second call would go on with the byte order the first one left, and the
    // same text would give other codes.
    coder.reset();
    // Five bytes more than needed, filled with a marker: the returned span must cover 11 of the
    // 16, and the last byte must still be 0xEE.
    Bytes again(input.size() + 5, 0xEE);
    const auto coded = coder.code(input, again);
    EXPECT_EQ(coded.data(), again.data());
    EXPECT_EQ(coded.size(), input.size());
    EXPECT_EQ(Bytes(again.begin(), again.begin() + 11), out);
    // Plain move-to-front would give 1 for the eighth byte and 2 for the last. Both are 0 here,
    // because the scaled transform keeps the frequent 'a' in front when 'd', and later 'b' and
    // 'r', come by.
    EXPECT_EQ(out, (Bytes{97, 98, 114, 2, 100, 1, 101, 0, 4, 4, 0}));
    EXPECT_EQ(again.back(), 0xEE);
    // A death test runs its statement in a child process, so the coder and the buffers of this
    // process stay as they are.
    EXPECT_DEATH(coder.code(input, std::span<std::uint8_t>(again).first(3)),
                 "byterank: an output of 3 bytes for an input of 11");
}

TEST(CApi, LettersSelectTheTransformsAndNothingElse) {
    const Bytes input = randomBytes(5000, 9, 20);
    const struct {
        int letter;
        Transform transform;
    } letters[] = {{BYTERANK_MTF_ENCODE, Transform::MtfEncode},
                   {BYTERANK_MTF_DECODE, Transform::MtfDecode},
                   {BYTERANK_SCALED_ENCODE, Transform::ScaledEncode},
                   {BYTERANK_SCALED_DECODE, Transform::ScaledDecode}};
    for (const auto& l : letters) {
        SCOPED_TRACE(l.letter);
        byterank_coder coder;
        ASSERT_EQ(byterank_init(&coder, l.letter), 0);
        Bytes out(input.size());
        byterank_code(&coder, input.data(), out.data(), 1234);
        // The second call starts where the first stopped, so the result is right only if the coder
        // carries its state from call to call.
        byterank_code(&coder, input.data() + 1234, out.data() + 1234, input.size() - 1234);
        EXPECT_EQ(out, codeFresh(l.transform, input));
    }
    // 'c' + 256 has the low byte of 'c', so an init that narrowed its argument to a char would
    // take it for that letter. 'x' is refused here although transformForMode turns it into
    // MtfDecode.
    for (int other : {0, int{'x'}, int{'e'}, -1, 'c' + 256}) {
        SCOPED_TRACE(other);
        byterank_coder coder;
        // A known fill shows whether a refused init wrote anything to the state.
        std::memset(&coder, 0x5A, sizeof coder);
        EXPECT_EQ(byterank_init(&coder, other), -1);
        for (unsigned char b : coder.state)
            ASSERT_EQ(b, 0x5A) << "the coder was touched";
    }
}

// A coder wherever a caller's allocator or struct puts it, and a copy of it
// put anywhere else mid-stream (the way to fork a stream), at every level.
TEST(CApi, CoderWorksAtAnyAddressAndGoesOnWhereverItIsCopied) {
    const LevelGuard guard;
    const Bytes input = randomBytes(20000, 13, 90);
    // Every multiple of 8 within a 64-byte line, then four offsets that are not aligned to 8
    // bytes.
    constexpr std::size_t kOffsets[] = {0, 8, 16, 24, 32, 40, 48, 56, 1, 4, 13, 63};
    constexpr std::size_t kCount = sizeof kOffsets / sizeof kOffsets[0];
    // The 64 spare bytes make room for the largest offset, 63. The buffers are aligned to 64, so
    // an offset is also the coder's distance from a 64-byte boundary.
    alignas(64) static unsigned char first[sizeof(byterank_coder) + 64];
    alignas(64) static unsigned char second[sizeof(byterank_coder) + 64];
    for (const LevelInfo& level : kLevels) {
        if (!levelRuns(level.level))
            continue;
        limitLevel(level.level);
        for (const TransformInfo& t : kTransforms) {
            const Bytes want = codeFresh(t.transform, input);
            for (std::size_t k = 0; k < kCount; ++k) {
                // Going five entries on, round the end of the list, gives a different offset each
                // time: 0 is copied to 40, 56 to 0 and 63 to 32. Each offset is thus used once as
                // source and once as target.
                const std::size_t from = kOffsets[k], to = kOffsets[(k + 5) % kCount];
                SCOPED_TRACE(std::string(level.name) + " " + t.name + " at " +
                             std::to_string(from) + ", copied to " + std::to_string(to));
                auto* coder = reinterpret_cast<byterank_coder*>(first + from);
                ASSERT_EQ(byterank_init(coder, t.mode), 0);
                Bytes out(input.size());
                byterank_code(coder, input.data(), out.data(), 7001);
                auto* copy = reinterpret_cast<byterank_coder*>(second + to);
                // Address and alignment both change in mid-stream, so nothing in the state may
                // depend on where it lay when init ran. Only the copy codes the remaining bytes.
                std::memcpy(second + to, first + from, sizeof(byterank_coder));
                byterank_code(copy, input.data() + 7001, out.data() + 7001, input.size() - 7001);
                EXPECT_EQ(out, want);
            }
        }
    }
}

TEST(CApi, NamesAndLimitsTheLevel) {
    const LevelGuard guard;
    // This holds only if no cap is left from an earlier test, which is why each test that sets one
    // holds a LevelGuard.
    EXPECT_STREQ(byterank_level(), levelName(hostLevel()));
    EXPECT_EQ(byterank_limit_level("portable"), 0);
    EXPECT_STREQ(byterank_level(), "portable");
    // A call replaces the cap: an unknown name or none leaves it as it is.
    for (const char* name : {"fastest", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(byterank_limit_level(name), -1);
    EXPECT_STREQ(byterank_level(), "portable");
    // The last level's name is accepted even on a CPU that cannot run it. The cap is then too high
    // to matter, and the active level is the host's own.
    EXPECT_EQ(byterank_limit_level(kLevels[kLevels.count - 1].name), 0);
    EXPECT_STREQ(byterank_level(), levelName(hostLevel()));
    byterank_coder coder;
    EXPECT_EQ(byterank_init(nullptr, BYTERANK_MTF_ENCODE), -1);
    EXPECT_EQ(byterank_init(&coder, BYTERANK_MTF_ENCODE), 0);
}

// Values cast from numbers that name no transform or level are refused, never
// used to index a table: a level is refused with false, a transform stops the
// process with a message that names it. So does a coder that no init started,
// whatever its memory holds.
TEST(CppApi, UnknownTransformsAndLevelsAreRefused) {
    const LevelGuard guard;
    const Level before = activeLevel();
    for (int bad : {-1, 7, 1000})
        EXPECT_FALSE(limitLevel(static_cast<Level>(bad))) << bad;
    EXPECT_EQ(activeLevel(), before);
    // A level of another architecture is none of this one's.
    for (const Level other : {Level::Sse4, Level::Avx2, Level::Avx512, Level::Neon}) {
        // What counts is whether this build's table has the level, not whether the CPU runs it.
        const bool here = std::any_of(kLevels.begin(), kLevels.end(),
                                      [&](const LevelInfo& l) { return l.level == other; });
        EXPECT_EQ(limitLevel(other), here) << levelName(other);
        EXPECT_EQ(byterank::limitLevel(levelName(other)), here) << levelName(other);
        // An accepted level stays as the cap, so it is put back each time. Otherwise the last one
        // accepted could still hold when the active level is compared with `before` below.
        limitLevel(before);
    }
    EXPECT_STREQ(levelName(static_cast<Level>(-1)), "unknown");
    EXPECT_STREQ(byterank::level(), levelName(before));
    // Bytes that are new and in rising order code to themselves: when 'b' comes, 'a' has moved to
    // the front but is still ahead of it, so its place is still 98.
    Bytes b = text("abcd");
    Coder coder(Transform::MtfEncode);
    coder.code(b.data(), b.data(), b.size());
    EXPECT_EQ(b, (Bytes{97, 98, 99, 100}));

    // 0 and 1 are no transforms: the values are the C API's letters.
    for (int bad : {7, 0, 1, int{'x'}})
        EXPECT_DEATH(Coder(static_cast<Transform>(bad)),
                     "byterank: unknown transform " + std::to_string(bad));
    // Making a Coder without a transform is allowed; it is the first call to code that stops the
    // process.
    EXPECT_DEATH(
        {
            Coder none;
            none.code(b.data(), b.data(), b.size());
        },
        "byterank: coder used before init");
}

TEST(CApi, ACoderThatNoInitStartedStops) {
    Bytes b = text("abc");
    // Different fills, so that the check cannot pass by recognising zeroed memory alone.
    for (const int fill : {0x00, 0xFF, 0x5A}) {
        SCOPED_TRACE(fill);
        byterank_coder coder;
        std::memset(&coder, fill, sizeof coder);
        EXPECT_DEATH(byterank_code(&coder, b.data(), b.data(), b.size()),
                     "byterank: coder used before init");
        EXPECT_DEATH(byterank_reset(&coder), "byterank: coder used before init");
    }
    // reset() starts the stream again, the transform kept.
    byterank_coder coder;
    ASSERT_EQ(byterank_init(&coder, BYTERANK_MTF_ENCODE), 0);
    byterank_code(&coder, b.data(), b.data(), b.size());
    // Without the reset the order would still be c, b, a, and the same text would code to 2, 2, 2
    // instead of 97, 98, 99.
    byterank_reset(&coder);
    b = text("abc");
    byterank_code(&coder, b.data(), b.data(), b.size());
    EXPECT_EQ(b, (Bytes{97, 98, 99}));
}

TEST(Transforms, ModeLetters) {
    // Only the first byte decides, and whatever is not c, C or D means MtfDecode, the empty string
    // included. 0xE3 is 'c' with the top bit set, which must not be taken for 'c'.
    const struct {
        const char* mode;
        Transform want;
    } cases[] = {{"c", Transform::MtfEncode},    {"C", Transform::ScaledEncode},
                 {"D", Transform::ScaledDecode}, {"d", Transform::MtfDecode},
                 {"", Transform::MtfDecode},     {"cD", Transform::MtfEncode},
                 {"x", Transform::MtfDecode},    {"\xE3", Transform::MtfDecode}};
    for (const auto& c : cases)
        EXPECT_EQ(transformForMode(c.mode), c.want) << c.mode;
    // The inverses must pair up: going to a transform's inverse and on to that one's inverse leads
    // back to the start.
    for (const TransformInfo& t : kTransforms)
        EXPECT_EQ(kTransforms[t.inverse].inverse, t.transform) << t.name;
}

// A file that cannot be opened gives an empty string, not an error, so callers have to check for
// that.
std::string slurpText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// The README shows the examples that CI builds and runs, word for word
// after their licence line.
TEST(Readme, ShowsTheExamplesThatAreBuilt) {
    const std::string readme = slurpText(BYTERANK_README);
    ASSERT_FALSE(readme.empty());
    for (const auto& [file, fence] :
         {std::pair{"example.c", "```c\n"}, {"example.cpp", "```cpp\n"}}) {
        std::string code = slurpText(std::string(BYTERANK_EXAMPLES) + "/" + file);
        ASSERT_FALSE(code.empty()) << file;
        code.erase(0, code.find('\n') + 1); // the licence line, which the README leaves out
        // The fences are part of the search, so the README's block must hold the whole example and
        // nothing before or after it.
        EXPECT_NE(readme.find(fence + code + "```\n"), std::string::npos)
            << "README.md does not show tests/examples/" << file << " as it is";
    }
}

// The manual page lists the levels the library has: each of this
// architecture's in the table's order, and as many as there are levels of
// every architecture.
TEST(ManPage, ListsTheLevels) {
    const std::string page = slurpText(BYTERANK_MANPAGE);
    const std::size_t start = page.find("\n.SH CPU LEVELS\n");
    ASSERT_NE(start, std::string::npos) << "no CPU LEVELS section";
    // Searching from start + 1 skips this section's own heading. If no section follows, end is
    // npos and the loop below runs to the end of the page.
    const std::size_t end = page.find("\n.SH ", start + 1);
    std::vector<std::string> listed;
    const std::string entry = "\n.TP\n.B ";
    // When no entry is left, find returns npos, which is never less than end, so the loop stops in
    // either case.
    for (std::size_t at = page.find(entry, start); at < end; at = page.find(entry, at + 1)) {
        const std::size_t name = at + entry.size();
        listed.push_back(page.substr(name, page.find('\n', name) - name));
    }
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(kLevelCount));
    auto from = listed.begin();
    for (const LevelInfo& level : kLevels) {
        // Each search starts from the previous match, so a name listed too early is not found.
        // After one miss `from` stays at the end, and the levels after it are reported as well.
        from = std::find(from, listed.end(), level.name);
        EXPECT_NE(from, listed.end()) << level.name << " is missing, or out of the table's order";
    }
}

#if defined(__x86_64__)

// The detection from given CPUID and XGETBV values: every feature a level is
// compiled with must be there, and the OS must save the registers it uses.
TEST(CpuDetection, ChoosesTheLevelWhoseFeaturesAllArePresent) {
    constexpr std::uint32_t kSsse3 = 1u << 9, kSse41 = 1u << 19;
    constexpr std::uint32_t kPopcnt = 1u << 23, kOsxsave = 1u << 27, kAvx = 1u << 28;
    constexpr std::uint32_t kBmi = 1u << 3, kAvx2 = 1u << 5, kBmi2 = 1u << 8;
    constexpr std::uint32_t kAvx512 = 1u << 16 | 1u << 30 | 1u << 31; // f, bw, vl
    constexpr std::uint32_t kVbmi = 1u << 1, kVbmi2 = 1u << 6, kLzcnt = 1u << 5;
    // The SSSE3 and SSE4.1 bits are left out, so a case below that costs this host Avx2 falls to
    // Portable, not to Sse4.
    const CpuFeatures avx2Host{13, kPopcnt | kOsxsave | kAvx, kBmi | kAvx2 | kBmi2, 0, kLzcnt, 0x7,
                               0};
    CpuFeatures avx512Host = avx2Host;
    avx512Host.leaf7Ebx |= kAvx512;
    avx512Host.leaf7Ecx |= kVbmi | kVbmi2;
    // This adds bits 5 to 7 to the 0x7 of the AVX2 host. With 0x7 alone the same CPU gets only
    // Avx2, as a case below checks.
    avx512Host.xcr0 = 0xE7;
    // The host is taken by value, so each case changes a copy and the two base hosts stay the same
    // for the others.
    const auto with = [](CpuFeatures cpu, auto change) {
        change(cpu);
        return cpu;
    };
    const struct {
        const char* name;
        CpuFeatures cpu;
        Level want;
    } cases[] = {
        {"nothing", CpuFeatures{}, Level::Portable},
        {"sse4 host", CpuFeatures{11, kSsse3 | kSse41 | kPopcnt, 0, 0, 0, 0, 0}, Level::Sse4},
        {"sse4 without popcnt", CpuFeatures{11, kSsse3 | kSse41, 0, 0, 0, 0, 0}, Level::Portable},
        {"ssse3 alone", CpuFeatures{11, kSsse3 | kPopcnt, 0, 0, 0, 0, 0}, Level::Portable},
        {"avx2 host", avx2Host, Level::Avx2},
        {"avx512 vbmi and vbmi2 host", avx512Host, Level::Avx512},
        {"avx2 without bmi2 (a masking VM)",
         with(avx2Host, [](CpuFeatures& c) { c.leaf7Ebx &= ~kBmi2; }), Level::Portable},
        {"avx2 without lzcnt", with(avx2Host, [](CpuFeatures& c) { c.extLeaf1Ecx = 0; }),
         Level::Portable},
        {"avx2, OS saves no ymm", with(avx2Host, [](CpuFeatures& c) { c.xcr0 = 0x3; }),
         Level::Portable},
        {"avx2 without osxsave", with(avx2Host, [](CpuFeatures& c) { c.xcr0 = 0; }),
         Level::Portable},
        {"avx512 without vbmi", with(avx512Host, [](CpuFeatures& c) { c.leaf7Ecx = 0; }),
         Level::Avx2},
        {"avx512 vbmi without vbmi2", with(avx512Host, [](CpuFeatures& c) { c.leaf7Ecx = kVbmi; }),
         Level::Avx2},
        {"avx512, OS saves no zmm", with(avx512Host, [](CpuFeatures& c) { c.xcr0 = 0x7; }),
         Level::Avx2},
        {"avx512 without bmi2", with(avx512Host, [](CpuFeatures& c) { c.leaf7Ebx &= ~kBmi2; }),
         Level::Portable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(levelFor(c.cpu), c.want) << c.name;
}

TEST(CpuDetection, EveryLevelNamesOnlyKnownFeatures) {
    CpuFeatures everything{};
    // With every bit set, has() can fail only on a name it does not know, so a misspelt feature in
    // the level table shows up on any x86-64 host.
    everything.leaf1Ecx = everything.leaf7Ebx = everything.leaf7Ecx = everything.extLeaf1Ecx =
        0xFFFFFFFFu;
    everything.xcr0 = ~std::uint64_t{0};
    for (const LevelInfo& level : kLevels)
        EXPECT_TRUE(everything.has(level.features)) << level.name;
    // One unknown name makes the whole list fail, though avx2 is present. This shows that the loop
    // above can fail at all.
    EXPECT_FALSE(everything.has("avx2,sse9"));
}

TEST(CpuDetection, ThisHostAgreesWithTheCompiler) {
    __builtin_cpu_init();
    const CpuFeatures cpu = CpuFeatures::read();
    EXPECT_EQ(cpu.has("avx2"), __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(cpu.has("avx512vbmi"), __builtin_cpu_supports("avx512vbmi") != 0);
    EXPECT_EQ(cpu.has("avx512vbmi2"), __builtin_cpu_supports("avx512vbmi2") != 0);
    // Tests above skip the levels this CPU cannot run, so the log records how far they could reach
    // on this host.
    std::printf("[ host     ] level %s\n", levelName(hostLevel()));
}

#endif

} // namespace
