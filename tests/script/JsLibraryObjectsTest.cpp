// String, Number, Boolean, Math, Date, the Error prototypes, RegExp and JSON
// as scripts reach them. Where the runner deliberately answers otherwise than
// the scripting standard, the standard's answer is in the comment beside it.
#include "ScriptTestSupport.h"

#include <cmath>
#include <limits>
#include <utility>

#include "script/JS_Array.h"
#include "support/DeepValue.h"

using namespace jstest;

namespace {

// Calls the script library by dotted path and compares its answers with plain C++ values.
// Arguments are built as script values and handed over to the call, which releases them, while the
// result stays with the caller to free. The helpers turn that result into a std::string or a
// double and free it before returning, so a test line can stand as one comparison. Construction
// goes round the ordinary call: it looks up the constructor's "[[Construct]]" hook and runs it
// directly. Tests of failures catch the script error and compare its message.
class JsLibrary : public ScriptFixture {
protected:
    // The text a call answers ("(object)" for an object, "(kind N)" for other non-strings).
    std::string TextOfCall(const char* path, std::vector<TypedValue> args, QBObjectBase* self = nullptr) {
        // The arguments are moved on because the call releases them; the result is freed here,
        // once its text has been copied into the std::string.
        TypedValue r = Call(path, std::move(args), self);
        std::string t = r.Kind() == VALUE_STRING ? Text(r) : "(kind " + std::to_string(r.Kind()) + ")";
        TypedValue_Free(r);
        return t;
    }
    double NumberOfCall(const char* path, std::vector<TypedValue> args, QBObjectBase* self = nullptr) {
        TypedValue r = Call(path, std::move(args), self);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot
        // stand in a function that returns double. A boolean passes too: its 0 or 1 is read from
        // the same real field as a number.
        EXPECT_TRUE(r.Kind() == VALUE_REAL || r.Kind() == VALUE_BOOL) << path << " kind " << r.Kind();
        const double d = r.real;
        TypedValue_Free(r);
        return d;
    }
    QBObjectBase* NewString(const char* text) {
        // The value receives the new object and is not freed here, as its obj pointer is what the
        // caller gets. The argument is freed here because the construct helper leaves it alone.
        TypedValue made = JS_Unset();
        TypedValue arg = Str(text);
        JS_String_Construct_For_Test(made, arg);
        TypedValue_Free(arg);
        return made.obj;
    }
    // Runs the constructor's hook directly, with the result slot first and the constructor itself
    // as self. The path must name a constructor, as the hook is called without a check. The
    // arguments are released afterwards, so callers pass fresh values just as they do to Call.
    QBObjectBase* Construct(const char* path, std::vector<TypedValue> args) {
        QBObjectBase* ctor = Lookup(path);
        auto construct = reinterpret_cast<TBuiltinFunction>(JS_FindHook(ctor, "[[Construct]]"));
        TypedValue made = JS_Unset();
        construct(made, JS_AsSelf(ctor), nullptr, static_cast<int>(args.size()), args.data());
        for (TypedValue& a : args) TypedValue_Free(a);
        // Null stands for a constructor that answered something other than an object.
        return JS_IsObject(made) ? made.obj : nullptr;
    }
    // The same hook call as Construct, but the argument is borrowed by reference and still belongs
    // to the caller afterwards.
    void JS_String_Construct_For_Test(TypedValue& made, TypedValue& arg) {
        QBObjectBase* ctor = Lookup("String");
        auto construct = reinterpret_cast<TBuiltinFunction>(JS_FindHook(ctor, "[[Construct]]"));
        construct(made, JS_AsSelf(ctor), nullptr, 1, &arg);
    }
    std::string StringMethod(const char* text, const char* method, std::vector<TypedValue> args = {}) {
        // The text becomes a new String object passed as this. The joined path is a temporary that
        // lasts until the full expression ends, so its c_str() holds through the call.
        return TextOfCall((std::string("String.prototype.") + method).c_str(), std::move(args), NewString(text));
    }
    double StringNumber(const char* text, const char* method, std::vector<TypedValue> args = {}) {
        return NumberOfCall((std::string("String.prototype.") + method).c_str(), std::move(args), NewString(text));
    }
    // The bar makes the borders between pieces visible: three pieces a, b, c read "a|b|c". The
    // array is borrowed and stays with the caller; the joined text is freed here.
    std::string Joined(const TypedValue& array) {
        TypedValue r = Call("Array.prototype.join", {Str("|")}, array.obj);
        std::string t = Text(r);
        TypedValue_Free(r);
        return t;
    }
};

TEST_F(JsLibrary, StringMethodsOnCyrillicText) {
    const char* hello = "Привет, мир";
    // 11 characters, though the UTF-8 text takes 20 bytes: nine Cyrillic letters of two bytes
    // each, a comma and a space. The indices below count characters in the same way.
    EXPECT_EQ(GetNumber(NewString(hello), "length"), 11);
    EXPECT_EQ(StringMethod(hello, "charAt", {Num(1)}), "р");
    // Index 11 is one past the last character, which gives the empty text rather than an error.
    EXPECT_EQ(StringMethod(hello, "charAt", {Num(11)}), "");
    EXPECT_EQ(StringNumber(hello, "charCodeAt", {Num(0)}), 0x41F);
    EXPECT_EQ(StringNumber(hello, "charCodeAt", {Num(99)}), 0);  // the standard gives NaN
    EXPECT_EQ(StringNumber(hello, "indexOf", {Str("мир")}), 8);
    // An empty search text is found at the start position, and 99 is first cut down to the length,
    // 11.
    EXPECT_EQ(StringNumber(hello, "indexOf", {Str(""), Num(99)}), 11);
    EXPECT_EQ(StringNumber("абаб", "lastIndexOf", {Str("аб")}), 2);
    // A negative start finds nothing, even for the empty text (the standard takes it as 0 and
    // gives 0).
    EXPECT_EQ(StringNumber("абаб", "lastIndexOf", {Str(""), Num(-1)}), -1);
    // A negative start counts from the end: 11 - 3 = 8, where "мир" begins.
    EXPECT_EQ(StringMethod(hello, "slice", {Num(-3)}), "мир");
    // The bounds come in the wrong order and are swapped, so this reads characters 0 to 5.
    EXPECT_EQ(StringMethod(hello, "substring", {Num(6), Num(0)}), "Привет");
    EXPECT_EQ(StringMethod(hello, "toUpperCase"), "ПРИВЕТ, МИР");
    EXPECT_EQ(StringMethod("ЁЖИК", "toLowerCase"), "ёжик");
    // The two bytes at the end are U+00A0, the no-break space, which is trimmed along with the
    // blank and the tab.
    EXPECT_EQ(StringMethod(" \tмир\xC2\xA0", "trim"), "мир");
    // The vertical tab is kept (the standard trims it).
    EXPECT_EQ(StringMethod("\v", "trim"), "\v");
    // "$&" puts the matched text into the replacement; "$x" in the next case has no such meaning
    // and is copied as it stands.
    EXPECT_EQ(StringMethod(hello, "replace", {Str("мир"), Str("[$&]")}), "Привет, [мир]");
    EXPECT_EQ(StringMethod(hello, "replace", {Str("мир"), Str("$x")}), "Привет, $x");
    EXPECT_EQ(StringMethod(hello, "concat", {Str("!"), Str("?")}), "Привет, мир!?");
    // In UTF-8 "я" begins with byte 0xD1 and "z" is 0x7A, so the Cyrillic letter compares greater.
    EXPECT_EQ(StringNumber("я", "localeCompare", {Str("z")}), 1);  // by bytes
    // A String object enumerates its indices and reads one unit at each.
    QBObjectBase* object = NewString("абв");
    for (const char* index : {"0", "1", "2"}) EXPECT_NE(Walk(object, JS_ENUMERABLE).find(index), std::string::npos);
    TypedValue unit = JS_Unset();
    JS_GetOwnProperty(object, unit, "1");
    EXPECT_EQ(Text(unit), "б");
    // An exact comparison: the unit is enumerable and carries no other flag.
    EXPECT_EQ(unit.flags, JS_ENUMERABLE);
    TypedValue_Free(unit);
}

TEST_F(JsLibrary, SplitByCharactersNotBytes) {
    struct Case { const char* text; std::vector<const char*> args; const char* joined; };
    // An empty separator cuts between characters. In the last case the empty joined text fits an
    // array of no pieces as well as one holding a single empty piece.
    const Case cases[] = {
        {"abc", {""}, "a|b|c"},
        {"мир", {""}, "м|и|р"},  // the byte split of the original gave six one-byte pieces
        {"раз, два, три", {", "}, "раз|два|три"},
        {"a,b,c", {","}, "a|b|c"},
        {"", {","}, ""},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since Call releases the values it is given.
        std::vector<TypedValue> args;
        for (const char* a : c.args) args.push_back(Str(a));
        TypedValue pieces = Call("String.prototype.split", args, NewString(c.text));
        ASSERT_TRUE(JS_IsObject(pieces)) << c.text;
        EXPECT_EQ(Joined(pieces), c.joined) << c.text;
    }
    // The second argument limits the number of pieces: "c" is dropped, not left joined to "b".
    TypedValue limited = Call("String.prototype.split", {Str(","), Num(2)}, NewString("a,b,c"));
    EXPECT_EQ(Joined(limited), "a|b");
    // With no separator the whole text is the one piece, commas included.
    TypedValue whole = Call("String.prototype.split", {}, NewString("a,b"));
    EXPECT_EQ(Joined(whole), "a,b");
}

TEST_F(JsLibrary, FromCharCodeJoinsSurrogates) {
    struct Case { std::vector<double> codes; const char* text; };
    // The first pair joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four UTF-8
    // bytes. A high surrogate at the end is written alone as three bytes, but one followed by an
    // ordinary character is dropped, leaving "A". Codes are taken modulo 65536, so 65536 + 0x438
    // is "и".
    const Case cases[] = {
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xD83D}, "\xED\xA0\xBD"},
        {{0xD83D, 0x41}, "A"},
        {{0x41F, 0x440, 65536 + 0x438}, "При"},
    };
    for (const Case& c : cases) {
        std::vector<TypedValue> args;
        for (double d : c.codes) args.push_back(Num(d));
        EXPECT_EQ(TextOfCall("String.fromCharCode", args), c.text);
    }
    EXPECT_EQ(ThrownMessage([&] { Call("String.prototype.match", {Str("x")}, NewString("x")); }), "unimplemented function");
}

