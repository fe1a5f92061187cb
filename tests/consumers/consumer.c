/* SPDX-License-Identifier: MIT */
/* A C program built against the installed library with pkg-config, as a C
   compressor would be. "consumer MODE IN OUT" codes a file as the command
   line does, but in chunks of random sizes, every other one in place;
   "consumer" alone checks a round trip of every transform. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <byterank/byterank.h>

/* Codes data through one coder in pseudo-random pieces, so the coder must carry its state from
   call to call. With fewer than three arguments it round-trips generated bytes; otherwise it codes
   one file held whole in memory. The seed runs on between calls, so encoding and decoding are cut
   at different places. */
static unsigned long seed = 12345;

/* Uses the high bits, since the low bits of such a generator repeat early. The result is 0 to
   8999; on 0, codeInChunks passes an empty piece and just flips inPlace. */
static size_t chunk(void) {
    seed = seed * 6364136223846793005ul + 1442695040888963407ul;
    return (size_t)(seed >> 33) % 9000;
}

static void codeInChunks(byterank_coder *coder, const unsigned char *in, unsigned char *out,
                         size_t size) {
    size_t at = 0;
    int inPlace = 0;
    while (at < size) {
        size_t n = chunk();
        if (n > size - at)
            n = size - at;
        if (inPlace) {
            /* Working on a copy leaves the input untouched, which selfCheck needs for its final
               memcmp; in and out must not overlap. */
            memcpy(out + at, in + at, n);
            byterank_code(coder, out + at, out + at, n);
        } else {
            byterank_code(coder, in + at, out + at, n);
        }
        inPlace = !inPlace;
        at += n;
    }
}

static int selfCheck(void) {
    static const int letters[][2] = {{BYTERANK_MTF_ENCODE, BYTERANK_MTF_DECODE},
                                     {BYTERANK_SCALED_ENCODE, BYTERANK_SCALED_DECODE}};
    static unsigned char data[200000], coded[sizeof data], back[sizeof data];
    size_t i;
    int pair;
    for (i = 0; i < sizeof data; ++i)
        data[i] = (unsigned char)(chunk() % 40);
    for (pair = 0; pair < 2; ++pair) {
        byterank_coder coder;
        if (byterank_init(&coder, letters[pair][0]) != 0)
            return 1;
        codeInChunks(&coder, data, coded, sizeof data);
        if (byterank_init(&coder, letters[pair][1]) != 0)
            return 1;
        codeInChunks(&coder, coded, back, sizeof data);
        if (memcmp(back, data, sizeof data) != 0) {
            fprintf(stderr, "consumer.c: pair %c does not round-trip\n", letters[pair][0]);
            return 1;
        }
    }
    printf("consumer.c: ok on %s\n", byterank_level());
    return 0;
}

int main(int argc, char **argv) {
    byterank_coder coder;
    FILE *f;
    long size;
    unsigned char *in, *out;
    if (argc < 4)
        return selfCheck();
    /* Only the first character picks the mode; one that byterank_init refuses falls back to
       move-to-front decoding. */
    if (byterank_init(&coder, argv[1][0]) != 0 && byterank_init(&coder, BYTERANK_MTF_DECODE) != 0)
        return 1;
    f = fopen(argv[2], "rb");
    if (f == NULL || fseek(f, 0, SEEK_END) != 0 || (size = ftell(f)) < 0)
        return 1;
    rewind(f);
    in = malloc((size_t)size + 1);
    /* The extra byte keeps an empty file from asking for malloc(0), which may return NULL and look
       like a failure. */
    out = malloc((size_t)size + 1);
    if (in == NULL || out == NULL || fread(in, 1, (size_t)size, f) != (size_t)size)
        return 1;
    fclose(f);
    codeInChunks(&coder, in, out, (size_t)size);
    f = fopen(argv[3], "wb");
    /* The fclose result counts too, because buffered bytes may fail to be written only then. */
    if (f == NULL || fwrite(out, 1, (size_t)size, f) != (size_t)size || fclose(f) != 0)
        return 1;
    free(in);
    free(out);
    return 0;
}
