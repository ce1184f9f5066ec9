// Thrown values: try records of running calls, resuming at a catch (or
// finally) position across calls and nested runs, uncaught throws, callv
// and the argument scope.
//
// The script object model's try and throw built-ins are not built yet: the
// programs here call built-ins of their own that use the interpreter's try
// API (VM_TryPush, VM_TryPop, VM_Throw) the same way.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "VmTestSupport.h"
#include "world/Instance_Base.h"
#include "vm/VM_ScriptObject.h"
#include "vm/VM_Throw.h"

using namespace vmtest;

namespace {

void F_Try(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) {
    vm::VM_TryPush(QBGetInt32(args, 0), QBGetInt32(args, 1));
}
void F_Untry(TypedValue&, CInstance*, CInstance*, int, TypedValue*) { vm::VM_TryPop(); }
void F_Throw(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) { vm::VM_Throw(args[0]); }

CInstance* g_SeenSelf = nullptr;
CInstance* g_SeenOther = nullptr;
void F_Self(TypedValue&, CInstance* self, CInstance* other, int, TypedValue*) {
    g_SeenSelf = self;
    g_SeenOther = other;
}

// Self and other as the caller saw them after each call (NoteCallersSelf).
std::vector<std::pair<CInstance*, CInstance*>> g_CallersSelves;
void F_NoteCallersSelf(TypedValue&, CInstance* self, CInstance* other, int, TypedValue*) {
    g_CallersSelves.emplace_back(self, other);
}

std::vector<std::unique_ptr<CCode>>* g_Units = nullptr;

// Runs script K in a run of its own (a native that runs script code).
void F_Run(TypedValue& result, CInstance* self, CInstance* other, int, TypedValue* args) {
    CCode* unit = (*g_Units)[static_cast<size_t>(QBGetInt32(args, 0))].get();
    vm::VM_ExecScript(unit, self, other, &result, 0, nullptr);
}

class VmThrow : public VmFixture {
protected:
    void SetUp() override {
        VmFixture::SetUp();
        int32_t id;
        if (!Function_Find("vmt_try", &id)) Function_Add("vmt_try", F_Try, 2, 0);
        if (!Function_Find("vmt_untry", &id)) Function_Add("vmt_untry", F_Untry, 0, 0);
        if (!Function_Find("vmt_throw", &id)) Function_Add("vmt_throw", F_Throw, 1, 0);
        if (!Function_Find("vmt_run", &id)) Function_Add("vmt_run", F_Run, 1, 0);
        if (!Function_Find("vmt_self", &id)) Function_Add("vmt_self", F_Self, 0, 0);
        if (!Function_Find("vmt_note_self", &id)) Function_Add("vmt_note_self", F_NoteCallersSelf, 0, 0);
        g_Units = &scripts;
    }
    void TearDown() override {
        vm::VM_ClearThrow();
        g_Units = nullptr;
        VmFixture::TearDown();
    }
    std::string Text() const { return TypedValue_StringText(result) ? TypedValue_StringText(result) : "(none)"; }
};

// try (catch at `catch`, no finally) as the compiled form pushes it: the first argument on top.
const char* const kTry = "pushi -1\nconv.i.v\npushi @catch\nconv.i.v\ncall vmt_try 2\npopz.v\n";
// A local array (local N) and a string item left on the stack.
std::string Clutter(int local) {
    const std::string n = std::to_string(local);
    return "push.d 2.5\nconv.d.v\npushi 3\npop.v.v local " + n + " idx\npush.s 1\npush.v " + n + "\n";
}

TEST_F(VmThrow, ACallersHandlerTakesAThrowFromANestedCallAndEverythingBetweenIsReleased) {
    // script 0 throws "xyz" with a string, an array and its argument on the stack;
    // script 1 (between) holds the same and calls it; the main program catches.
    AddScript(("pushi 0\nconv.i.v\n" + Clutter(1) +
               "push.s 2\nconv.s.v\ncall vmt_throw 1\npopz.v\npopz.v\npopz.s\npopz.v\npushi 0\nconv.i.v\nret.v").c_str());
    AddScript((Clutter(0) + "push.s 3\nconv.s.v\ncall script:0 1\npopz.v\npopz.v\npopz.s\npushi 0\nconv.i.v\nret.v").c_str());
    ASSERT_TRUE(Run(std::string(kTry) + Clutter(0) +
                    "push.s 1\nconv.s.v\ncall script:1 1\npopz.v\npopz.v\npopz.s\npushi 0\nconv.i.v\nret.v\n"
                    "catch:\npop.v.v 1\ncall vmt_untry 0\npopz.v\npush.v 1\npush.s 1\nconv.s.v\nadd.v.v\nret.v"))
        << error;
    EXPECT_EQ(Text(), "xyzabc");  // the catch code runs on with the thrown value
    EXPECT_FALSE(vm::VM_ThrowPending());
}

TEST_F(VmThrow, ARunInsideANativeStopsAndTheOuterRunCatches) {
    AddScript("push.s 1\npush.s 3\nconv.s.v\ncall vmt_throw 1\npopz.v\npopz.s\npushi 0\nconv.i.v\nret.v");
    ASSERT_TRUE(Run(std::string(kTry) + "push.s 2\npushi 0\nconv.i.v\ncall vmt_run 1\npopz.v\npopz.s\n"
                                        "pushi 0\nconv.i.v\nret.v\ncatch:\ncall vmt_untry 0\npopz.v\nret.v"))
        << error;
    EXPECT_EQ(Text(), "hello");
    EXPECT_FALSE(g_ErrorEvaluationFailed);
}

TEST_F(VmThrow, RecordsBelongToTheirCallAndAFinallyPositionServesWithoutACatch) {
    // The callee pushes a record of its own and pops it; a second callee
    // returns with its record still pushed (it goes with the call). The
    // main program's finally-only record then takes the throw.
    AddScript("pushi -1\nconv.i.v\npushi @catch\nconv.i.v\ncall vmt_try 2\npopz.v\ncall vmt_untry 0\npopz.v\n"
              "pushi 1\nconv.i.v\nret.v\ncatch:\npush.s 1\nconv.s.v\nret.v");
    AddScript("pushi -1\nconv.i.v\npushi @catch\nconv.i.v\ncall vmt_try 2\npopz.v\npushi 2\nconv.i.v\nret.v\n"
              "catch:\npush.s 1\nconv.s.v\nret.v");
    ASSERT_TRUE(Run("pushi @finally\nconv.i.v\npushi -1\nconv.i.v\ncall vmt_try 2\npopz.v\n"
                    "call script:0 0\ncall script:1 0\nadd.v.v\ncall vmt_throw 1\npopz.v\npushi 0\nconv.i.v\nret.v\n"
                    "finally:\ncall vmt_untry 0\npopz.v\nret.v"))
        << error;
    EXPECT_EQ(result.real, 3);  // the thrown sum, not "abc" from a callee's catch code
}

TEST_F(VmThrow, ACatchInsideAWithStatementGetsTheCallsSelfAndOtherBack) {
    // Self and other are only passed around here, never read: two distinct addresses stand for them.
    alignas(16) static char self[16], other[16];
    CInstance* const a = reinterpret_cast<CInstance*>(self);
    CInstance* const b = reinterpret_cast<CInstance*>(other);
    const std::vector<uint8_t> code =
        Assemble(std::string(kTry) + "pushi -2\npushenv end\ntop:\npush.s 1\nconv.s.v\ncall vmt_throw 1\npopz.v\n"
                                     "end:\npopenv top\npushi 0\nconv.i.v\nret.v\n"
                                     "catch:\ncall vmt_self 0\npopz.v\ncall vmt_untry 0\npopz.v\nret.v");
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 1, 0);
    ASSERT_TRUE(vm::VM_ExecBuffer(&buffer, a, b, &result, 0, nullptr)) << vm::VM_LastError();
    EXPECT_EQ(Text(), "abc");
    EXPECT_EQ(g_SeenSelf, a);  // inside the statement self was the other one
    EXPECT_EQ(g_SeenOther, b);
}

