// SPDX-License-Identifier: MIT
// A table of 256 bytes read and written at the entries of 16 symbols, one
// lane each, for the group encoders of the 16-byte levels. The including file
// defines TARGET.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace byterank {
// Local to each file that includes it: each copy is compiled for that file's
// instruction set, and must not be merged with another at link time.
namespace { // NOLINT(cert-dcl59-cpp)

#define LANE_TABLES TARGET __attribute__((always_inline)) inline

// Index vectors of lane j of n: every lane j, and j alone set.
template <std::size_t n> struct LaneControls {
    std::uint8_t splat[n][n];
    std::uint8_t only[n][n];
};
template <std::size_t n> constexpr LaneControls<n> makeLaneControls() {
    LaneControls<n> c{};
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = 0; k < n; ++k) {
            c.splat[j][k] = static_cast<std::uint8_t>(j);
            c.only[j][k] = k == j ? 0xFF : 0;
        }
    return c;
}
template <std::size_t n>
alignas(64) constexpr LaneControls<n> kLaneControls = makeLaneControls<n>();

// The table's entries of 16 symbols, never as byte stores and a vector load,
// which would wait on store forwarding: each loaded into its lane where a
// load and insert is one instruction (V::kLaneLoads), else built in two 64-bit
// halves by the integer units.
template <class V, class Entry, std::size_t... J>
LANE_TABLES typename V::V gather(const Entry* table, const std::uint8_t* sym,
                                 std::index_sequence<J...>) {
    if constexpr (V::kLaneLoads) {
        auto v = V::zero();
        ((v = V::template insert<J>(v, static_cast<std::uint8_t>(table[sym[J]]))), ...);
        return v;
    } else {
        std::uint64_t lo = 0;
        std::uint64_t hi = 0;
        ((lo = lo << 8 | static_cast<std::uint8_t>(table[sym[7 - J % 8]]),
          hi = hi << 8 | static_cast<std::uint8_t>(table[sym[15 - J % 8]])),
         ...);
        return V::fromHalves(lo, hi);
    }
}

template <class V, class Entry>
LANE_TABLES typename V::V gather(const Entry* table, const std::uint8_t* sym) {
    constexpr std::size_t kSteps = V::kLaneLoads ? 16 : 8;
    return gather<V>(table, sym, std::make_index_sequence<kSteps>());
}

// The lanes of v into table at the 16 symbols' entries, in lane order (a
// later lane of the same symbol wins), through two 64-bit halves rather than
// a store and byte loads.
template <class V, class Entry>
LANE_TABLES void scatter(Entry* table, const std::uint8_t* sym, typename V::V v) {
    std::uint64_t lo = V::lowHalf(v);
    std::uint64_t hi = V::highHalf(v);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j, lo >>= 8)
        table[sym[j]] = static_cast<Entry>(lo & 0xFF);
#pragma GCC unroll 8
    for (int j = 8; j < 16; ++j, hi >>= 8)
        table[sym[j]] = static_cast<Entry>(hi & 0xFF);
}

#undef LANE_TABLES

} // namespace
} // namespace byterank
