// SPDX-License-Identifier: MIT
// byterank: byte-rank transforms (move-to-front and distance-scaled
// move-ahead) for compressors, through the fastest kernels this CPU runs.
// C++11 or later: an inline layer over the C API of byterank.h.
//
//     byterank::Coder coder(byterank::Transform::MtfEncode);
//     coder.code(block, block, size); // in place; later calls continue the stream
//
// No allocation, no exceptions, no global state beyond the kernel level,
// which is chosen once per process.
#ifndef BYTERANK_HPP
#define BYTERANK_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "byterank.h"

#if __cplusplus >= 202002L && defined(__has_include)
#if __has_include(<span>)
#include <span>
#endif
#endif

namespace byterank {

// The transforms, by the letters of byterank.h.
enum class Transform : int {
    MtfEncode = BYTERANK_MTF_ENCODE,
    MtfDecode = BYTERANK_MTF_DECODE,
    ScaledEncode = BYTERANK_SCALED_ENCODE,
    ScaledDecode = BYTERANK_SCALED_DECODE,
};

// The name of the kernel level in use: "portable", or one of the CPU's
// levels ("sse4", "avx2", "avx512" on x86-64, "neon" on AArch64).
inline const char* level() noexcept {
    return byterank_level();
}

// Caps the kernel level by name for the whole process (byterank_limit_level);
// false, and nothing changed, for a name this architecture has no level of.
inline bool limitLevel(const char* name) noexcept {
    return byterank_limit_level(name) == 0;
}

namespace detail {

// Callers' bugs that no return value can report: stop before coding wrong.
[[noreturn]] inline void unknownTransform(int t) noexcept {
    (void)std::fprintf(stderr, "byterank: unknown transform %d\n", t);
    std::abort();
}

[[noreturn]] inline void shortOutput(std::size_t in, std::size_t out) noexcept {
    (void)std::fprintf(stderr, "byterank: an output of %zu bytes for an input of %zu\n", out, in);
    std::abort();
}

} // namespace detail

// Codes one stream with one transform. Copy it to fork the stream; a coder is
// used by one thread at a time.
class Coder {
public:
    // A coder with no transform yet: assign it one made with a transform.
    // code() and reset() on it stop the process with a message.
    constexpr Coder() noexcept : state_() {}

    // t must be one of the Transform values: any other (a number cast to
    // Transform) stops the process with a message that names it.
    explicit Coder(Transform t) noexcept {
        if (byterank_init(&state_, static_cast<int>(t)) != 0)
            detail::unknownTransform(static_cast<int>(t));
    }

    // Starts a new stream of the same transform.
    void reset() noexcept { byterank_reset(&state_); }

    // Codes size bytes from in to out as the continuation of everything this
    // coder coded since it was made or reset, whatever the sizes of the
    // pieces. in == out codes in place; any other overlap is not allowed.
    void code(const std::uint8_t* in, std::uint8_t* out, std::size_t size) noexcept {
        byterank_code(&state_, in, out, size);
    }

#if defined(__cpp_lib_span)
    // Codes all of in into the front of out, and returns that part of out. An
    // out shorter than in would lose bytes: it stops the process instead.
    std::span<std::uint8_t> code(std::span<const std::uint8_t> in,
                                 std::span<std::uint8_t> out) noexcept {
        if (out.size() < in.size())
            detail::shortOutput(in.size(), out.size());
        code(in.data(), out.data(), in.size());
        return out.first(in.size());
    }
#endif

private:
    byterank_coder state_;
};

} // namespace byterank

#endif
