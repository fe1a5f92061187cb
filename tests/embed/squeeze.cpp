// SPDX-License-Identifier: MIT
// A compressor's stage that ranks a block with the coders.
#include <byterank/byterank.hpp>

#include "squeeze.h"

void rankBlock(const unsigned char* in, unsigned char* out, unsigned long size) {
    byterank::Coder coder(byterank::Transform::MtfEncode);
    coder.code(in, out, size);
}

void unrankBlock(const unsigned char* in, unsigned char* out, unsigned long size) {
    byterank::Coder coder(byterank::Transform::MtfDecode);
    coder.code(in, out, size);
}
