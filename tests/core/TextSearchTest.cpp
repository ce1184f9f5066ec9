// The byte search behind the text search built-ins must find exactly what a
// walk over characters finds, on well-formed text and on damaged text alike.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/Common_Utf8.h"
#include "core/Common_Utf8Scan.h"
#include "core/Function_String.h"
#include "core/Text_Search.h"
#include "core/MemoryManager.h"
#include "support/ManagedText.h"
#include "support/ProbeRun.h"
#include "core/TypedValue.h"

namespace {

// Whether the needle's characters follow at p, decoded one by one. The
// text's end is no character: it matches nothing but the needle's end (an
// overlong NUL in the needle decodes to 0 but is still a character).
bool WalkMatches(const char* p, const char* needle) {
    while (*needle) {
        if (*p == 0 || Utf8_DecodeNext(&p) != Utf8_DecodeNext(&needle)) return false;
    }
    return true;
}

// The character walk: compares the needle's characters at every character start.
const char* WalkFind(const char* text, const char* needle) {
    for (const char* p = text; *p; Utf8_DecodeNext(&p))
        if (WalkMatches(p, needle)) return p;
    return nullptr;
}

int32_t WalkPos(const char* needle, const char* text) {
    if (*needle == 0 || *text == 0) return -1;
    const char* found = WalkFind(text, needle);
    if (found == nullptr) return -1;
    int32_t index = 0;
    for (const char* p = text; p < found; Utf8_DecodeNext(&p)) ++index;
    return index;
}

int32_t WalkCount(const char* text, const char* needle) {
    int32_t count = 0;
    for (const char* p = text; *p; Utf8_DecodeNext(&p)) count += WalkMatches(p, needle);
    return count;
}

std::string WalkReplace(const std::string& text, const std::string& needle, const std::string& with, bool all) {
    if (text.empty() || needle.empty()) return text;
    const int32_t n = Utf8_Length(needle.c_str());
    std::string out;
    const char* remaining = text.c_str();
    while (const char* found = WalkFind(remaining, needle.c_str())) {
        out.append(remaining, found);
        out += with;
        remaining = found;
        for (int32_t i = 0; i < n && *remaining; ++i) Utf8_DecodeNext(&remaining);
        if (!all || *remaining == 0) break;
    }
    return out + remaining;
}

// Whether the scans must answer for a text or needle: every sequence of one
// to three bytes well formed, none overlong, no byte of 0 (their own check,
// written again byte by byte).
bool ScanMustAnswer(const char* s, size_t n) {
    const auto* b = reinterpret_cast<const unsigned char*>(s);
    for (size_t i = 0; i < n;) {
        const unsigned c = b[i];
        const size_t length = (c != 0 && c < 0x80) ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : 0;
        if (length == 0 || i + length > n) return false;
        for (size_t k = 1; k < length; ++k)
            if ((b[i + k] & 0xC0) != 0x80) return false;
        if (c == 0xE0 && b[i + 1] < 0xA0) return false;
        i += length;
    }
    return true;
}

// Every scan this processor has (the built-ins take the widest) against the
// walk, for string_pos and string_count: where a scan answers, the walk's
// answer; on a text and needle the scans must answer for, an answer.
testing::AssertionResult EveryScanAgreesWithTheWalk(const char* needle, const char* text) {
    const size_t n = std::strlen(needle), length = std::strlen(text);
    if (n == 0 || length == 0) return testing::AssertionSuccess();
    const int64_t pos = WalkPos(needle, text), count = WalkCount(text, needle);
    const bool mustAnswer = ScanMustAnswer(text, length) && ScanMustAnswer(needle, n);
    for (int width = 1; width <= Utf8_ScanWidest(); ++width) {
        const int64_t scans[2] = {Utf8_ScanPosOfWidth(width, text, length, needle, n),
                                  Utf8_ScanCountOfWidth(width, text, length, needle, n)};
        const int64_t walks[2] = {pos, count};
        for (int k = 0; k < 2; ++k) {
            if (scans[k] == UTF8_SCAN_IRREGULAR && !mustAnswer) continue;
            if (scans[k] != walks[k])
                return testing::AssertionFailure()
                       << (k == 0 ? "position " : "count ") << scans[k] << " at width " << width << ", the walk's " << walks[k]
                       << ", text " << testing::PrintToString(std::string(text)) << " needle "
                       << testing::PrintToString(std::string(needle));
        }
    }
    return testing::AssertionSuccess();
}

// A built-in called with string arguments as the call path gives them.
struct BuiltinCall {
    TypedValue result = TypedValue_Undefined();
    ~BuiltinCall() { TypedValue_Free(result); }
    const TypedValue& operator()(TBuiltinFunction f, std::initializer_list<const char*> texts) {
        TypedValue args[3];
        int n = 0;
        for (const char* t : texts) {
            TypedValue_Reset(args[n]);
            TypedValue_MakeString(args[n++], t);
        }
        TypedValue_Free(result);
        f(result, nullptr, nullptr, n, args);
        for (int i = 0; i < n; ++i) TypedValue_Free(args[i]);
        return result;
    }
};

// Pieces of text, well-formed and not: an overlong 'A', a lone continuation
// byte, a four-byte sequence (read as three bytes and a stray one), a cut
// sequence, and the three-byte lead whose second byte only 0xA0 up makes regular.
const std::vector<std::string> kPieces = {"a", "b", "A", "ab", "\xC3\xA9", "\xE4\xB8\xAD", "\xC1\x81", "\x80",
                                          "\xF0\x9F\x98\x80", "\xE4\xB8", "\xE0\x81\x81", "?", "\xC0\x80",
                                          "\xE0\xA4\x95", "\xCE\xB1", "\xC3", "\xA9", "\xEF\xBF\xBD"};

std::string Compose(std::mt19937& random, int most) {
    std::string s;
    const int count = static_cast<int>(random() % static_cast<unsigned>(most + 1));
    for (int i = 0; i < count; ++i) s += kPieces[random() % kPieces.size()];
    return s;
}

// A search built-in called as a game calls it, (needle, text): a real, the
// one expected, and every scan agrees with the walk.
void ExpectSearchAnswer(TBuiltinFunction f, const char* needle, const std::string& text, double expected) {
    BuiltinCall call;
    const TypedValue& result = call(f, {needle, text.c_str()});
    ASSERT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, expected) << "needle " << testing::PrintToString(needle) << " text "
                                     << testing::PrintToString(text);
    EXPECT_TRUE(EveryScanAgreesWithTheWalk(needle, text.c_str()));
}

