// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "../codecs/mtf_model.h"
#include "../codecs/scaled_model.h"
#include "test_util.h"

namespace {

// Checks two byte-ranking coders, plain move-to-front and one that scales the move by distance,
// with fixed streams and round trips. Each table row goes through both encoder and decoder, so it
// pins both directions. Other tests put a scaled model in a chosen state, code bytes, then look at
// rank, order, clock and lastSeen. Encoder and decoder must start alike, so where a test sets the
// clock by hand it copies the model before coding.
Bytes ascending() {
    Bytes b(256);
    for (std::size_t i = 0; i < 256; ++i)
        b[i] = static_cast<std::uint8_t>(i);
    return b;
}

Bytes descending() {
    Bytes b = ascending();
    return Bytes(b.rbegin(), b.rend());
}

// The zero count sets the gap of a nonzero first tail byte: on a newly initialised scaled model it
// is zeros + 1, so four zeros then a 9 give gap 5.
Bytes zerosThen(std::size_t zeros, Bytes tail) {
    Bytes b(zeros, 0);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

struct Case {
    const char* name;
    Bytes plain;
    Bytes coded;
};

constexpr auto mtfEncode = &MtfModel::mtfEncode;
constexpr auto mtfDecode = &MtfModel::mtfDecode;
constexpr auto scaledEncode = &ScaledModel::scaledEncode;
constexpr auto scaledDecode = &ScaledModel::scaledDecode;

TEST(MoveToFront, KnownStreamsCodeBothWays) {
    // A byte's code is its position before it moves to the front. In "greater seen first", 3 moves
    // ahead of 0, 1 and 2, so 1 is found at 2; moving 1 then leaves 2 at position 3.
    const Case cases[] = {
        {"empty", {}, {}},
        {"repeat", {255, 255}, {255, 0}},
        {"zeros", {0, 0, 0}, {0, 0, 0}},
        {"abcabc", text("abcabc"), {97, 98, 99, 2, 2, 2}},
        {"abracadabra", text("abracadabra"), {97, 98, 114, 2, 100, 1, 101, 1, 4, 4, 2}},
        {"mixed", {5, 5, 7, 5, 0, 255, 255, 7}, {5, 0, 7, 1, 2, 255, 0, 3}},
        {"greater seen first", {3, 1, 2}, {3, 2, 3}},
        {"return", {200, 0, 0, 0, 200}, {200, 1, 0, 0, 1}},
        {"ascending", ascending(), ascending()},
        {"descending", descending(), Bytes(256, 255)},
        {"decode alternates", {1, 0, 1, 0}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra parentheses keep the preprocessor from splitting the macro argument at the
        // template list's comma.
        EXPECT_EQ((codeFresh<mtfEncode, MtfModel>(c.plain)), c.coded);
        EXPECT_EQ((codeFresh<mtfDecode, MtfModel>(c.coded)), c.plain);
    }
}

TEST(DistanceScaled, KnownStreamsCodeBothWays) {
    // The gap since a byte was last seen sets how far forward it goes. In abracadabra, d has gap
    // 7: (7 - 1) * 52 = 312, and 312 / 256 gives target 1. So a keeps the front and next codes as
    // 0, not 1.
    const Case cases[] = {
        {"empty", {}, {}},
        {"repeat", {255, 255}, {255, 0}},
        {"zeros", {0, 0, 0}, {0, 0, 0}},
        {"abracadabra", text("abracadabra"), {97, 98, 114, 2, 100, 1, 101, 0, 4, 4, 0}},
        {"gap 6 goes to 1", {5, 5, 7, 5, 0, 255, 255, 7}, {5, 0, 7, 1, 2, 255, 1, 3}},
        {"gap 5 to front", zerosThen(4, {9, 0}), zerosThen(4, {9, 1})},
        {"gap 6 behind front", zerosThen(5, {9, 0, 9}), zerosThen(5, {9, 0, 1})},
        {"long gap no move", zerosThen(1999, {200, 200}), zerosThen(1999, {200, 200})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((codeFresh<scaledEncode, ScaledModel>(c.plain)), c.coded);
        EXPECT_EQ((codeFresh<scaledDecode, ScaledModel>(c.coded)), c.plain);
    }
}

// The longest gap that still moves a byte, and the first that does not.
TEST(DistanceScaled, LastMovingGap) {
    // The final 255 has gap zeros + 1. With target 254 it changes places with 254; with target 255
    // it is already there and nothing moves.
    for (auto [zeros, to] :
         {std::pair{kLongestMovingGap - 1, 254}, std::pair{kShortestStillGap - 1, 255}}) {
        ScaledModel enc;
        enc.init();
        const Bytes coded = codeWith<scaledEncode>(enc, zerosThen(zeros, {255}));
        EXPECT_EQ(coded.back(), 255);
        EXPECT_EQ(enc.rank[255], to);
        EXPECT_EQ(enc.rank[254], to == 254 ? 255 : 254);

        ScaledModel dec;
        dec.init();
        EXPECT_EQ(codeWith<scaledDecode>(dec, coded), zerosThen(zeros, {255}));
        EXPECT_EQ(dec.order[to], 255);
    }
}

ScaledModel preparedModel(std::uint32_t clock, std::uint8_t value, std::uint32_t gap) {
    ScaledModel m;
    m.init();
    m.clock = clock;
    // The subtraction may wrap below 0; a later unsigned clock - lastSeen wraps back and yields
    // gap again.
    m.lastSeen[value] = clock - gap;
    return m;
}

// (gap - 1) * 52 passes 2^32 at gap 82,595,526: the target wraps to the front.
TEST(DistanceScaled, TargetWrapsOnVeryLongGaps) {
    struct {
        std::uint8_t value;
        std::uint32_t clock, gap;
        std::int16_t rankAfter;
    } const cases[] = {
        {77, 100000000u, kLongestGapBeforeWrap, 77},
        {77, 100000000u, kShortestWrappedGap, 0},
        {77, 7u, kShortestWrappedGap, 0}, // lastSeen lies before a clock wrap
        {77, 0u, 0u, 77},                 // never seen, clock at 0: gap 0, no move
        {77, 0xFFFFFFFFu, kShortestWrappedGap + 4, 0},
        {255, 100000000u, 82596781u, 254},
        {255, 100000000u, 82596782u, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        ScaledModel enc = preparedModel(c.clock, c.value, c.gap);
        // Copied before encoding changes the clock and lastSeen. The order is still the initial
        // one, so each value codes as itself.
        ScaledModel dec = enc;
        EXPECT_EQ(enc.scaledEncode(c.value), c.value);
        EXPECT_EQ(enc.rank[c.value], c.rankAfter);
        EXPECT_EQ(enc.clock, c.clock + 1);
        EXPECT_EQ(enc.lastSeen[c.value], c.clock);
        EXPECT_EQ(dec.scaledDecode(c.value), c.value);
        EXPECT_EQ(dec.order[c.rankAfter], c.value);
        EXPECT_EQ(dec.clock, enc.clock);
    }
}

TEST(DistanceScaled, TargetRule) {
    // Gap 0 makes gap - 1 wrap to 2^32 - 1; times 52 that leaves 2^32 - 52, and dividing by 256
    // gives 16777215, beyond the last rank.
    EXPECT_EQ(ScaledModel::target(0), 16777215u);
    EXPECT_EQ(ScaledModel::target(1), 0u);
    EXPECT_EQ(ScaledModel::target(5), 0u);
    EXPECT_EQ(ScaledModel::target(6), 1u);
    EXPECT_EQ(ScaledModel::target(kLongestMovingGap), 254u);
    EXPECT_EQ(ScaledModel::target(kShortestStillGap), 255u);
    EXPECT_EQ(ScaledModel::target(kLongestGapBeforeWrap), 16777215u);
    EXPECT_EQ(ScaledModel::target(kShortestWrappedGap), 0u);
    EXPECT_EQ(ScaledModel::target(82596781u), 254u);
}

// The clock wraps to 0 in the middle of a stream; both directions stay in step.
TEST(DistanceScaled, RoundTripAcrossClockWrap) {
    const Bytes input = randomBytes(4000, 11, 40);
    ScaledModel enc;
    enc.init();
    // The first 1001 bytes bring the clock to 0 and the other 2999 follow the wrap, so the final
    // clock is 2999.
    enc.clock = 0xFFFFFFFFu - 1000;
    ScaledModel dec = enc;
    const Bytes coded = codeWith<scaledEncode>(enc, input);
    EXPECT_EQ(codeWith<scaledDecode>(dec, coded), input);
    EXPECT_EQ(enc.clock, 0xFFFFFFFFu - 1000 + 4000);
}

template <auto Encode, auto Decode, class Model> void expectRoundTrips() {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        const unsigned alphabet = seed % 2 ? 256u : 1u + seed * 5u;
        const Bytes data = randomBytes(20000 + seed * 997, seed, alphabet);
        EXPECT_EQ((codeFresh<Decode, Model>(codeFresh<Encode, Model>(data))), data);
        // Random bytes serve as codes too: each value from 0 to 255 is a valid position in the
        // list.
        EXPECT_EQ((codeFresh<Encode, Model>(codeFresh<Decode, Model>(data))), data);
    }
}

TEST(MoveToFront, RoundTripsRandomData) {
    expectRoundTrips<mtfEncode, mtfDecode, MtfModel>();
}

TEST(DistanceScaled, RoundTripsRandomData) {
    expectRoundTrips<scaledEncode, scaledDecode, ScaledModel>();
}

} // namespace
