// Instruction-set levels of the coding kernels: the one table of them, and
// the level this process codes with.
#pragma once

#include "export.h"

// The features each x86-64 level's kernels are compiled with. The kernels'
// target attributes and the CPU detection both read these strings, so a level
// runs only where every feature it was built for is present.
#define BYTERANK_AVX2_FEATURES "avx2,bmi,bmi2,popcnt,lzcnt"
#define BYTERANK_AVX512_FEATURES BYTERANK_AVX2_FEATURES ",avx512f,avx512bw,avx512vl,avx512vbmi"

namespace byterank {

enum class Level : int { Portable, Avx2, Avx512 };

struct LevelInfo {
    Level level;
    const char* name;
    const char* features; // as the target attribute takes them, comma-separated
};

// Lowest first: a level may use everything the levels before it use.
inline constexpr LevelInfo kLevels[] = {
    {Level::Portable, "portable", ""},
    {Level::Avx2, "avx2", BYTERANK_AVX2_FEATURES},
    {Level::Avx512, "avx512", BYTERANK_AVX512_FEATURES},
};
inline constexpr int kLevelCount = sizeof kLevels / sizeof kLevels[0];

// The best level this CPU and operating system run; detected on first use.
BYTERANK_API Level hostLevel() noexcept;

// The level the library codes with: the host's, or lower after limitLevel().
BYTERANK_API Level activeLevel() noexcept;

// Caps the level for the rest of the process, or until the next call; a cap
// above the host's level leaves the host's. Coders switch at their next call.
BYTERANK_API void limitLevel(Level cap) noexcept;

BYTERANK_API const char* levelName(Level level) noexcept;

// The level of that name ("portable", "avx2", "avx512"); false if none.
BYTERANK_API bool levelFromName(const char* name, Level* level) noexcept;

} // namespace byterank
