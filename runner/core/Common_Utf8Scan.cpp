#include "core/Common_Utf8Scan.h"
#include "core/Text_Search.h"

#include <immintrin.h>

#include <cstring>

// Why a byte search answers for the character walk here. On plain text (every
// sequence well formed, one to three bytes, none overlong, no byte of 0) the
// walk's character starts are exactly the bytes that do not continue a
// sequence, and two characters are equal exactly when their bytes are. A
// plain needle starts with such a byte, so its first byte match lies on a
// character start and is the walk's first match, provided the text is plain
// up to the match's end. (A match the walk would find earlier, through bytes
// that are not plain, must reach past the earlier start by fewer bytes than
// the needle has, and so into the stretch checked: the check fails there and
// the walk answers.)
//
// Each block of bytes gives bit masks, one bit a byte: the bytes that continue
// a sequence, those that open one of two or three bytes, those never plain,
// and the needle's first byte (with AVX2, its first two: the candidates). Where each continuation byte must stand
// follows from the openers (one or two bytes on, carried into the next block);
// the text is plain where the two agree.

namespace {

struct ScanMasks {
    uint32_t cont;   // 80..BF: continues a sequence
    uint32_t opens;  // C2..EF: a continuation byte must follow
    uint32_t three;  // E0..EF: and a second one
    uint32_t bad;    // 00, C0, C1, F0..FF: never plain
    uint32_t e0;     // E0: its next byte must be A0 or above (below is overlong)
    uint32_t low;    // 80..9F
    uint32_t hits;   // the needle's first byte
    uint32_t high;   // every byte of 80 and above (0: an ASCII block)

