#include "vm/VM_CodeUnits.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "asset/Script_Main.h"
#include "core/Code_Tables.h"
#include "core/Code_Unit.h"
#include "core/Console.h"
#include "core/Container_View.h"
#include "core/Core_Settings.h"
#include "core/Error_Report.h"
#include "world/RunState.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Debug.h"
#include "vm/VM_Exec.h"

namespace {

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool NewerFormat() { return g_GameDataVersion > 14; }

struct SEntryBuffers {
    const uint8_t* base = nullptr;  // the container they were read from
    std::vector<std::unique_ptr<VMBuffer>> buffers;
    std::vector<const char*> names;
    std::vector<uint64_t> starts;  // where each buffer's bytes lie in the container
    // Per entry, the line table of the debug file, read once like the bytecode.
    std::vector<std::unique_ptr<VMBuffer>> lineTables;
    std::vector<bool> debugRead;
    std::vector<std::unique_ptr<CCode>> scriptUnits;
} g_Entries;

// Units placed at script indices ahead of the game's (vm::VM_PlaceScript); not owned.
std::vector<CCode*> g_PlacedScripts;

// Reads entry `id` of the CODE table once; null when it lies outside the container.
VMBuffer* EntryBuffer(int32_t id, const char** name) {
    if (g_Entries.base != g_GameDataBase) {
        Code_FreeEntryBuffers();
        g_Entries.base = g_GameDataBase;
    }
    if (id < 0 || static_cast<uint32_t>(id) >= g_CodeEntryCount || g_CodeEntryOffsets == nullptr) return nullptr;
    if (g_Entries.buffers.size() < g_CodeEntryCount) {
        g_Entries.buffers.resize(g_CodeEntryCount);
        g_Entries.names.resize(g_CodeEntryCount, nullptr);
        g_Entries.starts.resize(g_CodeEntryCount, 0);
        g_Entries.lineTables.resize(g_CodeEntryCount);
        g_Entries.debugRead.resize(g_CodeEntryCount, false);
    }
    auto& slot = g_Entries.buffers[static_cast<size_t>(id)];
    if (slot == nullptr) {
        SContainerView view{g_GameDataBase, g_GameDataSize};
        const uint64_t entry = Load32(g_CodeEntryOffsets + 4 * id);
        const char* entryName = view.Text(view.U32(entry));
        const uint32_t length = view.U32(entry + 4);
        uint64_t code = entry + 8;
        uint32_t locals = 0, arguments = 0;
        if (NewerFormat()) {
            const uint32_t counts = view.U32(entry + 8);
            locals = counts & 0xffff;
            arguments = counts >> 16;
            code = static_cast<uint64_t>(static_cast<int64_t>(entry + 12) + view.I32(entry + 12));
        }
        if (view.bad || code > g_GameDataSize || g_GameDataSize - code < length) {
            dbg_csol->Output("CODE: the bytecode of entry %d lies outside the container\n", id);
            return nullptr;
        }
        slot = std::make_unique<VMBuffer>(g_GameDataBase + code, length, static_cast<int32_t>(locals),
                                          static_cast<int32_t>(arguments));
        g_Entries.names[static_cast<size_t>(id)] = entryName;
        g_Entries.starts[static_cast<size_t>(id)] = code;
    }
    if (name != nullptr) *name = g_Entries.names[static_cast<size_t>(id)];
    return slot.get();
}

// The lines of places in sources, each counted once: the count walks the source back to its start,
// which the allocation log would otherwise pay on every block for every frame. A line is the
// source's and the entry's text offset's alone; the sources live while their units are bound, and
// the slots are emptied with the units.
struct LineSlot {
    const char* source;
    uint32_t textOffset;
    int32_t line;
};
constexpr size_t kLineSlots = 1024;
LineSlot g_Lines[kLineSlots];

// The line of the instruction at `at` of a unit, -1 when the unit has no line there.
int32_t UnitLine(const CCode* unit, uint32_t at) {
    if (unit == nullptr || unit->sourceText == nullptr) return -1;
    const uint32_t* entry = vm::DebugInfo_FindEntry(unit->lineTable, at + 4);
    if (entry == nullptr) return -1;
    const uint32_t textOffset = entry[1];
    LineSlot& slot = g_Lines[((reinterpret_cast<uintptr_t>(unit->sourceText) >> 4) * 31 + textOffset) % kLineSlots];
    if (slot.source != unit->sourceText || slot.textOffset != textOffset)
        slot = LineSlot{unit->sourceText, textOffset, vm::DebugInfo_LineNumber(entry, unit->sourceText, nullptr)};
    return slot.line;
}

const char* UnitName(const CCode* unit) { return unit != nullptr && unit->name != nullptr ? unit->name : ""; }

class BytecodeUnits final : public IBytecodeUnits {
public:
    void Bind(CCode& unit) override { Code_BindBytecode(&unit); }
    bool Run(CInstance* self, CInstance* other, CCode& unit, TypedValue* result) override {
        return vm::VM_ExecScript(&unit, self, other, result, 0, nullptr);
    }
    bool RunScript(int32_t index, CInstance* self, CInstance* other, int32_t count, TypedValue* arguments,
                   TypedValue* result) override {
        CCode* unit = vm::VM_FindScript(index);
        if (unit == nullptr || unit->bytecode == nullptr || unit->bytecode->Size() == 0) return false;
        vm::VM_ExecScript(unit, self, other, result, count, arguments);
        return true;
    }
    bool RunningPosition(ErrorCodePosition& position) override {
        const vm::VMState* running = vm::VM_CurrentState();
        if (running == nullptr) return false;
        // The "#line" file name of the last answer, kept until this one.
        static char* file = nullptr;
        std::free(file);
        file = nullptr;
        position = ErrorCodePosition{nullptr, -1, nullptr, false};
        vm::VM_ErrorPosition(*running, &position, &file);
        return true;
    }
    int32_t RunningFrames(CodeFrame* frames, int32_t most) override {
        int32_t count = 0;
        for (const vm::VMState* s = vm::VM_CurrentState(); s != nullptr && count < most; s = s->outer) {
            frames[count++] = CodeFrame{UnitName(s->unit), UnitLine(s->unit, s->currentPosition)};
            // The callers a run's script calls saved, each at its call.
            for (auto f = s->frames.rbegin(); f != s->frames.rend() && count < most; ++f)
                frames[count++] = CodeFrame{UnitName(f->unit), UnitLine(f->unit, vm::VM_CallPosition(*f))};
        }
        return count;
    }
};

}  // namespace

