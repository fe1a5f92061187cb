// SPDX-License-Identifier: MIT
// Kernels: each transform's per-byte operation over a run of bytes, at one
// instruction-set level, and the set of them that a level table row holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "transforms.h"

namespace byterank {

// Codes count bytes from in to out (in == out allowed) exactly as the
// transform's per-byte operation would, once per byte, continuing the model.
// The model is the transform's, at its natural alignment.
using Kernel = void (*)(void* model, const std::uint8_t* in, std::uint8_t* out, std::size_t count);

// One kernel per transform, in table order (kTransformOrder).
struct Kernels {
    Kernel of[kTransformCount];

    constexpr Kernel operator[](Transform t) const { return of[rowOf(t)]; }
};

// The portable kernel: the per-byte operation, byte after byte.
template <Transform T>
void perByte(void* model, const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    using Traits = TransformTraits<T>;
    auto& m = *static_cast<typename Traits::Model*>(model);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>((m.*Traits::byteOp)(in[i]));
}

// A level's kernels are the overloads of a struct's static member
//   code(TransformTag<T>, Model&, const std::uint8_t* in, std::uint8_t* out, std::size_t count)
// for the transforms it speeds up; kernelsOf<Level>() lists them by
// transform, and the portable kernel stands in for the others.
template <class Level, Transform T>
void levelKernel(void* model, const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    Level::code(TransformTag<T>{}, *static_cast<typename TransformTraits<T>::Model*>(model), in,
                out, count);
}

template <class Level, Transform T> constexpr Kernel kernelOf() {
    using Model = typename TransformTraits<T>::Model;
    if constexpr (requires(Model & m) { Level::code(TransformTag<T>{}, m, nullptr, nullptr, 0); })
        return &levelKernel<Level, T>;
    else
        return &perByte<T>;
}

template <class Level> constexpr Kernels kernelsOf() {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return Kernels{{kernelOf<Level, kTransformOrder[I]>()...}};
    }
    (std::make_index_sequence<kTransformCount>());
}

// kernels, with transform t's taken from another level's.
constexpr Kernels withKernel(Kernels kernels, Transform t, const Kernels& from) {
    kernels.of[rowOf(t)] = from[t];
    return kernels;
}

// kernels, with transform t's kernel replaced.
constexpr Kernels withKernel(Kernels kernels, Transform t, Kernel kernel) {
    kernels.of[rowOf(t)] = kernel;
    return kernels;
}

// The portable level's kernels, the first row of every level table: plain
// C++ for every CPU, where the per-byte operation is not the fastest form.
struct PortableKernels {
    static void code(TransformTag<Transform::ScaledEncode>, ScaledModel& m, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t count);
};
inline constexpr Kernels kPortableKernels = kernelsOf<PortableKernels>();

} // namespace byterank
