// The library's set-up, the global functions, Object and Function, error
// objects and the operator built-ins.
#include "ScriptTestSupport.h"

#include "core/Error.h"
#include "core/Function.h"
#include "vm/JS_ForInIterators.h"
#include "world/Instance_Base.h"
#include "world/Variable_List.h"

using namespace jstest;

namespace {

class ScriptLibrary : public ScriptFixture {
protected:
    TypedValue Operator(const char* name, std::vector<TypedValue> args) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        const char* n;
        TBuiltinFunction f = nullptr;
        int32_t count;
        uint8_t flag;
        Function_GetInfo(id, &n, &f, &count, &flag);
        TypedValue result = TypedValue_Undefined();
        f(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        for (TypedValue& a : args) TypedValue_Free(a);
        return result;
    }
    std::string OperatorText(const char* name, std::vector<TypedValue> args) {
        TypedValue value = Operator(name, std::move(args));
        const std::string text = Text(value);
        TypedValue_Free(value);
        return text;
    }
    // The names a for-in iterator gives until it ends, each followed by a space.
    std::string NamesWalked(const TypedValue& iterator) {
        std::string names;
        for (;;) {
            TypedValue name = Operator("@@ForInIteratorGetNext@@", {iterator});
            if (name.Kind() != VALUE_STRING) break;
            names += Text(name) + " ";
            TypedValue_Free(name);
        }
        return names;
    }
    // An object literal of (name, number) pairs.
    QBObjectBase* Literal(std::initializer_list<std::pair<const char*, TypedValue>> pairs) {
        std::vector<TypedValue> args;
        for (const auto& [name, value] : pairs) {
            args.push_back(Str(name));
            args.push_back(value);
        }
        TypedValue made = Operator("@@NewObject@@", args);
        return made.obj;
    }
    std::string Names(const TypedValue& array) {
        std::string out;
        for (int32_t i = 0; JS_IsObject(array) && i < JS_ElementCount(array.obj); ++i) {
            TypedValue name = Get(array.obj, std::to_string(i).c_str());
            out += (i > 0 ? " " : "") + Text(name);
            TypedValue_Free(name);
        }
        return out;
    }
};

TEST_F(ScriptLibrary, TheGlobalObjectHoldsTheLibraryAndTheKsObject) {
    QBObjectBase* global = JS_GlobalObject();
    EXPECT_TRUE(std::isnan(GetNumber(global, "NaN")));
    EXPECT_EQ(GetNumber(global, "Infinity"), INFINITY);
    EXPECT_NE(Lookup("Object.prototype"), nullptr);
    EXPECT_EQ(JS_PrototypeOf(g_JSFunctionPrototype), g_JSObjectPrototype);
    EXPECT_EQ(JS_PrototypeOf(global), g_JSObjectPrototype);
    // Built-in functions resolve through the scope link to "ks", with the registry's count.
    ASSERT_EQ(global->scope, g_JSKsObject);
    QBObjectBase* typeOf = Lookup("ks.@@typeof@@");
    ASSERT_NE(typeOf, nullptr);
    EXPECT_EQ(GetNumber(typeOf, "length"), 1);
    EXPECT_EQ(GetNumber(Lookup("ks.@@NewObject@@"), "length"), 0);
    EXPECT_EQ(Lookup("global"), global);
}

// A built-in answering the count it is given.
void F_LibraryCountArguments(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue*) {
    result = TypedValue_FromReal(argc);
}

// A registry row's function object, called with a count its row refuses, throws the interpreter's
// count error instead of reaching the built-in (which would read arguments it was not given).
TEST_F(ScriptLibrary, BuiltinRowFunctionsTakeTheCountsTheirRowTakes) {
    int32_t id = -1;
    if (!Function_Find("jsl_range", &id))
        Function_AddRow(TakesArguments(1, 2, {"jsl_range", F_LibraryCountArguments, 2, 0}));
    ASSERT_TRUE(Function_Find("jsl_range", &id));
    QBObjectBase* function = JS_CreateBuiltinRowFunction(g_BuiltinFunctions[id]);
    EXPECT_EQ(GetNumber(function, "length"), 2);
    const char* const refused[] = {"jsl_range: wrong number of arguments (0 given, 1 to 2 expected)", "", "",
                                   "jsl_range: wrong number of arguments (3 given, 1 to 2 expected)"};
    for (int n = 0; n <= 3; ++n) {
        TypedValue args[3] = {TypedValue_FromReal(1), TypedValue_FromReal(2), TypedValue_FromReal(3)};
        TypedValue answer = TypedValue_Undefined();
        EXPECT_EQ(ThrownMessage([&] { JS_CallFunctionObject(JS_GlobalObject(), answer, function, n, args); }),
                  refused[n]);
        if (*refused[n] == 0) {
            EXPECT_EQ(answer.Kind(), VALUE_REAL);
            EXPECT_EQ(answer.real, n);
        }
        TypedValue_Free(answer);
    }
}

TEST_F(ScriptLibrary, WithoutScriptObjectModeObjectsHaveNoProperties) {
    g_ScriptObjectMode = false;
    QBObjectBase* plain = QBObjectBase_Alloc(2, SLOT_KIND_UNSET, false);
    EXPECT_TRUE(plain->properties == nullptr || plain->properties->count == 0);
    QBObjectBase_Free(plain);
    g_ScriptObjectMode = true;
}

TEST_F(ScriptLibrary, ParseIntParseFloatIsNaNIsFinite) {
    const double nan = std::nan("");
    struct Case {
        const char* function;
        const char* text;
        double radix;  // 0: no radix argument
        double answer;
    } cases[] = {
        {"parseInt", "  -0x1F", 0, -31},     {"parseInt", "0x", 16, nan},        {"parseInt", "12", 37, nan},
        {"parseInt", "\v12", 0, nan},        {"parseInt", "4294967297", 0, 1},  // the standard: 4294967297
        {"parseInt", "ff", 16, 255},         {"parseInt", "0x10", 16, 16},      {"parseInt", "12abc", 0, 12},
        {"parseInt", "z", 36, 35},           {"parseFloat", "1e400", 0, nan},   // the standard: Infinity
        {"parseFloat", "abc", 0, nan},       {"parseFloat", " 2.5x", 0, 2.5},   {"parseFloat", "-.5e1z", 0, -5},
        {"parseFloat", "1e", 0, 1},
    };
    for (const Case& c : cases) {
        std::vector<TypedValue> args{Str(c.text)};
        if (c.radix != 0) args.push_back(Num(c.radix));
        TypedValue got = Call(c.function, args);
        if (std::isnan(c.answer)) EXPECT_TRUE(std::isnan(got.real)) << c.function << " " << c.text << " " << got.real;
        else EXPECT_EQ(got.real, c.answer) << c.function << " " << c.text;
    }
    EXPECT_EQ(Call("isNaN", {Str("nope")}).real, 1);
    EXPECT_EQ(Call("isFinite", {Str("12")}).real, 1);
    EXPECT_EQ(Call("isFinite", {Num(INFINITY)}).real, 0);
    EXPECT_EQ(Call("isNaN", {}).real, 1);  // a missing argument reads undefined
    EXPECT_EQ(ThrownMessage([&] {
                  TypedValue r = Call("encodeURI", {Str("x")});
                  TypedValue_Free(r);
              }),
              "unimplemented function");
}

TEST_F(ScriptLibrary, ObjectCreateKeysAndDescriptors) {
    TypedValue none = Call("Object.create", {JS_Null()});
    ASSERT_TRUE(JS_IsObject(none));
    EXPECT_EQ(JS_PrototypeOf(none.obj), nullptr);
    QBObjectBase* p = Literal({});
    QBObjectBase* x = Literal({{"value", Num(1)}});
    QBObjectBase* properties = Literal({{"x", JS_ObjectValue(x)}});
    TypedValue made = Call("Object.create", {JS_ObjectValue(p), JS_ObjectValue(properties)});
    ASSERT_TRUE(JS_IsObject(made));
    EXPECT_EQ(JS_PrototypeOf(made.obj), p);
    EXPECT_EQ(GetNumber(made.obj, "x"), 1);
    EXPECT_EQ(Names(Call("Object.keys", {JS_ObjectValue(p)})), "");  // p gains nothing
    EXPECT_EQ(Names(Call("Object.keys", {JS_ObjectValue(made.obj)})), "");  // x is not enumerable
    EXPECT_EQ(Names(Call("Object.getOwnPropertyNames", {JS_ObjectValue(made.obj)})), "x");
    QBObjectBase* bac = Literal({{"b", Num(1)}, {"a", Num(2)}, {"c", Num(3)}});
    EXPECT_EQ(Names(Call("Object.keys", {JS_ObjectValue(bac)})), "b c a");
    // A malformed descriptor among the properties defines none of them.
    QBObjectBase* bad = Literal({{"get", Num(3)}});
    QBObjectBase* mixed = Literal({{"good", JS_ObjectValue(x)}, {"bad", JS_ObjectValue(bad)}});
    QBObjectBase* target = Literal({});
    EXPECT_EQ(ThrownMessage([&] {
                  TypedValue r = Call("Object.defineProperties", {JS_ObjectValue(target), JS_ObjectValue(mixed)});
                  TypedValue_Free(r);
              }),
              "NoMessage");
    EXPECT_EQ(Names(Call("Object.getOwnPropertyNames", {JS_ObjectValue(target)})), "");
    // getOwnPropertyDescriptor of a literal property.
    TypedValue d = Call("Object.getOwnPropertyDescriptor", {JS_ObjectValue(bac), Str("a")});
    ASSERT_TRUE(JS_IsObject(d));
    EXPECT_EQ(GetNumber(d.obj, "value"), 2);
    EXPECT_EQ(GetNumber(d.obj, "writable"), 1);
    TypedValue absent = Call("Object.getOwnPropertyDescriptor", {JS_ObjectValue(bac), Str("zz")});
    EXPECT_EQ(absent.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(ThrownMessage([&] { Call("Object.keys", {Num(1)}); }), "NoMessage");
}

TEST_F(ScriptLibrary, FreezeSealAndExtensibility) {
    QBObjectBase* object = Literal({{"a", Num(1)}});
    TypedValue frozen = Call("Object.freeze", {JS_ObjectValue(object)});
    EXPECT_EQ(frozen.obj, object);
    EXPECT_EQ(Call("Object.isFrozen", {JS_ObjectValue(object)}).real, 1);
    EXPECT_EQ(Call("Object.isSealed", {JS_ObjectValue(object)}).real, 1);
    EXPECT_EQ(Call("Object.isExtensible", {JS_ObjectValue(object)}).real, 0);
    JS_Put(object, Num(5), "a", false);
    JS_Put(object, Num(5), "b", false);
    EXPECT_EQ(GetNumber(object, "a"), 1);
    EXPECT_EQ(Get(object, "b").Kind(), VALUE_UNSET);
    EXPECT_EQ(ThrownMessage([&] { JS_Put(object, Num(5), "a", true); }), "NoMessage");
    // Only enumerable properties count for isFrozen.
    QBObjectBase* hidden = Literal({});
    TypedValue v = Num(1);
    v.flags = JS_WRITABLE;
    JS_DefineOwnProperty(hidden, "h", v, false);
    Call("Object.preventExtensions", {JS_ObjectValue(hidden)});
    EXPECT_EQ(Call("Object.isFrozen", {JS_ObjectValue(hidden)}).real, 1);  // the standard: false
    QBObjectBase* sealed = Literal({{"s", Num(1)}});
    Call("Object.seal", {JS_ObjectValue(sealed)});
    JS_Put(sealed, Num(2), "s", false);
    EXPECT_EQ(GetNumber(sealed, "s"), 2);  // still writable
    EXPECT_EQ(Call("Object.isFrozen", {JS_ObjectValue(sealed)}).real, 0);
}

TEST_F(ScriptLibrary, ObjectPrototypeMethods) {
    QBObjectBase* object = Literal({{"u", TypedValue_Undefined()}, {"n", Num(1)}});
    TypedValue yes = Call("Object.prototype.propertyIsEnumerable", {Str("n")}, object);
    EXPECT_EQ(yes.Kind(), VALUE_REAL);  // a number, not a boolean
    EXPECT_EQ(yes.real, 1);
    EXPECT_EQ(Call("Object.prototype.propertyIsEnumerable", {Str("u")}, object).real, 0);
    EXPECT_EQ(Call("Object.prototype.hasOwnProperty", {Str("n")}, object).real, 1);
    EXPECT_EQ(Call("Object.prototype.hasOwnProperty", {Str("toString")}, object).real, 0);
    EXPECT_EQ(CallText("Object.prototype.toString", {}, g_JSFunctionPrototype), "[object [[Function]]]");
    EXPECT_EQ(Call("Object.prototype.isPrototypeOf", {JS_ObjectValue(object)}, g_JSObjectPrototype).real, 1);
    EXPECT_EQ(Call("Object.prototype.isPrototypeOf", {JS_ObjectValue(object)}, object).real, 0);
    EXPECT_EQ(CallText("Object.prototype.toLocaleString", {}, object), "[object Object]");
}

TEST_F(ScriptLibrary, FunctionApplyAndCall) {
    static int seenCount = -1;
    static double seenSum = 0;
    static QBObjectBase* seenThis = nullptr;
    QBObjectBase* sum = JS_CreateNativeFunction(
        [](TypedValue& r, CInstance* self, CInstance*, int argc, TypedValue* args) {
            seenCount = argc;
            seenThis = JS_This(self);
            seenSum = 0;
            for (int i = 0; i < argc; ++i) seenSum += args[i].Kind() == VALUE_REAL ? args[i].real : 100;
            r = Num(seenSum);
        },
        0, false);
    QBObjectBase* three = Literal({{"length", Num(3)}, {"0", Num(1)}, {"1", Num(2)}, {"2", Num(3)}});
    QBObjectBase* thisObject = Literal({});
    EXPECT_EQ(Call("Function.prototype.apply", {JS_ObjectValue(thisObject), JS_ObjectValue(three)}, sum).real, 6);
    EXPECT_EQ(seenCount, 3);
    EXPECT_EQ(seenThis, thisObject);
    // An array-like object: its "length" decides, absent elements read undefined.
    QBObjectBase* like = Literal({{"length", Num(2)}, {"0", Num(5)}});
    Call("Function.prototype.apply", {JS_Null(), JS_ObjectValue(like)}, sum);
    EXPECT_EQ(seenCount, 2);
    EXPECT_EQ(seenSum, 105);
    EXPECT_EQ(seenThis, JS_GlobalScope());
    EXPECT_EQ(Call("Function.prototype.call", {JS_ObjectValue(thisObject), Num(4), Num(5)}, sum).real, 9);
    EXPECT_EQ(ThrownMessage([&] { Call("Function.prototype.apply", {JS_Null(), Str("abc")}, sum); }),
              "Second argument to Function.prototype.apply is not an object");
    EXPECT_EQ(ThrownMessage([&] { Call("Function.prototype.apply", {}, thisObject); }),
              "Using Function.prototype.apply on a non-callable object");
    // A length the script controls cannot ask for billions of arguments.
    QBObjectBase* huge = Literal({{"length", Num(4e9)}});
    seenCount = -1;
    EXPECT_NE(ThrownMessage([&] { Call("Function.prototype.apply", {JS_Null(), JS_ObjectValue(huge)}, sum); }), "");
    EXPECT_EQ(seenCount, -1);
    EXPECT_EQ(CallText("Function.prototype.toString", {}, sum), "function () {}");
    // new Function() builds nothing: the result stays as the caller made it.
    TypedValue built = Operator("@@new@@", {JS_ObjectValue(Lookup("Function"))});
    EXPECT_EQ(built.Kind(), VALUE_UNDEFINED);
}

TEST_F(ScriptLibrary, ErrorObjectsAndUnhandledThrows) {
    TypedValue thrown;
    ASSERT_TRUE(Throws([] { JS_ThrowTypeError("NoMessage"); }, thrown));
    ASSERT_TRUE(JS_IsObject(thrown));
    EXPECT_EQ(GetText(thrown.obj, "name"), "TypeError");
    EXPECT_EQ(GetText(thrown.obj, "message"), "NoMessage");
    EXPECT_STREQ(JS_ClassOf(thrown.obj), "Error");
    EXPECT_FALSE(JS_CanPut(thrown.obj, "message"));
    EXPECT_EQ(Walk(thrown.obj, JS_ENUMERABLE), "");
    TypedValue other = JS_Unset();
    JS_Error_Construct(other, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(GetText(other.obj, "message"), "");
    TypedValue slotA = *JS_SlotIfMade(thrown.obj, 0), slotB = *JS_SlotIfMade(other.obj, 0);
    EXPECT_TRUE(JS_IsObject(slotA));
    EXPECT_NE(slotA.obj, slotB.obj);
    // With no try statement the run ends with the value's text.
    EXPECT_FALSE(Run("push.d 42\nconv.d.v\ncall @@throw@@ 1\npopz.v\npushi 0\nconv.i.v\nret.v"));
    EXPECT_NE(error.find("Unable to find a handler for exception 42"), std::string::npos) << error;
}

TEST_F(ScriptLibrary, WithoutTheLibraryAThrownErrorIsItsText) {
    // A game without script objects has no error objects: an unhandled one must still read as its message.
    QBObjectBase* const saved = g_JSObjectPrototype;
    g_JSObjectPrototype = nullptr;
    TypedValue thrown;
    const bool threw = Throws([] { JS_ThrowReferenceError("plain words"); }, thrown);
    g_JSObjectPrototype = saved;
    ASSERT_TRUE(threw);
    EXPECT_EQ(Text(thrown), "plain words");
    TypedValue_Free(thrown);
}

TEST_F(ScriptLibrary, OperatorBuiltIns) {
    EXPECT_EQ(OperatorText("@@typeof@@", {JS_Null()}), "object");
    EXPECT_EQ(OperatorText("@@typeof@@", {JS_ObjectValue(Lookup("Object.keys"))}), "function");
    // Inheriting "[[Call_Cpp]]" (from Function.prototype) does not make a function.
    QBObjectBase* fake = Literal({});
    fake->AddObject("[[Prototype]]", g_JSFunctionPrototype, 0);
    EXPECT_EQ(OperatorText("@@typeof@@", {JS_ObjectValue(fake)}), "object");
    EXPECT_EQ(OperatorText("@@typeof@@", {JS_Unset()}), "undefined");
    EXPECT_EQ(ThrownMessage([&] { Operator("@@new@@", {JS_ObjectValue(fake)}); }),
              "Trying to construct something that isn't a function");
    EXPECT_EQ(ThrownMessage([&] { Operator("@@new@@", {JS_Unset()}); }),
              "Trying to find a constructor which does not exist");
    QBObjectBase* twice = Literal({{"a", Num(1)}, {"a", Num(2)}});
    EXPECT_EQ(GetNumber(twice, "a"), 2);
    // instanceof: a function whose prototype slot holds a number.
    QBObjectBase* function = JS_CreateNativeFunction(JS_EmptyNative, 0, false);
    JS_SetPrototypeSlot(function, nullptr, 0);
    *function->FindOrAllocSlot(0) = Num(3);
    EXPECT_EQ(ThrownMessage([&] { Operator("@@instanceof@@", {JS_ObjectValue(function), JS_ObjectValue(twice)}); }),
              "Left-hand side of instanceof is not an object");
    TypedValue isObject = Operator("@@instanceof@@", {JS_ObjectValue(Lookup("Object")), JS_ObjectValue(twice)});
    EXPECT_EQ(isObject.Kind(), VALUE_BOOL);
    EXPECT_EQ(isObject.real, 1);
    // for-in over null never runs; over an object the inherited property follows the own ones.
    EXPECT_EQ(Operator("@@ForInIterator@@", {JS_Null()}).Kind(), VALUE_UNDEFINED);
    QBObjectBase* child = Literal({{"own", Num(1)}});
    child->AddObject("[[Prototype]]", Literal({{"a", Num(1)}}), 0);
    TypedValue iterator = Operator("@@ForInIterator@@", {JS_ObjectValue(child)});
    ASSERT_EQ(iterator.Kind(), VALUE_ITERATOR);
    EXPECT_EQ(NamesWalked(iterator), "own a ");
    Operator("@@ForInIteratorDelete@@", {iterator});
}

// An operator built-in called as the interpreter calls it: true when it raised a runtime error.
bool ForInRefused(const char* name, const TypedValue& value) {
    int32_t id = -1;
    const char* n;
    TBuiltinFunction f = nullptr;
    int32_t count;
    uint8_t flag;
    if (!Function_Find(name, &id)) return false;
    Function_GetInfo(id, &n, &f, &count, &flag);
    TypedValue argument = value;
    TypedValue result = TypedValue_Undefined();
    g_ErrorEvaluationFailed = false;
    f(result, nullptr, nullptr, 1, &argument);
    TypedValue_Free(result);
    const bool refused = g_ErrorEvaluationFailed;
    g_ErrorEvaluationFailed = false;
    return refused;
}

// The copy of its iterator value that a getter run by the walk reaches (below).
TypedValue g_WalkedIterator;
bool g_GetterAdvanceRefused = false, g_GetterDeleteRefused = false;

// A for-in iterator value names its iterator only while the iterator lives: a copy of one deleted,
// one kept past the run of the interpreter that made it and values made up (a damaged file's) are
// refused with the error of a for-in loop out of balance, and free nothing. A getter that the walk
// runs can neither advance nor delete the iterator that is walking.
TEST_F(ScriptLibrary, AForInIteratorValueNamingNoLiveIteratorIsRefusedAndFreesNothing) {
    QBObjectBase* object = Literal({{"own", Num(1)}});
    const int32_t before = JS_ForIn_LiveCount();
    TypedValue live = Operator("@@ForInIterator@@", {JS_ObjectValue(object)});
    TypedValue deleted = Operator("@@ForInIterator@@", {JS_ObjectValue(object)});
    ASSERT_EQ(live.Kind(), VALUE_ITERATOR);
    ASSERT_FALSE(ForInRefused("@@ForInIteratorDelete@@", deleted));
    ASSERT_EQ(JS_ForIn_LiveCount(), before + 1);
    auto made = [](int64_t payload) {
        TypedValue v = TypedValue_Undefined();
        v.i64 = payload;
        v.kind = VALUE_ITERATOR;
        return v;
    };
    const uint64_t place = static_cast<uint32_t>(live.i64), serial = static_cast<uint64_t>(live.i64) >> 32;
    const struct {
        const char* name;
        TypedValue value;
    } refused[] = {
        {"a copy of one deleted", deleted},
        {"a payload of zero", made(0)},
        {"the live one's place with a later serial", made(static_cast<int64_t>(((serial + 1) << 32) | place))},
        {"a place past the table", made(static_cast<int64_t>((serial << 32) | 0xfffffffu))},
        {"every bit set", made(-1)},
        {"a number", Num(0)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ForInRefused("@@ForInIteratorGetNext@@", c.value));
        EXPECT_TRUE(ForInRefused("@@ForInIteratorDelete@@", c.value));
        EXPECT_EQ(JS_ForIn_LiveCount(), before + 1);
    }
    // The live one walks on, and is freed once.
    TypedValue name = Operator("@@ForInIteratorGetNext@@", {live});
    EXPECT_EQ(Text(name), "own");
    TypedValue_Free(name);
    EXPECT_FALSE(ForInRefused("@@ForInIteratorDelete@@", live));
    EXPECT_TRUE(ForInRefused("@@ForInIteratorDelete@@", live));
    EXPECT_EQ(JS_ForIn_LiveCount(), before);

    // Kept past the end of a run: a run that never saw it ends, and the value names nothing.
    TypedValue kept = Operator("@@ForInIterator@@", {JS_ObjectValue(object)});
    ASSERT_TRUE(Run("pushi 0\nconv.i.v\nret.v")) << error;
    EXPECT_EQ(JS_ForIn_LiveCount(), 0);
    EXPECT_TRUE(ForInRefused("@@ForInIteratorGetNext@@", kept));

    // An inherited getter runs while the walk looks the name up: through a copy of the value it asks
    // the iterator walking for its next name and deletes it. Both are refused; the walk goes on.
    QBObjectBase* prototype = Literal({});
    TypedValue accessor = JS_ObjectValue(JS_CreateNativeAccessor(
        [](TypedValue& r, CInstance*, CInstance*, int, TypedValue*) {
            g_GetterAdvanceRefused = ForInRefused("@@ForInIteratorGetNext@@", g_WalkedIterator);
            g_GetterDeleteRefused = ForInRefused("@@ForInIteratorDelete@@", g_WalkedIterator);
            r = Num(2);
        },
        nullptr));
    accessor.flags = JS_ATTR_SCRIPT;
    ASSERT_EQ(JS_DefineOwnProperty(prototype, "g", accessor, false), 1);
    QBObjectBase* child = Literal({{"own", Num(1)}});
    child->AddObject("[[Prototype]]", prototype, 0);
    g_WalkedIterator = Operator("@@ForInIterator@@", {JS_ObjectValue(child)});
    EXPECT_EQ(NamesWalked(g_WalkedIterator), "own g ");
    EXPECT_TRUE(g_GetterAdvanceRefused);
    EXPECT_TRUE(g_GetterDeleteRefused);
    EXPECT_FALSE(ForInRefused("@@ForInIteratorDelete@@", g_WalkedIterator));
    EXPECT_EQ(JS_ForIn_LiveCount(), 0);
}

TEST_F(ScriptLibrary, AThrowInACalleeIsCaughtInTheCallerAndAFinallyPassesItOn) {
    // script 0 throws "xyz"; the caller catches it and answers it.
    AddScript("push.s 2\nconv.s.v\ncall @@throw@@ 1\npopz.v\npushi 0\nconv.i.v\nret.v");
    ASSERT_TRUE(Run("pushi -1\nconv.i.v\npushi @catch\nconv.i.v\ncall @@try_hook@@ 2\npopz.v\n"
                    "call script:0 0\npopz.v\npushi 0\nconv.i.v\nret.v\n"
                    "catch:\npop.v.v 0\ncall @@try_unhook@@ 0\npopz.v\ncall @@finish_catch@@ 0\npopz.v\n"
                    "push.v 0\nret.v"))
        << error;
    EXPECT_EQ(Text(result), "xyz");
    EXPECT_FALSE(JS_ExceptionActive());
    // A finally-only try inside a catching try: the finally runs, then the outer catch takes the value.
    ASSERT_TRUE(Run("pushi -1\nconv.i.v\npushi @outer\nconv.i.v\ncall @@try_hook@@ 2\npopz.v\n"
                    "pushi @fin\nconv.i.v\npushi -1\nconv.i.v\ncall @@try_hook@@ 2\npopz.v\n"
                    "push.s 3\nconv.s.v\ncall @@throw@@ 1\npopz.v\npushi 0\nconv.i.v\nret.v\n"
                    "fin:\npopz.v\ncall @@try_unhook@@ 0\npopz.v\npush.s 1\nconv.s.v\npop.v.v 1\n"
                    "call @@finish_finally@@ 0\npopz.v\npushi 0\nconv.i.v\nret.v\n"
                    "outer:\npop.v.v 0\ncall @@try_unhook@@ 0\npopz.v\ncall @@finish_catch@@ 0\npopz.v\n"
                    "push.v 0\npush.v 1\nadd.v.v\nret.v"))
        << error;
    EXPECT_EQ(Text(result), "helloabc");
}

TEST_F(ScriptLibrary, ScriptFunctionsAreCalledAndConstructed) {
    // script 0: this.k = argument 0 (through the property scope), answers 99.
    const int32_t k = Variable_GlobalId("jst_k");
    AddScript(("call @@This@@ 0\npop.v.v 1\npushi 0\nconv.i.v\ncall vmt_arg 1\npush.v 1\npop.v.v object id:" +
               std::to_string(k) + "\npushi 99\nconv.i.v\nret.v")
                  .c_str());
    TypedValue function = Operator("@@script_ref@@", {Num(FUNCTION_ID_SCRIPT_BASE + 0)});
    ASSERT_TRUE(JS_IsObject(function));
    EXPECT_EQ(OperatorText("@@typeof@@", {function}), "function");
    TypedValue made = Operator("@@new@@", {function, Num(12)});
    ASSERT_TRUE(JS_IsObject(made));  // not the 99 it answered
    EXPECT_EQ(GetNumber(made.obj, "jst_k"), 12);
    TypedValue isInstance = Operator("@@instanceof@@", {function, made});
    EXPECT_EQ(isInstance.real, 1);
    QBObjectBase* target = Literal({});
    TypedValue answer = JS_Unset();
    TypedValue argument = Num(7);
    EXPECT_EQ(JS_CallFunctionObject(target, answer, function.obj, 1, &argument), JS_DONE);
    EXPECT_EQ(answer.real, 99);
    EXPECT_EQ(GetNumber(target, "jst_k"), 7);
}

}  // namespace
