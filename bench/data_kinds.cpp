// SPDX-License-Identifier: MIT
#include "data_kinds.h"

#include <divsufsort.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <numeric>
#include <set>
#include <string>
#include <system_error>

namespace {

// Our own generator: the standard distributions differ between libraries.
struct Rng {
    std::uint64_t state;

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    std::uint32_t below(std::uint32_t n) {
        return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
    }
    std::uint32_t between(std::uint32_t lo, std::uint32_t hi) { return lo + below(hi - lo + 1); }
    bool chance(std::uint32_t perMille) { return below(1000) < perMille; }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

// Picks an index with probability proportional to its weight.
struct WeightedPick {
    std::vector<double> cumulative;

    explicit WeightedPick(const std::vector<double>& weights) : cumulative(weights) {
        std::partial_sum(cumulative.begin(), cumulative.end(), cumulative.begin());
    }
    std::size_t pick(Rng& rng) const {
        const double x = rng.unit() * cumulative.back();
        const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), x);
        return std::min(static_cast<std::size_t>(it - cumulative.begin()), cumulative.size() - 1);
    }
};

Bytes randomData(std::size_t size) {
    Rng rng{1};
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(rng.next());
    return out;
}

// Word-like prose: words drawn with a Zipf-Mandelbrot law (exponent 1), in capitalised sentences
// with commas, end marks, lines wrapped near 72 columns and blank lines between paragraphs.
Bytes textData(std::size_t size) {
    Rng rng{2};
    // English letter frequencies, vowels and consonants apart so that words
    // mostly alternate between the two.
    static const char kVowels[] = "eaoiu";
    static const char kConsonants[] = "tnshrdlcmwfgypbvkjxqz";
    const WeightedPick vowel({12.7, 8.2, 7.5, 7.0, 2.8});
    const WeightedPick consonant({9.1, 6.7, 6.3, 6.1, 6.0, 4.3, 4.0, 2.8, 2.4, 2.4, 2.2,
                                  2.0, 2.0, 1.9, 1.5, 1.0, 0.8, 0.2, 0.2, 0.1, 0.1});

    // Unique spellings; a word's length grows with the log of its rank, so
    // the frequent words are the short ones.
    constexpr std::size_t kVocabulary = 8192;
    std::vector<std::string> words;
    std::set<std::string> seen;
    while (words.size() < kVocabulary) {
        const auto bits = static_cast<std::uint32_t>(std::bit_width(words.size() + 1));
        const std::uint32_t n = std::min(1 + bits / 2 + rng.below(3), 14u);
        std::string w;
        bool wantVowel = rng.chance(300);
        for (std::uint32_t i = 0; i < n; ++i) {
            w += wantVowel ? kVowels[vowel.pick(rng)] : kConsonants[consonant.pick(rng)];
            wantVowel = wantVowel ? rng.chance(150) : rng.chance(700);
        }
        if (seen.insert(w).second)
            words.push_back(w);
    }
    std::vector<double> zipf(kVocabulary);
    for (std::size_t k = 0; k < kVocabulary; ++k)
        zipf[k] = 1.0 / (static_cast<double>(k) + 2.7);
    const WeightedPick word(zipf);

    std::string s;
    s.reserve(size + 256);
    std::size_t column = 0;
    while (s.size() < size) {
        const std::uint32_t sentenceWords = rng.between(4, 24);
        for (std::uint32_t i = 0; i < sentenceWords; ++i) {
            std::string w =
                rng.chance(8) ? std::to_string(rng.between(1, 2024)) : words[word.pick(rng)];
            if (i == 0)
                w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
            if (i + 1 == sentenceWords) {
                const std::uint32_t mark = rng.below(100);
                w += mark < 85 ? '.' : mark < 93 ? '?' : mark < 97 ? '!' : ';';
            } else if (rng.chance(90)) {
                w += ',';
            }
            if (column > 0 && column + 1 + w.size() > 72) {
                s += '\n';
                column = 0;
            } else if (column > 0) {
                s += ' ';
                ++column;
            }
            s += w;
            column += w.size();
        }
        if (rng.chance(120)) {
            s += "\n\n";
            column = 0;
        }
    }
    return Bytes(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(size));
}

