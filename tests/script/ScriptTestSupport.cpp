/*
 * Builds a fresh script world around each test and gives the tests short ways to read properties,
 * call library functions by dotted path and catch what a native throws. SetUp creates the global
 * object before the library is built, and TearDown frees the objects and puts the saved settings
 * back. Throws hands its body to an interpreted program through g_Body, since the registered
 * native is a plain function pointer and cannot carry captures. Get and Call leave their result
 * for the caller to free, while the text and number helpers free what they read.
 */
#include "ScriptTestSupport.h"

#include <sstream>

#include "app/App_Seams.h"
#include "core/Function.h"
#include "world/Instance_Base.h"

namespace jstest {

namespace {

// Set only while Throws runs its program; it points at a local of Throws, so it must not outlive
// that call.
std::function<void()>* g_Body = nullptr;

void F_RunBody(TypedValue&, CInstance*, CInstance*, int, TypedValue*) {
    if (g_Body != nullptr) (*g_Body)();
}

}  // namespace

void ScriptFixture::SetUp() {
    VmFixture::SetUp();
    savedMode = g_ScriptObjectMode;
    savedInstanceSlots = g_InstanceVariableCount;
    g_ScriptObjectMode = true;
    g_InstanceVariableCount = 4;
    int32_t id;
    // Both registrations are looked up first, so a later SetUp does not add a name that is still
    // registered.
    if (!Function_Find("@@throw@@", &id)) InitJSOperatorFunctions();
    if (!Function_Find("jst_body", &id)) Function_Add("jst_body", F_RunBody, 0, 0);
    GlobalObject_Create();
    App_InstallSeams();  // the core's conversions of objects are the model's
    JS_InitBuiltinObjects();
}

void ScriptFixture::TearDown() {
    vm::VM_ClearThrow();
    // Every object of the test goes: nothing else holds them.
    for (int32_t i = 0; i < g_LiveObjects.capacity; ++i) {
        QBObjectBase* object = g_LiveObjects.items[i];
        // The global object is skipped here because GlobalObject_Free below releases it.
        if (object != nullptr && object != g_pGlobal) QBObjectBase_Free(object);
    }
    GlobalObject_Free();
    QBObjectBase_DeletePooled();
    // These pointers would otherwise still name objects freed above when the next test starts.
    g_JSObjectPrototype = g_JSFunctionPrototype = g_JSArrayPrototype = g_JSKsObject = nullptr;
    for (QBObjectBase*& prototype : g_JSErrorPrototypes) prototype = nullptr;
    g_ScriptObjectMode = savedMode;
    g_InstanceVariableCount = savedInstanceSlots;
    VmFixture::TearDown();
}

// The value starts unset, so a name found nowhere on the chain comes back as VALUE_UNSET rather
// than undefined.
TypedValue ScriptFixture::Get(QBObjectBase* object, const char* name) {
    TypedValue value = JS_Unset();
    JS_Get(object, value, name);
    return value;
}

double ScriptFixture::GetNumber(QBObjectBase* object, const char* name) {
    TypedValue value = Get(object, name);
    TypedValue number = TypedValue_FromReal(0);
    JS_ToNumber(number, value);
    TypedValue_Free(value);
    return number.real;
}

std::string ScriptFixture::GetText(QBObjectBase* object, const char* name) {
    TypedValue value = Get(object, name);
    const std::string text = Text(value);
    TypedValue_Free(value);
    return text;
}

std::string ScriptFixture::CallText(const char* path, std::vector<TypedValue> args, QBObjectBase* self) {
    TypedValue value = Call(path, std::move(args), self);
    const std::string text = Text(value);
    TypedValue_Free(value);
    return text;
}

// Walks the path from the global object: "Object.keys" reads "Object" there, then "keys" on the
// result. A part that does not give an object ends the walk with null.
QBObjectBase* ScriptFixture::Lookup(const char* path) {
    QBObjectBase* at = JS_GlobalObject();
    std::stringstream parts(path);
    std::string part;
    while (at != nullptr && std::getline(parts, part, '.')) {
        if (part == "prototype") {  // the prototype slot
            // Only a slot that already exists is read; without one the lookup gives null.
            const TypedValue* slot = JS_SlotIfMade(at, 0);
            at = slot != nullptr && JS_IsObject(*slot) ? slot->obj : nullptr;
            continue;
        }
        TypedValue value = Get(at, part.c_str());
        at = JS_IsObject(value) ? value.obj : nullptr;
        TypedValue_Free(value);
    }
    return at;
}

// Frees the arguments after the call, so the caller must not use or free them again. Without a
// self the global object is passed.
TypedValue ScriptFixture::Call(const char* path, std::vector<TypedValue> args, QBObjectBase* self) {
    TypedValue result = JS_Unset();
    QBObjectBase* function = Lookup(path);
    EXPECT_NE(function, nullptr) << path;
    JS_CallFunctionObject(self != nullptr ? self : JS_GlobalObject(), result, function, static_cast<int>(args.size()),
                          args.data());
    for (TypedValue& arg : args) TypedValue_Free(arg);
    return result;
}

// A normal finish returns the string "abc", and a throw lands at the label and returns the caught
// value. The two are told apart by that text, so a body must not throw "abc" itself.
bool ScriptFixture::Throws(const std::function<void()>& body, TypedValue& thrown) {
    std::function<void()> copy = body;
    g_Body = &copy;
    // try (catch at `caught`) { jst_body() } -> 0; caught: the thrown value.
    const bool ran = Run("pushi -1\nconv.i.v\npushi @caught\nconv.i.v\ncall @@try_hook@@ 2\npopz.v\n"
                         "call jst_body 0\npopz.v\ncall @@try_unhook@@ 0\npopz.v\npush.s 1\nconv.s.v\nret.v\n"
                         "caught:\npop.v.v 0\ncall @@try_unhook@@ 0\npopz.v\ncall @@finish_catch@@ 0\npopz.v\n"
                         "push.v 0\nret.v");
    g_Body = nullptr;
    EXPECT_TRUE(ran) << error;
    // ThrownMessage passes a value it has not set, so it is reset before Assign; it stays that way
    // when nothing was thrown.
    TypedValue_Reset(thrown);
    const bool threw = !(result.Kind() == VALUE_STRING && Text(result) == "abc");
    if (threw) thrown.Assign(result);
    return threw;
}

// A thrown object gives its "message", a thrown string its own text, and anything else, such as a
// number, "(no message)".
std::string ScriptFixture::ThrownMessage(const std::function<void()>& body) {
    TypedValue thrown;
    if (!Throws(body, thrown)) return "";
    std::string message = "(no message)";
    if (JS_IsObject(thrown)) {
        TypedValue value = Get(thrown.obj, "message");
        message = Text(value);
        TypedValue_Free(value);
    } else if (TypedValue_StringText(thrown) != nullptr) {
        message = Text(thrown);
    }
    TypedValue_Free(thrown);
    return message;
}

std::string ScriptFixture::Walk(QBObjectBase* object, uint32_t mask, bool prototypes) {
    JSPropertyIterator iterator;
    JS_PropertyIterator_Init(iterator, object, mask);
    iterator.walkPrototypes = prototypes;
    std::string names;
    TypedValue name = TypedValue_Undefined();
    while (JS_PropertyIterator_Next(iterator, name)) {
        if (!names.empty()) names += " ";
        names += Text(name);
        TypedValue_Free(name);
    }
    return names;
}

}  // namespace jstest
