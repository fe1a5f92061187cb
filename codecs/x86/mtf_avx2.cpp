// Avx2 variants of the move-to-front operations.
#include "codecs/mtf_model.h"

#define TARGET __attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt")))

TARGET void MtfModel::mtfEncodeAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(mtfEncode(in[i]));
}

TARGET void MtfModel::mtfDecodeAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(mtfDecode(in[i]));
}
