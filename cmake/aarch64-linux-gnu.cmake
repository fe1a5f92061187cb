# SPDX-License-Identifier: MIT
# Cross build for 64-bit Arm Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu), its programs run under qemu-user: the configure-time
# frame check, test discovery and ctest all go through the emulator.
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/aarch64-linux-gnu.cmake \
#     -DCMAKE_PREFIX_PATH=PREFIX-OF-GOOGLETEST-BUILT-FOR-AARCH64
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The target's C library as Debian's cross packages install it; qemu's -L
# takes the guest's loader and libraries from there too.
set(BYTERANK_TARGET_ROOT /usr/aarch64-linux-gnu)

# The statically linked qemu (qemu-user-static) first: it passes the
# environment to the guest untouched, so an LD_PRELOAD meant for the program
# reaches the guest's loader, while the host's loader of a dynamically linked
# qemu would try it too and print an error.
find_program(BYTERANK_QEMU NAMES qemu-aarch64-static qemu-aarch64)
if(BYTERANK_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BYTERANK_QEMU} -L ${BYTERANK_TARGET_ROOT})
endif()

# Libraries, headers and packages come from the target's root and from the
# prefixes in CMAKE_PREFIX_PATH (GoogleTest built for the target, an installed
# byterank), never from the host: the host's GoogleTest would link no better
# than its libc.
list(APPEND CMAKE_FIND_ROOT_PATH ${BYTERANK_TARGET_ROOT} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
