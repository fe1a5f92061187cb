// SPDX-License-Identifier: MIT
// The public C++ header as a compressor built as C++11, 14, 17 or 20 uses it:
// every transform round-trips in pieces, a copy forks the stream, reset()
// starts a new one, and the level calls answer. Exits 0 when all hold.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <byterank/byterank.hpp>

namespace {

using Bytes = std::vector<std::uint8_t>;

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "C++%ld: %s\n", static_cast<long>(__cplusplus / 100 % 100), what);
        ++failures;
    }
}

Bytes codeInPieces(byterank::Transform t, const Bytes& in) {
    byterank::Coder coder(t);
    Bytes out(in.size());
    for (std::size_t at = 0, n = 1; at < in.size(); at += n, n = n * 3 % 1000 + 1) {
        if (n > in.size() - at)
            n = in.size() - at;
        coder.code(in.data() + at, out.data() + at, n);
    }
    return out;
}

} // namespace

int main() {
    Bytes data(50000);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < data.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        data[i] = static_cast<std::uint8_t>((seed >> 24) % 40);
    }
    const struct {
        byterank::Transform encode, decode;
    } pairs[] = {{byterank::Transform::MtfEncode, byterank::Transform::MtfDecode},
                 {byterank::Transform::ScaledEncode, byterank::Transform::ScaledDecode}};
    for (const auto& pair : pairs)
        check(codeInPieces(pair.decode, codeInPieces(pair.encode, data)) == data, "round trip");

    // A copy made mid-stream goes on as the original does; reset() starts afresh.
    const Bytes whole = codeInPieces(byterank::Transform::ScaledEncode, data);
    byterank::Coder coder(byterank::Transform::ScaledEncode);
    Bytes first(data.size()), second(data.size());
    coder.code(data.data(), first.data(), 20000);
    byterank::Coder fork = coder;
    coder.code(data.data() + 20000, first.data() + 20000, data.size() - 20000);
    fork.code(data.data() + 20000, second.data() + 20000, data.size() - 20000);
    check(first == whole, "the original after the copy");
    check(std::memcmp(second.data() + 20000, whole.data() + 20000, data.size() - 20000) == 0,
          "the copy");
    coder.reset();
    coder.code(data.data(), second.data(), data.size());
    check(second == whole, "reset");

    // The C letters and the C++ values are the same transforms.
    byterank_coder c;
    check(byterank_init(&c, static_cast<int>(byterank::Transform::ScaledEncode)) == 0, "letters");
    byterank_code(&c, data.data(), second.data(), data.size());
    check(second == whole, "the C coder");

#if defined(__cpp_lib_span)
    Bytes big(data.size() + 10, 0xEE);
    const std::span<std::uint8_t> coded = byterank::Coder(byterank::Transform::ScaledEncode)
                                              .code(std::span<const std::uint8_t>(data), big);
    check(coded.data() == big.data() && coded.size() == data.size(), "span result");
    check(std::memcmp(big.data(), whole.data(), whole.size()) == 0 && big.back() == 0xEE,
          "span coding");
#endif

    check(byterank::limitLevel("portable") && std::strcmp(byterank::level(), "portable") == 0,
          "limitLevel");
    check(!byterank::limitLevel("fastest") && !byterank::limitLevel(nullptr), "unknown levels");
    check(codeInPieces(byterank::Transform::ScaledEncode, data) == whole, "the portable level");
    if (failures == 0)
        std::printf("C++%ld consumer: ok\n", static_cast<long>(__cplusplus / 100 % 100));
    return failures == 0 ? 0 : 1;
}
