// Benchmark inputs, generated from fixed seeds so every run codes the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

enum DataKind : int { KindRandom, KindText, KindBwt, KindBinary, KindRuns, kDataKinds };

const char* kindName(DataKind kind);

// Exactly `size` bytes of the given kind.
Bytes makeData(DataKind kind, std::size_t size);
