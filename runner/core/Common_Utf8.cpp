#include "core/Common_Utf8.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "core/Common_Text.h"
#include "core/Common_Utf8Scan.h"
#include "core/MemoryManager.h"
#include "core/Text_Limit.h"
#include "core/Text_Search.h"
#include "core/TypedValue.h"
#include "core/TypedValue_Convert.h"

namespace {

// Bytes the first byte announces.
inline int SequenceLength(uint8_t first) {
    if (first < 0x80) return 1;
    return (first & 0x20) == 0 ? 2 : 3;
}

// Decodes at p; *used receives the bytes taken (never past the terminator).
uint16_t Decode(const char* p, int* used) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
    int n = SequenceLength(b[0]);
    if (n == 1) {
        *used = b[0] ? 1 : 0;
        return b[0];
    }
    if (b[1] == 0 || (n == 3 && b[2] == 0)) {
        // Cut short by the terminator: take the bytes that exist and stand in
        // a one-byte character, so re-encoding in place never grows the text.
        *used = b[1] == 0 ? 1 : 2;
        return '?';
    }
    *used = n;
    if (n == 2) return static_cast<uint16_t>(((b[0] & 0x1F) << 6) | (b[1] & 0x3F));
    return static_cast<uint16_t>(((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F));
}

// Byte offset of character index k, or nullptr when the text has no character k.
const char* CharacterStart(const char* text, int32_t k) {
    const char* p = text;
    for (int32_t i = 0; i < k; ++i) {
        if (*p == 0) return nullptr;
        int used;
        Decode(p, &used);
        p += used;
    }
    return *p ? p : nullptr;
}

inline void FreeText(char* text) {
    if (text != nullptr) MemoryManager::Free(text);
}

inline uint16_t LowerAscii(uint16_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint16_t>(c + 32) : c; }

// A text is "plain" where every character re-encodes to the bytes it was read
// from (well-formed sequences of one to three bytes, no overlong forms). On
// plain text, comparing characters is comparing bytes, and a byte match of a
// plain needle can only start on a character boundary (its first byte is never
// a continuation byte), so a byte search finds exactly what a character walk
// finds. Answers the first character in [p, end) that is not plain, or end.
const char* FirstIrregular(const char* p, const char* end) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
    const uint8_t* e = reinterpret_cast<const uint8_t*>(end);
    while (b < e) {
        // Thirty-two, then eight ASCII bytes at a time.
        while (e - b >= 32) {
            uint64_t w[4];
            std::memcpy(w, b, 32);
            if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) break;
            b += 32;
        }
        while (e - b >= 8) {
            uint64_t word;
            std::memcpy(&word, b, 8);
            if (word & 0x8080808080808080ull) break;
            b += 8;
        }
        if (b >= e) break;
        const uint8_t c = b[0];
        if (c < 0x80) {
            ++b;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            if (e - b < 2 || (b[1] & 0xC0) != 0x80) break;
            b += 2;
            continue;
        }
        if (c >= 0xE0 && c <= 0xEF) {
            if (e - b < 3 || (b[1] & 0xC0) != 0x80 || (b[2] & 0xC0) != 0x80 || (c == 0xE0 && b[1] < 0xA0)) break;
            b += 3;
            continue;
        }
        break;
    }
    return reinterpret_cast<const char*>(b < e ? b : e);
}

// Characters in [p, end) of plain text: every byte that is not a continuation byte.
int32_t PlainCharacterCount(const char* p, const char* end) {
    int32_t count = 0;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
    const uint8_t* e = reinterpret_cast<const uint8_t*>(end);
    // ASCII words are eight characters each.
    while (e - b >= 8) {
        uint64_t word;
        std::memcpy(&word, b, 8);
        if (word & 0x8080808080808080ull) break;
        count += 8;
        b += 8;
    }
    for (; b < e; ++b) count += (*b & 0xC0) != 0x80;
    return count;
}

