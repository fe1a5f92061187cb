#!/bin/sh
# SPDX-License-Identifier: MIT
# qemu-run PROGRAM [ARGS...]: runs a program built for the target under
# qemu-user, on a guest stack that the hard stack limit bounds.
# qemu maps the guest's stack once, at start (8 MiB, or the soft limit if that
# is larger; never below 128 KiB), and accepts the guest's setrlimit without
# acting on it. A program that raises its soft limit runs on at most what it
# could raise it to, as on a native kernel; the limits it reads are the host's.
hard=$(ulimit -Hs)
if [ "$hard" != unlimited ]; then
  exec @BYTERANK_EMULATOR@ -s $((hard * 1024)) "$@"
fi
exec @BYTERANK_EMULATOR@ "$@"
