/*
 * Converts texts between UTF-8 and UTF-16 code units and does the substring, search, case, trim,
 * split and replace work on them. UTF-8 is read through JS_Utf8Decode, and the case and code unit
 * walks hand code points to a sink that counts bytes, fills a block or appends to a string. The
 * functions that make a string value run one walk twice through Utf16_Make, first to count and
 * then to write. Searches compare code units, while trimming, splitting and replacement give views
 * into the caller's texts, which must outlive those views.
 */
#include "script/JS_Utf16.h"

#include <algorithm>
#include <cmath>
#include <utf8proc.h>

#include "core/Text_Make.h"
#include "core/Text_Search.h"

namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool Utf16_IsHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool Utf16_IsLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point of a text position as the trim walk sees it.
bool Utf16_IsTrimSpace(uint32_t c) {
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 160 || c == 0x2028 || c == 0x2029;
}

// Where the code points of a text made go: counted as the UTF-8 writer
// would write them, or written into a block of that size.
struct Utf16_CountSink {
    size_t bytes = 0;
    // These sizes must match the branches of Utf16_BlockSink::Put one for one, because the block
    // is made from this count. A value past U+10FFFF counts 0 since the writer skips it too.
    void Put(uint32_t c) { bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : c <= 0x10FFFF ? 4 : 0; }
};

// Writes without a bound check: the room comes solely from the count made before. U+20AC goes out
// as E2 82 AC, from its top 4 bits (2), middle 6 (2) and low 6 (0x2C).
struct Utf16_BlockSink {
    char* out;
    void Put(uint32_t c) {
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c <= 0x10FFFF) {
            *out++ = static_cast<char>(0xF0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
};

// Holds the string by reference, so the string must outlive the sink. It grows as needed, so this
// sink needs no counting walk.
struct Utf16_StringSink {
    std::string& out;
    void Put(uint32_t c) { JS_Utf8Append(out, c); }
};

// One code point goes in and one comes out, so a mapping can change a character's byte length but
// not the number of characters. A damaged byte reaches the map as U+FFFD.
template <typename Map, typename Sink>
void Utf16_MapCaseTo(std::string_view text, Map map, Sink& sink) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const uint32_t c = JS_Utf8Decode(&p, end);
        sink.Put(c <= 0x10FFFF ? static_cast<uint32_t>(map(static_cast<utf8proc_int32_t>(c))) : c);
    }
}

template <typename Map>
std::string Utf16_MapCase(std::string_view text, Map map) {
    std::string out;
    // Only a first guess: a mapped character may need more bytes than its source, and then the
    // string grows.
    out.reserve(text.size());
    Utf16_StringSink sink{out};
    Utf16_MapCaseTo(text, map, sink);
    return out;
}

// Code units to code points, by the rule of JS_FromCharCodes.
template <typename Sink>
void Utf16_FromCharCodesTo(const uint16_t* units, size_t count, Sink& sink) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t u = units[i];
        // The zero test comes before the surrogate test, and units after the zero are not looked
        // at.
        if (u == 0) break;
        if (Utf16_IsHigh(u)) {
            // This test must come first, as it keeps the next one from reading units[count].
            if (i + 1 == count) {
                sink.Put(u);
            } else if (Utf16_IsLow(units[i + 1])) {
                // Each half carries 10 bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600, and the extra step of i passes over the low half.
                sink.Put(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
                ++i;
            }
            // A high surrogate before any other unit is dropped; that unit is read next.
            continue;
        }
        sink.Put(u);
    }
}

// A text counted by one walk, then written by the same walk into a block of
// its size (the walks never write a byte of 0).
template <typename Walk>
bool Utf16_Make(TypedValue& result, const char* maker, Walk&& walk) {
    // The walk must give the same code points both times, as the second pass trusts this count for
    // its room. It therefore may not change its source or keep state between the two calls.
    Utf16_CountSink count;
    walk(count);
    TypedValue made = TypedValue_Undefined();
    char* block = Text_MakeBlock(made, count.bytes, maker);
    if (block != nullptr) {
        Utf16_BlockSink sink{block};
        walk(sink);
    }
    // The old value is let go only after the second walk, so the walk may read a text that the old
    // value keeps alive. The result is replaced even when no block was made, and then the return
    // value alone tells of the failure.
    TypedValue_Release(result);
    result = made;
    return block != nullptr;
}

}  // namespace