// The characters of a text from one character start on, decoded as the
// character walk decodes them, for the two-way search: only the window it
// reads is kept (as many characters as the needle has), with each one's
// length in bytes so that the byte of a match start is known.
class DecodedCharacters {
public:
    DecodedCharacters(const char* start, size_t window) : next_(start), firstByte_(start) {
        size_t capacity = 1;
        while (capacity < window) capacity <<= 1;
        codes_.resize(capacity);
        lengths_.resize(capacity);
        mask_ = capacity - 1;
    }
    bool Has(size_t i) {
        while (decoded_ <= i) {
            if (*next_ == 0) return false;
            int used;
            const uint16_t c = Decode(next_, &used);
            codes_[decoded_ & mask_] = c;
            lengths_[decoded_ & mask_] = static_cast<uint8_t>(used);
            next_ += used;
            ++decoded_;
        }
        return true;
    }
    uint16_t At(size_t i) const { return codes_[i & mask_]; }
    void Passed(size_t j) {
        for (; first_ < j && first_ < decoded_; ++first_) firstByte_ += lengths_[first_ & mask_];
    }
    // The first byte of character j (j at or after the last Passed, and decoded).
    const char* ByteOf(size_t j) {
        Passed(j);
        return firstByte_;
    }

private:
    const char* next_;
    const char* firstByte_;
    std::vector<uint16_t> codes_;
    std::vector<uint8_t> lengths_;
    size_t mask_ = 0;
    size_t first_ = 0;
    size_t decoded_ = 0;
};

// A needle's characters, decoded as the walk decodes them, and the two-way
// search over them: matches of the walk's comparison (Utf8_CompareN over the
// needle's characters) at character starts.
class CharacterNeedle {
public:
    explicit CharacterNeedle(const char* needle) {
        for (const char* p = needle; *p;) {
            int used;
            codes_.push_back(Decode(p, &used));
            p += used;
        }
        pattern_ = std::make_unique<TextPattern<uint16_t>>(codes_.data(), codes_.size());
    }
    size_t Characters() const { return codes_.size(); }

    // The character start of the first match at or after `from`, or nullptr.
    const char* Find(const char* from) const {
        DecodedCharacters text(from, codes_.size());
        const char* found = nullptr;
        pattern_->Search(text, 0, [&](size_t j) {
            found = text.ByteOf(j);
            return TextMatchThen::Stop;
        });
        return found;
    }

    // The matches at every character start of the text, overlapping ones included.
    size_t Count(const char* text) const {
        DecodedCharacters characters(text, codes_.size());
        size_t count = 0;
        pattern_->Search(characters, 0, [&count](size_t) {
            ++count;
            return TextMatchThen::Overlapping;
        });
        return count;
    }

private:
    std::vector<uint16_t> codes_;
    std::unique_ptr<TextPattern<uint16_t>> pattern_;
};

struct FindResult {
    const char* found;  // character start of the match, or nullptr
    bool plain;         // text before the match (and the match) is plain
};

// Searches one text for one needle again and again from later and later
// character starts (the first search, then each after the previous match).
// The text's end is found once, and what the byte search and the plainness
// scan learnt is kept between searches, so that no byte is searched or
// scanned twice: a run of searches over a text costs its length, not its
// length times the matches.
//
// A plain needle is found by a byte search; the character walk runs only
// when the text from the start of the search up to the byte match (or to
// the end) holds a character that is not plain.
class TextSearcher {
public:
    TextSearcher(const char* text, const char* needle)
        : m_end(text + std::strlen(text)),
          m_needle(needle),
          m_needleBytes(std::strlen(needle)),
          m_needlePlain(m_needleBytes > 0 && FirstIrregular(needle, needle + m_needleBytes) == needle + m_needleBytes),
          m_bytes(needle, m_needleBytes) {}

    const char* End() const { return m_end; }
    size_t NeedleBytes() const { return m_needleBytes; }
    bool NeedlePlain() const { return m_needlePlain; }
    const TextBytesFinder& Bytes() const { return m_bytes; }

