// Functions made inside a call keep that call's variables: reads and writes
// of an enclosing call's locals (the variable scope -12) and arguments (the
// argument scope -13) after that call returned, shared between the call and
// its functions while it runs, kept alive by the collector through every
// scope link.
#include "ScriptTestSupport.h"
#include "vm/ObjectGC.h"
#include "world/Instance_Base.h"

namespace {

using namespace jstest;

// "call @@script_ref@@" of script K: the script function value on top.
std::string FunctionOf(int32_t script) {
    return "push.i " + std::to_string(FUNCTION_ID_SCRIPT_BASE + script) + "\nconv.i.v\ncall @@script_ref@@ 1\n";
}

class ScriptClosure : public ScriptFixture {
protected:
    // Calls a function value from outside the interpreter, with the global object as this.
    TypedValue CallFunction(const TypedValue& function, std::vector<TypedValue> args = {}) {
        EXPECT_TRUE(JS_IsObject(function));
        TypedValue answer = JS_Unset();
        if (!JS_IsObject(function)) return answer;
        EXPECT_EQ(JS_CallFunctionObject(JS_GlobalObject(), answer, function.obj, static_cast<int>(args.size()),
                                        args.data()),
                  JS_DONE);
        for (TypedValue& arg : args) TypedValue_Free(arg);
        return answer;
    }
    double CallNumber(const TypedValue& function) {
        TypedValue answer = CallFunction(function);
        const double number = answer.Kind() == VALUE_REAL ? answer.real : -1e9;
        TypedValue_Free(answer);
        return number;
    }
    // The variable object a function was made in ("[[Scope]]").
    static QBObjectBase* ScopeOf(const TypedValue& function) {
        const TypedValue* scope = JS_IsObject(function) ? JS_RawOwnProperty(function.obj, "[[Scope]]") : nullptr;
        return scope != nullptr && JS_IsObject(*scope) ? scope->obj : nullptr;
    }
};

TEST_F(ScriptClosure, AFunctionReadsAndWritesItsMakersLocalAfterTheMakerReturned) {
    // script 0: n = n + 1; return n (n: slot 1 of the call it was made in).
    AddScript("push.v -12 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v -12 1\npush.v -12 1\nret.v");
    // script 1: n = 10; f = <script 0>; n = 20 (after f was made: f sees it); return f.
    AddScript(("pushi 10\nconv.i.v\npop.v.v 1\n" + FunctionOf(0) +
               "pop.v.v 2\npushi 20\nconv.i.v\npop.v.v 1\npush.v 2\nret.v")
                  .c_str());
    ASSERT_TRUE(Run("call script:1 0\nret.v")) << error;
    const TypedValue first = result;
    ASSERT_TRUE(Run("call script:1 0\nret.v")) << error;
    const TypedValue second = result;
    ASSERT_NE(ScopeOf(first), nullptr);
    EXPECT_NE(ScopeOf(first), ScopeOf(second));  // each call has variables of its own
    EXPECT_EQ(CallNumber(first), 21);
    EXPECT_EQ(CallNumber(first), 22);
    EXPECT_EQ(CallNumber(second), 21);
    EXPECT_EQ(CallNumber(first), 23);
}

TEST_F(ScriptClosure, FunctionsOfOneCallShareItsVariablesWithIt) {
    // script 0: n = n + 1 (answers nothing). script 1: answers n.
    AddScript("push.v -12 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v -12 1\npushi 0\nconv.i.v\nret.v");
    AddScript("push.v -12 1\nret.v");
    // script 2: n = 1; inc = <0>; get = <1>; inc(); inc(); the maker's own n is 3: answers n * 10 + get().
    AddScript(("pushi 1\nconv.i.v\npop.v.v 1\n" + FunctionOf(0) + "pop.v.v 2\n" + FunctionOf(1) + "pop.v.v 3\n" +
               "call @@GlobalScope@@ 0\npush.v 2\ncallv 0\npopz.v\n"
               "call @@GlobalScope@@ 0\npush.v 2\ncallv 0\npopz.v\n"
               "push.v 1\npush.d 10\nconv.d.v\nmul.v.v\n"
               "call @@GlobalScope@@ 0\npush.v 3\ncallv 0\nadd.v.v\nret.v")
                  .c_str());
    ASSERT_TRUE(Run("call script:2 0\nret.v")) << error;
    EXPECT_EQ(result.real, 33);
}

TEST_F(ScriptClosure, AFunctionReachesItsMakersArgumentsAndTheMakerSeesItsWrites) {
    // script 0: the maker's argument 0 (one scope up) becomes itself + 1; answers it.
    AddScript("push.v -13 id:256\npushi 1\nconv.i.v\nadd.v.v\npop.v.v -13 id:256\npush.v -13 id:256\nret.v");
    // script 1 (argument a): f = <0>; f(); answers a (now through the call's Arguments object) * 100 + f().
    AddScript((FunctionOf(0) + "pop.v.v 1\ncall @@GlobalScope@@ 0\npush.v 1\ncallv 0\npopz.v\n"
               "push.v -13 id:0\npush.d 100\nconv.d.v\nmul.v.v\n"
               "call @@GlobalScope@@ 0\npush.v 1\ncallv 0\nadd.v.v\nret.v")
                  .c_str());
    ASSERT_TRUE(Run("pushi 5\nconv.i.v\ncall script:1 1\nret.v")) << error;
    EXPECT_EQ(result.real, 607);  // 6 * 100 + 7
    // One scope further up than the chain goes: the error of a missing argument scope.
    AddScript("push.v -13 id:512\nret.v");
    ASSERT_TRUE(Run("pushi 5\nconv.i.v\ncall script:1 1\npopz.v\n" + FunctionOf(2) + "ret.v")) << error;
    const TypedValue tooFar = result;
    TypedValue answer = CallFunction(tooFar);
    TypedValue_Free(answer);
    EXPECT_NE(vm::VM_LastError().find("Unable to find any instance for argument scope '0 / 2'"), std::string::npos)
        << vm::VM_LastError();
}

TEST_F(ScriptClosure, TheCollectorKeepsEveryScopeAFunctionReachesAndOnlyThose) {
    // script 0 (innermost): n (outer local 1) + m (middle local 2) + a (outer argument, two scopes up).
    AddScript("push.v -12 1\npush.v -12 2\nadd.v.v\npush.v -13 id:512\nadd.v.v\nret.v");
    // script 1 (middle): its first local (where its Arguments object would go,
    // naming the middle function as callee) = 0; m = 20; answers <0>.
    AddScript(("pushi 0\nconv.i.v\npop.v.v 0\npushi 20\nconv.i.v\npop.v.v 2\n" + FunctionOf(0) + "ret.v").c_str());
    // script 2 (outer, argument a): n = 1; answers <1>.
    AddScript(("pushi 1\nconv.i.v\npop.v.v 1\n" + FunctionOf(1) + "ret.v").c_str());
    ASSERT_TRUE(Run("push.i 300\nconv.i.v\ncall script:2 1\nret.v")) << error;
    const TypedValue middle = result;
    const TypedValue inner = CallFunction(middle);
    QBObjectBase* middleScope = ScopeOf(inner);
    ASSERT_NE(middleScope, nullptr);
    QBObjectBase* outerScope = middleScope->scope;
    ASSERT_EQ(outerScope, ScopeOf(middle));
    // Only the innermost function is kept (by the global object): the outer
    // call's variables are reached through the middle call's scope link alone.
    JS_Put(JS_GlobalObject(), inner, "kept", false);
    EXPECT_FALSE(ObjectGC_Collect(outerScope));
    EXPECT_TRUE(ObjectGC_Collect(middle.obj));
    ObjectGC_Collect(nullptr);
    EXPECT_EQ(CallNumber(inner), 321);
    // Once nothing keeps the function, its scopes go with it.
    TypedValue deleted = TypedValue_FromBool(false);
    JS_Delete(JS_GlobalObject(), deleted, "kept", false);
    EXPECT_TRUE(ObjectGC_Collect(outerScope));
    EXPECT_TRUE(ObjectGC_Collect(middleScope));
}

// The function value a script hands to `closure_keep_fn` (one at a time).
TypedValue g_ClosureKept = TypedValue_FromReal(0);
void F_ClosureKeep(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) {
    TypedValue_Free(g_ClosureKept);
    g_ClosureKept.Assign(args[0]);
}

TEST_F(ScriptClosure, AFunctionMadeInACallOfOneNumberThatAnswersANumberKeepsThatCallsLocals) {
    // The call's return is the quick kind (one number argument, a number
    // answered from a local and a constant): it must still hand its locals
    // to the variable object the function keeps, before a later call takes
    // the same slots.
    int32_t id;
    if (!Function_Find("closure_keep_fn", &id)) Function_Add("closure_keep_fn", F_ClosureKeep, 1, 0);
    // script 0: answers the maker's local 1.
    AddScript("push.v -12 1\nret.v");
    // script 1 (one argument): local 1 = 10; keeps <0>; answers local 1 + 1.
    AddScript(("pushi 10\nconv.i.v\npop.v.v 1\n" + FunctionOf(0) +
               "call closure_keep_fn 1\npopz.v\npush.v 1\npushi 1\nconv.i.v\nadd.v.v\nret.v")
                  .c_str());
    // script 2 (its locals where script 1's were): local 1 = 99; answers 0.
    AddScript("pushi 99\nconv.i.v\npop.v.v 1\npushi 0\nconv.i.v\nret.v");
    ASSERT_TRUE(Run("push.i 5\nconv.i.v\ncall script:1 1\ncall script:2 0\nadd.v.v\nret.v")) << error;
    EXPECT_EQ(result.real, 11);
    EXPECT_EQ(CallNumber(g_ClosureKept), 10);
    TypedValue_Free(g_ClosureKept);
    g_ClosureKept = TypedValue_FromReal(0);
}

TEST_F(ScriptClosure, AnArrayInAKeptLocalIsNotChangedThroughALaterCallsLocal) {
    // An array knows its owner by the owning value's address: when a call ends,
    // its kept locals move, and a later call's local at their old address must
    // not write the kept array in place.
    // script 0: answers the maker's local 1.
    AddScript("push.v -12 1\nret.v");
    // script 1: local 1 = [7]; answers <0>.
    AddScript(("pushi 7\nconv.i.v\npushi 0\npop.v.v local 1 idx\n" + FunctionOf(0) + "ret.v").c_str());
    // script 2 (argument f; its locals where script 1's were): local 1 = f(); local 1[0] = 99; answers f()[0].
    AddScript("call @@GlobalScope@@ 0\npush.v -13 id:0\ncallv 0\npop.v.v 1\n"
              "pushi 99\nconv.i.v\npushi 0\npop.v.v local 1 idx\n"
              "call @@GlobalScope@@ 0\npush.v -13 id:0\ncallv 0\npop.v.v 2\npushi 0\npush.v local 2 idx\nret.v");
    ASSERT_TRUE(Run("call script:1 0\ncall script:2 1\nret.v")) << error;
    EXPECT_EQ(result.real, 7);
}

}  // namespace
