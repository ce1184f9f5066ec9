// The interpreter's side of the script object model: the variable scopes of
// script objects (-9 to -13), reached through the model's internal methods
// (vm/JS_Object.h). Until the library is built (script/JS_Library.h) a
// thrown error is its text (VM_Throw.h).
#pragma once

#include <cstdint>

#include "core/TypedValue.h"
#include "vm/VM_Throw.h"

class QBObjectBase;

namespace vm {

struct VMState;

enum class ScriptScopeAnswer { Found, NotFound, Thrown };

// Reads, stores and deletes of a variable in the script-object scopes.
// `object` and `key` are the values the instruction took from the stack.
ScriptScopeAnswer VM_ScriptScopeGet(VMState& s, int32_t scope, int32_t id, int32_t index, TypedValue* object,
                                    TypedValue* key, TypedValue& result);
ScriptScopeAnswer VM_ScriptScopeSet(VMState& s, int32_t scope, int32_t id, int32_t index, TypedValue* object,
                                    TypedValue* key, TypedValue& value);
ScriptScopeAnswer VM_ScriptScopeDelete(VMState& s, int32_t scope, int32_t id, TypedValue* object, TypedValue* key,
                                       TypedValue& deleted);

// The strings of the watch expression being evaluated (type-7 operands).
void VM_SetDebugStrings(const char* const* strings, int32_t count);
const char* VM_DebugString(int32_t index);

}  // namespace vm
