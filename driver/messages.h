// SPDX-License-Identifier: MIT
// The program's one-line failure messages on standard error.
#pragma once

#include <cstddef>

// Builds one line and writes it with a single call, so that a line from this
// process is not split by others writing to the same place.
struct Message {
    char text[4096];
    std::size_t size;

    Message& put(const char* s);
    // A file name, escaped as `ls -b` shows it: control characters (C0, DEL
    // and C1, also when encoded as UTF-8), bytes that are not UTF-8, and the
    // backslash itself, so that the line stays one line, harmless to a
    // terminal, and tells every name apart. Valid UTF-8 passes unchanged.
    Message& name(const char* s);
    Message& number(unsigned long long n);
    // Ends the line and writes it to standard error.
    void send();
    void flush();
};

// The program's message, begun with "byterank: ".
Message& report();

// "byterank: PATH: reason" for an errno value; returns the failure status.
int fail(const char* path, int error);
