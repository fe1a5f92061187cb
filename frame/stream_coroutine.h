// SPDX-License-Identifier: MIT
// Stackful coroutine frame that runs a coder over a stream, suspending when
// its input region is consumed or its output block is full. The coder is
// anything with code(in, out, count) that codes count bytes as the
// continuation of the bytes before: the library's byterank::Coder, whose
// kernel was chosen once for the process.
//
// The loop runs on the caller's own stack, below a gap of kCodecStackReserve
// bytes, and control moves with a non-local jump pair. That is sound only
// while these rules hold:
//  1. The driver calls resume() for a record from one call site, at the same
//     stack depth every time, and uses at most kCodecStackReserve bytes of
//     stack below that site between two calls. A later call then rebuilds
//     resume()'s frame exactly where the first call's frame lay.
//  2. Control returns to the driver through the context saved by the first
//     call. resume() saves every callee-saved register in its prologue, on
//     every path, so that its epilogue hands the driver the registers of the
//     latest call, not those of the first.
//  3. The loop keeps all of its state below the gap (run() is a separate
//     out-of-line call made after the gap is reserved), so the driver's calls
//     between resumptions cannot overwrite it.
//  4. The jump functions are the unchecked ones: a checked long jump refuses
//     to jump deeper into the stack, which every continuation does.
//  5. Nothing with a destructor lives in resume(), run(), suspend() or the
//     coder's code(): frames are abandoned, never unwound.
//  6. The binary must not be marked for shadow stacks (x86-64 CET, AArch64
//     Guarded Control Stack), which cannot follow a jump into a deeper
//     context. The build passes -fcf-protection=branch (x86-64), or leaves gcs
//     out of -mbranch-protection (AArch64), to compiles and links alike, and
//     a program that embeds the frame refuses to start when
//     shadowStackEnabled() (frame/shadow_stack.h) says the kernel enabled one.
//  7. resume(), run() and suspend() keep their frames on this stack: they are
//     built without AddressSanitizer's fake stack, which would give each call a
//     fresh frame elsewhere and reclaim a suspended loop's frame as dead.
//  8. A signal that arrives while the loop is suspended is handled on the
//     driver's stack, above the loop, and its handler counts against the
//     reserve together with whatever the driver is using then (rule 1). A
//     program that embeds the frame runs its handlers on an alternate stack
//     (sigaltstack, SA_ONSTACK) or keeps them that small.
// Builds that cannot hold the frame at all stop with an #error below:
// ThreadSanitizer, SafeStack and shadow call stacks. Split stacks
// (-fsplit-stack) have no macro: the project's configure step refuses them by
// name, and builds and runs a small frame with the chosen flags
// (cmake/FrameCheck.cmake), so that any other breaking flag stops it too.
#pragma once

#include <algorithm>
#include <alloca.h>
#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "stack.h"

// Each of these moves the loop off the caller's stack or refuses the jumps.
// ThreadSanitizer's runtime finds no saved context for a jump into a deeper
// frame ("can't find longjmp buf"); SafeStack moves the frame's locals and the
// reserve to a second stack that the jumps do not switch; a shadow call stack
// keeps return addresses on a second stack that the jumps do not restore.
#if defined(__SANITIZE_THREAD__)
#error "-fsanitize=thread cannot hold the byterank frame: it refuses jumps into deeper frames"
#endif
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#error "-fsanitize=thread cannot hold the byterank frame: it refuses jumps into deeper frames"
#endif
#if __has_feature(safe_stack)
#error "-fsanitize=safe-stack cannot hold the byterank frame: its stack is not the jumps' stack"
#endif
#if __has_feature(shadow_call_stack)
#error "-fsanitize=shadow-call-stack cannot hold the byterank frame: the jumps leave it behind"
#endif
#endif

