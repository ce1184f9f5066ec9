// Walks of the script library over nested values: joins (join, toString,
// toLocaleString, and through them the conversions, sort and concat) of arrays
// that hold themselves, hold each other or nest twenty thousand deep, and
// natives that call natives without end. An array met again while it is being
// joined gives the empty text; nested arrays are joined on the join's own
// stack; natives nest at most JS_NATIVE_CALL_DEPTH deep, past which the call
// throws a RangeError the game can catch.
#include "ScriptTestSupport.h"

#include "script/JS_Array.h"

using namespace jstest;

namespace {

class JsNestedWalks : public ScriptFixture {
protected:
    // A new Array of these values (elements with attributes 7).
    static QBObjectBase* Array(const std::vector<TypedValue>& values) {
        QBObjectBase* array = JS_ArrayCreate(static_cast<int32_t>(values.size()));
        QBObjectBase* store = JS_ElementStore(array);
        for (size_t i = 0; i < values.size(); ++i) {
            TypedValue* element = store->FindOrAllocSlot(static_cast<int32_t>(i));
            element->Assign(values[i]);
            element->flags = JS_ATTR_SCRIPT;
        }
        return array;
    }
    static void Put(QBObjectBase* object, const char* name, TypedValue value) {
        JS_Put(object, value, name, true);
        TypedValue_Free(value);
    }
    // The text of this.method(args) ("(thrown)" when it threw, "(kind N)" for another answer).
    std::string TextOf(QBObjectBase* self, const char* method, std::vector<TypedValue> args = {}) {
        TypedValue r = Call((std::string("Array.prototype.") + method).c_str(), std::move(args), self);
        std::string t = vm::VM_ThrowPending()          ? "(thrown)"
                        : r.Kind() == VALUE_STRING ? Text(r)
                                                   : "(kind " + std::to_string(r.Kind()) + ")";
        vm::VM_ClearThrow();
        TypedValue_Free(r);
        return t;
    }
    // node = [k, node] for k from 0 below depth, node starting at -1, and its text.
    static QBObjectBase* Nested(int depth, std::string* text) {
        TypedValue node = Num(-1);
        std::string reversed = "1-";
        for (int k = 0; k < depth; ++k) {
            node = JS_ObjectValue(Array({Num(k), node}));
            std::string digits = std::to_string(k);
            reversed += "," + std::string(digits.rbegin(), digits.rend());
        }
        if (text != nullptr) *text = std::string(reversed.rbegin(), reversed.rend());
        return node.obj;
    }
};

// Natives the tests hang on objects.
QBObjectBase* g_Outer = nullptr;
void JoinsTheOuterArray(TypedValue& r, CInstance*, CInstance*, int, TypedValue*) {
    TypedValue join = JS_Unset();
    JS_Get(g_JSArrayPrototype, join, "join");
    JS_CallFunctionObject(g_Outer, r, join.obj, 0, nullptr);
    TypedValue_Free(join);
}
void Drop(TypedValue value) { TypedValue_Free(value); }
void AnswersJ(TypedValue& r, CInstance*, CInstance*, int, TypedValue*) { TypedValue_SetString(r, "J"); }

TEST_F(JsNestedWalks, AnArrayMetAgainWhileItIsJoinedGivesTheEmptyText) {
    // a = [a, 7]
    QBObjectBase* a = Array({Num(0), Num(7)});
    Put(a, "0", JS_ObjectValue(a));
    EXPECT_EQ(TextOf(a, "join"), ",7");
    EXPECT_EQ(TextOf(a, "join", {Str("-")}), "-7");
    EXPECT_EQ(TextOf(a, "toString"), ",7");
    EXPECT_EQ(TextOf(a, "toLocaleString"), ",7");
    TypedValue text = JS_Unset();
    EXPECT_EQ(JS_ToString(text, JS_ObjectValue(a)), JS_DONE);
    EXPECT_EQ(Text(text), ",7");
    TypedValue_Free(text);
    // b = [1, c], c = [2, b]: each is open while the other is joined inside it.
    QBObjectBase* b = Array({Num(1), Num(0)});
    QBObjectBase* c = Array({Num(2), JS_ObjectValue(b)});
    Put(b, "1", JS_ObjectValue(c));
    EXPECT_EQ(TextOf(b, "join"), "1,2,");
    EXPECT_EQ(TextOf(c, "join", {Str(";")}), "2;1,");
    // An element whose own toString joins the array it sits in, a join called anew.
    g_Outer = Array({Num(0), Num(5)});
    QBObjectBase* joiner = JS_NewObject();
    Put(joiner, "toString", JS_ObjectValue(JS_CreateNativeFunction(JoinsTheOuterArray, 0, false)));
    Put(g_Outer, "0", JS_ObjectValue(joiner));
    EXPECT_EQ(TextOf(g_Outer, "join"), ",5");
    // Nothing stays open after a join: the same arrays join again as before.
    EXPECT_EQ(TextOf(a, "join"), ",7");
    EXPECT_EQ(TextOf(b, "join"), "1,2,");
}

TEST_F(JsNestedWalks, ArraysNestedTwentyThousandDeepAreJoinedWithoutAMachineFrameALevel) {
    // Deep enough that a machine frame a level would overrun the stack (a
    // million-deep list is played in a game by the end-to-end tests).
    constexpr int kDepth = 20000;
    std::string expected;
    QBObjectBase* deep = Nested(kDepth, &expected);
    EXPECT_EQ(TextOf(deep, "join"), expected);
    // toLocaleString the same, past the depth natives may nest.
    std::string localeText;
    QBObjectBase* localeDeep = Nested(2 * JS_NATIVE_CALL_DEPTH, &localeText);
    EXPECT_EQ(TextOf(localeDeep, "toLocaleString"), localeText);
    TypedValue text = JS_Unset();
    EXPECT_EQ(JS_ToString(text, JS_ObjectValue(deep)), JS_DONE);
    EXPECT_EQ(Text(text), expected);
    TypedValue_Free(text);
    // The default sort orders by these texts; concat spreads one level only.
    std::string shallowText;
    QBObjectBase* shallow = Nested(3, &shallowText);
    EXPECT_EQ(TextOf(shallow, "join", {Str(";")}), "2;1,0,-1");  // the outer level's separator only
    QBObjectBase* pair = Array({JS_ObjectValue(shallow), JS_ObjectValue(deep)});
    TextOf(pair, "sort");
    EXPECT_EQ(JS_ElementStore(pair)->FindOrAllocSlot(0)->obj, deep);  // "19999,..." before "2,1,0,-1"
    TypedValue joined = Call("Array.prototype.concat", {JS_ObjectValue(deep)}, shallow);
    ASSERT_TRUE(JS_IsObject(joined));
    QBObjectBase* store = JS_ElementStore(joined.obj);
    ASSERT_EQ(store->slotCount, 4);
    EXPECT_EQ(store->FindOrAllocSlot(3)->obj, JS_ElementStore(deep)->FindOrAllocSlot(1)->obj);
    // A loop a thousand long: only the array met again gives nothing.
    QBObjectBase* last = Array({Num(0)});
    QBObjectBase* first = last;
    for (int k = 1; k < 1000; ++k) first = Array({JS_ObjectValue(first)});
    Put(last, "0", JS_ObjectValue(first));
    EXPECT_EQ(TextOf(first, "join"), "");
}

// A nested array whose own join or toString is no longer the library's is
// converted by calling it, as the standard conversion does.
TEST_F(JsNestedWalks, ANestedArrayWithAJoinOrToStringOfItsOwnIsAskedForItsText) {
    QBObjectBase* ownJoin = Array({Num(1), Num(2)});
    Put(ownJoin, "join", JS_ObjectValue(JS_CreateNativeFunction(AnswersJ, 0, false)));
    QBObjectBase* ownText = Array({Num(3)});
    Put(ownText, "toString", JS_ObjectValue(JS_CreateNativeFunction(AnswersJ, 0, false)));
    QBObjectBase* noJoin = Array({Num(4)});
    Put(noJoin, "join", Num(0));
    QBObjectBase* outer = Array({JS_ObjectValue(ownJoin), JS_ObjectValue(ownText), JS_ObjectValue(noJoin),
                                 JS_ObjectValue(Array({Num(5), Num(6)}))});
    EXPECT_EQ(TextOf(outer, "join"), "J,J,[object Array],5,6");
}

TEST_F(JsNestedWalks, NativesCallingNativesStopAtAStatedDepthWithACatchableRangeError) {
    // toString is Object.prototype.toLocaleString, which calls this.toString: itself.
    QBObjectBase* looping = JS_NewObject();
    Put(looping, "toString", JS_ObjectValue(Lookup("Object.prototype.toLocaleString")));
    EXPECT_EQ(ThrownMessage([&] {
                  TypedValue text = JS_Unset();
                  JS_ToString(text, JS_ObjectValue(looping));
                  TypedValue_Free(text);
              }),
              "Maximum call stack size exceeded");
    // Inside a join: the join ends with the error, and leaves no array open.
    QBObjectBase* holder = Array({Num(1), JS_ObjectValue(looping)});
    EXPECT_EQ(ThrownMessage([&] { Drop(Call("Array.prototype.join", {}, holder)); }),
              "Maximum call stack size exceeded");
    Put(holder, "1", Num(2));
    EXPECT_EQ(TextOf(holder, "join"), "1,2");
    // call.apply(call, [call, ..., call, f]): each call calls the next with one argument fewer, the last f.
    QBObjectBase* call = Lookup("Function.prototype.call");
    ASSERT_NE(call, nullptr);
    const TypedValue last = JS_ObjectValue(Lookup("Object.prototype.toString"));
    std::vector<TypedValue> calls(60000, JS_ObjectValue(call));
    calls.back() = last;
    QBObjectBase* list = Array(calls);
    EXPECT_EQ(ThrownMessage([&] {
                  Drop(Call("Function.prototype.apply", {JS_ObjectValue(call), JS_ObjectValue(list)}, call));
              }),
              "Maximum call stack size exceeded");
    // A chain within the depth runs.
    std::vector<TypedValue> few(JS_NATIVE_CALL_DEPTH / 2, JS_ObjectValue(call));
    few.back() = last;
    EXPECT_EQ(ThrownMessage([&] {
                  Drop(Call("Function.prototype.apply", {JS_ObjectValue(call), JS_ObjectValue(Array(few))}, call));
              }),
              "");
}

}  // namespace
