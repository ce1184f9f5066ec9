#include "core/Common_Utf8Scan.h"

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
// and the needle's first byte. Where each continuation byte must stand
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

struct Scan32 {
    static constexpr unsigned kWidth = 32;
    __m256i first, classes, nibble, zero, c0mask, c0, e0;
    __attribute__((target("avx2"))) explicit Scan32(char firstByte)
        : first(_mm256_set1_epi8(firstByte)), classes(_mm256_setr_epi8(UTF8SCAN_CLASSES, UTF8SCAN_CLASSES)),
          nibble(_mm256_set1_epi8(0x0F)), zero(_mm256_setzero_si256()), c0mask(_mm256_set1_epi8(char(0xFE))),
          c0(_mm256_set1_epi8(char(0xC0))), e0(_mm256_set1_epi8(char(0xE0))) {}
    __attribute__((target("avx2"))) ScanMasks MasksOf(__m256i v, bool e0carry) const { UTF8SCAN_MASKS(_mm256_, 256) }
    __attribute__((target("avx2"))) ScanMasks Masks(const char* p, bool e0carry) const {
        return MasksOf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), e0carry);
    }
};

// The class table and the other constants of the short scan, read from
// memory by the instructions that use them.
alignas(32) constexpr char kShortClasses[32] = {UTF8SCAN_CLASSES, UTF8SCAN_CLASSES};
#define UTF8SCAN_SPREAD(x) x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x
alignas(32) constexpr char kShortNibble[32] = {UTF8SCAN_SPREAD(0x0F)};
alignas(32) constexpr char kShortC0Mask[32] = {UTF8SCAN_SPREAD(char(0xFE))};
alignas(32) constexpr char kShortC0[32] = {UTF8SCAN_SPREAD(char(0xC0))};
alignas(32) constexpr char kShortE0[32] = {UTF8SCAN_SPREAD(char(0xE0))};
#undef UTF8SCAN_SPREAD

