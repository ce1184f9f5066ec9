#include "platform/audio/Platform_OggPages.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OGG_PAGES_X86 1
#endif

namespace {

constexpr uint32_t kOggPolynomial = 0x04C11DB7u;

// x^n modulo the polynomial.
constexpr uint32_t PowerOfX(unsigned n) {
    uint32_t v = 1;
    for (unsigned i = 0; i < n; ++i) v = (v & 0x80000000u) != 0 ? (v << 1) ^ kOggPolynomial : v << 1;
    return v;
}

// tables[k][b]: the byte b followed by k zero bytes, as a checksum (b x^(32 + 8k) modulo the polynomial).
struct ChecksumTables {
    uint32_t t[16][256];
};
constexpr ChecksumTables MakeChecksumTables() {
    ChecksumTables tables{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b << 24;
        for (int i = 0; i < 8; ++i) c = (c & 0x80000000u) != 0 ? (c << 1) ^ kOggPolynomial : c << 1;
        tables.t[0][b] = c;
    }
    for (int k = 1; k < 16; ++k)
        for (uint32_t b = 0; b < 256; ++b) {
            const uint32_t before = tables.t[k - 1][b];
            tables.t[k][b] = (before << 8) ^ tables.t[0][before >> 24];
        }
    return tables;
}
constexpr ChecksumTables kChecksumTables = MakeChecksumTables();

// The checksum `crc` of the bytes before, carried on over the sixteen at `p`.
inline uint32_t Update16(uint32_t crc, const uint8_t* p) {
    const auto& t = kChecksumTables.t;
    crc ^= uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    return t[15][crc >> 24] ^ t[14][(crc >> 16) & 0xFF] ^ t[13][(crc >> 8) & 0xFF] ^ t[12][crc & 0xFF] ^
           t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^
           t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
}

// The checksum `crc` of the bytes before, carried on over `n` more.
uint32_t TableUpdate(uint32_t crc, const uint8_t* p, size_t n) {
    const auto& t = kChecksumTables.t;
    for (; n >= 16; p += 16, n -= 16) crc = Update16(crc, p);
    for (; n > 0; ++p, --n) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p];
    return crc;
}

#ifdef OGG_PAGES_X86

// A 16-byte block as a polynomial of degree below 128, its first byte's high bit the highest term.
__attribute__((target("ssse3"))) inline __m128i LoadBlock(const uint8_t* p) {
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// The constants that carry a block forward by 128 m bits: x^(128 m + 64) and x^(128 m), modulo the polynomial.
template <unsigned m>
inline __m128i FoldConstants() {
    static constexpr uint32_t high = PowerOfX(128 * m + 64), low = PowerOfX(128 * m);
    return _mm_set_epi64x(int64_t(high), int64_t(low));
}

// a x^(128 m), congruent modulo the polynomial and below 96 bits: the high half times x^(128 m + 64)
// plus the low half times x^(128 m).
__attribute__((target("pclmul"))) inline __m128i Fold(__m128i a, __m128i constants) {
    return _mm_xor_si128(_mm_clmulepi64_si128(a, constants, 0x11), _mm_clmulepi64_si128(a, constants, 0x00));
}

// The running block `s` carried on over `blocks` more at `p`: four running blocks a block apart,
// each carried by four blocks a step, when there are eight or more.
__attribute__((target("pclmul,ssse3"))) inline __m128i FoldOn(__m128i s, const uint8_t* p, size_t blocks) {
    const __m128i k1 = FoldConstants<1>();
    if (blocks >= 8) {
        const __m128i k2 = FoldConstants<2>(), k3 = FoldConstants<3>(), k4 = FoldConstants<4>();
        __m128i a0 = _mm_xor_si128(Fold(s, k1), LoadBlock(p)), a1 = LoadBlock(p + 16), a2 = LoadBlock(p + 32),
                a3 = LoadBlock(p + 48);
        for (p += 64, blocks -= 4; blocks >= 4; p += 64, blocks -= 4) {
            a0 = _mm_xor_si128(Fold(a0, k4), LoadBlock(p));
            a1 = _mm_xor_si128(Fold(a1, k4), LoadBlock(p + 16));
            a2 = _mm_xor_si128(Fold(a2, k4), LoadBlock(p + 32));
            a3 = _mm_xor_si128(Fold(a3, k4), LoadBlock(p + 48));
        }
        s = _mm_xor_si128(_mm_xor_si128(Fold(a0, k3), Fold(a1, k2)), _mm_xor_si128(Fold(a2, k1), a3));
    }
    for (; blocks > 0; p += 16, --blocks) s = _mm_xor_si128(Fold(s, k1), LoadBlock(p));
    return s;
}

// floor(x^64 / the polynomial), for the reduction by multiplying (Barrett's).
using Wide128 = unsigned __int128;
constexpr uint64_t QuotientOfX64() {
    Wide128 r = Wide128(1) << 64;
    uint64_t q = 0;
    for (int bit = 64; bit >= 32; --bit)
        if ((r >> bit) & 1) {
            q |= uint64_t(1) << (bit - 32);
            r ^= Wide128((uint64_t(1) << 32) | kOggPolynomial) << (bit - 32);
        }
    return q;
}

// The checksum of the bytes whose polynomial S is congruent to the running block: S x^32 modulo the
// polynomial, by multiplies alone (a table's sixteen loads would miss the first-level cache, which
// the pages' bytes stream through). The high half times x^96 plus the low half times x^32 (96
// bits), its top 32 bits times x^64 folded into the rest (64 bits), then the remainder of those by
// the quotient of x^64.
__attribute__((target("pclmul"))) inline uint32_t Finished(__m128i s) {
    static constexpr uint64_t x96 = PowerOfX(96), x64 = PowerOfX(64), quotient = QuotientOfX64();
    const __m128i k = _mm_set_epi64x(int64_t(x64), int64_t(x96));
    const __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(s, k, 0x01), _mm_slli_si128(_mm_move_epi64(s), 4));
    const __m128i u = _mm_xor_si128(_mm_clmulepi64_si128(t, k, 0x11), _mm_move_epi64(t));
    const __m128i barrett = _mm_set_epi64x(int64_t(kOggPolynomial), int64_t(quotient));
    const __m128i q = _mm_srli_epi64(_mm_clmulepi64_si128(_mm_srli_epi64(u, 32), barrett, 0x00), 32);
    return uint32_t(_mm_cvtsi128_si32(_mm_xor_si128(u, _mm_clmulepi64_si128(q, barrett, 0x10))));
}

// x^(8 e) and x^(8 e + 64) modulo the polynomial for e below 112: what carries a block over e
// bytes (the low half by the first, the high half by the second).
struct ByteCarries {
    uint64_t k[112][2];
};
constexpr ByteCarries MakeByteCarries() {
    ByteCarries c{};
    uint32_t v = 1;  // x^(8 e)
    for (unsigned e = 0; e < 112; ++e) {
        c.k[e][0] = v;
        uint32_t w = v;
        for (int i = 0; i < 64; ++i) w = (w & 0x80000000u) != 0 ? (w << 1) ^ kOggPolynomial : w << 1;
        c.k[e][1] = w;
        for (int i = 0; i < 8; ++i) v = (v & 0x80000000u) != 0 ? (v << 1) ^ kOggPolynomial : v << 1;
    }
    return c;
}
constexpr ByteCarries kByteCarries = MakeByteCarries();
inline __m128i CarryBy(size_t bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kByteCarries.k[bytes])); }

// Sixteen zero bytes then sixteen of ones: from byte k on, a mask keeping a block's last k bytes.
alignas(16) constexpr uint8_t kKeepAfter[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                                0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The 16 bytes at `p`, all but their last `keep` (0 to 16) read as zeros, as a polynomial.
__attribute__((target("ssse3"))) inline __m128i LoadLast(const uint8_t* p, size_t keep) {
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepAfter + keep));
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm_shuffle_epi8(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask), reverse);
}

// A page of 64 bytes or more: its groups of 64 bytes from the first as four running blocks a block
// apart, each carried by four blocks a step (the multiplier's pace: two products a block), the
// checksum field masked off in the first group. Past the last whole group, the four are each
// carried to the page's end at once and the bytes left (under 64) taken as four blocks ending with
// the page's last byte, those reaching before them masked off: every page pays the same few
// products after its groups, with no chain of steps over its first or last bytes and no branch on
// its length but the loop's.
__attribute__((target("pclmul,ssse3"))) uint32_t FoldedChecksum(const uint8_t* page, size_t length) {
    const size_t groups = length / 64, left = length % 64;
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    // Bytes 22 to 25 of the page are bytes 6 to 9 of its second block.
    const __m128i field = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1);
    __m128i a0 = LoadBlock(page), a2 = LoadBlock(page + 32), a3 = LoadBlock(page + 48);
    __m128i a1 = _mm_shuffle_epi8(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(page + 16)), field),
                                  reverse);
    const __m128i k4 = FoldConstants<4>();
    const uint8_t* p = page + 64;
    for (size_t g = 1; g < groups; ++g, p += 64) {
        a0 = _mm_xor_si128(Fold(a0, k4), LoadBlock(p));
        a1 = _mm_xor_si128(Fold(a1, k4), LoadBlock(p + 16));
        a2 = _mm_xor_si128(Fold(a2, k4), LoadBlock(p + 32));
        a3 = _mm_xor_si128(Fold(a3, k4), LoadBlock(p + 48));
    }
    const __m128i carried = _mm_xor_si128(_mm_xor_si128(Fold(a0, CarryBy(left + 48)), Fold(a1, CarryBy(left + 32))),
                                          _mm_xor_si128(Fold(a2, CarryBy(left + 16)), Fold(a3, CarryBy(left))));
    const uint8_t* const end = page + length;
    const auto keep = [left](size_t i) { return size_t(std::clamp<ptrdiff_t>(ptrdiff_t(left) - 16 * ptrdiff_t(i), 0, 16)); };
    const __m128i tail = _mm_xor_si128(_mm_xor_si128(LoadLast(end - 16, keep(0)), Fold(LoadLast(end - 32, keep(1)), FoldConstants<1>())),
                                       _mm_xor_si128(Fold(LoadLast(end - 48, keep(2)), FoldConstants<2>()),
                                                     Fold(LoadLast(end - 64, keep(3)), FoldConstants<3>())));
    return Finished(_mm_xor_si128(carried, tail));
}

// Four blocks of bytes as polynomials, each its first byte's high bit the highest term.
__attribute__((target("avx512f,avx512bw"))) inline __m512i AsBlocks(__m512i bytes) {
    const __m512i reverse = _mm512_set_epi64(0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607,
                                             0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F,
                                             0x0001020304050607, 0x08090A0B0C0D0E0F);
    return _mm512_shuffle_epi8(bytes, reverse);
}

// Each of four blocks carried by its lane's constants, plus `next`.
__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i FoldBlocks(__m512i a, __m512i constants, __m512i next) {
    return _mm512_ternarylogic_epi32(_mm512_clmulepi64_epi128(a, constants, 0x11),
                                     _mm512_clmulepi64_epi128(a, constants, 0x00), next, 0x96);
}

// Lane l of the q-th register of thirty-two blocks carried to the end of the thirty-two: by
// 31 - (4q + l) blocks.
struct LaneConstants {
    uint64_t k[8][8];
};
constexpr LaneConstants MakeLaneConstants() {
    LaneConstants c{};
    for (unsigned q = 0; q < 8; ++q)
        for (unsigned l = 0; l < 4; ++l) {
            const unsigned m = 31 - (4 * q + l);
            c.k[q][2 * l] = PowerOfX(128 * m);
            c.k[q][2 * l + 1] = PowerOfX(128 * m + 64);
        }
    return c;
}
constexpr LaneConstants kLaneConstants = MakeLaneConstants();
constexpr uint64_t kStepHigh = PowerOfX(4096 + 64), kStepLow = PowerOfX(4096);

