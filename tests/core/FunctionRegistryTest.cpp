#include <cfloat>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BuiltinTestSupport.h"
#include "core/Code_CompiledFlag.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_String.h"

using namespace builtin_test;

namespace {

void NoOp(TypedValue&, CInstance*, CInstance*, int, TypedValue*) {}
void Other(TypedValue&, CInstance*, CInstance*, int, TypedValue*) {}

// Starts and ends every test with an empty registry.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { Function_Clear(); }
    void TearDown() override { Function_Clear(); }
};

TEST_F(Registry, AddFindAndInfo) {
    EXPECT_EQ(Function_Add("alpha", NoOp, 2, 0), 1);
    EXPECT_EQ(Function_Add("beta", Other, -1, 1), 2);
    EXPECT_EQ(Function_Add("alpha", Other, 3, 0), 3);  // a name registered twice

    int32_t id = 42;
    EXPECT_TRUE(Function_Find("alpha", &id));
    EXPECT_EQ(id, 0);  // the first entry wins
    EXPECT_TRUE(Function_Find("beta", &id));
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(Function_Find("gamma", &id));
    EXPECT_EQ(id, -1);
    id = 42;
    EXPECT_FALSE(Function_Find("", &id));
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(Function_Find("Alpha", &id));  // byte-for-byte names

    const char* name = nullptr;
    TBuiltinFunction function = nullptr;
    int32_t count = 0;
    uint8_t flag = 0;
    Function_GetInfo(1, &name, &function, &count, &flag);
    EXPECT_STREQ(name, "beta");
    EXPECT_EQ(function, Other);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(flag, 1);

    // An index equal to the count (or negative) writes nothing.
    const char* untouched = "untouched";
    name = untouched;
    count = 77;
    Function_GetInfo(Function_Count(), &name, &function, &count, &flag);
    Function_GetInfo(-1, &name, &function, &count, &flag);
    EXPECT_EQ(name, untouched);
    EXPECT_EQ(count, 77);
}

TEST_F(Registry, GrowsInStepsAndKeepsIndices) {
    char name[32];
    for (int i = 0; i < 1234; ++i) {
        std::snprintf(name, sizeof name, "fn_%d", i);
        ASSERT_EQ(Function_Add(name, NoOp, i % 7, 0), i + 1);
    }
    EXPECT_EQ(Function_Count(), 1234);
    for (int i : {0, 499, 500, 999, 1000, 1233}) {
        std::snprintf(name, sizeof name, "fn_%d", i);
        int32_t id = -1;
        ASSERT_TRUE(Function_Find(name, &id));
        EXPECT_EQ(id, i);
        int32_t count = -5;
        Function_GetInfo(i, nullptr, nullptr, &count, nullptr);
        EXPECT_EQ(count, i % 7);
    }
}

TEST_F(Registry, ReplaceSwapsTheFirstMatchOnly) {
    Function_Add("twice", NoOp, 0, 0);
    Function_Add("twice", NoOp, 0, 0);
    Function_Replace("twice", Other);
    Function_Replace("absent", Other);  // nothing happens
    TBuiltinFunction first = nullptr, second = nullptr;
    Function_GetInfo(0, nullptr, &first, nullptr, nullptr);
    Function_GetInfo(1, nullptr, &second, nullptr, nullptr);
    EXPECT_EQ(first, Other);
    EXPECT_EQ(second, NoOp);
    EXPECT_EQ(Function_Count(), 2);
}

