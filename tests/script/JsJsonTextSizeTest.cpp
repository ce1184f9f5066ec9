// JSON.stringify learns its text's size before it makes any of it: past the
// bound (the watch's 64 MiB, as the fixture runs) the call fails with the
// empty text holding little beside its argument, and a long text within it
// is the short texts' members repeated, byte for byte.
#include "ScriptTestSupport.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "support/DeepValue.h"
#include "support/PeakMemory.h"

using namespace jstest;

namespace {

class JsJsonTextSize : public ScriptFixture {
protected:
    // A counted copy, for a call that releases its arguments.
    static TypedValue Held(const TypedValue& v) {
        TypedValue copy = JS_Unset();
        copy.Assign(v);
        return copy;
    }
    // JSON.stringify's answer ("(kind N)" for a value not a text), whether
    // the watch failed, and the memory resident at the call's busiest.
    struct Stringified {
        std::string text;
        bool failed;
        double peakMiB;
    };
    Stringified Stringify(const TypedValue& value) {
        g_ErrorEvaluationFailed = false;
        TypedValue r = JS_Unset();
        const double peak = peak_memory::PeakAboveMiB([&] { r = Call("JSON.stringify", {Held(value)}); });
        Stringified s{r.Kind() == VALUE_STRING ? jstest::Text(r) : "(kind " + std::to_string(r.Kind()) + ")",
                      g_ErrorEvaluationFailed, peak};
        TypedValue_Free(r);
        g_ErrorEvaluationFailed = false;
        return s;
    }
    // What is wrong with `text` as "{ "m<i>": member, ... }" holding each
    // i below `count` once ("" when nothing is).
    static std::string Unnamed(const std::string& text, const std::string& member, int count) {
        std::vector<bool> seen(static_cast<size_t>(count), false);
        size_t at = 2;
        if (text.compare(0, 2, "{ ") != 0) return "no opening";
        for (int n = 0; n < count; ++n) {
            if (n > 0 && text.compare(at, 2, ", ") != 0) return "no separator at " + std::to_string(at);
            at += n > 0 ? 2 : 0;
            if (text.compare(at, 2, "\"m") != 0) return "no name at " + std::to_string(at);
            const size_t end = text.find("\": ", at + 2);
            if (end == std::string::npos) return "no name's end at " + std::to_string(at);
            const int i = std::atoi(text.substr(at + 2, end - at - 2).c_str());
            if (i < 0 || i >= count || seen[size_t(i)]) return "name m" + std::to_string(i) + " again or unknown";
            seen[size_t(i)] = true;
            at = end + 3;
            if (text.compare(at, member.size(), member) != 0) return "another value at " + std::to_string(at);
            at += member.size();
        }
        return text.compare(at, std::string::npos, " }") == 0 ? "" : "more after the members";
    }
    // An object of `count` members named m0, m1, ... each holding the value.
    static QBObjectBase* Members(const TypedValue& value, int count) {
        QBObjectBase* object = JS_NewObject();
        for (int i = 0; i < count; ++i) JS_Put(object, value, ("m" + std::to_string(i)).c_str(), false);
        return object;
    }
};

// A text argument of 12 MiB of control bytes (a text of 72 MiB) and an object
// holding one text of 2 MiB under 40 names (80 MiB): refused with the empty
// text, holding a few MiB at the busiest (64 MiB of each text were written
// before the bound was found passed).
TEST_F(JsJsonTextSize, ATextPastTheBoundIsRefusedBeforeAnyOfItIsMade) {
    const TypedValue escapes = Str(std::string(size_t(12) << 20, '\x01').c_str());
    const TypedValue plain = Str(std::string(size_t(2) << 20, 'p').c_str());
    const TypedValue many = JS_ObjectValue(Members(plain, 40));
    for (const auto& [name, value] : {std::pair{"a text of escapes", &escapes}, std::pair{"a text under 40 names", &many}}) {
        const Stringified s = Stringify(*value);
        EXPECT_TRUE(s.failed) << name;
        EXPECT_EQ(s.text, "") << name;
        peak_memory::ExpectBelow(s.peakMiB, 8, name);
    }
    // The same object with fewer names is within the bound and written whole.
    const Stringified few = Stringify(JS_ObjectValue(Members(plain, 3)));
    EXPECT_FALSE(few.failed);
    const std::string quoted = "\"" + std::string(size_t(2) << 20, 'p') + "\"";
    EXPECT_TRUE(few.text == "{ \"m0\": " + quoted + ", \"m1\": " + quoted + ", \"m2\": " + quoted + " }");
    TypedValue_Free(const_cast<TypedValue&>(escapes));
    TypedValue_Free(const_cast<TypedValue&>(plain));
}

// Values of each kind stringify writes (numbers in "%lf", NaN and the
// infinities, texts beyond ASCII and with escapes, booleans, arrays nested,
// an object inside as null): an object of one member has the member's text,
// and one of 100,000 members (a text of megabytes, counted before it is
// written) has the same text under each of its names.
TEST_F(JsJsonTextSize, LongTextsAreWhatShortOnesRepeatedMake) {
    const TypedValue nested = DeepArray_Make(3);
    struct Case {
        const char* name;
        TypedValue value;
        const char* text;
    } cases[] = {
        {"half", Num(0.5), "0.500000"},
        {"large", Num(1e20), "100000000000000000000.000000"},
        {"small", Num(-0.0000004), "-0.000000"},
        {"not a number", Num(JS_NaN()), "NaN"},
        {"infinity", Num(INFINITY), "Infinity"},
        {"minus infinity", Num(-INFINITY), "-Infinity"},
        {"boolean", TypedValue_FromBool(true), "true"},
        {"text", Str("\xD0\xBC\xD0\xB8\xD1\x80 \x01\f/\"\\ \xF0\x9F\x98\x80"),
         "\"\xD0\xBC\xD0\xB8\xD1\x80 \\u0001\\u000c\\/\\\"\\\\ \xF0\x9F\x98\x80\""},
        {"nested arrays", Held(nested), "[ 2.000000, [ 1.000000, [ 0.000000 ] ] ]"},
        {"an object", JS_ObjectValue(JS_NewObject()), "null"},
    };
    for (Case& c : cases) {
        const std::string member = std::string(c.text);
        EXPECT_EQ(Stringify(JS_ObjectValue(Members(c.value, 1))).text, "{ \"m0\": " + member + " }") << c.name;
        // Alone, an object is the members it has.
        EXPECT_EQ(Stringify(c.value).text, JS_IsObject(c.value) ? "{ }" : member) << c.name << ", alone";
        constexpr int kMany = 100000;
        const Stringified s = Stringify(JS_ObjectValue(Members(c.value, kMany)));
        EXPECT_FALSE(s.failed) << c.name;
        ASSERT_GT(s.text.size(), size_t(1) << 20) << c.name << ": long enough to be counted first";
        // The members come in the object's own order: each name once, each
        // with the member's text.
        EXPECT_EQ(Unnamed(s.text, member, kMany), "") << c.name << ": " << s.text.substr(0, 200);
        TypedValue_Free(c.value);
    }
    DeepArray_Free(const_cast<TypedValue&>(nested));
}

}  // namespace
