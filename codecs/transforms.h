// SPDX-License-Identifier: MIT
// The transforms: the one table that orders them and gives each its name and
// its model with its per-byte operation. Everything that lists the transforms
// (the coders, the level tables, the driver, tests, fuzzers, bench) takes the
// list from here. The public Transform of byterank.hpp names them, with their
// MODE letters, which are the C API's, as values; a new transform is a letter
// there, a row here and a model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "../byterank.hpp"
#include "mtf_model.h"
#include "scaled_model.h"

namespace byterank {

// The table's order: a transform's index in the kernel tables and in a coder's state.
inline constexpr Transform kTransformOrder[] = {Transform::MtfEncode, Transform::MtfDecode,
                                                Transform::ScaledEncode, Transform::ScaledDecode};
inline constexpr int kTransformCount = sizeof kTransformOrder / sizeof kTransformOrder[0];

// A transform's index in kTransformOrder, or -1 for a value cast from a
// number that names none.
constexpr int transformIndex(Transform t) noexcept {
    for (int i = 0; i < kTransformCount; ++i)
        if (kTransformOrder[i] == t)
            return i;
    return -1;
}

// The index of a transform that must be one of the table's. Any other is the
// caller's bug: it stops here rather than read outside a table, and does not
// compile where the index is needed at compile time.
constexpr std::size_t rowOf(Transform t) noexcept {
    const int i = transformIndex(t);
    if (i < 0)
        __builtin_trap();
    return static_cast<std::size_t>(i);
}

template <Transform T> struct TransformTraits;

template <> struct TransformTraits<Transform::MtfEncode> {
    using Model = MtfModel;
    static constexpr const char* name = "mtfEncode";
    static constexpr bool encodes = true; // bytes in, list positions out
    static constexpr Transform inverse = Transform::MtfDecode;
    static constexpr auto byteOp = &MtfModel::mtfEncode;
};

// Any MODE letter that names no other transform selects this one.
template <> struct TransformTraits<Transform::MtfDecode> {
    using Model = MtfModel;
    static constexpr const char* name = "mtfDecode";
    static constexpr bool encodes = false; // list positions in, bytes out
    static constexpr Transform inverse = Transform::MtfEncode;
    static constexpr auto byteOp = &MtfModel::mtfDecode;
};

template <> struct TransformTraits<Transform::ScaledEncode> {
    using Model = ScaledModel;
    static constexpr const char* name = "scaledEncode";
    static constexpr bool encodes = true; // bytes in, list positions out
    static constexpr Transform inverse = Transform::ScaledDecode;
    static constexpr auto byteOp = &ScaledModel::scaledEncode;
};

template <> struct TransformTraits<Transform::ScaledDecode> {
    using Model = ScaledModel;
    static constexpr const char* name = "scaledDecode";
    static constexpr bool encodes = false; // list positions in, bytes out
    static constexpr Transform inverse = Transform::ScaledEncode;
    static constexpr auto byteOp = &ScaledModel::scaledDecode;
};

// The transform the MODE letter of that name selects when none other does.
inline constexpr Transform kDefaultTransform = Transform::MtfDecode;

// A compile-time handle on one transform, handed to the visitors below.
template <Transform T> struct TransformTag : TransformTraits<T> {
    static constexpr Transform value = T;
    static constexpr char mode = static_cast<char>(T); // its MODE letter
};

// Calls f(TransformTag<T>{}) for every transform, in table order.
template <class F> constexpr void forEachTransform(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(TransformTag<kTransformOrder[I]>{}), ...);
    }
    (std::make_index_sequence<kTransformCount>());
}

// Whether t is one of the table's transforms: a value cast from a number may
// be none of them.
constexpr bool knownTransform(Transform t) noexcept {
    return transformIndex(t) >= 0;
}

// Calls f(TransformTag<T>{}) for the T equal to t, and for none if t is not
// known; every call must return the same type, and an unknown t gives its
// value-initialised result.
template <class F> constexpr decltype(auto) withTransform(Transform t, F&& f) {
    return [&]<std::size_t... I>(std::index_sequence<I...>)->decltype(auto) {
        using Result = decltype(f(TransformTag<kTransformOrder[0]>{}));
        if constexpr (std::is_void_v<Result>) {
            ((t == kTransformOrder[I] ? f(TransformTag<kTransformOrder[I]>{}) : void()), ...);
        } else {
            Result result{};
            ((t == kTransformOrder[I] ? (void)(result = f(TransformTag<kTransformOrder[I]>{}))
                                      : void()),
             ...);
            return result;
        }
    }
    (std::make_index_sequence<kTransformCount>());
}

// Room for the largest model of the table, and its alignment.
inline constexpr std::size_t kLargestModel = [] {
    std::size_t most = 0;
    forEachTransform([&](auto tag) {
        const std::size_t size = sizeof(typename decltype(tag)::Model);
        most = size > most ? size : most;
    });
    return most;
}();
inline constexpr std::size_t kModelAlign = [] {
    std::size_t most = 1;
    forEachTransform([&](auto tag) {
        const std::size_t align = alignof(typename decltype(tag)::Model);
        most = align > most ? align : most;
    });
    return most;
}();

struct TransformInfo {
    Transform transform;
    const char* name;
    char mode; // its MODE letter
    bool encodes;
    Transform inverse;
};

// The table at run time, in table order. A plain array, so that a caller's
// library needs nothing of the C++ runtime to read it.
struct TransformTable {
    TransformInfo rows[kTransformCount];

    constexpr const TransformInfo& operator[](Transform t) const { return rows[rowOf(t)]; }
    constexpr const TransformInfo* begin() const { return rows; }
    constexpr const TransformInfo* end() const { return rows + kTransformCount; }
};

inline constexpr TransformTable kTransforms = [] {
    TransformTable table{};
    forEachTransform([&](auto tag) {
        table.rows[rowOf(tag.value)] = {tag.value, tag.name, tag.mode, tag.encodes, tag.inverse};
    });
    return table;
}();

// Each transform once, with its inverse its inverse's inverse.
static_assert([] {
    for (int i = 0; i < kTransformCount; ++i)
        if (transformIndex(kTransforms.rows[i].transform) != i ||
            kTransforms[kTransforms.rows[i].inverse].inverse != kTransforms.rows[i].transform)
            return false;
    return true;
}());

// The transform whose MODE letter is mode's first byte; any other byte, the
// terminating zero of an empty MODE included, selects kDefaultTransform.
constexpr Transform transformForMode(const char* mode) noexcept {
    for (const TransformInfo& info : kTransforms)
        if (info.mode == mode[0])
            return info.transform;
    return kDefaultTransform;
}

// The name of a known transform, else "unknown".
constexpr const char* transformName(Transform t) noexcept {
    return knownTransform(t) ? kTransforms[t].name : "unknown";
}

} // namespace byterank
