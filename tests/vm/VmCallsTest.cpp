// Calls and returns: values held by deep chains of calls are released on
// return and when an error stops the chain, script_execute, the argument
// count of built-ins, the arguments a built-in sees from inside a deep call,
// and refused calls (locals beyond the stack's limit).
#include <string>
#include <utility>
#include <vector>

#include "VmTestSupport.h"
#include "asset/Script_Main.h"
#include "core/Code_Variable.h"
#include "core/Console.h"
#include "core/Core_Settings.h"
#include "core/Error_Report.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/Function_Data_Structures.h"
#include "support/Test_Console.h"
#include "world/Variable_BuiltIn_Value.h"
#include "vm/VM_Debug.h"
#include "vm/VM_CodeUnits.h"
#include "vm/VM_Stack.h"

using namespace vmtest;

namespace {

// argument_count * 1000 + argument0 of the running call, read through the
// game's argument rows (as a built-in reading them would).
void F_ArgumentRows(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    TypedValue count, first;
    TypedValue_Reset(count);
    TypedValue_Reset(first);
    g_BuiltinVariables[BuiltinVariable_Find("argument_count")].getter(nullptr, ARRAY_INDEX_NO_INDEX, &count);
    g_BuiltinVariables[BuiltinVariable_Find("argument0")].getter(nullptr, ARRAY_INDEX_NO_INDEX, &first);
    // The interpreter's own view must agree with the rows.
    const bool agree = vm::VM_ArgumentCount() == static_cast<int32_t>(count.real) &&
                       (vm::VM_ArgumentCount() == 0 || vm::VM_Arguments()[0].real == first.real);
    result = TypedValue_FromReal(agree ? count.real * 1000 + (first.Kind() == VALUE_REAL ? first.real : 0) : -1);
    TypedValue_Free(first);
}

void F_CountArguments(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue*) {
    result = TypedValue_FromReal(argc);
}

// Answers of each kind a built-in leaves: a fresh text, undefined, unset, a
// real that a replacement of the row changes.
void F_AnswerText(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) { TypedValue_MakeString(result, "made"); }
void F_AnswerUndefined(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) { TypedValue_Reset(result); }
void F_AnswerUnset(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) { result = vm::UnsetValue(); }
void F_AnswerOne(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) { result = TypedValue_FromReal(1); }
void F_AnswerTwo(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) { result = TypedValue_FromReal(2); }

class VmCalls : public VmFixture {
protected:
    void SetUp() override {
        VmFixture::SetUp();
        UseTestStrings();
        if (BuiltinVariable_Find("argument0") < 0) builtinvar::RegisterArguments();
        int32_t id;
        if (!Function_Find("vmc_rows", &id)) Function_Add("vmc_rows", F_ArgumentRows, 0, 0);
        if (!Function_Find("vmc_count", &id)) Function_Add("vmc_count", F_CountArguments, -1, 0);
        // Registered with two, reading the count it is given (as layer_tile_exists reports a wrong one itself).
        if (!Function_Find("vmc_own", &id)) Function_Add("vmc_own", F_CountArguments, 2, 0, false, false, CHECKS_ITS_COUNT);
        // Registered with two, taking one to three (as ds_map_read takes its legacy flag).
        if (!Function_Find("vmc_range", &id))
            Function_AddRow(TakesArguments(1, 3, {"vmc_range", F_CountArguments, 2, 0}));
        if (!Function_Find("vmc_text", &id)) Function_Add("vmc_text", F_AnswerText, 0, 0);
        if (!Function_Find("vmc_undefined", &id)) Function_Add("vmc_undefined", F_AnswerUndefined, 0, 0);
        if (!Function_Find("vmc_unset", &id)) Function_Add("vmc_unset", F_AnswerUnset, 0, 0);
        if (!Function_Find("vmc_swap", &id)) Function_Add("vmc_swap", F_AnswerOne, 0, 0);
    }

