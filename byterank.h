/* SPDX-License-Identifier: MIT */
/* byterank: byte-rank transforms (move-to-front and distance-scaled
   move-ahead) for compressors, through the fastest kernels this CPU runs.
   C99 or later, and C++ of any standard; no allocation, and no global state
   beyond the kernel level, which is chosen once per process.

       byterank_coder coder;
       if (byterank_init(&coder, BYTERANK_MTF_ENCODE) != 0) ...;
       byterank_code(&coder, block, block, size);  (in place; later calls continue the stream) */
#ifndef BYTERANK_H
#define BYTERANK_H

#include <stddef.h>

/* Marks the library's functions: a shared build exports them and hides every
   other symbol. */
#ifndef BYTERANK_API
#if defined(__GNUC__)
#define BYTERANK_API __attribute__((visibility("default")))
#else
#define BYTERANK_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The transforms, by the MODE letters of the command line. */
#define BYTERANK_MTF_ENCODE 'c'
#define BYTERANK_MTF_DECODE 'd'
#define BYTERANK_SCALED_ENCODE 'C'
#define BYTERANK_SCALED_DECODE 'D'

#define BYTERANK_CODER_SIZE 1920
#define BYTERANK_CODER_ALIGN 8

#if defined(__GNUC__)
#define BYTERANK_ALIGNED(n) __attribute__((aligned(n)))
#elif defined(__cplusplus) && __cplusplus >= 201103L
#define BYTERANK_ALIGNED(n) alignas(n)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define BYTERANK_ALIGNED(n) _Alignas(n)
#else
#define BYTERANK_ALIGNED(n)
#endif

/* One stream's state. Place it anywhere: on the stack, in static storage,
   inside a struct of yours or in memory from malloc; copy it (memcpy will do)
   to fork a stream. It works at any address, fastest at a multiple of 8.
   Used by one thread at a time. A coder that byterank_init did not start
   (zeroed memory, say) stops the process with a message at its first
   byterank_code or byterank_reset. */
typedef struct byterank_coder {
    BYTERANK_ALIGNED(BYTERANK_CODER_ALIGN) unsigned char state[BYTERANK_CODER_SIZE];
} byterank_coder;

/* Starts a stream of that transform (one of the BYTERANK_* letters above).
   Returns 0, or -1 with the coder untouched for any other value (or a null
   coder). */
BYTERANK_API int byterank_init(byterank_coder* coder, int transform);

/* Starts a new stream of the transform the coder was started with. */
BYTERANK_API void byterank_reset(byterank_coder* coder);

/* Codes size bytes from in to out as the continuation of everything this
   coder coded since its init or reset, whatever the sizes of the pieces. in == out
   codes in place; any other overlap is not allowed. */
BYTERANK_API void byterank_code(byterank_coder* coder, const unsigned char* in, unsigned char* out,
                                size_t size);

/* The name of the kernel level in use: "portable", or one of the CPU's
   levels: "sse4", "avx2", "avx512" (x86-64), "neon" (AArch64). */
BYTERANK_API const char* byterank_level(void);

/* Sets the cap on the kernel level, by name, replacing any earlier cap; 0,
   or -1 (nothing changed) for a name this CPU architecture has no level of,
   or null. A cap above what the CPU runs leaves the CPU's level. It holds for
   the whole process: every coder, in every thread, takes it at its next
   byterank_code call, and a call already running ends at the level it began
   with. */
BYTERANK_API int byterank_limit_level(const char* name);

#ifdef __cplusplus
}
#endif

#endif
