#include "core/Error.h"
#include "core/Function_String.h"

#include <immintrin.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "core/Common_Utf8.h"
#include "core/Common_Utf8Scan.h"
#include "core/MemoryManager.h"
#include "core/Text_Limit.h"
#include "core/Text_Search.h"
#include "core/Watch_Output.h"

namespace {

inline const char* TextOrEmpty(const char* text) { return text ? text : ""; }

// A string argument's text and the byte length its holder records, when that
// length ends the text there (false otherwise: the caller reads the text as
// a C text and measures it). NonEmpty: false for an empty text too.
template <bool NonEmpty = false>
[[gnu::always_inline]] inline bool HeldText(const TypedValue& v, const char** text, size_t* length) {
    if (v.Kind() != VALUE_STRING || v.str == nullptr) return false;
    const char* t = v.str->text;
    const int32_t n = v.str->length;
    if (t == nullptr || (NonEmpty ? n <= 0 : n < 0) || t[n] != '\0') return false;
    *text = t;
    *length = static_cast<size_t>(n);
    return true;
}

// Sets the result to a new holder with one reference, which the result takes
// over. A result that holds nothing (as the call paths give it) is written
// in place; one that holds something releases it first.
inline void TakeHolder(TypedValue& result, RefString* holder) {
    if (!TypedValue_IsOwningKind(result)) [[likely]] {
        result.i64 = 0;
        result.str = holder;
        result.flags = 0;
        result.kind = VALUE_STRING;
        return;
    }
    TypedValue_SetRefString(result, holder);
    holder->DecRef();  // the result holds the only reference
}

// Sets the result to a memory-manager text and frees that text.
void SetOwnedText(TypedValue& result, char* text) {
    TypedValue_SetString(result, text ? text : "");
    if (text) MemoryManager::Free(text);
}

// 0-based character index of a 1-based position argument; below 1 reads as the first.
inline int32_t PositionIndex(TypedValue* args, int index) {
    int32_t p = QBGetInt32(args, index);
    return p < 1 ? 0 : p - 1;
}

// Byte start of character k, or nullptr when the text has fewer characters.
const char* CharacterAt(const char* text, int32_t k) {
    const char* p = text;
    for (int32_t i = 0; i < k && *p; ++i) Utf8_DecodeNext(&p);
    return *p ? p : nullptr;
}

// The user's character-type locale for case mapping, chosen once for the run.
// When it has no case table beyond ASCII (the "C" or "POSIX" locale of a bare
// session), the built-in UTF-8 locale stands in, so accented letters still
// change case. No locale at all leaves ASCII mapping only.
//
// The process locale is left alone (changing it would disturb number
// formatting on the audio and network threads); the mapping uses its own
// locale object instead. ASCII characters are mapped through tables filled from
// that locale (a locale may map an ASCII letter outside ASCII, as Turkish does 'i').
class CaseLocale {
public:
    CaseLocale() {
        m_Locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (m_Locale == static_cast<locale_t>(0) || towupper_l(0xE9, m_Locale) != 0xC9) {
            if (m_Locale != static_cast<locale_t>(0)) freelocale(m_Locale);
            m_Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        }
        for (uint16_t c = 0; c < 128; ++c) {
            for (int u = 0; u < 2; ++u) {
                m_Ascii[u][c] = MapAny(c, u == 1);
                if (m_Ascii[u][c] >= 128) m_AsciiStays[u] = false;
                m_AsciiBytes[u][c] = static_cast<char>(m_Ascii[u][c]);
                const bool letter = u == 1 ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z');
                const uint16_t plain = letter ? static_cast<uint16_t>(c ^ 0x20) : c;
                if (m_Ascii[u][c] != plain) m_AsciiPlain[u] = false;
            }
        }
    }
    ~CaseLocale() {
        if (m_Locale != static_cast<locale_t>(0)) freelocale(m_Locale);
        for (auto& pages : m_Pages)
            for (std::atomic<uint16_t*>& page : pages) delete[] page.load();
    }
    CaseLocale(const CaseLocale&) = delete;
    CaseLocale& operator=(const CaseLocale&) = delete;

    static const CaseLocale& Get() {
        static const CaseLocale instance;
        return instance;
    }

    uint16_t Map(uint16_t c, bool upper) const { return c < 128 ? m_Ascii[upper ? 1 : 0][c] : MapCached(c, upper); }
    // The mapping of ASCII, by character.
    const uint16_t* AsciiTable(bool upper) const { return m_Ascii[upper ? 1 : 0]; }
    // The mapping of any character, from pages of 256 characters worked out
    // by the C library the first time one of their characters is asked for
    // (two library calls a character otherwise, at every call).
    uint16_t MapCached(uint16_t c, bool upper) const {
        const uint16_t* page = m_Pages[upper ? 1 : 0][c >> 8].load(std::memory_order_acquire);
        if (page == nullptr) [[unlikely]]
            page = FillPage(c >> 8, upper);
        return page[c & 0xFF];
    }
    // The byte table of ASCII, when every ASCII character maps inside ASCII.
    const char* AsciiBytes(bool upper) const { return m_AsciiStays[upper ? 1 : 0] ? m_AsciiBytes[upper ? 1 : 0] : nullptr; }
    // Whether ASCII maps as in English alone (only the 26 letters change).
    bool AsciiPlain(bool upper) const { return m_AsciiPlain[upper ? 1 : 0]; }

private:
    uint16_t MapAny(uint16_t c, bool upper) const {
        if (m_Locale == static_cast<locale_t>(0)) {
            if (upper && c >= 'a' && c <= 'z') return static_cast<uint16_t>(c - 32);
            if (!upper && c >= 'A' && c <= 'Z') return static_cast<uint16_t>(c + 32);
            return c;
        }
        if (upper) return iswlower_l(c, m_Locale) ? static_cast<uint16_t>(towupper_l(c, m_Locale)) : c;
        return iswupper_l(c, m_Locale) ? static_cast<uint16_t>(towlower_l(c, m_Locale)) : c;
    }

    __attribute__((noinline)) const uint16_t* FillPage(unsigned index, bool upper) const {
        uint16_t* page = new uint16_t[256];
        for (unsigned i = 0; i < 256; ++i) page[i] = MapAny(static_cast<uint16_t>(index << 8 | i), upper);
        uint16_t* expected = nullptr;
        // Another thread may have filled it meanwhile: the first one stays.
        if (!m_Pages[upper ? 1 : 0][index].compare_exchange_strong(expected, page, std::memory_order_acq_rel)) {
            delete[] page;
            return expected;
        }
        return page;
    }

