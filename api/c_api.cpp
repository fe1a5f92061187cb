// SPDX-License-Identifier: MIT
// The C API over the C++ coder.
#include <cstdint>
#include <cstring>
#include <new>

#include "../byterank.h"
#include "../byterank.hpp"

using byterank::Coder;

static_assert(sizeof(byterank_coder) == sizeof(Coder), "BYTERANK_CODER_SIZE is stale");
static_assert(alignof(byterank_coder) == alignof(Coder), "BYTERANK_CODER_ALIGN is stale");

namespace {

bool aligned(const byterank_coder* coder) {
    return reinterpret_cast<std::uintptr_t>(coder) % alignof(Coder) == 0;
}

// The coder's bytes, without a member access, which a misaligned struct
// pointer does not allow.
unsigned char* bytesOf(byterank_coder* coder) {
    return reinterpret_cast<unsigned char*>(coder);
}

// A coder at an address that is not a multiple of 8 (a byte buffer of some
// foreign language, say) is coded through an aligned copy on the stack.
struct Aligned {
    alignas(Coder) unsigned char bytes[sizeof(Coder)];

    Coder* coder() { return std::launder(reinterpret_cast<Coder*>(bytes)); }
};

// The letters of the header are those of the transform table.
constexpr bool lettersMatch() {
    using byterank::kTransforms;
    using byterank::Transform;
    return kTransforms[Transform::MtfEncode].mode == BYTERANK_MTF_ENCODE &&
           kTransforms[Transform::MtfDecode].mode == BYTERANK_MTF_DECODE &&
           kTransforms[Transform::ScaledEncode].mode == BYTERANK_SCALED_ENCODE &&
           kTransforms[Transform::ScaledDecode].mode == BYTERANK_SCALED_DECODE;
}
static_assert(lettersMatch(), "the header's letters are the transform table's");

} // namespace

extern "C" {

int byterank_init(byterank_coder* coder, int transform) {
    if (coder == nullptr)
        return -1;
    for (const byterank::TransformInfo& info : byterank::kTransforms)
        if (info.mode == transform) {
            if (aligned(coder)) {
                new (coder->state) Coder(info.transform);
            } else {
                Aligned copy;
                new (copy.bytes) Coder(info.transform);
                std::memcpy(bytesOf(coder), copy.bytes, sizeof copy.bytes);
            }
            return 0;
        }
    return -1;
}

void byterank_code(byterank_coder* coder, const unsigned char* in, unsigned char* out,
                   size_t size) {
    if (aligned(coder)) {
        std::launder(reinterpret_cast<Coder*>(coder->state))->code(in, out, size);
        return;
    }
    Aligned copy;
    std::memcpy(copy.bytes, bytesOf(coder), sizeof copy.bytes);
    copy.coder()->code(in, out, size);
    std::memcpy(bytesOf(coder), copy.bytes, sizeof copy.bytes);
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