    void DropLow(unsigned n) {
        cont >>= n, opens >>= n, three >>= n, bad >>= n, e0 >>= n, low >>= n, hits >>= n, high >>= n;
    }
};

// A byte's class from its top four bits, one bit a class, so that each
// class's mask is one shift and one gather of the top bits: 8x and 9x
// continue a sequence and are low (overlong after E0), Ax and Bx continue
// one, Cx and Dx open a sequence of two bytes, Ex of three, Fx is never
// plain. C0 and C1 (overlong), E0 and 00 are told apart by compares.
constexpr char kClassCont = char(0x80), kClassOpens = 0x40, kClassThree = 0x20, kClassBad = 0x10, kClassLow = 0x08;
#define UTF8SCAN_CLASSES                                                                                            \
    0, 0, 0, 0, 0, 0, 0, 0, char(kClassCont | kClassLow), char(kClassCont | kClassLow), kClassCont, kClassCont,     \
        kClassOpens, kClassOpens, char(kClassOpens | kClassThree), kClassBad

// The masks of one block from its bytes `v`, with the scan's constants in
// registers. An ASCII block needs only its first bytes and zeros; the low
// class only matters after an E0, which most blocks lack.
#define UTF8SCAN_MASKS(P, BITS)                                                                                     \
    ScanMasks m;                                                                                                    \
    const auto zeros = P##cmpeq_epi8(v, zero);                                                                      \
    m.hits = static_cast<uint32_t>(P##movemask_epi8(P##cmpeq_epi8(v, first)));                                      \
    m.high = static_cast<uint32_t>(P##movemask_epi8(v));                                                            \
    m.low = 0;                                                                                                      \
    if (m.high == 0) {                                                                                              \
        m.bad = static_cast<uint32_t>(P##movemask_epi8(zeros));                                                     \
        m.cont = m.opens = m.three = m.e0 = 0;                                                                      \
        return m;                                                                                                   \
    }                                                                                                               \
    const auto cls = P##shuffle_epi8(classes, P##and_si##BITS(P##srli_epi16(v, 4), nibble));                        \
    m.cont = static_cast<uint32_t>(P##movemask_epi8(cls));                                                          \
    m.opens = static_cast<uint32_t>(P##movemask_epi8(P##slli_epi16(cls, 1)));                                       \
    m.three = static_cast<uint32_t>(P##movemask_epi8(P##slli_epi16(cls, 2)));                                       \
    m.bad = static_cast<uint32_t>(P##movemask_epi8(                                                                 \
        P##or_si##BITS(P##or_si##BITS(zeros, P##cmpeq_epi8(P##and_si##BITS(v, c0mask), c0)), P##slli_epi16(cls, 3)))); \
    m.e0 = static_cast<uint32_t>(P##movemask_epi8(P##cmpeq_epi8(v, e0)));                                           \
    if (m.e0 != 0 || e0carry) m.low = static_cast<uint32_t>(P##movemask_epi8(P##slli_epi16(cls, 4)));               \
    return m;

struct Scan16 {
    static constexpr unsigned kWidth = 16;
    __m128i first, classes, nibble, zero, c0mask, c0, e0;
    __attribute__((target("ssse3"))) explicit Scan16(char firstByte)
        : first(_mm_set1_epi8(firstByte)), classes(_mm_setr_epi8(UTF8SCAN_CLASSES)), nibble(_mm_set1_epi8(0x0F)),
          zero(_mm_setzero_si128()), c0mask(_mm_set1_epi8(char(0xFE))), c0(_mm_set1_epi8(char(0xC0))),
          e0(_mm_set1_epi8(char(0xE0))) {}
    __attribute__((target("ssse3"))) ScanMasks Masks(const char* p, bool e0carry) const {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        UTF8SCAN_MASKS(_mm_, 128)
    }
};

// The class table and the other constants of the 32-byte blocks, read from
// memory by the instructions that use them (as immediates each would take
// three instructions to spread over a register).
#define UTF8SCAN_SPREAD(x) x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x
struct alignas(32) BlockConstants {
    char classes[32] = {UTF8SCAN_CLASSES, UTF8SCAN_CLASSES};
    char nibble[32] = {UTF8SCAN_SPREAD(0x0F)};
    char c0mask[32] = {UTF8SCAN_SPREAD(char(0xFE))};
    char c0[32] = {UTF8SCAN_SPREAD(char(0xC0))};
    char e0[32] = {UTF8SCAN_SPREAD(char(0xE0))};
};
#undef UTF8SCAN_SPREAD
constexpr BlockConstants kBlockConstants;

// The constants through a pointer the compiler cannot see through, so that
// it reads them rather than build them from their values.
inline const BlockConstants* BlockConstantsAt() {
    const BlockConstants* at = &kBlockConstants;
    asm("" : "+r"(at));
    return at;
}

__attribute__((target("avx2"), always_inline)) inline __m256i BlockConstant(const char* table) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(table));
}

#undef UTF8SCAN_MASKS
#undef UTF8SCAN_CLASSES

// Whether the needle is plain (it is short: byte by byte).
bool ScanNeedlePlain(const char* needle, size_t n) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(needle);
    for (size_t i = 0; i < n;) {
        const uint8_t c = b[i];
        if (c != 0 && c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (n - i < 2 || (b[i + 1] & 0xC0) != 0x80) return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (n - i < 3 || (b[i + 1] & 0xC0) != 0x80 || (b[i + 2] & 0xC0) != 0x80 || (c == 0xE0 && b[i + 1] < 0xA0))
                return false;
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

template <typename Word>
inline Word ScanLoad(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The n bytes at a and b, a short needle in at most two overlapping words.
inline bool ScanSameBytes(const char* a, const char* b, size_t n) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8)
        return ((ScanLoad<uint64_t>(a) ^ ScanLoad<uint64_t>(b)) |
                (ScanLoad<uint64_t>(a + n - 8) ^ ScanLoad<uint64_t>(b + n - 8))) == 0;
    if (n >= 4)
        return ((ScanLoad<uint32_t>(a) ^ ScanLoad<uint32_t>(b)) |
                (ScanLoad<uint32_t>(a + n - 4) ^ ScanLoad<uint32_t>(b + n - 4))) == 0;
    if (n >= 2)
        return ((ScanLoad<uint16_t>(a) ^ ScanLoad<uint16_t>(b)) |
                (ScanLoad<uint16_t>(a + n - 2) ^ ScanLoad<uint16_t>(b + n - 2))) == 0;
    return a[0] == b[0];
}

// One block of the narrow scan, read and checked plain: its masks, where
// its openers (and the last block's) call for continuation bytes, and which
// of its bits are the text's.
struct ScanBlock {
    ScanMasks m;
    uint64_t expected;
    uint32_t valid;
};

// The blocks of a text in turn, with what each block's openers call for in
// the next; the text's last bytes are read as the last whole block with what
// was seen dropped (or, in a text shorter than a block, from a copy padded
// with zeros).
template <typename Scan>
struct BlockReader {
    static constexpr unsigned W = Scan::kWidth;
    const Scan scan;
    uint64_t carry = 0, e0carry = 0;  // continuation bytes the last block's openers call for, in this one

    explicit BlockReader(char firstByte) : scan(firstByte) {}

    // The block at byte i; false where the text is not plain in it.
    __attribute__((always_inline)) bool Read(const char* text, size_t i, size_t length, ScanBlock& b) {
        const size_t rest = length - i;
        ScanMasks& m = b.m;
        constexpr uint32_t kWhole = W == 32 ? ~0u : (1u << W) - 1;
        b.valid = kWhole;
        if (rest >= W) {
            m = scan.Masks(text + i, e0carry != 0);
        } else {
            b.valid = (1u << rest) - 1;
            if (length >= W) {
                m = scan.Masks(text + length - W, e0carry != 0);
                m.DropLow(static_cast<unsigned>(W - rest));
            } else {  // only the narrow scan meets a text shorter than a block
                char padded[W] = {};
                std::memcpy(padded, text + i, rest);
                m = scan.Masks(padded, e0carry != 0);
                m.bad &= b.valid;
            }
        }
        // Continuation bytes where the openers call for them and nowhere
        // else (one called for past the text's end is a sequence it cuts).
        b.expected = (static_cast<uint64_t>(m.opens) << 1) | (static_cast<uint64_t>(m.three) << 2) | carry;
        const uint64_t afterE0 = (static_cast<uint64_t>(m.e0) << 1) | e0carry;
        const uint32_t here = static_cast<uint32_t>(b.expected) & kWhole;
        if (((here ^ m.cont) | m.bad | (static_cast<uint32_t>(afterE0) & m.low) | (here & ~b.valid)) != 0) return false;
        carry = b.expected >> W;
        e0carry = afterE0 >> W;
        return true;
    }
};

// The first match, one block of Scan::kWidth bytes a step. Each width's
// entry takes it whole (flatten): the wide masks need the entry's
// instruction set.
template <typename Scan>
inline int64_t ScanPosIn(const char* text, size_t length, const char* needle, size_t n) {
    constexpr unsigned W = Scan::kWidth;
    BlockReader<Scan> reader(needle[0]);
    int64_t characters = 0;  // before the block
    int64_t pending = -1;    // a match found whose end lies in a later block
    size_t pendingEnd = 0;
    for (size_t i = 0; i < length; i += W) {
        ScanBlock b;
        if (!reader.Read(text, i, length, b)) return UTF8_SCAN_IRREGULAR;
        const ScanMasks& m = b.m;
        const uint64_t expected = b.expected;
        if (pending >= 0) {
            if (i + W >= pendingEnd) return ((expected >> (pendingEnd - i)) & 1) != 0 ? UTF8_SCAN_IRREGULAR : pending;
            continue;
        }
        for (uint32_t hits = m.hits; hits != 0; hits &= hits - 1) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(hits));
            const size_t at = i + bit;
            if (at + n > length) break;  // later hits fit no better
            if (!ScanSameBytes(text + at, needle, n)) continue;
            // The bytes matched are the text's, plain: the needle is plain
            // when they start a character and end one (no continuation byte
            // called for after them). A needle that is part of a character
            // is left to the walk.
            if (((m.cont >> bit) & 1) != 0) return UTF8_SCAN_IRREGULAR;
            const int64_t index = characters + __builtin_popcount(~m.cont & ((1u << bit) - 1));
            if (at + n <= i + W) return ((expected >> (at + n - i)) & 1) != 0 ? UTF8_SCAN_IRREGULAR : index;
            pending = index;
            pendingEnd = at + n;
            break;
        }
        characters += __builtin_popcount(~m.cont & b.valid);
    }
    if (pending >= 0) return ScanNeedlePlain(needle, n) ? pending : UTF8_SCAN_IRREGULAR;
    // No byte match in a plain text: no character match either, if the
    // needle is plain (an overlong 'A' in it would match an 'A' of the text).
    if (reader.carry != 0) return UTF8_SCAN_IRREGULAR;
    if (n < W) {
        // A short needle as one block of its own, padded with zeros.
        char padded[W] = {};
        std::memcpy(padded, needle, n);
        const ScanMasks m = reader.scan.Masks(padded, true);
        const uint32_t valid = (1u << n) - 1;
        const uint32_t expected = (m.opens << 1) | (m.three << 2);
        const bool plain = ((expected ^ m.cont) | (m.bad & valid) | ((m.e0 << 1) & m.low) | (m.opens >> (W - 1)) |
                            (m.three >> (W - 2))) == 0;
        return plain ? -1 : UTF8_SCAN_IRREGULAR;
    }
    return ScanNeedlePlain(needle, n) ? -1 : UTF8_SCAN_IRREGULAR;
}

// Shuffle indices that slide sixteen bytes down by s (the s-th entry on)
// and clear those slid in from past them (0x80 reads as 0).
alignas(64) constexpr char kSlideDown[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                             -128, -128, -128, -128, -128, -128, -128, -128,
                                             -128, -128, -128, -128, -128, -128, -128, -128};

// Up to sixteen bytes in the low half of a register, zeros after them, no
// byte past them read: two loads of a word each that overlap in the middle,
// the second shifted down past the bytes the first holds.
__attribute__((target("avx2"))) inline __m128i LoadUpTo16(const char* p, size_t n) {
    if (n >= 8) {
        if (n == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A shift by 64 (n == 8) gives 0, as wanted.
        const __m128i high = _mm_srl_epi64(_mm_cvtsi64_si128(static_cast<int64_t>(ScanLoad<uint64_t>(p + n - 8))),
                                           _mm_cvtsi32_si128(static_cast<int>(8 * (16 - n))));
        return _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<int64_t>(ScanLoad<uint64_t>(p))), high);
    }
    uint64_t w;
    if (n >= 4) {
        w = ScanLoad<uint32_t>(p) | ((static_cast<uint64_t>(ScanLoad<uint32_t>(p + n - 4)) >> (8 * (8 - n))) << 32);
    } else {
        if (n == 0) return _mm_setzero_si128();
        const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
        w = (b[0] | (uint64_t{b[n >> 1]} << 8) | (uint64_t{b[n - 1]} << 16)) & ((uint64_t{1} << (8 * n)) - 1);
    }
    return _mm_cvtsi64_si128(static_cast<int64_t>(w));
}

// Up to 32 bytes as one register, zeros after them, no byte past them read.
__attribute__((target("avx2"))) inline __m256i LoadUpTo32(const char* p, size_t n) {
    if (n < 16) return _mm256_zextsi128_si256(LoadUpTo16(p, n));
    if (n == 32) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // The last sixteen bytes, slid down onto the place after the first sixteen.
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    const __m128i slide = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSlideDown + (32 - n)));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                   _mm_shuffle_epi8(tail, slide), 1);
}

// A block's classes (see UTF8SCAN_CLASSES), one byte a byte, and the masks
// every block needs from them.
struct BlockMasks {
    __m256i classes;
    uint32_t cont;      // 80..BF: continues a sequence
    uint64_t expected;  // where the block's openers call for continuation bytes (bits 32, 33: in the next block)
    uint32_t never;     // 00, C0, C1, F0..FF: never plain
    uint32_t e0;        // E0: its next byte must be A0 or above
};

__attribute__((target("avx2"), always_inline)) inline uint32_t Bits(__m256i x) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(x));
}

__attribute__((target("avx2"), always_inline)) inline BlockMasks MasksAvx2(__m256i v, const BlockConstants* k) {
    BlockMasks m;
    m.classes = _mm256_shuffle_epi8(BlockConstant(k->classes),
                                    _mm256_and_si256(_mm256_srli_epi16(v, 4), BlockConstant(k->nibble)));
    m.cont = Bits(m.classes);
    m.expected = (static_cast<uint64_t>(Bits(_mm256_slli_epi16(m.classes, 1))) << 1) |
                 (static_cast<uint64_t>(Bits(_mm256_slli_epi16(m.classes, 2))) << 2);
    m.never = Bits(_mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()),
                        _mm256_cmpeq_epi8(_mm256_and_si256(v, BlockConstant(k->c0mask)), BlockConstant(k->c0))),
        _mm256_slli_epi16(m.classes, 3)));
    m.e0 = Bits(_mm256_cmpeq_epi8(v, BlockConstant(k->e0)));
    return m;
}