namespace byterank {

// resume() returns NeedInput or OutputFull; a later resume() hands Resume to
// the suspended loop. NeverEntered marks a record before its first resume().
enum SuspendCode : std::int32_t { NeverEntered = 0, NeedInput = 1, OutputFull = 2, Resume = 3 };

#if defined(__GLIBC__)
// Bound to the plain symbol: hardened builds rename longjmp to a checked
// variant that aborts on every jump into a deeper frame.
extern "C" [[noreturn]] void byterankLongJump(struct __jmp_buf_tag env[1], int value) noexcept
    __asm__("longjmp");
#define BYTERANK_LONGJMP byterankLongJump
#else
#define BYTERANK_LONGJMP std::longjmp
#endif

// Out of line and opaque to inter-procedural analysis: a caller must assume a
// suspension clobbers every caller-saved register. No AddressSanitizer
// instrumentation (rule 7): with use-after-return detection it moves locals to
// a fake frame per call, so a continuation would read resume()'s record
// pointer from a frame already handed to another call, and a suspended loop's
// fake frames, lying below the stack pointer, count as dead and are reused.
// The per-byte operations stay instrumented: nothing suspends inside them.
#if defined(__clang__)
#define BYTERANK_FRAME_FN __attribute__((noinline, no_sanitize("address")))
#else
#define BYTERANK_FRAME_FN __attribute__((noinline, noipa, no_sanitize("address")))
#endif

#if defined(__x86_64__)
#define BYTERANK_CALLEE_SAVED "rbx", "r12", "r13", "r14", "r15"
#elif defined(__aarch64__)
#define BYTERANK_CALLEE_SAVED                                                                      \
    "x19", "x20", "x21", "x22", "x23", "x24", "x25", "x26", "x27", "x28", "d8", "d9", "d10",       \
        "d11", "d12", "d13", "d14", "d15"
#else
#error "list this architecture's callee-saved registers (frame pointer excepted)"
#endif

template <class Coder> struct StreamCoroutine {
    std::int32_t suspendCode;
    const std::uint8_t* inCursor;
    const std::uint8_t* inStart;
    const std::uint8_t* inEnd;
    std::uint8_t* outCursor;
    std::uint8_t* outStart;
    std::uint8_t* outEnd;
    std::jmp_buf callerContext;
    std::jmp_buf codecContext;
    Coder coder;

    // Puts the record in its never-entered state: empty input, the whole
    // output buffer free. The coder is set up separately.
    void begin(std::uint8_t* out, std::size_t outSize) {
        inEnd = inStart = inCursor = nullptr;
        suspendCode = NeverEntered;
        setOutput(out, outSize);
    }

    // After NeedInput: a region of at least one byte.
    void setInput(const std::uint8_t* in, std::size_t size) {
        inEnd = in + size;
        inCursor = inStart = in;
    }

    // After OutputFull, once the block has been written out.
    void setOutput(std::uint8_t* out, std::size_t size) {
        outEnd = out + size;
        outCursor = outStart = out;
    }

    BYTERANK_FRAME_FN std::int32_t resume();

    BYTERANK_FRAME_FN void run();
    BYTERANK_FRAME_FN void suspend(std::int32_t code);
};

template <class Coder> std::int32_t StreamCoroutine<Coder>::resume() {
    // Forces every callee-saved register into this frame on every path (rule 2).
    // The frame pointer is saved as well: the dynamic reserve below requires one.
    __asm__ volatile("" ::: BYTERANK_CALLEE_SAVED);

    // Read back after the jump; every call stores it before branching.
    StreamCoroutine* volatile self = this;
    if (self->suspendCode != NeverEntered)
        BYTERANK_LONGJMP(self->codecContext, Resume);

    // NOLINTNEXTLINE(cert-err52-cpp): the jump pair is the coroutine; no exception crosses it
    if (setjmp(self->callerContext) != 0)
        return self->suspendCode;

    // The gap, taken in two steps so that a memory checker sees each step as
    // ordinary stack growth and the jump across both as a stack switch. A
    // volatile size keeps it dynamic; every page is touched top down so that
    // the whole gap is mapped before the loop runs below it.
    std::size_t volatile half = kCodecStackReserve / 2;
    for (int step = 0; step < 2; ++step) {
        // The gap must lie in this frame, which only alloca gives.
        // cppcheck-suppress allocaCalled
        auto* gap = static_cast<volatile unsigned char*>(alloca(half));
        for (std::size_t page = half; page > 0; page -= 4096)
            gap[page - 1] = 0;
        gap[0] = 0;
        __asm__ volatile("" : : "r"(gap) : "memory");
    }
    self->run();
    return self->suspendCode; // not reached: run() never returns
}

// Takes the bytes in runs: as many as both the input region and the output
// block allow. Suspends exactly where a byte-at-a-time loop would: for input
// only once the region is consumed, for output right after the block's last
// free byte is filled.
template <class Coder> void StreamCoroutine<Coder>::run() {
    for (;;) {
        if (inCursor >= inEnd)
            suspend(NeedInput);
        const std::uint8_t* in = inCursor;
        std::uint8_t* out = outCursor;
        const auto count =
            static_cast<std::size_t>(std::min<std::ptrdiff_t>(inEnd - in, outEnd - out));
        coder.code(in, out, count);
        inCursor = in + count;
        outCursor = out + count;
        if (outCursor >= outEnd)
            suspend(OutputFull);
    }
}

template <class Coder> void StreamCoroutine<Coder>::suspend(std::int32_t code) {
    // NOLINTNEXTLINE(cert-err52-cpp): as in resume()
    if (setjmp(codecContext) == 0) {
        suspendCode = code;
        BYTERANK_LONGJMP(callerContext, code);
    }
}

} // namespace byterank