// A family's table registers row by row after what is already there: ids
// follow the table, and each row keeps its count, flag and marks.
TEST_F(Registry, TableRegistersInOrderWithCountsFlagsAndMarks) {
    Function_Add("before", NoOp, 1, 0);
    static constexpr BuiltinRow kRows[] = {
        {"first", NoOp, 2, 0, READS_ONLY, QUIET_ON_REALS},
        {"second", Other, -1, 1},
        {"first", Other, 5, 1},  // a second entry of a name never answers Find
        {"third", Builtin_Placeholder, 0, 0, READS_ONLY},
    };
    Function_AddTable(kRows);
    ASSERT_EQ(Function_Count(), 5);

    struct Expected {
        const char* name;
        TBuiltinFunction function;
        int32_t count;
        uint8_t flag;
        bool readsOnly;
        bool quiet;
    };
    const Expected expected[] = {{"before", NoOp, 1, 0, false, false},
                                 {"first", NoOp, 2, 0, true, true},
                                 {"second", Other, -1, 1, false, false},
                                 {"first", Other, 5, 1, false, false},
                                 {"third", Builtin_Placeholder, 0, 0, true, false}};
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const char* name = nullptr;
        TBuiltinFunction function = nullptr;
        int32_t count = -7;
        uint8_t flag = 9;
        Function_GetInfo(i, &name, &function, &count, &flag);
        EXPECT_STREQ(name, expected[i].name);
        EXPECT_EQ(function, expected[i].function);
        EXPECT_EQ(count, expected[i].count);
        EXPECT_EQ(flag, expected[i].flag);
        EXPECT_EQ(Function_ReadsOnly(i), expected[i].readsOnly);
        EXPECT_EQ(Function_QuietOnReals(i), expected[i].quiet);
    }
    int32_t id = -1;
    EXPECT_TRUE(Function_Find("first", &id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(Function_Find("third", &id));
    EXPECT_EQ(id, 4);
    // Outside the registry nothing reads only.
    EXPECT_FALSE(Function_ReadsOnly(-1));
    EXPECT_FALSE(Function_ReadsOnly(Function_Count()));
    EXPECT_FALSE(Function_QuietOnReals(-1));
    EXPECT_FALSE(Function_QuietOnReals(Function_Count()));
    // An empty table adds nothing.
    Function_AddTable({});
    EXPECT_EQ(Function_Count(), 5);
}

// A split family's owner fills its placeholders by name: the first entry of
// each name takes the function, its count, flag and reads-only mark stay, and
// a name the registry lacks is passed over. What the new function does is not
// known: it is not taken as quiet on reals.
TEST_F(Registry, FillTableReplacesTheFirstEntryOfEachName) {
    static constexpr BuiltinRow kRows[] = {
        {"drawn", Builtin_Placeholder, 3, 1, READS_ONLY, QUIET_ON_REALS},
        {"kept", NoOp, 1, 0},
        {"drawn", Builtin_Placeholder, 4, 0},
    };
    Function_AddTable(kRows);
    static constexpr BuiltinFill kFills[] = {{"drawn", Other}, {"absent", Other}};
    Function_ReplaceTable(kFills);
    ASSERT_EQ(Function_Count(), 3);
    TBuiltinFunction function = nullptr;
    int32_t count = 0;
    uint8_t flag = 0;
    Function_GetInfo(0, nullptr, &function, &count, &flag);
    EXPECT_EQ(function, Other);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(Function_ReadsOnly(0));
    EXPECT_FALSE(Function_QuietOnReals(0));
    Function_GetInfo(1, nullptr, &function, nullptr, nullptr);
    EXPECT_EQ(function, NoOp);
    Function_GetInfo(2, nullptr, &function, nullptr, nullptr);
    EXPECT_EQ(function, Builtin_Placeholder);
}

TEST_F(Registry, ScriptExecuteOnlyForBytecodeGames) {
    int32_t id = 0;
    g_CodeIsCompiled = true;
    EXPECT_FALSE(Function_Find("script_execute", &id));
    g_CodeIsCompiled = false;
    EXPECT_TRUE(Function_Find("script_execute", &id));
    EXPECT_EQ(id, FUNCTION_ID_SCRIPT_EXECUTE);
    g_CodeIsCompiled = true;
}

// What the probe built-ins below saw during their call.
struct Seen {
    std::string name;
    int argc = -1;
    RefString* holder = nullptr;
    int32_t refCount = -1;
    uint32_t resultKind = 0;
    std::string innerName;
    std::string nameAfterInner;
};
Seen g_Seen;

void Inner(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    g_Seen.innerName = g_CurrentBuiltinName ? g_CurrentBuiltinName : "";
    result = TypedValue_FromReal(5.0);
}

void Outer(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    g_Seen.name = g_CurrentBuiltinName ? g_CurrentBuiltinName : "";
    g_Seen.argc = argc;
    g_Seen.resultKind = result.Kind();
    g_Seen.holder = args[1].str;
    g_Seen.refCount = args[1].str->refCount;
    // A nested call through the registry reports the innermost name and restores ours.
    int32_t innerId = -1;
    Function_Find("inner", &innerId);
    TypedValue nested;
    TypedValue_Reset(nested);
    CallBuiltinByIndex(nullptr, nullptr, &nested, 0, innerId, nullptr);
    g_Seen.nameAfterInner = g_CurrentBuiltinName ? g_CurrentBuiltinName : "";
    result = TypedValue_FromReal(args[0].real + nested.real);
}

TEST_F(Registry, CallByIndexCopiesArgumentsAndTracksTheName) {
    Function_Add("inner", Inner, 0, 0);
    int32_t outerId = Function_Add("outer", Outer, 2, 0) - 1;
    ArgList args{Real(2.0), Str("shared")};
    TypedValue* pointers[2] = {&args[0], &args[1]};

    Result result;
    TypedValue_MakeString(result.value, "old result");  // released by the call
    g_Seen = Seen{};
    TypedValue* answer = CallBuiltinByIndex(nullptr, nullptr, &result.value, 2, outerId, pointers);

    EXPECT_EQ(answer, &result.value);
    EXPECT_EQ(result.value.Kind(), VALUE_REAL);
    EXPECT_EQ(result.value.real, 7.0);
    EXPECT_EQ(g_Seen.name, "outer");
    EXPECT_EQ(g_Seen.argc, 2);
    EXPECT_EQ(g_Seen.resultKind, VALUE_UNDEFINED);
    EXPECT_EQ(g_Seen.holder, args[1].str);  // the caller's string itself...
    EXPECT_EQ(g_Seen.refCount, 1);          // ...without an added reference
    EXPECT_EQ(g_Seen.innerName, "inner");
    EXPECT_EQ(g_Seen.nameAfterInner, "outer");
    EXPECT_EQ(g_CurrentBuiltinName, nullptr);
}

// What a built-in saw in its first argument.
struct FirstArgument {
    std::string text;
    int32_t refCount = 0;
    double real = 0;
};
FirstArgument g_First;

// Answers its first argument's text with "!" after it, or its real plus one.
void Exclaims(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    g_First = FirstArgument{};
    if (args[0].Kind() == VALUE_STRING) {
        g_First.text = TypedValue_GetText(args[0]);
        g_First.refCount = args[0].str->refCount;
        TypedValue_MakeString(result, (g_First.text + "!").c_str());
    } else {
        g_First.real = args[0].real;
        result = TypedValue_FromReal(args[0].real + 1);
    }
}

// A caller may pass its result as an argument too (`x = f(x)` through one
// value): the built-in reads what the result held, and that is released
// only once the call is over. On both call paths (the inline common call,
// and the general one that a row taking any count takes for six arguments).
TEST_F(Registry, AResultPassedAsAnArgumentIsReadAsItWas) {
    const int32_t one = Function_Add("exclaims", Exclaims, 1, 0) - 1;
    const int32_t any = Function_Add("exclaims_any", Exclaims, -1, 0) - 1;
    for (int32_t id : {one, any}) {
        const int argc = id == one ? 1 : 6;
        SCOPED_TRACE(argc);
        Result result;
        TypedValue_MakeString(result.value, "hello");
        TypedValue* pointers[6];
        for (TypedValue*& p : pointers) p = &result.value;
        CallBuiltinByIndex(nullptr, nullptr, &result.value, argc, id, pointers);
        EXPECT_EQ(g_First.text, "hello");
        EXPECT_EQ(g_First.refCount, 1);  // still held by the result during the call
        ASSERT_EQ(result.value.Kind(), VALUE_STRING);
        EXPECT_STREQ(TypedValue_GetText(result.value), "hello!");
        EXPECT_EQ(result.value.str->refCount, 1);

        // A number in the result is read as it stands, not as the reset value.
        TypedValue_Free(result.value);
        result.value = TypedValue_FromReal(3.0);
        CallBuiltinByIndex(nullptr, nullptr, &result.value, argc, id, pointers);
        EXPECT_EQ(g_First.real, 3.0);
        EXPECT_EQ(result.value.Kind(), VALUE_REAL);
        EXPECT_EQ(result.value.real, 4.0);
    }
}

// As compiled code chains text built-ins through one value (s = f(s, ...)):
// each call's string result is the next call's argument and receives its
// answer. Each step reads the text the value held before the call, which is
// released once the call is over (a release before it freed the text the
// built-in then read).
TEST_F(Registry, AStringResultPassedBackAsTheNextArgumentIsReadWhole) {
    const int32_t upper = Function_Add("string_upper", F_string_upper, 1, 0) - 1;
    const int32_t lower = Function_Add("string_lower", F_string_lower, 1, 0) - 1;
    const int32_t copy = Function_Add("string_copy", F_string_copy, 3, 0) - 1;
    const int32_t insert = Function_Add("string_insert", F_string_insert, 3, 0) - 1;
    Result s;
    TypedValue_MakeString(s.value, "h\xC3\xA9llo w\xC3\xB6rld");
    TypedValue from = TypedValue_FromReal(3), count = TypedValue_FromReal(100), at = TypedValue_FromReal(1);
    ArgList prefix{Str(">> ")};
    for (int round = 0; round < 3; ++round) {
        TypedValue* one[1] = {&s.value};
        CallBuiltinByIndex(nullptr, nullptr, &s.value, 1, upper, one);
        ASSERT_EQ(s.value.Kind(), VALUE_STRING);
        EXPECT_EQ(s.value.str->refCount, 1);
        TypedValue* three[3] = {&s.value, &from, &count};
        CallBuiltinByIndex(nullptr, nullptr, &s.value, 3, copy, three);
        TypedValue* inserted[3] = {&prefix[0], &s.value, &at};
        CallBuiltinByIndex(nullptr, nullptr, &s.value, 3, insert, inserted);
        CallBuiltinByIndex(nullptr, nullptr, &s.value, 1, lower, one);
        ASSERT_EQ(s.value.Kind(), VALUE_STRING);
    }
    // Upper-cased, from its third character on, behind ">> ", lower-cased:
    // the first round drops "hé", each later one a '>' and keeps a blank.
    EXPECT_STREQ(s.value.str->text, ">>   llo w\xC3\xB6rld");
    EXPECT_EQ(s.value.str->refCount, 1);
}

// An array the result owned, and another value shares, is left unowned by
// the result once a call has answered into it (as releasing it before the
// call left it): the sharer's next write must not take the result for its owner.
TEST_F(Registry, AnArrayTheResultOwnedIsDisownedByTheCall) {
    const int32_t id = Function_Add("inner", Inner, 0, 0) - 1;
    Result result;
    TypedValue_SetIndexed(result.value, TypedValue_FromReal(1.0), 0);
    ASSERT_EQ(result.value.Kind(), VALUE_ARRAY);
    ASSERT_EQ(result.value.arr->owner, &result.value);
    Result sharer;
    sharer.value.Assign(result.value);
    CallBuiltinByIndex(nullptr, nullptr, &result.value, 0, id, nullptr);
    EXPECT_EQ(result.value.Kind(), VALUE_REAL);
    EXPECT_EQ(sharer.value.arr->refCount, 1);
    EXPECT_EQ(sharer.value.arr->owner, nullptr);
}

std::vector<uint32_t> g_ReadKinds;

void ReadsThree(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    for (int i = 0; i < 3; ++i) g_ReadKinds.push_back(args[i].Kind());
    result = TypedValue_FromReal(1.0);
}

// A call with fewer arguments than registered (the probe makes them, and
// built-ins that read their count accept them) never lets the built-in read
// past the arguments: the missing ones are undefined.
TEST_F(Registry, MissingArgumentsReadAsUndefined) {
    const int32_t id = Function_Add("reads_three", ReadsThree, 3, 0) - 1;
    for (int given : {0, 1, 2}) {
        ArgList args{Real(2.0), Str("x")};
        TypedValue* pointers[2] = {&args[0], &args[1]};
        Result result;
        g_ReadKinds.clear();
        CallBuiltinByIndex(nullptr, nullptr, &result.value, given, id, given > 0 ? pointers : nullptr);
        ASSERT_EQ(g_ReadKinds.size(), 3u) << given;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(g_ReadKinds[i], i < given ? args[i].Kind() : VALUE_UNDEFINED) << given << " " << i;
    }
}

// ---- Getters -----------------------------------------------------------------

TEST(ArgumentGetters, NumbersFromEveryReadableKind) {
    ArgList a{Real(2.9), Real(-2.9), Real(NAN), Str("12"), Str("0x1A"), Int64(0x100000007LL), Real(3e10),
              Real(INFINITY), Int32(-5), Bool(true), Str(" 12.5 "), Str("abc")};
    EXPECT_EQ(QBGetInt32(a.data(), 0), 2);
    EXPECT_EQ(QBGetInt32(a.data(), 1), -2);
    EXPECT_EQ(QBGetInt32(a.data(), 2), 0);
    EXPECT_EQ(QBGetInt32(a.data(), 3), 12);
    EXPECT_EQ(QBGetInt32(a.data(), 4), 26);
    EXPECT_EQ(QBGetInt32(a.data(), 5), 7);            // low 32 bits
    EXPECT_EQ(QBGetInt32(a.data(), 6), INT32_MIN);    // out of range
    EXPECT_EQ(QBGetInt32(a.data(), 7), 0);

    EXPECT_EQ(QBGetUint32(a.data(), 8), 4294967291u);
    ArgList minusOne{Real(-1.0), Real(4294967297.0)};
    EXPECT_EQ(QBGetUint32(minusOne.data(), 0), 4294967295u);
    EXPECT_EQ(QBGetUint32(minusOne.data(), 1), 1u);

    EXPECT_EQ(QBGetInt64(a.data(), 8), -5);
    EXPECT_EQ(QBGetInt64(a.data(), 5), 0x100000007LL);
    EXPECT_EQ(QBGetInt64(a.data(), 1), -2);
    EXPECT_EQ(QBGetInt64(a.data(), 7), 0);

    EXPECT_EQ(QBGetReal(a.data(), 8), -5.0);
    EXPECT_EQ(QBGetReal(a.data(), 9), 1.0);
    EXPECT_EQ(QBGetReal(a.data(), 10), 12.5);
    EXPECT_TRUE(std::isnan(QBGetReal(a.data(), 11)));  // malformed text reads as NaN

    EXPECT_EQ(QBGetFloat(a.data(), 2), 0.0f);  // NaN
    EXPECT_EQ(QBGetFloat(a.data(), 7), 0.0f);  // infinity
    EXPECT_EQ(QBGetFloat(a.data(), 0), 2.9f);
    EXPECT_EQ(QBGetFloat(a.data(), 8), -5.0f);

    // Finite reals beyond the float range convert as IEEE rounding does, never
    // through an undefined cast.
    const struct {
        double real;
        float expected;
    } wide[] = {{1e300, HUGE_VALF},
                {-1e39, -HUGE_VALF},
                {static_cast<double>(FLT_MAX) + std::ldexp(1.0, 102), FLT_MAX},
                {static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103), HUGE_VALF},
                {-static_cast<double>(FLT_MAX), -FLT_MAX}};
    for (const auto& w : wide) {
        ArgList b{Real(w.real)};
        EXPECT_EQ(QBGetFloat(b.data(), 0), w.expected) << w.real;
    }
}

