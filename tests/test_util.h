// SPDX-License-Identifier: MIT
// Shared helpers: reference coding through a model, and deterministic data.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "../codecs/levels.h"
#include "../codecs/transforms.h"

using namespace byterank;

using Bytes = std::vector<std::uint8_t>;

// A transform's per-byte operation over a whole stream, from the initial state.
inline Bytes codeFresh(Transform t, const Bytes& input) {
    return withTransform(t, [&](auto tag) {
        typename decltype(tag)::Model model;
        model.init();
        Bytes out;
        out.reserve(input.size());
        for (std::uint8_t b : input)
            out.push_back(static_cast<std::uint8_t>((model.*tag.byteOp)(b)));
        return out;
    });
}

// Codes every byte through one per-byte operation, starting from the model as given.
template <auto Op, class Model> Bytes codeWith(Model& model, const Bytes& input) {
    Bytes out;
    out.reserve(input.size());
    for (std::uint8_t b : input)
        out.push_back(static_cast<std::uint8_t>((model.*Op)(b)));
    return out;
}

// Codes a run through a level's kernel of transform t.
template <class Model>
void codeAtLevel(const LevelInfo& level, Transform t, Model& model, const std::uint8_t* in,
                 std::uint8_t* out, std::size_t count) {
    coreKernels(level)[t](&model, in, out, count);
}

template <auto Op, class Model> Bytes codeFresh(const Bytes& input) {
    Model model;
    model.init();
    return codeWith<Op>(model, input);
}

inline Bytes randomBytes(std::size_t size, std::uint32_t seed, unsigned alphabet = 256) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<unsigned> dist(0, alphabet - 1);
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(dist(gen));
    return out;
}

inline Bytes text(const char* s) {
    Bytes out;
    while (*s)
        out.push_back(static_cast<std::uint8_t>(*s++));
    return out;
}