    locale_t m_Locale = static_cast<locale_t>(0);
    mutable std::atomic<uint16_t*> m_Pages[2][256] = {};
    uint16_t m_Ascii[2][128] = {};
    char m_AsciiBytes[2][128] = {};
    bool m_AsciiStays[2] = {true, true};
    bool m_AsciiPlain[2] = {true, true};
};

// Eight ASCII bytes with the letters of one case turned to the other: the
// letters' bytes are told by two additions per word, which cannot carry from
// one byte into the next as no byte is above 0x7F. `from` is 'a' to upper
// and 'A' to lower.
inline uint64_t SwapCaseWord(uint64_t w, uint8_t from) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const uint64_t atLeastFrom = (w + kOnes * (0x80u - from)) & kHigh;
    const uint64_t pastLast = (w + kOnes * (0x80u - from - 26u)) & kHigh;
    return w ^ ((atLeastFrom & ~pastLast) >> 2);
}

// The text with its letters changed when it is all ASCII other than 0
// (true), eight bytes a step, in the same pass that checks it; false as soon
// as a byte is not (out then holds a part written). A byte at 0 borrows in
// w - ones and one at 0x80 or above has its top bit, so either sets a top
// bit of w | (w - ones): a terminator inside the length a holder records
// ends the text, which the character walk then measures.
bool SwapCaseAscii(const char* text, size_t length, char* out, uint8_t from, size_t* done) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        *done = i;
        if ((w | (w - kOnes)) & kHigh) return false;
        w = SwapCaseWord(w, from);
        std::memcpy(out + i, &w, 8);
    }
    *done = i;
    if (i < length) {
        uint64_t w = kOnes;  // the bytes past the text read as 1, which passes
        std::memcpy(&w, text + i, length - i);
        if ((w | (w - kOnes)) & kHigh) return false;
        w = SwapCaseWord(w, from);
        std::memcpy(out + i, &w, length - i);
    }
    return true;
}

bool AllAscii(const char* text, size_t length) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(text);
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        uint64_t w[4];
        std::memcpy(w, b + i, 32);
        any |= w[0] | w[1] | w[2] | w[3];
        if (any & 0x8080808080808080ull) return false;
    }
    for (; i < length; ++i) any |= b[i];
    return (any & 0x8080808080808080ull) == 0;
}

// The general case mapping, in one pass from byte `done` of the text (what
// comes before is mapped already, into as many bytes of the holder's text):
// each character is decoded as Utf8_DecodeNext does, mapped and encoded
// straight into the holder, whose text starts as long as the text (most
// mappings keep a character's length) and grows when a mapping lengthens it.
// Runs of eight ASCII bytes under a locale that maps ASCII as English does are
// mapped a word at a time.
void MapCaseFrom(TypedValue& result, const char* text, size_t length, RefString* holder, size_t done, bool upper,
                 const CaseLocale& locale) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const bool plain = locale.AsciiPlain(upper);
    const uint16_t* ascii = locale.AsciiTable(upper);
    const uint8_t from = upper ? 'a' : 'A';
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text) + done;
    const uint8_t* end = reinterpret_cast<const uint8_t*>(text) + length;
    char* out = holder->text;
    size_t capacity = length;
    size_t w = done;
    for (;;) {
        if (plain) {
            while (end - p >= 8 && capacity - w >= 8) {
                uint64_t word;
                std::memcpy(&word, p, 8);
                if ((word | (word - kOnes)) & kHigh) break;
                word = SwapCaseWord(word, from);
                std::memcpy(out + w, &word, 8);
                p += 8;
                w += 8;
            }
        }
        const uint8_t b = p[0];
        if (b == 0) break;
        uint16_t c;
        if (b < 0x80) {
            c = ascii[b];
            ++p;
        } else if (p[1] == 0 || ((b & 0x20) != 0 && p[2] == 0)) {
            // A sequence cut by the terminator: its bytes read as '?' (see Utf8_DecodeNext).
            c = ascii[static_cast<unsigned char>('?')];
            p += p[1] == 0 ? 1 : 2;
        } else if ((b & 0x20) == 0) {
            c = locale.MapCached(static_cast<uint16_t>(((b & 0x1F) << 6) | (p[1] & 0x3F)), upper);
            p += 2;
        } else {
            c = locale.MapCached(static_cast<uint16_t>(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)), upper);
            p += 3;
        }
        // A character that decodes to 0 (an overlong form of it) would write
        // the terminator inside the text: the text ends there, as the C text
        // of the result reads it, and the length recorded says so.
        if (c == 0) [[unlikely]]
            break;
        const size_t bytes = c < 0x80 ? 1 : (c < 0x800 ? 2 : 3);
        if (capacity - w < bytes) [[unlikely]] {
            // Mappings that lengthen characters may take a text past the bound.
            if (!Text_Fits(w + bytes)) {
                w = 0;
                break;
            }
            capacity = std::min(std::max(w + bytes, capacity + capacity / 2 + 16), Text_Limit());
            out = static_cast<char*>(MEMORY_GROW(out, capacity + 1));
            holder->text = out;
        }
        if (bytes == 1) {
            out[w] = static_cast<char>(c);
        } else if (bytes == 2) {
            out[w] = static_cast<char>(0xC0 | (c >> 6));
            out[w + 1] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out[w] = static_cast<char>(0xE0 | (c >> 12));
            out[w + 1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[w + 2] = static_cast<char>(0x80 | (c & 0x3F));
        }
        w += bytes;
    }
    out[w] = 0;
    holder->length = static_cast<int32_t>(w);
    TakeHolder(result, holder);
}

void MapCase(TypedValue& result, TypedValue* args, bool upper) {
    const char* text;
    size_t length;
    if (!HeldText(args[0], &text, &length)) {
        text = TextOrEmpty(QBGetString(args, 0));
        length = std::strlen(text);
    }
    const CaseLocale& locale = CaseLocale::Get();
    // ASCII text under a locale that maps ASCII as English does: checked and
    // mapped in one pass, eight bytes a step, straight into the result's
    // string (text that is not goes on from the first word that is not).
    // Under a locale that keeps ASCII in ASCII otherwise: one pass through
    // the byte table.
    RefString* holder = new RefString();
    if (!holder->InitWithLength(length)) return TakeHolder(result, holder);
    size_t done = 0;
    if (locale.AsciiPlain(upper)) {
        if (SwapCaseAscii(text, length, holder->text, upper ? 'a' : 'A', &done)) {
            holder->text[length] = 0;
            TakeHolder(result, holder);
            return;
        }
    } else if (const char* table = locale.AsciiBytes(upper)) {
        const size_t bytes = std::strlen(text);  // the text ends at its first terminator
        if (AllAscii(text, bytes)) {
            for (size_t i = 0; i < bytes; ++i) holder->text[i] = table[static_cast<uint8_t>(text[i])];
            holder->text[bytes] = 0;
            holder->length = static_cast<int32_t>(bytes);
            TakeHolder(result, holder);
            return;
        }
    }
    MapCaseFrom(result, text, length, holder, done, upper, locale);
}