// 80..9F: not plain after an E0.
__attribute__((target("avx2"), always_inline)) inline uint32_t LowAvx2(__m256i classes) {
    return Bits(_mm256_slli_epi16(classes, 4));
}

// The places of the needle's first two bytes: in text of other languages a
// first byte alone (a lead byte its letters share) is no filter. A place at
// the block's last byte has its second byte in the next block: it stays.
__attribute__((target("avx2"), always_inline)) inline uint32_t CandidatesAvx2(__m256i v, __m256i first, __m256i second,
                                                                            uint32_t keep) {
    return Bits(_mm256_cmpeq_epi8(v, first)) & ((Bits(_mm256_cmpeq_epi8(v, second)) >> 1) | keep);
}

// Whether the needle's first min(n, 2) bytes lie in whole plain characters
// at its start (a first ASCII character followed by one outside ASCII says
// no: the full check answers for it).
inline bool NeedleStartsPlain(const char* needle, size_t n) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(needle);
    const uint8_t c = b[0];
    if (static_cast<uint8_t>(c - 1) < 0x7F) return n == 1 || static_cast<uint8_t>(b[1] - 1) < 0x7F;
    if (c >= 0xC2 && c <= 0xDF) return n >= 2 && (b[1] & 0xC0) == 0x80;
    if (c >= 0xE0 && c <= 0xEF)
        return n >= 3 && (b[1] & 0xC0) == 0x80 && (b[2] & 0xC0) == 0x80 && (c != 0xE0 || b[1] >= 0xA0);
    return false;
}