    // The first match at or after the character start `from` (from is never
    // before the previous search's start).
    FindResult Next(const char* from) {
        if (m_needlePlain) {
            // The byte match found before still answers when it lies ahead:
            // there was none between that search's start and it.
            if (!m_hitKnown || (m_hit != nullptr && m_hit < from)) {
                const size_t at = m_bytes.Find(from, static_cast<size_t>(m_end - from));
                m_hit = at == TEXT_NOT_FOUND ? nullptr : from + at;
                m_hitKnown = true;
            }
            const char* stop = m_hit ? m_hit + m_needleBytes : m_end;
            if (PlainBetween(from, stop)) return {m_hit, true};
        }
        if (!m_characters) m_characters = std::make_unique<CharacterNeedle>(m_needle);
        return {m_characters->Find(from), false};
    }

private:
    // Whether [from, to) is plain. The last scan's reach is kept: [m_scanFrom,
    // m_scanTo) is plain, and m_scanTo starts a character that is not plain
    // when m_scanStopped. A start inside that stretch lies on a character start
    // of the same walk, so the scan goes on from where it stopped.
    bool PlainBetween(const char* from, const char* to) {
        if (from < m_scanFrom || from > m_scanTo) {
            m_scanFrom = from;
            m_scanTo = from;
            m_scanStopped = false;
        }
        if (to <= m_scanTo) return true;
        if (m_scanStopped) return false;
        // Scan ahead of the need (as far again as scanned so far), so that a
        // run of near matches does not pay a scan's start-up each.
        const size_t ahead = static_cast<size_t>(to - m_scanFrom) + 256;
        const char* limit = static_cast<size_t>(m_end - to) > ahead ? to + ahead : m_end;
        const char* stop = FirstIrregular(m_scanTo, limit);
        // A stop within a sequence's length of a limit short of the end may
        // be a sequence the limit cut: the next scan starts there again.
        m_scanStopped = stop < limit && (limit == m_end || limit - stop > 2);
        m_scanTo = stop;
        return to <= m_scanTo;
    }

    const char* m_end;
    const char* m_needle;
    size_t m_needleBytes;
    bool m_needlePlain;
    TextBytesFinder m_bytes;
    std::unique_ptr<CharacterNeedle> m_characters;
    bool m_hitKnown = false;
    const char* m_hit = nullptr;
    const char* m_scanFrom = nullptr;
    const char* m_scanTo = nullptr;
    bool m_scanStopped = false;
};

// Skips count characters from p (stopping at the terminator).
const char* SkipCharacters(const char* p, int32_t count) {
    for (int32_t i = 0; i < count && *p; ++i) {
        int used;
        Decode(p, &used);
        p += used;
    }
    return p;
}

}  // namespace

uint16_t Utf8_DecodeAt(const char* p) {
    int used;
    return Decode(p, &used);
}

uint16_t Utf8_DecodeNext(const char** cursor) {
    int used;
    uint16_t c = Decode(*cursor, &used);
    *cursor += used;
    return c;
}

int Utf8_EncodedLength(uint32_t codePoint) {
    codePoint &= 0xFFFF;
    if (codePoint < 0x80) return 1;
    if (codePoint < 0x800) return 2;
    return 3;
}

void Utf8_EncodeNext(char** cursor, uint32_t codePoint) {
    codePoint &= 0xFFFF;
    uint8_t* out = reinterpret_cast<uint8_t*>(*cursor);
    if (codePoint < 0x80) {
        out[0] = static_cast<uint8_t>(codePoint);
        *cursor += 1;
    } else if (codePoint < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        *cursor += 2;
    } else {
        out[0] = static_cast<uint8_t>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        *cursor += 3;
    }
}

int32_t Utf8_Length(const char* text) {
    if (text == nullptr) return 0;
    int32_t count = 0;
    while (*text) {
        int used;
        Decode(text, &used);
        text += used;
        ++count;
    }
    return count;
}

int Utf8_CompareNoCase(const char* a, const char* b) {
    while (*a && *b) {
        int ua, ub;
        uint16_t ca = Decode(a, &ua);
        uint16_t cb = Decode(b, &ub);
        if (LowerAscii(ca) != LowerAscii(cb)) return static_cast<int>(ca) - static_cast<int>(cb);
        a += ua;
        b += ub;
    }
    int ca = *a ? Utf8_DecodeAt(a) : 0;
    int cb = *b ? Utf8_DecodeAt(b) : 0;
    // An ended text reads as 0, and so does an overlong NUL (C0 80) in the
    // other: that is no match, only two ends together are.
    if (ca == cb && (*a == 0) != (*b == 0)) return *a == 0 ? -1 : 1;
    return ca - cb;
}