IBytecodeUnits& VM_BytecodeUnits() {
    static BytecodeUnits units;
    return units;
}

void Code_RereadEntryBuffers() {
    if (g_Entries.base != g_GameDataBase) return;
    for (size_t id = 0; id < g_Entries.buffers.size(); ++id) {
        VMBuffer* buffer = g_Entries.buffers[id].get();
        if (buffer == nullptr || buffer->prepared) continue;
        const uint8_t* bytes = g_GameDataBase + g_Entries.starts[id];
        buffer->code.assign(bytes, bytes + buffer->code.size());
    }
}

void Code_BindBytecode(CCode* unit) {
    const char* name = nullptr;
    VMBuffer* buffer = EntryBuffer(unit->index, &name);
    if (buffer == nullptr) return;
    unit->bytecode = buffer;
    unit->name = name;
    unit->localsCount = buffer->localCount;
    unit->argumentCount = buffer->argumentCount;
    // With the debug file loaded the unit takes its source and line table,
    // which the debugger's steps and the error report read.
    const size_t id = static_cast<size_t>(unit->index);
    const CodeDebugInfo debug = DebugInfo_ForCode(unit->index);
    if (!g_Entries.debugRead[id]) {
        g_Entries.debugRead[id] = true;
        if (debug.lineWords != nullptr && debug.lineWordCount > 0)
            g_Entries.lineTables[id] = std::make_unique<VMBuffer>(debug.lineWords, debug.lineWordCount * 4u, 0, 0);
    }
    unit->lineTable = g_Entries.lineTables[id].get();
    if (debug.source != nullptr) unit->sourceText = unit->sourceTextCopy = debug.source;
}

CCode* Code_ScriptUnit(int32_t scriptIndex) {
    const CScript* script = Script_Data(scriptIndex);
    if (script == nullptr) return nullptr;
    if (g_Entries.base != g_GameDataBase) {
        Code_FreeEntryBuffers();
        g_Entries.base = g_GameDataBase;
    }
    if (g_Entries.scriptUnits.size() <= static_cast<size_t>(scriptIndex))
        g_Entries.scriptUnits.resize(static_cast<size_t>(scriptIndex) + 1);
    auto& unit = g_Entries.scriptUnits[static_cast<size_t>(scriptIndex)];
    if (unit == nullptr) unit = std::make_unique<CCode>(script->codeIndex, 0);
    return unit.get();
}

void Code_FreeEntryBuffers() {
    vm::VM_ForgetScripts();
    for (LineSlot& slot : g_Lines) slot = LineSlot{nullptr, 0, -1};
    g_Entries.scriptUnits.clear();
    g_Entries.buffers.clear();
    g_Entries.names.clear();
    g_Entries.starts.clear();
    g_Entries.lineTables.clear();
    g_Entries.debugRead.clear();
    g_Entries.base = nullptr;
}

namespace vm {

void VM_PlaceScript(int32_t index, CCode* unit) {
    if (index < 0) return;
    // Calls keep the units they found: they look again.
    VM_ForgetScripts();
    if (g_PlacedScripts.size() <= static_cast<size_t>(index)) {
        if (unit == nullptr) return;
        g_PlacedScripts.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    g_PlacedScripts[static_cast<size_t>(index)] = unit;
}

CCode* VM_FindScript(int32_t index) {
    if (index >= 0 && static_cast<size_t>(index) < g_PlacedScripts.size() && g_PlacedScripts[static_cast<size_t>(index)])
        return g_PlacedScripts[static_cast<size_t>(index)];
    return Code_ScriptUnit(index);
}

}  // namespace vm
