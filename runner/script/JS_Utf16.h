// Text work of the script String methods. Texts are UTF-8 inside the runner;
// String positions and lengths count UTF-16 code units, as scripts expect, so
// the methods work on a UTF-16 copy of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/TypedValue.h"

// Decodes one code point at *cursor, never reading at or past end, and moves
// the cursor past it. The lead byte's high bits give the length (0xxxxxxx
// one byte, 110xxxxx two, 1110xxxx three, 11110xxx four); a stray
// continuation byte, a bad lead byte or a sequence cut short or broken by a
// byte that is no continuation reads as U+FFFD and takes one byte.
uint32_t JS_Utf8Decode(const char** cursor, const char* end);
// Appends the UTF-8 form of a code point (up to U+10FFFF; a lone surrogate
// is written as its own three-byte value).
void JS_Utf8Append(std::string& out, uint32_t codePoint);

// The UTF-16 copy of a text, owned by a String object's "[[PrimitiveValue_UTF16]]".
class C_UTF16String : public IOwnedObject {
public:
    explicit C_UTF16String(std::string_view utf8);
    std::vector<uint16_t> units;
    int32_t Count() const { return static_cast<int32_t>(units.size()); }
};

// Code units to UTF-8: a high surrogate followed by a low one is one code
// point; a high surrogate that is the last unit, and a lone low surrogate, are
// written as their own values; a high surrogate followed by any other unit is
// dropped. A unit of 0 ends the text.
std::string JS_FromCharCodes(const uint16_t* units, size_t count);
// Units [start, end) of the copy as text (empty when end <= start).
std::string JS_Substring16(const C_UTF16String& text, int32_t start, int32_t end);
// The same texts made in a string value: counted first, and past the bound
// of a text the runtime error "<maker> :: ..." and the empty text (false).
// (A unit of text decoded from a damaged byte writes three bytes: a text
// made of units may be longer than the one they came from.)
bool JS_MakeFromCharCodes(TypedValue& result, const uint16_t* units, size_t count, const char* maker);
bool JS_MakeSubstring16(TypedValue& result, const C_UTF16String& text, int32_t start, int32_t end, const char* maker);
// The unit at index, or 0 outside the text.
uint16_t JS_CodeUnitAt(const C_UTF16String& text, double index);
// First index at or after start where search occurs, or -1.
int32_t JS_IndexOf16(const C_UTF16String& text, const C_UTF16String& search, int32_t start);
// First index at or below start, going down, where search occurs, or -1.
int32_t JS_LastIndexOf16(const C_UTF16String& text, const C_UTF16String& search, int32_t start);

// A number's code unit for fromCharCode: 0 for NaN, the infinities and 0,
// else the integer part modulo 65536.
uint16_t JS_ToUint16(double number);

// Simple case mappings of every code point (utf8proc's character tables).
std::string JS_TextToLower(std::string_view text);
std::string JS_TextToUpper(std::string_view text);
// The same made in a string value, counted first (a mapping may lengthen a
// text, and a damaged byte becomes U+FFFD's three bytes).
bool JS_MakeCaseMapped(TypedValue& result, std::string_view text, bool upper, const char* maker);
// Removes the code points 9, 10, 12, 13, 32, 160, U+2028 and U+2029 from both ends.
std::string JS_TextTrim(std::string_view text);
// The same as a view into the text.
std::string_view JS_TextTrimmed(std::string_view text);
// Byte order of two texts: -1, 0 or 1.
int JS_TextCompareBytes(std::string_view a, std::string_view b);

// split over the text: an empty separator splits into characters (whole code
// points, never bytes of one); otherwise the pieces between the separator's
// occurrences, found byte by byte (on UTF-8 a match starts on a character).
// At most `limit` pieces, handed to `piece` in order (views into the text)
// until it answers false.
void JS_SplitPieces(std::string_view text, std::string_view separator, uint32_t limit,
                    const std::function<bool(std::string_view)>& piece);
std::vector<std::string> JS_SplitText(std::string_view text, std::string_view separator, uint32_t limit);

// The replacement text of replace with its "$" pairs expanded: "$$", "$&"
// (the match), "$`" (before it), "$'" (after it); any other pair stays. The
// pieces form hands the expansion over as views into the three texts, in
// order, so that its size is known before it is made.
void JS_ReplacementPieces(std::string_view replacement, std::string_view text, size_t matchAt, size_t matchLength,
                          const std::function<void(std::string_view)>& piece);
std::string JS_ExpandReplacement(std::string_view replacement, std::string_view text, size_t matchAt,
                                 size_t matchLength);