// Keeps the ASCII letters and/or digits of the text, one byte each.
void FilterCharacters(TypedValue& result, TypedValue* args, bool letters, bool digits) {
    const char* text = TextOrEmpty(QBGetString(args, 0));
    char* out = static_cast<char*>(MEMORY_ALLOC(std::strlen(text) + 1));
    char* w = out;
    for (const char* p = text; *p;) {
        uint16_t c = Utf8_DecodeNext(&p);
        bool isLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool isDigit = c >= '0' && c <= '9';
        if ((letters && isLetter) || (digits && isDigit)) *w++ = static_cast<char>(c);
    }
    *w = 0;
    SetOwnedText(result, out);
}

// Sets the result to a string that takes over a memory-manager text of the
// given length (no copy is made).
void AdoptText(TypedValue& result, char* text, size_t length) {
    // Made without a holder's own block: a watch's request counts it here.
    Watch_CountMade(length);
    RefString* holder = new RefString();
    holder->text = text;
    holder->refCount = 1;
    holder->length = static_cast<int32_t>(length);
    TakeHolder(result, holder);
}

void Replace(TypedValue& result, TypedValue* args, bool all) {
    const char* text = QBGetString(args, 0);
    const char* needle = QBGetString(args, 1);
    const char* replacement = QBGetString(args, 2);
    char* out = nullptr;
    const size_t length = String_ReplaceCore(&out, text, needle, replacement, all);
    // A text that shrank to under half its block is copied to one of its size.
    if (length < MemoryManager::BlockSize(out) / 2) {
        char* fitted = static_cast<char*>(MEMORY_ALLOC(length + 1));
        std::memcpy(fitted, out, length + 1);
        MemoryManager::Free(out);
        out = fitted;
    }
    AdoptText(result, out, length);
}

// Whether the bytes are ASCII characters other than the terminator: then
// each byte is one character, and a C text holding them runs past them.
// A byte at 0 borrows in b - 1 and one at 0x80 or above has its top bit, so
// either sets a top bit of b | (b - 1). Built for the processor's widest
// registers where it has them (the search it follows is). Not under
// ThreadSanitizer: it instruments the clones' chooser, which the loader runs
// before the sanitizer is set up (GCC names the sanitizer with a macro, clang
// with a feature).
#if defined(__SANITIZE_THREAD__)
#define ASCII_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ASCII_UNDER_TSAN 1
#endif
#endif
#ifdef ASCII_UNDER_TSAN
#define ASCII_WIDEST_CLONES
#else
#define ASCII_WIDEST_CLONES __attribute__((target_clones("avx2", "default")))
#endif
ASCII_WIDEST_CLONES bool AsciiWithoutTerminator(const char* text, size_t length) {
    typedef uint8_t Block __attribute__((vector_size(32)));
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    // The top bits are gathered over the whole stretch and looked at once:
    // a text that fails is searched again by characters anyway.
    Block a, b, c, d, any = {};
    size_t i = 0;
    for (; i + 128 <= length; i += 128) {
        std::memcpy(&a, text + i, 32);
        std::memcpy(&b, text + i + 32, 32);
        std::memcpy(&c, text + i + 64, 32);
        std::memcpy(&d, text + i + 96, 32);
        any |= (a | (a - 1)) | (b | (b - 1)) | (c | (c - 1)) | (d | (d - 1));
    }
    for (; i + 32 <= length; i += 32) {
        std::memcpy(&a, text + i, 32);
        any |= a | (a - 1);
    }
    uint64_t w[4];
    std::memcpy(w, &any, 32);
    if ((w[0] | w[1] | w[2] | w[3]) & kHigh) return false;
    for (; i < length; ++i)
        if (static_cast<uint8_t>(text[i] - 1) >= 0x7F) return false;
    return true;
}

// The search of string_pos for a needle whose first byte is ASCII other than 0
// (the caller checks the rest of it), fused with the check the answer needs: the byte offset of the first match when
// every byte before it is ASCII other than 0 (each byte is then one character,
// and the character search finds the same match), kAsciiMissing when the
// whole text is such bytes and holds no match, kNotAscii when a byte outside
// them comes first (the caller then takes the character-exact search).
constexpr int64_t kAsciiMissing = -1;
constexpr int64_t kNotAscii = -2;

// Unaligned loads of the first and the last `Word` of n bytes (Word's size
// <= n <= twice it): together they cover all n, overlapping in the middle.
template <typename Word>
inline Word LoadAt(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
template <typename Word>
inline bool SameEnds(const char* a, const char* b, size_t n) {
    return ((LoadAt<Word>(a) ^ LoadAt<Word>(b)) | (LoadAt<Word>(a + n - sizeof(Word)) ^ LoadAt<Word>(b + n - sizeof(Word)))) == 0;
}

// The rest of a needle against the text after a first-byte hit: a short
// needle (the usual) is compared in place, two overlapping words at most,
// rather than through a call or byte by byte.
inline bool SameBytesShort(const char* a, const char* b, size_t n) {  // n <= 16
    if (n >= 8) return SameEnds<uint64_t>(a, b, n);
    if (n >= 4) return SameEnds<uint32_t>(a, b, n);
    if (n >= 2) return SameEnds<uint16_t>(a, b, n);
    return n == 0 || a[0] == b[0];
}
inline bool SameBytes(const char* a, const char* b, size_t n) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8) return SameEnds<uint64_t>(a, b, n);
    if (n >= 4) return SameEnds<uint32_t>(a, b, n);
    if (n >= 2) return SameEnds<uint16_t>(a, b, n);
    return n == 0 || a[0] == b[0];
}

// One block's masks (bit k: byte k, or byte k >> Shift for byte-wide masks):
// the first match among the first-byte hits before the first byte outside
// 1..0x7F; kNotAscii when such a byte comes first; kAsciiMissing to go on.
template <int Shift, typename Mask>
inline int64_t MatchInBlock(const char* text, size_t length, size_t i, Mask bad, Mask hits, const char* needle,
                            size_t needleBytes) {
    if (bad) hits &= (bad & -bad) - 1;  // only the hits before the first byte outside
    for (; hits; hits &= hits - 1) {
        const size_t at = i + (static_cast<size_t>(__builtin_ctzll(hits)) >> Shift);
        if (at + needleBytes <= length && SameBytes(text + at + 1, needle + 1, needleBytes - 1))
            return static_cast<int64_t>(at);
    }
    return bad ? kNotAscii : kAsciiMissing;
}

