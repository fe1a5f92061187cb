// Avx512 variants of the distance-scaled operations.
#include "codecs/scaled_model.h"

#define TARGET                                                                                     \
    __attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt,avx512f,avx512bw,avx512vl,avx512vbmi")))

TARGET void ScaledModel::scaledEncodeAvx512(const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(scaledEncode(in[i]));
}

TARGET void ScaledModel::scaledDecodeAvx512(const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(scaledDecode(in[i]));
}