// The sum of a register's four blocks (through memory: this compiler's lane extractions and
// shuffles warn of an undefined operand they never read).
__attribute__((target("avx512f"))) inline __m128i XorOfLanes(__m512i x) {
    alignas(64) uint8_t lanes[64];
    _mm512_store_si512(lanes, x);
    const auto lane = [&](int l) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 16 * l)); };
    return _mm_xor_si128(_mm_xor_si128(lane(0), lane(1)), _mm_xor_si128(lane(2), lane(3)));
}

// The four blocks of a register summed, each carried to the end of the four (by 3 - l blocks).
__attribute__((target("avx512f,vpclmulqdq"))) inline __m128i SumOfLanes(__m512i x) {
    static constexpr uint64_t k[8] = {PowerOfX(384), PowerOfX(448), PowerOfX(256), PowerOfX(320),
                                      PowerOfX(128), PowerOfX(192), PowerOfX(0),   PowerOfX(64)};
    const __m512i carried = FoldBlocks(x, _mm512_loadu_si512(k), _mm512_setzero_si512());
    return XorOfLanes(carried);
}

// Four blocks loaded as polynomials; with `search`, the places among their bytes where an 'O' has
// an 'S' three bytes on noted in `pairs` (`before`: the 'O's of the 64 bytes before, whose 'S's may be
// in these).
template <bool search>
__attribute__((target("avx512f,avx512bw"))) inline __m512i TakeBlocks(const uint8_t* p, uint64_t& pairs,
                                                                      uint64_t& before) {
    const __m512i raw = _mm512_loadu_si512(p);
    if constexpr (search) {
        const uint64_t o = _mm512_cmpeq_epi8_mask(raw, _mm512_set1_epi8('O'));
        pairs |= (o << 3 | before >> 61) & _mm512_cmpeq_epi8_mask(raw, _mm512_set1_epi8('S'));
        before = o;
    }
    return AsBlocks(raw);
}

const uint8_t* WideFindBeginning(const uint8_t* from, const uint8_t* end);

// The bits of positions [lo, hi) of a register of 64 bytes.
inline uint64_t Span(ptrdiff_t lo, ptrdiff_t hi) {
    lo = std::clamp<ptrdiff_t>(lo, 0, 64), hi = std::clamp<ptrdiff_t>(hi, 0, 64);
    if (lo >= hi) return 0;
    return (hi - lo == 64 ? ~uint64_t(0) : (uint64_t(1) << (hi - lo)) - 1) << lo;
}

// The same thirty-two blocks at a time where the processor multiplies four pairs at once (512-bit
// registers): thirty-two running blocks a block apart, each carried by 4096 bits a step, then each
// carried to the end of the last step and all summed. The page is seen with zeros in front up to a
// whole number of steps (zeros in front leave the polynomial as it is), so that the last step ends
// with its last byte: no blocks after the steps, carried one after another. The first step's
// registers are masked loads (the zeros and the checksum field masked off; masked lanes read
// nothing, so the bytes before the page are never touched). With `search` the bytes are searched
// as they are folded, the registers loaded compared too (next to nothing beside the multiplies),
// the first step's apart: `quiet` tells whether no capture pattern saying a stream begins lies in
// the page after its first byte.
template <bool search>
__attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3"))) uint32_t WideFolded(const uint8_t* page,
                                                                                        size_t length, bool* quiet) {
    if (length <= 512 - 16) {
        // Under a step: zeros in front to a whole number of blocks only, the first four blocks
        // (masked as below) summed and the rest carried a block at a time, four running blocks
        // apart (a whole step of zeros and eight registers' sum would cost more than the page).
        const size_t pad = (16 - length % 16) % 16;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(page) - pad);
        const uint64_t keep = (~uint64_t(0) << pad) & ~(uint64_t(0xF) << (pad + 22));
        const __m128i s = SumOfLanes(AsBlocks(_mm512_maskz_loadu_epi8(keep, p)));
        if constexpr (search) *quiet = false;
        return Finished(FoldOn(s, p + 64, (length + pad) / 16 - 4));
    }
    const size_t front = (512 - length % 512) % 512;
    // The bytes seen start `front` bytes before the page (an address only: the masked lanes).
    const uint8_t* p = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(page) - front);
    const uint8_t* const end = page + length;
    const ptrdiff_t z = ptrdiff_t(front);
    __m512i x[8];
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) {
        const uint64_t keep = Span(z - 64 * q, 64) & ~Span(z + 22 - 64 * q, z + 26 - 64 * q);
        x[q] = AsBlocks(_mm512_maskz_loadu_epi8(keep, p + 64 * q));
    }
    uint64_t pairs = 0, before = 0;
    const __m512i step = _mm512_set_epi64(kStepHigh, kStepLow, kStepHigh, kStepLow, kStepHigh, kStepLow, kStepHigh,
                                          kStepLow);
    p += 512;
    if (z + 26 > 512) {
        // The checksum field runs into the second step (a page 1 to 25 bytes past a whole number of
        // steps): it is masked too.
#pragma GCC unroll 8
        for (int q = 0; q < 8; ++q) {
            const uint64_t keep = ~Span(z + 22 - 512 - 64 * q, z + 26 - 512 - 64 * q);
            x[q] = FoldBlocks(x[q], step, AsBlocks(_mm512_maskz_loadu_epi8(keep, p + 64 * q)));
        }
        p += 512;
    }
    const uint8_t* const masked = p;  // the end of the steps searched apart
    // Unrolled so that the eight running registers stay in registers (a loop over them keeps them
    // on the stack, a store and a load in each one's chain of multiplies).
    for (; p < end; p += 512) {
#pragma GCC unroll 8
        for (int q = 0; q < 8; ++q) x[q] = FoldBlocks(x[q], step, TakeBlocks<search>(p + 64 * q, pairs, before));
    }
    __m512i sum = _mm512_setzero_si512();
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) sum = FoldBlocks(x[q], _mm512_loadu_si512(kLaneConstants.k[q]), sum);
    if constexpr (search) {
        // The masked steps' bytes, and the 'O's at their end whose 'S's are in the next.
        *quiet = pairs == 0 && WideFindBeginning(page + 1, std::min(masked + 5, end)) == nullptr;
    }
    return Finished(XorOfLanes(sum));
}

uint32_t WideFoldedChecksum(const uint8_t* page, size_t length) { return WideFolded<false>(page, length, nullptr); }

// Sixteen places at a time where an 'O' has an 'S' three bytes on; the 'g's checked at each.
const uint8_t* NarrowFindCapture(const uint8_t* from, const uint8_t* end) {
    const __m128i o = _mm_set1_epi8('O'), s = _mm_set1_epi8('S');
    for (; end - from >= 19; from += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i fourth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, o), _mm_cmpeq_epi8(fourth, s))));
        for (; mask != 0; mask &= mask - 1) {
            const int i = __builtin_ctz(mask);
            if (from[i + 1] == 'g' && from[i + 2] == 'g') return from + i;
        }
    }
    for (; end - from >= 4; ++from)
        if (from[0] == 'O' && from[1] == 'g' && from[2] == 'g' && from[3] == 'S') return from;
    return nullptr;
}

// The same sixty-four places at a time.
__attribute__((target("avx512f,avx512bw"))) const uint8_t* WideFindCapture(const uint8_t* from, const uint8_t* end) {
    const __m512i o = _mm512_set1_epi8('O'), s = _mm512_set1_epi8('S');
    for (; end - from >= 67; from += 64) {
        uint64_t mask = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(from), o) &
                        _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(from + 3), s);
        for (; mask != 0; mask &= mask - 1) {
            const int i = __builtin_ctzll(mask);
            if (from[i + 1] == 'g' && from[i + 2] == 'g') return from + i;
        }
    }
    return NarrowFindCapture(from, end);
}

// Sixty-four places at a time where an 'O' has an 'S' three bytes on (almost never, inside a page's
// audio); the 'g's and the flags (two bytes after the 'S': whether a stream begins) checked at each.
// Two such steps a turn, one test for both; the last places by masked loads, which read no byte past
// `end` (a page's end is no block's).
__attribute__((target("avx512f,avx512bw,bmi2"))) const uint8_t* WideFindBeginning(const uint8_t* from,
                                                                                   const uint8_t* end) {
    const __m512i o = _mm512_set1_epi8('O'), s = _mm512_set1_epi8('S');
    const auto found = [](const uint8_t* at, uint64_t mask) -> const uint8_t* {
        for (; mask != 0; mask &= mask - 1) {
            const uint8_t* q = at + __builtin_ctzll(mask);
            if (q[1] == 'g' && q[2] == 'g' && (q[5] & 2) != 0) return q;
        }
        return nullptr;
    };
    for (; end - from >= 128 + 5; from += 128) {
        const uint64_t first = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(from), o) &
                               _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(from + 3), s);
        const uint64_t second = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(from + 64), o) &
                                _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(from + 67), s);
        if ((first | second) == 0) continue;
        if (const uint8_t* q = found(from, first)) return q;
        if (const uint8_t* q = found(from + 64, second)) return q;
    }
    for (ptrdiff_t places; (places = end - from - 5) > 0; from += 64) {
        const __mmask64 take = places >= 64 ? ~uint64_t(0) : _bzhi_u64(~uint64_t(0), unsigned(places));
        const uint64_t mask = _mm512_mask_cmpeq_epi8_mask(take, _mm512_maskz_loadu_epi8(take, from), o) &
                              _mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(take, from + 3), s);
        if (const uint8_t* q = found(from, mask)) return q;
    }
    return nullptr;
}

// The same sixteen places at a time.
const uint8_t* NarrowFindBeginning(const uint8_t* from, const uint8_t* end) {
    const __m128i o = _mm_set1_epi8('O'), s = _mm_set1_epi8('S'), begins = _mm_set1_epi8(2);
    for (; end - from >= 21; from += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i fourth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3));
        const __m128i sixth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 5));
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(first, o), _mm_cmpeq_epi8(fourth, s)),
                          _mm_cmpeq_epi8(_mm_and_si128(sixth, begins), begins))));
        for (; mask != 0; mask &= mask - 1) {
            const int i = __builtin_ctz(mask);
            if (from[i + 1] == 'g' && from[i + 2] == 'g') return from + i;
        }
    }
    for (; end - from >= 6; ++from)
        if (from[0] == 'O' && from[1] == 'g' && from[2] == 'g' && from[3] == 'S' && (from[5] & 2) != 0) return from;
    return nullptr;
}

// What the processor has: the carry-less multiply of 128 bits, and of four pairs in 512-bit registers.
struct Processor {
    bool multiplies = false;
    bool wide = false;
};
// The instruction sets the candidates' steps take beside the roads' (asked once a reading).
struct Extras {
    bool sse41, avx, avx2;
};
inline Extras HasExtras() {
    static const Extras extras{__builtin_cpu_supports("sse4.1") != 0, __builtin_cpu_supports("avx") != 0,
                               __builtin_cpu_supports("avx2") != 0};
    return extras;
}
// The widest road the processor has.
OggPagesRoads DetectedRoads() {
    const bool multiplies = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    const bool wide = multiplies && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("bmi2");
    return wide ? OggPagesRoads::Widest : multiplies ? OggPagesRoads::Folded128 : OggPagesRoads::Table;
}
// The roads allowed (OggPages_AllowRoads): all the processor has, unless a test narrows them. What
// the processor has is kept as one number (-1 before the first look), since every page asks.
std::atomic<int> g_allowed{int(OggPagesRoads::Widest)};
std::atomic<int> g_detected{-1};
inline Processor Has() {
    int detected = g_detected.load(std::memory_order_relaxed);
    if (detected < 0) {
        detected = int(DetectedRoads());
        g_detected.store(detected, std::memory_order_relaxed);
    }
    const int road = std::min(detected, g_allowed.load(std::memory_order_relaxed));
    return Processor{road >= int(OggPagesRoads::Folded128), road >= int(OggPagesRoads::Widest)};
}

