// SPDX-License-Identifier: MIT
// Names that lead to descriptors the program inherited.
#pragma once

// The inherited descriptor a name leads to, or -1 for a file to open. Where
// the name leads decides, not its spelling: the system resolves its folder
// part, its last part is followed here link by link, and N in this process's
// own descriptor folder (/proc/self/fd, or a thread's /proc/self/task/TID/fd)
// is descriptor N, reached as /dev/stdout, /dev/fd/../fd/1, /proc/PID/fd/1 or
// a link to any of them. Opening such a name would open the descriptor's file
// afresh: truncating what the descriptor appends to, reading from the start
// what it reads from an offset, or, were the descriptor closed, opening
// another file of the program's own. A name ending in a slash, "." or ".."
// names a folder, left to the system to refuse. error is set, and the name
// must not be opened, when the lookup itself fails (no descriptor or memory
// left for it).
int inheritedDescriptor(const char* path, int& error);
