/* SPDX-License-Identifier: MIT */
#include <stdio.h>
#include <string.h>

#include <byterank/byterank.h>

int main(void) {
    unsigned char block[] = "abracadabra, abracadabra";
    const size_t size = sizeof block - 1;
    byterank_coder coder; /* about 2 KB, no allocation */

    /* Rank in place, in two pieces: the second continues the first. */
    if (byterank_init(&coder, BYTERANK_SCALED_ENCODE) != 0)
        return 1;
    byterank_code(&coder, block, block, 11);
    byterank_code(&coder, block + 11, block + 11, size - 11);

    /* A fresh coder undoes it. */
    byterank_init(&coder, BYTERANK_SCALED_DECODE);
    byterank_code(&coder, block, block, size);
    printf("%s (kernels: %s)\n", (const char *)block, byterank_level());
    return strcmp((const char *)block, "abracadabra, abracadabra") != 0;
}