TEST(ArgumentGetters, StringAtSecondPositionAndBools) {
    ArgList a{Real(0.0), Str("7")};
    EXPECT_EQ(QBGetInt32(a.data(), 1), 7);

    ArgList b{Real(0.5), Real(0.51), Int32(-1), Int64(3), Real(NAN), Bool(false)};
    b[5].real = NAN;  // a bool holding NaN reads as true
    EXPECT_FALSE(QBGetBool(b.data(), 0));
    EXPECT_TRUE(QBGetBool(b.data(), 1));
    EXPECT_FALSE(QBGetBool(b.data(), 2));
    EXPECT_TRUE(QBGetBool(b.data(), 3));
    EXPECT_FALSE(QBGetBool(b.data(), 4));
    EXPECT_TRUE(QBGetBool(b.data(), 5));
}

TEST(ArgumentGetters, PointersStayWholeAndTextsAreShared) {
    void* address = reinterpret_cast<void*>(static_cast<uintptr_t>(0x7f1234567890ULL));
    ArgList a{TypedValue_FromPtr(address), Real(-3.7), Real(1e12), Int32(9), Int64(0x7f1234567890LL), Str("text")};
    EXPECT_EQ(QBGetPtrOrInt(a.data(), 0), reinterpret_cast<intptr_t>(address));
    EXPECT_EQ(QBGetPtrOrInt(a.data(), 1), -3);
    EXPECT_EQ(QBGetPtrOrInt(a.data(), 2), INT32_MIN);
    EXPECT_EQ(QBGetPtrOrInt(a.data(), 3), 9);
    EXPECT_EQ(QBGetPtrOrInt(a.data(), 4), 0x7f1234567890LL);

    EXPECT_EQ(QBGetString(a.data(), 5), a[5].str->text);  // the holder's own text
    TypedValue noHolder;
    TypedValue_Reset(noHolder);
    noHolder.kind = VALUE_STRING;
    EXPECT_EQ(QBGetString(&noHolder, 0), nullptr);
}

