// SPDX-License-Identifier: MIT
// x86-64 feature detection, split so that a test can feed it any CPU.
#pragma once

#include <cstdint>

#include "../levels.h"

namespace byterank {

// What CPUID and XGETBV report, as far as the levels' features need.
struct CpuFeatures {
    std::uint32_t maxLeaf;     // leaf 0, eax
    std::uint32_t leaf1Ecx;    // sse4.2, popcnt, osxsave, avx
    std::uint32_t leaf7Ebx;    // bmi, avx2, bmi2, avx512f, avx512bw, avx512vl
    std::uint32_t leaf7Ecx;    // avx512vbmi, avx512vbmi2
    std::uint32_t extLeaf1Ecx; // leaf 0x80000001, ecx: lzcnt
    std::uint64_t xcr0;        // register state the OS saves; 0 without OSXSAVE
    std::uint32_t vendor;      // leaf 0, ebx: the vendor name's first four letters

    // This CPU's.
    static CpuFeatures read() noexcept;

    // Whether the CPU has every feature of a level's list, and the OS saves
    // the registers they use. An unknown feature name counts as missing.
    bool has(const char* features) const noexcept;

    // Whether these are Intel's cores, on which some instructions take more
    // micro-operations than on AMD's: a two-register byte permute (three
    // against one) and a VEX-encoded variable byte blend (two or three,
    // against one for the legacy SSE form). Kernels that lean on them have
    // a form for each.
    bool intelCores() const noexcept;
};

// The same for this CPU, read once per process. A test may set it, so that
// both forms of a kernel that depends on it run on one CPU.
bool intelCores() noexcept;
void setIntelCores(bool intel) noexcept;

// The best level of kLevels whose features that CPU has.
Level levelFor(const CpuFeatures& cpu) noexcept;

} // namespace byterank