TEST_F(VmThrow, ScriptCallsGiveTheCallerItsSelfAndOtherBackWhicheverWayTheirWithStatementsEnd) {
    alignas(16) static char self[16], other[16];
    CInstance* const a = reinterpret_cast<CInstance*>(self);
    CInstance* const b = reinterpret_cast<CInstance*>(other);
    // Each callee runs a with-statement over other (self and other swap inside
    // it) and answers 1 after it: the statement closed, left early, left by a
    // return from inside it, and left by a throw that the callee catches.
    const char* const callees[] = {
        "pushi -2\npushenv end\ntop:\ncall vmt_self 0\npopz.v\nend:\npopenv top\npushi 1\nconv.i.v\nret.v",
        "pushi -2\npushenv end\ntop:\npopenv.exit\nb after\nend:\npopenv top\nafter:\npushi 1\nconv.i.v\nret.v",
        "pushi -2\npushenv end\ntop:\npushi 1\nconv.i.v\nret.v\nend:\npopenv top\npushi 0\nconv.i.v\nret.v",
        "pushi -1\nconv.i.v\npushi @catch\nconv.i.v\ncall vmt_try 2\npopz.v\n"
        "pushi -2\npushenv end\ntop:\npush.s 1\nconv.s.v\ncall vmt_throw 1\npopz.v\nend:\npopenv top\n"
        "pushi 0\nconv.i.v\nret.v\ncatch:\npopz.v\ncall vmt_untry 0\npopz.v\npushi 1\nconv.i.v\nret.v",
    };
    for (const char* callee : callees) {
        const int32_t index = AddScript(callee);
        // Three rounds: the first call prepares the callee, the later ones take the loop's own call.
        const std::vector<uint8_t> code = Assemble(
            "pushi 0\nconv.i.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\n"
            "top:\npush.v 0\npushi 3\nconv.i.v\nset.v.v lt\nbf done\n"
            "push.v 1\ncall script:" + std::to_string(index) + " 0\nadd.v.v\npop.v.v 1\n"
            "call vmt_note_self 0\npopz.v\npush.v 0\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 0\nb top\n"
            "done:\npush.v 1\nret.v");
        VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 2, 0);
        g_CallersSelves.clear();
        ASSERT_TRUE(vm::VM_ExecBuffer(&buffer, a, b, &result, 0, nullptr)) << callee << ": " << vm::VM_LastError();
        EXPECT_EQ(result.real, 3) << callee;
        const std::vector<std::pair<CInstance*, CInstance*>> expected(3, {a, b});
        EXPECT_EQ(g_CallersSelves, expected) << callee;
    }
}

