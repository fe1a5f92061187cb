// Instruction-set levels of the coding kernels, and the best one this CPU runs.
#pragma once

enum Isa : int {
    IsaPortable = 0, // plain C++, any CPU
    IsaAvx2 = 1,     // x86-64 with AVX2
    IsaAvx512 = 2,   // x86-64 with AVX-512 F, BW, VL and VBMI
};

// Detected on first call; every later call returns the same level.
Isa hostIsa();

const char* isaName(Isa isa);