__attribute__((target("avx2"), always_inline)) inline bool Differ32(const char* a, const char* b) {
    const __m256i d = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
    return _mm256_testz_si256(d, d) == 0;
}

// The n bytes at a and b, in place (no call: the scan that compares them
// then saves no registers for one). At most 32 bytes:
__attribute__((target("avx2"))) inline bool SameBytesUpTo32(const char* a, const char* b, size_t n) {
    if (n <= 16) return ScanSameBytes(a, b, n);
    auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i differ = _mm_or_si128(_mm_xor_si128(load(a), load(b)), _mm_xor_si128(load(a + n - 16), load(b + n - 16)));
    return _mm_testz_si128(differ, differ) != 0;
}

// Any number of bytes:
__attribute__((target("avx2"))) inline bool SameBytesAvx2(const char* a, const char* b, size_t n) {
    if (n <= 32) return SameBytesUpTo32(a, b, n);
    for (size_t k = 0; k + 32 < n; k += 32)
        if (Differ32(a + k, b + k)) return false;
    return !Differ32(a + n - 32, b + n - 32);
}

// The answer for a needle with no byte match in a plain text: none if the
// needle is plain, else the walk's. Apart from the scans, which then keep
// fewer values.
__attribute__((target("avx2,popcnt,bmi,bmi2"), noinline)) int64_t NeedleAnswer(const char* needle, size_t n) {
    if (n > 32) return ScanNeedlePlain(needle, n) ? -1 : UTF8_SCAN_IRREGULAR;
    const __m256i v = LoadUpTo32(needle, n);
    const BlockMasks m = MasksAvx2(v, BlockConstantsAt());
    const uint32_t low = m.e0 != 0 ? LowAvx2(m.classes) : 0;
    const bool plain = ((static_cast<uint32_t>(m.expected) ^ m.cont) | (m.never & _bzhi_u32(~0u, static_cast<unsigned>(n))) |
                        ((m.e0 << 1) & low) | static_cast<uint32_t>(m.expected >> n)) == 0;
    return plain ? -1 : UTF8_SCAN_IRREGULAR;
}

// No byte match in a plain text: no character match either, if the needle
// is plain (an overlong 'A' in it would match an 'A' of the text). With no
// candidate at all, its first bytes being plain is enough: a character
// match starts with the same bytes as the needle's first plain characters,
// the text's being plain, and so at a candidate.
inline int64_t AnswerWithoutMatch(const char* needle, size_t n, uint32_t candidatesSeen) {
    if (candidatesSeen == 0 && NeedleStartsPlain(needle, n)) return -1;
    return NeedleAnswer(needle, n);
}

