/* byterank: byte-rank transforms (move-to-front and distance-scaled
   move-ahead) for compressors, through the fastest kernels this CPU runs.
   C99 and C++; no allocation, and no global state beyond the kernel level,
   which is chosen once per process.

       byterank_coder coder;
       if (byterank_init(&coder, BYTERANK_MTF_ENCODE) != 0) ...;
       byterank_code(&coder, block, block, size);  (in place; later calls continue the stream) */
#ifndef BYTERANK_H
#define BYTERANK_H

#include <stddef.h>

#include "codecs/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The transforms, by the MODE letters of the command line. */
#define BYTERANK_MTF_ENCODE 'c'
#define BYTERANK_MTF_DECODE 'd'
#define BYTERANK_SCALED_ENCODE 'C'
#define BYTERANK_SCALED_DECODE 'D'

#define BYTERANK_CODER_SIZE 1920
#define BYTERANK_CODER_ALIGN 64

#if defined(__GNUC__)
#define BYTERANK_ALIGNED(n) __attribute__((aligned(n)))
#elif defined(__cplusplus)
#define BYTERANK_ALIGNED(n) alignas(n)
#else
#define BYTERANK_ALIGNED(n) _Alignas(n)
#endif

/* One stream's state. Place it anywhere (stack, static, inside a struct of
   yours); copy it to fork a stream. Used by one thread at a time. */
typedef struct byterank_coder {
    BYTERANK_ALIGNED(BYTERANK_CODER_ALIGN) unsigned char state[BYTERANK_CODER_SIZE];
} byterank_coder;

/* Starts a stream of that transform (one of the BYTERANK_* letters above).
   Returns 0, or -1 with the coder untouched for any other value. */
BYTERANK_API int byterank_init(byterank_coder *coder, int transform);

/* Codes size bytes from in to out as the continuation of everything this
   coder coded since its init, whatever the sizes of the pieces. in == out
   codes in place; any other overlap is not allowed. */
BYTERANK_API void byterank_code(byterank_coder *coder, const unsigned char *in, unsigned char *out,
                                size_t size);

/* The name of the kernel level in use: "portable", "avx2" or "avx512". */
BYTERANK_API const char *byterank_level(void);

/* Caps the kernel level for the rest of the process, by name; 0, or -1 for
   an unknown name. A cap above what the CPU runs leaves the CPU's level. */
BYTERANK_API int byterank_limit_level(const char *name);

#ifdef __cplusplus
}
#endif

#endif
