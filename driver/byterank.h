// The byterank driver: buffer sizes and the four transform records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/mtf_model.h"
#include "codecs/scaled_model.h"
#include "frame/stream_coroutine.h"

inline constexpr std::size_t kInputBufferSize = 1048576;
inline constexpr std::size_t kOutputBufferSize = 4096;

using MtfEncodeFrame = StreamCoroutine<MtfModel, &MtfModel::mtfEncode>;
using MtfDecodeFrame = StreamCoroutine<MtfModel, &MtfModel::mtfDecode>;
using ScaledEncodeFrame = StreamCoroutine<ScaledModel, &ScaledModel::scaledEncode>;
using ScaledDecodeFrame = StreamCoroutine<ScaledModel, &ScaledModel::scaledDecode>;

// Selector from the first byte of MODE: 1 'c', 2 'C', 3 'D', else 0.
inline int selectTransform(const char* mode) {
    const unsigned char b = static_cast<unsigned char>(mode[0]);
    return (b == 'c') + 2 * (b == 'C') + 3 * (b == 'D');
}