TEST_F(VmThrow, AThrowWithoutAHandlerEndsTheRunWithItsText) {
    const std::pair<const char*, const char*> cases[] = {
        {"push.s 3\nconv.s.v\ncall vmt_throw 1\nret.v", "Unable to find a handler for exception hello"},
        {"pushi 42\nconv.i.v\ncall vmt_throw 1\nret.v", "Unable to find a handler for exception 42"},
        // A record popped before the throw no longer catches.
        {"pushi -1\nconv.i.v\npushi @catch\nconv.i.v\ncall vmt_try 2\npopz.v\ncall vmt_untry 0\npopz.v\n"
         "push.s 1\nconv.s.v\ncall vmt_throw 1\nret.v\ncatch:\nret.v",
         "Unable to find a handler for exception abc"},
    };
    for (const auto& [program, message] : cases) {
        EXPECT_FALSE(Run(program)) << program;
        EXPECT_EQ(error, message);
        EXPECT_FALSE(vm::VM_ThrowPending());
    }
}

TEST_F(VmThrow, CatchCodeIsCheckedWhenAThrowFirstGoesThere) {
    // The catch position expects the thrown value alone; code that pops more is refused.
    EXPECT_FALSE(Run(std::string(kTry) + "push.s 1\nconv.s.v\ncall vmt_throw 1\nret.v\n"
                                         "catch:\npopz.v\npopz.v\npushi 0\nconv.i.v\nret.v"));
    EXPECT_NE(error.find("bad code"), std::string::npos) << error;
    // A catch position inside an operand is no instruction.
    EXPECT_FALSE(Run("pushi -1\nconv.i.v\npushi 20\nconv.i.v\ncall vmt_try 2\npopz.v\n"
                     "push.s 1\nconv.s.v\ncall vmt_throw 1\nret.v"));
    EXPECT_NE(error.find("outside the code"), std::string::npos) << error;
}

TEST_F(VmThrow, CallvRefusesTargetsThatCannotBeCalled) {
    QBObjectBase* plain = QBObjectBase_Alloc(0, VALUE_UNSET, false);
    TypedValue object = ObjectValue(plain);
    // The function value comes from the run's argument 0 (an object) or is made in the program.
    const std::pair<const char*, const char*> cases[] = {
        {"push.v -14 0", "Unable to find a handler for exception Invalid callv target"},
        {"pushi 3\nconv.i.v", "Unable to find a handler for exception Invalid callv target #2"},
        {"pushi 0\nconv.i.v\ncall vmt_arg 1", "Unable to find a handler for exception Invalid callv target #1"},
    };
    for (const auto& [function, message] : cases) {
        EXPECT_FALSE(RunWith(std::string("push.s 3\nconv.s.v\npushi 1\nconv.i.v\n") + function + "\ncallv 1\nret.v", 1, &object))
            << function;
        EXPECT_EQ(error, message);
    }
    // Caught, the refused call's items are released with the rest.
    ASSERT_TRUE(Run(std::string(kTry) + "push.s 3\nconv.s.v\npushi 1\nconv.i.v\npushi 3\nconv.i.v\ncallv 1\nret.v\n"
                                        "catch:\ncall vmt_untry 0\npopz.v\nret.v"))
        << error;
    EXPECT_EQ(Text(), "Invalid callv target #2");
    QBObjectBase_Free(plain);
}

