/* Marks the library's public functions and types: a shared build hides every
   other symbol. Plain C, so that the C API can include it too. */
#ifndef BYTERANK_EXPORT_H
#define BYTERANK_EXPORT_H

#if defined(__GNUC__) && defined(__cplusplus)
#define BYTERANK_API [[gnu::visibility("default")]]
#elif defined(__GNUC__)
#define BYTERANK_API __attribute__((visibility("default")))
#else
#define BYTERANK_API
#endif

#endif
