#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "support/ConsoleCapture.h"
#include "core/Function.h"
#include "core/Function_Random.h"
#include "core/Function_String.h"
#include "core/TypedValue.h"

namespace {

// An argument list built from texts and numbers; released at the end of the scope.
struct Args {
    std::vector<TypedValue> values;
    Args& S(const char* text) {
        TypedValue v = TypedValue_Undefined();
        TypedValue_SetString(v, text);
        values.push_back(v);
        return *this;
    }
    Args& N(double d) {
        values.push_back(TypedValue_FromReal(d));
        return *this;
    }
    ~Args() {
        for (TypedValue& v : values) TypedValue_Free(v);
    }
};

TypedValue Call(TBuiltinFunction f, Args& args) {
    TypedValue result = TypedValue_Undefined();
    f(result, nullptr, nullptr, static_cast<int>(args.values.size()), args.values.data());
    return result;
}

std::string Text(TBuiltinFunction f, Args& args) {
    TypedValue result = Call(f, args);
    EXPECT_EQ(result.Kind(), VALUE_STRING);
    const char* t = TypedValue_GetText(result);
    std::string out = t ? t : "";
    TypedValue_Free(result);
    return out;
}

double Number(TBuiltinFunction f, Args& args) {
    TypedValue result = Call(f, args);
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    return result.real;
}

double Number(TBuiltinFunction f, Args&& args) { return Number(f, args); }

const std::string e_acute = "\xC3\xA9";

}  // namespace

TEST(StringBuiltins, LengthsAndPositionsCountCharacters) {
    EXPECT_EQ(Number(F_string_length, Args().S("h\xC3\xA9llo")), 5);
    EXPECT_EQ(Number(F_string_byte_length, Args().S("h\xC3\xA9llo")), 6);
    EXPECT_EQ(Number(F_string_pos, Args().S("c").S("abc")), 3);
    EXPECT_EQ(Number(F_string_pos, Args().S("l").S("h\xC3\xA9llo")), 3);
    EXPECT_EQ(Number(F_string_pos, Args().S("").S("abc")), 0);
    EXPECT_EQ(Number(F_string_pos, Args().S("z").S("abc")), 0);
    EXPECT_EQ(Number(F_string_count, Args().S("aa").S("aaaa")), 3);
    {
        std::string two = e_acute + e_acute;
        EXPECT_EQ(Number(F_string_count, Args().S(e_acute.c_str()).S(two.c_str())), 2);
    }
    EXPECT_EQ(Number(F_string_count, Args().S("").S("ab\xC3\xA9")), 3);
    EXPECT_EQ(Number(F_string_count, Args().S("x").S("")), 0);
}

TEST(StringBuiltins, CharacterAccess) {
    EXPECT_EQ(Text(F_string_char_at, Args().S("abc").N(0)), "a");
    EXPECT_EQ(Text(F_string_char_at, Args().S("abc").N(4)), "");
    EXPECT_EQ(Text(F_string_char_at, Args().S("x\xE2\x82\xAC" "y").N(2)), "\xE2\x82\xAC");
    EXPECT_EQ(Number(F_string_ord_at, Args().S("abc").N(9)), -1);
    EXPECT_EQ(Number(F_string_ord_at, Args().S("a\xC3\xA9").N(2)), 233);
    EXPECT_EQ(Number(F_ord, Args().S("")), 0);
    EXPECT_EQ(Number(F_ord, Args().S(e_acute.c_str())), 233);
    EXPECT_EQ(Number(F_ord, Args().S("\xE2\x82\xAC")), 0x20AC);
    EXPECT_EQ(Number(F_string_byte_at, Args().S(e_acute.c_str()).N(1)), -61);
    EXPECT_EQ(Number(F_string_byte_at, Args().S("abc").N(-3)), 'a');
    EXPECT_EQ(Number(F_string_byte_at, Args().S("abc").N(40)), 'c');
    EXPECT_EQ(Number(F_string_byte_at, Args().S("").N(1)), 0);
}