int Utf8_CompareN(const char* a, const char* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        int ua = 0, ub = 0;
        int ca = *a ? Decode(a, &ua) : 0;
        int cb = *b ? Decode(b, &ub) : 0;
        if (ca != cb) return ca - cb;
        // An ended text reads as 0, and so does an overlong NUL (C0 80) in
        // the other: that is no match, only two ends together are.
        if (*a == 0 || *b == 0) return *a == 0 ? (*b == 0 ? 0 : -1) : 1;
        a += ua;
        b += ub;
    }
    return 0;
}

const char* Utf8_Find(const char* text, const char* needle) {
    if (text == nullptr || needle == nullptr) return nullptr;
    if (*needle == 0) return *text ? text : nullptr;  // no character to compare: every start matches
    return TextSearcher(text, needle).Next(text).found;
}

int32_t Utf8_Pos(const char* needle, const char* text) {
    if (needle == nullptr || text == nullptr || *needle == 0 || *text == 0) return -1;
    // Well-formed text (the usual, whatever its language) in one pass.
    const int64_t scanned = Utf8_ScanPos(text, std::strlen(text), needle, std::strlen(needle));
    if (scanned != UTF8_SCAN_IRREGULAR) return static_cast<int32_t>(scanned);
    const FindResult r = TextSearcher(text, needle).Next(text);
    if (r.found == nullptr) return -1;
    if (r.plain) return PlainCharacterCount(text, r.found);
    int32_t index = 0;
    while (text < r.found) {
        int used;
        Decode(text, &used);
        text += used;
        ++index;
    }
    return index;
}

int32_t Utf8_Count(const char* text, const char* needle) {
    if (text == nullptr || needle == nullptr || *text == 0) return 0;
    if (*needle == 0) return Utf8_Length(text);  // every character start matches
    // Well-formed text (the usual, whatever its language) in one pass.
    const int64_t scanned = Utf8_ScanCount(text, std::strlen(text), needle, std::strlen(needle));
    if (scanned != UTF8_SCAN_IRREGULAR) return static_cast<int32_t>(scanned);
    // One search over the whole text, which reports every match (overlapping
    // ones included) in time linear in the text: by bytes where text and
    // needle are plain (byte matches are then character matches), else over
    // the characters as the walk decodes them.
    const size_t textBytes = std::strlen(text), needleBytes = std::strlen(needle);
    if (FirstIrregular(needle, needle + needleBytes) == needle + needleBytes &&
        FirstIrregular(text, text + textBytes) == text + textBytes)
        return static_cast<int32_t>(TextBytesFinder(needle, needleBytes).Count(text, textBytes));
    return static_cast<int32_t>(CharacterNeedle(needle).Count(text));
}

void Utf8_Delete(char* text, int32_t index, int32_t count) {
    if (text == nullptr) return;
    int32_t n = Utf8_Length(text);
    if (index < 0 || index >= n) return;
    if (count > n - index) count = n - index;
    if (count <= 0) return;
    char* write = const_cast<char*>(CharacterStart(text, index));
    const char* read = CharacterStart(write, count);
    // Decoded sequences never re-encode longer than they were read, so the
    // writer stays behind the reader.
    while (read != nullptr && *read) {
        uint16_t c = Utf8_DecodeNext(&read);
        Utf8_EncodeNext(&write, c);
    }
    *write = 0;
}

char* String_Duplicate(const char* text) {
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(MEMORY_ALLOC(n + 1));
    std::memcpy(copy, text, n + 1);
    return copy;
}

void Utf8_Copy(char** output, const char* text, int32_t start, int32_t count) {
    FreeText(*output);
    *output = nullptr;
    const char* from = (text != nullptr && start >= 0) ? CharacterStart(text, start) : nullptr;
    const char* to = from;
    if (from != nullptr) {
        for (int32_t i = 0; i < count && *to; ++i) {
            int used;
            Decode(to, &used);
            to += used;
        }
    }
    size_t bytes = from ? static_cast<size_t>(to - from) : 0;
    char* copy = static_cast<char*>(MEMORY_ALLOC(bytes + 1));
    if (bytes) std::memcpy(copy, from, bytes);
    copy[bytes] = 0;
    *output = copy;
}

