// The interpreter's side of the script object model: the variable scopes of
// script objects (-9 to -13), thrown errors, and the model's operations the
// interpreter calls. The model itself is built elsewhere; it registers its
// operations on the hooks below. Until it does, every hook that is reached
// names itself once on the debug console, and a thrown error is its text
// (VM_Throw.h).
#pragma once

#include <cstdint>

#include "core/Hook.h"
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

// A named property of an object or of the first object up its prototype
// chain that has it; null when none has.
const TypedValue* VM_FindProperty(QBObjectBase* object, const char* name);

// The strings of the watch expression being evaluated (type-7 operands).
void VM_SetDebugStrings(const char* const* strings, int32_t count);
const char* VM_DebugString(int32_t index);

}  // namespace vm

// Operations of the script object model. Return codes: 0 success, 1 no
// conversion, anything else an exception already thrown.
extern Hook<int(TypedValue& result, const TypedValue& value)> g_HookJS_ToObject;
extern Hook<int(TypedValue& result, const TypedValue& value, int preferString)> g_HookJS_ToPrimitive;
extern Hook<void(QBObjectBase* object, TypedValue& result, const char* key)> g_HookJS_Get;
extern Hook<void(QBObjectBase* object, const TypedValue& value, const char* key, bool throwFlag)> g_HookJS_Put;
extern Hook<bool(QBObjectBase* object, const char* name)> g_HookJS_CanPut;
extern Hook<bool(QBObjectBase* object, const char* name)> g_HookJS_Delete;
extern Hook<void(QBObjectBase* self, TypedValue& result, const TypedValue& accessor)> g_HookJS_CallGetter;
extern Hook<void(QBObjectBase* self, const TypedValue& value, const TypedValue& accessor)> g_HookJS_CallSetter;
extern Hook<bool(const TypedValue& object, const TypedValue& key, TypedValue& result)> g_HookJS_GetOwnPropertyByValue;
extern Hook<void(const char* text)> g_HookJS_ThrowTypeError;
extern Hook<void(const char* text)> g_HookJS_ThrowReferenceError;
// Calls a function object (one with "[[Call_Script]]" or "[[Call_Cpp]]")
// with `self` as this; the result starts unset. 0 done, 2 a throw is pending.
extern Hook<int(QBObjectBase* self, TypedValue& result, const TypedValue& function, int32_t argc, TypedValue* args)>
    g_HookJS_CallValue;
// The scope chain of the model (scope -11).
extern Hook<bool(int32_t id, int32_t index, TypedValue* result)> g_HookVariable_ScopeGet;
extern Hook<bool(int32_t id, int32_t index, TypedValue* value)> g_HookVariable_ScopeSet;
extern Hook<bool(int32_t id)> g_HookVariable_ScopeDelete;