TEST(StringBuiltins, ChrAnsiCharAndOrd) {
    struct Case {
        double n;
        std::string bytes;
    } cases[] = {
        {65, "A"},
        {0, ""},
        {-191, "A"},  // n AND 0x7F
        {233, e_acute},
        {2047, "\xDF\xBF"},
        {0x20AC, "\xE2\x82\xAC"},
        {65601, "\xE0\x81\x81"},  // low 16 bits, still three bytes above 2047
    };
    for (const Case& c : cases) EXPECT_EQ(Text(F_chr, Args().N(c.n)), c.bytes) << c.n;
    EXPECT_EQ(Number(F_ord, Args().S(Text(F_chr, Args().N(0x3A9)).c_str())), 0x3A9);
    EXPECT_EQ(Text(F_ansi_char, Args().N(0)), "");
    EXPECT_EQ(Text(F_ansi_char, Args().N(0x141)), "A");
    EXPECT_EQ(Text(F_ansi_char, Args().N(233)), "\xE9");
}

TEST(StringBuiltins, CopyDeleteInsert) {
    EXPECT_EQ(Text(F_string_copy, Args().S("hello").N(2).N(3)), "ell");
    EXPECT_EQ(Text(F_string_copy, Args().S("hello").N(-5).N(2)), "he");
    EXPECT_EQ(Text(F_string_copy, Args().S("hello").N(4).N(99)), "lo");
    EXPECT_EQ(Text(F_string_copy, Args().S("hello").N(9).N(2)), "");
    EXPECT_EQ(Text(F_string_copy, Args().S("hello").N(2).N(0)), "");
    EXPECT_EQ(Text(F_string_copy, Args().S("h\xC3\xA9llo").N(2).N(2)), e_acute + "l");

    EXPECT_EQ(Text(F_string_delete, Args().S("abcdef").N(2).N(3)), "aef");
    EXPECT_EQ(Text(F_string_delete, Args().S("abcdef").N(4).N(0)), "abcdef");
    EXPECT_EQ(Text(F_string_delete, Args().S("abcdef").N(4).N(-1)), "abcdef");
    EXPECT_EQ(Text(F_string_delete, Args().S("abc").N(9).N(1)), "abc");
    EXPECT_EQ(Text(F_string_delete, Args().S("abc").N(0).N(1)), "abc");
    EXPECT_EQ(Text(F_string_delete, Args().S("\xC3\xA9" "ab").N(1).N(1)), "ab");
    // A position far below the int range reads as the smallest int: nothing deleted, inserted first.
    EXPECT_EQ(Text(F_string_delete, Args().S("abc").N(-3e9).N(2)), "abc");
    EXPECT_EQ(Text(F_string_insert, Args().S("XY").S("abc").N(-3e9)), "XYabc");

    EXPECT_EQ(Text(F_string_insert, Args().S("XY").S("abc").N(0)), "XYabc");
    EXPECT_EQ(Text(F_string_insert, Args().S("XY").S("abc").N(99)), "abcXY");
    EXPECT_EQ(Text(F_string_insert, Args().S("XY").S("a\xC3\xA9" "c").N(3)), "a\xC3\xA9XYc");
}

TEST(StringBuiltins, SetByteAtReportsPositionsOutsideTheText) {
    EXPECT_EQ(Text(F_string_set_byte_at, Args().S("abc").N(2).N(0x158)), "aXc");
    EXPECT_EQ(Text(F_string_set_byte_at, Args().S("abc").N(2).N(0)), "a");  // a 0 byte ends the text
    ScopedErrorConsole errors;
    EXPECT_EQ(Text(F_string_set_byte_at, Args().S("abc").N(4).N(65)), "abc");
    EXPECT_NE(errors.Text().find("string_set_byte_at : index beyond end of string"), std::string::npos)
        << errors.Text();
}