#endif

// A page's checksum; where the processor folds 512-bit registers, with whether the page is quiet
// (`OggPageVisit`) found in the same reading of its bytes.
uint32_t CheckedSum(const uint8_t* page, size_t length, bool& quiet) {
    quiet = false;
#ifdef OGG_PAGES_X86
    if (length >= 64) {
        const Processor has = Has();
        if (has.wide) return WideFolded<true>(page, length, &quiet);
        if (has.multiplies) return FoldedChecksum(page, length);
    }
#endif
    return OggPages_TableChecksum(page, length);
}

// Eight bytes as a little-endian number (the first byte the lowest), whatever the processor's order.
inline uint64_t Le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Four bytes as a polynomial, the first byte's high bit the highest term.
inline uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Checksums of any range of the bytes. The checksum is linear: that of bytes a followed by bytes b
// is a's times x^(8 |b|) plus b's, modulo the polynomial. So a range's checksum follows from
// checksums running on from one place to its two ends and one product, and a false capture
// pattern costs the same whatever length its header claims.

// The checksum `crc` carried on over `n` bytes at `p`, at most sixteen, in one step of the tables.
inline uint32_t StepUpdate(uint32_t crc, const uint8_t* p, size_t n) {
    const auto& t = kChecksumTables.t;
    if (n < 4) {
        for (; n > 0; ++p, --n) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p];
        return crc;
    }
    crc ^= uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    uint32_t v = t[n - 1][crc >> 24] ^ t[n - 2][(crc >> 16) & 0xFF] ^ t[n - 3][(crc >> 8) & 0xFF] ^ t[n - 4][crc & 0xFF];
    for (size_t j = 4; j < n; ++j) v ^= t[n - 1 - j][p[j]];
    return v;
}

// The checksum `crc` carried over sixteen zero bytes: times x^128.
inline uint32_t Carried16(uint32_t crc) {
    const auto& t = kChecksumTables.t;
    return t[15][crc >> 24] ^ t[14][(crc >> 16) & 0xFF] ^ t[13][(crc >> 8) & 0xFF] ^ t[12][crc & 0xFF];
}

// The checksum `crc` carried over a header's first 26 bytes read as zeros: times x^208, as sixteen
// zero bytes and ten.
inline uint32_t CarriedBy26(uint32_t crc) {
    const auto& t = kChecksumTables.t;
    const uint32_t v = Carried16(crc);
    return t[9][v >> 24] ^ t[8][(v >> 16) & 0xFF] ^ t[7][(v >> 8) & 0xFF] ^ t[6][v & 0xFF];
}

// Whether the sixteen bytes at `p` are those at `q`.
inline bool Same16(const uint8_t* p, const uint8_t* q) {
#if defined(__SSE2__)
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)))) == 0xFFFF;
#else
    return std::memcmp(p, q, 16) == 0;
#endif
}

// The carry-less product of two polynomials of degree below 32 by integer multiplies: each factor
// cut into four of every fourth bit, so that no column of a partial product sums to more than
// eight and its carries stay below the next bit kept.
constexpr uint64_t CarrylessProduct(uint32_t a, uint32_t b) {
    const uint64_t a0 = a & 0x11111111u, a1 = a & 0x22222222u, a2 = a & 0x44444444u, a3 = a & 0x88888888u;
    const uint64_t b0 = b & 0x11111111u, b1 = b & 0x22222222u, b2 = b & 0x44444444u, b3 = b & 0x88888888u;
    const uint64_t z0 = (a0 * b0) ^ (a1 * b3) ^ (a2 * b2) ^ (a3 * b1);
    const uint64_t z1 = (a0 * b1) ^ (a1 * b0) ^ (a2 * b3) ^ (a3 * b2);
    const uint64_t z2 = (a0 * b2) ^ (a1 * b1) ^ (a2 * b0) ^ (a3 * b3);
    const uint64_t z3 = (a0 * b3) ^ (a1 * b2) ^ (a2 * b1) ^ (a3 * b0);
    return (z0 & 0x1111111111111111u) | (z1 & 0x2222222222222222u) | (z2 & 0x4444444444444444u) |
           (z3 & 0x8888888888888888u);
}

// A polynomial of degree below 64 modulo the polynomial: its high half times x^32 by the tables.
constexpr uint32_t Reduced(uint64_t v) {
    const auto& t = kChecksumTables.t;
    const uint32_t high = uint32_t(v >> 32);
    return uint32_t(v) ^ t[0][high & 0xFF] ^ t[1][(high >> 8) & 0xFF] ^ t[2][(high >> 16) & 0xFF] ^ t[3][high >> 24];
}

constexpr uint32_t ProductModulo(uint32_t a, uint32_t b) { return Reduced(CarrylessProduct(a, b)); }

// x^(8 m) modulo the polynomial for m below 65,536 (the most a page spans): low[j] = x^(8 j),
// high[j] = x^(2048 j).
struct PowerTables {
    uint32_t low[256], high[256];
};
constexpr PowerTables MakePowerTables() {
    PowerTables p{};
    const auto timesX8 = [](uint32_t v) { return (v << 8) ^ kChecksumTables.t[0][v >> 24]; };
    p.low[0] = 1;
    for (int j = 1; j < 256; ++j) p.low[j] = timesX8(p.low[j - 1]);
    const uint32_t step = timesX8(p.low[255]);
    p.high[0] = 1;
    for (int j = 1; j < 256; ++j) p.high[j] = ProductModulo(p.high[j - 1], step);
    return p;
}
constexpr PowerTables kPowers = MakePowerTables();

// 1 / (x^(8 p) + 1) modulo the polynomial for periods p of 1 to 64 (x + 1 divides x^(8 p) + 1 and not
// the polynomial, whose terms are odd in number; its other factors none of these share): the sum of
// x^(8 p i) for i below n is then (x^(8 p n) + 1) times it, two products for a run of any length.
struct SeriesInverses {
    uint32_t v[65];
};
constexpr uint32_t InverseModulo(uint32_t a) {
    const auto degree = [](uint64_t v) { return 63 - __builtin_clzll(v); };
    const auto timesX = [](uint32_t v, int k) {
        for (int i = 0; i < k; ++i) v = (v & 0x80000000u) != 0 ? (v << 1) ^ kOggPolynomial : v << 1;
        return v;
    };
    // Euclid's steps, each remainder r kept with the s for which s a = r modulo the polynomial.
    uint64_t r0 = (uint64_t(1) << 32) | kOggPolynomial, r1 = a;
    uint32_t s0 = 0, s1 = 1;
    for (;;) {
        if (r1 == 1) return s1;
        if (r0 == 1) return s0;
        if (r0 == 0 || r1 == 0) return 0;  // (no inverse: never for these)
        if (degree(r0) < degree(r1)) std::swap(r0, r1), std::swap(s0, s1);
        const int k = degree(r0) - degree(r1);
        r0 ^= r1 << k, s0 ^= timesX(s1, k);
    }
}
constexpr SeriesInverses MakeSeriesInverses() {
    SeriesInverses s{};
    for (unsigned p = 1; p <= 64; ++p) s.v[p] = InverseModulo(PowerOfX(8 * p) ^ 1);
    return s;
}
constexpr SeriesInverses kSeriesInverses = MakeSeriesInverses();
constexpr bool SeriesInversesHold() {
    for (unsigned p = 1; p <= 64; ++p)
        if (ProductModulo(kSeriesInverses.v[p], PowerOfX(8 * p) ^ 1) != 1) return false;
    return true;
}
static_assert(SeriesInversesHold());

// A running block of 128 bits, kept apart from the registers.
struct WideMark {
    uint64_t low, high;
};

#ifdef OGG_PAGES_X86
__attribute__((target("pclmul"))) inline uint64_t MultipliedProduct(uint32_t a, uint32_t b) {
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b)), 0);
#if defined(__x86_64__)
    return uint64_t(_mm_cvtsi128_si64(product));
#else
    alignas(16) uint64_t out[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), product);
    return out[0];
#endif
}

// Running blocks every 64 bytes on from `block` (congruent to the bytes from the origin): `count` of
// them, the one before carried 512 bits (four blocks) on and the next four blocks summed into it,
// each carried to the end of the four. Left unfinished: a checksum is finished only where asked.
//
// Sixty-four bytes the same as the sixty-four before (capture patterns over and over, or zeros) add
// what those added: such blocks cost the carry of the mark alone, two marks at a time in two
// chains (each carried 1024 bits a step, by what two blocks add), so that neither waits on the other.
struct Block64 {
    __m128i q[4];
};
__attribute__((target("ssse3"))) inline Block64 Load64(const uint8_t* p) {
    Block64 b;
    for (int i = 0; i < 4; ++i) b.q[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    return b;
}
__attribute__((target("ssse3"))) inline bool SameAs(const uint8_t* p, const Block64& b) {
    const auto at = [p](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)); };
    const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(at(0), b.q[0]), _mm_cmpeq_epi8(at(1), b.q[1])),
                                       _mm_and_si128(_mm_cmpeq_epi8(at(2), b.q[2]), _mm_cmpeq_epi8(at(3), b.q[3])));
    return _mm_movemask_epi8(same) == 0xFFFF;
}
__attribute__((target("pclmul,ssse3"))) void FoldedMarks(WideMark* out, WideMark block, const uint8_t* p, size_t count) {
    __m128i s = _mm_set_epi64x(int64_t(block.high), int64_t(block.low));
    const __m128i k4 = FoldConstants<4>(), k3 = FoldConstants<3>(), k2 = FoldConstants<2>(), k1 = FoldConstants<1>();
    const auto store = [out](size_t i, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[i]), v); };
    __m128i added = _mm_setzero_si128();  // what the block before added (from the second block on)
    for (size_t i = 0; i < count;) {
        if (i > 0 && i + 2 <= count && std::memcmp(p, p - 64, 8) == 0) {
            const Block64 before = Load64(p - 64);
            if (SameAs(p, before) && SameAs(p + 64, before)) {
                const __m128i k8 = FoldConstants<8>();
                const __m128i twice = _mm_xor_si128(Fold(added, k4), added);  // what two such blocks add
                __m128i a = _mm_xor_si128(Fold(s, k4), added), b = _mm_xor_si128(Fold(s, k8), twice);
                store(i, a), store(i + 1, b);
                for (i += 2, p += 128; i + 2 <= count && SameAs(p, before) && SameAs(p + 64, before); i += 2, p += 128) {
                    a = _mm_xor_si128(Fold(a, k8), twice), b = _mm_xor_si128(Fold(b, k8), twice);
                    store(i, a), store(i + 1, b);
                }
                s = b;
                continue;
            }
        }
        const __m128i a = _mm_xor_si128(Fold(LoadBlock(p), k3), Fold(LoadBlock(p + 16), k2));
        const __m128i b = _mm_xor_si128(Fold(LoadBlock(p + 32), k1), LoadBlock(p + 48));
        added = _mm_xor_si128(a, b);
        s = _mm_xor_si128(Fold(s, k4), added);
        store(i, s);
        ++i, p += 64;
    }
}

// The checksum of the bytes a running block is congruent to.
__attribute__((target("pclmul,ssse3"))) uint32_t FinishedMark(const WideMark& mark) {
    return Finished(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&mark)));
}