// A text of at most 32 bytes as one block `v`, the text's bytes and zeros:
// whether it is plain; if so, where its bytes continue a sequence, where its
// openers call for continuation bytes, and the places of the needle's first
// two bytes. (Scalars only: a vector kept in the result would cost the scan
// a frame aligned for it.)
struct ShortBlock {
    bool plain;
    uint32_t cont;
    uint64_t expected;
    uint32_t candidates;
};

__attribute__((target("avx2,popcnt,bmi,bmi2"), always_inline)) inline ShortBlock ReadShortBlock(__m256i v, size_t length,
                                                                                              const char* needle,
                                                                                              size_t n) {
    const BlockMasks m = MasksAvx2(v, BlockConstantsAt());
    // The zeros after the text are no fault of it.
    uint32_t faults = m.never & _bzhi_u32(~0u, static_cast<unsigned>(length));
    if (m.e0 != 0) [[unlikely]]
        faults |= (m.e0 << 1) & LowAvx2(m.classes);
    if (((static_cast<uint32_t>(m.expected) ^ m.cont) | faults | static_cast<uint32_t>(m.expected >> length)) != 0)
        return {false, 0, 0, 0};
    // The zeros after the text hold no second byte (a needle with a 0 in it is not plain, and left to the walk).
    return {true, m.cont, m.expected,
            CandidatesAvx2(v, _mm256_set1_epi8(needle[0]), _mm256_set1_epi8(n >= 2 ? needle[1] : 0), n >= 2 ? 0 : ~0u)};
}

// The first match in a text of at most 32 bytes. The whole text is checked
// (a byte that is not plain after the match sends the call to the walk too:
// such texts are rare, and the check is one test).
__attribute__((target("avx2,popcnt,bmi,bmi2"), always_inline)) inline int64_t ScanPosShortIn(__m256i v, const char* text,
                                                                                           size_t length,
                                                                                           const char* needle, size_t n) {
    const ShortBlock b = ReadShortBlock(v, length, needle, n);
    if (!b.plain) return UTF8_SCAN_IRREGULAR;
    for (uint32_t hits = b.candidates; hits != 0; hits &= hits - 1) {
        const unsigned at = static_cast<unsigned>(__builtin_ctz(hits));
        if (at + n > length) break;  // later hits fit no better
        if (!SameBytesUpTo32(text + at, needle, n)) continue;
        // Plain text: the needle is plain if its bytes start a character and end one.
        if ((((b.cont >> at) | (b.expected >> (at + n))) & 1) != 0) return UTF8_SCAN_IRREGULAR;
        return __builtin_popcount(_bzhi_u32(~b.cont, at));
    }
    return AnswerWithoutMatch(needle, n, b.candidates);
}

__attribute__((target("avx2,popcnt,bmi,bmi2"), noinline)) int64_t ScanPosShortAvx2(const char* text, size_t length,
                                                                                const char* needle, size_t n) {
    return ScanPosShortIn(LoadUpTo32(text, length), text, length, needle, n);
}

// With AVX-512 the text is one masked read: no branch on its length (a
// game's words are of any), no byte past it touched.
__attribute__((target("avx512bw,avx512vl,avx2,popcnt,bmi,bmi2"), noinline)) int64_t ScanPosShortAvx512(const char* text,
                                                                                                     size_t length,
                                                                                                     const char* needle,
                                                                                                     size_t n) {
    return ScanPosShortIn(_mm256_maskz_loadu_epi8(_bzhi_u32(~0u, static_cast<unsigned>(length)), text), text, length,
                          needle, n);
}

// A text of 33 to 64 bytes: its first 32 bytes and its last 32, their masks
// joined into one of 64 bits (the bytes both hold taken from the first),
// then as one block. A candidate at the first block's last byte has its
// second byte in the other: it stays.
__attribute__((target("avx2,popcnt,bmi,bmi2"), noinline)) int64_t ScanPosMediumAvx2(const char* text, size_t length,
                                                                                 const char* needle, size_t n) {
    const BlockConstants* constants = BlockConstantsAt();
    const unsigned drop = static_cast<unsigned>(64 - length);
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + length - 32));
    const BlockMasks h = MasksAvx2(head, constants), t = MasksAvx2(tail, constants);
    auto join = [drop](uint32_t low, uint32_t high) { return low | (static_cast<uint64_t>(high >> drop) << 32); };
    const uint64_t cont = join(h.cont, t.cont);
    // The first block's openers call into the second (its bits 32, 33); the
    // last block's call past the text's end when they reach its bit 32.
    const uint64_t expected = h.expected | (static_cast<uint64_t>(static_cast<uint32_t>(t.expected) >> drop) << 32);
    uint64_t faults = join(h.never, t.never) | (t.expected >> 32);
    if ((h.e0 | t.e0) != 0) [[unlikely]] {
        const uint64_t e0 = join(h.e0, t.e0);
        faults |= (e0 << 1) & join(LowAvx2(h.classes), LowAvx2(t.classes));
    }
    if ((expected ^ cont) | faults) return UTF8_SCAN_IRREGULAR;
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i second = _mm256_set1_epi8(n >= 2 ? needle[1] : 0);
    const uint32_t keep = n >= 2 ? 0x80000000u : ~0u;
    const uint64_t candidates = join(CandidatesAvx2(head, first, second, keep), CandidatesAvx2(tail, first, second, keep));
    for (uint64_t hits = candidates; hits != 0; hits &= hits - 1) {
        const unsigned at = static_cast<unsigned>(__builtin_ctzll(hits));
        if (at + n > length) break;  // later hits fit no better
        if (!SameBytesAvx2(text + at, needle, n)) continue;
        // Plain text: the needle is plain if its bytes start a character and
        // end one (the text's end ends one: nothing is called for past it).
        const size_t end = at + n;
        if ((((cont >> at) | (end < 64 ? expected >> end : 0)) & 1) != 0) return UTF8_SCAN_IRREGULAR;
        return __builtin_popcountll(_bzhi_u64(~cont, at));
    }
    return AnswerWithoutMatch(needle, n, candidates != 0);
}

