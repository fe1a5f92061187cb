// The level machinery over this architecture's table: detection once, the
// cap, names.
#include "levels.h"

#include <atomic>
#include <cstring>

namespace byterank {

namespace {

// Constant-initialised, no guards: the library needs no C++ runtime. Both are
// row numbers of kLevels; every thread that races on `host` stores the same.
std::atomic<int> host{-1};
std::atomic<int> cap{1 << 30};

int hostRow() noexcept {
    int row = host.load(std::memory_order_relaxed);
    if (row < 0) {
        row = 0;
        for (int i = 1; i < kLevels.count; ++i)
            if (kLevels[i].runs(kLevels[i]))
                row = i;
        host.store(row, std::memory_order_relaxed);
    }
    return row;
}

int activeRow() noexcept {
    const int h = hostRow();
    const int c = cap.load(std::memory_order_relaxed);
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

const Kernels& activeKernels() noexcept {
    return *kLevels[activeRow()].kernels;
}

bool limitLevel(Level level) noexcept {
    const int row = rowOf(level);
    if (row < 0)
        return false;
    cap.store(row, std::memory_order_relaxed);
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