// The checksum of the bytes up to `bytes + d` (d below 64), the running block `mark` being congruent to
// those up to `bytes`: the block carried over the d bytes plus those bytes as blocks ending where
// asked, each carried to the end, all at once (no chain of steps over them). The bytes read start
// up to fifteen before `bytes` (the first block's, masked off).
__attribute__((target("pclmul,ssse3"))) uint32_t FinishedAfter(const WideMark& mark, const uint8_t* bytes, size_t d) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&mark));
    if (d == 0) return Finished(s);
    s = Fold(s, _mm_set_epi64x(int64_t(kByteCarries.k[d][1]), int64_t(kByteCarries.k[d][0])));
    const uint8_t* const end = bytes + d;
    const size_t blocks = (d + 15) / 16, r = 16 * blocks - d;
    // The block reaching before `bytes`: its first r bytes zeroed (before the byte reversal).
    const uint8_t* first = end - 16 * blocks;
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepAfter + 16 - r));
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i masked =
        _mm_shuffle_epi8(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first)), keep), reverse);
    switch (blocks) {
        case 1:
            s = _mm_xor_si128(s, masked);
            break;
        case 2:
            s = _mm_xor_si128(_mm_xor_si128(s, Fold(masked, FoldConstants<1>())), LoadBlock(end - 16));
            break;
        case 3:
            s = _mm_xor_si128(_mm_xor_si128(s, Fold(masked, FoldConstants<2>())),
                              _mm_xor_si128(Fold(LoadBlock(end - 32), FoldConstants<1>()), LoadBlock(end - 16)));
            break;
        default:
            s = _mm_xor_si128(_mm_xor_si128(_mm_xor_si128(s, Fold(masked, FoldConstants<3>())),
                                            Fold(LoadBlock(end - 48), FoldConstants<2>())),
                              _mm_xor_si128(Fold(LoadBlock(end - 32), FoldConstants<1>()), LoadBlock(end - 16)));
            break;
    }
    return Finished(s);
}

// Candidates a few bytes apart, each tested by one carry-less multiply, none waiting on another.
// The candidates' checksums follow one another by a step (the one before, plus the bytes entering,
// times x^32 per word); written relative to the goal (Delta = checksum - goal), a candidate is a
// page when its Delta is zero. Delta after i + 1 words of a block is (Delta before the block plus
// the sum of word_j x^(-32 j)) times x^(32 (i + 1)), so Delta is zero exactly when that sum (a
// polynomial below 64 bits, unreduced) is a multiple of the polynomial. A polynomial U below 64
// bits is a multiple of P exactly when U times the inverse of P modulo x^64 has no bit at 32 or
// above below 64 (the quotient is then that product itself), and that test is linear in U: each
// word is multiplied once by a constant of its place in the block, the results are summed in
// order, and a candidate is a page where the running sum is zero.

constexpr uint64_t kFullPolynomial = (uint64_t(1) << 32) | kOggPolynomial;

// The low 64 bits of the carry-less product.
constexpr uint64_t CarrylessLow64(uint64_t a, uint64_t b) {
    uint64_t r = 0;
    for (int i = 0; i < 64; ++i)
        if (((b >> i) & 1) != 0) r ^= a << i;
    return r;
}

// 1 / P modulo x^64 (P's constant term is 1, so it has one).
constexpr uint64_t InverseOfPolynomial() {
    uint64_t q = 1;
    for (int i = 1; i < 64; ++i)
        if (((CarrylessLow64(q, kFullPolynomial) >> i) & 1) != 0) q ^= uint64_t(1) << i;
    return q;
}
constexpr uint64_t kInverse = InverseOfPolynomial();
static_assert(CarrylessLow64(kInverse, kFullPolynomial) == 1);

// The test's value of U (below 64 bits): zero exactly when P divides U; one-to-one on residues.
constexpr uint32_t Divided(uint64_t u) { return uint32_t(CarrylessLow64(u, kInverse) >> 32); }

// The words of a block of candidates' entering bytes: 64 words, 256 bytes.
constexpr size_t kBlockWords = 64;

struct DividedBlock {
    uint64_t d[kBlockWords];          // word j's constant: x^(-32 j) times 1 / P, modulo x^64
    uint64_t upTo[kBlockWords];       // the sum of the constants of words 0 to j
    uint32_t back[4][256];            // from the running sum's test value to Delta at the block's end
    uint32_t ahead[4][256];           // the same to the test value of that Delta
    uint32_t xMinus32[5];             // x^(-32 m) modulo P
};
constexpr DividedBlock MakeDividedBlock() {
    DividedBlock b{};
    // x^-1 = (P - 1) / x, as P = x A + 1.
    constexpr uint32_t xInverse = uint32_t((kFullPolynomial ^ 1) >> 1);
    uint32_t xm32 = 1;
    for (int i = 0; i < 32; ++i) xm32 = ProductModulo(xm32, xInverse);
    b.xMinus32[0] = 1;
    for (int m = 1; m < 5; ++m) b.xMinus32[m] = ProductModulo(b.xMinus32[m - 1], xm32);
    uint32_t r = 1;
    for (size_t j = 0; j < kBlockWords; ++j, r = ProductModulo(r, xm32)) b.d[j] = CarrylessLow64(r, kInverse);
    for (size_t j = 0; j < kBlockWords; ++j) b.upTo[j] = b.d[j] ^ (j > 0 ? b.upTo[j - 1] : 0);
    // The test value's inverse on residues, by elimination: rows (value, residue) for x^i.
    uint32_t value[32] = {}, residue[32] = {};
    for (int i = 0; i < 32; ++i) value[i] = Divided(uint64_t(1) << i), residue[i] = uint32_t(1) << i;
    for (int bit = 0; bit < 32; ++bit) {
        int pivot = bit;
        while (((value[pivot] >> bit) & 1) == 0) ++pivot;
        std::swap(value[pivot], value[bit]), std::swap(residue[pivot], residue[bit]);
        for (int i = 0; i < 32; ++i)
            if (i != bit && ((value[i] >> bit) & 1) != 0) value[i] ^= value[bit], residue[i] ^= residue[bit];
    }
    // Delta at the block's end: the residue times x^(32 words), modulo P.
    const uint32_t carry = PowerOfX(32 * kBlockWords);
    uint32_t column[32] = {};
    for (int i = 0; i < 32; ++i) column[i] = ProductModulo(residue[i], carry);
    for (int q = 0; q < 4; ++q)
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t out = 0;
            for (int i = 0; i < 8; ++i)
                if (((v >> i) & 1) != 0) out ^= column[8 * q + i];
            b.back[q][v] = out;
            uint32_t tested = 0;
            for (int i = 0; i < 8; ++i)
                if (((v >> i) & 1) != 0) tested ^= Divided(column[8 * q + i]);
            b.ahead[q][v] = tested;
        }
    return b;
}
constexpr DividedBlock kDivided = MakeDividedBlock();
static_assert(ProductModulo(kDivided.xMinus32[1], PowerOfX(32)) == 1);

inline uint32_t BackToDelta(uint32_t y) {
    const auto& t = kDivided.back;
    return t[0][y & 0xFF] ^ t[1][(y >> 8) & 0xFF] ^ t[2][(y >> 16) & 0xFF] ^ t[3][y >> 24];
}

// Group `g` of four words (`a` words 0 and 1, `b` words 2 and 3, each alone in a half) into the
// running sum, the sums at the candidates' ends kept in `least` as their least.
template <size_t words>
__attribute__((target("pclmul,sse4.1"), always_inline)) inline void DividedGroup(size_t g, __m128i a, __m128i b,
                                                                                __m128i& sum, __m128i& least) {
    const __m128i d01 = _mm_load_si128(reinterpret_cast<const __m128i*>(&kDivided.d[4 * g]));
    const __m128i d23 = _mm_load_si128(reinterpret_cast<const __m128i*>(&kDivided.d[4 * g + 2]));
    const __m128i x0 = _mm_xor_si128(sum, _mm_clmulepi64_si128(a, d01, 0x00));
    const __m128i x1 = _mm_xor_si128(x0, _mm_clmulepi64_si128(a, d01, 0x11));
    const __m128i x2 = _mm_xor_si128(x1, _mm_clmulepi64_si128(b, d23, 0x00));
    const __m128i x3 = _mm_xor_si128(x2, _mm_clmulepi64_si128(b, d23, 0x11));
    if constexpr (words == 1)
        least = _mm_min_epu32(least, _mm_min_epu32(_mm_min_epu32(x0, x1), _mm_min_epu32(x2, x3)));
    else if constexpr (words == 2)
        least = _mm_min_epu32(least, _mm_min_epu32(x1, x3));
    else
        least = _mm_min_epu32(least, x3);
    sum = x3;
}

// One block of candidates `words` words apart (1, 2 or 4: periods of 4, 8 and 16 bytes) whose
// entering bytes are the 256 at `e`, `nu` added to the first word of each candidate's step:
// `delta` (Delta before the block) becomes Delta after it; true when some candidate's is zero.
// The running sum is kept in the second 32 bits of each product's register (the others are
// never read), and a zero among the sums at the candidates' ends is found as their least.
//
// Not `whole`: the same over the first `count` words alone (the candidates a run leaves short of
// a block), the words past them read as zeros: whether a candidate among them is a page (`delta`
// is left: no candidate after them shares their header). Only the groups of four words holding
// them are read.
template <size_t words, bool whole>
__attribute__((target("pclmul,ssse3,sse4.1"), always_inline)) inline bool DividedBody(uint32_t& delta, const uint8_t* e,
                                                                                   uint32_t nu, size_t count) {
    // Words 0 and 1 of sixteen bytes, byte-reversed, each alone in a half; words 2 and 3 so.
    const __m128i lowWords = _mm_setr_epi8(3, 2, 1, 0, -1, -1, -1, -1, 7, 6, 5, 4, -1, -1, -1, -1);
    const __m128i highWords = _mm_setr_epi8(11, 10, 9, 8, -1, -1, -1, -1, 15, 14, 13, 12, -1, -1, -1, -1);
    const __m128i nuLow = words == 1 ? _mm_set_epi32(0, int(nu), 0, int(nu)) : _mm_set_epi32(0, 0, 0, int(nu));
    const __m128i nuHigh = words == 4 ? _mm_setzero_si128() : nuLow;
    __m128i sum = _mm_clmulepi64_si128(_mm_cvtsi32_si128(int(delta)), _mm_set_epi64x(0, int64_t(kInverse)), 0x00);
    __m128i least = _mm_set1_epi32(-1);
    if constexpr (whole) {
#pragma GCC unroll 4
        for (size_t g = 0; g < kBlockWords / 4; ++g) {
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 16 * g));
            const __m128i a = _mm_xor_si128(_mm_shuffle_epi8(raw, lowWords), nuLow);
            const __m128i b = _mm_xor_si128(_mm_shuffle_epi8(raw, highWords), nuHigh);
            DividedGroup<words>(g, a, b, sum, least);
        }
        delta = BackToDelta(uint32_t(_mm_extract_epi32(sum, 1)));
    } else {
        // Each half's word number (for the mask of the words kept), four on a group.
        const __m128i kept = _mm_set1_epi32(int(count)), four = _mm_set1_epi32(4);
        __m128i lowIndex = _mm_set_epi32(1, 1, 0, 0), highIndex = _mm_set_epi32(3, 3, 2, 2);
        for (size_t g = 0; 4 * g < count; ++g) {
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 16 * g));
            const __m128i a =
                _mm_and_si128(_mm_xor_si128(_mm_shuffle_epi8(raw, lowWords), nuLow), _mm_cmpgt_epi32(kept, lowIndex));
            const __m128i b =
                _mm_and_si128(_mm_xor_si128(_mm_shuffle_epi8(raw, highWords), nuHigh), _mm_cmpgt_epi32(kept, highIndex));
            lowIndex = _mm_add_epi32(lowIndex, four), highIndex = _mm_add_epi32(highIndex, four);
            // (Past the words kept the sums stay the last candidate's: a zero there is its own.)
            DividedGroup<words>(g, a, b, sum, least);
        }
    }
    return _mm_extract_epi32(least, 1) == 0;
}
// Where the 256 entering bytes of a block of candidates four bytes apart are one word over and
// over (a run of capture patterns, or of zeros), every block of that word gives the same running
// sums, each added to the one before the block: they are made once (`RepeatedBlockSums`, for the
// word with `nu` added), and a block of them is then tested by compares alone.
__attribute__((target("pclmul,sse4.1"))) void RepeatedBlockSums(uint32_t word, uint32_t* sums) {
    const __m128i w = _mm_cvtsi32_si128(int(word));
    for (size_t i = 0; i < kBlockWords; ++i)
        sums[i] = uint32_t(_mm_extract_epi32(
            _mm_clmulepi64_si128(w, _mm_set_epi64x(0, int64_t(kDivided.upTo[i])), 0x00), 1));
}
// Whether the 256 bytes at `e` are their first four over and over.
__attribute__((target("sse4.1"))) inline bool RepeatedWord(const uint8_t* e) {
    if (std::memcmp(e, e + 4, 4) != 0) return false;
    const __m128i word = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e)), 0);
    __m128i differ = _mm_setzero_si128();
    for (size_t g = 0; g < kBlockWords / 4; ++g)
        differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 16 * g)), word));
    return _mm_testz_si128(differ, differ) != 0;
}
// Blocks from `e` on (at most `most`, the first one word over and over, those after it the same
// word), as long as they are: the number passed with no page in them; `hit` when the block after
// those has one. `delta` becomes Delta before that block. From one block to the next the test
// value is carried by the tables alone (`ahead`), the compares of each block waiting on nothing else.
__attribute__((target("pclmul,sse4.1"))) size_t RepeatedBlocks(uint32_t& delta, const uint8_t* e, size_t most,
                                                              const uint32_t* sums, bool& hit) {
    const auto& t = kDivided.ahead;
    uint32_t start = uint32_t(_mm_extract_epi32(
        _mm_clmulepi64_si128(_mm_cvtsi32_si128(int(delta)), _mm_set_epi64x(0, int64_t(kInverse)), 0x00), 1));
    uint32_t first, end = 0;
    std::memcpy(&first, e, 4);
    size_t b = 0;
    hit = false;
    for (; b < most; ++b) {
        const uint8_t* block = e + 256 * b;
        if (b > 0) {
            uint32_t w;
            std::memcpy(&w, block, 4);
            if (w != first || !RepeatedWord(block)) break;
        }
        const __m128i s = _mm_set1_epi32(int(start));
        __m128i least = _mm_set1_epi32(-1);
        for (size_t g = 0; g < kBlockWords / 4; ++g)
            least = _mm_min_epu32(least, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * g)), s));
        least = _mm_min_epu32(least, _mm_shuffle_epi32(least, 0x4E));
        least = _mm_min_epu32(least, _mm_shuffle_epi32(least, 0xB1));
        if (_mm_cvtsi128_si32(least) == 0) {
            hit = true;
            break;
        }
        end = start ^ sums[kBlockWords - 1];
        start = t[0][end & 0xFF] ^ t[1][(end >> 8) & 0xFF] ^ t[2][(end >> 16) & 0xFF] ^ t[3][end >> 24];
    }
    if (b > 0) delta = BackToDelta(end);
    return b;
}

