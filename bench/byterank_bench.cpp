// byterank_bench: speed of the four transforms on generated data, each next
// to its plain form and, for move-to-front, a textbook list search.
//
// Names read transform/data/variant. Variants: plain (the baseline),
// textbook, portable|avx2|avx512 (a direct loop over the operation) and
// frame-portable|-avx2|-avx512 (through the coroutine frame, in 1 MiB input
// regions and 4 KiB output blocks, as the driver runs it). Every variant's
// output is compared once with the plain form's; a mismatch fails the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>

#include "bench/data_kinds.h"
#include "bench/plain_forms.h"
#include "bench/textbook_mtf.h"
#include "codecs/isa.h"
#include "driver/byterank.h"

namespace {

enum Transform : int { MtfEncode, MtfDecode, ScaledEncode, ScaledDecode, kTransforms };

const char* const kTransformNames[kTransforms] = {"mtfEncode", "mtfDecode", "scaledEncode",
                                                  "scaledDecode"};

bool isDecoder(Transform t) {
    return t == MtfDecode || t == ScaledDecode;
}

using CodeFn = void (*)(const std::uint8_t* in, std::uint8_t* out, std::size_t size);

// A whole stream from the initial state, through the plain form.
void codePlain(Transform t, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
    if (t == MtfEncode || t == MtfDecode) {
        PlainMtfModel m;
        m.init();
        t == MtfEncode ? m.encodeRun(in, out, size) : m.decodeRun(in, out, size);
    } else {
        PlainScaledModel m;
        m.init();
        t == ScaledEncode ? m.encodeRun(in, out, size) : m.decodeRun(in, out, size);
    }
}

std::size_t dataSize = std::size_t{8} << 20;
int failures = 0;

struct Corpus {
    std::unique_ptr<Bytes> data[kDataKinds];
    // Per encoder and data kind: the plain form's output, which is also the
    // matching decoder's input. A decoder's reference is the data itself.
    std::unique_ptr<Bytes> encoded[kTransforms][kDataKinds];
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

Transform encoderOf(Transform t) {
    return t == MtfDecode ? MtfEncode : t == ScaledDecode ? ScaledEncode : t;
}

const Bytes& encodedOf(Transform encoder, DataKind k) {
    auto& slot = corpus.encoded[encoder][k];
    if (!slot) {
        const Bytes& data = dataOf(k);
        slot = std::make_unique<Bytes>(data.size());
        codePlain(encoder, data.data(), slot->data(), data.size());
        // The plain pair must round-trip, or every comparison below is moot.
        Bytes back(data.size());
        codePlain(encoder == MtfEncode ? MtfDecode : ScaledDecode, slot->data(), back.data(),
                  back.size());
        if (back != data) {
            std::fprintf(stderr, "byterank_bench: plain %s does not round-trip on %s data\n",
                         kTransformNames[encoder], kindName(k));
            std::exit(1);
        }
    }
    return *slot;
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

template <Transform T>
void plainVariant(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
    codePlain(T, in, out, size);
}

template <auto Op>
void textbookVariant(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
    TextbookMtf list;
    list.init();
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>((list.*Op)(in[i]));
}

template <class Model, auto Op>
constexpr bool kRunOp =
    std::is_invocable_v<decltype(Op), Model&, const std::uint8_t*, std::uint8_t*, std::size_t>;

constexpr std::size_t kDirectRun = 4096;

template <class Model, auto Op>
void directVariant(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
    Model model;
    model.init();
    if constexpr (kRunOp<Model, Op>) {
        for (std::size_t at = 0; at < size; at += kDirectRun)
            (model.*Op)(in + at, out + at, std::min(kDirectRun, size - at));
    } else {
        for (std::size_t i = 0; i < size; ++i)
            out[i] = static_cast<std::uint8_t>((model.*Op)(in[i]));
    }
}

std::uint8_t outputBlock[kOutputBufferSize];

// A pump loop like the driver's, with the file calls replaced by pointing the
// input region into memory and copying each full block out. One resume() call
// site; the record is started afresh on every call.
template <class Model, auto Op>
__attribute__((noinline)) void frameVariant(const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t size) {
    static StreamCoroutine<Model, Op> frame;
    frame.model.init();
    frame.begin(outputBlock, kOutputBufferSize);
    std::size_t read = 0;
    std::size_t written = 0;
    for (;;) {
        if (frame.resume() == NeedInput) {
            if (read == size)
                break;
            const std::size_t n = std::min(kInputBufferSize, size - read);
            frame.setInput(in + read, n);
            read += n;
        } else {
            std::memcpy(out + written, outputBlock, kOutputBufferSize);
            written += kOutputBufferSize;
            frame.setOutput(outputBlock, kOutputBufferSize);
        }
    }
    std::memcpy(out + written, outputBlock,
                static_cast<std::size_t>(frame.outCursor - outputBlock));
}

void measure(benchmark::State& state, const std::string& name, Transform t, DataKind k, Isa needs,
             CodeFn code) {
    if (hostIsa() < needs) {
        state.SkipWithError((std::string("this CPU lacks ") + isaName(needs)).c_str());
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
        std::fprintf(stderr, "byterank_bench: %s: output differs from the plain form at byte %td\n",
                     name.c_str(), at);
        ++failures;
        state.SkipWithError("output differs from the plain form");
    }
}

struct Variant {
    const char* name;
    Isa needs;
    CodeFn code;
};

template <class Model, auto Portable, auto Avx2, auto Avx512>
void addOurs(std::vector<Variant>& v) {
    v.push_back({"portable", IsaPortable, directVariant<Model, Portable>});
#if defined(__x86_64__)
    v.push_back({"avx2", IsaAvx2, directVariant<Model, Avx2>});
    v.push_back({"avx512", IsaAvx512, directVariant<Model, Avx512>});
#endif
    v.push_back({"frame-portable", IsaPortable, frameVariant<Model, Portable>});
#if defined(__x86_64__)
    v.push_back({"frame-avx2", IsaAvx2, frameVariant<Model, Avx2>});
    v.push_back({"frame-avx512", IsaAvx512, frameVariant<Model, Avx512>});
#endif
}

std::vector<Variant> variantsOf(Transform t) {
    std::vector<Variant> v;
    switch (t) {
    case MtfEncode:
        v.push_back({"plain", IsaPortable, plainVariant<MtfEncode>});
        v.push_back({"textbook", IsaPortable, textbookVariant<&TextbookMtf::encode>});
        addOurs<MtfModel, &MtfModel::mtfEncode, &MtfModel::mtfEncodeAvx2,
                &MtfModel::mtfEncodeAvx512>(v);
        break;
    case MtfDecode:
        v.push_back({"plain", IsaPortable, plainVariant<MtfDecode>});
        v.push_back({"textbook", IsaPortable, textbookVariant<&TextbookMtf::decode>});
        addOurs<MtfModel, &MtfModel::mtfDecode, &MtfModel::mtfDecodeAvx2,
                &MtfModel::mtfDecodeAvx512>(v);
        break;
    case ScaledEncode:
        v.push_back({"plain", IsaPortable, plainVariant<ScaledEncode>});
        addOurs<ScaledModel, &ScaledModel::scaledEncode, &ScaledModel::scaledEncodeAvx2,
                &ScaledModel::scaledEncodeAvx512>(v);
        break;
    default:
        v.push_back({"plain", IsaPortable, plainVariant<ScaledDecode>});
        addOurs<ScaledModel, &ScaledModel::scaledDecode, &ScaledModel::scaledDecodeAvx2,
                &ScaledModel::scaledDecodeAvx512>(v);
        break;
    }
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
    benchmark::AddCustomContext("host_isa", isaName(hostIsa()));
    benchmark::AddCustomContext("cpu_model", cpuModel());

    for (int k = 0; k < kDataKinds; ++k)
        for (int t = 0; t < kTransforms; ++t)
            for (const Variant& v : variantsOf(static_cast<Transform>(t))) {
                const std::string name = std::string(kTransformNames[t]) + "/" +
                                         kindName(static_cast<DataKind>(k)) + "/" + v.name;
                benchmark::RegisterBenchmark(name.c_str(), measure, name, static_cast<Transform>(t),
                                             static_cast<DataKind>(k), v.needs, v.code)
                    ->Unit(benchmark::kMillisecond);
            }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failures == 0 ? 0 : 1;
}
