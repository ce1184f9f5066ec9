// Walks of the script library over nested values: joins (join, toString,
// toLocaleString, and through them the conversions, sort and concat) of arrays
// that hold themselves, hold each other or nest twenty thousand deep, and
// natives that call natives without end. An array met again while it is being
// joined gives the empty text; nested arrays are joined on the join's own
// stack; natives nest at most JS_NATIVE_CALL_DEPTH deep, past which the call
// throws a RangeError the game can catch.
#include "ScriptTestSupport.h"

#include <random>
#include <set>

#include "script/JS_Array.h"
#include "core/Watch_Output.h"
#include "support/PeakMemory.h"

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
    // node = [node, node] `depth` times, node starting at -1: 2^depth paths
    // through depth + 1 arrays; and its text, made the same way.
    static QBObjectBase* Doubled(int depth, std::string* text) {
        TypedValue node = Num(-1);
        if (text != nullptr) *text = "-1";
        for (int k = 0; k < depth; ++k) {
            node = JS_ObjectValue(Array({node, node}));
            if (text != nullptr) *text = *text + "," + *text;
        }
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

// Arrays that share their levels: each level holds the one below twice.
// The join learns each shared array's text once and repeats it, so that it
// costs what the arrays hold, not every path through them (it kept a piece
// of every leaf before: 2^20 of them here, tens of megabytes, and 999
// levels ran without end); past the bound it stops with the bound's error
// before anything of the text is made.
TEST_F(JsNestedWalks, ArraysSharingTheirLevelsCostWhatTheyHold) {
    std::string expected;
    QBObjectBase* doubled = Doubled(20, &expected);  // 3 MiB of text
    TypedValue r = JS_Unset();
    const double peak = peak_memory::PeakAboveMiB([&] { r = Call("Array.prototype.join", {}, doubled); });
    EXPECT_EQ(r.Kind(), VALUE_STRING);
    EXPECT_TRUE(Text(r) == expected) << "the text of 20 doubled levels differs";
    TypedValue_Free(r);
    peak_memory::ExpectBelow(peak, 12, "join of 20 doubled levels");
    // The same through the conversion every built-in uses, and through toLocaleString.
    TypedValue text = JS_Unset();
    EXPECT_EQ(JS_ToString(text, JS_ObjectValue(Doubled(12, &expected))), JS_DONE);
    EXPECT_EQ(Text(text), expected);
    TypedValue_Free(text);
    EXPECT_EQ(TextOf(Doubled(12, nullptr), "toLocaleString"), expected);
    // 999 levels: past the bound (lowered to 1 MiB, as a watch's request may
    // leave it) at once, holding nothing of the text.
    QBObjectBase* deep = Doubled(999, nullptr);
    g_ErrorEvaluationFailed = false;
    Watch_OpenBytes(uint64_t(1) << 20);
    const double deepPeak = peak_memory::PeakAboveMiB([&] { r = Call("Array.prototype.join", {}, deep); });
    Watch_CloseBytes();
    EXPECT_TRUE(g_ErrorEvaluationFailed);
    g_ErrorEvaluationFailed = false;
    EXPECT_EQ(Text(r), "");
    TypedValue_Free(r);
    peak_memory::ExpectBelow(deepPeak, 2, "join of 999 doubled levels past the bound");
}

// A shared array's text is repeated only while it cannot have changed: game
// code run between two meetings (an element's toString) may write it, and
// an array whose walk met one open above it (a loop) gives another text when
// met by another path.
QBObjectBase* g_Shared = nullptr;
void WritesTheSharedArray(TypedValue& r, CInstance*, CInstance*, int, TypedValue*) {
    JS_Put(g_Shared, TypedValue_FromReal(2), "0", true);
    TypedValue_SetString(r, "x");
}

TEST_F(JsNestedWalks, ASharedArrayIsWalkedAgainWhereItsTextMayDiffer) {
    g_Shared = Array({Num(1)});
    QBObjectBase* writer = JS_NewObject();
    Put(writer, "toString", JS_ObjectValue(JS_CreateNativeFunction(WritesTheSharedArray, 0, false)));
    QBObjectBase* pair = Array({JS_ObjectValue(g_Shared), JS_ObjectValue(g_Shared)});
    QBObjectBase* around = Array({JS_ObjectValue(pair), JS_ObjectValue(writer), JS_ObjectValue(pair)});
    EXPECT_EQ(TextOf(around, "join"), "1,1,x,2,2");
    // b = [d, 1], d = [b, 2], top = [d, b]: inside d, b meets d open; alone, d meets b open.
    QBObjectBase* b = Array({Num(0), Num(1)});
    QBObjectBase* d = Array({JS_ObjectValue(b), Num(2)});
    Put(b, "0", JS_ObjectValue(d));
    QBObjectBase* top = Array({JS_ObjectValue(d), JS_ObjectValue(b), JS_ObjectValue(d), JS_ObjectValue(b)});
    EXPECT_EQ(TextOf(top, "join", {Str(";")}), ",1,2;,2,1;,1,2;,2,1");
    // An array that holds itself gives the same text wherever it is met.
    QBObjectBase* self = Array({Num(3), Num(0)});
    Put(self, "1", JS_ObjectValue(self));
    EXPECT_EQ(TextOf(Array({JS_ObjectValue(self), JS_ObjectValue(self)}), "join", {Str(";")}), "3,;3,");
}

// Joins of random graphs of arrays (numbers, arrays met again, loops and
// arrays holding themselves) against a join written out plainly: every path
// walked, an array open on the path giving the empty text.
std::string PlainJoin(QBObjectBase* array, std::set<QBObjectBase*>& open, const std::string& separator) {
    if (!open.insert(array).second) return "";
    std::string text;
    QBObjectBase* store = JS_ElementStore(array);
    for (int32_t k = 0; k < store->slotCount; ++k) {
        if (k > 0) text += separator;
        const TypedValue& element = *store->FindOrAllocSlot(k);
        text += JS_IsObject(element) ? PlainJoin(element.obj, open, ",") : std::to_string(static_cast<int>(element.real));
    }
    open.erase(array);
    return text;
}

TEST_F(JsNestedWalks, JoinsOfRandomGraphsOfArraysAreThoseOfAPlainJoin) {
    std::mt19937 random(20261218);
    for (int round = 0; round < 400; ++round) {
        const int count = 2 + static_cast<int>(random() % 8);
        std::vector<QBObjectBase*> arrays;
        for (int i = 0; i < count; ++i) arrays.push_back(JS_ArrayCreate(0));
        for (QBObjectBase* array : arrays) {
            const uint32_t elements = random() % 5;
            for (uint32_t k = 0; k < elements; ++k) {
                const TypedValue element = random() % 3 == 0 ? Num(static_cast<int>(random() % 10))
                                                              : JS_ObjectValue(arrays[random() % arrays.size()]);
                JS_ElementStore_Set(JS_ElementStore(array), k, element);
            }
        }
        for (QBObjectBase* top : arrays) {
            std::set<QBObjectBase*> open;
            ASSERT_EQ(TextOf(top, "join", {Str(";")}), PlainJoin(top, open, ";")) << "round " << round;
        }
    }
}

// The default sort orders by texts: an object whose text calls no game code
// (an Array of numbers, texts and such arrays) has its text made once for the
// sort, however many places hold it and however often they are compared (it
// was made twice at every comparison). The bytes of the texts made are what a
// watch's request counts.
void AnswersTheLastWord(TypedValue& r, CInstance*, CInstance*, int, TypedValue*) { TypedValue_SetString(r, "~"); }

TEST_F(JsNestedWalks, TheDefaultSortMakesEachArraysTextOnce) {
    std::string text;
    QBObjectBase* shared = Doubled(14, &text);  // 48 KiB of text
    std::vector<TypedValue> values;
    for (int i = 0; i < 200; ++i) values.push_back(i % 2 == 0 ? JS_ObjectValue(shared) : Num(i % 10));
    QBObjectBase* many = Array(values);
    Watch_OpenBytes(uint64_t(1) << 40);
    TextOf(many, "sort");
    const uint64_t made = Watch_CloseBytes();
    EXPECT_LT(made, 2 * text.size()) << "bytes of texts made by the sort";
    // "-1,-1,..." sorts before every digit.
    QBObjectBase* store = JS_ElementStore(many);
    EXPECT_EQ(store->FindOrAllocSlot(0)->obj, shared);
    EXPECT_EQ(store->FindOrAllocSlot(99)->obj, shared);
    EXPECT_EQ(store->FindOrAllocSlot(100)->real, 1);
    EXPECT_EQ(store->FindOrAllocSlot(199)->real, 9);
    // Arrays, numbers and texts together: the order of their texts.
    TypedValue one = Str("1");
    QBObjectBase* mixed = Array({JS_ObjectValue(Array({Num(2), Num(1)})), JS_ObjectValue(Array({Num(10)})), Num(3), one,
                                 TypedValue_Undefined(), JS_ObjectValue(Array({Num(1), Num(0)}))});
    TypedValue_Free(one);  // the array holds its own
    TextOf(mixed, "sort");
    EXPECT_EQ(TextOf(mixed, "join", {Str(";")}), "1;1,0;10;2,1;3;");
    // An element whose text calls game code is converted at each comparison, as before.
    QBObjectBase* own = Array({Num(5)});
    Put(own, "toString", JS_ObjectValue(JS_CreateNativeFunction(AnswersTheLastWord, 0, false)));
    QBObjectBase* withOwn = Array({JS_ObjectValue(own), JS_ObjectValue(shared), Num(4)});
    TextOf(withOwn, "sort");
    EXPECT_EQ(JS_ElementStore(withOwn)->FindOrAllocSlot(0)->obj, shared);
    EXPECT_EQ(JS_ElementStore(withOwn)->FindOrAllocSlot(1)->real, 4);
    EXPECT_EQ(JS_ElementStore(withOwn)->FindOrAllocSlot(2)->obj, own);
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
