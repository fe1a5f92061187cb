// SPDX-License-Identifier: MIT
// The C API over the transform table and the active level's kernels; the C++
// Coder of byterank.hpp is an inline layer over it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "../byterank.h"
#include "../codecs/levels.h"
#include "../codecs/transforms.h"

namespace byterank {
namespace {

// What a byterank_coder holds. init writes the tag, kStarted plus the
// transform's index in the table, so one compare in code() tells a started
// coder from memory that no init wrote (zeroed or left over) and yields the
// kernel's index.
struct CoderState {
    std::uint32_t tag;
    alignas(8) unsigned char model[BYTERANK_CODER_SIZE - 8]; // the transform's model
};
constexpr std::uint32_t kStarted = 0x6b6e7200; // "\0rnk"

static_assert(sizeof(byterank_coder) == sizeof(CoderState), "BYTERANK_CODER_SIZE is stale");
static_assert(alignof(byterank_coder) == alignof(CoderState), "BYTERANK_CODER_ALIGN is stale");
static_assert(kLargestModel <= sizeof CoderState::model && kModelAlign <= 8,
              "every model of the transform table fits a coder");

// Every letter of byterank.h names a row of the table (a letter without one
// fails to compile here).
static_assert(kTransforms[Transform::MtfEncode].mode == BYTERANK_MTF_ENCODE &&
                  kTransforms[Transform::MtfDecode].mode == BYTERANK_MTF_DECODE &&
                  kTransforms[Transform::ScaledEncode].mode == BYTERANK_SCALED_ENCODE &&
                  kTransforms[Transform::ScaledDecode].mode == BYTERANK_SCALED_DECODE,
              "the header's letters are the transform table's");

// A coder that no init started is a caller's bug that no return value can
// report (code() has none): stop rather than code with whatever it holds.
[[noreturn]] void stopUnstarted() {
    (void)std::fputs("byterank: coder used before init\n", stderr);
    std::abort();
}

// The transform's index, from a started coder's tag.
unsigned indexOf(const CoderState& state) {
    const std::uint32_t index = state.tag - kStarted;
    if (index >= static_cast<std::uint32_t>(kTransformCount))
        stopUnstarted();
    return index;
}

void start(CoderState& state, int index) {
    state.tag = kStarted + static_cast<std::uint32_t>(index);
    withTransform(kTransformOrder[index], [&](auto tag) {
        using Model = typename decltype(tag)::Model;
        (new (state.model) Model)->init();
    });
}

void reset(CoderState& state) {
    start(state, static_cast<int>(indexOf(state)));
}

void code(CoderState& state, const unsigned char* in, unsigned char* out, std::size_t size) {
    const unsigned index = indexOf(state);
    if (size != 0)
        activeKernels().of[index](state.model, in, out, size);
}

bool aligned(const byterank_coder* coder) {
    return reinterpret_cast<std::uintptr_t>(coder) % alignof(CoderState) == 0;
}

// The coder's bytes, without a member access, which a misaligned struct
// pointer does not allow.
unsigned char* bytesOf(byterank_coder* coder) {
    return reinterpret_cast<unsigned char*>(coder);
}

CoderState& stateOf(byterank_coder* coder) {
    return *std::launder(reinterpret_cast<CoderState*>(coder));
}

// Runs f on the state of a coder at an address that is not a multiple of 8
// (a byte buffer of some foreign language, say): on an aligned copy on the
// stack, which is then copied back.
template <class F> [[gnu::noinline]] void withCopy(byterank_coder* coder, F f) {
    alignas(CoderState) unsigned char copy[sizeof(CoderState)];
    std::memcpy(copy, bytesOf(coder), sizeof copy);
    f(*std::launder(reinterpret_cast<CoderState*>(copy)));
    std::memcpy(bytesOf(coder), copy, sizeof copy);
}

} // namespace
} // namespace byterank

extern "C" {

int byterank_init(byterank_coder* coder, int transform) {
    using namespace byterank;
    if (coder == nullptr)
        return -1;
    for (int i = 0; i < kTransformCount; ++i)
        if (kTransforms.rows[i].mode == transform) {
            alignas(CoderState) unsigned char fresh[sizeof(CoderState)] = {};
            start(*new (fresh) CoderState, i);
            std::memcpy(bytesOf(coder), fresh, sizeof fresh);
            return 0;
        }
    return -1;
}

void byterank_reset(byterank_coder* coder) {
    using namespace byterank;
    if (aligned(coder))
        reset(stateOf(coder));
    else
        withCopy(coder, [](CoderState& state) { reset(state); });
}

void byterank_code(byterank_coder* coder, const unsigned char* in, unsigned char* out,
                   size_t size) {
    using namespace byterank;
    if (aligned(coder))
        code(stateOf(coder), in, out, size);
    else
        withCopy(coder, [=](CoderState& state) { code(state, in, out, size); });
}

const char* byterank_level(void) {
    return byterank::levelName(byterank::activeLevel());
}

int byterank_limit_level(const char* name) {
    byterank::Level level;
    if (!byterank::levelFromName(name, &level))
        return -1;
    byterank::limitLevel(level);
    return 0;
}

} // extern "C"
