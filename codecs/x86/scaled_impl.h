// One body for the distance-scaled vector kernels. scaled_avx2.cpp and
// scaled_avx512.cpp each define TARGET and a Level with the primitives that
// differ between instruction sets, then include this file once:
//
//   kFront            positions the decoder's front path keeps in registers
//   kFewLarge         most positions >= kFront in a window of kWindow input
//                     bytes for which the front path still pays
//   largeCount(in)    how many of the kWindow bytes at in are >= kFront
//   codeStretch(...)  codes a stretch of one repeated input byte
//   Ranks             the encoder's table: moveAhead(byte, t, r) leaves the
//                     model's rank table up to date
//   Front             the first kFront list entries: load, store, pair(q)
//                     (entries q and q - 1) and move(t, p, s) for t <= p
//   shiftBack(...)    a move anywhere in the list held in memory
//
// Everything here is a template on Level, so each file gets its own copy,
// compiled for its own instruction set.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codecs/scaled_model.h"

template <class Level> struct ScaledKernels {
    static constexpr std::size_t kWindow = 64;

    // Probed in place of the input near its end: no 32 bytes left, no stretch.
    alignas(32) static constexpr std::uint8_t kNoStretch[32] = {1};

    // Whether the 32 bytes at in, or kNoStretch past the end, all equal value.
    TARGET static std::uint32_t unequal(const std::uint8_t* in, std::size_t left,
                                        std::uint8_t value) {
        const std::uint8_t* probe = left >= 32 ? in : kNoStretch;
        return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(probe)),
                              _mm256_set1_epi8(static_cast<char>(value)))));
    }

    // A byte that stays reads its position afresh. While bytes move, the next
    // byte's position is read before the current byte's update and brought up
    // to date after it, so the read overlaps the update instead of waiting.
    TARGET static void encode(ScaledModel& m, const std::uint8_t* in, std::uint8_t* out,
                              std::size_t count) {
        typename Level::Ranks ranks(m.rank);
        // A local clock: the output stores could otherwise alias it.
        std::uint32_t now = m.clock;
        const std::size_t last = count - 1;
        std::size_t i = 0;
        while (i < count) {
            std::uint8_t byte = in[i];
            unsigned r = static_cast<std::uint16_t>(m.rank[byte]);
            unsigned t = ScaledModel::target(now - m.lastSeen[byte]);
            m.lastSeen[byte] = now++;
            out[i++] = static_cast<std::uint8_t>(r);
            // A byte that repeats at position 0 has gap 1 and stays: only its
            // last-seen clock and the clock move, once for a whole stretch.
            // One test for both, taken only for a stretch: in text the
            // position is often 0 for a byte or two, and a branch on it alone
            // is a guess.
            if ((unequal(in + i, count - i, byte) | r) == 0) [[unlikely]] {
                const std::size_t k = Level::codeStretch(in + i, out + i, count - i, byte, 0);
                m.lastSeen[byte] = now + static_cast<std::uint32_t>(k) - 1;
                now += static_cast<std::uint32_t>(k);
                i += k;
                continue;
            }
            // Laid out as the straight path: a byte that stays costs no jump.
            if (t >= r) [[likely]]
                continue;
            while (t < r) {
                // Past the end, the last byte's entry: valid, and unused.
                const std::uint8_t next = in[std::min(i, last)];
                const unsigned ahead = static_cast<std::uint16_t>(m.rank[next]);
                ranks.moveAhead(byte, t, r);
                r = next == byte ? t : ahead + (ahead - t < r - t);
                if (i == count)
                    break;
                byte = next;
                t = ScaledModel::target(now - m.lastSeen[byte]);
                m.lastSeen[byte] = now++;
                out[i++] = static_cast<std::uint8_t>(r);
            }
        }
        m.clock = now;
    }

    // Whether the window at in has few enough positions outside the front.
    TARGET static bool frontPays(const std::uint8_t* in, std::size_t left) {
        if (left >= kWindow)
            return Level::largeCount(in) <= Level::kFewLarge;
        std::size_t large = 0;
        for (std::size_t k = 0; k < left; ++k)
            large += in[k] >= Level::kFront;
        return large * kWindow <= Level::kFewLarge * left;
    }

    // Codes the stretch of position 0 after byte i - 1, whose value is s.
    TARGET static std::size_t zeroStretch(ScaledModel& m, const std::uint8_t* in, std::uint8_t* out,
                                          std::size_t i, std::size_t count, unsigned s,
                                          std::uint32_t& now) {
        const std::size_t k =
            Level::codeStretch(in + i, out + i, count - i, 0, static_cast<std::uint8_t>(s));
        m.lastSeen[s] = now + static_cast<std::uint32_t>(k) - 1;
        now += static_cast<std::uint32_t>(k);
        return i + k;
    }

    // Small positions: the front of the list lives in registers, where a move
    // is a few vector operations whatever its place. The next byte's value is
    // chosen from its entry and the one before it, both read before the
    // current byte's move, by where the move put the current byte: the chain
    // from one byte to the next is its last-seen clock and the target rule.
    // A position outside the front stores the front and moves in memory.
    // Returns where the next path starts.
    TARGET static std::size_t frontPath(ScaledModel& m, const std::uint8_t* in, std::uint8_t* out,
                                        std::size_t i, std::size_t count, std::uint32_t& now) {
        typename Level::Front front;
        front.load(m.order);
        const std::size_t last = count - 1;
        std::size_t end = std::min(i + kWindow, count);
        unsigned p = in[i];
        unsigned s = front.pair(p) & 255;
        for (;;) {
            if (p >= Level::kFront) [[unlikely]] {
                front.store(m.order);
                s = m.order[p];
                const unsigned t = ScaledModel::target(now - m.lastSeen[s]);
                m.lastSeen[s] = now++;
                out[i++] = static_cast<std::uint8_t>(s);
                if (t < p)
                    Level::shiftBack(m.order, t, p, s);
                front.load(m.order);
                if (i == end && (i == count || !frontPays(in + i, count - i)))
                    break;
                end = i == end ? std::min(i + kWindow, count) : end;
                p = in[i];
                s = front.pair(p) & 255;
                continue;
            }
            // Past the end, the last byte's entries: valid, and unused.
            const unsigned q = in[std::min(i + 1, last)];
            const unsigned ahead = front.pair(q);
            // (gap - 1) * 52 wraps as gap * 52 - 52 does.
            const std::uint32_t x = (now - 1 - m.lastSeen[s]) * 52u;
            m.lastSeen[s] = now++;
            out[i++] = static_cast<std::uint8_t>(s);
            // t = p moves nothing: one form for bytes that stay and that move.
            front.move(std::min(x >> 8, p), p, s);
            if ((unequal(in + i, count - i, 0) | p) == 0) [[unlikely]] {
                i = zeroStretch(m, in, out, i, count, s, now);
                break;
            }
            // The next byte is s itself if it stood where s went (t = q < p),
            // the entry before it if s passed it (t < q <= p), else its own.
            const unsigned at = ahead & 255, prior = (ahead >> 8) & 255;
            const unsigned landed = q < p ? s : at;
            const unsigned stays = x < (q + 1) << 8 ? landed : at;
            s = x < (q <= p ? q << 8 : 0) ? prior : stays;
            p = q;
            if (i == end) {
                if (i == count || !frontPays(in + i, count - i))
                    break;
                end = std::min(i + kWindow, count);
            }
        }
        front.store(m.order);
        return i;
    }

    // Large positions: the whole list in memory, shifted in whole chunks at
    // fixed places. While bytes move, the next byte's entry and the one before
    // it are read before the current byte's move: which of the two the move
    // brings to the next position is known once t is.
    TARGET static std::size_t wholePath(ScaledModel& m, const std::uint8_t* in, std::uint8_t* out,
                                        std::size_t i, std::size_t count, std::uint32_t& now) {
        std::uint8_t* list = m.order;
        const std::size_t last = count - 1;
        std::size_t end = std::min(i + kWindow, count);
        for (;;) {
            unsigned p = in[i];
            unsigned s = list[p];
            unsigned t = ScaledModel::target(now - m.lastSeen[s]);
            m.lastSeen[s] = now++;
            out[i++] = static_cast<std::uint8_t>(s);
            // Position 0 again and again is the same value with gap 1, which
            // stays: only its last-seen clock and the clock move.
            if ((unequal(in + i, count - i, 0) | p) == 0) [[unlikely]]
                return zeroStretch(m, in, out, i, count, s, now);
            while (t < p) {
                // Past the end, the last byte's entries: valid, and unused.
                const unsigned q = in[std::min(i, last)];
                const unsigned at = list[q], prior = list[(q - 1) & 255];
                Level::shiftBack(list, t, p, s);
                s = q == t ? s : (t < q && q <= p) ? prior : at;
                if (i == end)
                    break;
                p = q;
                t = ScaledModel::target(now - m.lastSeen[s]);
                m.lastSeen[s] = now++;
                out[i++] = static_cast<std::uint8_t>(s);
            }
            if (i == end) {
                if (i == count || frontPays(in + i, count - i))
                    return i;
                end = std::min(i + kWindow, count);
            }
        }
    }

    // Each window of input takes the path that suits its positions, and stays
    // on it while the next window suits it too.
    TARGET static void decode(ScaledModel& m, const std::uint8_t* in, std::uint8_t* out,
                              std::size_t count) {
        // A local clock: the output stores could otherwise alias it.
        std::uint32_t now = m.clock;
        std::size_t i = 0;
        while (i < count)
            i = frontPays(in + i, count - i) ? frontPath(m, in, out, i, count, now)
                                             : wholePath(m, in, out, i, count, now);
        m.clock = now;
    }
};