TEST(StringBuiltins, CaseMapping) {
    EXPECT_EQ(Text(F_string_upper, Args().S("h\xC3\xA9llo w\xC3\xB6rld 1")), "H\xC3\x89LLO W\xC3\x96RLD 1");
    EXPECT_EQ(Text(F_string_lower, Args().S("\xC3\x89T\xC3\x89 \xD0\x96")), "\xC3\xA9t\xC3\xA9 \xD0\xB6");
    EXPECT_EQ(Text(F_string_upper, Args().S("")), "");
    // Long texts: all ASCII (mapped a byte at a time), and with one accented letter past the first 32 bytes.
    const std::string ascii = "The quick brown fox jumps over the lazy dog, 0123456789 times! ";
    EXPECT_EQ(Text(F_string_upper, Args().S(ascii.c_str())), "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG, 0123456789 TIMES! ");
    EXPECT_EQ(Text(F_string_lower, Args().S(ascii.c_str())), "the quick brown fox jumps over the lazy dog, 0123456789 times! ");
    EXPECT_EQ(Text(F_string_upper, Args().S((ascii + "\xC3\xA9t\xC3\xA9").c_str())),
              "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG, 0123456789 TIMES! \xC3\x89T\xC3\x89");
}

// ASCII text is mapped eight bytes at a time: every byte from 1 to 0x7F, at
// every place in a word and in a short last word, must map as it does alone
// ('@', '[', '`' and '{' lie right beside the letters).
TEST(StringBuiltins, CaseMappingOfEveryAsciiByteAtEveryPlace) {
    std::string all;
    for (int c = 1; c < 0x80; ++c) all += static_cast<char>(c);
    auto mapped = [](std::string s, bool upper) {
        for (char& c : s) {
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        return s;
    };
    for (size_t shift = 0; shift < 9; ++shift) {
        for (size_t length : {all.size() - shift, size_t{1}, size_t{7}, size_t{13}}) {
            const std::string text = all.substr(shift, length);
            EXPECT_EQ(Text(F_string_upper, Args().S(text.c_str())), mapped(text, true)) << shift << " " << length;
            EXPECT_EQ(Text(F_string_lower, Args().S(text.c_str())), mapped(text, false)) << shift << " " << length;
        }
    }
    // A byte outside ASCII late in the text sends it all to the character walk.
    EXPECT_EQ(Text(F_string_upper, Args().S("abcdefghijklmnop\xC3\xA9z")), "ABCDEFGHIJKLMNOP\xC3\x89Z");
}

// The text ends at its first terminator whatever length its holder records
// (the result's recorded length included), at every place in a word; and a
// result that already holds a string lets it go.
TEST(StringBuiltins, CaseMappingEndsAtTheTerminatorAndReplacesWhatTheResultHeld) {
    for (size_t at = 0; at < 20; ++at) {
        std::string bytes = "abcdefghijklmnopqrst";
        bytes[at] = '\0';
        RefString* holder = new RefString();
        holder->InitWithLength(static_cast<int32_t>(bytes.size()));
        std::memcpy(holder->text, bytes.data(), bytes.size() + 1);
        TypedValue arg = TypedValue_Undefined();
        TypedValue_SetRefString(arg, holder);
        holder->DecRef();
        TypedValue result = TypedValue_Undefined();
        TypedValue_SetString(result, "held before");
        F_string_upper(result, nullptr, nullptr, 1, &arg);
        ASSERT_EQ(result.Kind(), VALUE_STRING);
        EXPECT_EQ(std::string(result.str->text), std::string("ABCDEFGHIJKLMNOPQRST", at)) << at;
        EXPECT_EQ(result.str->length, static_cast<int32_t>(at)) << at;
        EXPECT_EQ(result.str->refCount, 1);
        TypedValue_Free(result);
        TypedValue_Free(arg);
    }
}

TEST(StringBuiltins, CaseMappingUnderACUserLocale) {
    // A bare session's "C" locale has no case table beyond ASCII; accented
    // letters must still change case.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Text(F_string_upper, Args().S("h\xC3\xA9llo")), "H\xC3\x89LLO");
    EXPECT_EQ(Text(F_string_lower, Args().S("\xC3\x89" "COLE")), "\xC3\xA9" "cole");
    unsetenv("LC_ALL");
}

// Every character of the Basic Multilingual Plane, mapped inside texts that
// mix them with ASCII runs (which are mapped a word at a time), against each
// character mapped alone as the C library maps it: a character its
// classification calls lower case (upper case) takes its upper-case (lower-
// case) mapping, under the user's locale or, when that has no case table
// beyond ASCII, the built-in UTF-8 one. Mappings that lengthen or shorten a
// character (U+0131 to 'I', U+023A to U+2C65) grow or shrink the text. Cut
// sequences at the end read as '?'.
TEST(StringBuiltins, CaseMappingOfEveryCharacterAgreesWithTheLibraryCharacterByCharacter) {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0) || towupper_l(0xE9, locale) != 0xC9) {
        if (locale != static_cast<locale_t>(0)) freelocale(locale);
        locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    }
    ASSERT_NE(locale, static_cast<locale_t>(0));
    auto encode = [](std::string& out, uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (uint32_t block = 0; block < 0x10000; block += 0x400) {
        std::string text, upper, lower;
        for (uint32_t c = block == 0 ? 1 : block; c < block + 0x400; ++c) {
            encode(text, c);
            encode(upper, iswlower_l(c, locale) ? towupper_l(c, locale) & 0xFFFF : c);
            encode(lower, iswupper_l(c, locale) ? towlower_l(c, locale) & 0xFFFF : c);
            if (c % 61 == 0) {
                text += "Mixed Case Run ";
                upper += "MIXED CASE RUN ";
                lower += "mixed case run ";
            }
        }
        ASSERT_EQ(Text(F_string_upper, Args().S(text.c_str())), upper) << std::hex << block;
        ASSERT_EQ(Text(F_string_lower, Args().S(text.c_str())), lower) << std::hex << block;
    }
    freelocale(locale);
    EXPECT_EQ(Text(F_string_upper, Args().S("\xC4\xB1\xC4\xB1 ab")), "II AB");  // dotless i: two bytes to one
    EXPECT_EQ(Text(F_string_upper, Args().S("x\xE2\x82")), "X?");                // a sequence cut by the end
    EXPECT_EQ(Text(F_string_lower, Args().S("\xC3\x89\xC3")), "\xC3\xA9?");
    // A stray continuation byte opens a two-byte sequence that takes the 'q': U+0031.
    EXPECT_EQ(Text(F_string_upper, Args().S("\x80q")), "1");
}

