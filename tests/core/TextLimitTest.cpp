// The one bound on every text: each maker refuses a text past it with the
// runtime error, before it allocates, and leaves the empty text; during a
// debugger watch the bound is the watch's. Case mappings record the length of
// the text they wrote, so appending in place reads as the plain join does.
#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <functional>
#include <locale.h>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Error_Report.h"
#include "core/Function_String.h"
#include "core/Function_Math.h"
#include "core/MemoryManager.h"
#include "core/Text_Limit.h"
#include "core/TypedValue.h"
#include "core/TypedValue_Convert.h"
#include "core/ValueOperators.h"
#include "core/Watch_Output.h"
#include "support/ProbeRun.h"

namespace {

// Runtime errors come back to the test, collected: as in a child game (the
// whole bound) or during a watch (the watch's bound).
class TextLimit : public ::testing::Test {
protected:
    void SetUp() override {
        savedWatch_ = g_ErrorWatchEvaluating;
        savedChild_ = g_ErrorChildGame;
        savedRoom_ = g_PendingRoom;
        g_ErrorReportsCollected = &reports;
    }
    void TearDown() override {
        g_ErrorReportsCollected = nullptr;
        g_ErrorWatchEvaluating = savedWatch_;
        g_ErrorChildGame = savedChild_;
        g_ErrorEvaluationFailed = false;
        g_PendingRoom = savedRoom_;
    }
    void AsChildGame() {
        g_ErrorWatchEvaluating = false;
        g_ErrorChildGame = true;
    }
    void AsWatch() {
        g_ErrorWatchEvaluating = true;
        g_ErrorEvaluationFailed = false;
    }