// Texts in other languages of each length a search takes its own way (under
// 16 bytes, up to 32, up to 64, longer), words one after another.
std::vector<std::string> TextSearchLanguageTexts() {
    const char* const words[] = {"joueur", "numéro", "Größe", "¿listo?", "Игрок", "победил", "Ελλάδα", "プレイヤー", "勝利", "ÑANDÚ"};
    std::vector<std::string> texts;
    for (size_t length : {size_t{9}, size_t{24}, size_t{50}, size_t{140}}) {
        std::string text;
        for (size_t i = length; text.size() < length; i += 3) text += std::string(words[i % std::size(words)]) + " ";
        texts.push_back(text);
    }
    return texts;
}

struct TextSearchProbeCase {
    std::string needle, text;
};

// The probe calls `builtin` (needle, text) on each case as a game does; each
// answer is the real `walk` gives.
template <typename Walk>
void ExpectProbeAnswersAsTheWalk(const char* builtin, const std::vector<TextSearchProbeCase>& cases, Walk walk) {
    std::vector<std::string> calls;
    for (const TextSearchProbeCase& c : cases) calls.push_back(std::string(builtin) + "(\"" + c.needle + "\", \"" + c.text + "\")");
    const ProbeRun run = RunProbe(calls);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> results = ResultLines(run.output);
    ASSERT_EQ(results.size(), cases.size()) << run.output;
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(results[i], "= real " + std::to_string(walk(cases[i].needle.c_str(), cases[i].text.c_str()))) << calls[i];
}

}  // namespace

TEST(TextSearch, ByteSearchAgreesWithTheCharacterWalk) {
    std::mt19937 random(25);
    for (int round = 0; round < 6000; ++round) {
        // Long texts too: the plain search checks 32 and 8 bytes at a time.
        const std::string text = Compose(random, round % 3 == 0 ? 90 : 12);
        std::string needle = Compose(random, 3);
        if (needle.empty()) needle = "a";
        const char* found = Utf8_Find(text.c_str(), needle.c_str());
        const char* expected = WalkFind(text.c_str(), needle.c_str());
        ASSERT_EQ(found ? found - text.c_str() : -1, expected ? expected - text.c_str() : -1)
            << "text " << testing::PrintToString(text) << " needle " << testing::PrintToString(needle);
        ASSERT_EQ(Utf8_Pos(needle.c_str(), text.c_str()), WalkPos(needle.c_str(), text.c_str()))
            << testing::PrintToString(text);
        ASSERT_EQ(Utf8_Count(text.c_str(), needle.c_str()), WalkCount(text.c_str(), needle.c_str()))
            << testing::PrintToString(text);
        ASSERT_TRUE(EveryScanAgreesWithTheWalk(needle.c_str(), text.c_str()));
        for (bool all : {false, true}) {
            char* out = nullptr;
            const size_t length = String_ReplaceCore(&out, text.c_str(), needle.c_str(), "<>", all);
            const std::string expected = WalkReplace(text, needle, "<>", all);
            ASSERT_EQ(length, expected.size());
            ASSERT_EQ(managed_text::Take(out), expected) << testing::PrintToString(text);
        }
        // The built-ins, which search the recorded length of their arguments first.
        BuiltinCall call;
        ASSERT_EQ(call(F_string_pos, {needle.c_str(), text.c_str()}).real, WalkPos(needle.c_str(), text.c_str()) + 1)
            << testing::PrintToString(text) << " needle " << testing::PrintToString(needle);
        ASSERT_EQ(call(F_string_count, {needle.c_str(), text.c_str()}).real, text.empty() ? 0 : WalkCount(text.c_str(), needle.c_str()));
        const TypedValue& replaced = call(F_string_replace_all, {text.c_str(), needle.c_str(), "<>"});
        ASSERT_EQ(std::string(replaced.str->text), WalkReplace(text, needle, "<>", true));
        ASSERT_EQ(size_t(replaced.str->length), std::strlen(replaced.str->text));
    }
}

