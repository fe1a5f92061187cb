// The command line, judged by exit status, output bytes and standard error.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "cli_fixture.h"
#include "driver/byterank.h"

namespace {

class Cli : public CliFixture {};

TEST_F(Cli, TooFewArgumentsExitOneSilently) {
    spit(path("in"), text("abc"));
    for (const char* args : {"", "c", "c in"}) {
        SCOPED_TRACE(args);
        const Result r = shell("cd '" + dir + "' && {} " + args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_FALSE(exists(path("out")));
}

// Only the first byte of MODE counts, and case matters.
TEST_F(Cli, ModeSelectsTransformByFirstByte) {
    const Bytes input = randomBytes(9000, 21, 50);
    spit(path("in"), input);
    const struct {
        const char* mode;
        char as;
    } modes[] = {{"c", 'c'},  {"C", 'C'},  {"D", 'D'}, {"d", 'd'}, {"''", 'x'},
                 {"cD", 'c'}, {"Dc", 'D'}, {"7", 'x'}, {"-", 'x'}, {"encode", 'x'}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        const Result r = run(std::string(m.mode) + " '" + path("in") + "' '" + path("out") + "'");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(slurp(path("out")), reference(m.as, input));
    }
}

TEST_F(Cli, ExtraArgumentsAreIgnored) {
    spit(path("in"), text("abracadabra"));
    const Result r = run("C '" + path("in") + "' '" + path("out") + "' more '" + path("x") + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp(path("out")), (Bytes{97, 98, 114, 2, 100, 1, 101, 0, 4, 4, 0}));
    EXPECT_FALSE(exists(path("x")));
}

// Lengths around the output block and the read block; every mode round trips.
TEST_F(Cli, EveryLengthRoundTrips) {
    const std::size_t sizes[] = {0,
                                 1,
                                 kOutputBufferSize - 1,
                                 kOutputBufferSize,
                                 kOutputBufferSize + 1,
                                 kInputBufferSize,
                                 kInputBufferSize + 1,
                                 2 * kInputBufferSize + kOutputBufferSize + 1};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes input = randomBytes(size, static_cast<std::uint32_t>(size), 200);
        spit(path("in"), input);
        for (auto [enc, dec] : {std::pair{'c', 'x'}, std::pair{'C', 'D'}}) {
            const std::string e(1, enc), d(1, dec);
            ASSERT_EQ(run(e + " '" + path("in") + "' '" + path("mid") + "'").status, 0);
            const Bytes mid = slurp(path("mid"));
            EXPECT_EQ(mid, reference(enc, input));
            ASSERT_EQ(run(d + " '" + path("mid") + "' '" + path("back") + "'").status, 0);
            EXPECT_EQ(slurp(path("back")), input);
        }
    }
}

TEST_F(Cli, LongerExistingOutputIsTruncated) {
    spit(path("in"), text("abc"));
    spit(path("out"), Bytes(10000, 7));
    EXPECT_EQ(run("c '" + path("in") + "' '" + path("out") + "'").status, 0);
    EXPECT_EQ(slurp(path("out")), text("abc"));
}

TEST_F(Cli, PipeRoundTripThroughStandardStreams) {
    const Bytes input = randomBytes(3 * kInputBufferSize / 2, 8, 30);
    spit(path("in"), input);
    for (auto [enc, dec] : {std::pair{"c", "x"}, std::pair{"C", "D"}}) {
        SCOPED_TRACE(enc);
        const Result r =
            shell("{} " + std::string(enc) + " /dev/stdin /dev/stdout < '" + path("in") +
                  "' | {} " + dec + " /dev/stdin /dev/stdout > '" + path("out") + "'");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(slurp(path("out")), input);
    }
}

// Failures are reported on one line and with status 2, never as success.
TEST_F(Cli, FailuresAreReported) {
    spit(path("in"), randomBytes(10000, 4));
    spit(path("small"), text("abc"));
    mkdir(path("folder").c_str(), 0755);
    const struct {
        const char* name;
        std::string in, out, err;
    } cases[] = {
        {"missing input", path("nope"), path("out"),
         "byterank: " + path("nope") + ": No such file or directory\n"},
        {"input is a folder", path("folder"), path("out"),
         "byterank: " + path("folder") + ": Is a directory\n"},
        {"missing output folder", path("in"), path("none/out"),
         "byterank: " + path("none/out") + ": No such file or directory\n"},
        {"full device", path("in"), "/dev/full", "byterank: /dev/full: No space left on device\n"},
        {"full device at close", path("small"), "/dev/full",
         "byterank: /dev/full: No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run("c '" + c.in + "' '" + c.out + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
    }
    // An input that cannot be read leaves the output alone: neither created nor truncated.
    EXPECT_FALSE(exists(path("none")));
    spit(path("keep"), text("keep"));
    for (const char* in : {"nope", "folder"}) {
        EXPECT_EQ(run("c '" + path(in) + "' '" + path("keep") + "'").status, 2);
        EXPECT_EQ(slurp(path("keep")), text("keep"));
    }
}

TEST_F(Cli, SameFileIsRefusedUntouched) {
    const Bytes input = randomBytes(5000, 6);
    spit(path("in"), input);
    ASSERT_EQ(symlink(path("in").c_str(), path("link").c_str()), 0);
    for (const std::string& out : {path("in"), path("link"), dir + "/./in"}) {
        SCOPED_TRACE(out);
        const Result r = run("c '" + path("in") + "' '" + out + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "byterank: " + out + ": is the same file as " + path("in") + "\n");
        EXPECT_EQ(slurp(path("in")), input);
    }
}

} // namespace
