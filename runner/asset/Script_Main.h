// The game's script table: scripts by index, bound to their compiled
// functions, run by index on behalf of everything that runs scripts by number.
#pragma once

#include <cstdint>
#include <string>

#include "core/Code_Unit.h"
#include "core/Chunk_Context.h"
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
bool Script_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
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
// Runs a script with the given arguments (count values, or none): its compiled
// function, or in a game of bytecode its CODE entry through the interpreter
// (the way a script call from bytecode runs it). The arguments are consumed:
// each reads as undefined after the call. False (and nothing runs) for a
// missing script or one with nothing to run.
bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int32_t argumentCount, TypedValue* result,
                    TypedValue* arguments);
void Script_Free();

// The arguments of the script running now (what argument0… read); null and 0
// outside a script.
// Read on every argument access: inline. The current pair is read where
// g_ScriptArgumentsNow points: at g_ScriptArguments, or at a pair its owner
// keeps up to date in place (the interpreter's running call, so that its
// calls and returns set nothing here).
struct ScriptArguments {
    TypedValue* values;
    int32_t count;
    // The interpreter's mark that the running call's return has more to do
    // than the usual (a try record or a variable object to release, locals
    // that start a chunk of the locals pool): beside the count, so that a
    // return tests both as one word. Zero elsewhere.
    uint32_t held = 0;
};
extern ScriptArguments g_ScriptArguments;
extern const ScriptArguments* g_ScriptArgumentsNow;
inline TypedValue* Script_CurrentArguments() { return g_ScriptArgumentsNow->values; }
inline int32_t Script_CurrentArgumentCount() { return g_ScriptArgumentsNow->count; }
// Makes (arguments, count) the current pair, as Script_Perform does for a
// compiled script.
inline void Script_SetCurrentArguments(TypedValue* arguments, int32_t count) {
    g_ScriptArguments = {arguments, arguments != nullptr && count > 0 ? count : 0};
    g_ScriptArgumentsNow = &g_ScriptArguments;
}
// Makes the pair at `pair` the current one (never null, its count never
// negative) until the next call of either; the caller keeps it alive.
inline void Script_ReadArgumentsAt(const ScriptArguments* pair) { g_ScriptArgumentsNow = pair; }