TEST_F(JsLibrary, NumberTextAndRadix) {
    QBObjectBase* n255 = Construct("Number", {Num(255)});
    QBObjectBase* half = Construct("Number", {Num(-2.5)});
    EXPECT_EQ(TextOfCall("Number.prototype.toString", {Num(16)}, n255), "ff");
    // The sign is written first, then the digits of the magnitude: 2 is "10" in base 2 and the
    // half is ".1".
    EXPECT_EQ(TextOfCall("Number.prototype.toString", {Num(2)}, half), "-10.1");
    EXPECT_EQ(TextOfCall("Number.prototype.toString", {}, half), "-2.5");
    EXPECT_EQ(TextOfCall("Number.prototype.toString", {Num(10)}, n255), "255");
    // One step outside the range at either end.
    for (double radix : {1.0, 37.0})
        EXPECT_EQ(ThrownMessage([&] { Call("Number.prototype.toString", {Num(radix)}, n255); }),
                  "Number.prototype.toString radix must be between 2 and 36 inclusive.");
    // The decimal text keeps whole digits up to 21 places (the standard writes 1.23e+22).
    QBObjectBase* big = Construct("Number", {Num(1.23e22)});
    EXPECT_EQ(TextOfCall("Number.prototype.toString", {}, big), "12300000000000000000000");
    QBObjectBase* five = Construct("Number", {Num(5)});
    // Precision counts the digits before the point as well, so 3 gives "5.00"; toFixed below
    // counts those after it, and accepts zero of them.
    EXPECT_EQ(TextOfCall("Number.prototype.toPrecision", {Num(3)}, five), "5.00");
    EXPECT_EQ(TextOfCall("Number.prototype.toFixed", {Num(0)}, five), "5");
    EXPECT_EQ(ThrownMessage([&] { Call("Number.prototype.toFixed", {Num(21)}, five); }),
              "Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
    EXPECT_EQ(ThrownMessage([&] { Call("Number.prototype.toPrecision", {Num(0)}, five); }),
              "Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
    // The exponent has at least two digits, as printf writes it (the standard gives 1.23456e+5).
    EXPECT_EQ(TextOfCall("Number.prototype.toExponential", {}, Construct("Number", {Num(123456)})), "1.23456e+05");
    EXPECT_EQ(ThrownMessage([&] { Call("Number.prototype.toString", {}, JS_NewObject()); }),
              "Cannot use Number.prototype.toString on an object which is not of type Number.");
}

TEST_F(JsLibrary, BooleanAndMath) {
    QBObjectBase* yes = Construct("Boolean", {Num(1)});
    EXPECT_EQ(TextOfCall("Boolean.prototype.toString", {}, yes), "true");
    // The type of the object decides, not its value: a Number holding 1 is refused although it
    // would convert to true.
    EXPECT_EQ(ThrownMessage([&] { Call("Boolean.prototype.toString", {}, Construct("Number", {Num(1)})); }),
              "Boolean.toString : object is not a Boolean");
    struct Case { const char* path; std::vector<double> args; double value; };
    const double inf = std::numeric_limits<double>::infinity();
    // With no arguments max gives minus infinity and min plus infinity, the values that any number
    // replaces. A power of 0 gives 1 even for NaN, as C's pow does.
    const Case cases[] = {
        {"Math.round", {-2.5}, -2},   // ties to even (the standard gives -2 here too, but 2 for 2.5 gives 3)
        {"Math.round", {2.5}, 2},     // the standard gives 3
        {"Math.round", {std::nan("")}, -2147483648.0},  // the standard gives NaN
        {"Math.max", {}, -inf}, {"Math.min", {}, inf}, {"Math.max", {1, 3, 2}, 3},
        {"Math.pow", {std::nan(""), 0}, 1}, {"Math.pow", {2, 10}, 1024}, {"Math.abs", {-4}, 4},
        {"Math.atan2", {1, 1}, std::atan2(1, 1)}, {"Math.floor", {-1.5}, -2},
    };
    for (const Case& c : cases) {
        std::vector<TypedValue> args;
        for (double d : c.args) args.push_back(Num(d));
        EXPECT_EQ(NumberOfCall(c.path, args), c.value) << c.path;
    }
    // NaN equals nothing, itself included, so these answers cannot go in the table compared with
    // EXPECT_EQ. Here 1.0 / 3 is not a whole exponent, so the negative base gives NaN and not the
    // cube root -2.
    EXPECT_TRUE(std::isnan(NumberOfCall("Math.pow", {Num(-8), Num(1.0 / 3)})));
    // One NaN argument decides the result, whatever numbers stand beside it.
    EXPECT_TRUE(std::isnan(NumberOfCall("Math.max", {Num(1), Num(std::nan(""))})));
    EXPECT_TRUE(std::isnan(NumberOfCall("Math.sqrt", {})));
    for (int i = 0; i < 100; ++i) {
        const double r = NumberOfCall("Math.random", {});
        // The upper bound is included: an answer of exactly 1 passes (the standard keeps it below
        // 1).
        EXPECT_TRUE(r >= 0 && r <= 1) << r;
    }
}

TEST_F(JsLibrary, DateUtcParseAndIsoText) {
    // Months count from 0, so 2 is March.
    EXPECT_EQ(NumberOfCall("Date.UTC", {Num(2000), Num(2), Num(1)}), 951868800000.0);
    EXPECT_EQ(NumberOfCall("Date.UTC", {Num(99), Num(0)}), 915148800000.0);
    // The fraction is floored, so -1.5 ms gives -2, one step further from zero than truncation
    // would.
    EXPECT_EQ(NumberOfCall("Date.UTC", {Num(1970), Num(0), Num(1), Num(0), Num(0), Num(0), Num(-1.5)}), -2);
    // The offset is added with its sign (the standard subtracts it: 1494050889010).
    EXPECT_EQ(NumberOfCall("Date.parse", {Str("2017-05-06T07:08:09:010+01:00")}), 1494058089010.0);
    EXPECT_EQ(NumberOfCall("Date.parse", {Str("x")}), 0);  // the standard gives NaN
    // With two or more arguments they are fields, and the missing day is the first; a single
    // number, as below, is the time value itself.
    QBObjectBase* y2k = Construct("Date", {Num(2000), Num(0)});
    EXPECT_EQ(TextOfCall("Date.prototype.toISOString", {}, y2k), "2000-01-01T00:00:00.000Z");
    QBObjectBase* fraction = Construct("Date", {Num(86400000.5)});
    EXPECT_EQ(GetNumber(fraction, "[[PrimitiveValue]]"), 86400000.5);  // not clipped
    // 1e20 lies past 8.64e15, the largest time value the standard allows, and the call throws
    // instead of answering a text.
    EXPECT_EQ(ThrownMessage([&] { Call("Date.prototype.toISOString", {}, Construct("Date", {Num(1e20)})); }),
              "NoMessage");
    EXPECT_EQ(ThrownMessage([&] { Call("Date.prototype.getTime", {}, y2k); }), "unimplemented function");
    EXPECT_EQ(ThrownMessage([&] { Call("Date", {}); }), "unimplemented function");
    // 1.6e12 ms falls in September 2020. A clock answering in seconds would give about 1.6e9 and
    // fail here.
    EXPECT_GT(NumberOfCall("Date.now", {}), 1.6e12);
}

TEST_F(JsLibrary, ErrorPrototypes) {
    QBObjectBase* typeProto = Lookup("TypeError.prototype");
    ASSERT_NE(typeProto, nullptr);
    TypedValue name = Get(typeProto, "name");
    EXPECT_EQ(Text(name), "TypeError");
    TypedValue_Free(name);
    // The chain runs from TypeError.prototype to Error.prototype and, in the next check, on to the
    // object prototype.
    EXPECT_EQ(JS_PrototypeOf(typeProto), Lookup("Error.prototype"));
    EXPECT_EQ(JS_PrototypeOf(Lookup("Error.prototype")), g_JSObjectPrototype);

    struct Case { const char* name; const char* message; const char* text; };
    // Name and message are joined by ": " when both have text; if one is empty, the other stands
    // alone without the separator.
    const Case cases[] = {{"RangeError", "bad", "RangeError: bad"}, {"Error", "", "Error"}, {"", "only", "only"}};
    for (const Case& c : cases) {
        QBObjectBase* error = Construct("Error", {Str(c.message)});
        TypedValue nameValue = Str(c.name);
        // The name is put on the error object itself, so the prototypes' names stay as they were
        // for the cases and tests that follow.
        error->AddValue("name", nameValue, JS_ATTR_SCRIPT);
        TypedValue_Free(nameValue);
        EXPECT_EQ(TextOfCall("Error.prototype.toString", {}, error), c.text);
    }
    EXPECT_EQ(ThrownMessage([&] { Call("Error.prototype.toString", {}, JS_NewObject()); }), "NoMessage");
    EXPECT_EQ(ThrownMessage([&] { Construct("RegExp", {}); }), "unimplemented function");
}

TEST_F(JsLibrary, JsonParseDropsNullsAndConvertsNoArrays) {
    // The newline after the closing brace belongs to the test: white space there is accepted,
    // while the "x" in the damaged text further down is not.
    TypedValue parsed = Call("JSON.parse", {Str("{\"a\": null, \"b\": [1, 2], \"c\": true, \"d\": \"мир\", "
                                                "\"e\": {\"f\": 1.5}, \"g\": 7}\n")});
    ASSERT_TRUE(JS_IsObject(parsed));
    QBObjectBase* object = parsed.obj;
    EXPECT_EQ(JS_OwnNode(object, "a"), nullptr);  // the standard keeps a: null
    EXPECT_EQ(GetNumber(object, "b"), 0);        // the standard gives the array
    EXPECT_EQ(GetNumber(object, "c"), 1);        // the standard gives true
    TypedValue d = Get(object, "d");
    EXPECT_EQ(Text(d), "мир");
    TypedValue_Free(d);
    TypedValue e = Get(object, "e");
    ASSERT_TRUE(JS_IsObject(e));
    EXPECT_EQ(GetNumber(e.obj, "f"), 1.5);
    EXPECT_EQ(GetNumber(object, "g"), 7);

    // Positions count from 0 and the blank is passed over: the brace closes at 7, the blank is 8
    // and "x" is 9.
    EXPECT_EQ(ThrownMessage([&] { Call("JSON.parse", {Str("{\"a\": 1} x")}); }),
              "JSON.parse - unexpected non-whitespace character at pos 9 of input");
    // The text ends inside the object, so there is no wrong character to point at and the message
    // carries no position.
    EXPECT_EQ(ThrownMessage([&] { Call("JSON.parse", {Str("{\"a\": 1")}); }), "JSON.parse - error parsing input data");
    EXPECT_EQ(ThrownMessage([&] { Call("JSON.parse", {Str("{x")}); }),
              "JSON.parse - unexpected non-whitespace character at pos 1 of input");

    QBObjectBase* out = JS_NewObject();
    TypedValue inner = JS_ObjectValue(JS_NewObject());
    JS_Put(out, inner, "o", false);
    TypedValue s = Str("мир");
    JS_Put(out, s, "s", false);
    TypedValue_Free(s);
    // The members are looked for one at a time, which leaves their order in the text open.
    const std::string text = TextOfCall("JSON.stringify", {JS_ObjectValue(out)});
    EXPECT_NE(text.find("\"o\": null"), std::string::npos) << text;
    EXPECT_NE(text.find("\"s\": \"мир\""), std::string::npos) << text;
}

// Nesting: JSON.stringify writes a value's arrays to any depth (one built
// node = [level, node] a million times).
TEST_F(JsLibrary, JsonStringifiesDeepArrays) {
    constexpr int32_t kDepth = 1000000;
    TypedValue deep = DeepArray_Make(kDepth);
    QBObjectBase* holder = JS_NewObject();
    JS_Put(holder, deep, "a", false);
    const std::string text = TextOfCall("JSON.stringify", {JS_ObjectValue(holder)});
    const std::string start = "{ \"a\": [ 999999.000000, [ 999998.000000, [ ";
    EXPECT_EQ(text.compare(0, start.size(), start), 0) << text.substr(0, 200);
    // The innermost "[ 0.000000 ]" takes 12 characters, each of the other kDepth - 1 arrays closes
    // with " ]", and the object adds " }": 12 + 2 * (kDepth - 1) + 2 = 2 * kDepth + 12 up to the
    // end. At depth 3 that is 18. Equality therefore shows that every level was closed and nothing
    // follows.
    EXPECT_EQ(text.find("[ 0.000000 ] ]"), text.size() - 2 * size_t(kDepth) - 12) << text.size();
    TypedValue none = TypedValue_Undefined();
    JS_Put(holder, none, "a", false);  // the object lets go of its copy; the test gives the levels back
    DeepArray_Free(deep);
}

// JSON.parse reads texts of any depth (json-c's tree is freed a node at a
// time): objects nested 999, 1,000 and 100,000 levels, arrays as deep inside
// an object; a damaged text past a finished value as deep is the SyntaxError
// of any damaged text, which a script catches.
TEST_F(JsLibrary, JsonParsesTextOfAnyDepth) {
    for (const int depth : {999, 1000, 100000}) {
        std::string nested;  // depth objects: {"a":{"a":...{}...}}
        // One opening fewer than depth, as the "{}" in the middle is the last level: depth 3 gives
        // {"a":{"a":{}}}.
        for (int level = 1; level < depth; ++level) nested += "{\"a\":";
        nested += "{}" + std::string(size_t(depth - 1), '}');
        TypedValue parsed = Call("JSON.parse", {Str(nested.c_str())});
        int levels = 0;
        // Steps down without recursion, so the test itself needs no deep stack. Each value read is
        // released at once, and the walk can go on from it because parsed holds the whole chain
        // until it is freed below. The innermost object has no "a", which ends the loop.
        for (TypedValue at = parsed; JS_IsObject(at); ++levels) {
            TypedValue next = Get(at.obj, "a");
            at = next;
            TypedValue_Free(next);
        }
        EXPECT_EQ(levels, depth);
        TypedValue_Free(parsed);
    }
    constexpr size_t kArrays = 100000;
    TypedValue arrays = Call("JSON.parse", {Str(("{\"a\": " + std::string(kArrays, '[') + std::string(kArrays, ']') + "}").c_str())});
    ASSERT_TRUE(JS_IsObject(arrays));
    EXPECT_EQ(GetNumber(arrays.obj, "a"), 0);  // arrays are not converted
    TypedValue_Free(arrays);
    // The start up to the first bracket is 7 characters and the nested arrays 2 * kArrays, so the
    // comma is at 2 * kArrays + 7 and "x" one after it.
    const std::string damaged = "{\"a\": [" + std::string(kArrays, '[') + std::string(kArrays, ']') + ",x]}";
    EXPECT_EQ(ThrownMessage([&] { Call("JSON.parse", {Str(damaged.c_str())}); }),
              "JSON.parse - unexpected non-whitespace character at pos " + std::to_string(2 * kArrays + 8) + " of input");
    // Openings with no end: the input runs out inside a value, giving the message without a
    // position.
    EXPECT_EQ(ThrownMessage([&] { Call("JSON.parse", {Str(std::string(kArrays, '[').c_str())}); }),
              "JSON.parse - error parsing input data");
}

// JSON.stringify writes NaN and the infinities as json-c's writer does, and
// JSON.parse reads them back, with integers past 2^63 as their value and a
// name given twice holding its last value in its first place.
TEST_F(JsLibrary, JsonKeepsNonFiniteNumbersLargeIntegersAndLastValues) {
    QBObjectBase* out = JS_NewObject();
    const std::pair<const char*, double> numbers[] = {{"n", JS_NaN()}, {"p", INFINITY}, {"m", -INFINITY}};
    for (const auto& [name, value] : numbers) {
        TypedValue number = TypedValue_FromReal(value);
        JS_Put(out, number, name, false);
    }
    const std::string text = TextOfCall("JSON.stringify", {JS_ObjectValue(out)});
    for (const char* member : {"\"n\": NaN", "\"p\": Infinity", "\"m\": -Infinity"})
        EXPECT_NE(text.find(member), std::string::npos) << text;
    // Reads back the very text stringify has just written, so the two must agree on how these
    // numbers are spelled.
    TypedValue back = Call("JSON.parse", {Str(text.c_str())});
    ASSERT_TRUE(JS_IsObject(back));
    EXPECT_TRUE(std::isnan(GetNumber(back.obj, "n")));
    EXPECT_EQ(GetNumber(back.obj, "p"), INFINITY);
    EXPECT_EQ(GetNumber(back.obj, "m"), -INFINITY);
    TypedValue_Free(back);

    // Both names come twice, and the later value wins even where the kind changes, from a number
    // to an object.
    TypedValue parsed = Call("JSON.parse", {Str("{\"a\": 10000000000000000000, \"b\": 1, \"a\": {\"c\": 2}, \"b\": 3}")});
    ASSERT_TRUE(JS_IsObject(parsed));
    TypedValue inner = Get(parsed.obj, "a");
    ASSERT_TRUE(JS_IsObject(inner));
    EXPECT_EQ(GetNumber(inner.obj, "c"), 2);
    TypedValue_Free(inner);
    EXPECT_EQ(GetNumber(parsed.obj, "b"), 3);
    TypedValue_Free(parsed);
    // 10^19 is past 2^63 (about 9.22e18), yet a double holds it exactly, so plain equality is the
    // right check.
    TypedValue big = Call("JSON.parse", {Str("{\"a\": 10000000000000000000}")});
    EXPECT_EQ(GetNumber(big.obj, "a"), 1e19);
    TypedValue_Free(big);
}

}  // namespace