    static std::string Script(int32_t index) { return "script:" + std::to_string(index); }
};

// chain(n, text, list): every call holds a string and an array in its locals,
// passes a string and an array on, and answers the text at the bottom
// (`bottom` is the base case's code). The sanitizer build checks that every
// value is released.
std::string Chain(int32_t self, const std::string& bottom) {
    const std::string me = "script:" + std::to_string(self);
    return "pushi 0\nconv.i.v\ncall vmt_arg 1\npop.v.v 0\n"
           "pushi 1\nconv.i.v\ncall vmt_arg 1\npop.v.v 1\n"
           "push.v 1\npushi 0\npop.v.v local 2 idx\n"           // local2[0] = text
           "push.v 0\npushi 0\nconv.i.v\nset.v.v le\nbf deeper\n" +
           bottom +
           "deeper:\n"
           "push.v 2\npush.v 1\n"                                // the list and the text, then n - 1 on top
           "push.v 0\npushi 1\nconv.i.v\nsub.v.v\ncall " + me + " 3\n"
           "pop.v.v 3\npush.v 3\nret.v\n";
}

TEST_F(VmCalls, DeepChainsReleaseStringsAndArraysOnReturnAndOnError) {
    const int32_t chain = static_cast<int32_t>(scripts.size());
    AddScript(Chain(chain, "push.v 1\nret.v\n").c_str());
    // The caller's own arguments lie in the stack block, which grows and moves under them.
    const std::string list = "pushi 1\nconv.i.v\npushi 0\npop.v.v local 0 idx\npush.v 0\n";  // an array argument
    const std::vector<uint8_t> code =
        Assemble(list + "push.s 3\nconv.s.v\npushi 3000\nconv.i.v\ncall " + Script(chain) + " 3\nret.v");
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 1, 0);
    TypedValue args[2];
    args[0] = TypedValue_FromReal(1);
    TypedValue_Reset(args[1]);
    TypedValue text;
    TypedValue_Reset(text);
    TypedValue_SetString(text, "caller's");
    args[1].Assign(text);
    ASSERT_TRUE(vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, 2, args)) << vm::VM_LastError();
    ASSERT_EQ(result.Kind(), VALUE_STRING);
    EXPECT_STREQ(TypedValue_StringText(result), "hello");
    // The caller's values were copied in and are still the caller's.
    EXPECT_STREQ(TypedValue_StringText(args[1]), "caller's");
    EXPECT_EQ(args[1].str->refCount, 2);
    // Nothing of the run is left as the current arguments.
    EXPECT_EQ(Script_CurrentArguments(), nullptr);
    EXPECT_EQ(Script_CurrentArgumentCount(), 0);

    // An error at the bottom releases every frame's locals and arguments.
    const int32_t failing = static_cast<int32_t>(scripts.size());
    AddScript(Chain(failing, "pushi 1\npushi 0\ndiv.i.i\nconv.i.v\nret.v\n").c_str());
    EXPECT_FALSE(Run(list + "push.s 3\nconv.s.v\npushi 3000\nconv.i.v\ncall " + Script(failing) + " 3\nret.v"));
    EXPECT_NE(error.find("DoDiv :: Divide by zero"), std::string::npos) << error;
    EXPECT_EQ(Script_CurrentArguments(), nullptr);
    TypedValue_Free(args[1]);
    TypedValue_Free(text);
}

TEST_F(VmCalls, LocalsKeepTheirIdentityWhileTheStackGrows) {
    // An array local owns its array by the local's address: a write through
    // the owner after a call that grew the stack still goes to the shared
    // array, as it does without the call.
    const int32_t depth = static_cast<int32_t>(scripts.size());
    AddScript(Chain(depth, "push.v 1\nret.v\n").c_str());
    for (const int32_t calls : {0, 3000}) {
        const std::string deepCall = calls == 0 ? ""
                                                : "push.v 0\npush.s 3\nconv.s.v\npushi " + std::to_string(calls) +
                                                      "\nconv.i.v\ncall " + Script(depth) + " 3\npopz.v\n";
        ASSERT_TRUE(Run("pushi 7\nconv.i.v\npushi 0\npop.v.v local 0 idx\n"  // a[0] = 7
                        "push.v 0\npop.v.v 1\n" +                              // b = a
                        deepCall +
                        "pushi 9\nconv.i.v\npushi 0\npop.v.v local 0 idx\n"    // a[0] = 9
                        "pushi 0\npush.v local 1 idx\nret.v"))                 // b[0]
            << error;
        EXPECT_EQ(result.real, 9) << calls << " calls";
    }
}

TEST_F(VmCalls, CallsWithoutLocalsBetweenCallsWithLocalsKeepEachCallsOwn) {
    // keep(flag): flag 0 puts a text in its local 1 and answers 1; otherwise
    // it answers its local 1, which a new call has not set (an error).
    const int32_t keep = AddScript("pushb b:argument0\npushi 0\nconv.i.v\nset.v.v eq\nbf read\n"
                                   "push.s 3\nconv.s.v\npop.v.v 1\npushi 1\nconv.i.v\nret.v\n"
                                   "read:\npush.v 1\nret.v\n",
                                   2);
    // pass(flag) = keep(flag), a script without locals in between.
    const int32_t pass = AddScript(("pushb b:argument0\ncall " + Script(keep) + " 1\nret.v\n").c_str(), 0);
    // The caller's own local holds a text across the calls; twice, so that
    // the second runs the calls kept ready in their instructions.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Run("push.s 1\nconv.s.v\npop.v.v 0\n"
                        "pushi 0\nconv.i.v\ncall " + Script(pass) + " 1\npopz.v\n"
                        "pushi 0\nconv.i.v\ncall " + Script(keep) + " 1\npopz.v\n"
                        "push.v 0\nret.v"))
            << round << ": " << error;
        ASSERT_EQ(result.Kind(), VALUE_STRING) << round;
        EXPECT_STREQ(TypedValue_StringText(result), "abc") << round;
        // What an earlier call left in its locals is not the next call's.
        for (const int32_t through : {pass, keep}) {
            EXPECT_FALSE(Run("pushi 1\nconv.i.v\ncall " + Script(through) + " 1\nret.v")) << round;
            EXPECT_NE(error.find("not set before reading it"), std::string::npos) << error;
        }
    }
}

