/*
 * Checks how text and typed values become doubles. Text goes straight to JS_StringToNumber, which
 * answers NaN for malformed input; typed values go to JS_ToNumber, which writes a real to its
 * first argument and returns 0 on success. Objects are first turned into a primitive by the model
 * in g_CoreSeam, global state that a test must put back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/NumberParse.h"
#include "ValueTestSupport.h"
#include "core/Core_Seams.h"

namespace {

TEST(NumberParse, NumericLiteralGrammar) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* text; double value; };
    const Case cases[] = {
        {"", 0},
        {"   ", 0},
        {"42", 42},
        {"  -3.5  ", -3.5},
        {"+.5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"0x1A", 26},
        {"0XfF", 255},
        {"Infinity", inf},
        {"-Infinity", -inf},
        {"\xC2\xA0" "7\xE2\x80\xA8", 7},  // no-break space before, line separator after
        {"\xEF\xBB\xBF" "8", 8},          // byte-order mark
        {"007", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(JS_StringToNumber(c.text), c.value) << c.text;
    // Near misses of the accepted forms: a sign may precede decimal digits but not 0x, an exponent
    // needs digits on both sides, and Infinity must be spelled in full.
    const char* malformed[] = {"12abc", "0x", "0x1G", "-0x10", "1e", ".", "e5", "inf", "NaN", "1 2", "--1", "Infinityx"};
    for (const char* text : malformed) EXPECT_TRUE(std::isnan(JS_StringToNumber(text))) << text;
}

TEST(NumberParse, ToNumberByKind) {
    TypedValue r;
    TypedValue s = MakeString(" 0x10 ");
    EXPECT_EQ(JS_ToNumber(r, s), 0);
    EXPECT_EQ(r.kind, VALUE_REAL);
    EXPECT_EQ(r.real, 16);
    TypedValue_Free(s);

    EXPECT_EQ(JS_ToNumber(r, TypedValue_Undefined()), 0);
    EXPECT_TRUE(std::isnan(r.real));
    TypedValue null = TypedValue_Undefined();
    null.kind = VALUE_NULL;
    EXPECT_EQ(JS_ToNumber(r, null), 0);
    EXPECT_EQ(r.real, 0);
    EXPECT_EQ(JS_ToNumber(r, TypedValue_FromInt64(-9)), 0);
    EXPECT_EQ(r.real, -9);
    EXPECT_EQ(JS_ToNumber(r, TypedValue_FromBool(true)), 0);
    EXPECT_EQ(r.real, 1);
    // The kind says string but no text was ever set; this reads as 0, like empty text.
    TypedValue noHolder = TypedValue_Undefined();
    noHolder.kind = VALUE_STRING;
    EXPECT_EQ(JS_ToNumber(r, noHolder), 0);
    EXPECT_EQ(r.real, 0);
    TypedValue unset = TypedValue_Undefined();
    unset.kind = VALUE_UNSET;
    EXPECT_EQ(JS_ToNumber(r, unset), 1);
}

// The core's side alone: the interpreter's object model sits above the core's test program, so a
// stand-in answers each primitive conversion with the code (and text) the test chose.
class NumberParseObjectModel final : public IScriptObjectModel {
public:
    // With 0 the model supplies the text 2.5, which JS_ToNumber must still parse; other codes
    // leave the result untouched.
    int code = 0;
    int ToPrimitive(TypedValue& result, const TypedValue&) override {
        if (code == 0) TypedValue_SetString(result, "2.5");
        return code;
    }
    void AppendText(TextBuffer&, QBObjectBase*) override {}
};

TEST(NumberParse, ObjectsGoThroughTheModelsPrimitive) {
    TypedValue object = TypedValue_Undefined();
    object.kind = VALUE_OBJECT;
    TypedValue r;
    EXPECT_EQ(JS_ToNumber(r, object), 1);  // no object model
    NumberParseObjectModel model;
    g_CoreSeam.objectModel = &model;
    EXPECT_EQ(JS_ToNumber(r, object), 0);
    EXPECT_EQ(r.real, 2.5);
    // A nonzero code reaches the caller unchanged, and NaN replaces the 2.5 left in r.
    model.code = 2;
    EXPECT_EQ(JS_ToNumber(r, object), 2);
    EXPECT_TRUE(std::isnan(r.real));
    // The model lives on this stack frame, so the seam must not keep pointing at it.
    g_CoreSeam.objectModel = nullptr;
}

}  // namespace
