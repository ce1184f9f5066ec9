// The running code and its call stack as the debugger's state reply writes
// them, taken from inside a script that a piece of code called: the code
// unit's handle, the offset, the locals block, the running call's arguments
// and one frame for the caller with its own arguments.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DebugClient.h"
#include "../vm/VmAssembler.h"
#include "core/Code_Unit.h"
#include "core/Error.h"
#include "core/Function.h"
#include "net/Debug_Values.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Exec.h"
#include "vm/VM_CodeUnits.h"

namespace {

std::vector<uint8_t> g_Written;  // the reply bytes the probe wrote

// A built-in the callee calls: the current-code part of the state reply, with
// locals (16), the self instance (32) and the call stack (64) asked for.
void F_Probe(TypedValue&, CInstance*, CInstance*, int, TypedValue*) {
    DebugReply r(11);
    Debug_WriteCurrentCode(r, 16 | 32 | 64);
    g_Written = r.bytes;
}

TEST(DebugCallStack, TheRunningScriptItsLocalsArgumentsAndItsCallersFrame) {
    int32_t id = 0;
    if (!Function_Find("dbgt_probe", &id)) Function_Add("dbgt_probe", F_Probe, 0, 0);
    const bool savedWatch = g_ErrorWatchEvaluating;
    g_ErrorWatchEvaluating = true;
    // The callee: local 0 = 5, local 1 left unset, then the probe.
    const std::vector<uint8_t> calleeCode =
        vmtest::Assemble("pushi 5\nconv.i.v\npop.v.v 0\ncall dbgt_probe 0\npopz.v\npushi 0\nconv.i.v\nret.v");
    auto callee = std::make_unique<CCode>(-1, 0);
    callee->bytecode = new VMBuffer(calleeCode.data(), static_cast<uint32_t>(calleeCode.size()), 2, 0);
    vm::VM_PlaceScript(0, callee.get());
    // The caller, run with one argument (42), calls the callee with two: 7 and 9 pushed in that order,
    // so argument0 is 9 (the last pushed).
    const std::vector<uint8_t> callerCode = vmtest::Assemble("pushi 7\nconv.i.v\npushi 9\nconv.i.v\ncall script:0 2\nret.v");
    VMBuffer caller(callerCode.data(), static_cast<uint32_t>(callerCode.size()), 1, 0);
    TypedValue arg = TypedValue_FromReal(42);
    TypedValue result = TypedValue_Undefined();
    g_Written.clear();
    ASSERT_TRUE(vm::VM_ExecBuffer(&caller, nullptr, nullptr, &result, 1, &arg)) << vm::VM_LastError();
    TypedValue_Free(result);
    vm::VM_PlaceScript(0, nullptr);
    g_ErrorWatchEvaluating = savedWatch;

    ReplyReader in(g_Written);
    EXPECT_EQ(in.U64(), Debug_CodeHandle(callee->bytecode));
    // The offset of the next instruction: the probe's call is at 16 (pushi, conv, pop and its operand) and takes 8.
    EXPECT_EQ(in.U32(), 24u);
    EXPECT_EQ(in.U32(), 0u);  // no self
    EXPECT_EQ(in.U32(), 0u);  // no other
    // The locals block: only the local that holds a value, by id 200000 + its slot.
    auto locals = [&] {
        EXPECT_EQ(in.U32(), 1u);
        EXPECT_EQ(in.S32(), 200000);
        EXPECT_EQ(in.U32(), uint32_t(VALUE_REAL));
        EXPECT_EQ(in.F64(), 5.0);
    };
    locals();
    EXPECT_EQ(in.U32(), 0u);  // the self instance was asked for, but there is none
    // The running call's arguments, then one frame: the caller's code, its offset, its own arguments.
    EXPECT_EQ(in.U32(), 2u);
    std::vector<double> args;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(in.U32(), uint32_t(VALUE_REAL));
        args.push_back(in.F64());
    }
    EXPECT_EQ(args, (std::vector<double>{9, 7}));
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U64(), Debug_CodeHandle(&caller));
    EXPECT_EQ(in.U32(), 16u);  // the caller's call instruction, after two pushes and their conversions
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), uint32_t(VALUE_REAL));
    EXPECT_EQ(in.F64(), 42.0);
    locals();  // the running code's locals again, for every frame
    // The frames end there: next come the globals, not asked for (0), and the captured output.
    EXPECT_EQ(in.U32(), 0u);
    in.Text();
    EXPECT_FALSE(in.shortRead);
    delete callee->bytecode;
}

}  // namespace
