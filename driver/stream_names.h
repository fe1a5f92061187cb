// SPDX-License-Identifier: MIT
// Names that stand for descriptors the program inherited.
#pragma once

// The descriptor a name stands for: /dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N and /proc/thread-self/fd/N, however many slashes
// and "." parts they are spelled with; -1 for any other name. Opening such a
// name would open the descriptor's file afresh: truncating what the
// descriptor appends to, reading from the start what it reads from an offset,
// or, were the descriptor closed, opening another file of the program's own.
int inheritedDescriptor(const char* path);
