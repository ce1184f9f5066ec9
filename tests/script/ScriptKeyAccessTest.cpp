// Script objects as game code reaches them through interpreted programs:
// properties by key (any kind of key names the property of its text),
// `in`, and the runner's own hooks, which a game's write of the same name
// never replaces nor supplies.
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "core/Code_Variable.h"
#include "vm/JS_ArrayObject.h"
#include "world/Instance_Class.h"
#include "world/Variable_BuiltIn.h"

namespace {

using namespace jstest;
using vmtest::RawValue;

// Pushes argument i of the running program.
std::string Arg(int i) { return "pushi " + std::to_string(i) + "\nconv.i.v\ncall vmt_arg 1\n"; }

// Runs `body` in a try statement; its answer is left on top of the stack.
// "caught: <message>" when it threw, else what it answered.
std::string TryProgram(const std::string& body) {
    return "pushi -1\nconv.i.v\npushi @caught\nconv.i.v\ncall @@try_hook@@ 2\npopz.v\n" + body +
           "pop.v.v 0\ncall @@try_unhook@@ 0\npopz.v\npush.v 0\nret.v\n"
           "caught:\npop.v.v 0\ncall @@try_unhook@@ 0\npopz.v\ncall @@finish_catch@@ 0\npopz.v\n"
           "push.v 0\nret.v";
}

int g_ToStringCalls = 0;
void F_KeyToString(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    ++g_ToStringCalls;
    TypedValue_Release(result);
    result = Str("named");
}
void F_ThrowingToString(TypedValue&, CInstance*, CInstance*, int, TypedValue*) { JS_ThrowTypeError("no text for you"); }
int g_HostileCalls = 0;
void F_Hostile(TypedValue&, CInstance*, CInstance*, int, TypedValue*) { ++g_HostileCalls; }

class ScriptKeys : public ScriptFixture {
protected:
    // Runs `body` (in a try statement) with these arguments; the answer, or
    // "caught: " and the thrown error's message.
    std::string Outcome(const std::string& body, std::vector<TypedValue> args) {
        if (!RunWith(TryProgram(body), static_cast<int32_t>(args.size()), args.data())) return "failed: " + error;
        return Describe(result);
    }
    void TearDown() override {
        for (TypedValue& text : texts) TypedValue_Free(text);
        ScriptFixture::TearDown();
    }
    // A string value kept until the test ends (the programs take copies).
    TypedValue S(const char* text) {
        texts.push_back(Str(text));
        return texts.back();
    }
    std::vector<TypedValue> texts;
    std::string Describe(const TypedValue& value) {
        switch (value.Kind()) {
            case VALUE_OBJECT: {
                if (!JS_ClassIs(value.obj, "Error")) break;
                TypedValue message = Get(value.obj, "message");
                const std::string text = "caught: " + Text(message);
                TypedValue_Free(message);
                return text;
            }
            case VALUE_STRING: return Text(value);
            case VALUE_BOOL: return value.real != 0 ? "true" : "false";
            case VALUE_UNDEFINED: return "undefined";
            case VALUE_PTR: return "ptr " + std::to_string(reinterpret_cast<uintptr_t>(value.ptr));
            default: break;
        }
        std::string text;
        return JS_ToStdString(text, value) == JS_DONE ? text : "?";
    }
    // Programs over (object, key, value): a write answers "done".
    static std::string Write() { return Arg(2) + Arg(1) + Arg(0) + "pop.v.v key 0\npush.s 3\nconv.s.v\n"; }
    static std::string Read() { return Arg(1) + Arg(0) + "push.v key 0\n"; }
    static std::string Delete() { return Arg(1) + Arg(0) + "pop.v.del key 0\n"; }
    static std::string In() { return Arg(1) + Arg(0) + "set.v.v m11\nconv.b.v\n"; }

