// SPDX-License-Identifier: MIT
// The transforms: the one table that names each of them, its MODE letter and
// its model with its per-byte operation. Everything that lists the transforms
// (the coders, the level tables, the driver, tests, fuzzers, bench) takes the
// list from here; a new transform is a row here and a model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "mtf_model.h"
#include "scaled_model.h"

namespace byterank {

enum class Transform : int { MtfEncode, MtfDecode, ScaledEncode, ScaledDecode };
inline constexpr int kTransformCount = 4;

template <Transform T> struct TransformTraits;

template <> struct TransformTraits<Transform::MtfEncode> {
    using Model = MtfModel;
    static constexpr const char* name = "mtfEncode";
    static constexpr bool encodes = true; // bytes in, list positions out
    static constexpr char mode = 'c';
    static constexpr Transform inverse = Transform::MtfDecode;
    static constexpr auto byteOp = &MtfModel::mtfEncode;
};

// Any MODE letter that names no other transform selects this one.
template <> struct TransformTraits<Transform::MtfDecode> {
    using Model = MtfModel;
    static constexpr const char* name = "mtfDecode";
    static constexpr bool encodes = false; // list positions in, bytes out
    static constexpr char mode = 'd';
    static constexpr Transform inverse = Transform::MtfEncode;
    static constexpr auto byteOp = &MtfModel::mtfDecode;
};

template <> struct TransformTraits<Transform::ScaledEncode> {
    using Model = ScaledModel;
    static constexpr const char* name = "scaledEncode";
    static constexpr bool encodes = true; // bytes in, list positions out
    static constexpr char mode = 'C';
    static constexpr Transform inverse = Transform::ScaledDecode;
    static constexpr auto byteOp = &ScaledModel::scaledEncode;
};

template <> struct TransformTraits<Transform::ScaledDecode> {
    using Model = ScaledModel;
    static constexpr const char* name = "scaledDecode";
    static constexpr bool encodes = false; // list positions in, bytes out
    static constexpr char mode = 'D';
    static constexpr Transform inverse = Transform::ScaledEncode;
    static constexpr auto byteOp = &ScaledModel::scaledDecode;
};

// The transform the MODE letter of that name selects when none other does.
inline constexpr Transform kDefaultTransform = Transform::MtfDecode;

// A compile-time handle on one transform, handed to the visitors below.
template <Transform T> struct TransformTag : TransformTraits<T> {
    static constexpr Transform value = T;
};

// Calls f(TransformTag<T>{}) for every transform, in table order.
template <class F> constexpr void forEachTransform(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(TransformTag<Transform(I)>{}), ...);
    }
    (std::make_index_sequence<kTransformCount>());
}

// Whether t is one of the table's transforms: a value cast from a number may
// be none of them.
constexpr bool knownTransform(Transform t) noexcept {
    return static_cast<unsigned>(t) < static_cast<unsigned>(kTransformCount);
}

// Calls f(TransformTag<T>{}) for the T equal to t, and for none if t is not
// known; every call must return the same type, and an unknown t gives its
// value-initialised result.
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

// The table at run time, indexed by Transform. A plain array, so that a
// caller's library needs nothing of the C++ runtime to read it.
struct TransformTable {
    TransformInfo rows[kTransformCount];

    constexpr const TransformInfo& operator[](Transform t) const {
        return rows[static_cast<std::size_t>(t)];
    }
    constexpr const TransformInfo* begin() const { return rows; }
    constexpr const TransformInfo* end() const { return rows + kTransformCount; }
};

inline constexpr TransformTable kTransforms = [] {
    TransformTable table{};
    forEachTransform([&](auto tag) {
        table.rows[static_cast<std::size_t>(tag.value)] = {tag.value, tag.name, tag.mode,
                                                           tag.encodes, tag.inverse};
    });
    return table;
}();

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
