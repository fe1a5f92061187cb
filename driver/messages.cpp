// SPDX-License-Identifier: MIT
// Failure messages, and file names made safe to print in them.
#include "messages.h"

#include <cstdio>
#include <cstring>

#include "driver.h"

namespace {

// Shared by every message: the program prints at most a few, one at a time.
Message line;

// The byte sequence of one UTF-8 character at s: its length, or 0 where s
// starts no valid one (a stray continuation, an overlong form, a surrogate,
// a value past U+10FFFF, or a cut-off sequence).
std::size_t utf8Length(const unsigned char* s, unsigned* value) {
    const unsigned lead = s[0];
    std::size_t n = 0;
    unsigned v = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, v = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, v = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, v = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if ((s[k] & 0xC0) != 0x80) // also the terminating zero
            return 0;
        v = v << 6 | (s[k] & 0x3F);
    }
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *value = v;
    return n;
}

} // namespace

Message& Message::put(const char* s) {
    for (; *s != '\0'; ++s) {
        if (size == sizeof text)
            flush();
        text[size++] = *s;
    }
    return *this;
}

Message& Message::name(const char* s) {
    static const char kLetters[] = "abtnvfr"; // escapes of bytes 7 to 13
    const auto* at = reinterpret_cast<const unsigned char*>(s);
    const auto octal = [this](unsigned c) {
        const char escaped[] = {'\\', static_cast<char>('0' + (c >> 6)),
                                static_cast<char>('0' + ((c >> 3) & 7)),
                                static_cast<char>('0' + (c & 7)), '\0'};
        put(escaped);
    };
    while (*at != '\0') {
        const unsigned c = *at;
        unsigned value = 0;
        if (c >= 0x80) {
            const std::size_t n = utf8Length(at, &value);
            // C1 controls (U+0080 to U+009F) act on terminals: escaped as bytes.
            if (n == 0 || value <= 0x9F) {
                const std::size_t bytes = n == 0 ? 1 : n;
                for (std::size_t k = 0; k < bytes; ++k)
                    octal(at[k]);
                at += bytes;
            } else {
                for (std::size_t k = 0; k < n; ++k) {
                    const char one[] = {static_cast<char>(at[k]), '\0'};
                    put(one);
                }
                at += n;
            }
            continue;
        }
        if (c == '\\') {
            put("\\\\");
        } else if (c >= 7 && c <= 13) {
            const char escaped[] = {'\\', kLetters[c - 7], '\0'};
            put(escaped);
        } else if (c < 0x20 || c == 0x7f) {
            octal(c);
        } else {
            const char one[] = {static_cast<char>(c), '\0'};
            put(one);
        }
        ++at;
    }
    return *this;
}

Message& Message::number(unsigned long long n) {
    char digits[24];
    std::size_t count = sizeof digits;
    digits[--count] = '\0';
    do {
        digits[--count] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    return put(digits + count);
}

void Message::flush() {
    // A message that cannot be written has nowhere left to be reported.
    (void)std::fwrite(text, 1, size, stderr);
    size = 0;
}

void Message::send() {
    put("\n");
    flush();
}

Message& report() {
    return line.put("byterank: ");
}

int fail(const char* path, int error) {
    report().name(path).put(": ").put(std::strerror(error)).send();
    return kFailureStatus;
}
