// SPDX-License-Identifier: MIT
// File faults while the program runs: each is reported with status 2 and one
// line on standard error, and the output holds every byte that came before
// the fault. The faults are injected by a preloaded shim (fault_shim.cpp), so
// the program under test is the one that ships.
#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "../driver/driver.h"
#include "cli_fixture.h"

namespace {

class Faults : public CliFixture {
protected:
    // The shim logs each fault that strikes: one that never reaches the
    // program's calls must fail the test, not pass it unseen. A program linked
    // against a shared AddressSanitizer runtime insists that the runtime loads
    // first; the shim only forwards to what follows it.
    Result runWithFault(const std::string& fault, std::uint64_t at, const std::string& args) {
        const std::string log = path("fault-log");
        std::filesystem::remove(log);
        Result r =
            shell("BYTERANK_FAULT=" + fault + " BYTERANK_FAULT_AT=" + std::to_string(at) +
                  " BYTERANK_FAULT_LOG='" + log + "'" +
                  " ASAN_OPTIONS=\"verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}\"" +
                  " LD_PRELOAD='" + BYTERANK_FAULT_SHIM + "' {} " + args);
        EXPECT_NE(slurpText(log), "") << fault << " at " << at << " never struck";
        return r;
    }

    std::string message(const std::string& file, int error) const {
        return "byterank: " + file + ": " + std::strerror(error) + "\n";
    }

    static Bytes prefix(const Bytes& b, std::size_t n) {
        return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size())));
    }
};

// Whether the program names a dynamic loader, which alone honours LD_PRELOAD.
bool hasInterpreter(const char* exe) {
    std::ifstream f(exe, std::ios::binary);
    Elf64_Ehdr eh{};
    if (!f.read(reinterpret_cast<char*>(&eh), sizeof eh))
        return false;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        f.seekg(static_cast<std::streamoff>(eh.e_phoff + std::uint64_t{i} * eh.e_phentsize));
        if (!f.read(reinterpret_cast<char*>(&ph), sizeof ph))
            return false;
        if (ph.p_type == PT_INTERP)
            return true;
    }
    return false;
}

// The faults that the preloaded shim injects.
class PreloadFaults : public Faults {
protected:
    void SetUp() override {
        Faults::SetUp();
        if (!hasInterpreter(BYTERANK_EXE))
            GTEST_SKIP() << "the program is linked statically: a preloaded shim cannot reach it";
    }
};

// Offsets at the start and inside the first write of the gathered output,
// either side of its end, and in the last, partial one, written at the end.
// A write that returns 0 would otherwise be retried for ever.
TEST_F(PreloadFaults, FailedWriteKeepsTheBytesBeforeIt) {
    const Bytes input = randomBytes(2 * kWriteBufferSize + 20000, 31);
    spit(path("in"), input);
    const Bytes want = reference('C', input);
    const struct {
        const char* fault;
        int error;
    } kinds[] = {{"write-enospc", ENOSPC}, {"write-eio", EIO}, {"write-zero", ENOSPC}};
    for (const auto& k : kinds) {
        for (std::uint64_t at :
             {std::size_t{0}, std::size_t{5000}, kWriteBufferSize - 1, kWriteBufferSize,
              kWriteBufferSize + 1, 2 * kWriteBufferSize + 10000}) {
            SCOPED_TRACE(std::string(k.fault) + " at " + std::to_string(at));
            const Result r =
                runWithFault(k.fault, at, "C '" + path("in") + "' '" + path("out") + "'");
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, message(path("out"), k.error));
            EXPECT_EQ(slurp(path("out")), prefix(want, at));
        }
    }
}

// An interrupted call is made again, and a short write is continued: the run
// succeeds with every byte.
TEST_F(PreloadFaults, InterruptedAndShortCallsAreContinued) {
    const Bytes input = randomBytes(kInputBufferSize + 5000, 34);
    spit(path("in"), input);
    const struct {
        const char* fault;
        std::uint64_t at;
    } cases[] = {{"read-eintr", 0},
                 {"read-eintr", kInputBufferSize},
                 {"write-eintr", 0},
                 {"write-eintr", kWriteBufferSize},
                 {"write-short", 1},
                 {"write-short", kWriteBufferSize + 1},
                 {"write-short", kInputBufferSize + 4000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " at " + std::to_string(c.at));
        const Result r =
            runWithFault(c.fault, c.at, "c '" + path("in") + "' '" + path("out") + "'");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(slurp(path("out")), reference('c', input));
    }
}

