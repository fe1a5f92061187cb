// SPDX-License-Identifier: MIT
#pragma once

// Each call starts a fresh coder, so blocks stand alone.
void rankBlock(const unsigned char* in, unsigned char* out, unsigned long size);
void unrankBlock(const unsigned char* in, unsigned char* out, unsigned long size);
