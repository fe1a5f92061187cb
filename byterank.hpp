// SPDX-License-Identifier: MIT
// byterank: byte-rank transforms (move-to-front and distance-scaled
// move-ahead) for compressors, through the fastest kernels this CPU runs.
//
//     byterank::Coder coder(byterank::Transform::MtfEncode);
//     coder.code(block, block, size); // in place; later calls continue the stream
//
// No allocation, no exceptions, no global state beyond the kernel level,
// which is chosen once per process (see codecs/levels.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/export.h"
#include "codecs/levels.h"
#include "codecs/transforms.h"

namespace byterank {

// Codes one stream with one transform. A plain record: copy it to fork a
// stream, place it at any address that is a multiple of 8; a coder is used by
// one thread at a time.
struct BYTERANK_API Coder {
    Transform transform;
    alignas(8) unsigned char model[1912]; // the transform's model

    // t must be one of the Transform values: any other stops the process
    // with a message that names it, as does a coder whose transform was
    // later set to one.
    explicit Coder(Transform t) noexcept : transform(t) { reset(); }

    // A stream of the transform that MODE letters other than the named ones
    // select (move-to-front decoding), until one made with another is
    // assigned to it.
    Coder() noexcept : Coder(kDefaultTransform) {}

    // Starts a new stream: the model back in its initial state.
    void reset() noexcept;

    // Codes size bytes from in to out as the continuation of everything this
    // coder coded since its last reset, whatever the sizes of the pieces.
    // in == out codes in place; any other overlap is not allowed.
    void code(const std::uint8_t* in, std::uint8_t* out, std::size_t size) noexcept;

    // Codes as many bytes as both spans hold; returns the coded part of out.
    std::span<std::uint8_t> code(std::span<const std::uint8_t> in,
                                 std::span<std::uint8_t> out) noexcept {
        const std::size_t size = std::min(in.size(), out.size());
        code(in.data(), out.data(), size);
        return out.first(size);
    }
};

static_assert(kLargestModel <= sizeof Coder::model && kModelAlign <= 8,
              "every model of the transform table fits a coder");

} // namespace byterank
