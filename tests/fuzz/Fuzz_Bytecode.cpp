// Bytecode from outside: the check a buffer passes before it runs, then the
// run itself. Byte 0 gives the locals (bits 0-3), the number of arguments
// the run gets (bits 4-5) and, in bit 6, a run without a world; the rest is
// the code. Script 0 is the code itself (calls recurse into it). A run that
// branches past its budget is stopped through the message pump, which the
// loop calls every 4096 branches.
//
// The world of a run is made anew for each: three objects (the second a child
// of the first), the global object, and two instances of the third object,
// the one running the code (self) and its partner (other). Variables of self,
// of other, of an instance by id, of an object and of the global object are
// then read and written by slot as a game's code does.
//
// With bit 7 of byte 0 set the rest is no code but a recipe for a counted
// loop over locals 0-3, made into code with the tests' assembler (see
// LoopRecipe): loops whose locals carry flags, change kind and copy one
// another are a shape random bytes seldom reach.
//
// Each input runs three times: with fused forms and counted loops, with
// fused forms alone, and plain. The three must agree on everything the run
// shows (success, error text, the result to the bit, and the first slots of
// both instances and of the global object, with their flags): the fast
// paths may only be faster. Runs stopped by the budget are not compared: a fused compare
// reached by a `b` counts its two branches as one, so the budget stops plain
// code earlier.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "vm/VmAssembler.h"
#include "core/Code_Unit.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Timing.h"
#include "core/TypedValue.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Debug.h"
#include "vm/VM_Exec.h"
#include "vm/VM_CodeUnits.h"
#include "world/Instance_Base.h"
#include "world/InstanceFixture.h"

namespace {

constexpr int kBudgetPumps = 4;  // 4 x 4096 branches per run

std::vector<uint8_t> g_FuzzStrings;
int g_Pumps = 0;


void F_Echo(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    if (argc > 0) result.Assign(args[0]);
}

// Past the budget the run fails; the loop then goes through its handler path
// (as under the debugger), which sees the failure at the next instruction.
bool CountPump() {
    if (++g_Pumps < kBudgetPumps || vm::VM_CurrentState() == nullptr) return true;
    vm::VM_Error(*vm::VM_CurrentState(), "loop budget spent");
    vm::g_VMDebug.connected = true;
    return true;
}

// A value as the comparison sees it: kind, then the bits of a number or the text.
std::string Shown(const TypedValue& v) {
    std::string out = std::to_string(v.Kind()) + ":";
    if (v.Kind() == VALUE_STRING) {
        const char* text = TypedValue_StringText(v);
        out += text != nullptr ? text : "<none>";
    } else if (v.Kind() == VALUE_REAL || v.Kind() == VALUE_INT64 || v.Kind() == VALUE_INT32 || v.Kind() == VALUE_BOOL) {
        uint64_t bits;
        std::memcpy(&bits, &v.real, 8);
        out += std::to_string(bits);
    }
    return out + "/" + std::to_string(v.flags);
}

// A counted loop from a recipe: byte 0 says which of locals 0-3 start as a
// global's value (a real with the global's flags; bits 0-3) or as an int32
// (bits 4-7, when not a global's); byte 1 the step (bits 0-2) and the
// rounds (bits 3-7); then two bytes a statement of the body, the first
// choosing the form (bits 0-1: `T = S`, `T = S op U`, `T = S op K`,
// `T = S op U op K`) and the locals T, S and U (bits 2-7), the second the
// operator (its value mod 5: add, subtract, multiply, divide, mod; with K
// even, div in place of divide) and K (its value / 5, less 25); the last form
// is `T = S op2 (U op K)` instead when K is even, op2 being add, subtract,
// multiply or divide by its value / 10. The counter is local 4, the rounds'
// bound local 5; after the loop self's variables 8-13 take locals 0-5 as
// they are (with their flags), so the comparison sees every local.
std::string LoopRecipe(const uint8_t* data, size_t size) {
    static const char* const kSteps[] = {"1", "1.5", "0.25", "2", "-1", "-0.5", "3", "0.1"};
    static const char* const kOps[] = {"add.v.v", "sub.v.v", "mul.v.v", "div.v.v", "mod.v.v"};
    const uint8_t starts = size > 0 ? data[0] : 0;
    const uint8_t loop = size > 1 ? data[1] : 0;
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const std::string local = std::to_string(i);
        const std::string value = std::to_string(i + 1) + ".5";
        if ((starts >> i) & 1) {
            const std::string global = std::to_string(i + 1);
            text += "push.d " + value + "\nconv.d.v\npop.v.v global " + global + "\npushg " + global +
                    "\npop.v.v " + local + "\n";
        } else if ((starts >> (i + 4)) & 1) {
            text += "pushi " + std::to_string(i + 2) + "\npop.v.i " + local + "\n";
        } else {
            text += "push.d " + value + "\nconv.d.v\npop.v.v " + local + "\n";
        }
    }
    const int step = loop & 7;
    const bool down = step == 4 || step == 5;
    const int rounds = 1 + (loop >> 3);
    const std::string bound = std::to_string(down ? -rounds : rounds * (step == 3 ? 2 : step == 6 ? 3 : 1));
    text += "push.d " + bound + "\nconv.d.v\npop.v.v 5\npushi 0\nconv.i.v\npop.v.v 4\n";
    text += std::string("top:\npush.v 4\npush.v 5\nset.v.v ") + (down ? "gt" : "lt") + "\nbf done\n";
    for (size_t at = 2; at + 1 < size && at < 2 + 2 * 12; at += 2) {
        const uint8_t form = data[at] & 3;
        const std::string t = std::to_string((data[at] >> 2) & 3), x = std::to_string((data[at] >> 4) & 3),
                          u = std::to_string((data[at] >> 6) & 3);
        const int kValue = data[at + 1] / 5 - 25;
        const std::string op = data[at + 1] % 5 == 3 && kValue % 2 == 0 ? "rem.v.v" : kOps[data[at + 1] % 5];
        const std::string k = "push.d " + std::to_string(kValue) + ".25\nconv.d.v\n";
        text += "push.v " + x + "\n";
        if (form == 3 && kValue % 2 == 0) {
            text += "push.v " + u + "\n" + k + op + "\n" + kOps[(data[at + 1] / 10) % 4] + "\npop.v.v " + t + "\n";
            continue;
        }
        if (form == 1 || form == 3) text += "push.v " + u + "\n" + op + "\n";
        if (form == 2 || form == 3) text += k + op + "\n";
        text += "pop.v.v " + t + "\n";
    }
    text += std::string("push.v 4\npush.d ") + kSteps[step] + "\nconv.d.v\nadd.v.v\npop.v.v 4\nb top\ndone:\n";
    for (int i = 0; i < 6; ++i) text += "push.v " + std::to_string(i) + "\npop.v.v self " + std::to_string(8 + i) + "\n";
    return text + "push.v 0\nret.v\n";
}

