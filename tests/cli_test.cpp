// SPDX-License-Identifier: MIT
// The command line, judged by exit status, output bytes and standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "../driver/driver.h"
#include "../frame/stack.h"
#include "cli_fixture.h"

namespace {

class Cli : public CliFixture {
protected:
    // How a process stands: 'P' while it waits in poll, 'Z' once it has
    // ended, else its state letter in /proc ('S' while it waits in another
    // call, such as a launcher script's wait for a subshell). Where the kernel
    // does not name the function a process waits in, every wait counts.
    static char processState(pid_t pid) {
        const std::string proc = "/proc/" + std::to_string(pid);
        const std::string stat = slurpText(proc + "/stat");
        const std::size_t end = stat.rfind(") ");
        if (end == std::string::npos || end + 2 >= stat.size())
            return '?';
        const std::string wchan = slurpText(proc + "/wchan");
        const bool named = !wchan.empty() && wchan != "0";
        return stat[end + 2] == 'S' && (!named || wchan.find("poll") != std::string::npos)
                   ? 'P'
                   : stat[end + 2];
    }
};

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
        {"control characters in the name", path("a\nb\tc\033[1md\177"), path("out"),
         "byterank: " + path("a\\nb\\tc\\033[1md\\177") + ": No such file or directory\n"},
        // A backslash is escaped too, or a\nb and a<newline>b would read alike;
        // so are C1 controls, raw or as UTF-8, and bytes that are not UTF-8.
        // Other UTF-8 is shown as it is.
        {"backslash, C1 controls, stray bytes and UTF-8", path("a\\nb\x9b\xc2\x9b\xe9x\xc3\xa9"),
         path("out"),
         "byterank: " + path("a\\\\nb\\233\\302\\233\\351x\xc3\xa9") +
             ": No such file or directory\n"},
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

// A file-size limit makes the write fail, which is reported like any other,
// rather than killing the program without a word.
TEST_F(Cli, FileSizeLimitIsReported) {
    spit(path("in"), randomBytes(200000, 5));
    const Result r = shell("ulimit -f 100 && {} c '" + path("in") + "' '" + path("out") + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "byterank: " + path("out") + ": File too large\n");
}

TEST_F(Cli, SameFileIsRefusedUntouched) {
    const Bytes input = randomBytes(5000, 6);
    spit(path("in"), input);
    ASSERT_EQ(symlink(path("in").c_str(), path("link").c_str()), 0);
    const std::string in = "'" + path("in") + "'";
    const struct {
        std::string args, err;
    } cases[] = {
        {in + " " + in, path("in") + ": is the same file as " + path("in")},
        {in + " '" + path("link") + "'", path("link") + ": is the same file as " + path("in")},
        {in + " '" + dir + "/./in'", dir + "/./in: is the same file as " + path("in")},
        {"/dev/stdin /dev/stdout < " + in + " >> " + in,
         "/dev/stdout: is the same file as /dev/stdin"},
        {"/dev/fd/0 " + in + " < " + in, path("in") + ": is the same file as /dev/fd/0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run("c " + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "byterank: " + c.err + "\n");
        EXPECT_EQ(slurp(path("in")), input);
    }
}

// Names are compared before either is opened: opening a FIFO waits for its
// other end, which here would be the program itself. A FIFO with a writer
// works as a pipe does, and a character device may be both files.
TEST_F(Cli, FifosAndDevices) {
    const Bytes input = randomBytes(70000, 7);
    spit(path("in"), input);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const std::string fifo = "'" + path("fifo") + "'";
    Result r = shell("timeout 30 {} c " + fifo + " " + fifo);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "byterank: " + path("fifo") + ": is the same file as " + path("fifo") + "\n");

    r = shell("cat '" + path("in") + "' > " + fifo + " & timeout 30 {} c " + fifo + " '" +
              path("out") + "'; wait");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(slurp(path("out")), reference('c', input));

    r = run("c /dev/null /dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// Standard streams named as files are the descriptors themselves, at their
// offsets: appending and a command group keep the bytes around the output,
// and an input read partly before starts where that reader stopped.
TEST_F(Cli, StandardStreamsAreUsedAsTheyAre) {
    const Bytes input = randomBytes(kWriteBufferSize + 5000, 8);
    spit(path("in"), input);
    const Bytes coded = reference('c', input);
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // Run in the test's folder, with $I and $O the names of the two streams.
    const struct {
        const char* name;
        const char* line;
        Bytes want;
    } cases[] = {
        {"append", "echo HEADER > out; {} c in $O >> out", join({text("HEADER\n"), coded})},
        {"command group", "{ echo H; {} c in $O; echo T; } > out",
         join({text("H\n"), coded, text("T\n")})},
        {"inherited offset", "{ dd bs=10 count=1 of=/dev/null 2>/dev/null; {} c $I out; } < in",
         reference('c', Bytes(input.begin() + 10, input.end()))},
        {"both, appended", "echo H > out; {} c $I $O < in >> out", join({text("H\n"), coded})},
    };
    for (const char* inName : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
        for (const char* outName : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
            std::string names = "cd '" + dir + "' && I=";
            names += inName;
            names += " O=";
            names += outName;
            names += "; ";
            SCOPED_TRACE(names);
            for (const auto& c : cases) {
                SCOPED_TRACE(c.name);
                const Result r = shell(names + c.line);
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(slurp(path("out")), c.want);
            }
        }
    }
}

// Every spelling of a name of an inherited descriptor is that descriptor,
// used as it is: the file behind it is neither reopened nor truncated, and is
// read or written at its offset.
TEST_F(Cli, EverySpellingOfAnInheritedDescriptorIsUsedAsItIs) {
    const Bytes input = randomBytes(70000, 18);
    spit(path("in"), input);
    const Bytes coded = reference('c', input);
    Bytes kept = text("precious\n");
    kept.insert(kept.end(), coded.begin(), coded.end());
    const Bytes fromTen = reference('c', Bytes(input.begin() + 10, input.end()));
    const struct {
        const char* line;
        const char* file;
        const Bytes& want;
    } cases[] = {
        {"{} c in /dev/stderr 2>>log", "log", kept},
        {"{} c in /dev/fd/2 2>>log", "log", kept},
        {"{} c in /dev//stdout >>log", "log", kept},
        {"{} c in //dev/./stdout >>log", "log", kept},
        {"{} c in /proc/thread-self/fd/1 >>log", "log", kept},
        {"{} c in /proc//self/fd/7 7>>log", "log", kept},
        {"{} c in /dev/fd/9 9>>log", "log", kept},
        {"(dd bs=10 count=1 of=/dev/null 2>/dev/null; {} c /dev//stdin out) < in", "out", fromTen},
        {"(dd bs=10 count=1 of=/dev/null 2>/dev/null; {} c /proc/thread-self/fd/0 out) < in", "out",
         fromTen},
        {"(dd bs=10 count=1 of=/dev/null 2>/dev/null <&5; {} c /dev/fd/5 out) 5< in", "out",
         fromTen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        spit(path("log"), text("precious\n"));
        const Result r = shell("cd '" + dir + "' && " + c.line);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(slurp(path(c.file)), c.want);
    }
}

// Where a name leads decides, not how it is spelled: ".." parts, the
// program's own PID, its thread's folder, links to a descriptor name or to
// the descriptor folder, and chains of them, all reach the descriptor, which
// is used as it is. The name of a file is that file, though a descriptor has
// it open too; a name the system refuses gets the system's reason.
TEST_F(Cli, WhereANameLeadsDecides) {
    const Bytes input = randomBytes(70000, 20);
    spit(path("in"), input);
    mkdir(path("sub").c_str(), 0755);
    for (const auto& [link, to] :
         {std::pair{"out", "/dev/stdout"}, std::pair{"sub/back", "../out"},
          std::pair{"fds", "/proc/self/fd"}, std::pair{"src", "/dev/stdin"}})
        ASSERT_EQ(symlink(to, path(link).c_str()), 0);
    const Bytes coded = reference('c', input);
    const Bytes precious = text("precious\n");
    Bytes kept = precious;
    kept.insert(kept.end(), coded.begin(), coded.end());
    Bytes group = text("head\n");
    group.insert(group.end(), coded.begin(), coded.end());
    for (const std::uint8_t c : text("tail\n"))
        group.push_back(c);
    const Bytes fromTen = reference('c', Bytes(input.begin() + 10, input.end()));
    const struct {
        const char* line;
        const char* file;
        const Bytes& want;
        const char* err;
    } cases[] = {
        {"{} c in /dev/../dev/stdout >>log", "log", kept, ""},
        {"{} c in /dev/fd/../fd/1 >>log", "log", kept, ""},
        {"sh -c 'exec {} c in /proc/$$/fd/1' >>log", "log", kept, ""},
        {"sh -c 'exec {} c in /proc/$$/task/$$/fd/1' >>log", "log", kept, ""},
        {"{} c in out >>log", "log", kept, ""},
        {"{} c in sub/back >>log", "log", kept, ""},
        {"{} c in fds/1 >>log", "log", kept, ""},
        {"{ echo head; {} c in out; echo tail; } >log", "log", group, ""},
        {"(dd bs=10 count=1 of=/dev/null 2>/dev/null; {} c src log) < in", "log", fromTen, ""},
        {"{} c in log >>log", "log", coded, ""},
        {"{} c in /dev/fd/1/ >>log", "log", precious, "/dev/fd/1/: Not a directory"},
        {"{} c in out/ >>log", "log", precious, "out/: Not a directory"},
        {"{} c src/ log <in", "log", precious, "src/: Not a directory"},
        // One descriptor to spare, too few to follow a relative link: the
        // name is not opened. Descriptors a test runner leaves open are closed.
        {"exec 3<&- 4<&- 5<&- 6<&- 7<&- 8<&- 9<&-; "
         "prlimit --nofile=4 {} c /dev/stdin sub/back <in >>log",
         "log", precious, "sub/back: Too many open files"},
    };
    for (const auto& c : cases) {
        // A runner needs descriptors of its own.
        if (!bare() && std::string(c.line).find("prlimit") != std::string::npos)
            continue;
        SCOPED_TRACE(c.line);
        spit(path("log"), precious);
        const Result r = shell("cd '" + dir + "' && " + c.line);
        const std::string err = *c.err == '\0' ? "" : std::string("byterank: ") + c.err + "\n";
        EXPECT_EQ(r.status, err.empty() ? 0 : 2);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(slurp(path(c.file)), c.want);
    }
}

// A name of a descriptor that is closed, or open the other way, is refused
// before any file is opened: INFILE is never reopened in its place, and
// OUTFILE never truncated. Names that only look like such names are files.
TEST_F(Cli, InheritedDescriptorsThatCannotServeAreRefused) {
    const Bytes input = randomBytes(9000, 19);
    const auto bad = [](const char* name) {
        return std::string("byterank: ") + name + ": Bad file descriptor\n";
    };
    const struct {
        const char* line;
        std::string err;
    } cases[] = {
        {"{} c in /dev/fd/3 3<&-", bad("/dev/fd/3")},
        {"{} c in /dev/stdin <&-", bad("/dev/stdin")},
        {"{} c in /proc/self/fd/0 <&-", bad("/proc/self/fd/0")},
        {"{} c in /dev/stdout >&-", bad("/dev/stdout")},
        {"{} c in /dev/stderr 2>&-", ""}, // the message has nowhere to go
        {"{} c in /dev/stdin < keep", bad("/dev/stdin")},
        {"{} c /dev/stdin keep 0>>x", bad("/dev/stdin")},
        {"{} c /dev/fd/4 keep 4>x", bad("/dev/fd/4")},
        {"{} c /proc/thread-self/fd/6 keep 6<&-", bad("/proc/thread-self/fd/6")},
        {"{} c /dev/fd/01 keep", "byterank: /dev/fd/01: No such file or directory\n"},
        {"{} c in /dev/stdout/ > x", "byterank: /dev/stdout/: Not a directory\n"},
        // However the name reaches the descriptor.
        {"{} c in out >&-", bad("out")},
        {"{} c /dev/../dev/stdin keep 0>>x", bad("/dev/../dev/stdin")},
        {"{} c fds/5 keep 5>x", bad("fds/5")},
    };
    ASSERT_EQ(symlink("/dev/stdout", path("out").c_str()), 0);
    ASSERT_EQ(symlink("/proc/self/fd", path("fds").c_str()), 0);
    for (const auto& c : cases) {
        // A runner fills a descriptor closed for it with a file of its own.
        if (!bare() && std::string(c.line).find("&-") != std::string::npos)
            continue;
        SCOPED_TRACE(c.line);
        spit(path("in"), input);
        spit(path("keep"), text("keep"));
        const Result r = shell("cd '" + dir + "' && " + c.line);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(slurp(path("in")), input);
        EXPECT_EQ(slurp(path("keep")), text("keep"));
    }
}

// Descriptors handed down non-blocking are waited on, with no busy loop: the
// program sleeps until the input has bytes and the output has room, and
// writes what it would write on blocking ones. Each side is caught in its
// wait: the input empty at the start, or the output pipe full before anyone
// reads it (the input then all there, so that the program can wait on
// nothing else). The pipes are left non-blocking throughout.
TEST_F(Cli, NonBlockingDescriptorsAreWaitedOn) {
    // Past the gathered write and many pipe loads, or within one pipe load.
    const Bytes large = randomBytes(kWriteBufferSize + 40000, 22);
    const Bytes small = randomBytes(60000, 23);
    // The program's end of a pipe closes when it fails: that must fail this
    // test, not end it.
    struct PipeSignalIgnored {
        void (*was)(int) = std::signal(SIGPIPE, SIG_IGN);
        PipeSignalIgnored() = default;
        PipeSignalIgnored(const PipeSignalIgnored&) = delete;
        PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;
        ~PipeSignalIgnored() { (void)std::signal(SIGPIPE, was); }
    } const ignored;
    ASSERT_NE(ignored.was, SIG_ERR);
    for (const bool fullOutput : {false, true}) {
        SCOPED_TRACE(fullOutput ? "output full before anyone reads" : "input empty at the start");
        const Bytes& input = fullOutput ? small : large;
        int in[2], out[2];
        ASSERT_EQ(pipe2(in, O_NONBLOCK | O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_NONBLOCK | O_CLOEXEC), 0);
        std::size_t sent = 0, junk = 0;
        if (fullOutput) {
            const Bytes filler(4096, 'j');
            for (ssize_t n; (n = write(out[1], filler.data(), filler.size())) > 0;)
                junk += static_cast<std::size_t>(n);
            const ssize_t n = write(in[1], input.data(), input.size());
            sent = n > 0 ? static_cast<std::size_t>(n) : 0;
            if (sent == input.size()) {
                close(in[1]);
                in[1] = -1;
            }
        }
        const std::string line =
            "exec " + command("{} C /dev/stdin /dev/stdout") + " 2>'" + path("stderr") + "'";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            (void)std::signal(SIGPIPE, SIG_DFL);
            if (dup2(in[0], 0) == 0 && dup2(out[1], 1) == 1)
                execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);

        char state = processState(pid);
        for (int k = 0; k < 60000 && state != 'P' && state != 'Z'; ++k) {
            usleep(1000);
            state = processState(pid);
        }
        EXPECT_EQ(state, 'P') << "the program never waited in poll";

        Bytes got;
        for (;;) {
            pollfd ends[2] = {{out[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
            if (poll(ends, in[1] >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) {
                ADD_FAILURE() << "poll: " << std::strerror(errno);
                break;
            }
            if (in[1] >= 0 && ends[1].revents != 0) {
                const ssize_t n = write(in[1], input.data() + sent, input.size() - sent);
                if (n > 0)
                    sent += static_cast<std::size_t>(n);
                if (sent == input.size() || (n < 0 && errno != EAGAIN)) {
                    close(in[1]);
                    in[1] = -1;
                }
            }
            if (ends[0].revents != 0) {
                std::uint8_t block[65536];
                const ssize_t n = read(out[0], block, sizeof block);
                if (n == 0 || (n < 0 && errno != EAGAIN))
                    break;
                if (n > 0)
                    got.insert(got.end(), block, block + n);
            }
        }
        close(out[0]);
        if (in[1] >= 0)
            close(in[1]);
        int raw = 0;
        ASSERT_EQ(waitpid(pid, &raw, 0), pid);
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
        EXPECT_EQ(slurpText(path("stderr")), "");
        ASSERT_GE(got.size(), junk);
        EXPECT_EQ(Bytes(got.begin() + static_cast<std::ptrdiff_t>(junk), got.end()),
                  reference('C', input));
    }
}

// A low soft limit is raised to what the run needs, so that the run itself
// goes on at exactly that limit; a hard limit below it is refused before
// OUTFILE is touched.
TEST_F(Cli, StackLimits) {
    const Bytes input = randomBytes(kInputBufferSize + 5000, 9, 100);
    spit(path("in"), input);
    const std::string files = " '" + path("in") + "' '" + path("out") + "'";
    for (char mode : {'c', 'x', 'C', 'D'}) {
        SCOPED_TRACE(mode);
        const Result r = shell("prlimit --stack=65536: {} " + std::string(1, mode) + files);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(slurp(path("out")), reference(mode, input));
    }
    // The failure path prints its message at that limit too.
    Result r = shell("prlimit --stack=65536: {} c '" + path("in") + "' /dev/full");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "byterank: /dev/full: No space left on device\n");

    spit(path("out"), text("keep"));
    r = shell("prlimit --stack=65536 {} c" + files);
    EXPECT_EQ(r.status, 2);
    const std::string head = "byterank: stack limit of 64 KiB is below the ";
    const std::string tail = " KiB this program needs\n";
    ASSERT_EQ(r.err.substr(0, head.size()), head);
    ASSERT_GT(r.err.size(), head.size() + tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
    const unsigned long need = std::stoul(r.err.substr(head.size()));
    EXPECT_GE(need * 1024, kCodecStackNeed);
    EXPECT_EQ(slurp(path("out")), text("keep"));

    // The figure is a bound for this command line and environment: the same
    // every time, wherever the kernel puts the stack, and a hard limit at it
    // runs every time.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(shell("prlimit --stack=65536 {} c" + files).err, r.err);
    // prlimit with soft and hard limits of that many KiB.
    const auto limited = [&](std::size_t kib) {
        const std::string bytes = std::to_string(kib * 1024);
        std::string line = "prlimit --stack=";
        line += bytes;
        line += ':';
        line += bytes;
        line += " {} c";
        return line + files;
    };
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        const Result at = shell(limited(need));
        ASSERT_EQ(at.status, 0);
        EXPECT_EQ(at.err, "");
    }
    // Any lower limit at which a program starts at all is refused, OUTFILE untouched.
    spit(path("out"), text("keep"));
    // 32 KiB only without a runner (a memory checker, an emulator) or a
    // sanitizer, which need more stack than that of their own. Not less: at
    // 16 KiB the dynamic loader, mapping the libraries before the program's
    // first instruction, overruns the limit in a few runs in a hundred, where
    // the kernel's random offset puts the stack's top low.
    for (const std::size_t kib :
         {bare() && !kSanitized ? std::size_t{32} : std::size_t{48}, std::size_t{48}, need - 4}) {
        SCOPED_TRACE(kib);
        r = shell(limited(kib));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "byterank: stack limit of " + std::to_string(kib) + " KiB is below the " +
                             std::to_string(need) + tail);
        EXPECT_EQ(slurp(path("out")), text("keep"));
    }

    // A hard limit with room to spare lets the soft one be raised.
    r = shell("prlimit --stack=65536:" + std::to_string((need + 64) * 1024) + " {} C" + files);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp(path("out")), reference('C', input));
}

} // namespace