uint32_t JS_Utf8Decode(const char** cursor, const char* end) {
    const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
    const auto* e = reinterpret_cast<const uint8_t*>(end);
    // The first byte is read without a test, so the caller must make sure that *cursor is before
    // end. The loops here do so with p < end.
    const uint8_t lead = p[0];
    int length;
    uint32_t c;
    uint32_t minimum;
    if (lead < 0x80) {
        *cursor += 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2; c = lead & 0x1F; minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3; c = lead & 0x0F; minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4; c = lead & 0x07; minimum = 0x10000;
    } else {
        *cursor += 1;
        return kReplacementCharacter;
    }
    // The whole length is checked before any continuation byte is read. A cut sequence moves the
    // cursor by one byte only, so each byte left over is decoded again by itself.
    if (e - p < length) {
        *cursor += 1;
        return kReplacementCharacter;
    }
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            *cursor += 1;
            return kReplacementCharacter;
        }
        // Each continuation byte adds 6 bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        c = (c << 6) | (p[i] & 0x3F);
    }
    // A value below the minimum was written in more bytes than it needs: C0 80 would give 0, so
    // both bytes read as U+FFFD, one per call. The upper test stops forms such as F4 90 80 80,
    // which is 0x110000. Surrogate values pass, so a lone surrogate written by JS_Utf8Append can
    // be read back.
    if (c < minimum || c > 0x10FFFF) {
        *cursor += 1;
        return kReplacementCharacter;
    }
    *cursor += length;
    return c;
}

void JS_Utf8Append(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

C_UTF16String::C_UTF16String(std::string_view utf8) {
    // The byte count is enough room: a character of one to three bytes makes one unit, one of four
    // bytes makes two, and a damaged byte makes one.
    units.reserve(utf8.size());
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) {
        const uint32_t c = JS_Utf8Decode(&p, end);
        if (c > 0xFFFF) {
            // Reverses the joining in Utf16_FromCharCodesTo: 0x1F600 leaves v = 0xF600, whose
            // upper bits 0x3D give D83D and whose lower 10 bits 0x200 give DE00.
            const uint32_t v = c - 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(c));
        }
    }
}

std::string JS_FromCharCodes(const uint16_t* units, size_t count) {
    std::string out;
    Utf16_StringSink sink{out};
    Utf16_FromCharCodesTo(units, count, sink);
    return out;
}

bool JS_MakeFromCharCodes(TypedValue& result, const uint16_t* units, size_t count, const char* maker) {
    return Utf16_Make(result, maker, [&](auto& sink) { Utf16_FromCharCodesTo(units, count, sink); });
}

bool JS_MakeSubstring16(TypedValue& result, const C_UTF16String& text, int32_t start, int32_t end, const char* maker) {
    start = std::clamp(start, 0, text.Count());
    end = std::clamp(end, 0, text.Count());
    // An empty range still goes through the maker, so that result is replaced by a new value. The
    // null pointer is not read because the count is 0.
    if (end <= start) return JS_MakeFromCharCodes(result, nullptr, 0, maker);
    // A bound may fall inside a surrogate pair. The half that is left is then the last unit or a
    // lone low one, and is written as its own three bytes.
    return JS_MakeFromCharCodes(result, text.units.data() + start, static_cast<size_t>(end - start), maker);
}

bool JS_MakeCaseMapped(TypedValue& result, std::string_view text, bool upper, const char* maker) {
    if (upper) return Utf16_Make(result, maker, [&](auto& sink) { Utf16_MapCaseTo(text, utf8proc_toupper, sink); });
    return Utf16_Make(result, maker, [&](auto& sink) { Utf16_MapCaseTo(text, utf8proc_tolower, sink); });
}

std::string JS_Substring16(const C_UTF16String& text, int32_t start, int32_t end) {
    start = std::clamp(start, 0, text.Count());
    end = std::clamp(end, 0, text.Count());
    if (end <= start) return {};
    return JS_FromCharCodes(text.units.data() + start, static_cast<size_t>(end - start));
}

uint16_t JS_CodeUnitAt(const C_UTF16String& text, double index) {
    // The negated test also catches NaN, which fails each comparison. A fraction is cut off below,
    // so 1.9 reads unit 1, while -0.5 counts as outside.
    if (!(index >= 0.0) || index >= static_cast<double>(text.Count())) return 0;
    return text.units[static_cast<size_t>(index)];
}

int32_t JS_IndexOf16(const C_UTF16String& text, const C_UTF16String& search, int32_t start) {
    if (start < 0) start = 0;
    // A start equal to the count is let through, so that an empty search there answers the count.
    if (start > text.Count()) return -1;
    if (search.units.empty()) return start;
    TextUnits<uint16_t> units{text.units.data(), text.units.size()};
    const size_t found = TextPattern<uint16_t>(search.units.data(), search.units.size()).Find(units, size_t(start));
    return found == TEXT_NOT_FOUND ? -1 : static_cast<int32_t>(found);
}

int32_t JS_LastIndexOf16(const C_UTF16String& text, const C_UTF16String& search, int32_t start) {
    // No match can begin later than this. A search longer than the text makes start negative,
    // which ends in -1 before any unit is read.
    start = std::min(start, text.Count() - search.Count());
    if (start < 0) return -1;
    if (search.units.empty()) return start;
    // The first match of the search's units read backwards in the text read
    // backwards, from the place that ends where a match at `start` ends.
    const std::vector<uint16_t> backward(search.units.rbegin(), search.units.rend());
    TextUnits<uint16_t, true> units{text.units.data(), text.units.size()};
    // In "abcab" with "ab" and start 3, from is 5 - 3 - 2 = 0; the backward match at 0 turns into
    // 5 - 0 - 2 = 3. With start 2, from is 1, the match is at 3 and the answer is 0.
    const size_t from = text.units.size() - size_t(start) - backward.size();
    const size_t found = TextPattern<uint16_t>(backward.data(), backward.size()).Find(units, from);
    return found == TEXT_NOT_FOUND ? -1 : static_cast<int32_t>(text.units.size() - found - backward.size());
}