    std::string reports;

private:
    bool savedWatch_ = false, savedChild_ = false;
    int32_t savedRoom_ = 0;
};

TypedValue Str(const std::string& text) {
    TypedValue v = TypedValue_Undefined();
    TypedValue_SetString(v, text.c_str());
    return v;
}

// A counted copy of a value.
TypedValue Copy(const TypedValue& v) {
    TypedValue copy = TypedValue_Undefined();
    copy.Assign(v);
    return copy;
}

// A built-in's answer to the values, which are released after the call.
TypedValue Call(TBuiltinFunction f, std::vector<TypedValue> args) {
    TypedValue result = TypedValue_Undefined();
    f(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    for (TypedValue& a : args) TypedValue_Free(a);
    return result;
}

// The text a string value holds and whether its holder's length is that text's.
std::string Held(const TypedValue& v) {
    EXPECT_EQ(v.Kind(), VALUE_STRING);
    if (v.Kind() != VALUE_STRING || v.str == nullptr || v.str->text == nullptr) return "<none>";
    EXPECT_EQ(size_t(v.str->length), std::strlen(v.str->text)) << "the recorded length ends the text";
    return v.str->text;
}

TEST_F(TextLimit, SizesSaturateAndTheBoundHoldsToTheByte) {
    EXPECT_EQ(Text_AddBytes(~size_t(0) - 1, 5), ~size_t(0));
    EXPECT_EQ(Text_AddBytes(3, 4), 7u);
    EXPECT_EQ(Text_MulBytes(size_t(1) << 40, size_t(1) << 30), ~size_t(0));
    EXPECT_EQ(Text_MulBytes(3, 7), 21u);

    AsChildGame();
    EXPECT_EQ(Text_Limit(), size_t(2147483646));
    EXPECT_TRUE(Text_Fits(2147483646, "maker"));
    EXPECT_EQ(reports, "");
    EXPECT_FALSE(Text_Fits(2147483647, "maker"));
    EXPECT_EQ(reports, "maker :: a text of 2147483647 bytes is longer than the 2147483646 bytes a string may hold\n");
    reports.clear();
    EXPECT_FALSE(Text_Fits(Text_MulBytes(~size_t(0) / 2, 3), "maker"));
    EXPECT_EQ(reports, "maker :: the text made would be longer than the 2147483646 bytes a string may hold\n");

    g_ErrorChildGame = false;
    AsWatch();
    EXPECT_EQ(Text_Limit(), size_t(64) << 20);
    EXPECT_TRUE(Text_Fits(size_t(64) << 20));
    EXPECT_FALSE(g_ErrorEvaluationFailed);
    EXPECT_FALSE(Text_Fits((size_t(64) << 20) + 1));
    EXPECT_TRUE(g_ErrorEvaluationFailed);
}

// During a watch every maker of text is held to 64 MiB: the texts here are
// well within it, what they would make is past it. Each fails the watch and
// answers the empty text.
TEST_F(TextLimit, InAWatchEveryMakerRefusesPastTheWatchBound) {
    const size_t bound = size_t(64) << 20;
    const std::string big(40u << 20, 'x');  // 40 MiB: twice is past the bound
    AsWatch();

    struct Case {
        const char* name;
        std::function<TypedValue()> make;
        bool partial = false;  // a conversion stops at the part that would pass the bound
    };
    const std::vector<Case> cases = {
        {"string_insert into itself", [&] { return Call(F_string_insert, {Str(big), Str(big), TypedValue_FromReal(3)}); }},
        {"string_repeat", [&] { return Call(F_string_repeat, {Str(big), TypedValue_FromReal(2)}); }},
        {"string_replace_all lengthening",
         [&] { return Call(F_string_replace_all, {Str(std::string(65536, 'a')), Str("a"), Str(std::string(1100, 'b'))}); }},
        {"string_replace lengthening once",
         [&] { return Call(F_string_replace, {Str(std::string(30u << 20, 'c') + "a"), Str("a"), Str(big)}); }},
        {"the join of two texts",
         [&] {
             TypedValue v = Str(big);
             v.AddAssign(v);
             return v;
         }},
        {"the join of a shared text",
         [&] {
             TypedValue v = Str(big), other = TypedValue_Undefined();
             other.Assign(v);
             TypedValue sum = TypedValue_Undefined();
             TypedValue_Add(sum, v, other);
             TypedValue_Free(v);
             TypedValue_Free(other);
             return sum;
         }},
        {"a holder of a text past the bound",
         [&] {
             const std::string over(bound + 1, 'y');
             return Str(over);
         }},
        {"the text of an array",
         [&] {
             TypedValue array = TypedValue_Undefined();
             TypedValue item = Str(big);
             TypedValue_SetIndexed(array, item, 0);
             TypedValue_SetIndexed(array, item, 1);
             TypedValue_Free(item);
             return Call(F_string, {array});
         },
         true},
    };
    for (const Case& c : cases) {
        g_ErrorEvaluationFailed = false;
        TypedValue made = c.make();
        EXPECT_TRUE(g_ErrorEvaluationFailed) << c.name;
        if (c.partial)
            EXPECT_LE(Held(made).size(), bound) << c.name;
        else
            EXPECT_EQ(Held(made), "") << c.name;
        TypedValue_Free(made);
    }

    // Within the bound all of them still make their text.
    g_ErrorEvaluationFailed = false;
    TypedValue fits = Call(F_string_replace_all, {Str(std::string(1024, 'a')), Str("a"), Str("bcd")});
    EXPECT_EQ(Held(fits).size(), 3072u);
    TypedValue_Free(fits);
    EXPECT_FALSE(g_ErrorEvaluationFailed);

    // A holder asked for a length past the bound holds the empty text and says so.
    RefString* holder = new RefString();
    EXPECT_FALSE(holder->InitWithLength(bound + 1));
    EXPECT_EQ(holder->length, 0);
    EXPECT_STREQ(holder->text, "");
    holder->DecRef();
    char* joined = String_Concat(big.c_str(), big.c_str());
    EXPECT_STREQ(joined, "");
    MemoryManager::Free(joined);
}

// The text of an array past a watch's bound stops at the piece that would pass
// it: the arrays behind that piece are not opened (each opened one takes the
// conversion's stamp), whether they lie below it (a list nested 100,000 deep)
// or beside it (100,000 lists in one row). The levels opened are those whose
// text was made, each at least six bytes.
TEST_F(TextLimit, TheTextOfAnArrayPastAWatchsBoundStopsAtThePieceThatPassedIt) {
    constexpr int32_t kCount = 100000;
    constexpr uint64_t kLeft = 256 << 10;  // the bytes the watch may still make
    struct Shape {
        const char* name;
        TypedValue (*make)();
        std::vector<RefArray*> (*records)(const TypedValue&);
    };
    const Shape shapes[] = {
        {"nested",
         [] {
             TypedValue node = TypedValue_FromReal(0), level = TypedValue_Undefined();
             for (int32_t k = 0; k < kCount; ++k) {
                 TypedValue_SetIndexed(level, node, 1);
                 TypedValue_SetIndexed(level, TypedValue_FromReal(k), 0);
                 node.Assign(level);
                 TypedValue_Free(level);
             }
             return node;
         },
         [](const TypedValue& node) {
             std::vector<RefArray*> all;
             for (const TypedValue* v = &node; v->Kind() == VALUE_ARRAY; v = &v->arr->rows[0].items[1])
                 all.push_back(v->arr);
             return all;
         }},
        {"side by side",
         [] {
             TypedValue row = TypedValue_Undefined(), inner = TypedValue_Undefined();
             for (int32_t k = kCount - 1; k >= 0; --k) {
                 TypedValue_SetIndexed(inner, TypedValue_FromReal(k), 0);
                 TypedValue_SetIndexed(row, inner, k);
                 TypedValue_Free(inner);
             }
             return row;
         },
         [](const TypedValue& row) {
             std::vector<RefArray*> all{row.arr};
             for (int32_t r = 0; r < row.arr->rowCount; ++r)
                 for (int32_t k = 0; k < row.arr->rows[r].length; ++k) all.push_back(row.arr->rows[r].items[k].arr);
             return all;
         }},
    };
    for (const Shape& shape : shapes) {
        TypedValue value = shape.make();
        const std::vector<RefArray*> records = shape.records(value);
        ASSERT_GE(records.size(), size_t(kCount)) << shape.name;
        AsWatch();
        Watch_OpenBytes(kLeft);
        TypedValue text = Call(F_string, {Copy(value)});
        Watch_CloseBytes();
        g_ErrorWatchEvaluating = false;
        EXPECT_TRUE(g_ErrorEvaluationFailed) << shape.name;
        const size_t made = Held(text).size();
        EXPECT_GT(made, size_t(64) << 10) << shape.name;
        EXPECT_LE(made, kLeft) << shape.name;
        size_t opened = 0;
        for (const RefArray* r : records) opened += r->visitStamp >= g_ToTextTopStamp ? 1 : 0;
        EXPECT_GT(opened, 0u) << shape.name;
        EXPECT_LE(opened, made / 6 + 1) << shape.name << ": arrays past the bound were walked";
        for (const RefArray* r : records) EXPECT_EQ(r->refCount, 1) << shape.name << ": the walk let go of all";
        TypedValue_Free(text);
        TypedValue_Free(value);
    }
}

// A case mapping that lengthens characters past the bound stops and answers
// the empty text (U+0250 takes two bytes, its capital U+2C6F three).
TEST_F(TextLimit, ACaseMappingThatLengthensPastTheBoundIsRefused) {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    const bool lengthens = utf8 != static_cast<locale_t>(0) && towupper_l(0x250, utf8) == 0x2C6F;
    if (utf8 != static_cast<locale_t>(0)) freelocale(utf8);
    if (!lengthens) GTEST_SKIP() << "no locale here maps U+0250 to U+2C6F";
    // 48 MiB, 72 MiB mapped.
    TypedValue text = Call(F_string_repeat, {Str("\xC9\x90"), TypedValue_FromReal(24 << 20)});
    AsWatch();
    TypedValue upper = Call(F_string_upper, {text});
    EXPECT_TRUE(g_ErrorEvaluationFailed);
    EXPECT_EQ(Held(upper), "");
    TypedValue_Free(upper);
    g_ErrorEvaluationFailed = false;
    TypedValue small = Call(F_string_upper, {Str("a\xC9\x90")});
    EXPECT_EQ(Held(small), "A\xE2\xB1\xAF");
    EXPECT_FALSE(g_ErrorEvaluationFailed);
    TypedValue_Free(small);
}

// At the whole bound: one text of 1.1 GB, joined to itself by every maker,
// which each report the runtime error without making the 2.2 GB text.
TEST_F(TextLimit, PastTheWholeBoundTextsAreRuntimeErrorsMadeOfNothing) {
    AsChildGame();
    TypedValue big = Call(F_string_repeat, {Str("x"), TypedValue_FromReal(1100000000)});
    ASSERT_EQ(big.str->length, 1100000000);
    const int64_t before = MemoryManager::BytesInUse();
    const std::string message = " :: a text of 2200000000 bytes is longer than the 2147483646 bytes a string may hold\n";

    TypedValue inserted = Call(F_string_insert, {Copy(big), Copy(big), TypedValue_FromReal(1)});
    EXPECT_EQ(Held(inserted), "");
    TypedValue_Free(inserted);
    EXPECT_EQ(reports, "string" + message);
    reports.clear();

    TypedValue repeated = Call(F_string_repeat, {Copy(big), TypedValue_FromReal(2)});
    EXPECT_EQ(Held(repeated), "");
    TypedValue_Free(repeated);
    EXPECT_EQ(reports, "string_repeat" + message);
    reports.clear();

    TypedValue sum = TypedValue_Undefined();
    TypedValue_Add(sum, big, big);
    EXPECT_EQ(Held(sum), "");
    TypedValue_Free(sum);
    EXPECT_EQ(reports, "string" + message);
    reports.clear();

    EXPECT_LT(MemoryManager::BytesInUse() - before, int64_t(1) << 20) << "nothing past the bound was made";
    EXPECT_EQ(big.str->length, 1100000000);
    TypedValue_Free(big);
}

// string_upper / string_lower of a text with a character that decodes to 0
// (an overlong form, or a lone continuation byte as its lead): the text
// ends there, the length recorded is that text's, and appending to the
// result in place (as the fused `s = s + "X"` does) reads as the join of
// the C texts.
TEST_F(TextLimit, CaseMappingsEndAtACharacterThatDecodesToZero) {
    const struct {
        const char* text;
        const char* upper;
        const char* lower;
    } cases[] = {
        {"\xC0\x80" "abc", "", ""},
        {"\x80\x80" "abc", "", ""},
        {"ab\xC0\x80" "cd", "AB", "ab"},
        {"Ab\xC3\xA9\xC0\x80" "cd", "AB\xC3\x89", "ab\xC3\xA9"},
        {"xY\xE0\x80\x80" "z", "XY", "xy"},
        {"plain Text", "PLAIN TEXT", "plain text"},
    };
    for (const auto& c : cases) {
        for (bool upper : {true, false}) {
            TypedValue s = Call(upper ? F_string_upper : F_string_lower, {Str(c.text)});
            const std::string expected = upper ? c.upper : c.lower;
            EXPECT_EQ(Held(s), expected) << c.text;
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(TypedValue_AppendText(s, "X"));
            EXPECT_EQ(Held(s), expected + "XXX") << c.text;
            TypedValue_Free(s);
        }
    }
}

// As found: the probe calls string_replace_all on a 64 KiB text, each letter
// replaced by 40,000 letters (2.6 GB). The run ends with the runtime error's
// report (status 1), not a signal or the allocator's report, and without
// making any of the text.
TEST(TextLimitProbe, AReplacementPastTheBoundIsARuntimeErrorMadeOfNothing) {
    const ProbeRun run = RunProbe({"string_repeat(\"a\", 65536)", "string_repeat(\"b\", 40000)",
                                   "string_replace_all($1, \"a\", $2)", "string_replace($1, \"a\", $2)", "abs(1)"});
    EXPECT_EQ(run.status, 1) << run.output.substr(0, 2000);
    EXPECT_EQ(ResultLines(run.output).size(), 2u);
    EXPECT_NE(run.output.find("string_replace_all :: a text of 2621440000 bytes is longer than the 2147483646 bytes a "
                              "string may hold"),
              std::string::npos)
        << run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);
    EXPECT_EQ(run.output.find("Out of Memory"), std::string::npos);
    // A child's peak counts what its parent held when it started it: it
    // tells only when this process has stayed small (as it does run alone).
    struct rusage self {};
    getrusage(RUSAGE_SELF, &self);
    if (self.ru_maxrss < (256L << 10)) {
        EXPECT_LT(run.peakKiB, 1L << 20) << "the probe held " << run.peakKiB << " KiB";
    }

    // The first match alone is well within the bound.
    const ProbeRun once = RunProbe({"string_repeat(\"a\", 4)", "string_repeat(\"b\", 3)", "string_replace($1, \"a\", $2)",
                                    "string_replace_all($1, \"a\", $2)"});
    EXPECT_EQ(once.status, 0) << once.output;
    const std::vector<std::string> expected{"= string \"aaaa\"", "= string \"bbb\"", "= string \"bbbaaa\"",
                                            "= string \"bbbbbbbbbbbb\""};
    EXPECT_EQ(ResultLines(once.output), expected);
}

}  // namespace