TEST(StringBuiltins, RepeatAndFilters) {
    EXPECT_EQ(Text(F_string_repeat, Args().S("ab").N(0)), "");
    EXPECT_EQ(Text(F_string_repeat, Args().S("ab").N(-2)), "");
    EXPECT_EQ(Text(F_string_repeat, Args().S("ab").N(3)), "ababab");
    EXPECT_EQ(Text(F_string_letters, Args().S("a1\xC3\xA9-B2z")), "aBz");
    EXPECT_EQ(Text(F_string_digits, Args().S("a1\xC3\xA9-B2z")), "12");
    EXPECT_EQ(Text(F_string_lettersdigits, Args().S("a1\xC3\xA9-B2z")), "a1B2z");
}

TEST(StringBuiltins, Replace) {
    EXPECT_EQ(Text(F_string_replace_all, Args().S("aaa").S("a").S("aa")), "aaaaaa");
    EXPECT_EQ(Text(F_string_replace, Args().S("aaa").S("a").S("b")), "baa");
    EXPECT_EQ(Text(F_string_replace, Args().S("abc").S("").S("x")), "abc");
    EXPECT_EQ(Text(F_string_replace, Args().S("").S("a").S("b")), "");
    EXPECT_EQ(Text(F_string_replace_all, Args().S("1,2,,3").S(",").S(", ")), "1, 2, , 3");
}