void String_AppendTo(char** held, const char* text) {
    // The held text is never none afterwards, even when both parts are.
    char* joined = String_Concat(*held != nullptr ? *held : "", text);
    FreeText(*held);
    *held = joined;
}

namespace {

// The walk of a replacement: hands `emit` the output's parts in order (the
// text between matches, the replacement, what follows the last match). The
// searcher never searches a byte twice.
template <typename Emit>
void ReplaceWalk(const char* text, size_t textBytes, const char* needle, const char* replacement,
                 size_t replacementBytes, bool all, Emit&& emit) {
    TextSearcher search(text, needle);
    int32_t needleLength = -1;
    const char* remaining = text;  // always a suffix of text: nothing needs copying
    const size_t needleBytes = search.NeedleBytes();
    if (search.NeedlePlain() && FirstIrregular(text, search.End()) == search.End()) {
        // Text and needle well formed throughout (checked once): every byte
        // match is a character match, so the byte search runs alone.
        size_t at = 0;
        for (size_t hit; (hit = search.Bytes().Find(text, textBytes, at)) != TEXT_NOT_FOUND;) {
            emit(text + at, hit - at);
            emit(replacement, replacementBytes);
            at = hit + needleBytes;
            if (!all) break;
        }
        remaining = text + at;
    } else {
        while (true) {
            const FindResult r = search.Next(remaining);
            if (r.found == nullptr) break;
            emit(remaining, static_cast<size_t>(r.found - remaining));
            emit(replacement, replacementBytes);
            if (r.plain) {
                remaining = r.found + search.NeedleBytes();
            } else {
                if (needleLength < 0) needleLength = Utf8_Length(needle);
                remaining = SkipCharacters(r.found, needleLength);
            }
            if (!all || *remaining == 0) break;
        }
    }
    emit(remaining, static_cast<size_t>(search.End() - remaining));
}

}  // namespace

size_t String_ReplaceCore(char** output, const char* text, const char* needle, const char* replacement, bool all) {
    FreeText(*output);
    *output = nullptr;
    const size_t textBytes = text ? std::strlen(text) : 0;
    if (text == nullptr || *text == 0 || needle == nullptr || *needle == 0) {
        *output = String_Copy(text ? text : "", textBytes);
        return textBytes;
    }
    const size_t replacementBytes = replacement ? std::strlen(replacement) : 0;
    const size_t needleBytes = std::strlen(needle);
    // The output starts with room for the text (and an eighth more):
    // replacements that do not lengthen it never move it. When as many
    // matches as the needle's bytes allow could take the output past the
    // bound of a text, the walk is made once without writing to learn the
    // output's length first: one past the bound is refused before anything
    // is made, and one within it is made in a block of its size.
    size_t capacity = Text_AddBytes(textBytes, textBytes / 8 + 16);
    if (replacementBytes > needleBytes) {
        const size_t matchesAtMost = all ? textBytes / needleBytes : 1;
        const size_t worst = Text_AddBytes(textBytes, Text_MulBytes(matchesAtMost, replacementBytes - needleBytes));
        if (!Text_Within(worst)) {
            size_t total = 0;
            ReplaceWalk(text, textBytes, needle, replacement, replacementBytes, all,
                        [&total](const char*, size_t length) { total = Text_AddBytes(total, length); });
            if (!Text_Fits(total)) {
                *output = String_Copy("", 0);
                return 0;
            }
            capacity = total + 1;
        }
    }
    TextBuffer out;
    TextBuffer_Init(out, std::min(capacity, Text_Limit() + 1));
    // Built in one growing buffer: each match costs its own bytes, not the output's.
    ReplaceWalk(text, textBytes, needle, replacement, replacementBytes, all, [&out](const char* bytes, size_t length) {
        if (length == 0) return;  // an empty part may be no text at all (no replacement given)
        if (out.capacity - static_cast<size_t>(out.cursor - out.start) > length) {
            std::memcpy(out.cursor, bytes, length);
            out.cursor += length;
        } else {
            TextBuffer_AppendBytes(out, bytes, length);  // grows the buffer
        }
    });
    *out.cursor = '\0';  // the parts copied straight in leave a byte to spare
    *output = out.start;
    return static_cast<size_t>(out.cursor - out.start);
}
