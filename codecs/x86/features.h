// SPDX-License-Identifier: MIT
// The instruction sets each x86-64 level's kernels are compiled for.
#pragma once

// The kernels' target attributes and the CPU detection both read these
// strings, so a level runs only where every feature it was built for is
// present.
#define BYTERANK_SSE4_FEATURES "ssse3,sse4.1,popcnt"
#define BYTERANK_AVX2_FEATURES "avx2,bmi,bmi2,popcnt,lzcnt"
#define BYTERANK_AVX512_FEATURES                                                                   \
    BYTERANK_AVX2_FEATURES ",avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2"
