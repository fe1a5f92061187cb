// SPDX-License-Identifier: MIT
// Runs that move nothing in the move-to-front kernels: in a decoder's run of
// position 0 the front value goes out each time, in an encoder's run of one
// byte value position 0 does; neither needs table work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byterank {

// The kernels look at their input in stretches of this many bytes: to pick a
// path, or whether to look for runs at all.
inline constexpr std::size_t kStretch = 64;

// Whether the next eight bytes all equal byte: short runs stay on the
// kernel's branch-free path, where a mispredicted branch would cost more.
inline bool startsRun(const std::uint8_t* in, std::size_t left, std::uint8_t byte) {
    std::uint64_t eight;
    if (left < 8)
        return false;
    std::memcpy(&eight, in, 8);
    return eight == 0x0101010101010101ull * byte;
}

// Bit k of the result: bits k to k + 7 of same are set, that is, byte k of
// a stretch starts nine equal bytes; its count tells how much of the
// stretch long runs fill.
inline std::uint64_t ninesIn(std::uint64_t same) {
    same &= same >> 1;
    same &= same >> 2;
    same &= same >> 4;
    return same;
}

// Whether eight bits in a row are set in same, where bit k says that byte k
// of a stretch equals byte k + 1: then nine equal bytes start in the stretch.
inline bool startsNine(std::uint64_t same) {
    return ninesIn(same) != 0;
}

// Writes fill for every leading byte of in; returns how many there were.
// Each 32 (then eight) are read before they are written, so in may be out; a
// long run takes one test per 32 bytes.
inline std::size_t fillRun(const std::uint8_t* in, std::uint8_t* out, std::size_t left,
                           std::uint8_t byte, std::uint8_t fill) {
    const std::uint64_t match = 0x0101010101010101ull * byte;
    const std::uint64_t fills = 0x0101010101010101ull * fill;
    std::size_t n = 0;
    for (std::uint64_t four[4]; n + 32 <= left; n += 32) {
        std::memcpy(four, in + n, 32);
        if (((four[0] ^ match) | (four[1] ^ match) | (four[2] ^ match) | (four[3] ^ match)) != 0)
            break;
        const std::uint64_t all[4] = {fills, fills, fills, fills};
        std::memcpy(out + n, all, 32);
    }
    for (std::uint64_t eight; n + 8 <= left; n += 8) {
        std::memcpy(&eight, in + n, 8);
        if (eight != match)
            break;
        std::memcpy(out + n, &fills, 8);
    }
    while (n < left && in[n] == byte)
        out[n++] = fill;
    return n;
}

// Local to each file that includes it: each copy is compiled for that file's
// instruction set (TARGET), and must not be merged with another at link time.
namespace { // NOLINT(cert-dcl59-cpp)

// Codes count bytes stretch by stretch, looking for runs only in stretches
// that have one (and in the last), so that plain data runs a loop without the
// check. The coder provides runIn(at), whether nine equal bytes start in the
// stretch at (of which 65 bytes must be readable), and stretch<kRuns>(i, end),
// which codes from i to end, or past it to the end of a run, and returns
// where it stopped.
template <class Coder>
TARGET inline void codeByStretches(Coder& c, const std::uint8_t* in, std::size_t count) {
    for (std::size_t i = 0; i < count;) {
        const std::size_t end = count - i <= kStretch ? count : i + kStretch;
        i = end == count || c.runIn(in + i) ? c.template stretch<true>(i, end)
                                            : c.template stretch<false>(i, end);
    }
}

} // namespace
} // namespace byterank