Bytes bwtOf(const Bytes& data) {
    Bytes out(data.size());
    std::vector<saidx_t> work(data.size());
    const auto n = static_cast<saidx_t>(data.size());
    if (!data.empty() && divbwt(data.data(), out.data(), work.data(), n) < 0)
        std::abort();
    return out;
}

// What a move-to-front stage is usually fed: the block-sorted text.
Bytes bwtData(std::size_t size) {
    return bwtOf(textData(size));
}

void putLittle(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put(Bytes& out, std::initializer_list<std::uint32_t> bytes) {
    for (std::uint32_t b : bytes)
        out.push_back(static_cast<std::uint8_t>(b));
}

// Stretches of x86-like machine code (a few common opcodes, small
// displacements, call offsets, padding) alternating with tables of records
// (counters, small enums, aligned pointers, zero fill).
Bytes binaryData(std::size_t size) {
    Rng rng{4};
    Bytes out;
    out.reserve(size + 65536);
    const WeightedPick instruction({14, 12, 8, 6, 6, 5, 5, 5, 4, 4, 3, 3, 2});
    std::uint32_t recordId = 0;
    while (out.size() < size) {
        const std::size_t end = out.size() + rng.between(4096, 65536);
        if (rng.chance(600)) {
            while (out.size() < end) {
                const std::uint32_t reg = rng.below(8);
                switch (instruction.pick(rng)) {
                case 0: // mov r64, r64
                    put(out, {0x48, 0x89, 0xC0 | reg << 3 | rng.below(8)});
                    break;
                case 1: // mov r64, [rbp - disp8]
                    put(out, {0x48, 0x8B, 0x45 | reg << 3, 256 - 8 * rng.between(1, 16)});
                    break;
                case 2: // call rel32, mostly nearby
                    out.push_back(0xE8);
                    putLittle(out, rng.below(400000) - 200000u, 4);
                    break;
                case 3: // mov eax, imm32
                    out.push_back(0xB8);
                    putLittle(out, rng.below(256), 4);
                    break;
                case 4: // test, then a short conditional jump
                    put(out, {0x85, 0xC0, 0x74 + rng.below(2), rng.between(2, 60)});
                    break;
                case 5: // add r32, imm8
                    put(out, {0x83, 0xC0 | reg, rng.between(1, 16)});
                    break;
                case 6: // xor eax, eax
                    put(out, {0x31, 0xC0});
                    break;
                case 7: // push or pop
                    out.push_back(static_cast<std::uint8_t>((rng.chance(500) ? 0x50 : 0x58) | reg));
                    break;
                case 8: // lea r64, [rip + disp32]
                    put(out, {0x48, 0x8D, 0x05 | reg << 3});
                    putLittle(out, rng.below(1 << 20), 4);
                    break;
                case 9: // prologue
                    put(out, {0x55, 0x48, 0x89, 0xE5});
                    break;
                case 10: // ret, then padding to 16 bytes
                    out.push_back(0xC3);
                    while (out.size() % 16 != 0)
                        out.push_back(0xCC);
                    break;
                case 11: // multi-byte nop
                    put(out, {0x0F, 0x1F, 0x44, 0x00, 0x00});
                    break;
                default: // mov [rsp + disp8], r32
                    put(out, {0x89, 0x44 | reg << 3, 0x24, 4 * rng.below(32)});
                    break;
                }
            }
        } else {
            std::uint32_t offset = rng.below(1 << 16);
            while (out.size() < end) {
                putLittle(out, ++recordId, 4);
                putLittle(out, rng.below(100) < 70 ? 0 : rng.below(8), 2);
                putLittle(out, rng.below(100) < 50 ? rng.below(4) : rng.below(1000), 2);
                offset += 16 * rng.between(1, 8);
                putLittle(out, offset, 4);
                putLittle(out, 0, 4);
                putLittle(out, 0x000055D4A0000000u + 16u * rng.below(1 << 22), 8);
            }
        }
    }
    out.resize(size);
    return out;
}

// Runs of one byte value each, 1 KiB to 64 KiB long.
Bytes runsData(std::size_t size) {
    Rng rng{5};
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const std::size_t n = std::min<std::size_t>(rng.between(1024, 65536), size - out.size());
        out.insert(out.end(), n, static_cast<std::uint8_t>(rng.below(256)));
    }
    return out;
}