// One block of a longer text, read and checked plain: where its bytes
// continue a sequence, where its openers (and the last block's) call for
// continuation bytes, the needle's candidates, and how many bytes at its
// start were seen before (the last block only).
struct LongBlock {
    uint32_t cont;
    uint64_t expected;
    uint32_t hits;
    unsigned drop;
};

// The blocks of a text of more than 32 bytes in turn, 32 bytes a step; the
// last bytes are read as the text's last 32 with those seen before dropped.
// A block of ASCII makes no classes.
struct LongBlockReader {
    const BlockConstants* constants;
    __m256i first, second;
    uint32_t keep;
    uint64_t carry = 0;    // continuation bytes the last block's openers call for, in this one
    uint32_t e0carry = 0;  // the last block ended with E0

    __attribute__((target("avx2"), always_inline)) LongBlockReader(const char* needle, size_t n)
        : constants(BlockConstantsAt()), first(_mm256_set1_epi8(needle[0])),
          second(_mm256_set1_epi8(n >= 2 ? needle[1] : 0)), keep(n >= 2 ? 0x80000000u : ~0u) {}

    // The block at byte i; false where the text is not plain in it.
    __attribute__((target("avx2,popcnt,bmi,bmi2"), always_inline)) bool Read(const char* text, size_t i, size_t length,
                                                                              LongBlock& b) {
        const size_t rest = length - i;
        const unsigned drop = rest >= 32 ? 0 : static_cast<unsigned>(32 - rest);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i - drop));
        uint32_t cont = 0, faults, low = 0, e0 = 0;
        uint64_t expected = 0;
        if (_mm256_movemask_epi8(v) == 0) {
            faults = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
        } else {
            const BlockMasks m = MasksAvx2(v, constants);
            cont = m.cont, expected = m.expected, faults = m.never, e0 = m.e0;
            if ((e0 | e0carry) != 0) [[unlikely]]
                low = LowAvx2(m.classes);
        }
        uint32_t hits = CandidatesAvx2(v, first, second, keep);
        cont >>= drop, expected >>= drop, faults >>= drop, e0 >>= drop, low >>= drop, hits >>= drop;
        expected |= carry;
        const uint64_t afterE0 = (static_cast<uint64_t>(e0) << 1) | e0carry;
        // A continuation byte called for past the text's end (where the
        // dropped bytes leave no continuation byte) is a sequence it cuts.
        if (((static_cast<uint32_t>(expected) ^ cont) | faults | (static_cast<uint32_t>(afterE0) & low)) != 0)
            return false;
        carry = expected >> 32;
        e0carry = static_cast<uint32_t>(afterE0 >> 32);
        b = {cont, expected, hits, drop};
        return true;
    }
};

// The first match in a longer text. The check reaches the end of the match
// (or of the text).
__attribute__((target("avx2,popcnt,bmi,bmi2"), noinline)) int64_t ScanPosLongAvx2(const char* text, size_t length,
                                                                               const char* needle, size_t n) {
    LongBlockReader reader(needle, n);
    int64_t characters = 0; // before the block
    int64_t pending = -1;   // a match found whose end lies in a later block
    size_t pendingEnd = 0;
    uint32_t seen = 0;      // any candidate
    for (size_t i = 0; i < length; i += 32) {
        LongBlock b;
        if (!reader.Read(text, i, length, b)) return UTF8_SCAN_IRREGULAR;
        const uint32_t cont = b.cont;
        const uint64_t expected = b.expected;
        uint32_t hits = b.hits;
        const uint32_t valid = b.drop != 0 ? _bzhi_u32(~0u, static_cast<unsigned>(length - i)) : ~0u;
        if (pending >= 0) {
            if (i + 32 >= pendingEnd) return ((expected >> (pendingEnd - i)) & 1) != 0 ? UTF8_SCAN_IRREGULAR : pending;
            continue;
        }
        seen |= hits;
        for (; hits != 0; hits &= hits - 1) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(hits));
            const size_t at = i + bit;
            if (at + n > length) break;  // later hits fit no better
            if (!SameBytesAvx2(text + at, needle, n)) continue;
            // The bytes matched are the text's, plain: the needle is plain
            // when they start a character and end one (no continuation byte
            // called for after them). A needle that is part of a character
            // is left to the walk.
            if (((cont >> bit) & 1) != 0) return UTF8_SCAN_IRREGULAR;
            const int64_t index = characters + __builtin_popcount(_bzhi_u32(~cont, bit));
            if (at + n <= i + 32) return ((expected >> (at + n - i)) & 1) != 0 ? UTF8_SCAN_IRREGULAR : index;
            pending = index;
            pendingEnd = at + n;
            break;
        }
        characters += __builtin_popcount(~cont & valid);
    }
    // A match always ends within the text, so in a block the loop reached.
    if (pending >= 0 || reader.carry != 0) return UTF8_SCAN_IRREGULAR;
    return AnswerWithoutMatch(needle, n, seen);
}