// Eight bytes a step: exact per-byte masks (bit 7 of each byte) of the bytes
// outside 1..0x7F and of the bytes equal to the needle's first.
inline int64_t PlainFindWords(const char* text, size_t length, size_t i, const char* needle, size_t needleBytes) {
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
    const uint64_t first = 0x0101010101010101ull * static_cast<uint8_t>(needle[0]);
#ifdef __SSE2__
    // Sixteen bytes a step first (short texts, and what the wider pass
    // leaves): the same two masks from one compare each.
    const __m128i first16 = _mm_set1_epi8(needle[0]), one16 = _mm_set1_epi8(1);
    for (; i + 16 <= length; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        // As signed bytes, 0 and 0x80 up are the ones below 1.
        const uint32_t bad = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(one16, v)));
        const uint32_t hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, first16)));
        if ((bad | hits) == 0) continue;
        const int64_t found = MatchInBlock<0>(text, length, i, bad, hits, needle, needleBytes);
        if (found != kAsciiMissing) return found;
    }
#endif
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        const uint64_t bad = ~(((w & kLow) + kLow) & ~w) & kHigh;
        const uint64_t x = w ^ first;
        const uint64_t hits = ~(((x & kLow) + kLow) | x) & kHigh;
        if ((bad | hits) == 0) continue;
        const int64_t found = MatchInBlock<3>(text, length, i, bad, hits, needle, needleBytes);
        if (found != kAsciiMissing) return found;
    }
    for (; i < length; ++i) {
        if (static_cast<uint8_t>(text[i] - 1) >= 0x7F) return kNotAscii;
        if (text[i] == needle[0] && i + needleBytes <= length && SameBytes(text + i + 1, needle + 1, needleBytes - 1))
            return static_cast<int64_t>(i);
    }
    return kAsciiMissing;
}

__attribute__((noinline)) int64_t PlainFindWordsFrom0(const char* text, size_t length, const char* needle, size_t needleBytes) {
    return PlainFindWords(text, length, 0, needle, needleBytes);
}

// 32 bytes as signed bytes, where those outside 1..0x7F (below 1 as signed
// bytes) and those equal to the first (an ASCII byte, so v ^ first is 0 there
// and below 0 only where v is) come out at most 0.
__attribute__((target("avx2"))) inline __m256i PlainMarks(const char* p, __m256i first) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    asm("" : "+x"(v));  // one read of the bytes (see PlainMarks64)
    return _mm256_min_epi8(v, _mm256_xor_si256(v, first));
}

// The blocks after `from` of a text of at least 32 bytes, 32 bytes a step
// (long stretches 128 bytes a test): the offset of the first block that
// holds a first byte or a byte outside 1..0x7F, with its two masks; the
// last block is the text's last 32 bytes, its bytes before `from` (looked
// at already) masked off. `length` when no block holds either.
__attribute__((target("avx2"))) inline size_t NextMarksAvx2(const char* text, size_t length, size_t i, char firstByte,
                                                            uint32_t* bad, uint32_t* hits) {
    const __m256i first = _mm256_set1_epi8(firstByte);
    const __m256i one = _mm256_set1_epi8(1);
    for (; i + 128 <= length; i += 128) {
        const __m256i low = _mm256_min_epi8(_mm256_min_epi8(PlainMarks(text + i, first), PlainMarks(text + i + 32, first)),
                                            _mm256_min_epi8(PlainMarks(text + i + 64, first), PlainMarks(text + i + 96, first)));
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi8(one, low)) != 0) break;
    }
    while (i < length) {
        const size_t at = std::min(i, length - 32);
        const uint32_t seen = ~0u << (i - at);  // the block's bytes from `i` on
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
        // As signed bytes, 0 and 0x80 up are the ones below 1.
        *bad = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(one, v))) & seen;
        *hits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, first))) & seen;
        if ((*bad | *hits) != 0) return at;
        i = at + 32;
    }
    return length;
}

__attribute__((target("avx2"), noinline)) size_t NextMarksAvx2Apart(const char* text, size_t length, size_t i,
                                                                    char firstByte, uint32_t* bad, uint32_t* hits) {
    return NextMarksAvx2(text, length, i, firstByte, bad, hits);
}

// From byte `from` on, past a first candidate or for a needle of more than 17
// bytes: the scan is a function apart, and the needle's rest compared
// through a call when it is long.
__attribute__((target("avx2"), always_inline)) inline int64_t PlainFindAvx2(const char* text, size_t length, size_t from,
                                                                         const char* needle, size_t needleBytes) {
    for (size_t i = from;;) {
        uint32_t bad, hits;
        i = NextMarksAvx2Apart(text, length, i, needle[0], &bad, &hits);
        if (i >= length) return kAsciiMissing;
        const int64_t found = MatchInBlock<0>(text, length, i, bad, hits, needle, needleBytes);
        if (found != kAsciiMissing) return found;
        i += 32;
    }
}

// Whether a word's bytes are all in 1..0x7F: a byte at 0 borrows in b - 1
// and one at 0x80 or above has its top bit, so either sets a top bit of
// b | (b - 1) (a borrow only runs on from a byte that is itself 0).
template <typename Word>
inline bool PlainWord(Word w) {
    constexpr Word kOnes = static_cast<Word>(~Word{0}) / 0xFF, kHigh = static_cast<Word>(kOnes * 0x80);
    return ((w | static_cast<Word>(w - kOnes)) & kHigh) == 0;
}
template <typename Word>
inline bool PlainEnds(const char* p, size_t n) {
    return PlainWord<Word>(LoadAt<Word>(p)) && PlainWord<Word>(LoadAt<Word>(p + n - sizeof(Word)));
}

// Up to 32 bytes, without a call.
[[gnu::always_inline]] inline bool NeedlePlainShort(const char* needle, size_t bytes) {
    // 17..32 bytes: the first and the last sixteen, overlapping in the middle.
    if (bytes > 16) return PlainEnds<uint64_t>(needle, 16) && PlainEnds<uint64_t>(needle + bytes - 16, 16);
    if (bytes >= 8) return PlainEnds<uint64_t>(needle, bytes);
    if (bytes >= 4) return PlainEnds<uint32_t>(needle, bytes);
    if (bytes >= 2) return PlainEnds<uint16_t>(needle, bytes);
    return bytes == 0 || static_cast<uint8_t>(needle[0] - 1) < 0x7F;
}