TEST_F(VmThrow, ScriptModeOperatorsThrowTheirTextsToTheHandler) {
    QBObjectBase* plain = QBObjectBase_Alloc(0, VALUE_UNSET, false);
    TypedValue object = ObjectValue(plain);
    const std::string unset = "push.v -14 0\n", one = "pushi 1\nconv.i.v\n", objectArg = "pushi 0\nconv.i.v\ncall vmt_arg 1\n";
    // An object has no number until the model gives it one.
    const std::pair<std::string, const char*> cases[] = {
        {unset + one + "add.v.v m1", "could not find variable before '+' operator"},
        {one + unset + "and.v.v m1", "could not find variable after '&'"},
        {objectArg + one + "or.v.v m1", "DoOr - could not convert lhs expr to a number"},
        {one + objectArg + "xor.v.v m1", "DoXor - could not convert rhs expr to a number"},
        {one + objectArg + "sub.v.v m1", "Could not convert right-hand-side of subtraction operator to a number"},
        {unset + "neg.v m2", "could not find lhs variable in unary - #2"},
        {one + one + "set.v.v m11\nconv.b.v", "right-hand side of in operator must be an object"},
    };
    for (const auto& [operation, text] : cases) {
        ASSERT_TRUE(RunWith(std::string(kTry) + operation + "\npopz.v\npushi 0\nconv.i.v\nret.v\ncatch:\nret.v", 1, &object))
            << error;
        EXPECT_EQ(Text(), text) << operation;
    }
    QBObjectBase_Free(plain);
}

// A native function object's body: answers this's "vmt_n" plus the first
// argument, or throws a negative one.
void CallNative(TypedValue& result, CInstance* self, CInstance*, int argc, TypedValue* args) {
    if (argc < 1) return;
    const double a = QBGetReal(args, 0);
    if (a < 0) {
        vm::VM_Throw(args[0]);
        return;
    }
    result = TypedValue_FromReal(a + reinterpret_cast<QBObjectBase*>(self)->FindOrAllocSlotByName("vmt_n")->real);
}

TEST_F(VmThrow, CallvCallsAFunctionObjectWithItsThisAndArguments) {
    QBObjectBase* function = QBObjectBase_Alloc(0, VALUE_UNSET, false);
    function->AddFunction("[[Call_Cpp]]", reinterpret_cast<void*>(&CallNative), 0);
    QBObjectBase* self = QBObjectBase_Alloc(0, VALUE_UNSET, false);
    self->AddDouble("vmt_n", 100, 0);
    TypedValue values[] = {ObjectValue(function), ObjectValue(self)};
    const std::string call = "push.s 3\npushi 5\nconv.i.v\npushi 1\nconv.i.v\ncall vmt_arg 1\n"
                             "pushi 0\nconv.i.v\ncall vmt_arg 1\ncallv 1\n";
    ASSERT_TRUE(RunWith(call + "popz.v\npopz.s\npush.s 1\nconv.s.v\nret.v", 2, values)) << error;  // items under it stay
    EXPECT_EQ(Text(), "abc");
    ASSERT_TRUE(RunWith(call + "ret.v", 2, values)) << error;
    EXPECT_EQ(result.real, 105);
    // A throw inside the called function reaches the caller's handler.
    ASSERT_TRUE(RunWith(std::string(kTry) + "push.s 3\npushi -7\nconv.i.v\npushi 1\nconv.i.v\ncall vmt_arg 1\n"
                                            "pushi 0\nconv.i.v\ncall vmt_arg 1\ncallv 1\nret.v\ncatch:\nret.v", 2, values))
        << error;
    EXPECT_EQ(result.real, -7);
    QBObjectBase_Free(self);
    QBObjectBase_Free(function);
}

TEST_F(VmThrow, ArgumentScopeReadsAndWritesTheCallsArguments) {
    // Script 0 (two arguments): argument 1 is replaced, then both are read back.
    AddScript("push.s 3\nconv.s.v\npop.v.v -13 id:1\npush.v -13 id:0\npush.v -13 id:1\nadd.v.v\nret.v");
    ASSERT_TRUE(Run("push.s 1\nconv.s.v\npush.s 2\nconv.s.v\ncall script:0 2\nret.v")) << error;
    EXPECT_EQ(Text(), "xyzhello");  // the first argument is on top
    // Slots up to the script's argument count read undefined; another call's scope is refused.
    AddScript("push.v -13 id:1\nret.v");
    scripts.back()->bytecode->argumentCount = 2;
    ASSERT_TRUE(Run("pushi 1\nconv.i.v\ncall script:1 1\nret.v")) << error;
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    EXPECT_FALSE(Run("push.v -13 id:258\nret.v"));
    EXPECT_EQ(error, "Unable to find any instance for argument scope '2 / 1'");
    EXPECT_FALSE(Run("pushi 1\nconv.i.v\npop.v.v -13 id:3\npushi 0\nconv.i.v\nret.v"));
    EXPECT_EQ(error, "Unable to find any instance for argument scope '3 / 0'");
}

}  // namespace
