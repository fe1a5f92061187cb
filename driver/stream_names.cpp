// SPDX-License-Identifier: MIT
#include "stream_names.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace {

constexpr std::size_t kMostParts = 4;

struct Parts {
    const char* at[kMostParts];
    std::size_t length[kMostParts];
    std::size_t count;

    bool is(std::size_t k, const char* word) const {
        return length[k] == std::strlen(word) && std::memcmp(at[k], word, length[k]) == 0;
    }
};

// The parts of an absolute name, without empty and "." parts; false for a
// name that is not absolute, ends in a slash (that names a folder), has more
// than kMostParts parts or a "..": /dev/fd/.. is not /dev, since /dev/fd is
// a link.
bool split(const char* path, Parts& parts) {
    parts.count = 0;
    if (path[0] != '/' || path[std::strlen(path) - 1] == '/')
        return false;
    for (const char* at = path; *at != '\0';) {
        while (*at == '/')
            ++at;
        const char* end = at;
        while (*end != '\0' && *end != '/')
            ++end;
        const auto length = static_cast<std::size_t>(end - at);
        if (length == 2 && at[0] == '.' && at[1] == '.')
            return false;
        if (length > 0 && !(length == 1 && at[0] == '.')) {
            if (parts.count == kMostParts)
                return false;
            parts.at[parts.count] = at;
            parts.length[parts.count++] = length;
        }
        at = end;
    }
    return true;
}

// A descriptor number as the system spells it: digits, no leading zero.
int number(const char* at, std::size_t length) {
    if (length == 0 || (length > 1 && at[0] == '0'))
        return -1;
    long n = 0;
    for (std::size_t k = 0; k < length; ++k) {
        if (at[k] < '0' || at[k] > '9')
            return -1;
        n = n * 10 + (at[k] - '0');
        if (n > INT_MAX)
            return -1;
    }
    return static_cast<int>(n);
}

} // namespace

int inheritedDescriptor(const char* path) {
    Parts p;
    if (!split(path, p))
        return -1;
    if (p.count == 2 && p.is(0, "dev")) {
        static const char* const kStreams[] = {"stdin", "stdout", "stderr"};
        for (int fd = 0; fd < 3; ++fd)
            if (p.is(1, kStreams[fd]))
                return fd;
        return -1;
    }
    if (p.count == 3 && p.is(0, "dev") && p.is(1, "fd"))
        return number(p.at[2], p.length[2]);
    if (p.count == 4 && p.is(0, "proc") && (p.is(1, "self") || p.is(1, "thread-self")) &&
        p.is(2, "fd"))
        return number(p.at[3], p.length[3]);
    return -1;
}