// The output holds the transform of every byte read before the failure.
TEST_F(PreloadFaults, FailedReadKeepsTheBytesBeforeIt) {
    const Bytes input = randomBytes(2 * kInputBufferSize, 32, 100);
    spit(path("in"), input);
    for (std::uint64_t at : {0ul, 5000ul, kInputBufferSize, kInputBufferSize + 4097}) {
        SCOPED_TRACE(at);
        const Result r =
            runWithFault("read-eio", at, "D '" + path("in") + "' '" + path("out") + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, message(path("in"), EIO));
        EXPECT_EQ(slurp(path("out")), reference('D', prefix(input, at)));
    }
}

// With the standard streams closed, both files still open above them: were
// either on the descriptor of standard error, a message would land in it.
TEST_F(PreloadFaults, FilesNeverTakeAStandardDescriptor) {
    const Bytes input = randomBytes(100000, 34);
    spit(path("in"), input);
    for (const char* closed : {">&- 2>&-", "<&- >&- 2>&-", "<&- 2>&-"}) {
        for (const char* fault : {"read-eio", "write-eio"}) {
            SCOPED_TRACE(std::string(fault) + " " + closed);
            const Result r =
                runWithFault(fault, 5000, "c '" + path("in") + "' '" + path("out") + "' " + closed);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(slurp(path("out")), reference('c', prefix(input, 5000)));
            EXPECT_EQ(slurp(path("in")), input);
            const std::string log = slurpText(path("fault-log"));
            const std::string mark = "on descriptor ";
            ASSERT_NE(log.find(mark), std::string::npos) << log;
            EXPECT_GT(std::stoi(log.substr(log.find(mark) + mark.size())), 2) << log;
        }
    }
}

// An input unlinked while open is still read to its end: the run succeeds.
// One truncated while read ends where the reader finds its new end, which
// nothing tells apart from a shorter file: the run succeeds with those bytes.
TEST_F(PreloadFaults, InputThatVanishesOrShrinksWhileRead) {
    const Bytes input = randomBytes(2 * kInputBufferSize, 33, 60);
    for (std::uint64_t at : {5000ul, kInputBufferSize + 100}) {
        SCOPED_TRACE(at);
        spit(path("in"), input);
        Result r = runWithFault("read-unlink", at, "c '" + path("in") + "' '" + path("out") + "'");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(exists(path("in")));
        EXPECT_EQ(slurp(path("out")), reference('c', input));

        spit(path("in"), input);
        r = runWithFault("read-truncate", at, "c '" + path("in") + "' '" + path("out") + "'");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(slurp(path("out")), reference('c', prefix(input, at)));
    }
}

// Refused before OUTFILE is opened, rather than killed at the first
// continuation on a machine that enforces shadow stacks.
TEST_F(PreloadFaults, ShadowStackEnabled) {
    spit(path("in"), text("abc"));
    spit(path("out"), text("kept"));
    const Result r =
        runWithFault("shadow-stack", 0, "c '" + path("in") + "' '" + path("out") + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "byterank: cannot run with a shadow stack enabled\n");
    EXPECT_EQ(slurp(path("out")), text("kept"));
}

TEST_F(Faults, PathTooLong) {
    spit(path("in"), text("abc"));
    const std::string longName = path(std::string(300, 'n'));
    std::string deep = dir;
    while (deep.size() <= PATH_MAX)
        deep += "/aaaaaaaaaaaaaaa";
    for (const std::string& bad : {longName, deep}) {
        SCOPED_TRACE(bad.size());
        Result r = run("c '" + bad + "' '" + path("out") + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, message(bad, ENAMETOOLONG));
        EXPECT_FALSE(exists(path("out")));
        r = run("c '" + path("in") + "' '" + bad + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, message(bad, ENAMETOOLONG));
    }
}

// Permissions do not bind root: as root the program runs as nobody instead.
TEST_F(Faults, OutputFolderWithoutWritePermission) {
    std::string asUser;
    if (geteuid() == 0) {
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        if (shell(asUser + "true").status != 0)
            GTEST_SKIP() << "running as root, and cannot run as nobody";
    }
    spit(path("in"), text("abc"));
    chmod(dir.c_str(), 0755);
    chmod(path("in").c_str(), 0644);
    ASSERT_EQ(mkdir(path("locked").c_str(), 0555), 0);
    const Result r = shell(asUser + "{} c '" + path("in") + "' '" + path("locked/out") + "'");
    if (r.status == 126 || r.status == 127)
        GTEST_SKIP() << "nobody cannot run the program here: " << r.err;
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, message(path("locked/out"), EACCES));
    EXPECT_FALSE(exists(path("locked/out")));
}

} // namespace
