// Array objects of the script library: length, join, the generic methods,
// sort and the callback methods. Where the runner deliberately answers
// otherwise than the scripting standard, the standard's answer is in the
// comment beside the case.
#include "ScriptTestSupport.h"

#include "script/JS_Array.h"
#include "world/Variable_List.h"

using namespace jstest;

namespace {

class JsArrays : public ScriptFixture {
protected:
    // An Array of these values (elements with attributes 7).
    QBObjectBase* Make(std::vector<TypedValue> values) {
        TypedValue made = values.size() == 1 ? Call("Array", {Num(0)}) : Call("Array", values);
        EXPECT_TRUE(JS_IsObject(made));
        if (values.size() == 1) Put(made.obj, "0", values[0]);
        return made.obj;
    }
    void Put(QBObjectBase* object, const char* name, TypedValue value) {
        JS_Put(object, value, name, true);
        TypedValue_Free(value);
    }
    // The text of this.method(args).
    std::string TextOf(QBObjectBase* array, const char* method, std::vector<TypedValue> args = {}) {
        TypedValue r = Call((std::string("Array.prototype.") + method).c_str(), std::move(args), array);
        std::string t = JS_IsObject(r) ? "(object)" : Text(r);
        TypedValue_Free(r);
        return t;
    }
    std::string Join(QBObjectBase* array) { return TextOf(array, "join"); }
    double Length(QBObjectBase* array) { return GetNumber(array, "length"); }
    uint32_t KindAt(QBObjectBase* array, int32_t index) {
        QBObjectBase* store = JS_ElementStore(array);
        return index < store->slotCount ? store->FindOrAllocSlot(index)->Kind() : VALUE_UNSET;
    }
    QBObjectBase* Native(TBuiltinFunction f, int32_t length = 2) { return JS_CreateNativeFunction(f, length, false); }
    // A script function object over the script of this index (AddScript's order).
    TypedValue ScriptFunction(int32_t scriptIndex) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find("@@script_ref@@", &id));
        const char* name;
        TBuiltinFunction f = nullptr;
        int32_t count;
        uint8_t flag;
        Function_GetInfo(id, &name, &f, &count, &flag);
        TypedValue result = TypedValue_Undefined();
        TypedValue arg = Num(FUNCTION_ID_SCRIPT_BASE + scriptIndex);
        f(result, nullptr, nullptr, 1, &arg);
        return result;
    }
};

// Natives that scripts would pass as callbacks.
QBObjectBase* g_Victim = nullptr;
int g_Calls = 0;

void NumericOrder(TypedValue& r, CInstance*, CInstance*, int, TypedValue* a) { ++g_Calls; Builtin_SetReal(r, a[0].real - a[1].real); }
void Half(TypedValue& r, CInstance*, CInstance*, int, TypedValue*) { ++g_Calls; Builtin_SetReal(r, 0.5); }
void Throwing(TypedValue&, CInstance*, CInstance*, int, TypedValue*) { ++g_Calls; JS_ThrowTypeError("callback threw"); }
// Empties the array under the method that calls it.
void Emptying(TypedValue& r, CInstance*, CInstance*, int, TypedValue*) {
    ++g_Calls;
    TypedValue zero = TypedValue_FromReal(0);
    JS_Put(g_Victim, zero, "length", false);
    Builtin_SetReal(r, -1);
}
void Double(TypedValue& r, CInstance*, CInstance*, int, TypedValue* a) { ++g_Calls; Builtin_SetReal(r, a[0].real * 2); }
void Sum(TypedValue& r, CInstance*, CInstance*, int, TypedValue* a) { ++g_Calls; Builtin_SetReal(r, a[0].real + a[1].real); }
void IsEven(TypedValue& r, CInstance*, CInstance*, int, TypedValue* a) {
    ++g_Calls;
    r = TypedValue_FromBool(static_cast<int64_t>(a[0].real) % 2 == 0);
}