// The world a run sees, made and taken down around it. The settings it
// changes are given back after, so other targets of one process see theirs.
class World {
public:
    static constexpr int32_t kSlots = 16;

    World() {
        m_version = g_GameDataVersion;
        m_instanceSlots = g_InstanceVariableCount;
        m_globalSlots = g_GlobalVariableCount;
        m_lastId = g_LastInstanceId;
        m_serial = g_EventSerial;
        Object_Free();
        Object_Init();
        g_GameDataVersion = 15;
        g_InstanceVariableCount = kSlots;
        g_GlobalVariableCount = 8;
        g_LastInstanceId = 100000;
        g_EventSerial = 0;
        m_room = new CRoom();
        g_RunRoom = m_room;
        std::vector<ObjtObject> objects(3);
        objects[0].name = "oPiece";
        objects[1].name = "oBall";
        objects[1].parent = 0;
        objects[2].name = "oRunner";
        m_data = std::make_unique<ObjtContainer>(objects, 15);
        FuzzCheck(m_data->Load(), "the world's objects were refused");
        GlobalObject_Create();
        self = m_room->CreateInstanceDepth(0, 0, 2, 100);
        other = m_room->CreateInstanceDepth(0, 0, 2, 200);
    }
    ~World() {
        GlobalObject_Free();
        ClearSets();
        g_RunRoom = nullptr;
        delete m_room;
        InstanceMap_Clear(0);
        Object_Free();
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
        g_GameDataVersion = m_version;
        g_InstanceVariableCount = m_instanceSlots;
        g_GlobalVariableCount = m_globalSlots;
        g_LastInstanceId = m_lastId;
        g_EventSerial = m_serial;
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The first slots of self, other and the global object after the run.
    std::string Variables() const {
        std::string out;
        for (QBObjectBase* holder : {static_cast<QBObjectBase*>(self), static_cast<QBObjectBase*>(other), g_pGlobal}) {
            for (int32_t slot = 0; slot < kSlots; ++slot) {
                const TypedValue* v = holder->GetVariableSlot(slot);
                out += (v != nullptr ? Shown(*v) : "-") + ",";
            }
            out += "|";
        }
        return out;
    }

    CInstance* self = nullptr;
    CInstance* other = nullptr;

private:
    static void ClearSets() {
        PointerSet_Clear(ObjectChangeSet);
        PointerSet_Clear(DepthChangeSet);
        PointerSet_Clear(ActivationChangeSet);
    }

    CRoom* m_room = nullptr;
    std::unique_ptr<ObjtContainer> m_data;
    int32_t m_version = 0, m_instanceSlots = 0, m_globalSlots = 0, m_lastId = 0;
    uint64_t m_serial = 0;
};

struct Outcome {
    bool ok = false;
    bool stopped = false;  // by the budget
    std::string error;
    uint32_t kind = 0;
    uint64_t bits = 0;
    std::string text;
    std::string variables;  // of the world, when there is one
};

Outcome RunOnce(const std::vector<uint8_t>& code, int32_t locals, int32_t argc, bool fuse, bool loops, bool world) {
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), locals, argc);
    buffer.fuse = fuse;
    buffer.fuseLoops = loops;
    CCode unit(-1, 0);
    unit.bytecode = &buffer;
    vm::VM_PlaceScript(0, &unit);  // forgets the units calls kept
    TypedValue args[3];
    args[0] = TypedValue_FromReal(1.5);
    TypedValue_Reset(args[1]);
    TypedValue_SetString(args[1], "abc");
    args[2] = TypedValue_FromReal(-0.0);
    TypedValue result;
    TypedValue_Reset(result);
    g_Pumps = 0;
    Outcome out;
    std::unique_ptr<World> made = world ? std::make_unique<World>() : nullptr;
    out.ok = vm::VM_ExecBuffer(&buffer, made ? made->self : nullptr, made ? made->other : nullptr, &result, argc, args);
    out.stopped = g_Pumps >= kBudgetPumps;
    vm::g_VMDebug.connected = false;
    if (!out.ok) out.error = vm::VM_LastError();
    if (made) out.variables = made->Variables();
    out.kind = result.Kind();
    if (out.kind == VALUE_STRING) {
        const char* text = TypedValue_StringText(result);
        out.text = text != nullptr ? text : "";
    } else if (out.kind == VALUE_REAL || out.kind == VALUE_INT64 || out.kind == VALUE_INT32 || out.kind == VALUE_BOOL) {
        std::memcpy(&out.bits, &result.real, 8);
    }
    TypedValue_Free(result);
    for (TypedValue& a : args) TypedValue_Free(a);
    made.reset();
    vm::VM_PlaceScript(0, nullptr);
    unit.bytecode = nullptr;
    return out;
}

