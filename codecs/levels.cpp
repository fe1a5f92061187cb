// SPDX-License-Identifier: MIT
// The level machinery over this architecture's table: detection once, the
// cap, names.
#include "levels.h"

#include <cstring>

namespace byterank {

namespace {

// Row numbers of kLevels, shared by every thread. Plain ints with atomic
// builtins: constant-initialised, no guards, and no C++ runtime (the
// library's atomics have assertions that call into it in some builds).
// Every thread that races on `host` stores the same.
int host = -1;
int cap = 1 << 30;

int hostRow() noexcept {
    int row = __atomic_load_n(&host, __ATOMIC_RELAXED);
    if (row < 0) {
        row = 0;
        for (int i = 1; i < kLevels.count; ++i)
            if (kLevels[i].runs(kLevels[i]))
                row = i;
        __atomic_store_n(&host, row, __ATOMIC_RELAXED);
    }
    return row;
}

int activeRow() noexcept {
    const int h = hostRow();
    const int c = __atomic_load_n(&cap, __ATOMIC_RELAXED);
    return c < h ? c : h;
}

// The row of a level in this architecture's table, or -1.
int rowOf(Level level) noexcept {
    for (int i = 0; i < kLevels.count; ++i)
        if (kLevels[i].level == level)
            return i;
    return -1;
}

} // namespace

Level hostLevel() noexcept {
    return kLevels[hostRow()].level;
}

bool levelRuns(Level level) noexcept {
    const int row = rowOf(level);
    return row >= 0 && row <= hostRow();
}

Level activeLevel() noexcept {
    return kLevels[activeRow()].level;
}

const Kernels& coreKernels(const LevelInfo& level) noexcept {
    return *level.kernels[coreKind()];
}

const Kernels& activeKernels() noexcept {
    return coreKernels(kLevels[activeRow()]);
}

bool limitLevel(Level level) noexcept {
    const int row = rowOf(level);
    if (row < 0)
        return false;
    __atomic_store_n(&cap, row, __ATOMIC_RELAXED);
    return true;
}

const char* levelName(Level level) noexcept {
    const int row = rowOf(level);
    return row < 0 ? "unknown" : kLevels[row].name;
}

bool levelFromName(const char* name, Level* level) noexcept {
    if (name == nullptr)
        return false;
    for (int i = 0; i < kLevels.count; ++i)
        if (std::strcmp(kLevels[i].name, name) == 0) {
            *level = kLevels[i].level;
            return true;
        }
    return false;
}

} // namespace byterank