TEST_F(VmCalls, ScriptExecuteTakesTheScriptFromItsFirstArgument) {
    // rows() answers argument_count * 1000 + argument0 of its own call.
    const int32_t rows = AddScript("call vmc_rows 0\nret.v");
    const std::string index = "pushi " + std::to_string(rows) + "\nconv.i.v\n";
    struct Case {
        std::string program;
        double answer;  // -1: fails with "call to non-existent script"
    };
    const Case cases[] = {
        {"pushi 5\nconv.i.v\n" + index + "call id:499999 2\nret.v", 1005},
        {"push.s 3\nconv.s.v\npushi 5\nconv.i.v\n" + index + "call id:499999 3\nret.v", 2005},
        {index + "call id:499999 1\nret.v", 0},
        {"push.s 3\nconv.s.v\npushi 9999\nconv.i.v\ncall id:499999 2\nret.v", -1},
        {"push.s 3\nconv.s.v\npushi -1\nconv.i.v\ncall id:499999 2\nret.v", -1},
    };
    for (const Case& c : cases) {
        if (c.answer < 0) {
            EXPECT_FALSE(Run(c.program)) << c.program;
            EXPECT_NE(error.find("call to non-existent script"), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(Run(c.program)) << c.program << ": " << error;
        EXPECT_EQ(result.real, c.answer) << c.program;
    }
}

TEST_F(VmCalls, BuiltinsRefuseAWrongArgumentCount) {
    struct Case {
        const char* program;
        const char* error;  // "" when it runs
    };
    const Case cases[] = {
        {"push.s 3\nconv.s.v\ncall vmt_echo 1\nret.v", ""},
        {"call vmt_echo 0\nret.v", "vmt_echo: wrong number of arguments (0 given, 1 expected)"},
        {"push.s 3\nconv.s.v\npush.s 1\nconv.s.v\ncall vmt_echo 2\nret.v",
         "vmt_echo: wrong number of arguments (2 given, 1 expected)"},
        {"push.s 1\nconv.s.v\ncall vmc_rows 1\nret.v", "vmc_rows: wrong number of arguments (1 given, 0 expected)"},
        // Any count for a built-in that takes a variable number.
        {"push.s 3\nconv.s.v\npush.s 1\nconv.s.v\npushi 2\nconv.i.v\ncall vmc_count 3\nret.v", ""},
        {"call vmc_count 0\nret.v", ""},
        // A built-in that checks its own count is handed the count given.
        {"push.s 3\nconv.s.v\ncall vmc_own 1\nret.v", ""},
        // A built-in that takes a range of counts is handed each of them, and no other.
        {"call vmc_range 0\nret.v", "vmc_range: wrong number of arguments (0 given, 1 to 3 expected)"},
        {"pushi 1\nconv.i.v\ncall vmc_range 1\nret.v", ""},
        {"pushi 1\nconv.i.v\npushi 2\nconv.i.v\ncall vmc_range 2\nret.v", ""},
        {"pushi 1\nconv.i.v\npushi 2\nconv.i.v\npushi 3\nconv.i.v\ncall vmc_range 3\nret.v", ""},
        {"pushi 1\nconv.i.v\npushi 2\nconv.i.v\npushi 3\nconv.i.v\npushi 4\nconv.i.v\ncall vmc_range 4\nret.v",
         "vmc_range: wrong number of arguments (4 given, 1 to 3 expected)"},
    };
    for (const Case& c : cases) {
        const bool ok = Run(c.program);
        EXPECT_EQ(ok, *c.error == 0) << c.program << ": " << error;
        if (*c.error != 0) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    ASSERT_TRUE(Run("push.s 3\nconv.s.v\npush.s 1\nconv.s.v\npushi 2\nconv.i.v\ncall vmc_count 3\nret.v")) << error;
    EXPECT_EQ(result.real, 3);
    ASSERT_TRUE(Run("push.s 3\nconv.s.v\ncall vmc_own 1\nret.v")) << error;
    EXPECT_EQ(result.real, 1);
    ASSERT_TRUE(Run("pushi 1\nconv.i.v\npushi 2\nconv.i.v\npushi 3\nconv.i.v\ncall vmc_range 3\nret.v")) << error;
    EXPECT_EQ(result.real, 3);
    // Deep inside a chain of calls the error unwinds every frame (the strings held on the way are released).
    const int32_t failing = static_cast<int32_t>(scripts.size());
    AddScript(Chain(failing, "push.v 1\npush.v 1\ncall vmt_echo 2\nret.v\n").c_str());
    EXPECT_FALSE(Run("pushi 1\nconv.i.v\npushi 0\npop.v.v local 0 idx\npush.v 0\npush.s 3\nconv.s.v\npushi 500\nconv.i.v\ncall " + Script(failing) + " 3\nret.v"));
    EXPECT_NE(error.find("vmt_echo: wrong number of arguments (2 given, 1 expected)"), std::string::npos) << error;
}

// The data structures' optional arguments reach their built-ins from game code: a map's bucket count,
// and the legacy flag of a read (a list of one text "ab" in the legacy form, where each value carries a
// real and a text: read without the flag, the real's bytes are taken for the text's length).
TEST_F(VmCalls, DataStructureBuiltinsTakeTheirOptionalArguments) {
    int32_t id;
    if (!Function_Find("ds_map_create", &id)) InitDSFunctions();
    static std::vector<uint8_t> block;
    UseStrings(block, {"2E01000001000000010000000000000000000000020000006162"});
    ASSERT_TRUE(Run("pushi 16\nconv.i.v\ncall ds_map_create 1\nret.v")) << error;
    const int32_t map = static_cast<int32_t>(result.real);
    ASSERT_NE(DS_GetMap(map), nullptr);
    EXPECT_EQ(DS_GetMap(map)->BucketCount(), 16);
    ASSERT_TRUE(Run("call ds_map_create 0\nret.v")) << error;
    const int32_t plain = static_cast<int32_t>(result.real);
    ASSERT_NE(DS_GetMap(plain), nullptr);
    EXPECT_EQ(DS_GetMap(plain)->BucketCount(), 4096);
    const std::pair<std::string, const char*> reads[] = {
        {"pushi 1\nconv.i.v\npush.s 0\nconv.s.v\npush.v 0\ncall ds_list_read 3\n", "ab"},
        {"pushi 0\nconv.i.v\npush.s 0\nconv.s.v\npush.v 0\ncall ds_list_read 3\n", ""},
        {"push.s 0\nconv.s.v\npush.v 0\ncall ds_list_read 2\n", ""},
    };
    for (const auto& [read, text] : reads) {
        ASSERT_TRUE(Run("call ds_list_create 0\npop.v.v 0\n" + read +
                        "popz.v\npushi 0\nconv.i.v\npush.v 0\ncall ds_list_find_value 2\n"
                        "push.v 0\ncall ds_list_destroy 1\npopz.v\nret.v"))
            << read << error;
        ASSERT_EQ(result.Kind(), VALUE_STRING) << read;
        EXPECT_STREQ(TypedValue_StringText(result), text) << read;
    }
    ASSERT_TRUE(Run("pushi " + std::to_string(map) + "\nconv.i.v\ncall ds_map_destroy 1\npopz.v\npushi " +
                    std::to_string(plain) + "\nconv.i.v\ncall ds_map_destroy 1\nret.v"))
        << error;
}

TEST_F(VmCalls, BuiltinsSeeTheArgumentsOfTheRunningCall) {
    // rows3(...) answers rows() for a call of three arguments.
    const int32_t rows = AddScript("call vmc_rows 0\nret.v");
    // p(n): n <= 0 ? rows(n + 500, "a", "b") : p(n - 1) + rows(), the
    // argument read through the argument0 row and rows() called after the
    // inner call returned (the caller's arguments are current again).
    const int32_t p = static_cast<int32_t>(scripts.size());
    AddScript(("pushb b:argument0\npop.v.v 0\n"
               "push.v 0\npushi 0\nconv.i.v\nset.v.v le\nbf deeper\n"
               "push.s 2\nconv.s.v\npush.s 1\nconv.s.v\npush.v 0\npushi 500\nconv.i.v\nadd.v.v\n"
               "call " + Script(rows) + " 3\nret.v\n"
               "deeper:\npush.v 0\npushi 1\nconv.i.v\nsub.v.v\ncall script:" + std::to_string(p) + " 1\n"
               "call vmc_rows 0\nadd.v.v\nret.v\n").c_str());
    const int32_t depth = 2000;
    ASSERT_TRUE(Run("pushi " + std::to_string(depth) + "\nconv.i.v\ncall " + Script(p) + " 1\nret.v")) << error;
    double expected = 3 * 1000 + 500;
    for (int32_t n = 1; n <= depth; ++n) expected += 1000 + n;
    EXPECT_EQ(result.real, expected);
    // argument_count at the top of a run without arguments.
    ASSERT_TRUE(Run("pushb b:argument_count\nret.v")) << error;
    EXPECT_EQ(result.real, 0);

    // Each row read straight by pushb, in a call of three arguments.
    struct Row {
        const char* row;
        uint32_t kind;
        double real;  // for reals
        const char* text;  // for strings
    };
    const Row rows3[] = {
        {"argument0", VALUE_REAL, 7, nullptr},
        {"argument1", VALUE_STRING, 0, "abc"},
        {"argument2", VALUE_BOOL, 1, nullptr},
        {"argument3", VALUE_UNDEFINED, 0, nullptr},  // not given
        {"argument15", VALUE_UNDEFINED, 0, nullptr},
        {"argument_count", VALUE_REAL, 3, nullptr},
    };
    for (const Row& r : rows3) {
        const int32_t reader = AddScript((std::string("pushb b:") + r.row + "\nret.v").c_str());
        ASSERT_TRUE(Run("push.b 1\nconv.b.v\npush.s 1\nconv.s.v\npushi 7\nconv.i.v\ncall " + Script(reader) +
                        " 3\nret.v"))
            << r.row << ": " << error;
        ASSERT_EQ(result.Kind(), r.kind) << r.row;
        if (r.text != nullptr) {
            EXPECT_STREQ(TypedValue_StringText(result), r.text);
        } else if (r.kind != VALUE_UNDEFINED) {
            EXPECT_EQ(result.real, r.real) << r.row;
        }
    }
}

// A callee's way back, with and without items left beneath what it answers,
// and the caller's own arguments and locals right after it: q(100) calls the
// callee with two arguments and answers its result + argument0 * 10 +
// argument_count + local0 (set to 1000 before the call).
TEST_F(VmCalls, ReturnsGiveTheCallerItsArgumentsAndLocalsBack) {
    struct Case {
        const char* callee;
        double answered;
    };
    const Case cases[] = {
        {"pushb b:argument1\nret.v", 2},                                             // nothing beneath
        {"push.s 1\nconv.s.v\npushi 5\nconv.i.v\npushb b:argument0\nadd.v.v\nret.v", 6},  // a string beneath
        {"exit", 0},
        {"push.s 2\nconv.s.v\npushi 9\nconv.i.v\nexit", 0},                           // items left by exit
        {"pushi -1\nconv.i.v\npushi 99\nconv.i.v\ncall vmc_rows 0\nret.v", 2001},     // a built-in reads the rows
    };
    for (const Case& c : cases) {
        const int32_t callee = AddScript(c.callee);
        const int32_t q = AddScript(("pushi 1000\nconv.i.v\npop.v.v 0\n"
                                     "pushi 2\nconv.i.v\npushi 1\nconv.i.v\ncall " + Script(callee) + " 2\n"
                                     "pushb b:argument0\npushi 10\nconv.i.v\nmul.v.v\nadd.v.v\n"
                                     "pushb b:argument_count\nadd.v.v\npush.v 0\nadd.v.v\nret.v").c_str());
        // Twice: the first call prepares the callee, the second finds it ready.
        for (int32_t round = 0; round < 2; ++round) {
            ASSERT_TRUE(Run("pushi 100\nconv.i.v\ncall " + Script(q) + " 1\nret.v")) << c.callee << ": " << error;
            EXPECT_EQ(result.real, c.answered + 1000 + 1 + 1000) << c.callee;
        }
    }
}

// The loop's own ways through calls (an argument read straight into a local,
// a local returned straight to the caller, calls and returns between bytecode
// scripts) against the handler path that serves every word while the debugger
// is connected: the same results, kinds and texts, and every string released
// (checked by the sanitizer build).
TEST_F(VmCalls, CallPathsAnswerAsTheHandlerPathDoes) {
    struct Case {
        const char* callee;
        const char* call;  // pushes the arguments and calls the callee (CALLEE stands for it)
    };
    const char* const realAndText = "push.s 3\nconv.s.v\npushi 7\nconv.i.v\ncall CALLEE 2\nret.v";
    const Case cases[] = {
        // argument0 straight into an unset local, then returned straight from it.
        {"pushb b:argument0\npop.v.v 0\npush.v 0\nret.v", realAndText},
        // The same with a text argument (its reference is the getter's to copy).
        {"pushb b:argument1\npop.v.v 0\npush.v 0\nret.v", realAndText},
        // A local that holds a text before the read: released by the plain path.
        {"push.s 1\nconv.s.v\npop.v.v 0\npushb b:argument0\npop.v.v 0\npush.v 0\nret.v", realAndText},
        // Arguments not given, and the count.
        {"pushb b:argument5\npop.v.v 0\npush.v 0\nret.v", realAndText},
        {"pushb b:argument_count\npop.v.v 1\npush.v 1\nret.v", realAndText},
        // A text left beneath the returned local.
        {"push.s 2\nconv.s.v\npushb b:argument0\npop.v.v 0\npush.v 0\nret.v", realAndText},
        // A returned local that holds a text.
        {"push.s 2\nconv.s.v\npop.v.v 2\npush.v 2\nret.v", realAndText},
        // A sum returned while a text argument lies beside the real one, and
        // while a local holds a text: the return releases both.
        {"pushb b:argument0\npop.v.v 0\npush.v 0\npushi 1\nconv.i.v\nadd.v.v\nret.v", realAndText},
        {"push.s 2\nconv.s.v\npop.v.v 2\npushb b:argument0\npop.v.v 0\npush.v 0\npushi 1\nconv.i.v\nadd.v.v\nret.v",
         realAndText},
        // Returned at the top of the run (no caller).
        {"pushi 1\nconv.i.v\nret.v", "pushi 3\nconv.i.v\npop.v.v 0\npush.v 0\nret.v"},
        // p(n) = n <= 0 ? 0 : p(n - 1) + argument0, 3000 deep: the block grows and every caller's
        // arguments move with it.
        {"pushb b:argument0\npop.v.v 0\npush.v 0\npushi 0\nconv.i.v\nset.v.v le\nbf deeper\n"
         "pushi 0\nconv.i.v\nret.v\n"
         "deeper:\npush.v 0\npushi 1\nconv.i.v\nsub.v.v\ncall CALLEE 1\npushb b:argument0\nadd.v.v\nret.v",
         "pushi 3000\nconv.i.v\ncall CALLEE 1\nret.v"},
    };
    for (const Case& c : cases) {
        const std::string callee = Script(static_cast<int32_t>(scripts.size()));
        std::string call = c.call;
        for (size_t at; (at = call.find("CALLEE")) != std::string::npos;) call.replace(at, 6, callee);
        std::string body = c.callee;
        for (size_t at; (at = body.find("CALLEE")) != std::string::npos;) body.replace(at, 6, callee);
        AddScript(body.c_str());
        TypedValue answers[2];
        for (int32_t connected = 0; connected < 2; ++connected) {
            vm::g_VMDebug.connected = connected == 1;
            const bool ok = Run(call);
            vm::g_VMDebug.connected = false;
            ASSERT_TRUE(ok) << c.callee << ": " << error;
            answers[connected] = result;
            TypedValue_Reset(result);
        }
        EXPECT_EQ(answers[0].Kind(), answers[1].Kind()) << c.callee;
        if (answers[0].Kind() == VALUE_STRING) {
            EXPECT_STREQ(TypedValue_StringText(answers[0]), TypedValue_StringText(answers[1])) << c.callee;
        } else if (answers[0].Kind() == VALUE_REAL) {
            EXPECT_EQ(answers[0].real, answers[1].real) << c.callee;
        }
        TypedValue_Free(answers[0]);
        TypedValue_Free(answers[1]);
    }
    // The last case's sum, as a check that the comparison saw real answers.
    ASSERT_TRUE(Run("pushi 3000\nconv.i.v\ncall " + Script(static_cast<int32_t>(scripts.size()) - 1) + " 1\nret.v"))
        << error;
    EXPECT_EQ(result.real, 3000.0 * 3001 / 2);
}

// A call of 17 arguments has an argument 16 beside argument_count: each
// read answers its own, in the loop's forms (a read alone, into a local, in a
// fused return, a call answered at the call) as on the handler path.
TEST_F(VmCalls, ArgumentCountAndArgumentSixteenReadApartInSeventeenArguments) {
    const struct {
        const char* callee;
        double answered;
    } cases[] = {
        {"pushb b:argument_count\nret.v", 17},
        {"pushb b:argument_count\npop.v.v 0\npush.v 0\nret.v", 17},
        {"pushb b:argument_count\npushi 1\nconv.i.v\nadd.v.v\nret.v", 18},
        {"pushb b:argument15\npushb b:argument_count\nsub.v.v\nret.v", 115 - 17},
        {"push.s 1\nconv.s.v\npopz.v\npushb b:argument_count\nret.v", 17},
    };
    std::string call;
    for (int32_t i = 16; i >= 0; --i) call += "push.i " + std::to_string(100 + i) + "\nconv.i.v\n";
    for (const auto& c : cases) {
        const int32_t callee = AddScript(c.callee);
        // Twice in one run: the second call finds its entry ready.
        const std::string program = call + "call " + Script(callee) + " 17\npop.v.v 0\n" + call + "call " +
                                    Script(callee) + " 17\npush.v 0\nadd.v.v\nret.v";
        for (int32_t connected = 0; connected < 2; ++connected) {
            vm::g_VMDebug.connected = connected == 1;
            const bool ok = Run(program);
            vm::g_VMDebug.connected = false;
            ASSERT_TRUE(ok) << c.callee << ": " << error;
            EXPECT_EQ(result.real, 2 * c.answered) << c.callee << (connected ? " (handler path)" : " (loop)");
        }
    }
}

// Built-in calls the loop runs itself (the function kept in the call's entry,
// a plain answer dropped by the popz.v after it in place) against the handler
// path that serves every word while the debugger is connected: the same
// answers, kinds, texts and errors (dropped texts are released: checked by the
// sanitizer build).
TEST_F(VmCalls, BuiltinCallsAnswerAsTheHandlerPathDoes) {
    const char* const programs[] = {
        "call vmc_text 0\npopz.v\ncall vmc_text 0\nret.v",
        "call vmc_undefined 0\npopz.v\ncall vmc_undefined 0\nret.v",
        "call vmc_unset 0\npopz.v\npushi 1\nconv.i.v\nret.v",
        "push.s 3\nconv.s.v\ncall vmt_echo 1\npopz.v\npush.s 1\nconv.s.v\ncall vmt_echo 1\nret.v",
        "pushi 3\nconv.i.v\npop.v.v 0\nloop:\npush.v 0\ncall vmt_echo 1\npopz.v\n"
        "push.v 0\npushi 1\nconv.i.v\nsub.v.v\npop.v.v 0\npush.v 0\npushi 0\nconv.i.v\nset.v.v gt\nbt loop\n"
        "push.v 0\nret.v",
    };
    for (const char* program : programs) {
        bool ok[2];
        std::string errors[2];
        TypedValue answers[2];
        for (int32_t connected = 0; connected < 2; ++connected) {
            vm::g_VMDebug.connected = connected == 1;
            ok[connected] = Run(program);
            vm::g_VMDebug.connected = false;
            errors[connected] = error;
            answers[connected] = result;
            TypedValue_Reset(result);
        }
        EXPECT_EQ(ok[0], ok[1]) << program;
        EXPECT_EQ(errors[0], errors[1]) << program;
        EXPECT_EQ(answers[0].Kind(), answers[1].Kind()) << program;
        if (answers[0].Kind() == VALUE_STRING) {
            EXPECT_STREQ(TypedValue_StringText(answers[0]), TypedValue_StringText(answers[1])) << program;
        } else if (answers[0].Kind() == VALUE_REAL) {
            EXPECT_EQ(answers[0].real, answers[1].real) << program;
        }
        TypedValue_Free(answers[0]);
        TypedValue_Free(answers[1]);
    }
    ASSERT_TRUE(Run(programs[0])) << error;
    EXPECT_STREQ(TypedValue_StringText(result), "made");
}

// What a built-in sees of itself while it runs: the current built-in's name
// (as argument errors give it) and the "called from" lines of an error report.
struct NameView {
    std::string name;
    std::string chain;
};
std::vector<NameView> g_NameViews;

void SeeName() {
    const char* name = Builtin_CurrentName();
    Error_Report("probe", false);
    const std::string report = g_ErrorLast != nullptr ? g_ErrorLast->text : "";
    const std::string rule(92, '-');
    const size_t at = report.find(rule);
    g_NameViews.push_back({name != nullptr ? name : "", at == std::string::npos ? "" : report.substr(at + 93)});
}

void F_NameInner(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    SeeName();
    result = TypedValue_FromReal(1);
}

// Sees itself, runs a program that calls the inner built-in, calls it by
// index, and sees itself again.
void F_NameOuter(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    SeeName();
    const std::vector<uint8_t> code = Assemble("call vmc_name_inner 0\nret.v");
    VMBuffer nested(code.data(), static_cast<uint32_t>(code.size()), 0, 0);
    TypedValue answer;
    TypedValue_Reset(answer);
    vm::VM_ExecBuffer(&nested, nullptr, nullptr, &answer, 0, nullptr);
    int32_t inner = -1;
    Function_Find("vmc_name_inner", &inner);
    CallBuiltinByIndex(nullptr, nullptr, &answer, 0, inner, nullptr);
    SeeName();
    result = TypedValue_FromReal(2);
}

// The loop's call and the handler's call (the debugger connected) name the
// running built-in alike, nested runs and calls by index included; nothing
// is left named after the run.
TEST_F(VmCalls, RunningBuiltinsAreNamedInReportsAndArgumentErrors) {
    int32_t id;
    if (!Function_Find("vmc_name_inner", &id)) Function_Add("vmc_name_inner", F_NameInner, 0, 0);
    if (!Function_Find("vmc_name_outer", &id)) Function_Add("vmc_name_outer", F_NameOuter, 0, 0);
    const std::string outer = "called from - vmc_name_outer\ncalled from - gml_Script_caller (line 4)\n";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"vmc_name_outer", outer},
        {"vmc_name_inner", "called from - vmc_name_inner\n" + outer},  // from the nested run
        {"vmc_name_inner", outer},                                     // by index (no record of its own)
        {"vmc_name_outer", outer},
    };
    for (int32_t connected = 0; connected < 2; ++connected) {
        SCOPED_TRACE(connected == 1 ? "handler path" : "loop path");
        StackTraceScope caller("gml_Script_caller", 4);
        g_NameViews.clear();
        vm::g_VMDebug.connected = connected == 1;
        const bool ok = Run("call vmc_name_outer 0\npopz.v\npushi 0\nconv.i.v\nret.v");
        vm::g_VMDebug.connected = false;
        ASSERT_TRUE(ok) << error;
        ASSERT_EQ(g_NameViews.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(g_NameViews[i].name, expected[i].first) << i;
            EXPECT_EQ(g_NameViews[i].chain, expected[i].second) << i;
        }
        EXPECT_EQ(g_StackTraceHead, &caller.record);
        EXPECT_EQ(Builtin_CurrentName(), nullptr);
    }
}

// A call kept between runs (inside a script) calls what the registry holds
// now: a row replaced, or rows added (the registry's storage moves), after
// the call first ran.
TEST_F(VmCalls, BuiltinCallsFollowTheRegistryWhenItChanges) {
    const std::string call = "call " + Script(AddScript("call vmc_swap 0\nret.v")) + " 0\nret.v";
    ASSERT_TRUE(Run(call)) << error;
    EXPECT_EQ(result.real, 1);
    Function_Replace("vmc_swap", F_AnswerTwo);
    const bool ran = Run(call);
    Function_Replace("vmc_swap", F_AnswerOne);
    ASSERT_TRUE(ran) << error;
    EXPECT_EQ(result.real, 2);
    for (int32_t i = 0; i < 600; ++i) {
        const std::string name = "vmc_filler" + std::to_string(i);
        int32_t id;
        if (!Function_Find(name.c_str(), &id)) Function_Add(name.c_str(), F_AnswerTwo, 0, 0);
    }
    ASSERT_TRUE(Run(call)) << error;
    EXPECT_EQ(result.real, 1);
}

TEST_F(VmCalls, ScriptUnitsAreLookedUpAgainWhenTheTablesChange) {
    const int32_t k = AddScript("pushi 1\nconv.i.v\nret.v");
    AddScript("pushi 5\nconv.i.v\nret.v");
    const std::string call = "call " + Script(k) + " 0\nret.v";
    ASSERT_TRUE(Run(call)) << error;
    EXPECT_EQ(result.real, 1);
    // The tables are rebuilt: the unit goes and another takes its index (the
    // sanitizer build catches a call through the freed one).
    vm::VM_ForgetScripts();
    delete scripts[static_cast<size_t>(k)]->bytecode;
    scripts[static_cast<size_t>(k)] = std::make_unique<CCode>(-1, 0);
    const std::vector<uint8_t> code = Assemble("pushi 2\nconv.i.v\nret.v");
    scripts[static_cast<size_t>(k)]->bytecode = new VMBuffer(code.data(), static_cast<uint32_t>(code.size()), 0, 0);
    vm::VM_PlaceScript(k, scripts[static_cast<size_t>(k)].get());
    ASSERT_TRUE(Run(call)) << error;
    EXPECT_EQ(result.real, 2);
    // A call instruction that already ran (inside a script kept between runs)
    // finds the new unit too.
    const std::string outer = "call " + Script(AddScript(call.c_str())) + " 0\nret.v";
    ASSERT_TRUE(Run(outer)) << error;
    EXPECT_EQ(result.real, 2);
    // The old unit stays alive (answering 2) while another takes its index.
    vm::VM_ForgetScripts();
    std::unique_ptr<CCode> old = std::move(scripts[static_cast<size_t>(k)]);
    scripts[static_cast<size_t>(k)] = std::make_unique<CCode>(-1, 0);
    const std::vector<uint8_t> three = Assemble("pushi 3\nconv.i.v\nret.v");
    scripts[static_cast<size_t>(k)]->bytecode = new VMBuffer(three.data(), static_cast<uint32_t>(three.size()), 0, 0);
    vm::VM_PlaceScript(k, scripts[static_cast<size_t>(k)].get());
    const bool ran = Run(outer);
    delete old->bytecode;
    ASSERT_TRUE(ran) << error;
    EXPECT_EQ(result.real, 3);
    // Another unit placed at the same index answers in its place.
    vm::VM_PlaceScript(0, scripts[1].get());
    ASSERT_TRUE(Run("call script:0 0\nret.v")) << error;
    EXPECT_EQ(result.real, 5);
}

TEST_F(VmCalls, LocalsBeyondTheStackLimitAreRefused) {
    // A damaged unit may ask for any number of locals: a clear error, never an allocation of that size.
    const int32_t huge = 1 << 30;
    EXPECT_FALSE(Run("pushi 1\nconv.i.v\nret.v", huge));
    EXPECT_NE(error.find("stack overflow"), std::string::npos) << error;
    const int32_t greedy = AddScript("pushi 1\nconv.i.v\nret.v", huge);
    EXPECT_FALSE(Run("push.s 3\nconv.s.v\ncall " + Script(greedy) + " 1\nret.v"));
    EXPECT_NE(error.find("stack overflow: calls nested too deeply"), std::string::npos) << error;
    // The interpreter runs on afterwards.
    ASSERT_TRUE(Run("pushi 4\nconv.i.v\ncall " + Script(AddScript("pushi 0\nconv.i.v\ncall vmt_arg 1\nret.v")) +
                    " 1\nret.v"))
        << error;
    EXPECT_EQ(result.real, 4);
}

}  // namespace

