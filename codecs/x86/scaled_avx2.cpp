// Avx2 variants of the distance-scaled operations: generic/scaled.h over this
// level's primitives.
//
// Sixteen registers cannot hold a whole table and the constants beside it,
// so the tables stay in memory, always moved through whole chunks at fixed
// places. The decoder's operations are 16 bytes wide: CPUs with a 128-bit
// datapath split each 32-byte operation in two, and its shift across chunks
// would cost a lane-crossing permute besides.
#include "kernels.h"

#define TARGET __attribute__((target(BYTERANK_AVX2_FEATURES)))

#include "../generic/scaled.h"
#include "../generic/scaled_parts.h"
#include "avx2.h"

namespace byterank {

namespace {

struct Avx2Scaled : Avx2, ScaledProbe<Vec32> {
    // Two registers of list entries.
    static constexpr unsigned kFront = 32;
    static constexpr std::size_t kFewLarge = 24;

    using Ranks = MemoryRanks<Vec32, Avx2>;
    using Front = TwoRegisterFront<Vec16>;
    using Whole = MemoryWhole<Vec16>;

    TARGET static void shiftBack(std::uint8_t* list, unsigned t, unsigned p, unsigned s) {
        shiftBackInMemory<Vec16>(list, t, p, s);
    }
};

using Scaled = ScaledKernels<Avx2Scaled>;

} // namespace

template <>
TARGET void X86Kernels<Avx2Level>::code(TransformTag<Transform::ScaledEncode>, ScaledModel& m,
                                        const std::uint8_t* in, std::uint8_t* out,
                                        std::size_t count) {
    Scaled::encode(m, in, out, count);
}

template <>
TARGET void X86Kernels<Avx2Level>::code(TransformTag<Transform::ScaledDecode>, ScaledModel& m,
                                        const std::uint8_t* in, std::uint8_t* out,
                                        std::size_t count) {
    Scaled::decode(m, in, out, count);
}

} // namespace byterank