__attribute__((target("avx2"))) inline __m256i ShortConstant(const char* table) {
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

// The scan, one block of Scan::kWidth bytes a step; the text's last bytes
// are read as the last whole block with what was seen dropped (or, in a text
// shorter than a block, from a copy padded with zeros). Each width's entry
// takes it whole (flatten): the wide masks need the entry's instruction set.
template <typename Scan>
inline int64_t ScanPosIn(const char* text, size_t length, const char* needle, size_t n) {
    constexpr unsigned W = Scan::kWidth;
    const Scan scan(needle[0]);
    uint64_t carry = 0, e0carry = 0;  // continuation bytes the last block's openers call for, in this one
    int64_t characters = 0;           // before the block
    int64_t pending = -1;             // a match found whose end lies in a later block
    size_t pendingEnd = 0;
    for (size_t i = 0; i < length; i += W) {
        const size_t rest = length - i;
        ScanMasks m;
        constexpr uint32_t kWhole = W == 32 ? ~0u : (1u << W) - 1;
        uint32_t valid = kWhole;
        if (rest >= W) {
            m = scan.Masks(text + i, e0carry != 0);
        } else {
            valid = (1u << rest) - 1;
            if (length >= W) {
                m = scan.Masks(text + length - W, e0carry != 0);
                m.DropLow(static_cast<unsigned>(W - rest));
            } else {  // only the narrow scan meets a text shorter than a block
                char padded[W] = {};
                std::memcpy(padded, text + i, rest);
                m = scan.Masks(padded, e0carry != 0);
                m.bad &= valid;
            }
        }
        // Continuation bytes where the openers call for them and nowhere
        // else (one called for past the text's end is a sequence it cuts).
        const uint64_t expected = (static_cast<uint64_t>(m.opens) << 1) | (static_cast<uint64_t>(m.three) << 2) | carry;
        const uint64_t afterE0 = (static_cast<uint64_t>(m.e0) << 1) | e0carry;
        const uint32_t here = static_cast<uint32_t>(expected) & kWhole;
        if (((here ^ m.cont) | m.bad | (static_cast<uint32_t>(afterE0) & m.low) | (here & ~valid)) != 0)
            return UTF8_SCAN_IRREGULAR;
        carry = expected >> W;
        e0carry = afterE0 >> W;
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
        characters += __builtin_popcount(~m.cont & valid);
    }
    if (pending >= 0) return ScanNeedlePlain(needle, n) ? pending : UTF8_SCAN_IRREGULAR;
    // No byte match in a plain text: no character match either, if the
    // needle is plain (an overlong 'A' in it would match an 'A' of the text).
    if (carry != 0) return UTF8_SCAN_IRREGULAR;
    if (n < W) {
        // A short needle as one block of its own, padded with zeros.
        char padded[W] = {};
        std::memcpy(padded, needle, n);
        const ScanMasks m = scan.Masks(padded, true);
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

// Whether a block's first `n` bytes (the rest zeros) are plain, whole
// characters only; `expected`: the continuation bytes its openers call for.
inline bool BlockPlain(const ScanMasks& m, uint64_t expected, size_t n) {
    const uint32_t valid = static_cast<uint32_t>((uint64_t{1} << n) - 1);
    return ((static_cast<uint32_t>(expected) ^ m.cont) | (m.bad & valid) | ((m.e0 << 1) & m.low) |
            static_cast<uint32_t>(expected >> n)) == 0;
}

inline uint64_t Expected(const ScanMasks& m) {
    return (static_cast<uint64_t>(m.opens) << 1) | (static_cast<uint64_t>(m.three) << 2);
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

// The n bytes at a and b, n at most 32, in place (no call: the scan that
// compares them then saves no registers for one).
__attribute__((target("avx2"))) inline bool SameBytesUpTo32(const char* a, const char* b, size_t n) {
    if (n <= 16) return ScanSameBytes(a, b, n);
    auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i differ = _mm_or_si128(_mm_xor_si128(load(a), load(b)), _mm_xor_si128(load(a + n - 16), load(b + n - 16)));
    return _mm_testz_si128(differ, differ) != 0;
}

// The answer for a needle with no byte match in a plain text: none if the
// needle is plain, else the walk's. Apart from the scan, which then keeps
// fewer values.
__attribute__((target("avx2,popcnt,bmi"), noinline)) int64_t NeedleAnswer(const char* needle, size_t n) {
    if (n > 32) return ScanNeedlePlain(needle, n) ? -1 : UTF8_SCAN_IRREGULAR;
    const ScanMasks own = Scan32(needle[0]).MasksOf(LoadUpTo32(needle, n), false);
    return BlockPlain(own, Expected(own), n) ? -1 : UTF8_SCAN_IRREGULAR;
}

// A text of at most 32 bytes: one block, the text's bytes and zeros. The
// whole text is checked (a byte that is not plain after the match sends the
// call to the walk too: such texts are rare, and the check is one test).
// The candidates are the places of the needle's first two bytes: in text of
// other languages a first byte alone (a lead byte its letters share) is no
// filter. The masks are those of ScanMasks, made here without the steps an
// ASCII block or a longer text needs.
__attribute__((target("avx2,popcnt,bmi,bmi2"), noinline)) int64_t ScanPosShortAvx2(const char* text, size_t length,
                                                                                const char* needle, size_t n) {
    const __m256i v = LoadUpTo32(text, length);
    const __m256i cls = _mm256_shuffle_epi8(ShortConstant(kShortClasses),
                                            _mm256_and_si256(_mm256_srli_epi16(v, 4), ShortConstant(kShortNibble)));
    const uint32_t cont = static_cast<uint32_t>(_mm256_movemask_epi8(cls));
    const uint64_t expected = (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(cls, 1)))) << 1) |
                              (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(cls, 2)))) << 2);
    const __m256i never = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()),
                        _mm256_cmpeq_epi8(_mm256_and_si256(v, ShortConstant(kShortC0Mask)), ShortConstant(kShortC0))),
        _mm256_slli_epi16(cls, 3));
    // The zeros after the text are no fault of it.
    uint32_t faults = static_cast<uint32_t>(_mm256_movemask_epi8(never)) & _bzhi_u32(~0u, static_cast<unsigned>(length));
    const uint32_t e0 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, ShortConstant(kShortE0))));
    if (e0 != 0) [[unlikely]]
        faults |= (e0 << 1) & static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(cls, 4)));
    if (((static_cast<uint32_t>(expected) ^ cont) | faults | static_cast<uint32_t>(expected >> length)) != 0)
        return UTF8_SCAN_IRREGULAR;
    uint32_t candidates = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(needle[0]))));
    // The second byte's place is one on (a place at the block's last byte has none: no needle of two bytes fits there).
    if (n >= 2)
        candidates &= static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(needle[1])))) >> 1;
    for (uint32_t hits = candidates; hits != 0; hits &= hits - 1) {
        const unsigned at = static_cast<unsigned>(__builtin_ctz(hits));
        if (at + n > length) break;  // later hits fit no better
        if (!SameBytesUpTo32(text + at, needle, n)) continue;
        // Plain text: the needle is plain if its bytes start a character and end one.
        if ((((cont >> at) | (expected >> (at + n))) & 1) != 0) return UTF8_SCAN_IRREGULAR;
        return __builtin_popcount(~cont & ((1u << at) - 1));
    }
    // No byte match in a plain text: no character match either, if the
    // needle is plain (an overlong 'A' in it would match an 'A' of the
    // text). With no candidate at all, its first bytes being plain is
    // enough: a character match starts with the same bytes as the needle's
    // first plain characters, the text's being plain, and so at a candidate.
    if (candidates == 0 && NeedleStartsPlain(needle, n)) return -1;
    return NeedleAnswer(needle, n);
}

__attribute__((target("avx2,popcnt,bmi"), flatten, noinline)) int64_t ScanPosAvx2(const char* text, size_t length, const char* needle,
                                                              size_t n) {
    return ScanPosIn<Scan32>(text, length, needle, n);
}

__attribute__((target("ssse3"), flatten, noinline)) int64_t ScanPosSsse3(const char* text, size_t length, const char* needle,
                                                               size_t n) {
    return ScanPosIn<Scan16>(text, length, needle, n);
}

// The widest scan the processor has: 0 none (the walk answers), 1 SSSE3, 2
// AVX2. Set as the program starts, with no check a call: a search made by
// another file's start-up before then reads 0, and the walk answers it.
const int kScanWidth = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi")) return 2;
    return __builtin_cpu_supports("ssse3") ? 1 : 0;
}();

}  // namespace

int64_t Utf8_ScanPos(const char* text, size_t textBytes, const char* needle, size_t needleBytes) {
    if (needleBytes == 0) return UTF8_SCAN_IRREGULAR;
    switch (kScanWidth) {
        case 2:
            return textBytes <= 32 ? ScanPosShortAvx2(text, textBytes, needle, needleBytes)
                                   : ScanPosAvx2(text, textBytes, needle, needleBytes);
        case 1: return ScanPosSsse3(text, textBytes, needle, needleBytes);
        default: return UTF8_SCAN_IRREGULAR;
    }
}
