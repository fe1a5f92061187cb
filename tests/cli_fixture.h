// SPDX-License-Identifier: MIT
// A fixture for running the program: a fresh folder per test, shell command
// lines with the program substituted, and the portable transforms to judge by.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_util.h"

struct Result {
    int status;
    std::string err;
};

class CliFixture : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/byterank-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // A shell command line in which {} stands for the program (with
    // BYTERANK_RUNNER before it, e.g. a memory checker).
    static std::string command(std::string line) {
        const char* runner = std::getenv("BYTERANK_RUNNER");
        const std::string exe = std::string(runner ? runner : "") + " " + BYTERANK_EXE;
        for (std::size_t at; (at = line.find("{}")) != std::string::npos;)
            line.replace(at, 2, exe);
        return line;
    }

    // Runs such a line, its standard error kept in the file "stderr".
    Result shell(const std::string& line) const {
        const std::string errPath = path("stderr");
        const int raw = std::system(("( " + command(line) + " ) 2>'" + errPath + "'").c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurpText(errPath)};
    }

    Result run(const std::string& args) const { return shell("{} " + args); }

    // No runner: a memory checker opens files of its own on the lowest free
    // descriptors and needs more stack than a bare program.
    static bool bare() {
        const char* runner = std::getenv("BYTERANK_RUNNER");
        return runner == nullptr || *runner == '\0';
    }

    // A sanitizer's runtime, built into the program as into these tests,
    // binds its own calls lazily and needs more stack than a bare program.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kSanitized = true;
#elif defined(__has_feature)
    static constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
    static constexpr bool kSanitized = false;
#endif

    static std::string slurpText(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    static Bytes slurp(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    static void spit(const std::string& p, const Bytes& b) {
        std::ofstream f(p, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    static bool exists(const std::string& p) {
        return access(p.c_str(), F_OK) == 0;
    }
};

// What the program must write for that MODE letter: the per-byte operation.
inline Bytes reference(char mode, const Bytes& in) {
    const char letters[] = {mode, '\0'};
    return codeFresh(transformForMode(letters), in);
}
