/*
 * Checks the UTF-8 primitives and the text helpers beside them, mostly through tables of input and
 * expected result. Positions and counts are in characters, whereas the decoder and Utf8_Find work
 * with byte pointers. Several helpers edit a buffer in place or replace the managed string behind
 * a char**, so such tests run on writable copies and reuse one variable across calls. Malformed
 * input is covered too, since the decoder trusts the first byte of a sequence for its length.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Common_Text.h"
#include "core/Common_Utf8.h"
#include "core/MemoryManager.h"
#include "support/ManagedText.h"

TEST(Utf8, EncodeDecodeByFirstByte) {
    struct Case {
        uint32_t codePoint;
        std::string bytes;
    } cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
    };
    // Each row goes both ways. The values sit on either side of the length changes: 0x7F takes one
    // byte and 0x80 two, 0x7FF takes two and 0x800 three.
    for (const Case& c : cases) {
        char buffer[4] = {};
        char* w = buffer;
        Utf8_EncodeNext(&w, c.codePoint);
        // The encoder only advances the write pointer, so the length comes from w - buffer and not
        // from a terminator.
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(w - buffer)), c.bytes) << c.codePoint;
        EXPECT_EQ(Utf8_EncodedLength(c.codePoint), static_cast<int>(c.bytes.size()));
        const char* r = c.bytes.c_str();
        EXPECT_EQ(Utf8_DecodeNext(&r), c.codePoint);
        EXPECT_EQ(r, c.bytes.c_str() + c.bytes.size());
    }
    // Only the low 16 bits are encoded.
    char buffer[4] = {};
    char* w = buffer;
    // 0x10041 loses its top bit and becomes 0x41, so code points above 0xFFFF do not survive
    // encoding.
    Utf8_EncodeNext(&w, 0x10041);
    EXPECT_EQ(w - buffer, 1);
    EXPECT_EQ(buffer[0], 'A');
    // Continuation bytes are not examined: 0xC1 0x01 decodes as ((1 << 6) | 1).
    EXPECT_EQ(Utf8_DecodeAt("\xC1\x01"), 0x41);
    // 0xF0 (bit 0x20 set) announces three bytes.
    const char* four = "\xF0\x9F\x98\x80";
    const char* r = four;
    Utf8_DecodeNext(&r);
    EXPECT_EQ(r - four, 3);
}

TEST(Utf8, TruncatedSequencesStopAtTheTerminator) {
    const char* texts[] = {"\xE2", "\xE2\x82", "ab\xC3"};
    for (const char* t : texts) {
        // Length and decoding must agree on broken text: n decodes land exactly on the terminator.
        // If a cut-off sequence were skipped at its announced size, the reader would step past the
        // end of the string.
        int32_t n = Utf8_Length(t);
        EXPECT_GE(n, 1);
        const char* r = t;
        for (int32_t i = 0; i < n; ++i) Utf8_DecodeNext(&r);
        EXPECT_EQ(*r, 0);
    }
    EXPECT_EQ(Utf8_Length("ab\xC3"), 3);
}

TEST(Utf8, LengthComparisonAndSearch) {
    EXPECT_EQ(Utf8_Length("h\xC3\xA9llo"), 5);
    EXPECT_EQ(Utf8_Length(""), 0);
    EXPECT_EQ(Utf8_Length(nullptr), 0);

    EXPECT_EQ(Utf8_CompareNoCase("Hello", "hELLO"), 0);
    // The result is the difference of the first unlike characters after folding, not just a sign.
    // A text that has ended counts as 0, so "ab" against "abc" gives -'c'.
    EXPECT_EQ(Utf8_CompareNoCase("abc", "abd"), 'c' - 'd');
    EXPECT_EQ(Utf8_CompareNoCase("ab", "abc"), -'c');
    EXPECT_EQ(Utf8_CompareNoCase("Ab", "a"), 'b');
    // Only A-Z fold: É and é differ.
    EXPECT_NE(Utf8_CompareNoCase("\xC3\x89", "\xC3\xA9"), 0);
    // An overlong NUL (C0 80) decodes to 0 but is a character: a text that
    // ends where the other holds one is shorter, not equal.
    EXPECT_LT(Utf8_CompareNoCase("ab", "AB\xC0\x80"), 0);
    EXPECT_GT(Utf8_CompareNoCase("AB\xC0\x80", "ab"), 0);
    EXPECT_EQ(Utf8_CompareNoCase("ab\xC0\x80", "AB\xC0\x80"), 0);
    EXPECT_LT(Utf8_CompareNoCase("", "\xC0\x80"), 0);

    // The limit of 3 stops before X and Y are compared; with a limit beyond both ends, equal texts
    // still compare equal.
    EXPECT_EQ(Utf8_CompareN("abcX", "abcY", 3), 0);
    EXPECT_EQ(Utf8_CompareN("ab", "ab", 5), 0);
    EXPECT_EQ(Utf8_CompareN("ab", "abc", 5), -'c');
    EXPECT_EQ(Utf8_CompareN("x", "y", 0), 0);

    // The literal is split because b and c are hex digits and would otherwise be read as part of
    // the \xA9 escape.
    const char* text = "a\xC3\xA9" "bc\xC3\xA9";
    // Find answers in bytes and Pos in characters: "bc" starts at byte 3 but would be character 2,
    // as é takes two bytes. They also differ on an empty needle, where Find returns the start and
    // Pos returns -1.
    EXPECT_EQ(Utf8_Find(text, "bc"), text + 3);
    EXPECT_EQ(Utf8_Find(text, ""), text);
    EXPECT_EQ(Utf8_Find("", "a"), nullptr);
    EXPECT_EQ(Utf8_Pos("\xC3\xA9", text), 1);
    EXPECT_EQ(Utf8_Pos("c\xC3\xA9", text), 3);
    EXPECT_EQ(Utf8_Pos("z", text), -1);
    EXPECT_EQ(Utf8_Pos("", text), -1);
    EXPECT_EQ(Utf8_Pos("a", ""), -1);
    EXPECT_EQ(Utf8_Pos(nullptr, text), -1);
}

TEST(Utf8, DeleteCopyAppendReplace) {
    struct DeleteCase {
        const char* text;
        int32_t index, count;
        const char* expected;
    } deletes[] = {
        {"abcdef", 1, 3, "aef"},
        {"abcdef", 3, 0, "abcdef"},
        {"abcdef", 3, -1, "abcdef"},
        {"abc", 8, 1, "abc"},
        {"abc", -1, 1, "abc"},
        {"abcdef", 4, 99, "abcd"},
        {"\xC3\xA9\xE2\x82\xAC" "x\xC3\xA9", 1, 1, "\xC3\xA9x\xC3\xA9"},
    };
    for (const DeleteCase& c : deletes) {
        char* copy = String_Duplicate(c.text);
        Utf8_Delete(copy, c.index, c.count);
        EXPECT_EQ(managed_text::Take(copy), c.expected) << c.text << " " << c.index << " " << c.count;
    }

    char* out = String_Duplicate("old");
    // Each call replaces the string held in out. A start past the end or a negative count leaves
    // an empty string, not null.
    Utf8_Copy(&out, "h\xC3\xA9llo", 1, 3);
    EXPECT_STREQ(out, "\xC3\xA9ll");
    Utf8_Copy(&out, "hello", 9, 2);
    EXPECT_STREQ(out, "");
    Utf8_Copy(&out, "hello", 3, 99);
    EXPECT_STREQ(out, "lo");
    Utf8_Copy(&out, "hello", 0, -2);
    EXPECT_STREQ(out, "");

    String_AppendTo(&out, "ab");
    String_AppendTo(&out, nullptr);
    String_AppendTo(&out, "c");
    EXPECT_EQ(managed_text::Take(out), "abc");
    char* fresh = nullptr;
    String_AppendTo(&fresh, "x");
    EXPECT_EQ(managed_text::Take(fresh), "x");

    struct ReplaceCase {
        const char* text;
        const char* needle;
        const char* replacement;
        bool all;
        const char* expected;
    } replaces[] = {
        {"aaa", "a", "aa", true, "aaaaaa"},
        {"aaa", "a", "b", false, "baa"},
        {"abc", "", "x", true, "abc"},
        {"", "a", "b", true, ""},
        {nullptr, "a", "b", true, ""},
        {"h\xC3\xA9llo h\xC3\xA9llo", "\xC3\xA9l", "E", true, "hElo hElo"},
        {"abcabc", "bc", "", true, "aa"},
        {"abc", "abc", "xyz", true, "xyz"},
        {"abc", "zz", "x", true, "abc"},
    };
    for (const ReplaceCase& c : replaces) {
        char* result = nullptr;
        String_ReplaceCore(&result, c.text, c.needle, c.replacement, c.all);
        EXPECT_EQ(managed_text::Take(result), c.expected) << (c.text ? c.text : "null") << " " << c.needle;
    }
}

TEST(TextUtilities, HashToNewline) {
    // An array rather than a pointer to a literal, because the conversion rewrites the text in
    // place. A bare # becomes a carriage return and \# becomes a plain #, and the return value
    // counts the resulting characters: a, CR, b, # and c make 5.
    char text[] = "a#b\\#c";
    EXPECT_EQ(String_HashToNewline(text), 5);
    EXPECT_STREQ(text, "a\rb#c");
    char accents[] = "\xC3\xA9#\xE2\x82\xAC";
    EXPECT_EQ(String_HashToNewline(accents), 3);
    EXPECT_STREQ(accents, "\xC3\xA9\r\xE2\x82\xAC");
    // A backslash is dropped only in front of #, so both characters stay here.
    char plain[] = "\\n";
    EXPECT_EQ(String_HashToNewline(plain), 2);
    EXPECT_STREQ(plain, "\\n");
}

TEST(TextUtilities, CountLines) {
    // Line breaks are counted, not lines, and CR LF is one break. In "\r\r\n\n" further down, the
    // breaks are CR, CR LF and LF, which makes 3.
    EXPECT_EQ(String_CountLines("a\r\nb\nc"), 2);
    EXPECT_EQ(String_CountLines("abc"), 0);
    EXPECT_EQ(String_CountLines(""), 0);
    EXPECT_EQ(String_CountLines(nullptr), 0);
    EXPECT_EQ(String_CountLines("\r\r\n\n"), 3);
}

TEST(TextUtilities, SetTrimmedAndWideToNarrow) {
    char* held = String_Duplicate("previous");
    String_SetTrimmed(&held, " \t name\x01 \n");
    EXPECT_STREQ(held, "name");
    String_SetTrimmed(&held, "\xC3\xA9x\xC3\xA9");  // bytes 128-255 read as negative: trimmed too
    EXPECT_STREQ(held, "x");
    String_SetTrimmed(&held, "   ");
    EXPECT_STREQ(held, "");
    // Null input clears the held string to null, whereas blanks alone leave an empty string.
    String_SetTrimmed(&held, nullptr);
    EXPECT_EQ(held, nullptr);

    // Only the low byte of each 16-bit unit is kept, so 0x0141 comes out as 0x41, the letter A.
    const uint16_t wide[] = {'d', 'a', 't', 'a', 0x0141, '.', 'w', 0};
    EXPECT_EQ(managed_text::Take(String_WideToNarrow(wide)), "data\x41.w");
    EXPECT_EQ(String_WideToNarrow(nullptr), nullptr);
}