inline bool NeedlePlain(const char* needle, size_t bytes) {
    return bytes > 32 ? AsciiWithoutTerminator(needle, bytes) : NeedlePlainShort(needle, bytes);
}

// PlainMarks over 64 bytes.
__attribute__((target("avx512bw,avx512vl"))) inline __m512i PlainMarks64(const char* p, __m512i first) {
    __m512i v = _mm512_loadu_si512(p);
    // In a register: the compiler would otherwise read the bytes twice,
    // once for each operation, and loads are what the loop waits for.
    asm("" : "+v"(v));
    return _mm512_min_epi8(v, _mm512_xor_si512(v, first));
}

// With AVX-512 (byte forms): the offset of the first 64-byte block from
// `i` on that holds a first byte or a byte outside 1..0x7F, with its two
// masks, the last block being the text's last 64 bytes; `length` (masks
// 0) when none holds either. Long stretches are passed 256 bytes a test.
__attribute__((target("avx512bw,avx512vl"))) inline size_t NextMarksAvx512(const char* text, size_t length, size_t i,
                                                                               char firstByte, uint64_t* bad, uint64_t* hits) {
    const __m512i first = _mm512_set1_epi8(firstByte);
    const __m512i one = _mm512_set1_epi8(1);
    for (; i + 256 <= length; i += 256) {
        const __m512i low = _mm512_min_epi8(_mm512_min_epi8(PlainMarks64(text + i, first), PlainMarks64(text + i + 64, first)),
                                            _mm512_min_epi8(PlainMarks64(text + i + 128, first), PlainMarks64(text + i + 192, first)));
        if (_mm512_cmpgt_epi8_mask(one, low) != 0) break;
    }
    for (; i + 64 <= length; i += 64) {
        const __m512i v = _mm512_loadu_si512(text + i);
        // As signed bytes, 0 and 0x80 up are the ones below 1.
        *bad = _mm512_cmpgt_epi8_mask(one, v);
        *hits = _mm512_cmpeq_epi8_mask(v, first);
        if ((*bad | *hits) != 0) return i;
    }
    if (i >= length) {
        *bad = *hits = 0;
        return length;
    }
    // The rest, under 64 bytes: the text's last 64, its bytes before `i`
    // (looked at already) masked off.
    const size_t at = length - 64;
    const uint64_t seen = ~uint64_t{0} << (i - at);
    const __m512i v = _mm512_loadu_si512(text + at);
    *bad = _mm512_cmpgt_epi8_mask(one, v) & seen;
    *hits = _mm512_cmpeq_epi8_mask(v, first) & seen;
    return at;
}

__attribute__((target("avx512bw,avx512vl"), noinline)) size_t NextMarksAvx512Apart(const char* text, size_t length, size_t i,
                                                                                    char firstByte, uint64_t* bad,
                                                                                    uint64_t* hits) {
    return NextMarksAvx512(text, length, i, firstByte, bad, hits);
}

// Texts of 64 bytes or more, with AVX-512 (as PlainFindAvx2).
__attribute__((target("avx512bw,avx512vl"), always_inline)) inline int64_t PlainFindAvx512(const char* text, size_t length,
                                                                                size_t from, const char* needle,
                                                                                size_t needleBytes) {
    for (size_t i = from;;) {
        uint64_t bad, hits;
        i = NextMarksAvx512Apart(text, length, i, needle[0], &bad, &hits);
        if (i >= length) return kAsciiMissing;
        const int64_t found = MatchInBlock<0>(text, length, i, bad, hits, needle, needleBytes);
        if (found != kAsciiMissing) return found;
        i += 64;
    }
}

// The widest search the processor has, chosen once.
enum class SearchWidth { WORDS, AVX2, AVX512 };
// The wide searches also shift by any register and take the lowest bit of a
// mask in one step (BMI, BMI2), which every processor with AVX2 we know has:
// one without them takes the words.
const SearchWidth kSearchWidth = [] {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi") || !__builtin_cpu_supports("bmi2"))
        return SearchWidth::WORDS;
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) return SearchWidth::AVX512;
    return SearchWidth::AVX2;
}();

// Texts under 16 bytes take the one pass that also counts characters
// whatever their needle (it costs there what a search of ASCII does), before
// any branch on the needle's first byte: whether that is ASCII is the text's
// language, which a game's calls do not foresee. The scan is called straight.
const Utf8ShortScan kShortScan = Utf8_ShortScan();
const size_t kOnePassBelow = kShortScan != nullptr ? 15 : 0;

// The same for string_count, whose texts up to 32 bytes take their scan straight.
const Utf8ShortScan kShortCount = Utf8_ShortCount();

__attribute__((noinline)) void StringCountWalk(TypedValue& result, TypedValue* args) {
    const char* needle = TextOrEmpty(QBGetString(args, 0));
    const char* text = TextOrEmpty(QBGetString(args, 1));
    Builtin_SetReal(result, Utf8_Count(text, needle));
}

__attribute__((noinline)) void StringPosWalk(TypedValue& result, TypedValue* args) {
    const char* needle = QBGetString(args, 0);
    const char* text = QBGetString(args, 1);
    Builtin_SetReal(result, Utf8_Pos(needle, text) + 1);
}

// Well-formed text in any language: one pass over the recorded bytes, else the walk.
__attribute__((noinline)) void PosUtf8(TypedValue& result, TypedValue* args, const char* text, size_t textBytes,
                                       const char* needle, size_t needleBytes) {
    const int64_t at = Utf8_ScanPos(text, textBytes, needle, needleBytes);
    if (at == UTF8_SCAN_IRREGULAR) [[unlikely]]
        return StringPosWalk(result, args);
    Builtin_SetReal(result, static_cast<double>(at + 1));
}

// A text under 16 bytes, whatever the needle (see kOnePassBelow).
__attribute__((noinline)) void PosShortText(TypedValue& result, TypedValue* args, const char* text, size_t textBytes,
                                            const char* needle, size_t needleBytes) {
    const int64_t at = kShortScan(text, textBytes, needle, needleBytes);
    if (at == UTF8_SCAN_IRREGULAR) [[unlikely]]
        return StringPosWalk(result, args);
    Builtin_SetReal(result, static_cast<double>(at + 1));
}