TEST_F(JsArrays, ConstructorCountsAndHugeLengths) {
    QBObjectBase* three = Call("Array", {Num(3)}).obj;
    EXPECT_EQ(Length(three), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(KindAt(three, i), VALUE_UNSET);
    TypedValue one = Call("Array", {Str("3")});
    EXPECT_EQ(Length(one.obj), 1);
    EXPECT_EQ(Join(one.obj), "3");
    struct Case { double count; const char* message; };
    const Case refused[] = {
        {3.5, "NoMessage"}, {-1, "NoMessage"}, {4294967296.0, "NoMessage"},
        // A length no store can hold is a script exception, not an allocation that ends the process.
        {4294967295.0, "Unable to resize array"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(ThrownMessage([&] { TypedValue r = Call("Array", {Num(c.count)}); TypedValue_Free(r); }), c.message)
            << c.count;
}

TEST_F(JsArrays, LengthFollowsWritesAndTheSetter) {
    QBObjectBase* array = Call("Array", {}).obj;
    Put(array, "10", Str("x"));
    EXPECT_EQ(Length(array), 11);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(KindAt(array, i), VALUE_UNDEFINED) << i;

    QBObjectBase* five = Make({Num(1), Num(2), Num(3), Num(4), Num(5)});
    Put(five, "length", Num(2));
    EXPECT_EQ(Length(five), 2);
    Put(five, "length", Num(4));
    EXPECT_EQ(Length(five), 4);
    EXPECT_EQ(KindAt(five, 2), VALUE_UNDEFINED);
    EXPECT_EQ(KindAt(five, 3), VALUE_UNDEFINED);
    EXPECT_EQ(Join(five), "1,2,,");
    // A length past what a store can hold throws and leaves the array as it was.
    EXPECT_EQ(ThrownMessage([&] { Put(five, "length", Num(4294967295.0)); }), "Unable to resize array");
    EXPECT_EQ(Length(five), 4);
    EXPECT_EQ(ThrownMessage([&] { Put(array, "4294967295", Num(1)); }), "Unable to resize array");
    // Defining "length" as data sets the length and keeps the accessor.
    TypedValue two = Num(2);
    EXPECT_EQ(JS_DefineOwnProperty(five, "length", two, false), 1);
    EXPECT_EQ(Length(five), 2);
    Put(five, "5", Num(6));
    EXPECT_EQ(Length(five), 6);
    // Any object may claim a length of 2^32 - 1: a method that walks every index refuses it at once.
    QBObjectBase* claims = JS_NewObject();
    Put(claims, "length", Num(4294967295.0));
    EXPECT_EQ(ThrownMessage([&] { TextOf(claims, "join"); }), "Unable to resize array");
    EXPECT_EQ(ThrownMessage([&] { TextOf(claims, "reverse"); }), "Unable to resize array");
}

// Element writes by value: appends, writes over numbers and over texts (the
// old text is released, the new one kept), past the end, and keys that are
// not element indices (they become properties; the elements stay).
TEST_F(JsArrays, ElementWritesOverEveryKindOfSlot) {
    QBObjectBase* array = Make({Num(1), Str("two"), Num(3)});
    const TypedValue self = JS_ObjectValue(array);
    struct Write {
        TypedValue key, value;
    };
    const std::vector<Write> writes = {
        {Num(3), Num(4)},         // append a number
        {Num(1), Num(20)},        // a number over a text
        {Num(0), Str("one")},     // a text over a number
        {Num(0), Str("uno")},     // a text over a text
        {Num(4), Str("five")},    // append a text
        {Num(7), Num(8)},         // past the end: 5 and 6 read undefined
        {Num(1.5), Num(99)},      // not an index: a property
        {Num(-1), Num(98)},       // not an index: a property
    };
    for (const Write& w : writes) {
        JS_Array_SetElement(self, w.key, w.value);
        TypedValue key = w.key, value = w.value;
        TypedValue_Free(key);
        TypedValue_Free(value);
    }
    EXPECT_EQ(Join(array), "uno,20,3,4,five,,,8");
    EXPECT_EQ(Length(array), 8);
    EXPECT_EQ(KindAt(array, 5), VALUE_UNDEFINED);
    EXPECT_EQ(KindAt(array, 6), VALUE_UNDEFINED);
    // The other keys are kept by value on the element store.
    CVariableList* kept = JS_ElementStore(array)->properties;
    ASSERT_NE(kept, nullptr);
    for (const auto& [key, value] : {std::pair{1.5, 99.0}, std::pair{-1.0, 98.0}}) {
        const SVariableNode* node = kept->FindByValue(Num(key));
        ASSERT_NE(node, nullptr) << key;
        EXPECT_EQ(node->value.real, value) << key;
    }
}

TEST_F(JsArrays, JoinSkipsTheSeparatorAfterAnAbsentElement) {
    QBObjectBase* holed = Call("Array", {Num(3)}).obj;
    Put(holed, "0", Str("a"));
    Put(holed, "2", Str("c"));
    EXPECT_EQ(Join(holed), "ac");  // the standard gives "a,,c"
    Put(holed, "1", TypedValue_Undefined());
    EXPECT_EQ(Join(holed), "a,,c");
    QBObjectBase* mixed = Make({Num(1), JS_Null(), Num(2.5), Str("Привет")});
    EXPECT_EQ(Join(mixed), "1,,2.5,Привет");
    EXPECT_EQ(TextOf(mixed, "join", {Str(" - ")}), "1 -  - 2.5 - Привет");
    EXPECT_EQ(TextOf(mixed, "join", {TypedValue_Undefined()}), "1undefinedundefined2.5undefinedПривет");
    EXPECT_EQ(TextOf(mixed, "toString"), "1,,2.5,Привет");
    EXPECT_EQ(Join(Call("Array", {}).obj), "");
}

TEST_F(JsArrays, GenericMethods) {
    QBObjectBase* a = Make({Num(1), Num(2)});
    TypedValue joined = Call("Array.prototype.concat", {Num(3)}, a);
    ASSERT_TRUE(JS_IsObject(joined));
    EXPECT_EQ(Length(joined.obj), 3);
    EXPECT_EQ(JS_ElementStore(joined.obj)->FindOrAllocSlot(2)->Kind(), VALUE_STRING);  // the text 3

    QBObjectBase* list = Make({Num(1), Num(2), Num(3)});
    TypedValue pushed = Call("Array.prototype.push", {Num(4), Num(5)}, list);
    EXPECT_EQ(pushed.real, 5);
    TypedValue popped = Call("Array.prototype.pop", {}, list);
    EXPECT_EQ(popped.real, 5);
    TypedValue shifted = Call("Array.prototype.shift", {}, list);
    EXPECT_EQ(shifted.real, 1);
    EXPECT_EQ(Join(list), "2,3,4");
    TextOf(list, "reverse");
    EXPECT_EQ(Join(list), "4,3,2");
    EXPECT_EQ(Join(Call("Array.prototype.slice", {Num(-2)}, list).obj), "3,2");
    EXPECT_EQ(Join(Call("Array.prototype.slice", {Num(0), Num(1)}, list).obj), "4");
    TypedValue removed = Call("Array.prototype.splice", {Num(1), Num(1), Str("a"), Str("b")}, list);
    EXPECT_EQ(Join(removed.obj), "3");
    EXPECT_EQ(Join(list), "4,a,b,2");
    TypedValue empty = Call("Array.prototype.pop", {}, Call("Array", {}).obj);
    EXPECT_EQ(empty.Kind(), VALUE_UNDEFINED);
    // Elements written by scripts are enumerable (the original wrote them hidden from for-in).
    EXPECT_EQ(Walk(list, JS_ENUMERABLE), "0 1 2 3");
}

TEST_F(JsArrays, SortOrders) {
    QBObjectBase* numbers = Make({Num(10), Num(9), Num(1)});
    TextOf(numbers, "sort");
    EXPECT_EQ(TextOf(numbers, "join", {Str(", ")}), "1, 10, 9");  // text order
    TextOf(numbers, "sort", {JS_ObjectValue(Native(NumericOrder))});
    EXPECT_EQ(Join(numbers), "1,9,10");
    EXPECT_EQ(ThrownMessage([&] { TextOf(numbers, "sort", {TypedValue_Undefined()}); }),
              "Could not call comparison function from Array.prototype.sort");

    // An absent element sorts as the text [[unknown]], before "a"; undefined goes last.
    QBObjectBase* holed = Call("Array", {Num(3)}).obj;
    Put(holed, "1", Str("a"));
    Put(holed, "2", TypedValue_Undefined());
    TextOf(holed, "sort");
    EXPECT_EQ(KindAt(holed, 0), VALUE_UNSET);
    EXPECT_EQ(KindAt(holed, 2), VALUE_UNDEFINED);

    // 0.5 counts as equal: a comparison that always answers it moves nothing by itself.
    QBObjectBase* same = Make({Num(3), Num(1), Num(2)});
    TextOf(same, "sort", {JS_ObjectValue(Native(Half))});
    EXPECT_EQ(Join(same), "1,3,2");  // only the quicksort's pivot swaps
}

TEST_F(JsArrays, SortSurvivesComparisonsThatThrowOrEmptyTheArray) {
    QBObjectBase* array = Make({Num(3), Num(1), Num(2), Num(5), Num(4)});
    g_Calls = 0;
    EXPECT_EQ(ThrownMessage([&] { TextOf(array, "sort", {JS_ObjectValue(Native(Throwing))}); }), "callback threw");
    EXPECT_EQ(g_Calls, 1);  // the first abort stops the whole sort
    EXPECT_EQ(Length(array), 5);

    g_Victim = array;
    TextOf(array, "sort", {JS_ObjectValue(Native(Emptying))});
    EXPECT_EQ(Length(array), 0);
    g_Victim = nullptr;
}

TEST_F(JsArrays, ScriptFunctionsAsComparisonAndCallback) {
    // script 0: argument 0 - argument 1; script 1: throws "xyz".
    AddScript("pushi 0\nconv.i.v\ncall vmt_arg 1\npushi 1\nconv.i.v\ncall vmt_arg 1\nsub.v.v\nret.v");
    AddScript("push.s 2\nconv.s.v\ncall @@throw@@ 1\npopz.v\npushi 0\nconv.i.v\nret.v");
    QBObjectBase* array = Make({Num(3), Num(10), Num(1), Num(2)});
    TextOf(array, "sort", {ScriptFunction(0)});
    EXPECT_EQ(Join(array), "1,2,3,10");
    EXPECT_EQ(ThrownMessage([&] { TextOf(array, "sort", {ScriptFunction(1)}); }), "xyz");
    // The sort stopped at its first comparison: only the pivot's move to the front was made.
    EXPECT_EQ(Join(array), "2,1,3,10");
    EXPECT_EQ(ThrownMessage([&] { Call("Array.prototype.forEach", {ScriptFunction(1)}, array); }), "xyz");
}

TEST_F(JsArrays, CallbackMethods) {
    QBObjectBase* empty = Call("Array", {}).obj;
    TypedValue every = Call("Array.prototype.every", {JS_ObjectValue(Native(IsEven))}, empty);
    TypedValue some = Call("Array.prototype.some", {JS_ObjectValue(Native(IsEven))}, empty);
    EXPECT_EQ(every.Kind(), VALUE_BOOL);
    EXPECT_EQ(every.real, 1.0);
    EXPECT_EQ(some.real, 0.0);

    QBObjectBase* holed = Call("Array", {Num(4)}).obj;
    for (const char* i : {"0", "1", "3"}) Put(holed, i, Num(std::atof(i) + 1));
    TypedValue mapped = Call("Array.prototype.map", {JS_ObjectValue(Native(Double))}, holed);
    EXPECT_EQ(Length(mapped.obj), 4);
    EXPECT_EQ(KindAt(mapped.obj, 2), VALUE_UNSET);
    EXPECT_EQ(Join(mapped.obj), "2,48");  // the absent element drops the separator after it
    TypedValue filtered = Call("Array.prototype.filter", {JS_ObjectValue(Native(IsEven))}, holed);
    EXPECT_EQ(Join(filtered.obj), "2,4");
    TypedValue total = Call("Array.prototype.reduce", {JS_ObjectValue(Native(Sum)), Num(100)}, holed);
    EXPECT_EQ(total.real, 107);
    TypedValue totalRight = Call("Array.prototype.reduceRight", {JS_ObjectValue(Native(Sum))}, holed);
    EXPECT_EQ(totalRight.real, 7);

    g_Calls = 0;
    TypedValue nothing = Call("Array.prototype.reduce", {JS_ObjectValue(Native(Sum))}, empty);
    EXPECT_EQ(nothing.Kind(), VALUE_UNSET);
    TypedValue single = Call("Array.prototype.reduce", {JS_ObjectValue(Native(Sum))}, Make({Num(7)}));
    EXPECT_EQ(single.real, 7);
    EXPECT_EQ(g_Calls, 0);

    EXPECT_EQ(ThrownMessage([&] { Call("Array.prototype.forEach", {Num(1)}, holed); }),
              "Could not call comparison function from Array.prototype.forEach");
    EXPECT_EQ(ThrownMessage([&] { Call("Array.prototype.map", {JS_ObjectValue(Native(Throwing))}, holed); }),
              "callback threw");
    // A callback that empties the array: the walk ends without reading past the store.
    g_Victim = holed;
    g_Calls = 0;
    Call("Array.prototype.forEach", {JS_ObjectValue(Native(Emptying))}, holed);
    EXPECT_EQ(g_Calls, 1);
    g_Victim = nullptr;
}

TEST_F(JsArrays, SearchesAndUnshift) {
    QBObjectBase* array = Make({Num(1), Str("a"), Num(1), TypedValue_FromInt32(5)});
    struct Case { const char* method; std::vector<TypedValue> args; double index; };
    const Case cases[] = {
        {"indexOf", {Num(1)}, 0}, {"indexOf", {Num(1), Num(1)}, 2}, {"indexOf", {Num(1), Num(-1)}, -1},
        {"lastIndexOf", {Num(1)}, 2}, {"lastIndexOf", {Num(1), Num(99)}, 2}, {"lastIndexOf", {Num(1), Num(-1)}, -1},
        {"indexOf", {Str("a")}, 1},
        {"indexOf", {TypedValue_FromInt32(5)}, -1},  // int32 values are never strictly equal (the standard: 3)
    };
    for (const Case& c : cases) {
        TypedValue r = Call((std::string("Array.prototype.") + c.method).c_str(), c.args, array);
        EXPECT_EQ(r.real, c.index) << c.method;
    }
    TypedValue count = Call("Array.prototype.unshift", {}, array);
    EXPECT_EQ(count.real, 4);
    count = Call("Array.prototype.unshift", {Str("x"), Str("y")}, array);
    EXPECT_EQ(count.real, 6);
    EXPECT_EQ(Join(array), "x,y,1,a,1,5");
}

}  // namespace