TEST(ArgumentGetters, UnreadableKindsRaiseTaggedErrors) {
    struct Case {
        const char* builtin;
        TypedValue value;
        int index;
        int getter;  // 0 real, 1 float, 2 int32, 3 uint32, 4 int64, 5 bool, 6 ptr-or-int, 7 string
        const char* message;
    };
    TypedValue object;
    TypedValue_Reset(object);
    object.kind = VALUE_OBJECT;
    Case cases[] = {
        {"string_length", Undefined(), 0, 7, "string_length argument 1 incorrect type (5) expecting a String (QBGS)"},
        {"string_upper", Real(1.0), 0, 7, "string_upper argument 1 incorrect type (0) expecting a String (QBGS)"},
        {"sin", Str("x"), 0, 1, "sin argument 1 incorrect type (1) expecting a Number (QBGF)"},
        {"abs", Undefined(), 1, 0, "abs argument 2 incorrect type (5) expecting a Number (QBGR)"},
        {"abs", TypedValue_FromPtr(nullptr), 0, 0, "abs argument 1 incorrect type (3) expecting a Number (QBGR)"},
        {"chr", Undefined(), 2, 2, "chr argument 3 incorrect type (5) expecting a Number (QBGI32)"},
        {"random_set_seed", Undefined(), 0, 3, "random_set_seed argument 1 incorrect type (5) expecting a Number (QBGU32)"},
        {"irandom", Undefined(), 0, 4, "irandom argument 1 incorrect type expecting a Number"},
        {"flag", Str("1"), 0, 5, "flag argument 1 incorrect type (1) expecting a Number (QBGB)"},
        {"handle", Bool(true), 0, 6, "handle argument 1 incorrect type (13) expecting a Number or Pointer"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.message);
        TypedValue args[3] = {Undefined(), Undefined(), Undefined()};
        args[c.index] = c.value;
        ErrorCapture errors(c.builtin);
        switch (c.getter) {
            case 0: EXPECT_EQ(QBGetReal(args, c.index), 0.0); break;
            case 1: EXPECT_EQ(QBGetFloat(args, c.index), 0.0f); break;
            case 2: EXPECT_EQ(QBGetInt32(args, c.index), 0); break;
            case 3: EXPECT_EQ(QBGetUint32(args, c.index), 0u); break;
            case 4: EXPECT_EQ(QBGetInt64(args, c.index), 0); break;
            case 5: EXPECT_FALSE(QBGetBool(args, c.index)); break;
            case 6: EXPECT_EQ(QBGetPtrOrInt(args, c.index), -1); break;
            case 7: EXPECT_EQ(QBGetString(args, c.index), nullptr); break;
        }
        EXPECT_TRUE(errors.Fatal());
        EXPECT_TRUE(errors.Shows(c.message)) << errors.Text();
        TypedValue_Free(args[c.index]);
    }

    // An object reads as no text, without an error.
    ErrorCapture errors("string_length");
    EXPECT_EQ(QBGetString(&object, 0), nullptr);
    EXPECT_FALSE(errors.Occurred());
}

}  // namespace

