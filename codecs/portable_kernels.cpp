// SPDX-License-Identifier: MIT
// The portable level's kernels (kernels.h), in plain C++ for every CPU.
#include "kernels.h"

namespace byterank {

// The distance-scaled encoder with its positions as bytes: a move takes one
// pass over 256 bytes, which a compiler turns into vector operations of the
// target's baseline (SSE2 on x86-64), half the work of the model's 16-bit
// entries.
void PortableKernels::code(TransformTag<Transform::ScaledEncode>, ScaledModel& m,
                           const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    std::uint8_t rank[256];
    for (int v = 0; v < 256; ++v)
        rank[v] = static_cast<std::uint8_t>(m.rank[v]);
    // A local clock: the output stores could otherwise alias it.
    std::uint32_t now = m.clock;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = in[i];
        const unsigned r = rank[byte];
        const std::uint32_t t = ScaledModel::target(now - m.lastSeen[byte]);
        m.lastSeen[byte] = now++;
        if (t < r) {
            // Entries in [t, r) go back one place: x - t, wrapping, is below
            // r - t exactly for them.
            const auto to = static_cast<std::uint8_t>(t);
            const auto span = static_cast<std::uint8_t>(r - t);
            for (int u = 0; u < 256; ++u)
                rank[u] = static_cast<std::uint8_t>(
                    rank[u] + (static_cast<std::uint8_t>(rank[u] - to) < span ? 1 : 0));
            rank[byte] = to;
        }
        out[i] = static_cast<std::uint8_t>(r);
    }
    for (int v = 0; v < 256; ++v)
        m.rank[v] = rank[v];
    m.clock = now;
}

} // namespace byterank
