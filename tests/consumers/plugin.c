/* SPDX-License-Identifier: MIT */
/* A shared object with the static library linked in, as a compressor's plugin
   or a language binding is built: cc -fPIC -shared plugin.c libbyterank.a.
   plugin_round_trip codes a buffer both ways with both transform pairs, in
   two pieces each, and returns 0 when every round trip gives it back. */
#include <stdlib.h>
#include <string.h>

#include <byterank/byterank.h>

static int roundTrip(int encode, int decode, const unsigned char* data, unsigned char* coded,
                     unsigned char* back, size_t size) {
    byterank_coder coder;
    if (byterank_init(&coder, encode) != 0)
        return 1;
    byterank_code(&coder, data, coded, size / 3);
    byterank_code(&coder, data + size / 3, coded + size / 3, size - size / 3);
    if (size > 0 && memcmp(coded, data, size) == 0)
        return 1;
    if (byterank_init(&coder, decode) != 0)
        return 1;
    byterank_code(&coder, coded, back, size);
    return memcmp(back, data, size) != 0;
}

int plugin_round_trip(const unsigned char* data, size_t size) {
    unsigned char* coded = malloc(size + 1);
    unsigned char* back = malloc(size + 1);
    int failed = coded == NULL || back == NULL;
    if (!failed)
        failed = roundTrip(BYTERANK_MTF_ENCODE, BYTERANK_MTF_DECODE, data, coded, back, size) ||
                 roundTrip(BYTERANK_SCALED_ENCODE, BYTERANK_SCALED_DECODE, data, coded, back, size);
    free(coded);
    free(back);
    return failed;
}

const char* plugin_level(void) {
    return byterank_level();
}
