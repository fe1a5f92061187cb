// The C and C++ coders: the kernel of the active level, looked up per call.
#include <cstring>
#include <new>

#include "byterank.h"
#include "byterank.hpp"

namespace byterank {

namespace {

using ErasedKernel = void (*)(unsigned char* model, const std::uint8_t* in, std::uint8_t* out,
                              std::size_t count);

// Gives every transform and level one plain function signature, so that they fit one table: the
// model's type is recovered from T, and the member function pointer for level L is called on it.
template <Transform T, int L>
void callKernel(unsigned char* model, const std::uint8_t* in, std::uint8_t* out,
                std::size_t count) {
    using Traits = TransformTraits<T>;
    (std::launder(reinterpret_cast<typename Traits::Model*>(model))->*Traits::kernels[L])(in, out,
                                                                                          count);
}

template <Transform T, std::size_t... L>
constexpr std::array<ErasedKernel, kLevelCount> kernelsOf(std::index_sequence<L...>) {
    // The pack expands in order, so the array index is the numeric value of the level.
    return {&callKernel<T, static_cast<int>(L)>...};
}

template <std::size_t... T>
constexpr std::array<std::array<ErasedKernel, kLevelCount>, kTransformCount>
kernelTable(std::index_sequence<T...>) {
    // Rows follow the numeric values of Transform, which code() uses directly as the index.
    return {kernelsOf<Transform(T)>(std::make_index_sequence<kLevelCount>())...};
}

constexpr auto kKernels = kernelTable(std::make_index_sequence<kTransformCount>());

} // namespace

void Coder::reset() noexcept {
    withTransform(transform, [this](auto tag) {
        using Model = typename decltype(tag)::Model;
        // Bounds each model instantiated here by the storage it is constructed in; the placement
        // new below would otherwise write past it.
        static_assert(sizeof(Model) <= sizeof model && alignof(Model) <= kModelAlign);
        (new (model) Model)->init();
    });
}

void Coder::code(const std::uint8_t* in, std::uint8_t* out, std::size_t size) noexcept {
    // An empty piece returns before the level lookup and leaves the model and both pointers
    // untouched.
    if (size == 0)
        return;
    const auto t = static_cast<std::size_t>(transform);
    // The level is read once per call, so a changed cap applies from the next call. Kernels of
    // different levels may therefore continue the same model, and must leave it in a form the
    // others can take up.
    kKernels[t][static_cast<std::size_t>(activeLevel())](model, in, out, size);
}

} // namespace byterank

using byterank::Coder;

// The C struct is only storage for a Coder, so its size and alignment literals must follow any
// change to the C++ layout.
static_assert(sizeof(byterank_coder) == sizeof(Coder), "BYTERANK_CODER_SIZE is stale");
static_assert(alignof(byterank_coder) == alignof(Coder), "BYTERANK_CODER_ALIGN is stale");

extern "C" {

int byterank_init(byterank_coder* coder, int transform) {
    for (const byterank::TransformInfo& info : byterank::kTransforms)
        if (info.mode == transform) {
            // The constructor also resets the model, so the stream can be coded at once.
            new (coder->state) Coder(info.transform);
            return 0;
        }
    return -1;
}

void byterank_code(byterank_coder* coder, const unsigned char* in, unsigned char* out,
                   std::size_t size) {
    // The bytes hold the Coder that byterank_init constructed, so init has to come first.
    std::launder(reinterpret_cast<Coder*>(coder->state))->code(in, out, size);
}

const char* byterank_level(void) {
    return byterank::levelName(byterank::activeLevel());
}

int byterank_limit_level(const char* name) {
    // Left unset until the lookup succeeds; the early return keeps it from being read otherwise.
    byterank::Level level;
    if (!byterank::levelFromName(name, &level))
        return -1;
    byterank::limitLevel(level);
    return 0;
}

} // extern "C"
