// x86-64 feature detection: runs only baseline instructions.
#include <atomic>

#include "codecs/isa.h"

namespace {

Isa detect() {
#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__) &&                      \
    defined(__AVX512VBMI__)
    return IsaAvx512; // built for such a host: nothing to ask
#else
    __builtin_cpu_init();
    // VBMI is not implied by the other AVX-512 parts: some CPUs lack it.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
        return IsaAvx512;
    if (__builtin_cpu_supports("avx2"))
        return IsaAvx2;
    return IsaPortable;
#endif
}

} // namespace

Isa hostIsa() {
    // Relaxed is enough: every thread that races here stores the same value.
    static std::atomic<int> known{-1};
    int isa = known.load(std::memory_order_relaxed);
    if (isa < 0) {
        isa = detect();
        known.store(isa, std::memory_order_relaxed);
    }
    return static_cast<Isa>(isa);
}
