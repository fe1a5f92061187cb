/* SPDX-License-Identifier: MIT */
/* Marks the library's public functions and types: a shared build hides every
   other symbol. Plain C, and the attribute spelling every C and C++ standard
   takes, so that the C API compiles everywhere it is included. */
#ifndef BYTERANK_EXPORT_H
#define BYTERANK_EXPORT_H

#if defined(__GNUC__)
#define BYTERANK_API __attribute__((visibility("default")))
#else
#define BYTERANK_API
#endif

#endif
