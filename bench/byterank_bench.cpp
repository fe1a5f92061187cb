// SPDX-License-Identifier: MIT
// byterank_bench: speed of the four transforms on generated data, each next
// to its plain form and, for move-to-front, a textbook list search.
//
// Names read transform/data/variant. Variants: plain (the baseline),
// textbook, one per level (portable, avx2, avx512: that level's kernel in
// 4 KiB runs), frame-LEVEL (through the coroutine frame, in 1 MiB input
// regions and 4 KiB output blocks, as the driver runs it) and coder (the
// public API in 4 KiB calls, at the level the process runs). Every variant's
// output is compared once with the plain form's; a mismatch fails the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "../byterank.hpp"
#include "../codecs/levels.h"
#include "../codecs/transforms.h"
#include "../frame/stream_coroutine.h"
#include "data_kinds.h"
#include "plain_forms.h"
#include "textbook_mtf.h"

namespace {

using namespace byterank;

constexpr std::size_t kTransformSlots = static_cast<std::size_t>(kTransformCount);

std::size_t slot(Transform t) {
    return rowOf(t);
}

using CodeFn = std::function<void(const std::uint8_t* in, std::uint8_t* out, std::size_t size)>;

// The plain form of a transform, where its model has one; else empty.
CodeFn plainFormOf(Transform t) {
    return withTransform(t, [](auto tag) -> CodeFn {
        using Plain = PlainFormOf<typename decltype(tag)::Model>;
        if constexpr (requires { typename Plain::type; })
            return [](const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
                typename Plain::type m;
                m.init();
                if constexpr (decltype(tag)::encodes)
                    m.encodeRun(in, out, size);
                else
                    m.decodeRun(in, out, size);
            };
        return {};
    });
}

// A whole stream from the initial state, the reference every variant must
// match: the plain form where there is one, else the per-byte operation.
void codeReference(Transform t, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
    if (const CodeFn plain = plainFormOf(t)) {
        plain(in, out, size);
        return;
    }
    withTransform(t, [&](auto tag) {
        typename decltype(tag)::Model m;
        m.init();
        for (std::size_t i = 0; i < size; ++i)
            out[i] = static_cast<std::uint8_t>((m.*tag.byteOp)(in[i]));
    });
}

std::size_t dataSize = std::size_t{8} << 20;
int failures = 0;

struct Corpus {
    std::unique_ptr<Bytes> data[kDataKinds];
    // Per encoder and data kind: the plain form's output, which is also the
    // matching decoder's input. A decoder's reference is the data itself.
    std::unique_ptr<Bytes> encoded[kTransformSlots][kDataKinds];
};
Corpus corpus;

// Kinds made from files on the machine are cached here, in the build tree.
const char* const kCacheDir = BYTERANK_BENCH_CACHE;

// Empty for a kind whose files are missing, which is said once.
const Bytes& dataOf(DataKind k) {
    if (!corpus.data[k]) {
        std::string why;
        corpus.data[k] = std::make_unique<Bytes>(makeData(k, dataSize, kCacheDir, why));
        if (corpus.data[k]->empty())
            std::fprintf(stderr, "byterank_bench: skipping %s data: %s\n", kindName(k),
                         why.c_str());
    }
    return *corpus.data[k];
}

bool isDecoder(Transform t) {
    return !kTransforms[t].encodes;
}

Transform encoderOf(Transform t) {
    return isDecoder(t) ? kTransforms[t].inverse : t;
}

const Bytes& encodedOf(Transform encoder, DataKind k) {
    auto& coded = corpus.encoded[slot(encoder)][k];
    if (!coded) {
        const Bytes& data = dataOf(k);
        coded = std::make_unique<Bytes>(data.size());
        codeReference(encoder, data.data(), coded->data(), data.size());
        // The reference pair must round-trip, or every comparison below is moot.
        Bytes back(data.size());
        codeReference(kTransforms[encoder].inverse, coded->data(), back.data(), back.size());
        if (back != data) {
            std::fprintf(stderr, "byterank_bench: %s does not round-trip on %s data\n",
                         transformName(encoder), kindName(k));
            std::exit(1);
        }
    }
    return *coded;
}

// Encoders code the data kind; decoders decode the matching encoder's output,
// so that they see what they would see in use.
const Bytes& inputOf(Transform t, DataKind k) {
    return isDecoder(t) ? encodedOf(encoderOf(t), k) : dataOf(k);
}

const Bytes& referenceOf(Transform t, DataKind k) {
    return isDecoder(t) ? dataOf(k) : encodedOf(t, k);
}

// ---- the variants, each coding a whole stream from the initial state ----

template <auto Op>
void textbookVariant(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
    TextbookMtf list;
    list.init();
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>((list.*Op)(in[i]));
}

// The textbook form of the move-to-front transforms; else empty.
CodeFn textbookOf(Transform t) {
    return withTransform(t, [](auto tag) -> CodeFn {
        if constexpr (!std::is_same_v<typename decltype(tag)::Model, MtfModel>)
            return {};
        else if constexpr (decltype(tag)::encodes)
            return textbookVariant<&TextbookMtf::encode>;
        else
            return textbookVariant<&TextbookMtf::decode>;
    });
}

// The run length of the direct and coder variants: the driver's output block.
constexpr std::size_t kDirectRun = 4096;

// A level's kernel of transform t, called directly in runs of kDirectRun.
CodeFn directVariant(Transform t, const LevelInfo& level) {
    const Kernel kernel = coreKernels(level)[t];
    return [t, kernel](const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
        withTransform(t, [&](auto tag) {
            alignas(8) typename decltype(tag)::Model model; // aligned as in a coder
            model.init();
            for (std::size_t at = 0; at < size; at += kDirectRun)
                kernel(&model, in + at, out + at, std::min(kDirectRun, size - at));
        });
    };
}

// The public coder, at the level the process runs: the dispatch a user pays.
CodeFn coderVariant(Transform t) {
    return [t](const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
        Coder coder(t);
        for (std::size_t at = 0; at < size; at += kDirectRun)
            coder.code(in + at, out + at, std::min(kDirectRun, size - at));
    };
}

// The driver's sizes: 1 MiB input regions and 4 KiB output blocks.
constexpr std::size_t kRegionSize = std::size_t{1} << 20;
constexpr std::size_t kBlockSize = 4096;
std::uint8_t outputBlock[kBlockSize];

StreamCoroutine<Coder> frameRecord;

// A pump loop like the driver's, with the file calls replaced by pointing the
// input region into memory and copying each full block out. One resume() call
// site; the record is started afresh on every call.
__attribute__((noinline)) void pumpInMemory(StreamCoroutine<Coder>& frame, Transform t,
                                            const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t size) {
    frame.coder = Coder(t);
    frame.begin(outputBlock, kBlockSize);
    std::size_t read = 0;
    std::size_t written = 0;
    for (;;) {
        if (frame.resume() == NeedInput) {
            if (read == size)
                break;
            const std::size_t n = std::min(kRegionSize, size - read);
            frame.setInput(in + read, n);
            read += n;
        } else {
            std::memcpy(out + written, outputBlock, kBlockSize);
            written += kBlockSize;
            frame.setOutput(outputBlock, kBlockSize);
        }
    }
    std::memcpy(out + written, outputBlock,
                static_cast<std::size_t>(frame.outCursor - outputBlock));
}

// Through the frame, at a level: the process is capped to it for the run,
// then runs its best level again.
CodeFn frameVariant(Transform t, Level level) {
    return [t, level](const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
        limitLevel(level);
        pumpInMemory(frameRecord, t, in, out, size);
        limitLevel(kLevels[kLevels.count - 1].level);
    };
}

void measure(benchmark::State& state, const std::string& name, Transform t, DataKind k, Level needs,
             const CodeFn& code) {
    if (!levelRuns(needs)) {
        state.SkipWithError((std::string("this CPU lacks ") + levelName(needs)).c_str());
        return;
    }
    if (dataOf(k).empty()) {
        state.SkipWithError((std::string("no ") + kindName(k) + " data").c_str());
        return;
    }
    const Bytes& in = inputOf(t, k);
    const Bytes& want = referenceOf(t, k);
    Bytes out(in.size());
    for (auto _ : state) {
        code(in.data(), out.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(in.size()));
    if (out != want) {
        const auto at = std::mismatch(out.begin(), out.end(), want.begin()).first - out.begin();
        std::fprintf(stderr, "byterank_bench: %s: output differs from the reference at byte %td\n",
                     name.c_str(), at);
        ++failures;
        state.SkipWithError("output differs from the reference");
    }
}

struct Variant {
    std::string name;
    Level needs;
    CodeFn code;
};

// plain and textbook where the transform has them, then each level's kernel
// directly and through the frame, then the coder.
std::vector<Variant> variantsOf(Transform t) {
    std::vector<Variant> v;
    if (const CodeFn plain = plainFormOf(t))
        v.push_back({"plain", Level::Portable, plain});
    if (const CodeFn textbook = textbookOf(t))
        v.push_back({"textbook", Level::Portable, textbook});
    for (const LevelInfo& level : kLevels)
        v.push_back({level.name, level.level, directVariant(t, level)});
    for (const LevelInfo& level : kLevels)
        v.push_back(
            {std::string("frame-") + level.name, level.level, frameVariant(t, level.level)});
    v.push_back({"coder", Level::Portable, coderVariant(t)});
    return v;
}

// --data_size=N[K|M]: bytes per data kind.
bool takeDataSize(const char* arg) {
    static const char kFlag[] = "--data_size=";
    if (std::strncmp(arg, kFlag, sizeof kFlag - 1) != 0)
        return false;
    char* end = nullptr;
    std::size_t n = std::strtoull(arg + sizeof kFlag - 1, &end, 10);
    if (*end == 'K' || *end == 'k')
        n <<= 10, ++end;
    else if (*end == 'M' || *end == 'm')
        n <<= 20, ++end;
    if (*end != '\0' || n == 0 || n > (std::size_t{1} << 30)) {
        std::fprintf(stderr, "byterank_bench: bad %s (want e.g. 8M, 64K or 100000)\n", arg);
        std::exit(1);
    }
    dataSize = n;
    return true;
}

// --write_data=KIND:PATH writes data_size bytes of one data kind and exits,
// for runs of the command line on the same data.
bool takeWriteData(const char* arg, const char** path, int* kind) {
    static const char kFlag[] = "--write_data=";
    if (std::strncmp(arg, kFlag, sizeof kFlag - 1) != 0)
        return false;
    const char* value = arg + sizeof kFlag - 1;
    const char* colon = std::strchr(value, ':');
    for (int k = 0; colon != nullptr && k < kDataKinds; ++k) {
        const char* name = kindName(static_cast<DataKind>(k));
        if (std::strlen(name) == static_cast<std::size_t>(colon - value) &&
            std::strncmp(value, name, std::strlen(name)) == 0) {
            *kind = k;
            *path = colon + 1;
            return true;
        }
    }
    std::fprintf(stderr, "byterank_bench: bad %s (want KIND:PATH, KIND one of", arg);
    for (int k = 0; k < kDataKinds; ++k)
        std::fprintf(stderr, " %s", kindName(static_cast<DataKind>(k)));
    std::fprintf(stderr, ")\n");
    std::exit(1);
}

// The CPU's model name, for the record of a run; empty where unknown.
std::string cpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
            return line.substr(line.find_first_not_of(" \t", line.find(':') + 1));
    return "";
}

int writeData(DataKind kind, const char* path) {
    const Bytes& data = dataOf(kind);
    if (data.empty())
        return 1;
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr || std::fwrite(data.data(), 1, data.size(), f) != data.size() ||
        std::fclose(f) != 0) {
        std::perror(path);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* dataPath = nullptr;
    int dataKind = 0;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
        if (!takeDataSize(argv[i]) && !takeWriteData(argv[i], &dataPath, &dataKind))
            argv[kept++] = argv[i];
    argc = kept;
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (dataPath != nullptr)
        return writeData(static_cast<DataKind>(dataKind), dataPath);
    benchmark::AddCustomContext("data_size", std::to_string(dataSize));
    benchmark::AddCustomContext("level", levelName(activeLevel()));
    // The names in their order, for the chart.
    const auto names = [](const char* key, int count, auto name) {
        std::string all;
        for (int k = 0; k < count; ++k)
            all += std::string(k == 0 ? "" : " ") + name(k);
        benchmark::AddCustomContext(key, all);
    };
    names("levels", kLevels.count, [](int k) { return kLevels[k].name; });
    names("transforms", kTransformCount, [](int k) { return kTransforms.rows[k].name; });
    names("kinds", kDataKinds, [](int k) { return kindName(static_cast<DataKind>(k)); });
    benchmark::AddCustomContext("cpu_model", cpuModel());

    for (int k = 0; k < kDataKinds; ++k)
        for (const TransformInfo& t : kTransforms)
            for (const Variant& v : variantsOf(t.transform)) {
                const std::string name =
                    std::string(t.name) + "/" + kindName(static_cast<DataKind>(k)) + "/" + v.name;
                benchmark::RegisterBenchmark(name.c_str(), measure, name, t.transform,
                                             static_cast<DataKind>(k), v.needs, v.code)
                    ->Unit(benchmark::kMillisecond);
            }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failures == 0 ? 0 : 1;
}