// ---- kinds made from files on the machine ----

namespace fs = std::filesystem;

constexpr std::size_t kFilesSize = std::size_t{32} << 20;

bool isHeader(const fs::path& p) {
    return p.extension() == ".h";
}

bool isElf(const fs::path& p) {
    char magic[4] = {};
    std::ifstream f(p, std::ios::binary);
    return f.read(magic, 4) && std::memcmp(magic,
                                           "\x7f"
                                           "ELF",
                                           4) == 0;
}

// The first kFilesSize bytes of the regular files under root that `wanted`
// takes, in sorted order of their paths so that every run reads the same
// bytes. Symbolic links are left out: they would read a file twice.
Bytes concatenation(const char* root, bool (*wanted)(const fs::path&)) {
    std::vector<fs::path> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored) && wanted(it->path()))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    Bytes out;
    out.reserve(kFilesSize);
    for (const fs::path& p : files) {
        std::ifstream f(p, std::ios::binary);
        const Bytes body{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        out.insert(out.end(), body.begin(),
                   body.begin() +
                       static_cast<std::ptrdiff_t>(std::min(body.size(), kFilesSize - out.size())));
        if (out.size() == kFilesSize)
            break;
    }
    return out;
}

bool readWhole(const fs::path& p, Bytes& out) {
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Written under another name and renamed, so that a run stopped midway leaves
// no partial file to be taken for the whole.
void writeWhole(const fs::path& p, const Bytes& data) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    const fs::path part = p.string() + ".part";
    std::ofstream f(part, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    f.close();
    if (f)
        fs::rename(part, p, ec);
}

// A kind's whole 32 MiB (or all its files, when they are fewer), from the
// cache or made and cached.
Bytes filesKind(DataKind kind, const std::string& cacheDir, std::string& why) {
    const fs::path cached = fs::path(cacheDir) / (std::string(kindName(kind)) + ".bin");
    Bytes data;
    if (readWhole(cached, data) && !data.empty())
        return data;
    const char* root = kind == KindExecBwt ? "/usr/bin" : "/usr/include";
    if (kind == KindHeadersBwt)
        data = bwtOf(filesKind(KindHeaders, cacheDir, why));
    else
        data =
            kind == KindHeaders ? concatenation(root, isHeader) : bwtOf(concatenation(root, isElf));
    if (data.empty()) {
        if (why.empty())
            why = std::string("no ") + (kind == KindExecBwt ? "executables" : "C headers") +
                  " under " + root;
        return data;
    }
    writeWhole(cached, data);
    return data;
}

} // namespace

const char* kindName(DataKind kind) {
    switch (kind) {
    case KindRandom:
        return "random";
    case KindText:
        return "text";
    case KindBwt:
        return "bwt";
    case KindBinary:
        return "binary";
    case KindRuns:
        return "runs";
    case KindHeaders:
        return "headers";
    case KindHeadersBwt:
        return "headers-bwt";
    default:
        return "exec-bwt";
    }
}

Bytes makeData(DataKind kind, std::size_t size, const std::string& cacheDir, std::string& why) {
    if (kind >= KindHeaders) {
        Bytes data = filesKind(kind, cacheDir, why);
        data.resize(std::min(size, data.size()));
        return data;
    }
    switch (kind) {
    case KindRandom:
        return randomData(size);
    case KindText:
        return textData(size);
    case KindBwt:
        return bwtData(size);
    case KindBinary:
        return binaryData(size);
    default:
        return runsData(size);
    }
}
