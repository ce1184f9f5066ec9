// Conversions and comparisons, as tables. Where this runner answers otherwise
// than the scripting standard on purpose (games rely on it), the standard's
// answer is in the comment.
#include "ScriptTestSupport.h"

using namespace jstest;

namespace {

class ScriptConvert : public ScriptFixture {};

// The status of JS_ToNumber is dropped, so this suits only values that convert; the object that
// refuses conversion is tested by calling JS_ToNumber directly.
double ToNumber(const TypedValue& v) {
    TypedValue out = TypedValue_FromReal(0);
    JS_ToNumber(out, v);
    return out.real;
}

// EXPECT rather than ASSERT: an ASSERT returns without a value, which a function answering a
// string cannot do. After a failure the text is returned as it stands.
std::string ToText(const TypedValue& v) {
    std::string text;
    EXPECT_EQ(JS_ToStdString(text, v), JS_DONE);
    return text;
}

TEST_F(ScriptConvert, ToNumberOfTexts) {
    const double nan = std::nan("");
    // An empty or blank text is 0, while trailing characters make the whole text NaN rather than a
    // prefix number. 0xFFFFFFFF gives -1, its 32 bits read as signed. The bytes C2 A0 are a
    // no-break space in UTF-8, skipped like other blanks; the literal is split after them so that
    // the hex escape does not swallow the digits 12.
    struct Case {
        const char* text;
        double number;
    } cases[] = {
        {"  12  ", 12}, {"", 0}, {"   ", 0}, {"12px", nan}, {"0x1A", 26}, {"0X1a", 26}, {"0x", nan},
        {"0xFFFFFFFF", -1},  // the standard: 4294967295
        {"5X10", nan}, {"-Infinity", -INFINITY}, {"+Infinity", INFINITY}, {"Infinityx", nan},
        {"\xC2\xA0" "12", 12}, {"1e3", 1000}, {".5", 0.5}, {"-.5e-1", -0.05}, {"1 2", nan},
    };
    for (const Case& c : cases) {
        TypedValue text = Str(c.text);
        const double got = ToNumber(text);
        // NaN equals nothing, itself included, so these rows need isnan instead of EXPECT_EQ.
        if (std::isnan(c.number)) EXPECT_TRUE(std::isnan(got)) << '"' << c.text << "\" gave " << got;
        else EXPECT_EQ(got, c.number) << '"' << c.text << '"';
        TypedValue_Free(text);
    }
    EXPECT_TRUE(std::isnan(ToNumber(TypedValue_Undefined())));
    EXPECT_EQ(ToNumber(JS_Null()), 0);
    EXPECT_EQ(ToNumber(TypedValue_FromBool(true)), 1);
    // 2 to the 40th does not fit in 32 bits but is exact in a double, so narrowing on the way
    // would show.
    EXPECT_EQ(ToNumber(TypedValue_FromInt64(1ll << 40)), 1099511627776.0);
}

TEST_F(ScriptConvert, ToInt32AndToUint32) {
    // The fraction is dropped towards zero, then the number is taken modulo 2^32: -1.5 becomes -1,
    // which unsigned is 4294967296 - 1 = 4294967295, and 3 * 2^32 + 5 leaves 5. From 2^31 up the
    // signed answer wraps to negative. NaN and infinity give 0.
    struct Case {
        double in;
        double int32;
        double uint32;
    } cases[] = {
        {2147483648.0, -2147483648.0, 2147483648.0}, {4294967295.0, -1, 4294967295.0}, {-1.5, -1, 4294967295.0},
        {-1, -1, 4294967295.0}, {std::nan(""), 0, 0}, {INFINITY, 0, 0}, {4294967296.0 * 3 + 5, 5, 5}, {-0.0, 0, 0},
    };
    for (const Case& c : cases) {
        TypedValue i = JS_Unset(), u = JS_Unset();
        EXPECT_EQ(JS_ToInt32(i, Num(c.in)), JS_DONE);
        EXPECT_EQ(JS_ToUint32(u, Num(c.in)), JS_DONE);
        EXPECT_EQ(i.real, c.int32) << c.in;
        EXPECT_EQ(u.real, c.uint32) << c.in;
    }
    // Truncation, not floor, which would give -3.
    EXPECT_EQ(JS_ToInteger(Num(-2.7)), -2);
    EXPECT_EQ(JS_ToInteger(TypedValue_Undefined()), 0);
}

TEST_F(ScriptConvert, ToStringOfNumbers) {
    // The rows sit on both sides of the switch to exponent form: 0.000001 is written out but 1e-7
    // is not, and 1e20 is written out but 1e21 is not. The last two are the smallest and largest
    // positive doubles.
    struct Case {
        double number;
        const char* text;
    } cases[] = {
        {-0.0, "0"}, {0.1, "0.1"}, {1e-7, "1e-7"}, {1.2345678901234568e20, "123456789012345680000"},
        {1e21, "1e+21"}, {1e20, "100000000000000000000"}, {0.000001, "0.000001"}, {1.5e-7, "1.5e-7"},
        {1.23e22, "12300000000000000000000"},  // the standard: 1.23e+22
        {-12.5, "-12.5"}, {std::nan(""), "NaN"}, {-INFINITY, "-Infinity"}, {123456789, "123456789"},
        {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToText(Num(c.number)), c.text) << c.number;
    EXPECT_EQ(ToText(TypedValue_FromInt32(5)), "5");
    EXPECT_EQ(ToText(TypedValue_FromBool(false)), "false");
    EXPECT_EQ(ToText(TypedValue_Undefined()), "undefined");
    EXPECT_EQ(ToText(JS_Null()), "null");
    EXPECT_EQ(ToText(JS_ObjectValue(JS_NewObject())), "[object Object]");
    EXPECT_FALSE(JS_ToBoolean(TypedValue_FromInt32(0)));
    EXPECT_FALSE(JS_ToBoolean(Num(std::nan(""))));
    EXPECT_TRUE(JS_ToBoolean(JS_ObjectValue(JS_NewObject())));
}

TEST_F(ScriptConvert, EqualityAndOrder) {
    TypedValue one = Str("1"), ab = Str("ab"), abc = Str("abc");
    // Starts as neither answer, so a first comparison that wrote nothing would not pass for a 0 or
    // a 1.
    double equal = -1;
    // Two int32 values of 5 are unequal, and so are a real 5 and an int32 5, though a text or a
    // bool does equal a real of its number.
    struct Case {
        TypedValue x, y;
        double equal;
    } cases[] = {
        {JS_Null(), TypedValue_Undefined(), 1},
        {one, Num(1), 1},
        {TypedValue_FromBool(true), Num(1), 1},
        {Num(std::nan("")), Num(std::nan("")), 0},
        {Num(0), Num(-0.0), 1},
        {TypedValue_FromInt32(5), TypedValue_FromInt32(5), 0},  // the standard: true
        {Num(5), TypedValue_FromInt32(5), 0},                    // the standard: true
        {JS_Null(), Num(0), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JS_AbstractEquals(equal, c.x, c.y), JS_DONE);
        EXPECT_EQ(equal, c.equal) << c.x.Kind() << " == " << c.y.Kind();
    }
    EXPECT_FALSE(JS_StrictEquals(TypedValue_FromInt32(5), TypedValue_FromInt32(5)));  // the standard: true
    EXPECT_TRUE(JS_StrictEquals(Num(5), Num(5)));
    EXPECT_FALSE(JS_SameValue(TypedValue_FromBool(true), TypedValue_FromBool(true)));  // the standard: true

    // The answer has three states: 1, 0, or undefined when a NaN leaves the two unordered. A text
    // that is a prefix of the other is the smaller.
    TypedValue less = JS_Unset();
    EXPECT_EQ(JS_LessThan(less, ab, abc, true), JS_DONE);
    EXPECT_EQ(less.real, 1);
    JS_LessThan(less, abc, ab, true);
    EXPECT_EQ(less.real, 0);
    JS_LessThan(less, Num(1), Num(std::nan("")), true);
    EXPECT_EQ(less.Kind(), VALUE_UNDEFINED);
    // U+0430 is above z (0x7A), but its first byte, 0xD0, is negative as a signed char, so
    // comparing plain signed bytes would reverse the order.
    TypedValue a = Str("\xD0\xB0"), z = Str("z");  // Cyrillic a against z: by code point
    JS_LessThan(less, z, a, true);
    EXPECT_EQ(less.real, 1);
    for (TypedValue* v : {&one, &ab, &abc, &a, &z}) TypedValue_Free(*v);
}

TEST_F(ScriptConvert, ObjectsConvertThroughValueOfThenToString) {
    // valueOf answers 7: the object equals the text "7".
    QBObjectBase* seven = JS_NewObject();
    JS_AddMethod(seven, "valueOf", [](TypedValue& r, CInstance*, CInstance*, int, TypedValue*) { r = Num(7); }, 0);
    TypedValue text = Str("7");
    double equal = 0;
    EXPECT_EQ(JS_AbstractEquals(equal, JS_ObjectValue(seven), text), JS_DONE);
    EXPECT_EQ(equal, 1);
    EXPECT_EQ(ToText(JS_ObjectValue(seven)), "[object Object]");  // a String hint asks toString first
    TypedValue_Free(text);
    // Both answer objects: no conversion (the caller throws).
    QBObjectBase* stubborn = JS_NewObject();
    // Answers the object it is called on, so neither method ever yields a primitive.
    JSNative self = [](TypedValue& r, CInstance* s, CInstance*, int, TypedValue*) { r = JS_ObjectValue(JS_This(s)); };
    JS_AddMethod(stubborn, "valueOf", self, 0);
    JS_AddMethod(stubborn, "toString", self, 0);
    TypedValue number = TypedValue_FromReal(0);
    EXPECT_EQ(JS_ToNumber(number, JS_ObjectValue(stubborn)), JS_FAILED);
    // JS_ToNumber reports the failure by its status, whereas the comparison throws. The object
    // stands on the right here, and the message names that side.
    EXPECT_EQ(ThrownMessage([&] {
                  double e = 0;
                  TypedValue s = Str("x");
                  JS_AbstractEquals(e, s, JS_ObjectValue(stubborn));
                  TypedValue_Free(s);
              }),
              "Failed to convert right-hand-side of == to a primitive.");
}

TEST_F(ScriptConvert, WhiteSpaceAndDigits) {
    for (uint32_t c : {9u, 10u, 11u, 12u, 13u, 32u, 160u, 8232u, 0x2003u, 0x3000u}) EXPECT_TRUE(JS_IsWhiteSpace(c)) << c;
    for (uint32_t c : {0u, 65u, 0x0430u, 0x4E00u}) EXPECT_FALSE(JS_IsWhiteSpace(c)) << c;
    // Letters of either case count on from 10, so z is 10 + 25 = 35. A digit not below the radix
    // is refused with -1: a is worth 10, too much for radix 10.
    EXPECT_EQ(JS_DigitValue('z', 36), 35);
    EXPECT_EQ(JS_DigitValue('Z', 36), 35);
    EXPECT_EQ(JS_DigitValue('a', 10), -1);
    EXPECT_TRUE(JS_IsRadixDigit('7', 8));
    EXPECT_FALSE(JS_IsRadixDigit('8', 8));
    EXPECT_TRUE(Double_IsNaNOrInfinity(INFINITY));
    EXPECT_FALSE(Double_IsNaNOrInfinity(1e308));
}

}  // namespace