    QBObjectBase* Array(std::initializer_list<double> elements) {
        QBObjectBase* array = JS_ArrayCreate(static_cast<int32_t>(elements.size()));
        double i = 0;
        for (double e : elements) JS_Array_SetElement(JS_ObjectValue(array), Num(i++), Num(e));
        return array;
    }
    QBObjectBase* WithToString(JSNative native) {
        QBObjectBase* object = JS_NewObject();
        JS_AddMethod(object, "toString", native, 0, JS_ATTR_SCRIPT);
        return object;
    }
};

TEST_F(ScriptKeys, AnyKeyNamesThePropertyOfItsTextOnReadsWritesAndDeletes) {
    QBObjectBase* named = WithToString(F_KeyToString);
    struct Case {
        const char* what;
        TypedValue key;
        const char* text;
    };
    const Case cases[] = {
        {"int32", RawValue(VALUE_INT32, 7), "7"},        {"real", Num(8), "8"},
        {"int64", RawValue(VALUE_INT64, 9), "9"},        {"fraction", Num(1.5), "1.5"},
        {"negative", Num(-2), "-2"},                     {"bool", TypedValue_FromBool(true), "true"},
        {"undefined", TypedValue_Undefined(), "undefined"}, {"object", JS_ObjectValue(named), "named"},
    };
    for (const Case& c : cases) {
        QBObjectBase* s = JS_NewObject();
        EXPECT_EQ(Outcome(Write(), {JS_ObjectValue(s), c.key, S("v")}), "hello") << c.what;
        EXPECT_EQ(GetText(s, c.text), "v") << c.what;
        // A property of that text is read back by the key, and the other way round.
        s->AddString(c.text, "w", JS_ATTR_SCRIPT);
        EXPECT_EQ(Outcome(Read(), {JS_ObjectValue(s), c.key}), "w") << c.what;
        EXPECT_EQ(Outcome(Delete(), {JS_ObjectValue(s), c.key}), "true") << c.what;
        EXPECT_EQ(JS_RawOwnProperty(s, c.text), nullptr) << c.what;
        EXPECT_EQ(Outcome(Read(), {JS_ObjectValue(s), c.key}), "undefined") << c.what;
    }
    EXPECT_GT(g_ToStringCalls, 0);
    // A key whose conversion throws is the TypeError on all three, and nothing is stored.
    QBObjectBase* s = JS_NewObject();
    const TypedValue bad = JS_ObjectValue(WithToString(F_ThrowingToString));
    const std::string refused = "caught: could not convert array-style access key to a string";
    EXPECT_EQ(Outcome(Write(), {JS_ObjectValue(s), bad, S("v")}), refused);
    EXPECT_EQ(Outcome(Read(), {JS_ObjectValue(s), bad}), refused);
    EXPECT_EQ(Outcome(Delete(), {JS_ObjectValue(s), bad}), refused);
    EXPECT_EQ(CallText("JSON.stringify", {JS_ObjectValue(s)}), "{ }");
    // A runner array is no object to hold properties.
    TypedValue onRows[2] = {RawValue(VALUE_ARRAY, 0), Num(1)};
    EXPECT_FALSE(RunWith(Read() + "ret.v", 2, onRows));
}

TEST_F(ScriptKeys, AnArrayWrittenByKeyUpdatesItsElementsAndLength) {
    struct Case {
        const char* what;
        TypedValue key;
        double length;  // after the write
        const char* readBack;  // the element or property written, by name
    };
    const Case cases[] = {
        {"int32 inside", RawValue(VALUE_INT32, 1), 3, "1"},
        {"real past the end", Num(5), 6, "5"},
        {"int64 at the end", RawValue(VALUE_INT64, 3), 4, "3"},
        {"text index", S("2"), 3, "2"},
        {"fraction", Num(1.5), 3, "1.5"},
        {"bool", TypedValue_FromBool(false), 3, "false"},
    };
    for (const Case& c : cases) {
        QBObjectBase* arr = Array({10, 20, 30});
        EXPECT_EQ(Outcome(Write(), {JS_ObjectValue(arr), c.key, Num(99)}), "hello") << c.what;
        EXPECT_EQ(GetNumber(arr, "length"), c.length) << c.what;
        EXPECT_EQ(GetNumber(arr, c.readBack), 99) << c.what;
        EXPECT_EQ(Outcome(Delete(), {JS_ObjectValue(arr), c.key}), "true") << c.what;
        const TypedValue left = Get(arr, c.readBack);  // an element reads undefined, a property is gone
        EXPECT_TRUE(JS_IsAbsent(left)) << c.what;
        EXPECT_EQ(GetNumber(arr, "length"), c.length) << c.what << ": a delete keeps the length";
    }
    // Reads by number answer the element; past the end, undefined.
    QBObjectBase* arr = Array({10, 20, 30});
    EXPECT_EQ(Outcome(Read(), {JS_ObjectValue(arr), RawValue(VALUE_INT32, 2)}), "30");
    EXPECT_EQ(Outcome(Read(), {JS_ObjectValue(arr), Num(7)}), "undefined");
    EXPECT_EQ(Outcome(Delete(), {JS_ObjectValue(arr), Num(1)}), "true");
    EXPECT_EQ(JS_ElementCount(arr), 3);
    EXPECT_EQ(GetNumber(arr, "2"), 30);
}

TEST_F(ScriptKeys, InFindsElementsSlotMembersInheritedNamesAndAccessors) {
    // "hp" is one of the game's instance variables: a struct keeps it in its numbered slot.
    Variable_AllocNames(0, 4, 0);
    Variable_SetName("hp", TARGET_SELF, 2);
    if (BuiltinVariable_Find("x") < 0) BuiltInVariables_Init();
    JS_InitBuiltinObjects();
    QBObjectBase* arr = Array({10, 20, 30});
    QBObjectBase* s = JS_NewObject();
    TypedValue* hp = s->FindOrAllocSlot(2);
    *hp = Num(3);
    hp->flags = JS_ATTR_SCRIPT;
    s->AddDouble("a", 1, JS_ATTR_SCRIPT);
    ASSERT_NE(JS_NamedSlot(s, "hp", false), nullptr);
    EXPECT_EQ(JS_OwnNode(s, "hp"), nullptr);
    QBObjectBase* child = JS_NewObject();
    child->AddObject("[[Prototype]]", s, JS_ATTR_FIXED);
    CInstance* instance = new CInstance(12, 34, 100001, -1, false);
    QBObjectBase* inst = instance;
    struct Case {
        QBObjectBase* object;
        TypedValue name;
        const char* answer;
    };
    // An instance answers what the model's lookup finds on it: its built-in
    // variables are accessors that the interpreter reads, and it has no
    // [[GetOwnProperty]] of its own for the lookup to ask.
    const Case cases[] = {
        {arr, Num(1), "true"},        {arr, S("1"), "true"},      {arr, RawValue(VALUE_INT32, 2), "true"},
        {arr, Num(3), "false"},       {arr, S("length"), "true"}, {arr, S("push"), "true"},
        {s, S("hp"), "true"},       {s, S("a"), "true"},        {s, S("b"), "false"},
        {child, S("hp"), "true"},   {child, S("a"), "true"},    {child, S("toString"), "true"},
        {child, S("b"), "false"},   {inst, S("x"), "false"},     {inst, S("nothing"), "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outcome(In(), {JS_ObjectValue(c.object), c.name}), c.answer)
            << Describe(c.name) << " in " << (c.object == arr ? "arr" : c.object == s ? "s" : c.object == child ? "child" : "inst");
    // A deleted element reads undefined and stays counted: still there.
    EXPECT_EQ(Outcome(Delete(), {JS_ObjectValue(arr), Num(1)}), "true");
    EXPECT_EQ(Outcome(In(), {JS_ObjectValue(arr), Num(1)}), "true");
    delete instance;
    Variable_FreeNames();
}

TEST_F(ScriptKeys, AGameWritingAHookNameMakesAnOrdinaryPropertyThatIsNeverCalled) {
    const char* const hooks[] = {"[[Call_Cpp]]",    "[[Call_Script]]",     "[[Code]]",      "[[GetOwnProperty]]",
                                 "[[DefineOwnProperty]]", "[[Delete]]",   "[[HasInstance]]", "[[Construct]]",
                                 "[[Call_Cpp_Builtin]]", "[[PrimitiveValue_UTF16]]", "[[FormalParameters]]"};
    // A pointer the game made (ptr("4141")), and one to a native of its own
    // choosing: neither may be called.
    const TypedValue forged = RawValue(VALUE_PTR, 0x4141);
    const TypedValue native = TypedValue_FromPtr(reinterpret_cast<void*>(F_Hostile));
    g_HostileCalls = 0;
    for (const TypedValue& pointer : {forged, native}) {
        // f has every hook name the game's way, plain and on an object with no own hooks.
        QBObjectBase* f = JS_NewObject();
        QBObjectBase* bare = JS_NewBareObject();
        bare->AddObject("[[Prototype]]", JS_PrototypeOf(f), JS_ATTR_FIXED);
        for (QBObjectBase* target : {f, bare}) {
            for (const char* name : hooks) {
                // A hook the object has or inherits is fixed: the write changes nothing.
                std::string before = Outcome(Read(), {JS_ObjectValue(target), S(name)});
                if (before == "undefined") before = Describe(pointer);
                EXPECT_EQ(Outcome(Write(), {JS_ObjectValue(target), S(name), pointer}), "hello") << name;
                EXPECT_EQ(Outcome(Read(), {JS_ObjectValue(target), S(name)}), before) << name;
                // Defined as an own property where only an inherited hook stood.
                if (target == bare) {
                    QBObjectBase* descriptor = JS_NewObject();
                    descriptor->AddValue("value", pointer, JS_ATTR_SCRIPT);
                    descriptor->AddBool("writable", true, JS_ATTR_SCRIPT);
                    TypedValue defined = Call("Object.defineProperty", {JS_ObjectValue(bare), Str(name), JS_ObjectValue(descriptor)});
                    TypedValue_Free(defined);
                    vm::VM_ClearThrow();
                    EXPECT_EQ(Outcome(Read(), {JS_ObjectValue(target), S(name)}), Describe(pointer)) << name;
                }
            }
            // Called, constructed, tested, read, written and deleted: the game goes on.
            const std::string call = Arg(0) + Arg(0) + "callv 0\n";
            EXPECT_EQ(Outcome(call, {JS_ObjectValue(target)}), "caught: Invalid callv target #1");
            EXPECT_EQ(Outcome(Arg(0) + "call @@new@@ 1\n", {JS_ObjectValue(target)}),
                      "caught: Trying to construct something that isn't a function");
            EXPECT_NE(Outcome(Arg(1) + Arg(0) + "call @@instanceof@@ 2\n", {JS_ObjectValue(target), JS_ObjectValue(f)})
                          .find("caught: Trying to find instances"),
                      std::string::npos);
            EXPECT_FALSE(JS_IsCallable(JS_ObjectValue(target)));
            EXPECT_EQ(Outcome(Write(), {JS_ObjectValue(target), S("x"), Num(4)}), "hello");
            EXPECT_EQ(Outcome(Read(), {JS_ObjectValue(target), S("x")}), "4");
            EXPECT_EQ(Outcome(Delete(), {JS_ObjectValue(target), S("x")}), "true");
            EXPECT_EQ(CallText("Object.prototype.toString", {}, target), "[object Object]");
            EXPECT_EQ(CallText("JSON.stringify", {JS_ObjectValue(target)}), "{ }");
        }
    }
    EXPECT_EQ(g_HostileCalls, 0);
    // The runner's own hooks stay: a function and a String object refuse
    // the write and go on working.
    QBObjectBase* keys = Lookup("Object.keys");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(Outcome(Write(), {JS_ObjectValue(keys), S("[[Call_Cpp]]"), forged}), "hello");
    QBObjectBase* s = JS_NewObject();
    s->AddDouble("k", 1, JS_ATTR_SCRIPT);
    EXPECT_EQ(Outcome(Arg(1) + Arg(0) + Arg(0) + "callv 1\n", {JS_ObjectValue(keys), JS_ObjectValue(s)}), "k");
    TypedValue text = Call("String", {Str("abc")});
    TypedValue wrapped = JS_Unset();
    ASSERT_EQ(F_JS_ToObject(wrapped, text), JS_DONE);
    EXPECT_EQ(Outcome(Write(), {wrapped, S("[[PrimitiveValue_UTF16]]"), forged}), "hello");
    EXPECT_EQ(CallText("String.prototype.charAt", {Num(1)}, wrapped.obj), "b");
    EXPECT_EQ(GetNumber(wrapped.obj, "length"), 3);
    TypedValue_Free(text);
    // A game's own "[[...]]" name that is no hook reads back.
    EXPECT_EQ(Outcome(Write(), {JS_ObjectValue(s), S("[[Sym]]"), S("sym")}), "hello");
    EXPECT_EQ(Outcome(Read(), {JS_ObjectValue(s), S("[[Sym]]")}), "sym");
}

// JSON.parse of texts whose members are named like an object's internal
// state, and object literals of the same members: each member is stored as a
// game's write by key of it stores it. Neither chooses the object's class, nor
// its prototype, nor whether it takes new properties; the other members read back.
TEST_F(ScriptKeys, JsonMembersNamedLikeInternalStateAreStoredAsAWriteByKeyStoresThem) {
    QBObjectBase* chosen = JS_NewObject();
    chosen->AddDouble("inherited", 5, JS_ATTR_SCRIPT);
    QBObjectBase* objectPrototype = JS_PrototypeOf(JS_NewObject());
    struct Member {
        const char* name;
        TypedValue value;
    };
    struct Case {
        const char* text;
        std::vector<Member> members;
    };
    const Case cases[] = {
        {R"({"[[Class]]":"Array","a":1})", {{"[[Class]]", S("Array")}, {"a", Num(1)}}},
        {R"({"[[Prototype]]":{"inherited":5},"a":1})", {{"[[Prototype]]", JS_ObjectValue(chosen)}, {"a", Num(1)}}},
        {R"({"[[Prototype]]":7,"a":1})", {{"[[Prototype]]", Num(7)}, {"a", Num(1)}}},
        {R"({"[[Extensible]]":0,"a":1})", {{"[[Extensible]]", Num(0)}, {"a", Num(1)}}},
        // Hook names: one the object has (refused), one it has not (an ordinary property, never called).
        {R"({"[[GetOwnProperty]]":"x","[[Call_Cpp]]":5,"[[Sym]]":"sym","a":1})",
         {{"[[GetOwnProperty]]", S("x")}, {"[[Call_Cpp]]", Num(5)}, {"[[Sym]]", S("sym")}, {"a", Num(1)}}},
    };
    const char* const probes[] = {"[[Class]]", "[[Prototype]]", "[[Extensible]]", "[[GetOwnProperty]]",
                                  "[[Call_Cpp]]", "[[Sym]]", "a", "inherited"};
    for (const Case& c : cases) {
        TypedValue parsed = Call("JSON.parse", {Str(c.text)});
        ASSERT_TRUE(JS_IsObject(parsed)) << c.text;
        QBObjectBase* object = parsed.obj;
        QBObjectBase* twin = JS_NewObject();
        for (const Member& m : c.members) EXPECT_EQ(Outcome(Write(), {JS_ObjectValue(twin), S(m.name), m.value}), "hello");
        // The literal {name: value, ...}: the pairs pushed last to first.
        std::vector<TypedValue> pairs;
        std::string literal;
        for (const Member& m : c.members) {
            pairs.push_back(S(m.name));
            pairs.push_back(m.value);
        }
        for (size_t i = pairs.size(); i-- > 0;) literal += Arg(static_cast<int>(i));
        ASSERT_TRUE(RunWith(literal + "call @@NewObject@@ " + std::to_string(pairs.size()) + "\nret.v",
                            static_cast<int32_t>(pairs.size()), pairs.data())) << error;
        ASSERT_TRUE(JS_IsObject(result));
        QBObjectBase* written = result.obj;
        for (QBObjectBase* o : {object, written, twin}) {
            const char* which = o == object ? " (parsed)" : o == written ? " (a literal)" : " (written by key)";
            EXPECT_STREQ(JS_ClassOf(o), "Object") << c.text << which;
            EXPECT_EQ(JS_PrototypeOf(o), objectPrototype) << c.text << which;
            std::string shown;
            EXPECT_EQ(JS_ToStdString(shown, JS_ObjectValue(o)), JS_DONE) << c.text << which;
            EXPECT_EQ(shown, "[object Object]") << c.text << which;
            EXPECT_FALSE(JS_IsCallable(JS_ObjectValue(o))) << c.text << which;
            EXPECT_EQ(Outcome(Read(), {JS_ObjectValue(o), S("a")}), "1") << c.text << which;
            EXPECT_EQ(Outcome(In(), {JS_ObjectValue(o), S("inherited")}), "false") << c.text << which;
        }
        for (const char* name : probes) {
            const std::string byKey = Outcome(Read(), {JS_ObjectValue(twin), S(name)});
            EXPECT_EQ(Outcome(Read(), {JS_ObjectValue(object), S(name)}), byKey) << c.text << " [" << name << "]";
            EXPECT_EQ(Outcome(Read(), {JS_ObjectValue(written), S(name)}), byKey) << c.text << " [" << name << "] (a literal)";
        }
        // All take the game's later writes, and write the same text (internal names left out).
        for (QBObjectBase* o : {object, written, twin}) {
            EXPECT_EQ(Outcome(Write(), {JS_ObjectValue(o), S("later"), Num(4)}), "hello");
            EXPECT_EQ(Outcome(Read(), {JS_ObjectValue(o), S("later")}), "4") << c.text;
        }
        const std::string text = CallText("JSON.stringify", {JS_ObjectValue(object)});
        EXPECT_EQ(text, CallText("JSON.stringify", {JS_ObjectValue(twin)})) << c.text;
        EXPECT_EQ(text, CallText("JSON.stringify", {JS_ObjectValue(written)})) << c.text;
        EXPECT_EQ(text.find("[["), std::string::npos) << text;
        TypedValue_Free(parsed);
    }
    // A member nested inside another is stored the same way.
    TypedValue parsed = Call("JSON.parse", {Str(R"({"o":{"[[Class]]":"Array","[[Extensible]]":0,"a":1}})")});
    ASSERT_TRUE(JS_IsObject(parsed));
    TypedValue inner = Get(parsed.obj, "o");
    ASSERT_TRUE(JS_IsObject(inner));
    EXPECT_STREQ(JS_ClassOf(inner.obj), "Object");
    EXPECT_EQ(GetNumber(inner.obj, "a"), 1);
    EXPECT_EQ(Outcome(Write(), {inner, S("later"), Num(4)}), "hello");
    EXPECT_EQ(GetNumber(inner.obj, "later"), 4);
    TypedValue_Free(inner);
    TypedValue_Free(parsed);
}

TEST_F(ScriptKeys, APointerValueIsNeverTakenForAnObject) {
    const TypedValue forged = RawValue(VALUE_PTR, 0x4343);
    // Read, written, deleted and called through: converted as any other
    // value that is no object, never followed.
    // As a runner array: no object to convert to, a runtime error that names it.
    for (const std::string& read : {Read(), Arg(0) + "push.v object 0\n"}) {
        TypedValue args[2] = {forged, Str("x")};
        EXPECT_FALSE(RunWith(read + "ret.v", 2, args)) << read;
        EXPECT_NE(error.find("convert to object"), std::string::npos) << error;
        TypedValue_Free(args[1]);
    }
    EXPECT_EQ(Outcome(Write(), {forged, S("x"), Num(1)}), "hello");
    EXPECT_EQ(Outcome(Delete(), {forged, S("x")}), "0");
    EXPECT_EQ(Outcome(In(), {forged, S("x")}), "caught: right-hand side of in operator must be an object");
    // A null pointer is taken as an object value holding none.
    EXPECT_NE(Outcome(Read(), {TypedValue_FromPtr(nullptr), S("x")}).find("cannot be resolved"), std::string::npos);
}

}  // namespace