// The character-exact search, for every call the ASCII byte search cannot answer.
__attribute__((noinline)) void StringPosAny(TypedValue& result, TypedValue* args) {
    const char *text, *needle;
    size_t textBytes, needleBytes;
    if (HeldText<true>(args[1], &text, &textBytes) && HeldText<true>(args[0], &needle, &needleBytes))
        return PosUtf8(result, args, text, textBytes, needle, needleBytes);
    StringPosWalk(result, args);
}

// A string argument's text and the byte length its holder records, when
// that length is above 0 and ends the text there (false otherwise: the
// caller takes the character search, which measures the text).
[[gnu::always_inline]] inline bool RecordedText(const TypedValue& v, const char** text, size_t* length) {
    return HeldText<true>(v, text, length);
}

// The end of a call the byte search took: its answer holds when the needle's
// own bytes are plain too (an overlong form in it would equal an ASCII
// character of the text); anything else goes to the character search.
[[gnu::always_inline]] inline void PosAnswer(TypedValue& result, TypedValue* args, int64_t at, const char* text,
                                             size_t length, const char* needle, size_t needleBytes) {
    if (at != kNotAscii && NeedlePlain(needle, needleBytes)) [[likely]] {
        Builtin_SetReal(result, static_cast<double>(at + 1));
        return;
    }
    PosUtf8(result, args, text, length, needle, needleBytes);
}

__attribute__((target("avx2"), noinline)) int64_t PlainFindAvx2From(const char* text, size_t length, size_t from,
                                                                    const char* needle, size_t needleBytes) {
    return PlainFindAvx2(text, length, from, needle, needleBytes);
}

__attribute__((target("avx512bw,avx512vl"), noinline)) int64_t PlainFindAvx512From(const char* text, size_t length,
                                                                                   size_t from, const char* needle,
                                                                                   size_t needleBytes) {
    return PlainFindAvx512(text, length, from, needle, needleBytes);
}

// The search after a first candidate that was no match, from the byte after
// it (every byte before that is plain, and no match starts there). The
// texts are read from the arguments again, so that the search that found
// the candidate keeps only the two arguments for this rarer call.
__attribute__((noinline)) void PosFrom(TypedValue& result, TypedValue* args, size_t from) {
    const char *text = nullptr, *needle = nullptr;
    size_t length = 0, needleBytes = 0;
    RecordedText(args[1], &text, &length);
    RecordedText(args[0], &needle, &needleBytes);
    int64_t at;
    if (kSearchWidth == SearchWidth::AVX512 && length >= 256)
        at = PlainFindAvx512From(text, length, from, needle, needleBytes);
    else if (kSearchWidth != SearchWidth::WORDS && length >= 32)
        at = PlainFindAvx2From(text, length, from, needle, needleBytes);
    else
        at = PlainFindWords(text, length, from, needle, needleBytes);
    PosAnswer(result, args, at, text, length, needle, needleBytes);
}

// The answer from the first candidate (the first byte of the needle, every
// byte before it plain) of a needle of at most 17 bytes: a match, or the
// search goes on after it in a function apart. No loop: the searches that
// end here keep fewer values, and so save fewer registers. `seenPlain`: every byte
// up to `seenEnd` is known plain, so a match that ends there has a plain
// needle (its bytes are the text's) and needs no check of its own.
[[gnu::always_inline]] inline void PosFirstCandidate(TypedValue& result, TypedValue* args, const char* text, size_t length,
                                                     size_t at, const char* needle, size_t needleBytes, bool seenPlain,
                                                     size_t seenEnd) {
    if (at + needleBytes > length || !SameBytesShort(text + at + 1, needle + 1, needleBytes - 1)) [[unlikely]]
        return PosFrom(result, args, at + 1);
    if (!(seenPlain && at + needleBytes <= seenEnd) && !NeedlePlainShort(needle, needleBytes)) [[unlikely]]
        return StringPosAny(result, args);
    Builtin_SetReal(result, static_cast<double>(static_cast<int64_t>(at) + 1));
}

// A text of bytes in 1..0x7F with no candidate.
[[gnu::always_inline]] inline void PosNoCandidate(TypedValue& result, TypedValue* args, const char* needle,
                                                  size_t needleBytes) {
    if (!NeedlePlainShort(needle, needleBytes)) [[unlikely]]
        return StringPosAny(result, args);
    Builtin_SetReal(result, 0);
}

// Each search with its answer, one function apiece that the built-in enters
// by a jump: the built-in keeps nothing for after it, so it saves no
// register. Texts of 16 to 31 bytes and needles of at most 17: the first
// sixteen bytes and the last sixteen, which overlap. `first`: the needle's
// first byte in every byte.
[[gnu::always_inline]] inline void PosShortIn(TypedValue& result, TypedValue* args, const char* text, size_t length,
                                              const char* needle, size_t needleBytes, __m128i first) {
    const __m128i one = _mm_set1_epi8(1);
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + length - 16));
    const unsigned tailAt = static_cast<unsigned>(length - 16);
    // As signed bytes, 0 and 0x80 up are the ones below 1 (only whether there is one matters).
    const uint32_t bad = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi8(one, head),
                                                                              _mm_cmpgt_epi8(one, tail))));
    const uint64_t headHits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(head, first)));
    const uint64_t tailHits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(tail, first)));
    // A plain text's first candidate straight from the half that holds it:
    // the answer waits for fewer steps than through the joined mask.
    if (bad == 0 && (headHits | tailHits) != 0) [[likely]] {
        const size_t at = headHits ? static_cast<size_t>(__builtin_ctzll(headHits))
                                   : tailAt + static_cast<size_t>(__builtin_ctzll(tailHits));
        return PosFirstCandidate(result, args, text, length, at, needle, needleBytes, true, length);
    }
    // A text with a byte outside ASCII: the one pass that also counts characters.
    if (bad != 0) return PosUtf8(result, args, text, length, needle, needleBytes);
    PosNoCandidate(result, args, needle, needleBytes);
}

__attribute__((noinline)) void PosShort(TypedValue& result, TypedValue* args, const char* text, size_t length,
                                        const char* needle, size_t needleBytes) {
    PosShortIn(result, args, text, length, needle, needleBytes, _mm_set1_epi8(needle[0]));
}

// The same with the three-operand forms and shifts by any register (fewer
// instructions), the needle's first byte spread straight from memory: the
// answer waits for it, and through a general register it takes two steps
// more. (The compiler would share the one read of that byte with the
// needle's own check; the copy of the pointer it cannot see through keeps
// the two apart.)
__attribute__((target("avx2,bmi,bmi2"), noinline)) void PosShortAvx2(TypedValue& result, TypedValue* args,
                                                                      const char* text, size_t length,
                                                                      const char* needle, size_t needleBytes) {
    const char* firstByte = needle;
    asm("" : "+r"(firstByte));
    PosShortIn(result, args, text, length, needle, needleBytes, _mm_set1_epi8(*firstByte));
}

