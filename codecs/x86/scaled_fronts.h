// SPDX-License-Identifier: MIT
// Distance-scaled decoders that one x86-64 level takes from another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../scaled_model.h"

namespace byterank {

// The avx2 level's front path, which the avx512 level's decoder runs for
// windows of positions below 32: compiled for AVX2, its compares and blends
// are vector operations, where with AVX-512 the compiler puts them through
// mask registers, which take several cycles more on AMD's cores. Codes from
// the i-th byte on, as the decoder's front path does; returns where it
// stopped, with the clock in now.
std::size_t scaledFrontAvx2(ScaledModel& m, std::uint8_t* list, const std::uint8_t* in,
                            std::uint8_t* out, std::size_t i, std::uint32_t& now,
                            std::size_t count);

// The avx512 level's distance-scaled decoder with its own front alone, for
// Intel's cores, where its mask registers cost less.
void scaledDecodeAvx512OwnFront(void* model, const std::uint8_t* in, std::uint8_t* out,
                                std::size_t count);

} // namespace byterank
