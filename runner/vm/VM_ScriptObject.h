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

// The script object model, above the interpreter: installed when the model is built; until then each call
// writes "Hook not registered" once and answers its default.
struct ScriptObjectSeam {
    // Operations of the script object model. Return codes: 0 success, 1 no
    // conversion, anything else an exception already thrown.
    Hook<int(TypedValue& result, const TypedValue& value)> toObject{"F_JS_ToObject", 1};
    Hook<int(TypedValue& result, const TypedValue& value, int preferString)> toPrimitive{"F_JS_ToPrimitive", 1};
    Hook<void(QBObjectBase* object, TypedValue& result, const char* key)> get{"JS_Get"};
    Hook<void(QBObjectBase* object, const TypedValue& value, const char* key, bool throwFlag)> put{"JS_Put"};
    Hook<bool(QBObjectBase* object, const char* name)> canPut{"JS_CanPut", true};
    Hook<bool(QBObjectBase* object, const char* name)> deleteProperty{"[[Delete]]"};
    Hook<void(QBObjectBase* self, TypedValue& result, const TypedValue& accessor)> callGetter{"JS_CallGetter"};
    Hook<void(QBObjectBase* self, const TypedValue& value, const TypedValue& accessor)> callSetter{"JS_CallSetter"};
    Hook<bool(const TypedValue& object, const TypedValue& key, TypedValue& result)> getOwnPropertyByValue{"JS_GetOwnPropertyByValue"};
    Hook<void(const char* text)> throwTypeError{"JS_ThrowTypeError"};
    Hook<void(const char* text)> throwReferenceError{"JS_ThrowReferenceError"};
    // Calls a function object (one with "[[Call_Script]]" or "[[Call_Cpp]]")
    // with `self` as this; the result starts unset. 0 done, 2 a throw is pending.
    Hook<int(QBObjectBase* self, TypedValue& result, const TypedValue& function, int32_t argc, TypedValue* args)> callValue{"JS_CallValue"};
    // The scope chain of the model (scope -11).
    Hook<bool(int32_t id, int32_t index, TypedValue* result)> scopeGet{"Variable_ScopeGet"};
    Hook<bool(int32_t id, int32_t index, TypedValue* value)> scopeSet{"Variable_ScopeSet"};
    Hook<bool(int32_t id)> scopeDelete{"Variable_ScopeDelete"};
};
extern ScriptObjectSeam g_ScriptObjectSeam;