template <size_t words>
__attribute__((target("pclmul,ssse3,sse4.1"))) bool DividedPartHits(uint32_t delta, const uint8_t* e, uint32_t nu,
                                                                   size_t count) {
    return DividedBody<words, false>(delta, e, nu, count);
}
template <size_t words>
__attribute__((target("avx,pclmul,ssse3,sse4.1"))) bool DividedPartHitsAvx(uint32_t delta, const uint8_t* e, uint32_t nu,
                                                                          size_t count) {
    return DividedBody<words, false>(delta, e, nu, count);
}
template <size_t words>
__attribute__((target("pclmul,ssse3,sse4.1"))) bool DividedBlockHits(uint32_t& delta, const uint8_t* e, uint32_t nu) {
    return DividedBody<words, true>(delta, e, nu, kBlockWords);
}
// The same in the shorter encoding of processors with AVX (no copies of registers kept).
template <size_t words>
__attribute__((target("avx,pclmul,ssse3,sse4.1"))) bool DividedBlockHitsAvx(uint32_t& delta, const uint8_t* e,
                                                                            uint32_t nu) {
    return DividedBody<words, true>(delta, e, nu, kBlockWords);
}

// The checksums of the bytes from the origin to each of `count` places (`ends`, from the origin),
// the marks made as far as the farthest, into `sums`: all at once, each with the same work (the mark
// before it carried over the bytes since, and the four blocks ending at it with the bytes before
// the mark masked off), none waiting on another. Places less than 64 bytes past the origin are
// left as they are (for `RunningAt`).
alignas(16) constexpr uint8_t kKeepLast[128] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// v times x^(8 e) (e below 65,536), congruent and below 96 bits.
__attribute__((target("pclmul"), always_inline)) inline __m128i CarriedUnreduced(uint32_t v, size_t e) {
    const __m128i high = _mm_clmulepi64_si128(_mm_cvtsi32_si128(int(v)), _mm_cvtsi32_si128(int(kPowers.high[e >> 8])), 0x00);
    return _mm_clmulepi64_si128(high, _mm_cvtsi32_si128(int(kPowers.low[e & 0xFF])), 0x00);
}
// Each with its candidate's head summed in before it is finished, left unreduced: the running
// checksum at its start `running[i]` times x^(8 (m[i] + 26)) and its checksum field `fields[i]` (as
// a polynomial) times x^(8 (m[i] + 4)), each as x^(2048 (e / 256)) times x^(8 (e % 256)), products
// below 96 bits (no table step between them).
__attribute__((target("pclmul,ssse3"))) void FinishedAtMany(const WideMark* marks, const uint8_t* origin,
                                                           const size_t* ends, const uint32_t* running,
                                                           const uint32_t* fields, const size_t* m, size_t count,
                                                           uint32_t* sums) {
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (size_t i = 0; i < count; ++i) {
        const size_t j = ends[i] >> 6, d = ends[i] & 63;
        const uint8_t* const bytes = origin + 64 * j;
        if (64 * j + d < 64) continue;
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&marks[j]));
        s = Fold(s, _mm_set_epi64x(int64_t(kByteCarries.k[d][1]), int64_t(kByteCarries.k[d][0])));
        const uint8_t* const first = bytes + d - 64;
        __m128i b[4];
        for (int q = 0; q < 4; ++q) {
            const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepLast + d + 16 * q));
            b[q] = _mm_shuffle_epi8(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 16 * q)), keep),
                                    reverse);
        }
        s = _mm_xor_si128(_mm_xor_si128(_mm_xor_si128(s, Fold(b[0], FoldConstants<3>())), Fold(b[1], FoldConstants<2>())),
                          _mm_xor_si128(Fold(b[2], FoldConstants<1>()), b[3]));
        s = _mm_xor_si128(s, _mm_xor_si128(CarriedUnreduced(running[i], m[i] + 26), CarriedUnreduced(fields[i], m[i] + 4)));
        sums[i] = Finished(s);
    }
}

#endif

// The sum of `n` lacing values.
inline size_t SumOf(const uint8_t* p, size_t n) {
    size_t sum = 0, i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        // The last values short of sixteen as the sixteen ending with them, the first of those
        // masked off (no loop whose length changes from one candidate to the next).
        alignas(16) static constexpr uint8_t kLast[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                                          0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const size_t rest = n % 16;
        const __m128i last = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLast + rest)));
        __m128i acc = _mm_sad_epu8(last, _mm_setzero_si128());
        for (; i + 16 <= n; i += 16)
            acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)),
                                                  _mm_setzero_si128()));
        alignas(16) uint64_t halves[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(halves), acc);
        return size_t(halves[0] + halves[1]);
    }
#endif
    for (; i < n; ++i) sum += p[i];
    return sum;
}

// Where bytes from `from` on stop repeating every `period` bytes: the first i with p[i] != p[i +
// period], or where the bytes end (i + period = n).
inline size_t RepeatsUntil(const uint8_t* p, size_t n, size_t from, size_t period) {
    size_t i = from;
#if defined(__SSE2__)
    for (; i + period + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + period));
        const unsigned differ = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & 0xFFFF;
        if (differ != 0) return i + size_t(__builtin_ctz(differ));
    }
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; i + period + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, p + i, 8);
        std::memcpy(&b, p + i + period, 8);
        if (a != b) return i + size_t(__builtin_ctzll(a ^ b) / 8);
    }
#endif
    while (i + period < n && p[i] == p[i + period]) ++i;
    return i;
}

#ifdef OGG_PAGES_X86
// The same sixty-four bytes a turn where the processor has 256-bit integer registers (a run of
// capture patterns is read so once for all its candidates, as long as the page they claim).
// Where the period divides 32, the bytes past the first 32 are compared with those 32 alone (one
// load for 32 bytes, not two): all of them repeating up to j, every byte before j - period is the
// one a period on.
__attribute__((target("avx2"))) size_t WideRepeatsUntil(const uint8_t* p, size_t n, size_t from, size_t period) {
    size_t i = from;
    if (32 % period == 0 && i + 32 + period <= n) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + period));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(first, next)) == -1) {
            size_t j = i + 32;
            for (; j + 64 <= n; j += 64) {
                const __m256i* a = reinterpret_cast<const __m256i*>(p + j);
                const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(a), first),
                                                      _mm256_cmpeq_epi8(_mm256_loadu_si256(a + 1), first));
                if (_mm256_movemask_epi8(same) != -1) break;
            }
            i = j - period;
        }
    }
    for (; i + period + 64 <= n; i += 64) {
        const __m256i* a = reinterpret_cast<const __m256i*>(p + i);
        const __m256i* b = reinterpret_cast<const __m256i*>(p + i + period);
        const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(a), _mm256_loadu_si256(b)),
                                              _mm256_cmpeq_epi8(_mm256_loadu_si256(a + 1), _mm256_loadu_si256(b + 1)));
        if (_mm256_movemask_epi8(same) != -1) break;
    }
    return RepeatsUntil(p, n, i, period);
}

// `RepeatedBlocks` where the processor has 256-bit integer registers: each block's bytes and the
// sums compared with its test value in 256-bit compares, the sums kept in eight registers for all
// the blocks (the blocks' turns then wait on the tables' step alone).
__attribute__((target("avx2,pclmul,sse4.1"))) size_t WideRepeatedBlocks(uint32_t& delta, const uint8_t* e, size_t most,
                                                                      const uint32_t* sums, bool& hit) {
    const auto& t = kDivided.ahead;
    uint32_t start = uint32_t(_mm_extract_epi32(
        _mm_clmulepi64_si128(_mm_cvtsi32_si128(int(delta)), _mm_set_epi64x(0, int64_t(kInverse)), 0x00), 1));
    uint32_t first;
    std::memcpy(&first, e, 4);
    const __m256i word = _mm256_set1_epi32(int(first));
    __m256i s[kBlockWords / 8];
    for (size_t g = 0; g < kBlockWords / 8; ++g) s[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + 8 * g));
    const uint32_t last = sums[kBlockWords - 1];
    uint32_t end = 0;
    size_t b = 0;
    hit = false;
    for (; b < most; ++b) {
        if (b > 0) {
            // The block's bytes compared with the word (the turn's chain does not wait on them).
            const __m256i* block = reinterpret_cast<const __m256i*>(e + kBlockWords * 4 * b);
            __m256i d = _mm256_setzero_si256();
            for (int i = 0; i < 8; ++i) d = _mm256_or_si256(d, _mm256_xor_si256(_mm256_loadu_si256(block + i), word));
            if (!_mm256_testz_si256(d, d)) break;
        }
        const __m256i v = _mm256_set1_epi32(int(start));
        const __m256i any = _mm256_or_si256(
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi32(s[0], v), _mm256_cmpeq_epi32(s[1], v)),
                            _mm256_or_si256(_mm256_cmpeq_epi32(s[2], v), _mm256_cmpeq_epi32(s[3], v))),
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi32(s[4], v), _mm256_cmpeq_epi32(s[5], v)),
                            _mm256_or_si256(_mm256_cmpeq_epi32(s[6], v), _mm256_cmpeq_epi32(s[7], v))));
        if (!_mm256_testz_si256(any, any)) {
            hit = true;
            break;
        }
        end = start ^ last;
        start = t[0][end & 0xFF] ^ t[1][(end >> 8) & 0xFF] ^ t[2][(end >> 16) & 0xFF] ^ t[3][end >> 24];
    }
    if (b > 0) delta = BackToDelta(end);
    return b;
}
#endif

