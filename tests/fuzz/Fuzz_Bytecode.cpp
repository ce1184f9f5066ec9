// Bytecode from outside: the check a buffer passes before it runs, then the
// run itself. Byte 0 gives the locals (bits 0-3) and the number of arguments
// the run gets (bits 4-5); the rest is the code. Script 0 is the code itself
// (calls recurse into it). A run that branches past its budget is stopped
// through the message pump, which the loop calls every 4096 branches.
//
// Each input runs three times: with fused forms and counted loops, with
// fused forms alone, and plain. The three must agree on everything the run
// shows (success, error text, the result to the bit): the fast paths may
// only be faster. Runs stopped by the budget are not compared: a fused
// compare reached by a `b` counts its two branches as one, so the budget
// stops plain code earlier.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "core/Code_Unit.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Timing.h"
#include "core/TypedValue.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Debug.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Seams.h"

namespace {

constexpr int kBudgetPumps = 4;  // 4 x 4096 branches per run

CCode* g_Unit = nullptr;
int g_Pumps = 0;

CCode* FindScript(int32_t index) { return index == 0 ? g_Unit : nullptr; }

const char* FindString(int32_t index) {
    static const char* const strings[] = {"", "abc", "12", "0x10", "nan"};
    return index >= 0 && index < 5 ? strings[index] : nullptr;
}

void F_Echo(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    if (argc > 0) result.Assign(args[0]);
}

// Past the budget the run fails; the loop then goes through its handler path
// (as under the debugger), which sees the failure at the next instruction.
void CountPump() {
    if (++g_Pumps < kBudgetPumps || vm::VM_CurrentState() == nullptr) return;
    vm::VM_Error(*vm::VM_CurrentState(), "loop budget spent");
    vm::g_VMDebug.connected = true;
}

struct Outcome {
    bool ok = false;
    bool stopped = false;  // by the budget
    std::string error;
    uint32_t kind = 0;
    uint64_t bits = 0;
    std::string text;
};

Outcome RunOnce(const std::vector<uint8_t>& code, int32_t locals, int32_t argc, bool fuse, bool loops) {
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), locals, argc);
    buffer.fuse = fuse;
    buffer.fuseLoops = loops;
    CCode unit(-1, 0);
    unit.bytecode = &buffer;
    g_Unit = &unit;
    g_VMSeam.findScript.Set(FindScript);
    vm::VM_ForgetScripts();  // forgets the units calls kept
    TypedValue args[3];
    args[0] = TypedValue_FromReal(1.5);
    TypedValue_Reset(args[1]);
    TypedValue_SetString(args[1], "abc");
    args[2] = TypedValue_FromReal(-0.0);
    TypedValue result;
    TypedValue_Reset(result);
    g_Pumps = 0;
    Outcome out;
    out.ok = vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, argc, args);
    out.stopped = g_Pumps >= kBudgetPumps;
    vm::g_VMDebug.connected = false;
    if (!out.ok) out.error = vm::VM_LastError();
    out.kind = result.Kind();
    if (out.kind == VALUE_STRING) {
        const char* text = TypedValue_StringText(result);
        out.text = text != nullptr ? text : "";
    } else if (out.kind == VALUE_REAL || out.kind == VALUE_INT64 || out.kind == VALUE_INT32 || out.kind == VALUE_BOOL) {
        std::memcpy(&out.bits, &result.real, 8);
    }
    TypedValue_Free(result);
    for (TypedValue& a : args) TypedValue_Free(a);
    g_VMSeam.findScript.Reset();
    vm::VM_ForgetScripts();
    g_Unit = nullptr;
    unit.bytecode = nullptr;
    return out;
}

bool Same(const Outcome& a, const Outcome& b) {
    return a.ok == b.ok && a.error == b.error && a.kind == b.kind && a.bits == b.bits && a.text == b.text;
}

}  // namespace

int Fuzz_Bytecode(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t locals = data[0] & 0xf;
    const int32_t argc = (data[0] >> 4) & 3;
    const std::vector<uint8_t> code(data + 1, data + size);
    int32_t id;
    if (!Function_Find("vmfuzz_echo", &id)) Function_Add("vmfuzz_echo", F_Echo, 1, 0);
    const bool savedWatch = g_ErrorWatchEvaluating;
    g_ErrorWatchEvaluating = true;  // errors return to the caller instead of ending the program
    const auto savedPump = g_CoreSeam.pumpMessages.Get();
    g_CoreSeam.pumpMessages.Set(CountPump);
    g_VMSeam.gameString.Set(FindString);

    const Outcome full = RunOnce(code, locals, argc, true, true);
    const Outcome fused = RunOnce(code, locals, argc, true, false);
    const Outcome plain = RunOnce(code, locals, argc, false, false);
    if (!full.stopped && !fused.stopped && !plain.stopped) {
        FuzzCheck(Same(full, plain), "counted loops and fused forms change what a run shows");
        FuzzCheck(Same(fused, plain), "fused forms change what a run shows");
    }
    FuzzCheck(vm::VM_CurrentState() == nullptr, "a run left its state current");

    g_VMSeam.gameString.Reset();
    g_CoreSeam.pumpMessages.Set(savedPump);
    g_ErrorWatchEvaluating = savedWatch;
    g_ErrorEvaluationFailed = false;
    return 0;
}
