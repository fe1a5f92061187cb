// The transforms: the one table that names each of them, its MODE letter, its
// model, its per-byte operation and its kernel at every level. Everything
// that lists the transforms (the driver, the coders, tests, fuzzers, bench)
// takes the list from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "levels.h"
#include "mtf_model.h"
#include "scaled_model.h"

namespace byterank {

enum class Transform : int { MtfEncode, MtfDecode, ScaledEncode, ScaledDecode };
inline constexpr int kTransformCount = 4;

// A kernel codes a run of bytes exactly as the per-byte operation would,
// once per byte; runs may have any length, and in may equal out.
template <class Model>
using Kernel = void (Model::*)(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

// A transform's kernels, one per level of kLevels, lowest first. Elsewhere
// than x86-64 only the portable one exists, and stands in for the others.
#if defined(__x86_64__)
#define BYTERANK_KERNELS(Model, op)                                                                \
    { &Model::codeBytes<&Model::op>, &Model::op##Avx2, &Model::op##Avx512 }
#else
#define BYTERANK_KERNELS(Model, op)                                                                \
    { &Model::codeBytes<&Model::op>, &Model::codeBytes<&Model::op>, &Model::codeBytes<&Model::op> }
#endif

template <Transform T> struct TransformTraits;

template <> struct TransformTraits<Transform::MtfEncode> {
    using Model = MtfModel;
    static constexpr const char* name = "mtfEncode";
    static constexpr bool encodes = true; // bytes in, list positions out
    static constexpr char mode = 'c';
    static constexpr Transform inverse = Transform::MtfDecode;
    static constexpr auto byteOp = &MtfModel::mtfEncode;
    static constexpr Kernel<Model> kernels[kLevelCount] = BYTERANK_KERNELS(MtfModel, mtfEncode);
};

// Any MODE letter that names no other transform selects this one.
template <> struct TransformTraits<Transform::MtfDecode> {
    using Model = MtfModel;
    static constexpr const char* name = "mtfDecode";
    static constexpr bool encodes = false; // bytes in, list positions out
    static constexpr char mode = 'd';
    static constexpr Transform inverse = Transform::MtfEncode;
    static constexpr auto byteOp = &MtfModel::mtfDecode;
    static constexpr Kernel<Model> kernels[kLevelCount] = BYTERANK_KERNELS(MtfModel, mtfDecode);
};

template <> struct TransformTraits<Transform::ScaledEncode> {
    using Model = ScaledModel;
    static constexpr const char* name = "scaledEncode";
    static constexpr bool encodes = true; // bytes in, list positions out
    static constexpr char mode = 'C';
    static constexpr Transform inverse = Transform::ScaledDecode;
    static constexpr auto byteOp = &ScaledModel::scaledEncode;
    static constexpr Kernel<Model> kernels[kLevelCount] =
        BYTERANK_KERNELS(ScaledModel, scaledEncode);
};

template <> struct TransformTraits<Transform::ScaledDecode> {
    using Model = ScaledModel;
    static constexpr const char* name = "scaledDecode";
    static constexpr bool encodes = false; // bytes in, list positions out
    static constexpr char mode = 'D';
    static constexpr Transform inverse = Transform::ScaledEncode;
    static constexpr auto byteOp = &ScaledModel::scaledDecode;
    static constexpr Kernel<Model> kernels[kLevelCount] =
        BYTERANK_KERNELS(ScaledModel, scaledDecode);
};

#undef BYTERANK_KERNELS

// The transform the MODE letter of that name selects when none other does.
inline constexpr Transform kDefaultTransform = Transform::MtfDecode;

// A compile-time handle on one transform, handed to the visitors below.
template <Transform T> struct TransformTag : TransformTraits<T> {
    static constexpr Transform value = T;
};

// Calls f(TransformTag<T>{}) for the T equal to t; every call must return
// the same type.
template <class F> constexpr decltype(auto) withTransform(Transform t, F&& f) {
    return [&]<std::size_t... I>(std::index_sequence<I...>)->decltype(auto) {
        using Result = decltype(f(TransformTag<Transform{}>{}));
        if constexpr (std::is_void_v<Result>) {
            ((t == Transform(I) ? f(TransformTag<Transform(I)>{}) : void()), ...);
        } else {
            Result result{};
            ((t == Transform(I) ? (void)(result = f(TransformTag<Transform(I)>{})) : void()), ...);
            return result;
        }
    }
    (std::make_index_sequence<kTransformCount>());
}

// Calls f(TransformTag<T>{}) for every transform, in table order.
template <class F> constexpr void forEachTransform(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(TransformTag<Transform(I)>{}), ...);
    }
    (std::make_index_sequence<kTransformCount>());
}

struct TransformInfo {
    Transform transform;
    const char* name;
    char mode; // its MODE letter
    bool encodes;
    Transform inverse;
};

template <std::size_t... I>
constexpr std::array<TransformInfo, kTransformCount> makeTransformInfo(std::index_sequence<I...>) {
    return {
        {{Transform(I), TransformTraits<Transform(I)>::name, TransformTraits<Transform(I)>::mode,
          TransformTraits<Transform(I)>::encodes, TransformTraits<Transform(I)>::inverse}...}};
}

// The table at run time, indexed by Transform.
inline constexpr std::array<TransformInfo, kTransformCount> kTransforms =
    makeTransformInfo(std::make_index_sequence<kTransformCount>());

// The transform whose MODE letter is mode's first byte; any other byte, the
// terminating zero of an empty MODE included, selects kDefaultTransform.
constexpr Transform transformForMode(const char* mode) noexcept {
    for (const TransformInfo& info : kTransforms)
        if (info.mode == mode[0])
            return info.transform;
    return kDefaultTransform;
}

constexpr const char* transformName(Transform t) noexcept {
    return kTransforms[static_cast<std::size_t>(t)].name;
}

} // namespace byterank
