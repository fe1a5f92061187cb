// SPDX-License-Identifier: MIT
// The four operations written step for step as their algorithms read: one
// entry at a time, a compare and branch per entry, the decoder's copy loop.
// They are the baseline every faster variant is measured against and must
// match byte for byte. Their file is built with auto-vectorisation and loop
// idiom recognition off, so the compiler keeps them in this shape.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../codecs/mtf_model.h"
#include "../codecs/scaled_model.h"

struct PlainMtfModel {
    std::int16_t rank[256];
    std::uint8_t order[256];

    void init();
    unsigned encode(std::uint8_t byte);
    unsigned decode(std::uint8_t position);
    // Whole runs, so that the per-byte step inlines into the loop.
    void encodeRun(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
    void decodeRun(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
};

struct PlainScaledModel {
    std::int16_t rank[256];
    std::uint8_t order[256];
    std::uint32_t clock;
    std::uint32_t lastSeen[256];

    void init();
    std::uint32_t advance(std::uint8_t value);
    unsigned encode(std::uint8_t byte);
    unsigned decode(std::uint8_t position);
    void encodeRun(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
    void decodeRun(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
};

// The plain form of each model of the transform table that has one; a
// transform's plain form is its model's, in its direction.
template <class Model> struct PlainFormOf {};
template <> struct PlainFormOf<byterank::MtfModel> { using type = PlainMtfModel; };
template <> struct PlainFormOf<byterank::ScaledModel> { using type = PlainScaledModel; };
