// Runs that move nothing in the move-to-front kernels: in a decoder's run of
// position 0 the front value goes out each time, in an encoder's run of one
// byte value position 0 does; neither needs table work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byterank {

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
// Each eight are read before they are written, so in may be out.
inline std::size_t fillRun(const std::uint8_t* in, std::uint8_t* out, std::size_t left,
                           std::uint8_t byte, std::uint8_t fill) {
    const std::uint64_t match = 0x0101010101010101ull * byte;
    const std::uint64_t fills = 0x0101010101010101ull * fill;
    std::size_t n = 0;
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

} // namespace byterank
