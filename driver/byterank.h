// The byterank driver: buffer sizes and the four transform records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/isa.h"
#include "codecs/mtf_model.h"
#include "codecs/scaled_model.h"
#include "frame/stream_coroutine.h"

inline constexpr std::size_t kInputBufferSize = 1048576;
inline constexpr std::size_t kOutputBufferSize = 4096;
// Output blocks are gathered up to this size before each write.
inline constexpr std::size_t kWriteBufferSize = std::size_t{256} * 1024;

// One record per transform and instruction-set level, each bound at build
// time to its operation; a run picks one record, once.
template <class Model, auto Portable, auto Avx2, auto Avx512> struct TransformRecords {
    StreamCoroutine<Model, Portable> portable;
    StreamCoroutine<Model, Avx2> avx2;
    StreamCoroutine<Model, Avx512> avx512;
};

using MtfEncodeRecords = TransformRecords<MtfModel, &MtfModel::mtfEncode, &MtfModel::mtfEncodeAvx2,
                                          &MtfModel::mtfEncodeAvx512>;
using MtfDecodeRecords = TransformRecords<MtfModel, &MtfModel::mtfDecode, &MtfModel::mtfDecodeAvx2,
                                          &MtfModel::mtfDecodeAvx512>;
using ScaledEncodeRecords =
    TransformRecords<ScaledModel, &ScaledModel::scaledEncode, &ScaledModel::scaledEncodeAvx2,
                     &ScaledModel::scaledEncodeAvx512>;
using ScaledDecodeRecords =
    TransformRecords<ScaledModel, &ScaledModel::scaledDecode, &ScaledModel::scaledDecodeAvx2,
                     &ScaledModel::scaledDecodeAvx512>;

// Selector from the first byte of MODE: 1 'c', 2 'C', 3 'D', else 0.
inline int selectTransform(const char* mode) {
    const unsigned char b = static_cast<unsigned char>(mode[0]);
    return (b == 'c') + 2 * (b == 'C') + 3 * (b == 'D');
}