TEST(TextSearch, PositionInLongAsciiTextWithOneOtherPieceAgreesWithTheWalk) {
    // The built-in looks at 256, 128, 64, 32, 16 and 8 bytes at a time, the
    // last step of a text overlapping the one before it: a piece outside
    // ASCII (or a terminator inside the holder's length) is put on every side
    // of those steps, before, inside and after the match.
    const char* const odd[] = {"\xC3\xA9", "\xC1\x81", "\x80", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xE4\xB8"};
    const char* const needles[] = {"xyz", "x", "A", "zzA", "\xC1\x81y", "yz\xC3\xA9", "abcdefghijklmnopqrstuvw"};
    for (int length : {7, 8, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 127, 128, 129, 255, 256, 257, 300, 600}) {
        std::string plain;
        for (int i = 0; i < length; ++i) plain += static_cast<char>('a' + i % 23);
        for (int hit : {-1, 0, length / 2, length - 20, length - 3}) {
            if (hit < -1) continue;
            std::string text = plain;
            if (hit >= 0) text.replace(static_cast<size_t>(hit), 3, "xyz");
            for (int at : {-1, 0, 5, 15, 16, 31, 32, 63, 64, 127, 128, 255, 256, 300, length - 17, length - 1}) {
                if (at < -1) continue;
                if (at >= length) continue;
                for (const char* piece : odd) {
                    std::string t = text;
                    if (at >= 0) t.insert(static_cast<size_t>(at), piece);
                    for (const char* needle : needles) {
                        BuiltinCall call;
                        ASSERT_EQ(call(F_string_pos, {needle, t.c_str()}).real, WalkPos(needle, t.c_str()) + 1)
                            << testing::PrintToString(t) << " needle " << testing::PrintToString(needle);
                        ASSERT_TRUE(EveryScanAgreesWithTheWalk(needle, t.c_str()));
                    }
                    if (at < 0) break;
                }
            }
        }
    }
}

TEST(TextSearch, PositionInTextsOf16To31BytesAgreesWithTheWalkWhereverTheMatchAndTheOddByteLie) {
    // Such a text is looked at as its first sixteen bytes and its last
    // sixteen, which overlap: a match (whole, or cut by the text's end) and a
    // piece outside ASCII are put at every position of every such length, in
    // the overlap, on either side of it and across its edges.
    const char* const odd[] = {"", "\x80", "\xC3\xA9", "\xC1\x81"};
    for (size_t length = 16; length <= 31; ++length) {
        std::string plain;
        for (size_t i = 0; i < length; ++i) plain += static_cast<char>('a' + i % 7);
        for (const char* needle : {"x", "xy", "xyzw", "xyzwvuts", "xyzwvutsrqponmlk"}) {
            const size_t n = std::strlen(needle);
            for (size_t hit = 0; hit <= length; ++hit) {
                std::string text = plain;
                if (hit + n <= length) text.replace(hit, n, needle);
                else if (hit < length) text.replace(hit, length - hit, std::string(needle, length - hit));
                for (const char* piece : odd) {
                    for (size_t at = 0; at < length; ++at) {
                        std::string t = text;
                        t.replace(at, std::strlen(piece), piece);
                        t.resize(length);
                        BuiltinCall call;
                        ASSERT_EQ(call(F_string_pos, {needle, t.c_str()}).real, WalkPos(needle, t.c_str()) + 1)
                            << testing::PrintToString(t) << " needle " << needle;
                        ASSERT_TRUE(EveryScanAgreesWithTheWalk(needle, t.c_str()));
                        if (*piece == 0) break;
                    }
                }
            }
        }
    }
}

TEST(TextSearch, PositionComparesEveryByteOfTheNeedle) {
    // After a first-byte hit the rest of the needle is compared in words that
    // overlap: a copy of the needle with one byte changed, put before the
    // real one, must be passed over whichever byte it is, at every length.
    // Texts for each width of step: under 32 bytes, under 256, and longer.
    for (size_t length : {size_t{24}, size_t{90}, size_t{300}}) {
        std::string plain;
        for (size_t i = 0; i < length; ++i) plain += static_cast<char>('a' + i % 23);
        for (size_t n = 1; n <= 24 && n + 17 <= length; ++n) {
            const std::string needle = plain.substr(length - n, n);
            for (size_t changed = 0; changed < n; ++changed) {
                std::string decoy = needle;
                decoy[changed] = 'Z';
                for (size_t at : {size_t{0}, size_t{3}, size_t{17}}) {
                    std::string text = plain;
                    text.replace(at, n, decoy);
                    BuiltinCall call;
                    ASSERT_EQ(call(F_string_pos, {needle.c_str(), text.c_str()}).real, WalkPos(needle.c_str(), text.c_str()) + 1)
                        << testing::PrintToString(text) << " needle " << needle;
                    ASSERT_TRUE(EveryScanAgreesWithTheWalk(needle.c_str(), text.c_str()));
                }
            }
        }
    }
}

TEST(TextSearch, DamagedTextStillMatchesByCharacter) {
    struct Case {
        const char* text;
        const char* needle;
        int32_t pos;
    } cases[] = {
        {"x\xC1\x81y", "Ay", 1},       // an overlong form decodes to 'A'
        {"ab\xE4\xB8", "b?", 1},        // a sequence cut by the terminator reads as '?'
        {"\xE4\xB8\xAD" "a", "a", 1},   // regular multi-byte text counts characters, not bytes
        {"\xC3\xA9\xC3\xA9z", "z", 2},
        {"", "a", -1},
        {"abc", "", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8_Pos(c.needle, c.text), c.pos) << testing::PrintToString(c.text);
}

TEST(TextSearch, ReplaceAllOfALongTextReplacesEveryMatchOnce) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "ab\xC3\xA9,";
    char* out = nullptr;
    String_ReplaceCore(&out, text.c_str(), ",", ";;", true);
    const std::string result = managed_text::Take(out);
    ASSERT_EQ(result.size(), text.size() + 20000);
    EXPECT_EQ(result.substr(0, 12), "ab\xC3\xA9;;ab\xC3\xA9;;");
    EXPECT_EQ(result.find(','), std::string::npos);
    // A replacement is never searched again.
    out = nullptr;
    String_ReplaceCore(&out, "aaa", "a", "aa", true);
    EXPECT_EQ(managed_text::Take(out), "aaaaaa");
    out = nullptr;
    String_ReplaceCore(&out, "xax", "a", nullptr, false);
    EXPECT_EQ(managed_text::Take(out), "xx");
}

TEST(TextSearch, PositionAndCountStopAtTheTerminatorWhateverTheHolderRecords) {
    // A holder whose recorded length runs past a terminator inside its bytes:
    // the text is what comes before the terminator.
    RefString* holder = new RefString();
    holder->InitWithLength(7);
    std::memcpy(holder->text, "ab\0WXYZ", 8);
    TypedValue args[2];
    TypedValue_Reset(args[0]);
    TypedValue_MakeString(args[0], "WXYZ");
    TypedValue_Reset(args[1]);
    TypedValue_SetRefString(args[1], holder);
    holder->DecRef();
    TypedValue result = TypedValue_Undefined();
    F_string_pos(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(result.real, 0.0);
    F_string_count(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(result.real, 0.0);
    TypedValue_Free(args[0]);
    TypedValue_MakeString(args[0], "b");
    F_string_pos(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(result.real, 2.0);
    F_string_count(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(result.real, 1.0);
    TypedValue_Free(args[0]);
    TypedValue_Free(args[1]);
}

TEST(TextSearch, ReplaceAllThatEmptiesALongTextKeepsNoLargeBlock) {
    const std::string text(100000, 'a');
    BuiltinCall call;
    const TypedValue& replaced = call(F_string_replace_all, {text.c_str(), "a", ""});
    ASSERT_EQ(replaced.Kind(), VALUE_STRING);
    EXPECT_STREQ(replaced.str->text, "");
    EXPECT_EQ(replaced.str->length, 0);
    EXPECT_LT(MemoryManager::BlockSize(replaced.str->text), 1024u);
}

TEST(TextSearch, PositionAnswersByCharacterForEveryKindOfText) {
    // Each text at four lengths, since the built-in searches texts under 16
    // bytes, of 16 to 31, under 256 and longer each its own way: the text is
    // put after a run of 'a's (so the answer moves by the run's length) that
    // the needles never match.
    struct Case {
        const char* needle;
        const char* text;
        int pos;  // in the text alone; 0: absent whatever the run
    } cases[] = {
        {"q", "q", 1},
        {"qr", "pqr", 2},                         // at the end
        {"pq", "pqr", 1},                         // at the start (after the run)
        {"pqrs", "pqr", 0},                       // longer than what follows
        {"", "pqr", 0},                           // an empty needle is never found
        {"r", "\xC3\xA9r", 2},                    // two bytes, one character
        {"\xC3\xA9", "p\xC3\xA9", 2},             // a needle outside ASCII
        {"s", "\xE4\xB8\xAD\xE6\x96\x87s", 3},    // three-byte characters
        {"s", "\xF0\x9F\x98\x80s", 0},            // four bytes read as three, the fourth taking the 's'
        {"s", "\x80\x80s", 2},                    // a stray continuation byte takes the byte after it
        {"s", "\x80s\x80ss", 3},                  // ...so only the last 's' stands alone
        {"A", "p\xC1\x81", 2},                    // an overlong form is the character it spells
        {"\xC1\x81", "pA", 2},                    // in the needle too
        {"pqs", "pqr\xC3\xA9pqs", 5},             // a first candidate that fails, then a character outside ASCII
        {"pqs", "pqrpqrpqs", 7},                  // candidates that fail before the match
        {"p?", "p\xE4\xB8", 1},                   // a sequence cut by the terminator reads as '?'
        {"r", "pq\xE4\xB8r", 0},                  // ...and swallows what follows
        {";\xC0\x80ZZZ", "abc;", 0},             // an overlong NUL is a character, not the text's end
        {";\xC0\x80", "p;", 0},
        {";\xC0\x80", "p;\xC0\x80", 2},           // ...which only an overlong NUL matches
    };
    for (size_t run : {size_t{0}, size_t{20}, size_t{100}, size_t{400}}) {
        for (const Case& c : cases)
            ASSERT_NO_FATAL_FAILURE(ExpectSearchAnswer(F_string_pos, c.needle, std::string(run, 'a') + c.text,
                                                       c.pos == 0 ? 0.0 : double(c.pos + int(run))));
    }
    BuiltinCall call;
    EXPECT_EQ(call(F_string_pos, {"", ""}).real, 0.0);
    EXPECT_EQ(call(F_string_pos, {"a", ""}).real, 0.0);
}

// A needle holding an overlong NUL (C0 80, which decodes to 0) once matched
// at the end of any text whose last characters were the needle's first ones:
// the text's end read as the character 0. Every search built-in is asked.
TEST(TextSearch, AnOverlongNulInTheNeedleNeverMatchesTheTextsEnd) {
    BuiltinCall call;
    EXPECT_EQ(call(F_string_pos, {";\xC0\x80ZZZ", "abc;"}).real, 0.0);
    EXPECT_EQ(call(F_string_pos, {"\xC0\x80", "abc"}).real, 0.0);
    EXPECT_EQ(call(F_string_count, {"c\xC0\x80", "abcabc"}).real, 0.0);
    EXPECT_EQ(call(F_string_count, {"c\xC0\x80", "abc\xC0\x80" "abc"}).real, 1.0);
    EXPECT_STREQ(call(F_string_replace, {"abc;", ";\xC0\x80", "X"}).str->text, "abc;");
    EXPECT_STREQ(call(F_string_replace_all, {"c;c;", ";\xC0\x80", "X"}).str->text, "c;c;");
    EXPECT_STREQ(call(F_string_replace_all, {"c;\xC0\x80" "c;", ";\xC0\x80", "X"}).str->text, "cXc;");
    // The compare itself: two ends together are equal, one end and a character are not.
    EXPECT_EQ(Utf8_CompareN("ab", "ab", 5), 0);
    EXPECT_NE(Utf8_CompareN("ab", "ab\xC0\x80", 5), 0);
    EXPECT_NE(Utf8_CompareN("ab\xC0\x80", "ab", 5), 0);
    EXPECT_EQ(Utf8_CompareN("ab\xC0\x80", "ab\xC0\x80", 5), 0);
}

// Text in other languages is searched in one pass over blocks of 16 and 32
// bytes that also checks the text is well formed and counts its characters:
// a match, and a byte that is not well formed, are put at every place around
// those blocks' edges, in texts of one-, two- and three-byte characters. A
// needle that is only part of a character (its first bytes, or a byte that
// continues one) never matches it.
TEST(TextSearch, PositionInWellFormedTextOfAnyLanguageAgreesWithTheWalk) {
    const char* const alphabets[] = {"a\xC3\xA9", "\xD0\x98\xD0\xB3", "\xE3\x83\x97\xE3\x83\xAC", "\xE0\xA4\x95x"};
    const char* const odd[] = {"", "\xC1\x81", "\x80", "\xE0\x81\x81", "\xF0\x9F\x98\x80", "\xC3", "\xC0\x80"};
    const char* const needles[] = {"\xC3\xA9", "a", "\xD0\xB3\xD0\x98", "\xE3\x83\xAC", "\xE0\xA4\x95", "Z\xC3\xA9Z",
                                   "\xC3", "\xA9", "\xE3\x83", "A", "\xC1\x81"};
    for (const char* alphabet : alphabets) {
        const std::string letters = alphabet;
        for (size_t length : {size_t{5}, size_t{15}, size_t{16}, size_t{17}, size_t{31}, size_t{33}, size_t{47}, size_t{70}}) {
            // Whole characters of the alphabet up to about `length` bytes.
            std::string plain;
            for (const char* p = letters.c_str(); plain.size() < length;) {
                const char* start = p;
                Utf8_DecodeNext(&p);
                plain.append(start, p);
                if (*p == 0) p = letters.c_str();
            }
            for (size_t hit = 0; hit <= plain.size(); hit += 3) {
                for (const char* piece : odd) {
                    for (size_t at = 0; at <= plain.size(); at += 5) {
                        std::string text = plain;
                        text.insert(std::min(hit, text.size()), "Z\xC3\xA9Z");
                        text.insert(std::min(at, text.size()), piece);
                        for (const char* needle : needles) {
                            BuiltinCall call;
                            ASSERT_EQ(call(F_string_pos, {needle, text.c_str()}).real, WalkPos(needle, text.c_str()) + 1)
                                << testing::PrintToString(text) << " needle " << testing::PrintToString(needle);
                            ASSERT_EQ(Utf8_Pos(needle, text.c_str()), WalkPos(needle, text.c_str()));
                            ASSERT_TRUE(EveryScanAgreesWithTheWalk(needle, text.c_str()));
                        }
                        if (*piece == 0) break;
                    }
                }
            }
        }
    }
}

// Short texts are searched as one block of their bytes and zeros (up to 32
// bytes) or as two that overlap (up to 64), longer ones a block at a time,
// the needle's first two bytes marking the candidates; with no candidate, a
// needle whose first characters are plain is known absent without a look at
// the rest. Every byte length from 1 to 70, in one-, two- and three-byte
// letters, against needles cut from the text (whole, with a byte changed,
// cut inside a character), longer than it, and with an overlong form in
// their first, second or last character, which the walk matches against the
// letter it spells; each text also with its end cutting a sequence.
TEST(TextSearch, PositionInShortTextsAgreesWithTheWalkForEveryKindOfNeedle) {
    const char* const alphabets[] = {"abcdefg", "a\xC3\xA9\xC3\xB1z", "\xD0\x98\xD0\xB3\xD0\xBA", "\xE3\x83\x97x\xE3\x83\xAC",
                                     "\xE0\xA4\x95\xC3\xA9q"};
    std::mt19937 random(32);
    auto overlongFirst = [](const std::string& s, size_t at) {
        // The ASCII character at `at` (if it is one) as its overlong two-byte form.
        const auto b = static_cast<unsigned char>(s[at]);
        if (b >= 0x80 || b == 0) return s;
        std::string out = s.substr(0, at);
        out += static_cast<char>(0xC0 | (b >> 6));
        out += static_cast<char>(0x80 | (b & 0x3F));
        return out + s.substr(at + 1);
    };
    for (const char* alphabet : alphabets) {
        const std::string letters = alphabet;
        for (size_t length = 1; length <= 70; ++length) {
            for (int round = 0; round < 12; ++round) {
                // Whole letters drawn at random up to `length` bytes.
                std::string text;
                while (text.size() < length) {
                    const char* p = letters.c_str();
                    for (unsigned skip = random() % 5; skip > 0 && *p; --skip) Utf8_DecodeNext(&p);
                    if (*p == 0) p = letters.c_str();
                    const char* start = p;
                    Utf8_DecodeNext(&p);
                    if (text.size() + size_t(p - start) > length) break;
                    text.append(start, p);
                }
                if (text.empty()) continue;
                std::vector<std::string> needles;
                const size_t from = random() % text.size(), bytes = 1 + random() % (text.size() - from);
                const std::string cut = text.substr(from, bytes);
                needles.push_back(cut);
                std::string changed = cut;
                changed[random() % changed.size()] ^= 0x01;
                needles.push_back(changed);
                needles.push_back(text + "a");
                needles.push_back(text.substr(from));
                needles.push_back(overlongFirst(cut, 0));
                if (cut.size() > 1) needles.push_back(overlongFirst(cut, 1));
                needles.push_back(overlongFirst(cut, cut.size() - 1));
                needles.push_back(overlongFirst(text, text.size() - 1));
                needles.push_back(std::string("\xC1\x81") + cut);
                needles.push_back(cut + "\xC0\x80");
                needles.push_back("?");  // what a sequence cut by the text's end reads as
                // The text whole, and with a sequence its end cuts (in the
                // place of its last byte, so that its length stays).
                for (const char* end : {"", "\xC3", "\xE3\x83"}) {
                    const std::string t = *end == 0 ? text : text.substr(0, text.size() - std::strlen(end)) + end;
                    for (const std::string& needle : needles) {
                        if (needle.empty() || needle.find('\0') != std::string::npos) continue;
                        BuiltinCall call;
                        ASSERT_EQ(call(F_string_pos, {needle.c_str(), t.c_str()}).real, WalkPos(needle.c_str(), t.c_str()) + 1)
                            << testing::PrintToString(t) << " needle " << testing::PrintToString(needle);
                        ASSERT_EQ(Utf8_Pos(needle.c_str(), t.c_str()), WalkPos(needle.c_str(), t.c_str()))
                            << testing::PrintToString(t) << " needle " << testing::PrintToString(needle);
                        ASSERT_TRUE(EveryScanAgreesWithTheWalk(needle.c_str(), t.c_str()));
                    }
                }
            }
        }
    }
}

// The searches read whole blocks of bytes (one read of up to 32 with masks,
// or two that overlap): none reaches past a text's terminator or a needle's,
// in the scan of any width, counting or finding.
// Texts and needles of every length up to 70 bytes end at the last byte of a
// page whose next page cannot be read (a read there ends the test), in words
// of other languages; each answer is the walk's.
TEST(TextSearch, PositionReadsNoByteAfterTheTerminatorOfTextOrNeedle) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto fenced = [page] {
        void* two = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(two, MAP_FAILED);
        EXPECT_EQ(mprotect(static_cast<char*>(two) + page, page, PROT_NONE), 0);
        return static_cast<char*>(two);
    };
    char* const textPage = fenced();
    char* const needlePage = fenced();
    // A copy of `s` whose terminator is the page's last readable byte.
    auto atEnd = [page](char* area, const std::string& s) {
        char* at = area + page - s.size() - 1;
        std::memcpy(at, s.c_str(), s.size() + 1);
        return at;
    };
    const std::string letters = "Größe Игрок プレイヤー joueur ΕΛΛΑΔΑ ¿listo? \xC3";
    for (size_t length = 1; length <= 70; ++length) {
        for (size_t from = 0; from < 12; from += 5) {
            std::string text = letters.substr(from);
            while (text.size() < length) text += letters;
            text.resize(length);  // may cut a character: the walk then answers
            const char* t = atEnd(textPage, text);
            for (size_t n = 1; n <= std::min<size_t>(length + 2, 40); n += 3) {
                std::string needle = text.substr(length > n ? length - n : 0);
                needle.resize(std::min(n, needle.size()));
                for (const std::string& w : {needle, needle + "a", std::string("\xD0\x98") + needle}) {
                    const char* p = atEnd(needlePage, w);
                    ASSERT_EQ(Utf8_Pos(p, t), WalkPos(w.c_str(), text.c_str()))
                        << testing::PrintToString(text) << " needle " << testing::PrintToString(w);
                    ASSERT_EQ(Utf8_Count(t, p), WalkCount(text.c_str(), w.c_str()));
                    ASSERT_TRUE(EveryScanAgreesWithTheWalk(p, t));
                }
            }
        }
    }
    munmap(textPage, 2 * page);
    munmap(needlePage, 2 * page);
}

// From outside: the probe calls string_pos as a game does, on texts in other
// languages of each length the search takes its own way (under 16 bytes, up
// to 32, up to 64, longer), words found at any place or absent, and a text
// whose end cuts a sequence; each answer is the character walk's.
TEST(TextSearch, ProbeAnswersStringPosByCharacterInEveryLanguage) {
    std::vector<TextSearchProbeCase> cases;
    for (const std::string& text : TextSearchLanguageTexts()) {
        for (const char* needle : {"Größe", "勝利", "o", "é", "ничего", "プレイヤー", "?"}) cases.push_back({needle, text});
        cases.push_back({text.substr(text.size() / 2, 4), text});
        cases.push_back({"?", text + "\xE3\x83"});
    }
    ExpectProbeAnswersAsTheWalk("string_pos", cases,
                                [](const char* needle, const char* text) { return WalkPos(needle, text) + 1; });
}

// string_count counts a match at every character start, so matches overlap;
// it searches well-formed text in one pass that counts the byte matches.
// Each case after a run of letters none of the needles holds, of each length
// the count takes its own way (the text alone, up to 32 bytes, longer).
TEST(TextSearch, CountAnswersByCharacterForEveryKindOfText) {
    struct Case {
        const char* needle;
        const char* text;
        int count;
    } cases[] = {
        {"aa", "aaaa", 3},                                        // overlapping matches
        {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9", 2},      // ...of two-byte letters
        {"\xD0\x96\xD0\x96", "\xD0\x96\xD0\x96\xD0\x96\xD0\x96", 3},
        {"\xE3\x83\x97\xE3\x83\xAC", "\xE3\x83\x97\xE3\x83\xAC\xE3\x83\x97\xE3\x83\xAC", 2},
        {"abc", "ab", 0},                                         // longer than the text
        {"ab", "xab", 1},                                         // a match that ends the text
        {"\xA9", "\xC3\xA9\xC3\xA9", 0},                          // a byte that continues a letter is no letter
        {"\xC3", "\xC3\xA9\xC3\xA9", 0},                          // nor is a letter's first byte alone
        {"\xA9\xC3", "\xC3\xA9\xC3\xA9", 0},
        {"A", "\xC1\x81" "A", 2},                                 // an overlong form is the letter it spells
        {"\xC1\x81", "AxA", 2},                                   // in the needle too
        {"?", "ab\xE4\xB8", 1},                                   // a sequence cut by the end reads as '?'
        {"b", "ab\xE4\xB8" "b", 1},                               // ...and a cut one swallows what follows
        {"s", "\x80s\x80ss", 1},                                  // a stray continuation byte takes the byte after it
        {"\xE0\xA4\x95", "\xE0\xA4\x95x\xE0\xA4\x95", 2},
    };
    for (size_t run : {size_t{0}, size_t{20}, size_t{40}, size_t{100}}) {
        for (const Case& c : cases) {
            const std::string text = std::string(run, 'q') + c.text;
            ASSERT_NO_FATAL_FAILURE(ExpectSearchAnswer(F_string_count, c.needle, text, double(c.count)));
            EXPECT_EQ(Utf8_Count(text.c_str(), c.needle), c.count) << testing::PrintToString(text);
        }
        // An empty needle matches at every character; an empty text holds nothing.
        const std::string text = std::string(run, 'q') + "\xD0\x98\xC3\xA9z\xE3\x83\x97";
        BuiltinCall call;
        EXPECT_EQ(call(F_string_count, {"", text.c_str()}).real, double(run + 4));
    }
    BuiltinCall call;
    EXPECT_EQ(call(F_string_count, {"a", ""}).real, 0.0);
    EXPECT_EQ(call(F_string_count, {"", ""}).real, 0.0);
}

// Matches that overlap, and a byte that is not well formed, at every place
// around the edges of the scans' blocks (16 and 32 bytes, the last block
// read as the text's last bytes), at every length up to 100 bytes, in one-,
// two- and three-byte letters: the built-in and every scan count as the walk.
TEST(TextSearch, CountOfOverlappingMatchesAgreesWithTheWalkAtEveryLengthAndWidth) {
    const char* const runs[] = {"a", "\xD0\x96", "\xE3\x83\x97", "a\xD0\x96", "\xD0\x96\xE3\x83\x97"};
    const char* const odd[] = {"", "\xC1\x81", "\x80", "\xE0\x81\x81", "\xF0\x9F\x98\x80", "\xC3"};
    for (const char* unit : runs) {
        const std::string u = unit;
        std::vector<std::string> needles = {u, u + u, u + u + u, u.substr(0, 1), u + "b"};
        if (u.size() > 1) needles.push_back(u.substr(1));
        for (size_t length = 1; length <= 100; ++length) {
            // The run up to `length` bytes, a 'b' at a place that moves with the length.
            std::string text;
            while (text.size() + u.size() <= length) text += u;
            if (text.empty()) continue;
            text.insert((length * 7) % text.size(), "b");
            for (const char* piece : odd) {
                for (size_t at = 0; at <= text.size(); at += 11) {
                    std::string t = text;
                    t.insert(std::min(at + length % 5, t.size()), piece);
                    for (const std::string& needle : needles) {
                        BuiltinCall call;
                        ASSERT_EQ(call(F_string_count, {needle.c_str(), t.c_str()}).real, WalkCount(t.c_str(), needle.c_str()))
                            << testing::PrintToString(t) << " needle " << testing::PrintToString(needle);
                        ASSERT_TRUE(EveryScanAgreesWithTheWalk(needle.c_str(), t.c_str()));
                    }
                    if (*piece == 0) break;
                }
            }
        }
    }
    // A width the processor lacks runs nothing; each one it has answers.
    EXPECT_EQ(Utf8_ScanCountOfWidth(Utf8_ScanWidest() + 1, "ab", 2, "b", 1), UTF8_SCAN_IRREGULAR);
    EXPECT_EQ(Utf8_ScanPosOfWidth(Utf8_ScanWidest() + 1, "ab", 2, "b", 1), UTF8_SCAN_IRREGULAR);
    for (int width = 1; width <= Utf8_ScanWidest(); ++width) {
        EXPECT_EQ(Utf8_ScanCountOfWidth(width, "\xD0\x96\xD0\x96\xD0\x96", 6, "\xD0\x96\xD0\x96", 4), 2) << width;
        EXPECT_EQ(Utf8_ScanPosOfWidth(width, "a\xD0\x96", 3, "\xD0\x96", 2), 1) << width;
    }
}

// From outside: the probe calls string_count as a game does, on texts in
// other languages of each length the count takes its own way, with words
// found once, many times, overlapping or never, and a text whose end cuts a
// sequence; each answer is the character walk's.
TEST(TextSearch, ProbeAnswersStringCountByCharacterInEveryLanguage) {
    std::vector<TextSearchProbeCase> cases;
    for (const std::string& text : TextSearchLanguageTexts()) {
        for (const char* needle : {"Größe", "勝利", "o", "é", "ничего", "プレイヤー", "?", " "}) cases.push_back({needle, text});
        cases.push_back({text.substr(text.size() / 2, 4), text});
        cases.push_back({"ЖЖ", "ЖЖЖЖ" + text + "ЖЖЖ"});
        cases.push_back({"?", text + "\xE3\x83"});
    }
    ExpectProbeAnswersAsTheWalk("string_count", cases,
                                [](const char* needle, const char* text) { return WalkCount(text, needle); });
}

namespace {

// Every match start of the needle in the text, by comparing at each place.
template <typename Unit>
std::vector<size_t> NaiveMatches(const std::vector<Unit>& text, const std::vector<Unit>& needle) {
    std::vector<size_t> found;
    for (size_t j = 0; needle.size() <= text.size() && j <= text.size() - needle.size(); ++j)
        if (std::equal(needle.begin(), needle.end(), text.begin() + static_cast<std::ptrdiff_t>(j))) found.push_back(j);
    return found;
}

// A run of `n` units of an alphabet of `letters` (small ones make periodic
// runs and near matches everywhere), or repeats of a short random run.
template <typename Unit>
std::vector<Unit> RandomUnits(std::mt19937& random, size_t n, unsigned letters, bool periodic) {
    std::vector<Unit> units(n);
    const size_t period = 1 + random() % 4;
    for (size_t i = 0; i < n; ++i)
        units[i] = periodic && i >= period ? units[i - period] : static_cast<Unit>(0xA0 + random() % letters);
    // Units that differ only above their low byte, which the shift table shares.
    if constexpr (sizeof(Unit) > 1)
        for (Unit& u : units)
            if (random() % 5 == 0) u = static_cast<Unit>(u + 0x100);
    return units;
}

// The search in each way a caller uses it: the first match from each start,
// every match (overlapping), and the matches that follow each other (as a
// replacement takes them), forward and read backwards.
template <typename Unit>
testing::AssertionResult PatternFindsWhatTheNaiveSearchFinds(const std::vector<Unit>& text, const std::vector<Unit>& needle) {
    const TextPattern<Unit> pattern(needle.data(), needle.size());
    for (bool backward : {false, true}) {
        std::vector<Unit> t = text, x = needle;
        if (backward) {
            std::reverse(t.begin(), t.end());
            std::reverse(x.begin(), x.end());
        }
        const std::vector<size_t> all = NaiveMatches(t, x);
        const TextPattern<Unit> reversed(x.data(), x.size());
        const TextPattern<Unit>& used = backward ? reversed : pattern;
        std::vector<size_t> found, following;
        auto search = [&](auto& view) {
            used.Search(view, 0, [&](size_t j) {
                found.push_back(j);
                return TextMatchThen::Overlapping;
            });
            used.Search(view, 0, [&](size_t j) {
                following.push_back(j);
                return TextMatchThen::After;
            });
        };
        std::vector<size_t> expectedFollowing;
        for (size_t j : all)
            if (expectedFollowing.empty() || j >= expectedFollowing.back() + x.size()) expectedFollowing.push_back(j);
        if (backward) {
            TextUnits<Unit, true> view{text.data(), text.size()};
            search(view);
        } else {
            TextUnits<Unit> view{text.data(), text.size()};
            search(view);
        }
        if (found != all || following != expectedFollowing)
            return testing::AssertionFailure() << (backward ? "backward: " : "") << found.size() << " matches for "
                                               << all.size() << ", " << following.size() << " following for "
                                               << expectedFollowing.size() << ", text " << t.size() << " units, needle "
                                               << x.size();
        for (size_t from = 0; from <= t.size(); from += 1 + from / 3) {
            TextUnits<Unit> view{t.data(), t.size()};
            const auto next = std::lower_bound(all.begin(), all.end(), from);
            const size_t expected = next == all.end() ? TEXT_NOT_FOUND : *next;
            if (used.Find(view, from) != expected)
                return testing::AssertionFailure() << "from " << from << ": " << used.Find(view, from) << " for " << expected;
        }
    }
    return testing::AssertionSuccess();
}

// A view that counts how many units the search reads.
struct CountingView {
    const char* units;
    size_t count;
    size_t reads = 0;
    bool Has(size_t i) const { return i < count; }
    uint8_t At(size_t i) {
        ++reads;
        return static_cast<uint8_t>(units[i]);
    }
    void Passed(size_t) {}
};

}  // namespace

// The two-way search against a comparison at every place, over bytes and
// over 16-bit units (whose shift table shares a slot among units of one low
// byte), on random and periodic runs in small alphabets: the first match
// from every start, every match, the matches one after another, and all of
// them read backwards.
TEST(TextSearch, TwoWayFindsWhatTheNaiveSearchFinds) {
    std::mt19937 random(118);
    for (int round = 0; round < 3000; ++round) {
        const unsigned letters = 1 + random() % (round % 7 == 0 ? 200 : 3);
        const size_t m = 1 + random() % (round % 5 == 0 ? 90 : 9);
        const size_t n = random() % 300;
        const bool periodic = random() % 2 == 0;
        const std::vector<uint8_t> needle = RandomUnits<uint8_t>(random, m, letters, periodic);
        std::vector<uint8_t> text = RandomUnits<uint8_t>(random, n, letters, random() % 2 == 0);
        // Plant the needle (or most of it) now and then.
        if (n >= m && random() % 2 == 0) std::copy(needle.begin(), needle.end() - random() % 2, text.begin() + random() % (n - m + 1));
        ASSERT_TRUE(PatternFindsWhatTheNaiveSearchFinds(text, needle)) << "round " << round;
        const std::vector<uint16_t> wide = RandomUnits<uint16_t>(random, m, letters, periodic);
        std::vector<uint16_t> wideText = RandomUnits<uint16_t>(random, n, letters, random() % 2 == 0);
        if (n >= m && random() % 2 == 0) std::copy(wide.begin(), wide.end(), wideText.begin() + random() % (n - m + 1));
        ASSERT_TRUE(PatternFindsWhatTheNaiveSearchFinds(wideText, wide)) << "round " << round;

        // The byte finder (a filter for short needles, the two-way search for long ones).
        const std::string t(text.begin(), text.end()), x(needle.begin(), needle.end());
        const TextBytesFinder finder(x.data(), x.size());
        const std::vector<size_t> all = NaiveMatches(text, needle);
        ASSERT_EQ(finder.Count(t.data(), t.size()), all.size()) << "round " << round;
        for (size_t from = 0; from <= t.size(); from += 1 + from / 4) {
            const auto next = std::lower_bound(all.begin(), all.end(), from);
            ASSERT_EQ(finder.Find(t.data(), t.size(), from), next == all.end() ? TEXT_NOT_FOUND : *next)
                << "round " << round << " from " << from;
        }
    }
    EXPECT_EQ(Text_FindBytes("abc", 3, "", 0, 2), 2u);
    EXPECT_EQ(Text_FindBytes("abc", 3, "", 0, 4), TEXT_NOT_FOUND);
    EXPECT_EQ(Text_FindBytes("abc", 3, "c", 1, 3), TEXT_NOT_FOUND);
}

// Each unit of the text is read a few times at most, whatever the text and
// the needle hold: with a comparison at every place each of these would read
// the text's length times the needle's.
TEST(TextSearch, TwoWayReadsEachUnitOfTheTextAFewTimes) {
    const size_t n = 1 << 20, m = 1 << 14;
    struct Case {
        const char* name;
        std::string text, needle;
        size_t matches;
    };
    std::string aab(n, 'a'), ab;
    for (size_t i = 0; i < n; i += 2) aab[i] = 'b';
    for (size_t i = 0; i < m; ++i) ab += i % 2 ? 'a' : 'b';
    const Case cases[] = {
        {"a..ab in a..a", std::string(n, 'a'), std::string(m - 1, 'a') + "b", 0},
        {"ba..a in a..a", std::string(n, 'a'), "b" + std::string(m - 1, 'a'), 0},
        {"a..a in a..a (every place a match)", std::string(n, 'a'), std::string(m, 'a'), n - m + 1},
        {"a..aba..a in a..a", std::string(n, 'a'), std::string(m / 2, 'a') + "b" + std::string(m / 2, 'a'), 0},
        {"baba..bac in baba..", aab, ab + "c", 0},
        {"baba..ba in baba.. (every other place)", aab, ab, (n - m) / 2 + 1},
    };
    for (const Case& c : cases) {
        const TextPattern<uint8_t> pattern(reinterpret_cast<const uint8_t*>(c.needle.data()), c.needle.size());
        CountingView view{c.text.data(), c.text.size()};
        size_t matches = 0;
        pattern.Search(view, 0, [&matches](size_t) {
            ++matches;
            return TextMatchThen::Overlapping;
        });
        EXPECT_EQ(matches, c.matches) << c.name;
        EXPECT_LE(view.reads, 3 * (c.text.size() + c.needle.size())) << c.name;
    }
}

// Needles past the scans' reach (more than 64 bytes) take the two-way
// search, by bytes or by characters: the same answers as the walk, on
// well-formed and damaged text, found once, many times, overlapping or never.
TEST(TextSearch, LongNeedlesAgreeWithTheCharacterWalk) {
    std::mt19937 random(1118);
    for (int round = 0; round < 400; ++round) {
        std::string text = Compose(random, 120);
        std::string needle;
        if (round % 3 == 0 && text.size() > 80) {
            const size_t at = random() % (text.size() - 70);
            needle = text.substr(at, 65 + random() % std::min<size_t>(text.size() - at - 65 + 1, 60));
        } else if (round % 3 == 1) {
            const std::string unit = Compose(random, 3) + "a";
            while (needle.size() <= 64) needle += unit;
            for (int k = 0; k < 3; ++k) text += needle.substr(0, needle.size() - unit.size() * (random() % 2));
        } else {
            while (needle.size() <= 64) needle += Compose(random, 8) + "a";
        }
        const std::string shown = "text " + testing::PrintToString(text) + " needle " + testing::PrintToString(needle);
        const char* found = Utf8_Find(text.c_str(), needle.c_str());
        const char* expected = WalkFind(text.c_str(), needle.c_str());
        ASSERT_EQ(found ? found - text.c_str() : -1, expected ? expected - text.c_str() : -1) << shown;
        ASSERT_EQ(Utf8_Pos(needle.c_str(), text.c_str()), WalkPos(needle.c_str(), text.c_str())) << shown;
        ASSERT_EQ(Utf8_Count(text.c_str(), needle.c_str()), WalkCount(text.c_str(), needle.c_str())) << shown;
        BuiltinCall call;
        ASSERT_EQ(call(F_string_pos, {needle.c_str(), text.c_str()}).real, WalkPos(needle.c_str(), text.c_str()) + 1) << shown;
        ASSERT_EQ(call(F_string_count, {needle.c_str(), text.c_str()}).real, text.empty() ? 0 : WalkCount(text.c_str(), needle.c_str()))
            << shown;
        for (bool all : {false, true}) {
            const TypedValue& replaced = call(all ? F_string_replace_all : F_string_replace, {text.c_str(), needle.c_str(), "<>"});
            ASSERT_EQ(std::string(replaced.str->text), WalkReplace(text, needle, "<>", all)) << shown;
        }
    }
}

// The searches a game (or a request through the debugger) can make as hard
// as it likes: a needle of 256 KiB that almost matches at every place of an
// 8 MiB text. Compared in full at each place, each call here would read
// about 2 * 10^12 bytes (minutes); each reads a few times the text.
TEST(TextSearch, NeedlesThatAlmostMatchEverywhereCostATextsLength) {
    const size_t n = size_t(8) << 20, m = size_t(256) << 10;
    const std::string run(n, 'a'), nearly = std::string(m - 1, 'a') + "b", whole(m, 'a');
    struct Case {
        const char* name;
        std::string text;
        const std::string& needle;
        double pos, count;
    };
    const Case cases[] = {
        {"absent", run, nearly, 0, 0},
        {"at the end", run + "b", nearly, double(n - m + 2), 1},
        // A first byte the walk reads as the start of three bytes (F0 a a):
        // the search goes by characters.
        {"absent, by characters", "\xF0" + run, nearly, 0, 0},
        {"at the end, by characters", "\xF0" + run + "b", nearly, double(n - m + 1), 1},
        {"a match at every place", run, whole, 1, double(n - m + 1)},
        {"a match at every place, by characters", "\xF0" + run, whole, 2, double(n - 2 - m + 1)},
    };
    for (const Case& c : cases) {
        BuiltinCall call;
        EXPECT_EQ(call(F_string_pos, {c.needle.c_str(), c.text.c_str()}).real, c.pos) << c.name;
        EXPECT_EQ(call(F_string_count, {c.needle.c_str(), c.text.c_str()}).real, c.count) << c.name;
        const TypedValue& replaced = call(F_string_replace_all, {c.text.c_str(), c.needle.c_str(), "<>"});
        ASSERT_EQ(replaced.Kind(), VALUE_STRING) << c.name;
        const size_t replacements = c.count == 0 ? 0 : (&c.needle == &whole ? (c.text.size() - (c.text[0] == 'a' ? 0 : 3)) / m : 1);
        EXPECT_EQ(size_t(replaced.str->length), c.text.size() - replacements * (m - 2)) << c.name;
        const TypedValue& once = call(F_string_replace, {c.text.c_str(), c.needle.c_str(), ""});
        EXPECT_EQ(size_t(once.str->length), c.text.size() - (c.count == 0 ? 0 : m)) << c.name;
    }
}