TEST_F(Registry, ThousandsOfNamesAreFoundThroughGrowthAndAfterAClear) {
    // Enough names to make the look-up grow several times; every third name
    // is registered a second time later, and the first registration answers.
    for (int i = 0; i < 5000; ++i) Function_Add(("fn_" + std::to_string(i)).c_str(), NoOp, 1, 0);
    for (int i = 0; i < 5000; i += 3) Function_Add(("fn_" + std::to_string(i)).c_str(), Other, 1, 0);
    Function_Replace("fn_9", Other);
    for (int i = 0; i < 5000; ++i) {
        int32_t id = -1;
        ASSERT_TRUE(Function_Find(("fn_" + std::to_string(i)).c_str(), &id)) << i;
        ASSERT_EQ(id, i);
        TBuiltinFunction function = nullptr;
        Function_GetInfo(id, nullptr, &function, nullptr, nullptr);
        ASSERT_EQ(function, i == 9 ? Other : NoOp) << i;  // Replace changed the first entry only
    }
    // A name longer than the stored field never matches its cut form.
    const std::string longName(80, 'x');
    Function_Add(longName.c_str(), NoOp, 0, 0);
    int32_t id = -1;
    EXPECT_FALSE(Function_Find(longName.c_str(), &id));
    EXPECT_TRUE(Function_Find(longName.substr(0, sizeof(BuiltinFunctionEntry::name) - 1).c_str(), &id));
    Function_Clear();
    EXPECT_FALSE(Function_Find("fn_1", &id));
    EXPECT_EQ(Function_Add("fn_1", NoOp, 0, 0), 1);
    EXPECT_TRUE(Function_Find("fn_1", &id));
    EXPECT_EQ(id, 0);
}