__attribute__((noinline)) void PosWords(TypedValue& result, TypedValue* args, const char* text, size_t length,
                                        const char* needle, size_t needleBytes) {
    PosAnswer(result, args, PlainFindWordsFrom0(text, length, needle, needleBytes), text, length, needle, needleBytes);
}

// Texts of 32 bytes or more (a needle of at most 17 bytes up to the first
// block that holds a mark; longer needles search on in a function apart).
template <bool Short>
__attribute__((target("avx2,bmi,bmi2"), noinline)) void PosAvx2(TypedValue& result, TypedValue* args, const char* text,
                                                                  size_t length, const char* needle, size_t needleBytes) {
    if constexpr (Short) {
        uint32_t bad, hits;
        const size_t i = NextMarksAvx2(text, length, 0, needle[0], &bad, &hits);
        if (i >= length) return PosNoCandidate(result, args, needle, needleBytes);
        if (bad) hits &= (bad & -bad) - 1;
        if (hits)
            return PosFirstCandidate(result, args, text, length, i + static_cast<size_t>(__builtin_ctz(hits)), needle,
                                     needleBytes, bad == 0, i + 32);
        return PosUtf8(result, args, text, length, needle, needleBytes);
    } else {
        PosAnswer(result, args, PlainFindAvx2(text, length, 0, needle, needleBytes), text, length, needle, needleBytes);
    }
}

template <bool Short>
__attribute__((target("avx512bw,avx512vl,bmi,bmi2"), noinline)) void PosAvx512(TypedValue& result, TypedValue* args,
                                                                                 const char* text, size_t length,
                                                                                 const char* needle, size_t needleBytes) {
    if constexpr (Short) {
        uint64_t bad, hits;
        const size_t i = NextMarksAvx512(text, length, 0, needle[0], &bad, &hits);
        if (i >= length) return PosNoCandidate(result, args, needle, needleBytes);
        if (bad) hits &= (bad & -bad) - 1;
        if (hits)
            return PosFirstCandidate(result, args, text, length, i + static_cast<size_t>(__builtin_ctzll(hits)), needle,
                                     needleBytes, bad == 0, i + 64);
        return PosUtf8(result, args, text, length, needle, needleBytes);
    } else {
        PosAnswer(result, args, PlainFindAvx512(text, length, 0, needle, needleBytes), text, length, needle,
                  needleBytes);
    }
}

// The widest search the text and the processor allow, entered by a jump.
[[gnu::always_inline]] inline void PosPlain(TypedValue& result, TypedValue* args, const char* text, size_t length,
                                            const char* needle, size_t needleBytes) {
    // Each candidate costs the needle's bytes compared: a long needle takes
    // the search whose cost stays linear in the text whatever it holds.
    if (needleBytes > TEXT_FILTER_MOST_BYTES) [[unlikely]]
        return StringPosWalk(result, args);
    const bool shortNeedle = needleBytes <= 17;
    if (length >= 16 && length < 32 && shortNeedle)
        return kSearchWidth != SearchWidth::WORDS ? PosShortAvx2(result, args, text, length, needle, needleBytes)
                                                  : PosShort(result, args, text, length, needle, needleBytes);
    if (kSearchWidth == SearchWidth::AVX512 && length >= 256)
        return shortNeedle ? PosAvx512<true>(result, args, text, length, needle, needleBytes)
                           : PosAvx512<false>(result, args, text, length, needle, needleBytes);
    if (kSearchWidth != SearchWidth::WORDS && length >= 32)
        return shortNeedle ? PosAvx2<true>(result, args, text, length, needle, needleBytes)
                           : PosAvx2<false>(result, args, text, length, needle, needleBytes);
    return PosWords(result, args, text, length, needle, needleBytes);
}

}  // namespace

void F_string_length(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    Builtin_SetReal(result, Utf8_Length(QBGetString(args, 0)));
}

void F_string_byte_length(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    Builtin_SetReal(result, static_cast<double>(std::strlen(TextOrEmpty(QBGetString(args, 0)))));
}

void F_string_pos(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    // The usual case first: a match whose text up to its end is ASCII. Its
    // byte offset is its character index, and no terminator lies before it,
    // so the byte search over the recorded length finds what the character
    // search finds. Anything else takes the character-exact search.
    const char *text, *needle;
    size_t textBytes, needleBytes;
    if (RecordedText(args[1], &text, &textBytes) && RecordedText(args[0], &needle, &needleBytes)) [[likely]] {
        if (textBytes <= kOnePassBelow) return PosShortText(result, args, text, textBytes, needle, needleBytes);
        if (static_cast<int8_t>(needle[0]) > 0) [[likely]]
            return PosPlain(result, args, text, textBytes, needle, needleBytes);
        // A needle that starts outside ASCII: text in another language.
        return PosUtf8(result, args, text, textBytes, needle, needleBytes);
    }
    StringPosAny(result, args);
}

void F_string_count(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    // Well-formed text in any language: one pass over the recorded bytes
    // that checks the text and counts the byte matches. Anything else (an
    // empty needle or text, damaged bytes, a text the holder records past a
    // terminator) takes the character walk.
    const char *text, *needle;
    size_t textBytes, needleBytes;
    if (RecordedText(args[1], &text, &textBytes) && RecordedText(args[0], &needle, &needleBytes)) [[likely]] {
        const int64_t count = textBytes <= 32 && kShortCount != nullptr ? kShortCount(text, textBytes, needle, needleBytes)
                                                                        : Utf8_ScanCount(text, textBytes, needle, needleBytes);
        if (count != UTF8_SCAN_IRREGULAR) [[likely]]
            return Builtin_SetReal(result, static_cast<double>(count));
    }
    StringCountWalk(result, args);
}

void F_string_copy(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    const char* text = QBGetString(args, 0);
    int32_t start = PositionIndex(args, 1);
    int32_t count = QBGetInt32(args, 2);
    char* out = nullptr;
    Utf8_Copy(&out, TextOrEmpty(text), start, count);
    SetOwnedText(result, out);
}

void F_string_char_at(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    const char* text = TextOrEmpty(QBGetString(args, 0));
    const char* at = CharacterAt(text, PositionIndex(args, 1));
    char buffer[4] = {0, 0, 0, 0};
    if (at != nullptr) {
        char* w = buffer;
        Utf8_EncodeNext(&w, Utf8_DecodeAt(at));
    }
    TypedValue_SetString(result, buffer);
}