uint16_t JS_ToUint16(double number) {
    if (!std::isfinite(number) || number == 0.0) return 0;
    const double integral = std::trunc(number);
    // Reducing before the cast matters, since casting a double outside the range of uint16_t is
    // undefined. fmod keeps the sign, so -1 stays -1 and becomes 65535 below; 65601 gives 65.
    double m = std::fmod(integral, 65536.0);
    if (m < 0) m += 65536.0;
    return static_cast<uint16_t>(m);
}

std::string JS_TextToLower(std::string_view text) { return Utf16_MapCase(text, utf8proc_tolower); }
std::string JS_TextToUpper(std::string_view text) { return Utf16_MapCase(text, utf8proc_toupper); }

std::string_view JS_TextTrimmed(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    // Find the first and one past the last code point that is no trim space.
    const char* first = end;
    const char* last = p;
    while (p < end) {
        const char* at = p;
        const uint32_t c = JS_Utf8Decode(&p, end);
        if (!Utf16_IsTrimSpace(c)) {
            // first == end means that nothing was found yet; at is below end here, so the two
            // cannot be confused.
            if (first == end) first = at;
            // Moved at every character that is kept, so spaces between words stay: " a b " ends
            // with first at 1 and last at 4.
            last = p;
        }
    }
    if (first == end) return {};
    return std::string_view(first, static_cast<size_t>(last - first));
}

std::string JS_TextTrim(std::string_view text) { return std::string(JS_TextTrimmed(text)); }

int JS_TextCompareBytes(std::string_view a, std::string_view b) {
    const int c = a.compare(b);  // char_traits<char> compares as unsigned char
    // compare promises only the sign of its answer, so it is brought down to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void JS_SplitPieces(std::string_view text, std::string_view separator, uint32_t limit,
                    const std::function<bool(std::string_view)>& piece) {
    if (limit == 0) return;
    if (text.empty()) {
        // An empty text gives one empty piece with a separator, and none without.
        if (!separator.empty()) piece({});
        return;
    }
    uint32_t made = 0;
    if (separator.empty()) {
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end && made < limit) {
            const char* at = p;
            // Called only to move p; the piece keeps the text's own bytes, damaged ones included.
            JS_Utf8Decode(&p, end);
            ++made;
            if (!piece(std::string_view(at, static_cast<size_t>(p - at)))) return;
        }
        return;
    }
    const TextBytesFinder finder(separator.data(), separator.size());
    size_t p = 0;
    for (size_t q; (q = finder.Find(text.data(), text.size(), p)) != TEXT_NOT_FOUND;) {
        if (!piece(text.substr(p, q - p))) return;
        // Reaching the limit drops the rest: "a,b,c" with limit 2 gives "a" and "b", not "b,c".
        if (++made == limit) return;
        p = q + separator.size();
    }
    // Runs even when the text ends with the separator, so "a,b," gives an empty third piece.
    piece(text.substr(p));
}

std::vector<std::string> JS_SplitText(std::string_view text, std::string_view separator, uint32_t limit) {
    std::vector<std::string> pieces;
    // The pieces are copied into strings, so the vector does not depend on the text afterwards.
    JS_SplitPieces(text, separator, limit, [&pieces](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    });
    return pieces;
}

void JS_ReplacementPieces(std::string_view replacement, std::string_view text, size_t matchAt, size_t matchLength,
                          const std::function<void(std::string_view)>& piece) {
    size_t plain = 0;  // the start of the replacement's bytes not given yet
    // Stops one short of the end, so a "$" in last place has no partner and goes out with the
    // final plain piece. Writing i + 1 also keeps an empty replacement from wrapping below zero.
    for (size_t i = 0; i + 1 < replacement.size(); ++i) {
        if (replacement[i] != '$') continue;
        std::string_view inserted;
        switch (replacement[i + 1]) {
            case '$': inserted = "$"; break;
            // The match must lie within the text: substr throws when its start is past the end.
            case '&': inserted = text.substr(matchAt, matchLength); break;
            case '`': inserted = text.substr(0, matchAt); break;
            case '\'': inserted = text.substr(matchAt + matchLength); break;
            default: ++i; continue;  // both characters stay
        }
        // For "a$$b" this hands over "a", then "$", and plain becomes 3, which leaves "b" for the
        // last call. Pieces may be empty, as between two pairs that touch.
        piece(replacement.substr(plain, i - plain));
        piece(inserted);
        plain = i + 2;
        ++i;
    }
    piece(replacement.substr(plain));
}

std::string JS_ExpandReplacement(std::string_view replacement, std::string_view text, size_t matchAt,
                                 size_t matchLength) {
    std::string out;
    JS_ReplacementPieces(replacement, text, matchAt, matchLength, [&out](std::string_view piece) { out += piece; });
    return out;
}
