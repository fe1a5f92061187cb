// SPDX-License-Identifier: MIT
// x86-64 feature detection: runs only baseline instructions.
#include "cpu_features.h"

#include <cpuid.h>

#include <cstring>

namespace byterank {

namespace {

enum Register : std::uint8_t { Leaf1Ecx, Leaf7Ebx, Leaf7Ecx, ExtLeaf1Ecx };

// Registers the OS must save (XCR0 bits) before vector code may run.
constexpr std::uint64_t kYmmState = 0x6;  // SSE and AVX state
constexpr std::uint64_t kZmmState = 0xE6; // and opmask, upper ZMM0-15, ZMM16-31

struct FeatureBit {
    const char* name;
    Register reg;
    std::uint8_t bit;
    std::uint64_t state;
};

// Every feature a level may name. A level's list that names any other one
// is never chosen (and the detection test fails).
constexpr FeatureBit kFeatureBits[] = {
    {"ssse3", Leaf1Ecx, 9, 0},
    {"sse4.1", Leaf1Ecx, 19, 0},
    {"sse4.2", Leaf1Ecx, 20, 0},
    {"popcnt", Leaf1Ecx, 23, 0},
    {"avx", Leaf1Ecx, 28, kYmmState},
    {"bmi", Leaf7Ebx, 3, 0},
    {"avx2", Leaf7Ebx, 5, kYmmState},
    {"bmi2", Leaf7Ebx, 8, 0},
    {"avx512f", Leaf7Ebx, 16, kZmmState},
    {"avx512bw", Leaf7Ebx, 30, kZmmState},
    {"avx512vl", Leaf7Ebx, 31, kZmmState},
    {"avx512vbmi", Leaf7Ecx, 1, kZmmState},
    {"avx512vbmi2", Leaf7Ecx, 6, kZmmState},
    {"lzcnt", ExtLeaf1Ecx, 5, 0},
};

std::uint32_t registerOf(const CpuFeatures& cpu, Register reg) {
    switch (reg) {
    case Leaf1Ecx:
        return cpu.leaf1Ecx;
    case Leaf7Ebx:
        return cpu.leaf7Ebx;
    case Leaf7Ecx:
        return cpu.leaf7Ecx;
    default:
        return cpu.extLeaf1Ecx;
    }
}

bool hasFeature(const CpuFeatures& cpu, const char* name, std::size_t length) {
    for (const FeatureBit& f : kFeatureBits)
        if (std::strlen(f.name) == length && std::memcmp(f.name, name, length) == 0)
            return (registerOf(cpu, f.reg) >> f.bit & 1) != 0 && (cpu.xcr0 & f.state) == f.state;
    return false;
}

} // namespace

bool CpuFeatures::has(const char* features) const noexcept {
    for (const char* at = features; *at != '\0';) {
        const char* end = std::strchr(at, ',');
        const std::size_t length = end ? static_cast<std::size_t>(end - at) : std::strlen(at);
        if (!hasFeature(*this, at, length))
            return false;
        at += length + (end ? 1 : 0);
    }
    return true;
}

CpuFeatures CpuFeatures::read() noexcept {
    CpuFeatures cpu{};
    unsigned a = 0, b = 0, c = 0, d = 0;
    cpu.maxLeaf = static_cast<std::uint32_t>(__get_cpuid_max(0, nullptr));
    if (__get_cpuid(0, &a, &b, &c, &d))
        cpu.vendor = b;
    if (cpu.maxLeaf >= 1 && __get_cpuid(1, &a, &b, &c, &d))
        cpu.leaf1Ecx = c;
    if (cpu.maxLeaf >= 7 && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        cpu.leaf7Ebx = b;
        cpu.leaf7Ecx = c;
    }
    if (__get_cpuid(0x80000001u, &a, &b, &c, &d))
        cpu.extLeaf1Ecx = c;
    // XGETBV is defined only once the OS has set OSXSAVE.
    if ((cpu.leaf1Ecx >> 27 & 1) != 0) {
        std::uint32_t low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        cpu.xcr0 = std::uint64_t{high} << 32 | low;
    }
    return cpu;
}

bool CpuFeatures::intelCores() const noexcept {
    return vendor == 0x756E6547; // "Genu", of GenuineIntel
}

namespace {

// -1 until read; a plain int with atomic builtins, as the level machinery's.
int intel = -1;

} // namespace

bool intelCores() noexcept {
    int is = __atomic_load_n(&intel, __ATOMIC_RELAXED);
    if (is < 0) {
        is = CpuFeatures::read().intelCores() ? 1 : 0;
        __atomic_store_n(&intel, is, __ATOMIC_RELAXED);
    }
    return is != 0;
}

void setIntelCores(bool is) noexcept {
    __atomic_store_n(&intel, is ? 1 : 0, __ATOMIC_RELAXED);
}

Level levelFor(const CpuFeatures& cpu) noexcept {
    Level best = kLevels[0].level;
    for (int i = 1; i < kLevels.count; ++i)
        if (cpu.has(kLevels[i].features))
            best = kLevels[i].level;
    return best;
}

} // namespace byterank