void F_string_ord_at(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    Builtin_SetReal(result, -1.0);
    const char* text = TextOrEmpty(QBGetString(args, 0));
    const char* at = CharacterAt(text, PositionIndex(args, 1));
    if (at != nullptr) result.real = Utf8_DecodeAt(at);
}

void F_string_byte_at(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    const char* text = TextOrEmpty(QBGetString(args, 0));
    int32_t k = PositionIndex(args, 1);
    int32_t n = static_cast<int32_t>(std::strlen(text));
    // An empty text has no byte to give: its terminator (0) answers.
    int32_t at = k >= n ? (n > 0 ? n - 1 : 0) : k;
    Builtin_SetReal(result, static_cast<int8_t>(text[at]));
}

void F_string_set_byte_at(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    const char* text = TextOrEmpty(QBGetString(args, 0));
    int32_t p = QBGetInt32(args, 1);
    int32_t b = QBGetInt32(args, 2);
    char* copy = String_Duplicate(text);
    int32_t n = static_cast<int32_t>(std::strlen(copy));
    if (p >= 1 && p <= n)
        copy[p - 1] = static_cast<char>(b & 0xFF);
    else
        Error_Report("string_set_byte_at : index beyond end of string", false);
    SetOwnedText(result, copy);
}

void F_string_delete(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    const char* text = TextOrEmpty(QBGetString(args, 0));
    int32_t p = QBGetInt32(args, 1);
    int32_t count = QBGetInt32(args, 2);
    char* copy = String_Duplicate(text);
    // A position below 1 deletes nothing (p - 1 would overflow for the smallest int).
    Utf8_Delete(copy, p < 1 ? -1 : p - 1, count);
    SetOwnedText(result, copy);
}

void F_string_insert(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    const char* insert = TextOrEmpty(QBGetString(args, 0));
    const char* text = TextOrEmpty(QBGetString(args, 1));
    int32_t p = QBGetInt32(args, 2);

    // Re-encoding never lengthens a character, so the byte lengths bound the
    // output: checked first, before the text is walked or anything is made.
    size_t insertBytes = std::strlen(insert);
    const size_t most = Text_AddBytes(std::strlen(text), insertBytes);
    if (!Text_Fits(most)) {
        TypedValue_SetString(result, "");
        return;
    }
    int32_t n = Utf8_Length(text);
    int32_t at = p < 1 ? 0 : (p - 1 > n ? n : p - 1);
    char* out = static_cast<char*>(MEMORY_ALLOC(most + 1));
    char* w = out;
    const char* r = text;
    for (int32_t i = 0; i < at; ++i) Utf8_EncodeNext(&w, Utf8_DecodeNext(&r));
    std::memcpy(w, insert, insertBytes);
    w += insertBytes;
    while (*r) Utf8_EncodeNext(&w, Utf8_DecodeNext(&r));
    *w = 0;
    SetOwnedText(result, out);
}

void F_string_lower(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) { MapCase(result, args, false); }

void F_string_upper(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) { MapCase(result, args, true); }

void F_string_repeat(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    const char* text = TextOrEmpty(QBGetString(args, 0));
    int32_t count = QBGetInt32(args, 1);
    if (count < 1) {
        TypedValue_SetString(result, "");
        return;
    }
    size_t length = std::strlen(text);
    const size_t total = Text_MulBytes(length, static_cast<size_t>(count));
    // A repeat past the bound of a text is the script's error, not the
    // machine's lack of memory: refused before anything is made.
    if (!Text_Fits(total, "string_repeat")) {
        TypedValue_SetString(result, "");
        return;
    }
    RefString* holder = new RefString();
    if (holder->InitWithLength(total)) Text_FillRepeated(holder->text, text, length, total);
    TakeHolder(result, holder);
}

void F_string_letters(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    FilterCharacters(result, args, true, false);
}

void F_string_digits(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    FilterCharacters(result, args, false, true);
}

void F_string_lettersdigits(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    FilterCharacters(result, args, true, true);
}

void F_string_replace(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) { Replace(result, args, false); }

void F_string_replace_all(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    Replace(result, args, true);
}

void F_string_format(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    if (args[0].kind == VALUE_STRING) {
        TypedValue_SetString(result, TextOrEmpty(TypedValue_GetText(args[0])));
        return;
    }
    double value = QBGetReal(args, 0);
    int32_t total = QBGetInt32(args, 1);
    int32_t decimals = QBGetInt32(args, 2);
    // The width is total + decimals and the precision the decimals. Both are
    // kept within reach of a real number's text; a negative precision (which
    // a printf format cannot express) gives no decimals.
    int64_t width = static_cast<int64_t>(total) + decimals;
    if (width > 1024) width = 1024;
    if (width < -1024) width = -1024;
    int precision = decimals < 0 ? 0 : (decimals > 1024 ? 1024 : decimals);
    char format[64];
    std::snprintf(format, sizeof format, "%%%d.%df", static_cast<int>(width), precision);
    // A number wider than 255 characters (1e300 with %f) is kept whole rather than cut.
    char buffer[256];
    int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n < static_cast<int>(sizeof buffer)) {
        TypedValue_SetString(result, n < 0 ? "" : buffer);
        return;
    }
    char* text = static_cast<char*>(MEMORY_ALLOC(static_cast<size_t>(n) + 1));
    std::snprintf(text, static_cast<size_t>(n) + 1, format, value);
    SetOwnedText(result, text);
}

void F_chr(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    int32_t n = QBGetInt32(args, 0);
    char buffer[4] = {0, 0, 0, 0};
    char* w = buffer;
    if (n <= 127)
        buffer[0] = static_cast<char>(n & 0x7F);
    else if (n <= 2047)
        Utf8_EncodeNext(&w, static_cast<uint32_t>(n));
    else {
        // Values above 2047 always take three bytes, even when their low 16 bits are small.
        uint32_t c = static_cast<uint32_t>(n) & 0xFFFF;
        buffer[0] = static_cast<char>(0xE0 | (c >> 12));
        buffer[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buffer[2] = static_cast<char>(0x80 | (c & 0x3F));
    }
    TypedValue_SetString(result, buffer);
}

void F_ansi_char(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    char buffer[2] = {static_cast<char>(QBGetInt32(args, 0) & 0xFF), 0};
    TypedValue_SetString(result, buffer);
}

void F_ord(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    const char* text = TextOrEmpty(QBGetString(args, 0));
    Builtin_SetReal(result, *text ? Utf8_DecodeNext(&text) : 0);
}
