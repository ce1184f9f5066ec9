// The script-argument rows: argument0 to argument15, the indexed argument,
// argument_count and argument_relative. They work on the current argument
// pair (array and count) of the script being run, which the script runner
// and the interpreter set around every script.
#include <cstdio>
#include <utility>

#include "asset/Script_Main.h"
#include "core/Code_Variable.h"
#include "world/Event_Class.h"
#include "world/Variable_BuiltIn_Value.h"
#include "core/Error_Report.h"

namespace {

using namespace builtinvar;

constexpr int32_t kNamedArguments = 16;

// Argument n of the running script, or null when the script was given fewer:
// entries at or past the count belong to the caller, never to the script.
TypedValue* Argument(int32_t n) {
    TypedValue* arguments = Script_CurrentArguments();
    if (arguments == nullptr || n < 0 || n >= Script_CurrentArgumentCount()) return nullptr;
    return &arguments[n];
}

template <int N>
bool GetArgumentN(CInstance*, int32_t index, TypedValue* result) {
    TypedValue_Free(*result);
    TypedValue* argument = Argument(N);
    if (argument == nullptr) return true;  // not given: undefined
    // The whole value of a kind that holds nothing shared (the common read) is a plain copy.
    if (index == ARRAY_INDEX_NO_INDEX && !TypedValue_IsOwningKind(*argument)) {
        *result = *argument;
        return true;
    }
    return TypedValue_GetIndexed(*result, *argument, index);
}

// An argument that was not given has no storage to write into: refused.
template <int N>
bool SetArgumentN(CInstance*, int32_t index, TypedValue* value) {
    TypedValue* argument = Argument(N);
    if (argument == nullptr) return false;
    TypedValue_SetIndexed(*argument, *value, index);
    return true;
}

bool GetArgument(CInstance*, int32_t index, TypedValue* result) {
    TypedValue* argument = Argument(index);
    if (argument == nullptr) {
        Error_Report("illegal access of argument, argument is not provided to script", true);
        TypedValue_Free(*result);
        return false;
    }
    result->Assign(*argument);
    return true;
}

bool SetArgument(CInstance*, int32_t index, TypedValue* value) {
    TypedValue* argument = Argument(Record(index, kNamedArguments));
    if (argument == nullptr) return false;
    TypedValue_SetIndexed(*argument, *value, ARRAY_INDEX_NO_INDEX);
    return true;
}

bool GetArgumentCount(CInstance*, int32_t, TypedValue* result) { return Answer(result, Script_CurrentArgumentCount()); }

bool GetArgumentRelative(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_ArgumentRelative ? 1 : 0); }

template <int... N>
void RegisterNamed(std::integer_sequence<int, N...>) {
    char name[16];
    auto add = [&name](int n, TBuiltinVariableGet get, TBuiltinVariableSet set) {
        std::snprintf(name, sizeof name, "argument%d", n);
        BuiltinVariable_Add(name, get, set);
    };
    (add(N, GetArgumentN<N>, SetArgumentN<N>), ...);
}

}  // namespace

void builtinvar::RegisterArguments() {
    BuiltinVariable_Add("argument_relative", GetArgumentRelative, nullptr);
    BuiltinVariable_Add("argument", GetArgument, SetArgument);
    RegisterNamed(std::make_integer_sequence<int, kNamedArguments>{});
    BuiltinVariable_Add("argument_count", GetArgumentCount, nullptr);
}
