// SPDX-License-Identifier: MIT
// The AArch64 kernels' inner loop bodies and the portable ones, each between
// llvm-mca region markers, for bench/mca/run.sh. Each region is one body as
// the kernels run it, put together from the kernels' own inline pieces.
#define TARGET

#include "../../codecs/arm/vec16.h"
#include "../../codecs/generic/level128.h"
#include "../../codecs/generic/mtf128.h"
#include "../../codecs/generic/scaled.h"
#include "../../codecs/generic/scaled_parts.h"
#include "../../codecs/scaled_model.h"

// Functions whose arguments are of the kernels' local types are kept.
#define KEEP __attribute__((used))

#define BEGIN(name) __asm volatile("# LLVM-MCA-BEGIN " name)
#define END(name) __asm volatile("# LLVM-MCA-END " name)

namespace byterank {

using V = Neon16;
using L = Level128<V>;

// Move-to-front encoder, a group of 16 bytes with many runs after another:
// the 16 steps, the sort and search, the next group's start positions, the
// pass, the scatter.
void encodeGroup(std::int8_t* table, const std::uint8_t* sym, V::V& start, std::uint8_t* out) {
    BEGIN("mtf-encode-group");
    V::storeu(out, codeGroup<V>(table, sym, start, sym + 16, start));
    END("mtf-encode-group");
}

// Move-to-front encoder, one run of a group of few runs: one move.
void encodeRun(std::int8_t* table, unsigned b) {
    BEGIN("mtf-encode-run");
    toFront<V>(table, b);
    END("mtf-encode-run");
}

// Move-to-front decoder, a block of 16 positions below 16, composed.
KEEP void decodeSmallBlock(Front16<V>& f, const std::uint8_t* in, std::uint8_t* out) {
    BEGIN("mtf-decode-small-block");
    {
        typename V::V picks = V::zero();
        const auto c = composeSmall<V>(in, picks);
        V::storeu(out, V::shuffle(f.head(), picks));
        f.setHead(V::shuffle(f.head(), c));
    }
    END("mtf-decode-small-block");
}

// Move-to-front decoder, a block of 16 positions below 32, and one below 64:
// the list's first two or four registers' worth move in registers.
KEEP void decodeBlock32(Front16<V>& f, const std::uint8_t* in, std::uint8_t* out) {
    BEGIN("mtf-decode-block-32");
    V::storeu(out, f.near<2>(in));
    END("mtf-decode-block-32");
}
KEEP void decodeBlock64(Front16<V>& f, const std::uint8_t* in, std::uint8_t* out) {
    BEGIN("mtf-decode-block-64");
    V::storeu(out, f.near<4>(in));
    END("mtf-decode-block-64");
}

// Move-to-front decoder, a position from 16 to 127 in a block of mostly small
// ones: the list's registers up to 128 move, blended.
KEEP void decodeFrontFar(Front16<V>& f, unsigned p, std::uint8_t* out) {
    BEGIN("mtf-decode-front-far");
    {
        const unsigned s = f.list[p];
        moveBackTo<V, 16, 128>(f.list, f.f0, p);
        f.f0 = V::shiftUp(V::set1(s), f.f0);
        *out = static_cast<std::uint8_t>(s);
    }
    END("mtf-decode-front-far");
}

// Move-to-front decoder, one byte of a stretch of large positions: the whole
// list moves, blended.
void decodeWholeList(std::uint8_t* list, unsigned p, std::uint8_t* out) {
    BEGIN("mtf-decode-whole-list");
    {
        const unsigned s = list[p];
        moveWholeList<V>(list, p, s);
        *out = static_cast<std::uint8_t>(s);
    }
    END("mtf-decode-whole-list");
}

// Distance-scaled encoder, a byte that moves: the rank table's move.
KEEP void scaledEncodeMove(MemoryRanks<V, L>& ranks, std::uint8_t byte, unsigned t, unsigned r) {
    BEGIN("scaled-encode-move");
    ranks.moveAhead(byte, t, r);
    END("scaled-encode-move");
}

// Distance-scaled encoder by groups, as the avx2 and avx512 levels code: a
// group of 16 bytes whose every step is taken, the table in 16 registers
// moved at each step, the next group's positions brought along.
struct GroupLevel : MemoryListScaled<L, V> {
    using Table = RegisterTable<V, L>;
};
using Groups = ScaledKernels<GroupLevel>;

template <std::size_t... J>
void groupSteps(GroupLevel::Table& table, Groups::Group& g, std::index_sequence<J...>) {
    (g.step(table, J), ...);
}

KEEP void scaledEncodeGroup(GroupLevel::Table& table, Groups::Group& g, const std::uint8_t* sym,
                            std::uint8_t* out) {
    BEGIN("scaled-encode-group");
    groupSteps(table, g, std::make_index_sequence<16>());
    table.store();
    scatter<V>(table.positions, sym, V::bitXor(g.ranks, V::set1(0x80)));
    table.reload();
    V::storeu(out, V::bitXor(g.outputs, V::set1(0x80)));
    END("scaled-encode-group");
}

// Distance-scaled decoder, a byte on the front path: the front's move.
KEEP void scaledDecodeMove(RegisterFront<V, 2>& front, unsigned t, unsigned p, unsigned s,
                           std::uint8_t* list) {
    BEGIN("scaled-decode-front-move");
    front.move(t, p, s, list);
    END("scaled-decode-front-move");
}

// The portable operations, one byte each.
void portableEncode(MtfModel& m, std::uint8_t byte, std::uint8_t* out) {
    BEGIN("portable-mtf-encode");
    *out = static_cast<std::uint8_t>(m.mtfEncode(byte));
    END("portable-mtf-encode");
}
void portableScaledEncode(ScaledModel& m, std::uint8_t byte, std::uint8_t* out) {
    BEGIN("portable-scaled-encode");
    *out = static_cast<std::uint8_t>(m.scaledEncode(byte));
    END("portable-scaled-encode");
}

} // namespace byterank
