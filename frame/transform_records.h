// The frame records of one transform, one per level, each bound at build time
// to that level's kernel: a program picks one record, once, and drives it.
#pragma once

#include <cstddef>
#include <tuple>
#include <utility>

#include "../codecs/transforms.h"
#include "stream_coroutine.h"

namespace byterank {

template <Transform T, class Levels = std::make_index_sequence<kLevelCount>>
struct TransformRecords;

template <Transform T, std::size_t... L> struct TransformRecords<T, std::index_sequence<L...>> {
    using Traits = TransformTraits<T>;
    using Model = typename Traits::Model;

    std::tuple<StreamCoroutine<Model, Traits::kernels[L]>...> levels;

    // Calls f with the record of that level; every call must return the same type.
    template <class F> decltype(auto) withLevel(Level level, F&& f) {
        using Result = decltype(f(std::get<0>(levels)));
        Result result{};
        ((level == static_cast<Level>(L) ? (void)(result = f(std::get<L>(levels))) : void()), ...);
        return result;
    }
};

} // namespace byterank
