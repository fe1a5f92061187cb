// Avx2 variants of the distance-scaled operations.
#include "codecs/scaled_model.h"

#define TARGET __attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt")))

TARGET void ScaledModel::scaledEncodeAvx2(const std::uint8_t* in, std::uint8_t* out,
                                          std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(scaledEncode(in[i]));
}

TARGET void ScaledModel::scaledDecodeAvx2(const std::uint8_t* in, std::uint8_t* out,
                                          std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(scaledDecode(in[i]));
}
