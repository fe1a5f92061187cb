/*
 * Names levels, and fixes the host's at portable off x86-64.
 */
#include "codecs/isa.h"

#if !defined(__x86_64__)
Isa hostIsa() {
    return IsaPortable;
}
#endif

const char* isaName(Isa isa) {
    switch (isa) {
    case IsaAvx2:
        return "avx2";
    case IsaAvx512:
        return "avx512";
    // Values outside the enum also land here.
    default:
        return "portable";
    }
}
