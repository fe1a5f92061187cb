#include "codecs/levels.h"

#include <atomic>
#include <cstring>

namespace byterank {

namespace {

// Constant-initialised: no guard, so the library needs no C++ runtime.
std::atomic<int> levelCap{kLevelCount - 1};

} // namespace

#if !defined(__x86_64__)
Level hostLevel() noexcept {
    return Level::Portable;
}
#endif

Level activeLevel() noexcept {
    const int host = static_cast<int>(hostLevel());
    const int cap = levelCap.load(std::memory_order_relaxed);
    return static_cast<Level>(cap < host ? cap : host);
}

void limitLevel(Level cap) noexcept {
    levelCap.store(static_cast<int>(cap), std::memory_order_relaxed);
}

const char* levelName(Level level) noexcept {
    for (const LevelInfo& info : kLevels)
        if (info.level == level)
            return info.name;
    return "unknown";
}

bool levelFromName(const char* name, Level* level) noexcept {
    for (const LevelInfo& info : kLevels)
        if (std::strcmp(info.name, name) == 0) {
            *level = info.level;
            return true;
        }
    return false;
}

} // namespace byterank
