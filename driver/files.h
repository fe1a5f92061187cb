// SPDX-License-Identifier: MIT
// The program's two files: the checks made before OUTFILE is touched, and the
// read and write loops over the system calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver.h"

// The run's two descriptors and what went wrong with them. A name of an
// inherited descriptor is that descriptor, used as it is.
struct Files {
    int in;
    int out;
    const char* inPath;
    const char* outPath;
    std::size_t gathered; // bytes waiting in the write buffer
    int readError;
    int writeError;
};

// Checks both names, then opens INFILE and OUTFILE; on a failure prints it,
// leaves OUTFILE as it was, and returns false. OUTFILE is truncated only once
// it is known not to be INFILE.
bool openFiles(Files& files, const char* inPath, const char* outPath);

// One read of up to size bytes. 0 at the end of the input, or on a failure,
// which is kept in readError.
std::size_t readBlock(Files& files, std::uint8_t* buffer, std::size_t size);

// Gathers an output block, writing the buffer out whenever it fills; false
// once a write has failed, the reason kept in writeError.
bool writeBlock(Files& files, const std::uint8_t* block, std::size_t size);

// Writes out what is gathered, closes both files and returns the exit status,
// having printed the first failure (a read's before a write's).
int closeFiles(Files& files);
