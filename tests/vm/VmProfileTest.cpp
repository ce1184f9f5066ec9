// The interpreter's profiler sections while a frame is profiled: a built-in
// call (kind 0, its registry index) and a script (kind 1, its code index)
// each open a section under what called them, and every way out of a script
// closes it: a return, an exit, running off the end, a thrown value taken up
// by a caller, an error that stops the run.
#include <string>
#include <vector>

#include "VmTestSupport.h"
#include "core/Profiler.h"
#include "vm/JS_Object.h"
#include "vm/VM_Throw.h"

using namespace vmtest;

namespace vm_profile_test {
namespace {

void F_Try(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) {
    vm::VM_TryPush(QBGetInt32(args, 0), QBGetInt32(args, 1));
}
void F_Untry(TypedValue&, CInstance*, CInstance*, int, TypedValue*) { vm::VM_TryPop(); }
void F_Throw(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) { vm::VM_Throw(args[0]); }

uint64_t g_Clock = 0;
uint64_t Tick() { return g_Clock += 3; }

class VmProfile : public VmFixture {
protected:
    void SetUp() override {
        VmFixture::SetUp();
        int32_t id;
        if (!Function_Find("vmp_try", &id)) Function_Add("vmp_try", F_Try, 2, 0);
        if (!Function_Find("vmp_untry", &id)) Function_Add("vmp_untry", F_Untry, 0, 0);
        if (!Function_Find("vmp_throw", &id)) Function_Add("vmp_throw", F_Throw, 1, 0);
        g_Profiler.Init(nullptr, 0);
        g_Profiler.clock = Tick;
        g_Profiler.SetEnabled(true);
        g_Profiler.BeginFrame();
    }
    void TearDown() override {
        g_Profiler.EndFrame();
        g_Profiler.clock = nullptr;
        g_Profiler.Free();
        vm::VM_ClearThrow();
        VmFixture::TearDown();
    }
    // A script whose code index is 40 + its script index.
    int32_t Script(const std::string& text) {
        const int32_t index = AddScript(text.c_str());
        scripts[static_cast<size_t>(index)]->index = 40 + index;
        return index;
    }
    static uint32_t Key(int32_t kind, const char* builtin) {
        int32_t id = -1;
        Function_Find(builtin, &id);
        return static_cast<uint32_t>(kind) << 28 | static_cast<uint32_t>(id);
    }
    static uint32_t Code(int32_t script) { return static_cast<uint32_t>(PROFILE_KIND_CODE) << 28 | (40u + script); }
    // The keys of a node's children, in their order, and the child of that key (-1 when none).
    static std::vector<uint32_t> Children(int32_t node) {
        std::vector<uint32_t> keys;
        for (int32_t n = g_Profiler.nodes[size_t(node)].firstChild; n >= 0; n = g_Profiler.nodes[size_t(n)].nextSibling)
            keys.push_back(g_Profiler.nodes[size_t(n)].key);
        return keys;
    }
    static int32_t Child(int32_t node, uint32_t key) {
        for (int32_t n = g_Profiler.nodes[size_t(node)].firstChild; n >= 0; n = g_Profiler.nodes[size_t(n)].nextSibling)
            if (g_Profiler.nodes[size_t(n)].key == key) return n;
        return -1;
    }
    static uint64_t Calls(int32_t node) { return node >= 0 ? g_Profiler.nodes[size_t(node)].calls : 0; }
};

const char* const kEcho = "pushi 5\nconv.i.v\ncall vmt_echo 1\npopz.v\n";

TEST_F(VmProfile, EachWayOutOfAScriptClosesItsSectionAndCallsNestUnderTheirCaller) {
    const int32_t returns = Script(std::string(kEcho) + "pushi 1\nconv.i.v\nret.v");
    const int32_t exits = Script(std::string(kEcho) + "exit");
    const int32_t runsOff = Script(std::string(kEcho) + "pushi 0\nconv.i.v\npopz.v\n");
    std::string main;
    for (int round = 0; round < 2; ++round)
        for (int32_t s : {returns, exits, runsOff}) main += "call script:" + std::to_string(s) + " 0\npopz.v\n";
    ASSERT_TRUE(Run(main + kEcho + "pushi 0\nconv.i.v\nret.v")) << error;

    EXPECT_EQ(g_Profiler.OpenCount(), 0);
    const uint32_t echo = Key(PROFILE_KIND_BUILTIN, "vmt_echo");
    // The run's own echo lies beside the scripts (each closed before it), each script's under it.
    EXPECT_EQ(Children(0), (std::vector<uint32_t>{Code(returns), Code(exits), Code(runsOff), echo}));
    for (int32_t s : {returns, exits, runsOff}) {
        const int32_t node = Child(0, Code(s));
        EXPECT_EQ(Calls(node), 2u) << s;
        EXPECT_EQ(Children(node), std::vector<uint32_t>{echo}) << s;
        EXPECT_EQ(Calls(Child(node, echo)), 2u) << s;
    }
    EXPECT_EQ(Calls(Child(0, echo)), 1u);
}

TEST_F(VmProfile, AValueThrownPastScriptsClosesTheirSectionsBeforeTheCatchRuns) {
    const int32_t thrower = Script(std::string(kEcho) + "push.s 2\nconv.s.v\ncall vmp_throw 1\npopz.v\npushi 0\nconv.i.v\nret.v");
    const int32_t between = Script("call script:" + std::to_string(thrower) + " 0\npopz.v\npushi 0\nconv.i.v\nret.v");
    ASSERT_TRUE(Run("pushi -1\nconv.i.v\npushi @catch\nconv.i.v\ncall vmp_try 2\npopz.v\n"
                    "call script:" + std::to_string(between) + " 0\npopz.v\npushi 0\nconv.i.v\nret.v\n"
                    "catch:\npopz.v\ncall vmp_untry 0\npopz.v\n" + kEcho + "pushi 0\nconv.i.v\nret.v"))
        << error;

    EXPECT_EQ(g_Profiler.OpenCount(), 0);
    const int32_t outer = Child(0, Code(between));
    const int32_t inner = Child(outer, Code(thrower));
    EXPECT_EQ(Calls(outer), 1u);
    EXPECT_EQ(Calls(inner), 1u);
    EXPECT_EQ(Children(inner), (std::vector<uint32_t>{Key(0, "vmt_echo"), Key(0, "vmp_throw")}));
    // The catch code's calls are the run's own, not the thrower's.
    EXPECT_EQ(Children(0), (std::vector<uint32_t>{Key(0, "vmp_try"), Code(between), Key(0, "vmp_untry"),
                                                  Key(0, "vmt_echo")}));
}

TEST_F(VmProfile, AnErrorThatStopsARunClosesWhatTheRunOpenedAndNothingAbove) {
    // x mod 0 stops the run with an error.
    const int32_t failing = Script(std::string(kEcho) + "pushi 1\nconv.i.v\npushi 0\nconv.i.v\nmod.v.v\nret.v");
    const int32_t caller = Script("call script:" + std::to_string(failing) + " 0\npopz.v\npushi 0\nconv.i.v\nret.v");
    {
        ProfileScope stage(PROFILE_SECTION_HANDLE_STEP);
        TypedValue answer;
        TypedValue_Reset(answer);
        EXPECT_FALSE(vm::VM_ExecScript(scripts[size_t(caller)].get(), nullptr, nullptr, &answer, 0, nullptr));
        TypedValue_Free(answer);
        // Only the stage is still open: the run's unit and both scripts were closed.
        EXPECT_EQ(g_Profiler.OpenCount(), 1);
        EXPECT_TRUE(g_Profiler.InnermostIs(PROFILE_KIND_SECTION, PROFILE_SECTION_HANDLE_STEP));
    }
    EXPECT_EQ(g_Profiler.OpenCount(), 0);
    const int32_t stage = Child(0, uint32_t(PROFILE_KIND_SECTION) << 28 | PROFILE_SECTION_HANDLE_STEP);
    const int32_t run = Child(stage, Code(caller));
    // The run of the caller's unit, and its call of the failing script (the run's one frame) inside.
    EXPECT_EQ(Calls(run), 1u);
    EXPECT_EQ(Calls(Child(run, Code(failing))), 1u);
    EXPECT_EQ(Calls(Child(Child(run, Code(failing)), Key(0, "vmt_echo"))), 1u);
}

TEST_F(VmProfile, AScriptFunctionObjectsCallIsAPieceOfCodeToo) {
    const int32_t s = Script(std::string(kEcho) + "pushi 1\nconv.i.v\nret.v");
    QBObjectBase* function = JS_NewScriptFunction(s);
    ASSERT_NE(function, nullptr);
    TypedValue answer = JS_Unset();
    EXPECT_EQ(JS_CallFunctionObject(nullptr, answer, function, 0, nullptr), JS_DONE);
    TypedValue_Free(answer);
    EXPECT_EQ(g_Profiler.OpenCount(), 0);
    const int32_t node = Child(0, Code(s));
    EXPECT_EQ(Calls(node), 1u);
    EXPECT_EQ(Children(node), std::vector<uint32_t>{Key(0, "vmt_echo")});
}

TEST_F(VmProfile, ABuiltInCalledAsAFunctionObjectIsTimedByItsRegistryIndex) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("vmt_echo", &id));
    QBObjectBase* function = JS_CreateBuiltinRowFunction(g_BuiltinFunctions[id]);
    TypedValue argument = TypedValue_FromReal(4);
    TypedValue answer = JS_Unset();
    EXPECT_EQ(JS_CallFunctionObject(nullptr, answer, function, 1, &argument), JS_DONE);
    EXPECT_EQ(answer.real, 4);
    TypedValue_Free(answer);
    EXPECT_EQ(Children(0), std::vector<uint32_t>{Key(0, "vmt_echo")});
    EXPECT_EQ(Calls(Child(0, Key(0, "vmt_echo"))), 1u);
}

TEST_F(VmProfile, WithTheProfilerOffNothingIsOpened) {
    g_Profiler.EndFrame();
    g_Profiler.SetEnabled(false);
    g_Profiler.BeginFrame();
    const int32_t s = Script(std::string(kEcho) + "pushi 1\nconv.i.v\nret.v");
    ASSERT_TRUE(Run("call script:" + std::to_string(s) + " 0\npopz.v\n" + kEcho + "pushi 0\nconv.i.v\nret.v")) << error;
    EXPECT_EQ(g_Profiler.nodes.size(), 1u);  // the root alone
    EXPECT_EQ(g_Profiler.OpenCount(), 0);
}

}  // namespace
}  // namespace vm_profile_test