// x / d and x % d, by a shift and a mask where d is a power of two (periods and marks mostly are;
// a division takes tens of cycles, several of them for every candidate).
inline size_t Quotient(size_t x, size_t d) { return (d & (d - 1)) == 0 ? x >> __builtin_ctzll(d) : x / d; }
inline size_t Remainder(size_t x, size_t d) { return (d & (d - 1)) == 0 ? x & (d - 1) : x % d; }

// Candidate pages of a run of bytes: the checksums of their ranges without reading them again, and
// what a run of capture patterns repeating every few bytes says about the candidates in it.
class Candidates {
public:
    Candidates(const uint8_t* p, size_t n) : p_(p), n_(n) {
#ifdef OGG_PAGES_X86
        const Processor has = Has();
        multiplies_ = has.multiplies;
        mark_ = multiplies_ ? 64 : 16;
        const Extras extras = HasExtras();
        divided_ = !multiplies_ || !extras.sse41 ? 0 : extras.avx ? 2 : 1;
        wideCompares_ = extras.avx2;
        quietKnown_ = has.wide;
#endif
    }

    // Whether a candidate at `at` of `length` bytes overlaps the bytes of candidates found false
    // since the last one checked by its bytes: then its checksum is taken from the running ones (a
    // candidate there whose bytes were summed again would pay for the same bytes every few bytes).
    bool Covered(size_t at, size_t length) const {
        return covering_ && at < coveredUntil_ && length > kReadAtOnce;
    }
    // A candidate checked by its bytes (or as repeating ones) was false: those after it that overlap
    // it are checked by the running checksums, which start at the first candidate asking, or go on.
    void FalseByItsBytes(size_t at, size_t length) {
        if (length <= kReadAtOnce) return;
        if (!covering_) coveredUntil_ = 0;
        covering_ = true;
        coveredUntil_ = std::max(coveredUntil_, at + length);
    }
    void False(size_t at, size_t length) { coveredUntil_ = std::max(coveredUntil_, at + length); }

    // The checksum of the candidate at `at` (at least 27 bytes, all present), its checksum field
    // read as zeros, from the running checksums.
    uint32_t ZeroedSum(size_t at, size_t length) {
        // Marks short of the candidate would be carried over bytes no candidate asks about (a run
        // passed over): they start again at it; so they do past a bound, and stay few (a reading in
        // memory is one run of candidates).
        if (!started_ || at >= origin_ + mark_ * Marks() || Marks() > kMostMarks) Start(at);
        const uint32_t field = StepUpdate(0, p_ + at + 22, 4);
        // Candidates asked in turn a few bytes apart (those whose headers a run ends inside): the
        // running checksum at one carried on from the one before by a step of the tables.
        const uint32_t running = headAt_ < at && at - headAt_ <= 16 ? StepUpdate(headRunning_, p_ + headAt_, at - headAt_)
                                                                   : RunningAt(at);
        headAt_ = at, headRunning_ = running;
        const uint32_t head = CarriedBy26(running) ^ field;
        return RunningAt(at + length) ^ Product(head, Power(length - 26));
    }


    // The checksum (its field read as zeros) of a candidate at `at` of `length` bytes when all its
    // bytes repeat every few bytes (a capture pattern over and over): that of its first `period`
    // bytes times the sum of x^(8 period i) over its whole repeats (`SeriesInverses`); false when
    // they do not repeat.
    bool RepeatingSum(size_t at, size_t length, uint32_t& sum) {
        inRun_ = false;
        if (length <= kReadAtOnce) return false;
        const size_t period = NextCapture(at, std::min(n_, at + kMostPeriod + 4)) - at;
        if (at + period >= n_) return false;
        if (at + period + 16 > n_ || std::memcmp(p_ + at, p_ + at + period, 16) != 0) return false;
        if (RunEnd(at, period) < at + length) {
            inRun_ = true;
            return false;
        }
        const uint32_t once = TableUpdate(0, p_ + at, period);
        const size_t repeats = Quotient(length, period);
        static_assert(kMostPeriod <= 64);
        const uint32_t series = Product(Power(period * repeats) ^ 1, kSeriesInverses.v[period]);
        const uint32_t whole = TableUpdate(Product(once, series), p_ + at, Remainder(length, period));
        sum = whole ^ Product(StepUpdate(0, p_ + at + 22, 4), Power(length - 26));
        return true;
    }

    // Whether the candidate last asked of `RepeatingSum` lies in a run of capture patterns a few bytes
    // apart that ends inside its page: the captures after it claim its bytes again, so its checksum
    // is best taken from the running checksums, which theirs are taken from (a reading that begins
    // among a run's last captures would otherwise sum a page's bytes by themselves and mark them
    // again).
    bool InRun() const { return inRun_; }
    // Whether a page's quietness is found as its bytes are summed (`CheckedSum`).
    bool QuietKnown() const { return quietKnown_; }