__attribute__((target("ssse3"), flatten, noinline)) int64_t ScanPosSsse3(const char* text, size_t length, const char* needle,
                                                               size_t n) {
    return ScanPosIn<Scan16>(text, length, needle, n);
}

// ---- Counting ---------------------------------------------------------------
// string_count counts a match at every character start where the needle's
// characters follow, so matches overlap. On plain text with a plain needle
// those are exactly the byte matches (each starts on a byte that continues
// nothing, and equal characters are equal bytes): the count is the number
// of byte matches once the whole text is checked plain. The needle needs no
// check of its own when found: its bytes are the text's, plain, and it is
// plain when they start a character and end one.
inline bool FoundNeedleWhole(const char* needle, size_t n) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(needle);
    if ((b[0] & 0xC0) == 0x80) return false;
    size_t last = n - 1;  // the last character's first byte (b[0] continues nothing)
    while ((b[last] & 0xC0) == 0x80) --last;
    const size_t bytes = b[last] < 0x80 ? 1 : b[last] < 0xE0 ? 2 : 3;
    return n - last == bytes;
}

inline int64_t CountAnswer(int64_t count, const char* needle, size_t n) {
    return FoundNeedleWhole(needle, n) ? count : UTF8_SCAN_IRREGULAR;
}

// The count of the 16-byte scan (see BlockReader for the blocks and the check).
template <typename Scan>
inline int64_t ScanCountIn(const char* text, size_t length, const char* needle, size_t n) {
    constexpr unsigned W = Scan::kWidth;
    BlockReader<Scan> reader(needle[0]);
    int64_t count = 0;
    for (size_t i = 0; i < length; i += W) {
        ScanBlock b;
        if (!reader.Read(text, i, length, b)) return UTF8_SCAN_IRREGULAR;
        for (uint32_t hits = b.m.hits; hits != 0; hits &= hits - 1) {
            const size_t at = i + static_cast<unsigned>(__builtin_ctz(hits));
            if (at + n > length) break;  // later hits fit no better
            count += ScanSameBytes(text + at, needle, n);
        }
    }
    if (reader.carry != 0) return UTF8_SCAN_IRREGULAR;
    if (count != 0) return CountAnswer(count, needle, n);
    return ScanNeedlePlain(needle, n) ? 0 : UTF8_SCAN_IRREGULAR;
}

__attribute__((target("ssse3"), flatten, noinline)) int64_t ScanCountSsse3(const char* text, size_t length,
                                                                         const char* needle, size_t n) {
    return ScanCountIn<Scan16>(text, length, needle, n);
}

// A text of at most 32 bytes, one block `v` of its bytes and zeros.
__attribute__((target("avx2,popcnt,bmi,bmi2"), always_inline)) inline int64_t ScanCountShortIn(__m256i v, const char* text,
                                                                                             size_t length,
                                                                                             const char* needle, size_t n) {
    const ShortBlock b = ReadShortBlock(v, length, needle, n);
    if (!b.plain) return UTF8_SCAN_IRREGULAR;
    int64_t count = 0;
    for (uint32_t hits = b.candidates; hits != 0; hits &= hits - 1) {
        const unsigned at = static_cast<unsigned>(__builtin_ctz(hits));
        if (at + n > length) break;  // later hits fit no better
        count += SameBytesUpTo32(text + at, needle, n);
    }
    if (count != 0) return CountAnswer(count, needle, n);
    return AnswerWithoutMatch(needle, n, b.candidates) == -1 ? 0 : UTF8_SCAN_IRREGULAR;
}

__attribute__((target("avx2,popcnt,bmi,bmi2"), noinline)) int64_t ScanCountShortAvx2(const char* text, size_t length,
                                                                                  const char* needle, size_t n) {
    return ScanCountShortIn(LoadUpTo32(text, length), text, length, needle, n);
}

__attribute__((target("avx512bw,avx512vl,avx2,popcnt,bmi,bmi2"), noinline)) int64_t ScanCountShortAvx512(
    const char* text, size_t length, const char* needle, size_t n) {
    return ScanCountShortIn(_mm256_maskz_loadu_epi8(_bzhi_u32(~0u, static_cast<unsigned>(length)), text), text, length,
                            needle, n);
}

// The count in a longer text (any of more than 32 bytes). A needle of one
// byte (a space, a letter of ASCII) has its matches counted with no look at
// each.
template <bool kOneByte>
__attribute__((target("avx2,popcnt,bmi,bmi2"), always_inline)) inline int64_t ScanCountLongIn(const char* text, size_t length,
                                                                                            const char* needle, size_t n) {
    LongBlockReader reader(needle, n);
    uint32_t seen = 0;  // any candidate
    int64_t count = 0;
    for (size_t i = 0; i < length; i += 32) {
        LongBlock b;
        if (!reader.Read(text, i, length, b)) return UTF8_SCAN_IRREGULAR;
        uint32_t hits = b.hits;
        seen |= hits;
        if constexpr (kOneByte) {
            count += __builtin_popcount(hits);
        } else {
            for (; hits != 0; hits &= hits - 1) {
                const size_t at = i + static_cast<unsigned>(__builtin_ctz(hits));
                if (at + n > length) break;  // later hits fit no better
                count += SameBytesAvx2(text + at, needle, n);
            }
        }
    }
    // A sequence called for past the text's end is one the end cuts.
    if (reader.carry != 0) return UTF8_SCAN_IRREGULAR;
    if (count != 0) return CountAnswer(count, needle, n);
    return AnswerWithoutMatch(needle, n, seen) == -1 ? 0 : UTF8_SCAN_IRREGULAR;
}

