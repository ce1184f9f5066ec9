// Text work of the script String methods: UTF-8 decoding (Cyrillic is one of
// the game's two languages), UTF-16 copies, fromCharCode's surrogates, case
// mapping, trim, split and the "$" pairs of replace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/JS_Utf16.h"

namespace {

std::vector<uint32_t> DecodeAll(const std::string& text) {
    std::vector<uint32_t> out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) out.push_back(JS_Utf8Decode(&p, end));
    EXPECT_EQ(p, end);  // never past the text
    return out;
}

TEST(JsText, DecodesByTheLeadBytesHighBits) {
    // "Привет": two-byte characters whose lead bytes (0xD0, 0xD1) have bit 0x10 set.
    EXPECT_EQ(DecodeAll("Привет"), (std::vector<uint32_t>{0x41F, 0x440, 0x438, 0x432, 0x435, 0x442}));
    EXPECT_EQ(DecodeAll("a\xE2\x82\xAC\xF0\x9F\x98\x80"), (std::vector<uint32_t>{'a', 0x20AC, 0x1F600}));
    // Damaged text: a cut sequence at the end, a stray continuation byte, a broken sequence and an overlong
    // form each read as U+FFFD over one byte, and the walk never leaves the text.
    EXPECT_EQ(DecodeAll("\xD0"), (std::vector<uint32_t>{0xFFFD}));
    EXPECT_EQ(DecodeAll("\xF0\x9F\x98"), (std::vector<uint32_t>{0xFFFD, 0xFFFD, 0xFFFD}));
    EXPECT_EQ(DecodeAll("\x80z"), (std::vector<uint32_t>{0xFFFD, 'z'}));
    EXPECT_EQ(DecodeAll("\xD0z"), (std::vector<uint32_t>{0xFFFD, 'z'}));
    EXPECT_EQ(DecodeAll("\xC0\x80"), (std::vector<uint32_t>{0xFFFD, 0xFFFD}));
}

TEST(JsText, Utf16CopyAndSubstrings) {
    const C_UTF16String cyrillic("Привет");
    EXPECT_EQ(cyrillic.Count(), 6);
    EXPECT_EQ(JS_CodeUnitAt(cyrillic, 1), 0x440);
    EXPECT_EQ(JS_CodeUnitAt(cyrillic, 6), 0);
    EXPECT_EQ(JS_CodeUnitAt(cyrillic, -1), 0);
    EXPECT_EQ(JS_Substring16(cyrillic, 1, 4), "рив");
    EXPECT_EQ(JS_Substring16(cyrillic, 4, 1), "");
    EXPECT_EQ(JS_IndexOf16(cyrillic, C_UTF16String("ве"), 0), 3);
    EXPECT_EQ(JS_IndexOf16(cyrillic, C_UTF16String("ве"), 4), -1);
    EXPECT_EQ(JS_IndexOf16(cyrillic, C_UTF16String(""), 6), 6);
    EXPECT_EQ(JS_LastIndexOf16(C_UTF16String("абаб"), C_UTF16String("аб"), 4), 2);
    EXPECT_EQ(JS_LastIndexOf16(C_UTF16String("абаб"), C_UTF16String("аб"), 1), 0);
    // A character above U+FFFF is two units.
    const C_UTF16String smile("x\xF0\x9F\x98\x80");
    ASSERT_EQ(smile.Count(), 3);
    EXPECT_EQ(smile.units[1], 0xD83D);
    EXPECT_EQ(smile.units[2], 0xDE00);
}

TEST(JsText, FromCharCodesJoinsSurrogatePairs) {
    struct Case { std::vector<uint16_t> units; std::string text; };
    const Case cases[] = {
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},   // one four-byte character
        {{0xD83D}, "\xED\xA0\xBD"},               // a last high surrogate stands as its own value
        {{0xD83D, 0x41}, "A"},                    // a high surrogate before anything else is dropped
        {{0xDE00, 0x41}, "\xED\xB8\x80" "A"},     // a lone low surrogate stands
        {{0x41F, 0x440}, "Пр"},
        {{0x41, 0, 0x42}, "A"},                   // a unit of 0 ends the text
    };
    for (const Case& c : cases) EXPECT_EQ(JS_FromCharCodes(c.units.data(), c.units.size()), c.text);
    EXPECT_EQ(JS_ToUint16(65601), 65);
    EXPECT_EQ(JS_ToUint16(-1), 65535);
    EXPECT_EQ(JS_ToUint16(65.9), 65);
    EXPECT_EQ(JS_ToUint16(1.0 / 0.0), 0);
}

TEST(JsText, CaseTrimAndCompare) {
    EXPECT_EQ(JS_TextToUpper("Привет, world"), "ПРИВЕТ, WORLD");
    EXPECT_EQ(JS_TextToLower("ПРИВЕТ Ёж"), "привет ёж");
    EXPECT_EQ(JS_TextToUpper("\xD0"), "\xEF\xBF\xBD");  // damaged text stays inside its bounds
    EXPECT_EQ(JS_TextTrim(" \t\xC2\xA0Привет\xE2\x80\xA8\r\n"), "Привет");
    EXPECT_EQ(JS_TextTrim("\v"), "\v");  // the vertical tab is not trimmed
    EXPECT_EQ(JS_TextTrim("  "), "");
    EXPECT_EQ(JS_TextCompareBytes("я", "z"), 1);  // unsigned bytes
    EXPECT_EQ(JS_TextCompareBytes("ab", "abc"), -1);
    EXPECT_EQ(JS_TextCompareBytes("ab", "ab"), 0);
}

TEST(JsText, SplitByCharactersAndSeparators) {
    using V = std::vector<std::string>;
    EXPECT_EQ(JS_SplitText("abc", "", 0xFFFFFFFF), (V{"a", "b", "c"}));
    // An empty separator splits by characters, never inside one (the byte split of the original gave
    // two one-byte pieces of "я").
    EXPECT_EQ(JS_SplitText("я", "", 0xFFFFFFFF), (V{"я"}));
    EXPECT_EQ(JS_SplitText("Привет", "", 3), (V{"П", "р", "и"}));
    EXPECT_EQ(JS_SplitText("раз, два, три", ", ", 0xFFFFFFFF), (V{"раз", "два", "три"}));
    EXPECT_EQ(JS_SplitText("a,b,,c,", ",", 0xFFFFFFFF), (V{"a", "b", "", "c", ""}));
    EXPECT_EQ(JS_SplitText("a,b,c", ",", 2), (V{"a", "b"}));
    EXPECT_EQ(JS_SplitText("a,b", ",", 0), V{});
    EXPECT_EQ(JS_SplitText("", ",", 0xFFFFFFFF), (V{""}));
    EXPECT_EQ(JS_SplitText("", "", 0xFFFFFFFF), V{});
}

TEST(JsText, ReplacementPairs) {
    const std::string text = "Привет, мир";
    const size_t at = text.find("мир");
    EXPECT_EQ(JS_ExpandReplacement("[$&]", text, at, 6), "[мир]");
    EXPECT_EQ(JS_ExpandReplacement("$$-$a-$", text, at, 6), "$-$a-$");
    EXPECT_EQ(JS_ExpandReplacement("$`|$'", text, 0, 2), "|ривет, мир");
}

}  // namespace
