// Runs of position 0 for the move-to-front decoders: such a run moves nothing,
// so it needs no table work, only the front value copied out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byterank {

// Whether the next eight positions are all 0: short runs stay on the
// kernel's branch-free path, where a mispredicted branch would cost more.
inline bool startsZeroRun(const std::uint8_t* in, std::size_t left) {
    std::uint64_t eight;
    if (left < 8)
        return false;
    std::memcpy(&eight, in, 8);
    return eight == 0;
}

// Writes front for every leading 0 of in; returns how many there were.
inline std::size_t copyFrontRun(const std::uint8_t* in, std::uint8_t* out, std::size_t left,
                                std::uint8_t front) {
    const std::uint64_t fill = 0x0101010101010101ull * front;
    std::size_t n = 0;
    for (std::uint64_t eight; n + 8 <= left; n += 8) {
        std::memcpy(&eight, in + n, 8);
        if (eight != 0)
            break;
        std::memcpy(out + n, &fill, 8);
    }
    while (n < left && in[n] == 0)
        out[n++] = front;
    return n;
}

} // namespace byterank
