// SPDX-License-Identifier: MIT
// Benchmark inputs: generated from fixed seeds so every run codes the same
// bytes, or made from files on the machine (C headers, executables), what the
// transforms are fed in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

enum DataKind : int {
    KindRandom,
    KindText,
    KindBwt,
    KindBinary,
    KindRuns,
    KindHeaders,
    KindHeadersBwt,
    KindExecBwt,
    kDataKinds
};

const char* kindName(DataKind kind);

// Exactly `size` bytes of a generated kind. A kind made from files takes the
// first `size` bytes of its 32 MiB, built once and cached in `cacheDir`; it
// comes back empty, with the reason in `why`, when its files are missing.
Bytes makeData(DataKind kind, std::size_t size, const std::string& cacheDir, std::string& why);
