/*
 * Loads the game's scripts, hands their names to the function-name lookup, binds them to compiled
 * functions and runs them by index. Script_Load comes first, then Script_Prepare; Script_Perform
 * calls the bound function or hands an unbound script to the bytecode interpreter. The current
 * arguments are shared global state: a compiled call replaces them while it runs and puts the
 * caller's back afterwards, so that scripts can call one another.
 */
#include "asset/Script_Main.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/Code_CompiledFlag.h"
#include "core/Container_View.h"
#include "core/Core_Seams.h"
#include "core/Core_Settings.h"
#include "core/Error_Report.h"
#include "core/Function_GameNames.h"

ScriptArguments g_ScriptArguments{nullptr, 0};
// Script_SetCurrentArguments turns this back to g_ScriptArguments, so a pair set through
// Script_ReadArgumentsAt lasts only until then.
const ScriptArguments* g_ScriptArgumentsNow = &g_ScriptArguments;

namespace {
// A null entry stands for a chunk entry that was skipped, which keeps the other scripts at their
// indices.
std::vector<std::unique_ptr<CScript>> g_Scripts;

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

bool CScript::Compile() {
    // The binding points into g_ScriptTable, so that table has to outlive the scripts. On failure
    // an earlier binding is left as it is.
    if (codeIndex < 0 || codeIndex >= g_ScriptTableCount || g_ScriptTable == nullptr) return false;
    const ScriptTable* row = &g_ScriptTable[codeIndex];
    if (row->function == nullptr) return false;
    binding = row;
    return true;
}

// The names go with the table: the built-in lookup finds the scripts by them.
void Script_Init() {
    g_Scripts.clear();
    FunctionNames_ClearScripts();
}
void Script_Free() { Script_Init(); }

bool Script_Load(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    const uint8_t* base = context.base;
    // Emptied before the checks, so a chunk that is too short or has a bad count leaves nothing
    // from an earlier load.
    Script_Init();
    if (size < 4) return true;
    const size_t limit = static_cast<size_t>(body - base) + size;
    const size_t nameLimit = Container_NameLimit(base, limit);
    const uint32_t count = ReadU32(body);
    // A chunk of 12 bytes has room for 2 offsets after the count; a larger count would take the
    // loop past its end.
    if (count > (size - 4) / 4) {
        Error_Report("SCPT chunk: the script count does not fit in the chunk", false);
        return true;
    }
    g_Scripts.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(body + 4 + 4 * i);
        // An entry is 8 bytes, the name's offset and the code index.
        if (offset == 0 || offset > limit || limit - offset < 8) continue;
        auto script = std::make_unique<CScript>();
        const uint32_t nameOffset = ReadU32(base + offset);
        // A name that does not fit is left out, but the script is still entered with its code
        // index, so it can be run by number.
        if (nameOffset >= 4 && nameOffset <= nameLimit) {
            const uint32_t len = ReadU32(base + nameOffset - 4);
            if (len <= nameLimit - nameOffset)
                script->name.assign(reinterpret_cast<const char*>(base + nameOffset), len);
        }
        script->codeIndex = static_cast<int32_t>(ReadU32(base + offset + 4));
        FunctionNames_SetScript(script->name, static_cast<int32_t>(i));
        g_Scripts[i] = std::move(script);
    }
    return true;
}

int32_t Script_Count() { return static_cast<int32_t>(g_Scripts.size()); }

CScript* Script_Data(int32_t index) {
    if (index < 0 || index >= Script_Count()) return nullptr;
    return g_Scripts[static_cast<size_t>(index)].get();
}

bool Script_Exists(int32_t index) { return Script_Data(index) != nullptr; }

const char* Script_Name(int32_t index) {
    const CScript* script = Script_Data(index);
    return script != nullptr ? script->name.c_str() : "<undefined>";
}

int32_t Script_Find(const char* name) { return FunctionNames_FindScript(name); }

bool Script_Prepare() {
    // A game of bytecode runs its scripts from their CODE entries: nothing to bind.
    if (!g_CodeIsCompiled && g_HasCodeChunk) return true;
    for (auto& script : g_Scripts) {
        // Stops at the first script that cannot be bound and leaves those after it unbound. Empty
        // slots are passed over.
        if (script == nullptr || script->Compile()) continue;
        const std::string message = "COMPILATION ERROR in Script: " + script->name + "\nno compiled function at code index " +
                                    std::to_string(script->codeIndex);
        Error_Show(message.c_str(), true);
        return false;
    }
    return true;
}

bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int32_t argumentCount, TypedValue* result,
                    TypedValue* arguments) {
    const CScript* script = Script_Data(index);
    if (script == nullptr) return false;
    // A negative count would otherwise become a huge vector size below.
    if (arguments == nullptr || argumentCount < 0) argumentCount = 0;
    if (script->binding == nullptr) {
        // A game of bytecode: its interpreter runs the script's CODE entry, as a call from bytecode would.
        if (g_CodeIsCompiled || g_CoreSeam.bytecode == nullptr) return false;
        const bool ran = g_CoreSeam.bytecode->RunScript(index, self, other, argumentCount, arguments, result);
        // Released whether or not the interpreter ran the script; the false returns above leave
        // the arguments to the caller.
        for (int32_t i = 0; i < argumentCount; ++i) TypedValue_Free(arguments[i]);
        return ran;
    }
    // Both have to be saved: the next call overwrites the pair in place, and the pointer may have
    // stood at a pair the interpreter owns. With the pointer alone restored, an outer compiled
    // script would read this call's arguments.
    const ScriptArguments saved = g_ScriptArguments;
    const ScriptArguments* const savedNow = g_ScriptArgumentsNow;
    Script_SetCurrentArguments(arguments, argumentCount);

    std::vector<TypedValue*> pointers(static_cast<size_t>(argumentCount));
    // The compiled function takes an array of pointers, while the caller passes the values in a
    // row.
    for (int32_t i = 0; i < argumentCount; ++i) pointers[static_cast<size_t>(i)] = &arguments[i];
    // The row holds the script's own function, stored under the table's
    // common pointer type.
    const auto function = reinterpret_cast<TCompiledScript>(reinterpret_cast<void (*)()>(script->binding->function));
    function(self, other, result, argumentCount, pointers.data());

    // Freed only after the call, because the function reads the values through the pointers.
    for (int32_t i = 0; i < argumentCount; ++i) TypedValue_Free(arguments[i]);
    g_ScriptArguments = saved;
    g_ScriptArgumentsNow = savedNow;
    return true;
}
