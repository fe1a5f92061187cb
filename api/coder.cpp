// SPDX-License-Identifier: MIT
// The C++ coder: the active level's kernel of its transform, looked up per call.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "../byterank.hpp"

namespace byterank {

namespace {

// A transform outside the table is a caller's bug that no return value can
// report (the constructor has none): stop before reading outside a table.
[[noreturn]] void stopOnUnknown(Transform t) {
    (void)std::fprintf(stderr, "byterank: unknown transform %d\n", static_cast<int>(t));
    std::abort();
}

} // namespace

void Coder::reset() noexcept {
    if (!knownTransform(transform))
        stopOnUnknown(transform);
    withTransform(transform, [this](auto tag) {
        using Model = typename decltype(tag)::Model;
        (new (model) Model)->init();
    });
}

void Coder::code(const std::uint8_t* in, std::uint8_t* out, std::size_t size) noexcept {
    if (!knownTransform(transform))
        stopOnUnknown(transform);
    if (size == 0)
        return;
    activeKernels()[transform](model, in, out, size);
}

} // namespace byterank