    // What follows a false candidate at `at` (its header `header` bytes, its page `length`, its
    // checksum `sum`): where capture patterns repeat every `period` bytes, the candidates there
    // whose bytes are the same as this one's are as false, and those whose headers are the same
    // (the same length claimed) differ from the one before by a few bytes at each end: each
    // checksum follows from the one before it in a step of those bytes.
    struct Next {
        enum Kind { kFrom, kPage, kBytesEnd } kind;
        size_t at;
        size_t length = 0;  // a page's, where it is not the false candidate's
    };
    Next AfterFalse(size_t at, size_t header, size_t length, uint32_t sum) {
        const size_t next = NextCapture(at, n_);
        if (next >= n_) return {Next::kFrom, n_ >= 3 ? std::max(at + 1, n_ - 3) : at + 1};
        const size_t period = next - at;
        if (period > kMostPeriod) return {Next::kFrom, at + period};
        // Bytes [at, end) repeat every `period` bytes: a byte there is the one `period` before it.
        const size_t end = RunEnd(at, period);
        if (at + period + header > end) {
            // Each capture after this one claims a page of its own length (a reading that began
            // among a run's last captures): they are taken together, as those after the captures
            // sharing a header are.
            if (at + period + 4 <= runUntil_) return RunEnds(at + period, period);
            return {Next::kFrom, at + period};
        }
        // The only capture pattern in [at, at + period) is at `at`, so those before end - 3 are at
        // at + k period; the k-th holds this one's header up to `lastHeader`, its whole page up to
        // `lastSame`.
        const size_t lastSame = end >= at + length ? Quotient(end - length - at, period) : 0;
        // (Pages no longer than the period do not overlap: those past `lastSame` are left to the search.)
        const size_t lastHeader = period < length ? Quotient(end - header - at, period) : lastSame;
        const uint8_t* field = p_ + at + 22;
        const uint32_t fieldPart = Product(StepUpdate(0, field, 4), Power(length - 26));
        const uint32_t goal = Le32(field) ^ fieldPart;
        // The first `period` bytes of each page, times x^(8 (length - period)): what leaves each step.
        const uint32_t leaving = Product(TableUpdate(0, p_ + at, period), Power(length - period));
        uint32_t crc = sum ^ fieldPart;  // the checksum of the candidate's bytes as they are
        size_t k = lastSame + 1;
#ifdef OGG_PAGES_X86
        if (divided_ != 0 && (period == 4 || period == 8 || period == 16)) {
            // Blocks of candidates, each by one multiply a word (`DividedBlockHits`); a block with
            // a page in it is stepped again one candidate at a time, to find the first.
            const size_t words = period / 4, perBlock = kBlockWords / words;
            const uint32_t nu = goal ^ leaving ^ Product(goal, kDivided.xMinus32[words]);
            const size_t lastWhole = std::min(lastHeader, Quotient(n_ - length - at, period));  // pages in the bytes
            uint32_t delta = crc ^ goal;
            for (; k + perBlock - 1 <= lastWhole;) {
                const uint8_t* e = p_ + at + (k - 1) * period + length;
                uint32_t before = delta;
                bool hit;
                if (words == 1 && RepeatedWord(e)) {
                    const uint32_t word = (uint32_t(e[0]) << 24 | uint32_t(e[1]) << 16 | uint32_t(e[2]) << 8 | e[3]) ^ nu;
                    // The last four words asked kept (a run of capture patterns may enter in any of its four places).
                    size_t slot = 0;
                    while (slot < repeatedKnown_ && repeatedWord_[slot] != word) ++slot;
                    if (slot == repeatedKnown_) {
                        slot = repeatedKnown_ < 4 ? repeatedKnown_++ : (repeatedOldest_++ & 3);
                        RepeatedBlockSums(word, repeatedSums_[slot]), repeatedWord_[slot] = word;
                    }
                    const size_t most = (lastWhole + 1 - k) / perBlock;
                    const size_t passed = wideCompares_ ? WideRepeatedBlocks(delta, e, most, repeatedSums_[slot], hit)
                                                        : RepeatedBlocks(delta, e, most, repeatedSums_[slot], hit);
                    k += passed * perBlock;
                    if (!hit) continue;
                    e = p_ + at + (k - 1) * period + length, before = delta;
                } else {
                    hit = divided_ == 2 ? (words == 1   ? DividedBlockHitsAvx<1>(delta, e, nu)
                                           : words == 2 ? DividedBlockHitsAvx<2>(delta, e, nu)
                                                        : DividedBlockHitsAvx<4>(delta, e, nu))
                                        : (words == 1   ? DividedBlockHits<1>(delta, e, nu)
                                           : words == 2 ? DividedBlockHits<2>(delta, e, nu)
                                                        : DividedBlockHits<4>(delta, e, nu));
                }
                if (hit) {
                    uint32_t c = before ^ goal;
                    for (size_t q = 0; q < perBlock; ++q) {
                        c = StepUpdate(c ^ leaving, e + q * period, period);
                        if (c == goal) return {Next::kPage, at + (k + q) * period};
                    }
                    delta = c ^ goal;
                }
                k += perBlock;
            }
            // The candidates left short of a block in a part of one, where its groups of words are
            // in the bytes (past them the reading ends with no step: none after them shares the
            // header, or has its page in the bytes).
            if (k <= lastWhole) {
                const uint8_t* e = p_ + at + (k - 1) * period + length;
                const size_t left = lastWhole + 1 - k, count = left * words;
                if (e + 16 * ((count + 3) / 4) <= p_ + n_) {
                    const bool hit = divided_ == 2 ? (words == 1   ? DividedPartHitsAvx<1>(delta, e, nu, count)
                                                      : words == 2 ? DividedPartHitsAvx<2>(delta, e, nu, count)
                                                                   : DividedPartHitsAvx<4>(delta, e, nu, count))
                                                   : (words == 1   ? DividedPartHits<1>(delta, e, nu, count)
                                                      : words == 2 ? DividedPartHits<2>(delta, e, nu, count)
                                                                   : DividedPartHits<4>(delta, e, nu, count));
                    if (hit) {
                        uint32_t c = delta ^ goal;
                        for (size_t q = 0; q < left; ++q) {
                            c = StepUpdate(c ^ leaving, e + q * period, period);
                            if (c == goal) return {Next::kPage, at + (k + q) * period};
                        }
                    }
                    k = lastWhole + 1;
                }
            }
            crc = delta ^ goal;
        }
#endif
        if ((period == 4 || period == 8 || period == 16) &&
            k + 16 / period - 1 <= std::min(lastHeader, Quotient(n_ - length - at, period))) {
            // Sixteen entering bytes a step, in one step of the tables whose partial sums are the
            // checksums of the candidates on the way, each times x^(8 (16 - the bytes it took)):
            // compared with the goal as far carried on, and what left on the way.
            const size_t perStep = 16 / period;
            uint32_t goals[4] = {}, left = 0;
            for (size_t q = 1; q <= perStep; ++q) {
                left ^= Product(leaving, kPowers.low[16 - period * (q - 1)]);
                goals[q - 1] = Product(goal, kPowers.low[16 - period * q]) ^ left;
            }
            // The goal of each partial sum a candidate's checksum ends at (partial i takes 4 (i + 1)
            // bytes); the others are never compared.
            uint32_t goalAt[4] = {};
            for (size_t i = 0; i < 4; ++i)
                if ((4 * (i + 1)) % period == 0) goalAt[i] = goals[4 * (i + 1) / period - 1];
            const bool everyQuarter = period == 4, everyHalf = period <= 8;
            const auto& t = kChecksumTables.t;
            const size_t lastWhole = std::min(lastHeader, Quotient(n_ - length - at, period));  // pages in the bytes
            for (; k + perStep - 1 <= lastWhole; k += perStep) {
                const uint8_t* e = p_ + at + (k - 1) * period + length;
                // The first eight entering bytes in one load, taken apart by shifts, the other
                // eight a load each: the step's sixteen table loads and its shifts share the
                // processor's ports best so (all by loads, or all by shifts, runs slower).
                const uint64_t lo = Le64(e);
                const auto b = [](uint64_t v, int i) { return unsigned(v >> (8 * i)) & 0xFFu; };
                const uint32_t g1 = t[11][b(lo, 4)] ^ t[10][b(lo, 5)] ^ t[9][b(lo, 6)] ^ t[8][b(lo, 7)];
                const uint32_t g2 = t[7][e[8]] ^ t[6][e[9]] ^ t[5][e[10]] ^ t[4][e[11]];
                const uint32_t g3 = t[3][e[12]] ^ t[2][e[13]] ^ t[1][e[14]] ^ t[0][e[15]];
                const uint32_t x = crc ^ __builtin_bswap32(uint32_t(lo));
                const uint32_t p0 = t[15][x >> 24] ^ t[14][(x >> 16) & 0xFF] ^ t[13][(x >> 8) & 0xFF] ^ t[12][x & 0xFF];
                const uint32_t p1 = p0 ^ g1, p2 = p1 ^ g2, p3 = p0 ^ (g1 ^ g2 ^ g3);
                const bool hit = (everyQuarter && p0 == goalAt[0]) | (everyHalf && p1 == goalAt[1]) |
                                 (everyQuarter && p2 == goalAt[2]) | (p3 == goalAt[3]);
                if (hit) {
                    const uint32_t partial[4] = {p0, p1, p2, p3};
                    for (size_t q = 1; q <= perStep; ++q)
                        if (partial[q * period / 4 - 1] == goals[q - 1]) return {Next::kPage, at + (k + q - 1) * period};
                }
                crc = p3 ^ left;
            }
        }
        for (; k <= lastHeader; ++k) {
            const size_t candidate = at + k * period;
            if (candidate + length > n_) return {Next::kBytesEnd, candidate};
            const uint8_t* entering = p_ + candidate + length - period;
            crc = period <= 16 ? StepUpdate(crc ^ leaving, entering, period)
                               : TableUpdate(crc ^ leaving, entering, period);
            if (crc == goal) return {Next::kPage, candidate};
        }
        False(at + (k - 1) * period, length);
        // The captures after these, up to the run's end: their headers reach past it.
        const size_t from = at + k * period;
        if (from + 4 <= runUntil_) return RunEnds(from, period);
        return {Next::kFrom, std::min(from, end - 3)};
    }

private:
    // The capture patterns of the run from `q` on (`period` apart, each of whose headers the run
    // ends inside, so each claims a page of its own length), as the reading takes them one after
    // another: the first that is a page, or whose page the bytes end inside; or, none being, the
    // first capture at or past the run's end. One by one, each checksum would wait on the steps
    // of the one before; here the checksums of many are made together, step by step for all
    // (lengths, running checksums at their starts, heads, powers, running checksums at their
    // ends), the steps of different candidates overlapping.
    Next RunEnds(size_t q, size_t period) {
        for (;;) {
            Prepare(q, period);
            for (size_t i = 0; i < preparedCount_; ++i) {
                const PreparedSum& c = prepared_[i];
                if (c.length == 0) return {Next::kBytesEnd, c.at};
                if (c.sum == Le32(p_ + c.at + 22)) return {Next::kPage, c.at, c.length};
                // As a false candidate read by its bytes or from the running checksums marks them.
                if (c.length > kReadAtOnce) {
                    if (!covering_) coveredUntil_ = 0, covering_ = true;
                    coveredUntil_ = std::max(coveredUntil_, c.at + c.length);
                }
            }
            q = prepared_[preparedCount_ - 1].at + period;
            if (q + 4 > runUntil_) return {Next::kFrom, q};
        }
    }
    struct PreparedSum {
        size_t at, length;  // length 0: the bytes end inside its page
        uint32_t running, head, sum;
    };
    static constexpr size_t kMostPrepared = 48;
    // A candidate's first 26 bytes read as zeros after the bytes before it, and its field: the
    // running checksum at its start carried over 26 bytes, plus the field's bytes' checksum.
    uint32_t Head(const PreparedSum& c) const { return CarriedBy26(c.running) ^ StepUpdate(0, p_ + c.at + 22, 4); }
    // The candidates from `q` on (at least one) with their checksums (their fields read as zeros).
    void Prepare(size_t q, size_t period) {
        preparedCount_ = 0;
        size_t whole = 0;  // those whose pages are in the bytes
        for (; preparedCount_ < kMostPrepared && q + 4 <= runUntil_; q += period) {
            PreparedSum& c = prepared_[preparedCount_++];
            c = PreparedSum{q, 0, 0, 0, 0};
            if (q + 27 > n_) break;
            const size_t segments = p_[q + 26], header = 27 + segments;
            if (q + header > n_) break;
            const size_t length = header + SumOf(p_ + q + 27, segments);
            if (q + length > n_) break;
            c.length = length, ++whole;
        }
        if (whole == 0) return;
        PreparedSum* const c = prepared_;
        const size_t at = c[0].at;
        if (!started_ || at >= origin_ + mark_ * Marks() || Marks() > kMostMarks) Start(at);
        c[0].running = headAt_ < at && at - headAt_ <= 16 ? StepUpdate(headRunning_, p_ + headAt_, at - headAt_) : RunningAt(at);
        if (period == 4) {
            // Each from the one two before, eight bytes a step: two chains, neither waiting on the
            // other (the second from the first by four bytes).
            const auto& t = kChecksumTables.t;
            if (whole > 1) c[1].running = StepUpdate(c[0].running, p_ + c[0].at, 4);
            for (size_t i = 2; i < whole; ++i) {
                const uint8_t* b = p_ + c[i - 2].at;
                const uint32_t x = c[i - 2].running ^ (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
                c[i].running = t[7][x >> 24] ^ t[6][(x >> 16) & 0xFF] ^ t[5][(x >> 8) & 0xFF] ^ t[4][x & 0xFF] ^
                               t[3][b[4]] ^ t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]];
            }
        } else {
            for (size_t i = 1; i < whole; ++i) c[i].running = StepUpdate(c[i - 1].running, p_ + c[i - 1].at, period);
        }
        headAt_ = c[whole - 1].at, headRunning_ = c[whole - 1].running;
        // The marks made at once as far as the farthest end.
        size_t farthest = 0;
        for (size_t i = 0; i < whole; ++i) farthest = std::max(farthest, c[i].at + c[i].length);
        RunningAt(farthest);
#ifdef OGG_PAGES_X86
        if (multiplies_) {
            // The head (the running checksum at the start carried over 26 bytes, plus the field's
            // bytes) carried over the rest of its page (times x^(8 m), m = length - 26) summed into
            // the running block at the end before that is finished, unreduced, as x^(8 m') (m' = m
            // - 4: the finishing itself multiplies by x^32).
            size_t ends[kMostPrepared], m[kMostPrepared];
            uint32_t running[kMostPrepared], fields[kMostPrepared], sums[kMostPrepared];
            for (size_t i = 0; i < whole; ++i) {
                ends[i] = c[i].at + c[i].length - origin_;
                m[i] = c[i].length >= 30 ? c[i].length - 30 : 0;  // (pages shorter are taken apart below)
                running[i] = c[i].running, fields[i] = Be32(p_ + c[i].at + 22);
            }
            FinishedAtMany(wideMarks_.get(), p_ + origin_, ends, running, fields, m, whole, sums);
            for (size_t i = 0; i < whole; ++i)
                c[i].sum = ends[i] >= 64 && c[i].length >= 30
                               ? sums[i]
                               : RunningAt(c[i].at + c[i].length) ^ Product(Head(c[i]), Power(c[i].length - 26));
            return;
        }
#endif
        for (size_t i = 0; i < whole; ++i) c[i].head = Product(Head(c[i]), Power(c[i].length - 26));
        for (size_t i = 0; i < whole; ++i) c[i].sum = RunningAt(c[i].at + c[i].length) ^ c[i].head;
    }

    // Candidates this short are read at once, as a page is.
    static constexpr size_t kReadAtOnce = 256;
    static constexpr size_t kMostPeriod = 64;
    static constexpr size_t kMostMarks = size_t(1) << 15;
    static constexpr size_t kRoomAtOnce = size_t(1) << 13;

    // Where the first capture pattern after the one at `at` begins, its four bytes before `end` (`n_`
    // when none): in the last run found, `period` on (the first capture pattern of a run is its only
    // one in its first period, so those in it lie a whole number of periods apart).
    size_t NextCapture(size_t at, size_t end) {
        if (runPeriod_ != 0 && at >= runFrom_ && at + 4 <= runUntil_ && Remainder(at - runFrom_, runPeriod_) == 0 &&
            at + runPeriod_ + 4 <= end)
            return at + runPeriod_;
        const uint8_t* next = OggPages_FindCapture(p_ + at + 1, p_ + end);
        return next == nullptr ? n_ : size_t(next - p_);
    }

    size_t Repeats(size_t at, size_t period) const {
#ifdef OGG_PAGES_X86
        if (wideCompares_) return WideRepeatsUntil(p_, n_, at, period);
#endif
        return RepeatsUntil(p_, n_, at, period);
    }
    // Where the bytes from `at` on stop repeating every `period` bytes (the last run found kept: the
    // candidates after a false one mostly lie in it).
    size_t RunEnd(size_t at, size_t period) {
        if (period != runPeriod_ || at < runFrom_ || at >= runUntil_)
            runFrom_ = at, runPeriod_ = period, runUntil_ = Repeats(at, period);
        return runUntil_ + period;
    }

    void Start(size_t origin) {
        origin_ = origin, started_ = true;
        marks_.assign(1, 0);
        // Room for a mark every 64 bytes of a reading's block at once (a block's marks are made
        // over most of it where runs of capture patterns fill it: grown by halves, they would be
        // copied again and again), bounded where the bytes are a whole file in memory.
        if (wideRoom_ == 0) {
            wideRoom_ = std::clamp<size_t>(n_ / 64 + 2, 64, kRoomAtOnce);
            wideMarks_.reset(new WideMark[wideRoom_]);
        }
        wideMarks_[0] = WideMark{0, 0}, wideCount_ = 1;
        headAt_ = SIZE_MAX;
    }
    // The checksum of the bytes from the origin to `i`. The marks are carried on sixty-four bytes a
    // mark by the multiplies where the processor has them (running blocks, finished where asked),
    // sixteen by a step of the tables elsewhere.
    uint32_t RunningAt(size_t i) {
        const size_t from = i - origin_, j = Quotient(from, mark_);
        uint32_t crc;
#ifdef OGG_PAGES_X86
        if (multiplies_) {
            if (wideCount_ <= j) {
                const size_t k = wideCount_ - 1;
                // Grown by halves at least, the new room left as it is (the marks are written before read).
                if (wideRoom_ <= j) {
                    const size_t room = std::max(j + 1, wideRoom_ * 3 / 2);
                    std::unique_ptr<WideMark[]> grown(new WideMark[room]);
                    std::memcpy(grown.get(), wideMarks_.get(), wideCount_ * sizeof(WideMark));
                    wideMarks_ = std::move(grown), wideRoom_ = room;
                }
                FoldedMarks(&wideMarks_[k + 1], wideMarks_[k], p_ + origin_ + k * mark_, j - k);
                wideCount_ = j + 1;
            }
            const size_t left = Remainder(from, mark_), at = origin_ + j * mark_;
            if (left % 16 == 0 || at >= 16) return FinishedAfter(wideMarks_[j], p_ + at, left);
            crc = FinishedMark(wideMarks_[j]);
        } else
#endif
        {
            if (marks_.size() <= j) {
                const size_t k = marks_.size() - 1;
                marks_.resize(j + 1);
                const uint8_t* bytes = p_ + origin_ + k * mark_;
                // Sixteen bytes the same as the sixteen before (capture patterns over and over) add
                // what those added: the mark before carried over them, plus that.
                uint32_t own = 0;
                bool same = false;
                for (size_t m = k + 1; m <= j; ++m, bytes += 16) {
                    if (m > k + 1 && Same16(bytes, bytes - 16)) {
                        if (!same) own = Update16(0, bytes), same = true;
                        marks_[m] = Carried16(marks_[m - 1]) ^ own;
                    } else {
                        same = false;
                        marks_[m] = Update16(marks_[m - 1], bytes);
                    }
                }
            }
            crc = marks_[j];
        }
        const uint8_t* bytes = p_ + origin_ + j * mark_;
        size_t left = Remainder(from, mark_);
        for (; left >= 16; bytes += 16, left -= 16) crc = Update16(crc, bytes);
        return StepUpdate(crc, bytes, left);
    }
    size_t Marks() const { return multiplies_ ? wideCount_ : marks_.size(); }
    uint32_t Product(uint32_t a, uint32_t b) const {
#ifdef OGG_PAGES_X86
        if (multiplies_) return Reduced(MultipliedProduct(a, b));
#endif
        return ProductModulo(a, b);
    }
    // x^(8 m) modulo the polynomial, the last two asked kept.
    uint32_t Power(size_t m) {
        if (m == powerOf_[0]) return power_[0];
        if (m != powerOf_[1]) powerOf_[1] = m, power_[1] = Product(kPowers.high[m >> 8], kPowers.low[m & 0xFF]);
        std::swap(powerOf_[0], powerOf_[1]), std::swap(power_[0], power_[1]);
        return power_[0];
    }

    const uint8_t* const p_;
    const size_t n_;
    bool multiplies_ = false;
