// Avx512 variants of the move-to-front operations.
#include "codecs/mtf_model.h"

#define TARGET                                                                                     \
    __attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt,avx512f,avx512bw,avx512vl,avx512vbmi")))

TARGET void MtfModel::mtfEncodeAvx512(const std::uint8_t* in, std::uint8_t* out,
                                      std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(mtfEncode(in[i]));
}

TARGET void MtfModel::mtfDecodeAvx512(const std::uint8_t* in, std::uint8_t* out,
                                      std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(mtfDecode(in[i]));
}
