// Codes a few bytes through the installed headers and library and checks them.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "codecs/isa.h"
#include "codecs/mtf_model.h"
#include "codecs/scaled_model.h"
#include "frame/stream_coroutine.h"

namespace {

const std::uint8_t kText[] = {'a', 'b', 'r', 'a', 'c', 'a', 'd', 'a', 'b', 'r', 'a'};
const std::uint8_t kMtf[] = {97, 98, 114, 2, 100, 1, 101, 1, 4, 4, 2};
const std::uint8_t kScaled[] = {97, 98, 114, 2, 100, 1, 101, 0, 4, 4, 0};

StreamCoroutine<ScaledModel, &ScaledModel::scaledEncode> frame;
std::uint8_t block[4]; // smaller than the text, so the frame suspends on a full block

// The frame's one resume() call site.
__attribute__((noinline)) void codeThroughFrame(std::uint8_t* coded) {
    frame.model.init();
    frame.begin(block, sizeof block);
    bool fed = false;
    for (;;) {
        if (frame.resume() == NeedInput) {
            if (fed)
                break;
            frame.setInput(kText, sizeof kText);
            fed = true;
        } else {
            std::memcpy(coded, block, sizeof block);
            coded += sizeof block;
            frame.setOutput(block, sizeof block);
        }
    }
    std::memcpy(coded, block, static_cast<std::size_t>(frame.outCursor - block));
}

bool check(const char* what, const std::uint8_t* got, const std::uint8_t* want) {
    if (std::memcmp(got, want, sizeof kText) == 0)
        return true;
    std::fprintf(stderr, "consumer: %s gave the wrong bytes\n", what);
    return false;
}

} // namespace

int main() {
    bool ok = true;
    std::uint8_t coded[sizeof kText];

    MtfModel mtf;
    mtf.init();
    for (std::size_t i = 0; i < sizeof kText; ++i)
        coded[i] = static_cast<std::uint8_t>(mtf.mtfEncode(kText[i]));
    ok &= check("mtfEncode", coded, kMtf);

    codeThroughFrame(coded);
    ok &= check("the frame", coded, kScaled);

    // The kernels live in the static library: this links them from the installed archive.
#if defined(__x86_64__)
    if (hostIsa() >= IsaAvx2) {
        mtf.init();
        mtf.mtfEncodeAvx2(kText, coded, sizeof kText);
        ok &= check("mtfEncodeAvx2", coded, kMtf);
    }
#endif
    std::printf("consumer: %s on %s\n", ok ? "ok" : "FAILED", isaName(hostIsa()));
    return ok ? 0 : 1;
}