#ifdef OGG_PAGES_X86
    bool wideCompares_ = false;  // 256-bit compares of bytes
    int divided_ = 0;  // candidates tested by multiplies in blocks: 0 not, 1 so, 2 so in the AVX encoding
    // The running sums of a block of one word over and over (`RepeatedBlockSums`), for the last words asked.
    size_t repeatedKnown_ = 0, repeatedOldest_ = 0;
    uint32_t repeatedWord_[4] = {};
    uint32_t repeatedSums_[4][64];
#endif
    size_t mark_ = 16;  // the running checksums kept every so many bytes
    bool covering_ = false, started_ = false;
    size_t coveredUntil_ = 0;
    size_t origin_ = 0;
    std::vector<uint32_t> marks_;
    std::unique_ptr<WideMark[]> wideMarks_;  // the first wideCount_ of wideRoom_ are marks
    size_t wideRoom_ = 0;
    PreparedSum prepared_[kMostPrepared];
    size_t preparedCount_ = 0;
    size_t headAt_ = SIZE_MAX;  // the last candidate's start asked by ZeroedSum, and the running checksum there
    uint32_t headRunning_ = 0;
    size_t wideCount_ = 0;
    size_t powerOf_[2] = {SIZE_MAX, SIZE_MAX};
    uint32_t power_[2] = {};
    size_t runFrom_ = 0, runUntil_ = 0, runPeriod_ = 0;
    bool inRun_ = false, quietKnown_ = false;
};

// The pages among `n` bytes from `pos` on, handed to `visit` (`base` is where the bytes start): where
// a reading must go on once more bytes follow them (a page the bytes end inside, or the last three
// bytes, where a capture pattern may begin). `stopped` when `visit` ended the reading.
size_t ScanPages(const uint8_t* p, size_t n, size_t pos, uint64_t base, const OggPageVisit& visit, bool& stopped) {
    Candidates candidates(p, n);
    const auto found = [&](size_t at, size_t length, bool quiet) {
        if (!visit(p + at, length, base + at, quiet)) {
            stopped = true;
            return false;
        }
        return true;
    };
    for (;;) {
        // A page mostly starts where the one before ended: no search there.
        const uint8_t* capture = n - pos >= 4 && std::memcmp(p + pos, "OggS", 4) == 0 ? p + pos
                                                                                  : OggPages_FindCapture(p + pos, p + n);
        if (capture == nullptr) return std::max(pos, n >= 3 ? n - 3 : 0);
        const size_t at = size_t(capture - p), left = n - at;
        if (left < 27) return at;
        const size_t segments = p[at + 26], header = 27 + segments;
        if (left < header) return at;
        const size_t length = header + SumOf(p + at + 27, segments);
        if (left < length) return at;
        bool quiet = false, covered = false;
        uint32_t sum;
        bool marked = false;  // summed from the running checksums, though not covered
        if (!candidates.RepeatingSum(at, length, sum)) {
            covered = candidates.Covered(at, length);
            marked = !covered && candidates.InRun();
            sum = covered || marked ? candidates.ZeroedSum(at, length) : CheckedSum(p + at, length, quiet);
        }
        if (sum == Le32(p + at + 22)) {
            // (Its quietness as its bytes would have told.)
            if (marked && candidates.QuietKnown()) CheckedSum(p + at, length, quiet);
            if (!found(at, length, quiet)) return n;
            pos = at + length;
            continue;
        }
        if (covered) candidates.False(at, length);
        else candidates.FalseByItsBytes(at, length);
        const Candidates::Next next = candidates.AfterFalse(at, header, length, sum);
        if (next.kind == Candidates::Next::kBytesEnd) return next.at;
        if (next.kind == Candidates::Next::kPage) {
            const size_t pageLength = next.length != 0 ? next.length : length;
            if (!found(next.at, pageLength, false)) return n;
            pos = next.at + pageLength;
        } else {
            pos = next.at;
        }
    }
}

// The bytes read at a time; a page (65,307 bytes at most) the block ends inside is carried to the next.
constexpr size_t kPagesBlock = size_t(1) << 18;
constexpr size_t kMostPage = 27 + 255 + 255 * 255;
constexpr size_t kCarried = 65536;  // kMostPage and more, a whole number of 4 KiB
static_assert(kCarried >= kMostPage);

}  // namespace

void OggPages_AllowRoads(OggPagesRoads roads) {
#ifdef OGG_PAGES_X86
    g_allowed.store(int(roads), std::memory_order_relaxed);
#else
    (void)roads;
#endif
}

uint32_t OggPages_TableChecksum(const uint8_t* page, size_t length) {
    static const uint8_t zeros[4] = {};
    if (length < 26) return TableUpdate(0, page, length);
    uint32_t crc = TableUpdate(0, page, 22);
    crc = TableUpdate(crc, zeros, 4);
    return TableUpdate(crc, page + 26, length - 26);
}

uint32_t OggPages_Checksum(const uint8_t* page, size_t length) {
#ifdef OGG_PAGES_X86
    if (length >= 64) {
        const Processor has = Has();
        if (has.wide) return WideFoldedChecksum(page, length);
        if (has.multiplies) return FoldedChecksum(page, length);
    }
#endif
    return OggPages_TableChecksum(page, length);
}

const uint8_t* OggPages_FindBeginning(const uint8_t* from, const uint8_t* end) {
#ifdef OGG_PAGES_X86
    return Has().wide ? WideFindBeginning(from, end) : NarrowFindBeginning(from, end);
#else
    for (; end - from >= 6; ++from) {
        from = static_cast<const uint8_t*>(std::memchr(from, 'O', size_t(end - from) - 5));
        if (from == nullptr) return nullptr;
        if (from[1] == 'g' && from[2] == 'g' && from[3] == 'S' && (from[5] & 2) != 0) return from;
    }
    return nullptr;
#endif
}

const uint8_t* OggPages_FindCapture(const uint8_t* from, const uint8_t* end) {
#ifdef OGG_PAGES_X86
    return Has().wide ? WideFindCapture(from, end) : NarrowFindCapture(from, end);
#else
    for (; end - from >= 4; ++from) {
        from = static_cast<const uint8_t*>(std::memchr(from, 'O', size_t(end - from) - 3));
        if (from == nullptr) return nullptr;
        if (from[1] == 'g' && from[2] == 'g' && from[3] == 'S') return from;
    }
    return nullptr;
#endif
}

bool OggPages_InOrderInMemory(const uint8_t* bytes, size_t length, const OggPageVisit& visit,
                              const std::function<bool()>& giveUp) {
    bool stopped = false;
    if (bytes == nullptr) return true;
    if (!giveUp) {
        ScanPages(bytes, length, 0, 0, visit, stopped);
        return !stopped;
    }
    // A block at a time, as a file is read: a block that ends inside a page is read again from that
    // page on (a block holds the largest page, so each one moves on).
    static_assert(kPagesBlock > kMostPage);
    for (size_t from = 0;;) {
        if (giveUp()) return false;
        const size_t end = length - from > kPagesBlock ? from + kPagesBlock : length;
        const size_t resume = ScanPages(bytes + from, end - from, 0, from, visit, stopped);
        if (stopped) return false;
        if (end == length) return true;
        from += resume;
    }
}

bool OggPages_InOrder(uint64_t length, const OggByteReader& read, const OggPageVisit& visit) {
    // The bytes carried from a block (a page it ends inside, at most kMostPage) are put just before
    // where the next block is read, which stays on a boundary of 4 KiB: a copy from the page cache
    // to a place off its alignment runs markedly slower.
    const size_t block = size_t(std::min<uint64_t>(length, kPagesBlock));
    const size_t front = length > kPagesBlock ? kCarried : 0, align = 4096;
    std::vector<uint8_t> storage(front + block + align);
    uint8_t* const buffer =
        storage.data() + (align - reinterpret_cast<uintptr_t>(storage.data() + front) % align) % align;
    uint8_t* const into = buffer + front;
    uint64_t fed = 0, base = 0;  // bytes read so far; where the carried bytes start
    size_t carried = 0;
    for (;;) {
        const size_t want = size_t(std::min<uint64_t>(block, length - fed));
        const size_t got = std::min(want > 0 ? read(fed, into, want) : 0, want);
        fed += got;
        const bool last = got < want || fed >= length;
        bool stopped = false;
        const size_t have = carried + got;
        const size_t resume = ScanPages(into - carried, have, 0, base, visit, stopped);
        if (stopped) return false;
        if (last) return true;
        std::memmove(into - (have - resume), into - carried + resume, have - resume);
        base += resume;
        carried = have - resume;
    }
}
