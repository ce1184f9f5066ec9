/*
 * Answers questions about scripts by index and lets one script run another. The queries give empty
 * text or 0 for a missing script, while script_execute reports it and leaves its result alone. A
 * run works on copies of the arguments and on a local result, which is passed to the caller once
 * the script has ended.
 */
#include "asset/Function_Script.h"

#include "asset/Script_Main.h"
#include "core/Error.h"
#include "core/Function.h"

namespace {

// A script receives at most this many values: the script index and 15 arguments.
constexpr int kScriptExecuteMaxValues = 16;

BUILTIN_DEFINITION(script_exists) { Builtin_SetReal(result, Script_Exists(QBGetInt32(args, 0)) ? 1.0 : 0.0); }

BUILTIN_DEFINITION(script_get_name) {
    TypedValue_Free(result);
    TypedValue_SetString(result, Script_Name(QBGetInt32(args, 0)));
}

BUILTIN_DEFINITION(script_get_text) {
    const CScript* script = Script_Data(QBGetInt32(args, 0));
    TypedValue_Free(result);
    TypedValue_SetString(result, script != nullptr ? script->GetText().c_str() : "");
}

// Arguments beyond the 15th are dropped without a message.
BUILTIN_DEFINITION(script_execute) {
    // The table row sets no fixed argument count (-1), so the index itself may be absent.
    if (argc < 1) return;
    const int32_t script = QBGetInt32(args, 0);
    if (!Script_Exists(script)) {
        Error_Report("Trying to execute non-existing script.", false);
        return;
    }
    // With 20 values, count is 16: args[1] to args[15] are copied and the script is told it has 15
    // arguments.
    const int count = argc > kScriptExecuteMaxValues ? kScriptExecuteMaxValues : argc;
    TypedValue passed[kScriptExecuteMaxValues - 1];
    // Unused slots are reset too, because the loop at the end frees the whole array.
    for (TypedValue& v : passed) TypedValue_Reset(v);
    for (int i = 1; i < count; ++i) passed[i - 1].Assign(args[i]);
    // Starts as undefined, which is the answer when the script writes no result.
    TypedValue local = TypedValue_Undefined();
    Script_Perform(script, self, other, count - 1, &local, passed);
    TypedValue_Free(result);
    result.Assign(local);
    TypedValue_Free(local);
    for (TypedValue& v : passed) TypedValue_Free(v);
}

}  // namespace

void InitScriptFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"script_name", F_script_get_name, 1, 0, READS_ONLY},
        {"script_exists", F_script_exists, 1, 0, READS_ONLY},
        {"script_get_name", F_script_get_name, 1, 0, READS_ONLY},
        {"script_get_text", F_script_get_text, 1, 0, READS_ONLY},
        {"script_execute", F_script_execute, -1, 0},
    };
    Function_AddTable(kRows);
}