bool Same(const Outcome& a, const Outcome& b) {
    return a.ok == b.ok && a.error == b.error && a.kind == b.kind && a.bits == b.bits && a.text == b.text &&
           a.variables == b.variables;
}

}  // namespace

int Fuzz_Bytecode(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool recipe = (data[0] & 0x80) != 0;
    const int32_t locals = recipe ? 6 : data[0] & 0xf;
    const int32_t argc = recipe ? 0 : (data[0] >> 4) & 3;
    const bool world = recipe || (data[0] & 0x40) == 0;
    const std::vector<uint8_t> code =
        recipe ? vmtest::Assemble(LoopRecipe(data + 1, size - 1)) : std::vector<uint8_t>(data + 1, data + size);
    int32_t id;
    if (!Function_Find("vmfuzz_echo", &id)) Function_Add("vmfuzz_echo", F_Echo, 1, 0);
    const bool savedWatch = g_ErrorWatchEvaluating;
    g_ErrorWatchEvaluating = true;  // errors return to the caller instead of ending the program
    const auto savedPump = g_CoreSeam.pumpMessages.Get();
    g_CoreSeam.pumpMessages.Set(CountPump);
    vmtest::UseStrings(g_FuzzStrings, {"", "abc", "12", "0x10", "nan"});

    const Outcome full = RunOnce(code, locals, argc, true, true, world);
    const Outcome fused = RunOnce(code, locals, argc, true, false, world);
    const Outcome plain = RunOnce(code, locals, argc, false, false, world);
    if (!full.stopped && !fused.stopped && !plain.stopped) {
        FuzzCheck(Same(full, plain), "counted loops and fused forms change what a run shows");
        FuzzCheck(Same(fused, plain), "fused forms change what a run shows");
    }
    FuzzCheck(vm::VM_CurrentState() == nullptr, "a run left its state current");

    vmtest::ClearStrings();
    g_CoreSeam.pumpMessages.Set(savedPump);
    g_ErrorWatchEvaluating = savedWatch;
    g_ErrorEvaluationFailed = false;
    return 0;
}
