// The object model: property order, descriptors and the internal methods,
// with the places where this runner deliberately answers otherwise than the
// scripting standard (the standard's answer is in the comment beside them).
#include "ScriptTestSupport.h"

#include "core/Common_Hash.h"
#include "world/Instance_Base.h"

using namespace jstest;

namespace {

class ScriptObjects : public ScriptFixture {};

TypedValue WithFlags(TypedValue v, uint32_t flags) {
    v.flags = flags;
    return v;
}

void Define(QBObjectBase* object, const char* name, TypedValue value, uint32_t flags) {
    TypedValue v = WithFlags(value, flags);
    ASSERT_EQ(JS_DefineOwnProperty(object, name, v, false), 1) << name;
    TypedValue_Free(v);
}

TEST_F(ScriptObjects, PropertiesEnumerateByBucketNewestFirstWithinABucket) {
    QBObjectBase* object = JS_NewObject();
    for (const char* name : {"b", "a", "c"}) Define(object, name, Num(1), JS_ATTR_SCRIPT);
    EXPECT_EQ(Walk(object, JS_ENUMERABLE), "b c a");  // insertion order would be b a c
    // Two names of one bucket: the one added later comes first.
    std::string first, second;
    for (int i = 0; second.empty(); ++i) {
        const std::string name = "k" + std::to_string(i);
        if (first.empty()) first = name;
        else if ((CRC32_String(name.c_str()) & 63) == (CRC32_String(first.c_str()) & 63)) second = name;
    }
    QBObjectBase* pair = JS_NewObject();
    Define(pair, first.c_str(), Num(1), JS_ATTR_SCRIPT);
    Define(pair, second.c_str(), Num(2), JS_ATTR_SCRIPT);
    EXPECT_EQ(Walk(pair, JS_ENUMERABLE), second + " " + first);
}

TEST_F(ScriptObjects, IteratorMasksInternalNamesAndShadowedPrototypeProperties) {
    QBObjectBase* proto = JS_NewObject();
    Define(proto, "shared", Num(1), JS_ATTR_SCRIPT);
    Define(proto, "inherited", Num(2), JS_ATTR_SCRIPT);
    Define(proto, "hidden", Num(3), JS_ATTR_METHOD);
    QBObjectBase* object = JS_NewObject();
    object->AddObject("[[Prototype]]", proto, JS_ATTR_FIXED);
    Define(object, "shared", Num(4), JS_ATTR_SCRIPT);
    Define(object, "method", Num(5), JS_ATTR_METHOD);
    EXPECT_EQ(Walk(object, JS_ENUMERABLE), "shared");
    EXPECT_NE(Walk(object, 0).find("method"), std::string::npos);
    EXPECT_EQ(Walk(object, 0).find("[["), std::string::npos);
    // For-in: own first, then the inherited one the object lacks; "shared" once.
    EXPECT_EQ(Walk(object, JS_ENUMERABLE, true), "shared inherited");
}

TEST_F(ScriptObjects, ArrayElementsComeBeforeNamedProperties) {
    TypedValue made = JS_Unset();
    TypedValue elements[3] = {Num(10), Num(20), Num(30)};
    int32_t id;
    ASSERT_TRUE(Function_Find("@@NewArray@@", &id));
    TBuiltinFunction newArray = nullptr;
    const char* name;
    int32_t count;
    uint8_t flag;
    Function_GetInfo(id, &name, &newArray, &count, &flag);
    newArray(made, nullptr, nullptr, 3, elements);
    ASSERT_TRUE(JS_IsObject(made));
    Define(made.obj, "x", Num(1), JS_ATTR_SCRIPT);
    EXPECT_EQ(Walk(made.obj, JS_ENUMERABLE), "0 1 2 x");
    // The empty name addresses element 0.
    EXPECT_EQ(GetNumber(made.obj, ""), 10);
    // Deleting past the end is refused; inside, the element becomes undefined and stays counted.
    TypedValue deleted = JS_Unset();
    JS_Delete(made.obj, deleted, "7", false);
    EXPECT_EQ(deleted.real, 0.0);
    JS_Delete(made.obj, deleted, "1", false);
    EXPECT_EQ(deleted.real, 1.0);
    EXPECT_EQ(JS_ElementCount(made.obj), 3);
    TypedValue gone = Get(made.obj, "1");
    EXPECT_EQ(gone.Kind(), VALUE_UNDEFINED);
}

TEST_F(ScriptObjects, GettersRunInsideLookupsAndSeeTheObjectThatHoldsThem) {
    static QBObjectBase* seen = nullptr;
    JSNative getter = [](TypedValue& result, CInstance* self, CInstance*, int, TypedValue*) {
        seen = JS_This(self);
        result = Num(5);
    };
    QBObjectBase* proto = JS_NewObject();
    TypedValue accessor = JS_ObjectValue(JS_CreateNativeAccessor(getter, nullptr));
    Define(proto, "five", accessor, JS_ATTR_SCRIPT);
    TypedValue own = JS_Unset();
    JS_GetOwnProperty(proto, own, "five");
    EXPECT_EQ(own.real, 5);  // the getter's answer, not the accessor (the standard gives the accessor)
    QBObjectBase* child = JS_NewObject();
    child->AddObject("[[Prototype]]", proto, JS_ATTR_FIXED);
    EXPECT_EQ(GetNumber(child, "five"), 5);
    EXPECT_EQ(seen, proto);  // the standard runs it with the child as this
    // No setter: the property cannot be written.
    EXPECT_FALSE(JS_CanPut(proto, "five"));
}

TEST_F(ScriptObjects, DefineOwnPropertyRulesOfThisRunner) {
    // No "[[Extensible]]" anywhere on the chain: defining is refused
    // although the add operations take it.
    QBObjectBase* bare = JS_NewBareObject();
    TypedValue one = WithFlags(Num(1), JS_ATTR_SCRIPT);
    EXPECT_EQ(JS_Object_DefineOwnProperty(bare, "x", one, false), 0);
    bare->AddDouble("x", 1, JS_ATTR_SCRIPT);
    ASSERT_NE(JS_OwnNode(bare, "x"), nullptr);
    EXPECT_EQ(JS_OwnNode(bare, "x")->real, 1);

    QBObjectBase* object = JS_NewObject();
    Define(object, "n", Num(3), 0);
    EXPECT_EQ(JS_DefineOwnProperty(object, "n", Num(3), false), 1);      // same number: done
    EXPECT_EQ(JS_DefineOwnProperty(object, "n", Num(4), true), 2);       // another: refused, the caller throws
    Define(object, "b", TypedValue_FromBool(true), 0);
    EXPECT_EQ(JS_DefineOwnProperty(object, "b", TypedValue_FromBool(true), false), 0);  // the standard: done
    // An own property holding undefined counts as absent for [[CanPut]]: a
    // read-only one is written (the object is extensible).
    QBObjectBase* child = JS_NewObject();
    Define(child, "ro", TypedValue_Undefined(), 0);
    EXPECT_TRUE(JS_CanPut(child, "ro"));  // the standard: false (own read-only property)
}

TEST_F(ScriptObjects, AttributeOnlyDescriptorsAndRedefinedAccessorsAreLegal) {
    QBObjectBase* object = JS_NewObject();
    Define(object, "v", Num(7), JS_ATTR_SCRIPT);
    // { enumerable: false } on a data property: the value stays, the attributes change.
    EXPECT_EQ(JS_DefineOwnProperty(object, "v", WithFlags(TypedValue_Undefined(), JS_CONFIGURABLE | JS_WRITABLE), true), 1);
    EXPECT_FALSE(g_ErrorEvaluationFailed);
    TypedValue own = JS_Unset();
    JS_GetOwnProperty(object, own, "v");
    EXPECT_EQ(own.real, 7);
    EXPECT_EQ(own.flags, JS_CONFIGURABLE | JS_WRITABLE);
    // An accessor replaced by another, then by a value.
    JSNative a = [](TypedValue& r, CInstance*, CInstance*, int, TypedValue*) { r = Num(1); };
    JSNative b = [](TypedValue& r, CInstance*, CInstance*, int, TypedValue*) { r = Num(2); };
    Define(object, "g", JS_ObjectValue(JS_CreateNativeAccessor(a, nullptr)), JS_ATTR_SCRIPT);
    Define(object, "g", JS_ObjectValue(JS_CreateNativeAccessor(b, nullptr)), JS_ATTR_SCRIPT);
    EXPECT_EQ(GetNumber(object, "g"), 2);
    Define(object, "g", Num(3), JS_ATTR_SCRIPT);
    EXPECT_EQ(GetNumber(object, "g"), 3);
    EXPECT_FALSE(g_ErrorEvaluationFailed);
    // A fixed accessor keeps its getter.
    Define(object, "fixed", JS_ObjectValue(JS_CreateNativeAccessor(a, nullptr)), 0);
    EXPECT_EQ(JS_DefineOwnProperty(object, "fixed", JS_ObjectValue(JS_CreateNativeAccessor(b, nullptr)), false), 0);
    EXPECT_EQ(GetNumber(object, "fixed"), 1);
}

TEST_F(ScriptObjects, DeletingAFixedPropertyWithTheThrowFlagThrowsATypeError) {
    QBObjectBase* object = JS_NewObject();
    Define(object, "fixed", Num(1), JS_WRITABLE);
    TypedValue deleted = JS_Unset();
    EXPECT_EQ(ThrownMessage([&] { JS_Delete(object, deleted, "fixed", true); }),
              "Trying to delete a non-configurable variable in a strict mode script.");
    EXPECT_EQ(deleted.real, 0.0);
    JS_Delete(object, deleted, "fixed", false);
    EXPECT_EQ(deleted.real, 0.0);
    EXPECT_EQ(GetNumber(object, "fixed"), 1);
}

TEST_F(ScriptObjects, DescriptorsConvertBothWays) {
    // A getter beside a value is malformed.
    QBObjectBase* mixed = JS_NewObject();
    Define(mixed, "value", Num(1), JS_ATTR_SCRIPT);
    Define(mixed, "get", JS_ObjectValue(Lookup("Object.keys")), JS_ATTR_SCRIPT);
    TypedValue descriptor = JS_Unset();
    EXPECT_EQ(JS_ToPropertyDescriptor(descriptor, JS_ObjectValue(mixed)), JS_FAILED);
    EXPECT_EQ(JS_ToPropertyDescriptor(descriptor, Num(1)), JS_FAILED);
    // An accessor record without a setter reads "set" as undefined.
    JSNative g = [](TypedValue& r, CInstance*, CInstance*, int, TypedValue*) { r = Num(1); };
    TypedValue record = JS_ObjectValue(JS_CreateNativeAccessor(g, nullptr));
    TypedValue out = JS_Unset();
    JS_FromPropertyDescriptor(out, record);
    ASSERT_TRUE(JS_IsObject(out));
    TypedValue set = Get(out.obj, "set");
    EXPECT_EQ(set.Kind(), VALUE_UNDEFINED);
    TypedValue get = Get(out.obj, "get");
    EXPECT_TRUE(JS_IsCallable(get));
}

TEST_F(ScriptObjects, ALoopingPrototypeChainEndsEveryWalk) {
    QBObjectBase* a = JS_NewBareObject();
    QBObjectBase* b = JS_NewBareObject();
    a->AddObject("[[Prototype]]", b, 0);
    b->AddObject("[[Prototype]]", a, 0);
    a->AddDouble("x", 1, JS_ATTR_SCRIPT);
    TypedValue missing = Get(a, "nothing");
    EXPECT_EQ(missing.Kind(), VALUE_UNSET);
    EXPECT_EQ(Walk(a, JS_ENUMERABLE, true), "x");
    EXPECT_TRUE(a->IsExtensible());
    EXPECT_EQ(JS_HasInstance(JS_NewObject(), JS_ObjectValue(a)), 2);
}

TEST_F(ScriptObjects, AThrowingGetterLeavesTheExceptionPending) {
    QBObjectBase* object = JS_NewObject();
    JSNative boom = [](TypedValue&, CInstance*, CInstance*, int, TypedValue*) { JS_ThrowRangeError("getter failed"); };
    Define(object, "bad", JS_ObjectValue(JS_CreateNativeAccessor(boom, nullptr)), JS_ATTR_SCRIPT);
    EXPECT_EQ(ThrownMessage([&] {
                  TypedValue value = Get(object, "bad");
                  EXPECT_TRUE(JS_ExceptionPending());
                  TypedValue_Free(value);
              }),
              "getter failed");
}

TEST_F(ScriptObjects, ArgumentsObjectsCountTheFunctionsLength) {
    QBObjectBase* function = JS_CreateNativeFunction(JS_EmptyNative, 3, false);
    TypedValue argument = Num(9);
    TypedValue made = JS_Unset();
    JS_CreateArgumentsObject(made, function, 1, &argument, false);
    ASSERT_TRUE(JS_IsObject(made));
    EXPECT_EQ(GetNumber(made.obj, "length"), 1);
    EXPECT_EQ(JS_ElementCount(made.obj), 3);
    EXPECT_EQ(GetNumber(made.obj, ""), 9);
    TypedValue last = Get(made.obj, "2");
    EXPECT_EQ(last.Kind(), VALUE_UNDEFINED);
    TypedValue callee = Get(made.obj, "callee");
    EXPECT_EQ(callee.obj, function);
    // A length the script sets beyond reason makes no huge store.
    function->AddDouble("length", 1e12, JS_ATTR_FIXED);
    JS_CreateArgumentsObject(made, function, 1, &argument, false);
    EXPECT_LE(JS_ElementCount(made.obj), 65535);
}

}  // namespace