namespace {

// The pool on its own: calls of every size, across chunk ends, in call order.
TEST(VmLocalsPool, SlotsComeBackInCallOrderAcrossChunks) {
    vm::LocalsPool pool;
    const uint32_t sizes[] = {3, 4000, 200, 5000, 1, 4096, 7, 0, 2};
    std::vector<vm::VMLocals> taken;
    std::vector<TypedValue*> where;
    for (const uint32_t n : sizes) {
        vm::VMLocals locals = pool.Take(n);
        ASSERT_EQ(locals.size(), n);
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(locals[i].Kind(), VALUE_UNSET);
            locals[i] = TypedValue_FromReal(taken.size() * 10000.0 + i);
        }
        if (n > 0) TypedValue_SetString(locals[n - 1], "held");  // released when given back
        taken.push_back(locals);
        where.push_back(locals.slots);
    }
    // No call's slots overlap another's.
    for (size_t c = 0; c < taken.size(); ++c)
        for (uint32_t i = 0; i + 1 < taken[c].count; ++i) ASSERT_EQ(taken[c][i].real, c * 10000.0 + i) << c;
    // Given back last first, the same calls get the same slots again, unset
    // again (what the earlier calls left there is gone).
    for (size_t c = taken.size(); c-- > 0;) pool.Give(taken[c]);
    for (size_t c = 0; c < std::size(sizes); ++c) {
        vm::VMLocals locals = pool.Take(sizes[c]);
        if (sizes[c] > 0) {
            EXPECT_EQ(locals.slots, where[c]) << c;
        }
        for (uint32_t i = 0; i < locals.size(); ++i) ASSERT_EQ(locals[i].Kind(), VALUE_UNSET) << c << " " << i;
        taken[c] = locals;
    }
    // Beyond the limit: refused, and the pool goes on.
    EXPECT_EQ(pool.Take(static_cast<uint32_t>(vm::LocalsPool::MAX_SLOTS)).slots, nullptr);
    for (size_t c = taken.size(); c-- > 0;) pool.Give(taken[c]);
    vm::VMLocals again = pool.Take(5);
    EXPECT_EQ(again.slots, where[0]);
    pool.Give(again);
    pool.Trim();
}

}  // namespace

