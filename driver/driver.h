// SPDX-License-Identifier: MIT
// The byterank program's buffer sizes and exit statuses.
#pragma once

#include <cstddef>

inline constexpr std::size_t kInputBufferSize = 1048576;
inline constexpr std::size_t kOutputBufferSize = 4096;
// Output blocks are gathered up to this size before each write.
inline constexpr std::size_t kWriteBufferSize = std::size_t{256} * 1024;

inline constexpr int kSuccessStatus = 0;
inline constexpr int kUsageStatus = 1;   // fewer than three arguments; nothing printed
inline constexpr int kFailureStatus = 2; // one line on standard error
