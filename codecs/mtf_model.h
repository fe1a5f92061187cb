// Move-to-front over the 256 byte values: every coded byte goes to the front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "export.h"

namespace byterank {

// Aligned so that vector kernels move whole cache lines of the tables.
struct BYTERANK_API alignas(64) MtfModel {
    std::int16_t rank[256];  // list position of each byte value
    std::uint8_t order[256]; // byte value at each list position

    bool operator==(const MtfModel&) const = default;

    void init() {
        for (int v = 0; v < 256; ++v) {
            rank[v] = static_cast<std::int16_t>(v);
            order[v] = static_cast<std::uint8_t>(v);
        }
    }

    // Every entry is visited for every byte, so each byte costs the same.
    unsigned mtfEncode(std::uint8_t byte) {
        const std::int16_t r = rank[byte];
        for (int u = 0; u < 256; ++u)
            rank[u] = static_cast<std::int16_t>(rank[u] + (rank[u] < r));
        rank[byte] = 0;
        return static_cast<unsigned>(r);
    }

    unsigned mtfDecode(std::uint8_t position) {
        const std::uint8_t value = order[position];
        std::memmove(order + 1, order, position);
        order[0] = value;
        return value;
    }

    // One per-byte operation over a run of bytes: the portable kernel.
    template <unsigned (MtfModel::*Op)(std::uint8_t)>
    void codeBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<std::uint8_t>((this->*Op)(in[i]));
    }

    // Vector kernels over a run of bytes: the same results as calling the
    // per-byte operation once per byte, also in place (in == out). Only on
    // x86-64, for CPUs at the level they name (see levels.h).
    void mtfEncodeAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
    void mtfEncodeAvx512(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
    void mtfDecodeAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
    void mtfDecodeAvx512(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
};

} // namespace byterank
