// The game's script table: scripts by index, bound to their compiled
// functions, run by index on behalf of everything that runs scripts by number.
#pragma once

#include <cstdint>
#include <string>

#include "core/Code_Unit.h"
#include "core/TypedValue.h"

class CInstance;

// The signature of a compiled script: the row of the compiled-code table that
// a script is bound to holds a function of this kind.
using TCompiledScript = void (*)(CInstance* self, CInstance* other, TypedValue* result, int32_t argumentCount,
                                 TypedValue** arguments);

class CScript {
public:
    std::string name;
    int32_t codeIndex = -1;
    const ScriptTable* binding = nullptr;  // set by Compile

    // Binds the script to its row of the compiled-code table; false when the
    // row is outside the table or has no function.
    bool Compile();
    // Compiled scripts hold no source text: an empty text.
    std::string GetText() const { return {}; }
};

void Script_Init();
// Reads the SCPT chunk (offsets relative to the container base).
bool Script_Load(const uint8_t* body, uint32_t size, const uint8_t* base);
int32_t Script_Count();
bool Script_Exists(int32_t index);
CScript* Script_Data(int32_t index);
// The script's name, "<undefined>" for a missing one.
const char* Script_Name(int32_t index);
// Index of the game script with that name (the highest index among equal
// names), -1 when none.
int32_t Script_Find(const char* name);
// Binds every script; a failed binding is a fatal report and false.
bool Script_Prepare();
// Runs a script with the given arguments (count values, or none). The
// arguments are consumed: each reads as undefined after the call. False (and
// nothing runs) for a missing script.
bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int32_t argumentCount, TypedValue* result,
                    TypedValue* arguments);
void Script_Free();

// The arguments of the script running now (what argument0… read); null and 0
// outside a script.
// Read on every argument access and set on every interpreted call: inline.
struct ScriptArguments {
    TypedValue* values;
    int32_t count;
};
extern ScriptArguments g_ScriptArguments;
inline TypedValue* Script_CurrentArguments() { return g_ScriptArguments.values; }
inline int32_t Script_CurrentArgumentCount() { return g_ScriptArguments.count; }
// Makes (arguments, count) the current pair; the interpreter sets its call's
// arguments on entering a script and puts the caller's pair back on return,
// as Script_Perform does.
inline void Script_SetCurrentArguments(TypedValue* arguments, int32_t count) {
    g_ScriptArguments = {arguments, arguments != nullptr && count > 0 ? count : 0};
}