__attribute__((target("avx2,popcnt,bmi,bmi2"), noinline)) int64_t ScanCountLongAvx2(const char* text, size_t length,
                                                                                 const char* needle, size_t n) {
    return n == 1 ? ScanCountLongIn<true>(text, length, needle, n) : ScanCountLongIn<false>(text, length, needle, n);
}

// The widest scan the processor has: 0 none (the walk answers), 1 SSSE3, 2
// AVX2, 3 AVX2 with AVX-512's masked reads (texts of up to 32 bytes).
int ScanWidthOfProcessor() {
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    if (avx2 && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) return 3;
    if (avx2) return 2;
    return __builtin_cpu_supports("ssse3") ? 1 : 0;
}

// Set as the program starts, with no check a call: a search made by another
// file's start-up before then reads 0, and the walk answers it.
const int kScanWidth = ScanWidthOfProcessor();

// The scans of one width; the width is one the processor has.
__attribute__((always_inline)) inline int64_t ScanPosOfWidth(int width, const char* text, size_t textBytes,
                                                             const char* needle, size_t needleBytes) {
    switch (width) {
        case 3:
            if (textBytes <= 32) return ScanPosShortAvx512(text, textBytes, needle, needleBytes);
            [[fallthrough]];
        case 2:
            if (textBytes <= 32) return ScanPosShortAvx2(text, textBytes, needle, needleBytes);
            if (textBytes <= 64) return ScanPosMediumAvx2(text, textBytes, needle, needleBytes);
            return ScanPosLongAvx2(text, textBytes, needle, needleBytes);
        case 1: return ScanPosSsse3(text, textBytes, needle, needleBytes);
        default: return UTF8_SCAN_IRREGULAR;
    }
}

__attribute__((always_inline)) inline int64_t ScanCountOfWidth(int width, const char* text, size_t textBytes,
                                                               const char* needle, size_t needleBytes) {
    switch (width) {
        case 3:
            if (textBytes <= 32) return ScanCountShortAvx512(text, textBytes, needle, needleBytes);
            [[fallthrough]];
        case 2:
            if (textBytes <= 32) return ScanCountShortAvx2(text, textBytes, needle, needleBytes);
            return ScanCountLongAvx2(text, textBytes, needle, needleBytes);
        case 1: return ScanCountSsse3(text, textBytes, needle, needleBytes);
        default: return UTF8_SCAN_IRREGULAR;
    }
}

// A width a test asks for that the processor lacks runs nothing.
bool WidthRuns(int width, size_t textBytes, size_t needleBytes) {
    return width >= 1 && width <= ScanWidthOfProcessor() && textBytes != 0 && needleBytes != 0;
}

}  // namespace

int64_t Utf8_ScanPos(const char* text, size_t textBytes, const char* needle, size_t needleBytes) {
    // A candidate costs its needle's bytes compared: a long needle in a text
    // of near matches would cost their product (see UTF8_SCAN_IRREGULAR).
    if (needleBytes == 0 || needleBytes > TEXT_FILTER_MOST_BYTES) return UTF8_SCAN_IRREGULAR;
    return ScanPosOfWidth(kScanWidth, text, textBytes, needle, needleBytes);
}

int64_t Utf8_ScanCount(const char* text, size_t textBytes, const char* needle, size_t needleBytes) {
    if (needleBytes == 0 || textBytes == 0 || needleBytes > TEXT_FILTER_MOST_BYTES) return UTF8_SCAN_IRREGULAR;
    return ScanCountOfWidth(kScanWidth, text, textBytes, needle, needleBytes);
}

Utf8ShortScan Utf8_ShortScan() {
    switch (ScanWidthOfProcessor()) {
        case 3: return ScanPosShortAvx512;
        case 2: return ScanPosShortAvx2;
        default: return nullptr;
    }
}

Utf8ShortScan Utf8_ShortCount() {
    switch (ScanWidthOfProcessor()) {
        case 3: return ScanCountShortAvx512;
        case 2: return ScanCountShortAvx2;
        default: return nullptr;
    }
}

int Utf8_ScanWidest() { return ScanWidthOfProcessor(); }

int64_t Utf8_ScanPosOfWidth(int width, const char* text, size_t textBytes, const char* needle, size_t needleBytes) {
    if (!WidthRuns(width, textBytes, needleBytes)) return UTF8_SCAN_IRREGULAR;
    return ScanPosOfWidth(width, text, textBytes, needle, needleBytes);
}

int64_t Utf8_ScanCountOfWidth(int width, const char* text, size_t textBytes, const char* needle, size_t needleBytes) {
    if (!WidthRuns(width, textBytes, needleBytes)) return UTF8_SCAN_IRREGULAR;
    return ScanCountOfWidth(width, text, textBytes, needle, needleBytes);
}
