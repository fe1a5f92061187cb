// SPDX-License-Identifier: MIT
#include "plain_forms.h"

// Encoding updates only rank and decoding only order, so the two tables agree just until the first
// move; one instance follows one direction between calls to init.
void PlainMtfModel::init() {
    for (int v = 0; v < 256; ++v) {
        rank[v] = static_cast<std::int16_t>(v);
        order[v] = static_cast<std::uint8_t>(v);
    }
}

unsigned PlainMtfModel::encode(std::uint8_t byte) {
    const std::int16_t r = rank[byte];
    // The byte's own rank is r, so the strict compare leaves it for the store after the loop.
    for (int u = 0; u < 256; ++u)
        if (rank[u] < r)
            rank[u] = static_cast<std::int16_t>(rank[u] + 1);
    rank[byte] = 0;
    return static_cast<unsigned>(r);
}

unsigned PlainMtfModel::decode(std::uint8_t position) {
    const std::uint8_t s = order[position];
    // Runs downwards so that each entry is copied before it is overwritten.
    for (int j = position; j >= 1; --j)
        order[j] = order[j - 1];
    order[0] = s;
    return s;
}

void PlainMtfModel::encodeRun(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(encode(in[i]));
}

void PlainMtfModel::decodeRun(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(decode(in[i]));
}

void PlainScaledModel::init() {
    for (int v = 0; v < 256; ++v) {
        rank[v] = static_cast<std::int16_t>(v);
        order[v] = static_cast<std::uint8_t>(v);
        lastSeen[v] = 0;
    }
    // Starting at 1 against lastSeen of 0 gives a first gap of 1, not 0, which would wrap in
    // advance.
    clock = 1;
}

std::uint32_t PlainScaledModel::advance(std::uint8_t value) {
    const std::uint32_t c = clock;
    const std::uint32_t gap = c - lastSeen[value];
    // This is (gap - 1) * 52 / 256 rounded down: gaps 1 to 5 give 0, gap 6 gives 260 >> 8 = 1.
    const std::uint32_t t = (gap * 52u - 52u) >> 8;
    lastSeen[value] = c;
    clock = c + 1;
    return t;
}

unsigned PlainScaledModel::encode(std::uint8_t byte) {
    const int r = rank[byte];
    const std::uint32_t t = advance(byte);
    // The byte only ever moves forward; when it stays, the clock and its last position have still
    // advanced. Past this test t is below 256, so the cast is exact.
    if (t >= static_cast<std::uint32_t>(r))
        return static_cast<unsigned>(r);
    const int to = static_cast<int>(t);
    // With r = 10 and t = 3, ranks 3 to 9 become 4 to 10 and the byte takes 3.
    for (int u = 0; u < 256; ++u)
        if (to <= rank[u] && rank[u] < r)
            rank[u] = static_cast<std::int16_t>(rank[u] + 1);
    rank[byte] = static_cast<std::int16_t>(to);
    return static_cast<unsigned>(r);
}

unsigned PlainScaledModel::decode(std::uint8_t position) {
    const std::uint8_t s = order[position];
    const std::uint32_t t = advance(s);
    // The position is the encoder's r, so both sides skip the same moves.
    if (t >= position)
        return s;
    for (int j = position; j >= static_cast<int>(t) + 1; --j)
        order[j] = order[j - 1];
    order[t] = s;
    return s;
}

void PlainScaledModel::encodeRun(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(encode(in[i]));
}

void PlainScaledModel::decodeRun(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(decode(in[i]));
}