TEST(StringBuiltins, Format) {
    EXPECT_EQ(Text(F_string_format, Args().N(3.14159).N(4).N(2)), "  3.14");
    EXPECT_EQ(Text(F_string_format, Args().N(-1.5).N(3).N(1)), "-1.5");
    EXPECT_EQ(Text(F_string_format, Args().S("x").N(5).N(2)), "x");
    EXPECT_EQ(Text(F_string_format, Args().N(7).N(0).N(0)), "7");
    EXPECT_EQ(Text(F_string_format, Args().N(2.5).N(-6).N(1)), "2.5  ");  // negative width: left-justified
    EXPECT_EQ(Text(F_string_format, Args().N(2.25).N(3).N(-1)), " 2");  // width 3 - 1, no decimals: never a broken format
    // Wider than 255 characters: kept whole.
    std::string big = Text(F_string_format, Args().N(1e300).N(0).N(2));
    EXPECT_EQ(big.size(), 304u);
    EXPECT_EQ(big.substr(0, 2), "10");
    EXPECT_EQ(big.substr(big.size() - 3), ".00");
}

TEST(RandomBuiltins, SeedSequencesAndRanges) {
    Number(F_random_set_seed, Args().N(-1));
    EXPECT_EQ(Number(F_random_get_seed, Args()), 4294967295.0);
    std::vector<double> first;
    for (int i = 0; i < 5; ++i) first.push_back(Number(F_random, Args().N(100)));
    Number(F_random_set_seed, Args().N(4294967295.0));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Number(F_random, Args().N(100)), first[i]) << i;

    Number(F_random_set_seed, Args().N(31337));
    std::vector<double> normal;
    for (int i = 0; i < 8; ++i) normal.push_back(Number(F_irandom, Args().N(1000000)));
    EXPECT_EQ(Number(F_random_use_old_version, Args().N(1)), 0);
    Number(F_random_set_seed, Args().N(31337));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Number(F_irandom, Args().N(1000000)), normal[i]);
    Number(F_random_use_old_version, Args().N(0));

    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(Number(F_random, Args().N(0)), 0);
        double r = Number(F_random, Args().N(-10));
        EXPECT_TRUE(r > -10 && r <= 0) << r;
        double rr = Number(F_random_range, Args().N(4).N(2));
        EXPECT_TRUE(rr >= 2 && rr < 4) << rr;
        EXPECT_EQ(Number(F_irandom, Args().N(0)), 0);
        double ir = Number(F_irandom, Args().N(-3));
        EXPECT_TRUE(ir >= -3 && ir <= 0 && ir == static_cast<int>(ir)) << ir;
        EXPECT_EQ(Number(F_irandom_range, Args().N(5).N(5)), 5);
        double irr = Number(F_irandom_range, Args().N(7).N(3));
        EXPECT_TRUE(irr >= 3 && irr <= 7) << irr;
    }
    double seed = Number(F_randomize, Args());
    EXPECT_EQ(Number(F_random_get_seed, Args()), seed);
}

TEST(RandomBuiltins, Choose) {
    EXPECT_EQ(Number(F_choose, Args()), 0);
    bool sawA = false, sawB = false;
    for (int i = 0; i < 100; ++i) {
        std::string t = Text(F_choose, Args().S("a").S("b"));
        sawA |= t == "a";
        sawB |= t == "b";
        EXPECT_TRUE(t == "a" || t == "b");
    }
    EXPECT_TRUE(sawA && sawB);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Number(F_choose, Args().N(42)), 42);

    // The chosen string is shared, not copied.
    Args one;
    one.S("shared");
    TypedValue result = Call(F_choose, one);
    EXPECT_EQ(result.str, one.values[0].str);
    EXPECT_EQ(result.str->refCount, 2);
    TypedValue_Free(result);

    TypedValue a = TypedValue_FromReal(1), b = TypedValue_FromReal(2);
    TypedValue* list[] = {&a, &b};
    TypedValue direct = TypedValue_FromReal(9);
    ChooseDirect(&direct, 2, list);
    EXPECT_TRUE(direct.real == 1 || direct.real == 2);
}