// With scripts traced, every script call writes its line, also a call made
// again from a loop and a call the loop would answer at its site.
TEST_F(VmCalls, TracedScriptCallsEachWriteTheirLine) {
    const int32_t plain = AddScript("pushb b:argument0\npop.v.v 0\npush.v 0\npushi 1\nconv.i.v\nadd.v.v\nret.v");
    const int32_t leaf = AddScript("pushb b:argument0\npushi 2\nconv.i.v\nadd.v.v\nret.v");
    const std::string loop = "pushi 0\nconv.i.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\n"
                             "top:\npush.v 1\npushi 3\nconv.i.v\nset.v.v lt\nbf done\n"
                             "push.v 0\npush.v 1\ncall " + Script(plain) + " 1\nadd.v.v\n"
                             "push.v 1\ncall " + Script(leaf) + " 1\nadd.v.v\npop.v.v 0\n"
                             "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\ndone:\npush.v 0\nret.v";
    tagIConsole* const previous = dbg_csol;
    TestConsole log;
    dbg_csol = &log;
    const std::string calls = "script call = ";
    size_t lines[2] = {0, 0};
    bool ran[2] = {false, false};
    for (int32_t traced = 0; traced < 2; ++traced) {
        g_Trace = traced == 1;
        ran[traced] = Run(loop);
        const std::string text = log.text != nullptr ? log.text : "";
        for (size_t at = 0; (at = text.find(calls, at)) != std::string::npos; at += calls.size()) ++lines[traced];
        if (ran[traced]) {
            EXPECT_EQ(result.real, (1 + 2 + 3) + (2 + 3 + 4)) << traced;
        }
    }
    g_Trace = false;
    dbg_csol = previous;
    EXPECT_TRUE(ran[0] && ran[1]) << error;
    EXPECT_EQ(lines[0], 0u);
    EXPECT_EQ(lines[1], 6u);  // three rounds of two calls
}
