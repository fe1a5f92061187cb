// SPDX-License-Identifier: MIT
// Instruction-set levels of the coding kernels: the levels by name, and the
// one the library codes with. Each architecture has its own table of levels
// (its folder's levels.cpp); what is here reads that table and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export.h"
#include "kernels.h"

namespace byterank {

// Every level of every architecture. The order here means nothing: each
// architecture's table orders its own levels, lowest first.
enum class Level : int { Portable, Avx2, Avx512, Sse4, Neon };
inline constexpr int kLevelCount = 5; // the levels above, of every architecture

// The kernels of one level, defined in that level's files (mtf_LEVEL.cpp,
// scaled_LEVEL.cpp of its architecture's folder), one for each transform:
//   template <> template <>
//   void LevelKernels<Level::Sse4>::code(TransformTag<Transform::ScaledEncode>,
//                                        ScaledModel& m, ...)
template <Level> struct LevelKernels {
    template <Transform T>
    static void code(TransformTag<T>, typename TransformTraits<T>::Model& model,
                     const std::uint8_t* in, std::uint8_t* out, std::size_t count);
};

// Kinds of CPU core, by which a level's kernels are chosen: where a lower
// level's kernel runs faster than the level's own on some cores, the level
// takes it there. What the kinds are is each architecture's (coreKind()).
inline constexpr int kCoreKinds = 2;

struct LevelInfo {
    Level level;
    const char* name;
    const char* features; // what the CPU must have, as the level's kernels are compiled for it
    bool (*runs)(const LevelInfo& level); // whether this CPU and its OS run the level
    const Kernels* kernels[kCoreKinds];   // by kind of core
};

struct LevelTable {
    const LevelInfo* rows;
    int count;

    const LevelInfo& operator[](int i) const noexcept { return rows[i]; }
    const LevelInfo* begin() const noexcept { return rows; }
    const LevelInfo* end() const noexcept { return rows + count; }
};

// This architecture's levels, lowest first: a level may use everything the
// levels before it use. The first is always the portable one.
BYTERANK_API extern const LevelTable kLevels;

// The best level this CPU and operating system run; detected once.
BYTERANK_API Level hostLevel() noexcept;

// Whether this CPU runs that level: false for a level of another
// architecture, or one above the host's.
BYTERANK_API bool levelRuns(Level level) noexcept;

// The level the library codes with: the host's, or lower after limitLevel().
BYTERANK_API Level activeLevel() noexcept;

// Replaces the cap on the level for the whole process, in every thread; a
// cap above the host's level leaves the host's. Each coder takes the new
// level at its next call; a call already running ends at the old one.
// False, and nothing changed, for a level this architecture does not have.
BYTERANK_API bool limitLevel(Level cap) noexcept;

// The level's name, or "unknown".
BYTERANK_API const char* levelName(Level level) noexcept;

// The level of this architecture with that name; false if none (or null).
BYTERANK_API bool levelFromName(const char* name, Level* level) noexcept;

// The kind of this CPU's cores, read once: on x86-64 1 for Intel's, 0 for
// others; 0 elsewhere.
BYTERANK_API int coreKind() noexcept;

// A level's kernels on this CPU's cores.
BYTERANK_API const Kernels& coreKernels(const LevelInfo& level) noexcept;

// The kernels of the active level.
BYTERANK_API const Kernels& activeKernels() noexcept;

} // namespace byterank
