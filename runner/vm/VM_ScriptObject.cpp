#include "vm/VM_ScriptObject.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/Code_Variable.h"
#include "world/Instance_Base.h"
#include "world/Variable_List.h"
#include "core/Error.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Error.h"
#include "vm/JS_Global.h"
#include "vm/JS_Object.h"
#include "vm/JS_Operators.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Format.h"
#include "vm/VM_Scope.h"
#include "vm/VM_Stack.h"
#include "world/Variable_Access.h"


namespace vm {

namespace {

const char* const* g_DebugStrings = nullptr;
int32_t g_DebugStringCount = 0;

// An object value that names an object. One that holds none (what
// instance_find answers when it finds nothing, an object value read back from
// a saved game) is no object to take a property of. A pointer value never
// names one: the runner makes none that does, and game code can make a
// pointer of any address (ptr()).
bool HoldsObject(const TypedValue& value) { return value.Kind() == VALUE_OBJECT && value.obj != nullptr; }

// A pointer value that holds no address is taken as an object value holding none.
bool IsNullPointer(const TypedValue& value) { return value.Kind() == VALUE_PTR && value.ptr == nullptr; }

// The object an object value names, or null after a thrown error (never
// without one: the caller ends the code as a throw). A value of another kind
// (a pointer with an address among them) is converted by the model; an
// object value that holds no object is undefined's TypeError.
QBObjectBase* ObjectOf(VMState& s, const TypedValue& value, const char* what, TypedValue& converted) {
    const uint32_t kind = value.Kind();
    if (kind == VALUE_OBJECT || IsNullPointer(value)) {
        if (value.obj == nullptr) VM_ThrowTypeError(s, what);
        return value.obj;
    }
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) {
        (kind == VALUE_UNSET ? VM_ThrowReferenceError : VM_ThrowTypeError)(s, what);
        return nullptr;
    }
    TypedValue_Reset(converted);
    if (F_JS_ToObject(converted, value) != 0 || converted.Kind() != VALUE_OBJECT) {
        TypedValue_Free(converted);
        VM_ThrowTypeError(s, "unable to convert to object");
        return nullptr;
    }
    return converted.obj;
}

// A numbered slot of an object that is already there (never made here).
TypedValue* ExistingSlot(QBObjectBase* object, int32_t h) {
    if (h < 0) return nullptr;
    if (object->slots != nullptr) return h < static_cast<int32_t>(object->capacity) ? &object->slots[h] : nullptr;
    return object->slotMap != nullptr ? object->slotMap->Find(h) : nullptr;
}

TypedValue* NamedProperty(QBObjectBase* object, const char* name) {
    if (object->properties == nullptr) return nullptr;
    SVariableNode* node = VarList_FindByName(object->properties, name);
    return node != nullptr ? &node->value : nullptr;
}

// Scope -11: the global scope chain of the model. The object of the chain that
// holds the name, or null.
QBObjectBase* ScopeHolder(const char* name, TypedValue& value) {
    int32_t steps = 0;
    for (QBObjectBase* at = JS_GlobalScope(); at != nullptr && steps < JS_ChainLimit(); at = at->scope, ++steps) {
        JS_Get(at, value, name);
        if (JS_ExceptionPending()) return nullptr;
        if (value.Kind() != VALUE_UNSET) return at;
    }
    return nullptr;
}

bool GlobalScopeGet(int32_t id, int32_t, TypedValue* result) {
    TypedValue value = JS_Unset();
    QBObjectBase* holder = ScopeHolder(Variable_ShownName(nullptr, -11, id), value);
    if (holder == nullptr) {
        TypedValue_Release(value);
        return JS_ExceptionPending();
    }
    TypedValue_Release(*result);
    *result = value;
    return true;
}

bool GlobalScopeSet(int32_t id, int32_t, TypedValue* value) {
    const char* name = Variable_ShownName(nullptr, -11, id);
    TypedValue found = JS_Unset();
    QBObjectBase* holder = ScopeHolder(name, found);
    TypedValue_Release(found);
    if (JS_ExceptionPending()) return true;
    // An assignment to a name no scope holds makes a property of the global object.
    JS_Put(holder != nullptr ? holder : JS_GlobalObject(), *value, name, false);
    return true;
}

bool GlobalScopeDelete(int32_t id) {
    TypedValue result = TypedValue_FromBool(false);
    JS_Delete(JS_GlobalObject(), result, Variable_ShownName(nullptr, -11, id), false);
    return result.Kind() == VALUE_BOOL && result.real != 0;
}

bool DeleteProperty(QBObjectBase* object, const char* name) {
    TypedValue result = TypedValue_FromBool(false);
    JS_Delete(object, result, name, false);
    return result.Kind() == VALUE_BOOL && result.real != 0;
}

// The text a by-key access uses as the property name: the model's conversion
// of the key (a number its text, "8" or "1.5"; a bool "true" or "false";
// undefined "undefined"; an object what its toString answers). A conversion
// that fails or throws is the TypeError (false then).
bool KeyText(VMState& s, const TypedValue& key, std::string& text) {
    if (const char* plain = TypedValue_StringText(key)) {
        text = plain;
        return true;
    }
    if (JS_ToStdString(text, key) == JS_DONE && !JS_ExceptionPending()) return true;
    VM_ThrowTypeError(s, "could not convert array-style access key to a string");
    return false;
}

void ResolutionText(char* text, size_t size, VMState& s, int32_t scope, int32_t id, int32_t index) {
    snprintf(text, size, "Variable %s.%s(%d, %d) cannot be resolved.", Target_ObjectName(scope),
             Variable_ShownName(VM_CodeName(s), scope, id), id, index);
}

// A property of an object read through its prototype chain (scope -9).
ScriptScopeAnswer GetProperty(VMState& s, int32_t scope, int32_t id, int32_t index, const TypedValue& holder,
                              TypedValue& result) {
    char text[400];
    ResolutionText(text, sizeof text, s, scope, id, index);
    TypedValue converted;
    TypedValue_Reset(converted);
    QBObjectBase* object = ObjectOf(s, holder, text, converted);
    if (object == nullptr) {
        TypedValue_Reset(result);
        return ScriptScopeAnswer::Thrown;
    }
    const char* name = Variable_ShownName(VM_CodeName(s), scope, id);
    QBObjectBase* at = object;
    // A chain that loops back on itself ends after as many steps as objects live.
    for (int32_t steps = 0; at != nullptr && steps <= g_LiveObjects.capacity; ++steps) {
        const TypedValue* found = NamedProperty(at, name);
        if (found == nullptr) found = ExistingSlot(at, id - VARIABLE_ID_FIRST_USER);
        if (found != nullptr && found->Kind() != VALUE_UNSET) {
            result.Assign(*found);
            break;
        }
        const TypedValue* prototype = NamedProperty(at, "[[Prototype]]");
        at = (prototype != nullptr && prototype->Kind() == VALUE_OBJECT) ? prototype->obj : nullptr;
    }
    if (result.Kind() == VALUE_OBJECT && result.obj != nullptr && result.obj->objectKind == OBJECT_KIND_ACCESSOR) {
        const TypedValue accessor = result;
        TypedValue_Reset(result);
        // An instance's built-in variable is read from that instance, also
        // for an object that has it as a prototype (its getter reads an instance).
        JS_CallGetter(at != nullptr && at->objectKind == OBJECT_KIND_INSTANCE ? at : object, result, accessor);
    }
    if (result.Kind() == VALUE_UNSET) TypedValue_Reset(result);
    TypedValue_Free(converted);
    return ScriptScopeAnswer::Found;
}

ScriptScopeAnswer SetProperty(VMState& s, int32_t id, const TypedValue& holder, TypedValue& value) {
    // Like undefined, a value that names no object stores nothing.
    if (!HoldsObject(holder)) return ScriptScopeAnswer::Found;
    QBObjectBase* object = holder.obj;
    const char* name = Variable_ShownName(VM_CodeName(s), -9, id);
    TypedValue* target = ExistingSlot(object, id - VARIABLE_ID_FIRST_USER);
    if (target == nullptr || target->Kind() == VALUE_UNSET) target = NamedProperty(object, name);
    if (target != nullptr && target->Kind() == VALUE_OBJECT && target->obj != nullptr &&
        target->obj->objectKind == OBJECT_KIND_ACCESSOR) {
        JS_CallSetter(object, value, *target);
        return ScriptScopeAnswer::Found;
    }
    if (!JS_CanPut(object, name)) return ScriptScopeAnswer::Found;
    const bool fresh = target == nullptr || target->Kind() == VALUE_UNSET;
    if (fresh && !object->IsExtensible()) {
        if (target != nullptr) TypedValue_Reset(*target);
        return ScriptScopeAnswer::Found;
    }
    if (target == nullptr) {
        if (object->properties == nullptr) object->properties = new CVariableList();
        SVariableNode* node = CVariableList_NewNameNode(name);
        object->properties->Link(node);
        target = &node->value;
        target->kind = VALUE_UNSET;
    }
    const uint32_t flags = fresh ? 7u : target->flags;
    target->Assign(value);
    target->flags = flags;
    return ScriptScopeAnswer::Found;
}

// Scope -12: the running call's own local, else the nearest set one along
// the enclosing variable objects of the function that runs (VM_Scope.h).
TypedValue* LocalSlot(VMState& s, int32_t id) { return VM_FindScopeVariable(s, id - VARIABLE_ID_FIRST_USER); }

ScriptScopeAnswer ArgumentScopeMissing(VMState& s, int32_t id) {
    VM_Error(s, "Unable to find any instance for argument scope '%d / %d'", id & 255, (id & 65535) / 256);
    return ScriptScopeAnswer::Thrown;
}

// Scope -13 names argument (id AND 255) of the call (id / 256) AND 255
// enclosing scopes up. A call keeps its arguments in place until a function
// made inside it captures its variables: from then on they live in the
// Arguments object of its variable object, where that function finds them
// too. The Arguments object that the id names, or null when the arguments
// are the running call's own in place (or the chain is too short).
QBObjectBase* ArgumentsObject(VMState& s, int32_t id) {
    const int32_t levels = (id >> 8) & 255;
    if (levels == 0) return s.scope != nullptr ? VM_ScopeArguments(s.scope) : nullptr;
    return VM_ScopeArguments(VM_ScopeAbove(s, levels));
}

// The running call's own argument in place; null beyond them or for another call's.
TypedValue* ArgumentSlot(VMState& s, int32_t id) {
    const int32_t slot = id & 255;
    if (((id >> 8) & 255) != 0 || slot >= s.args.count) return nullptr;
    return VM_CallArguments(s) + slot;
}

void ArgumentName(char (&name)[8], int32_t id) { snprintf(name, sizeof name, "%d", id & 255); }

ScriptScopeAnswer GetArgument(VMState& s, int32_t id, TypedValue& result) {
    if (QBObjectBase* arguments = ArgumentsObject(s, id)) {
        char name[8];
        ArgumentName(name, id);
        JS_Get(arguments, result, name);
        if (result.Kind() == VALUE_UNSET) TypedValue_Reset(result);
        return VM_ThrowPending() ? ScriptScopeAnswer::Thrown : ScriptScopeAnswer::Found;
    }
    if (const TypedValue* argument = ArgumentSlot(s, id)) {
        result.Assign(*argument);
        return ScriptScopeAnswer::Found;
    }
    if (((id >> 8) & 255) != 0) return ArgumentScopeMissing(s, id);
    // Slots up to the script's own argument count read undefined, as the
    // arguments object makes them; beyond that nothing is set.
    if ((id & 255) < s.buffer->argumentCount) TypedValue_Reset(result);
    return ScriptScopeAnswer::Found;
}

}  // namespace

void VM_SetDebugStrings(const char* const* strings, int32_t count) {
    g_DebugStrings = strings;
    g_DebugStringCount = count;
}

const char* VM_DebugString(int32_t index) {
    return (g_DebugStrings != nullptr && index >= 0 && index < g_DebugStringCount) ? g_DebugStrings[index] : nullptr;
}

ScriptScopeAnswer VM_ScriptScopeGet(VMState& s, int32_t scope, int32_t id, int32_t index, TypedValue* object,
                                    TypedValue* key, TypedValue& result) {
    switch (scope) {
        case -9: return GetProperty(s, scope, id, index, *object, result);
        case -10: {
            char text[400];
            ResolutionText(text, sizeof text, s, scope, id, index);
            TypedValue converted;
            TypedValue_Reset(converted);
            QBObjectBase* target = ObjectOf(s, *object, text, converted);
            if (target == nullptr) return ScriptScopeAnswer::Thrown;
            const TypedValue* cls = NamedProperty(target, "[[Class]]");
            const char* className = cls != nullptr ? TypedValue_StringText(*cls) : nullptr;
            if (className != nullptr && std::strcmp(className, "Array") == 0) {
                JS_GetOwnPropertyByValue(*object, *key, result);
            } else {
                std::string keyText;
                if (!KeyText(s, *key, keyText)) {
                    TypedValue_Free(converted);
                    return ScriptScopeAnswer::Thrown;
                }
                JS_Get(target, result, keyText.c_str());
            }
            TypedValue_Free(converted);
            if (VM_ThrowPending()) return ScriptScopeAnswer::Thrown;  // a getter threw
            if (result.Kind() == VALUE_UNSET) TypedValue_Reset(result);
            return ScriptScopeAnswer::Found;
        }
        case -11:
            return GlobalScopeGet(id, index, &result) ? ScriptScopeAnswer::Found : ScriptScopeAnswer::NotFound;
        case -12: {
            TypedValue* slot = LocalSlot(s, id);
            if (slot == nullptr || slot->Kind() == VALUE_UNSET) return ScriptScopeAnswer::NotFound;
            TypedValue_GetIndexed(result, *slot, index);
            return ScriptScopeAnswer::Found;
        }
        default: return GetArgument(s, id, result);
    }
}

ScriptScopeAnswer VM_ScriptScopeSet(VMState& s, int32_t scope, int32_t id, int32_t index, TypedValue* object,
                                    TypedValue* key, TypedValue& value) {
    switch (scope) {
        case -9: return SetProperty(s, id, *object, value);
        case -10: {
            if (object->Kind() != VALUE_OBJECT || object->obj == nullptr) return ScriptScopeAnswer::Found;
            std::string keyText;
            if (!KeyText(s, *key, keyText)) return ScriptScopeAnswer::Thrown;
            JS_Put(object->obj, value, keyText.c_str(), false);
            return VM_ThrowPending() ? ScriptScopeAnswer::Thrown : ScriptScopeAnswer::Found;
        }
        case -11:
            return GlobalScopeSet(id, index, &value) ? ScriptScopeAnswer::Found : ScriptScopeAnswer::NotFound;
        case -12: {
            TypedValue* slot = LocalSlot(s, id);
            if (slot == nullptr || slot->Kind() == VALUE_UNSET) return ScriptScopeAnswer::NotFound;
            TypedValue_SetIndexed(*slot, value, index);
            return ScriptScopeAnswer::Found;
        }
        default: {
            if (QBObjectBase* arguments = ArgumentsObject(s, id)) {
                char name[8];
                ArgumentName(name, id);
                JS_Put(arguments, value, name, false);
                return VM_ThrowPending() ? ScriptScopeAnswer::Thrown : ScriptScopeAnswer::Found;
            }
            // The call's arguments in place cannot grow: a slot beyond them is refused.
            TypedValue* argument = ArgumentSlot(s, id);
            if (argument == nullptr) return ArgumentScopeMissing(s, id);
            argument->Assign(value);
            return ScriptScopeAnswer::Found;
        }
    }
}

ScriptScopeAnswer VM_ScriptScopeDelete(VMState& s, int32_t scope, int32_t id, TypedValue* object, TypedValue* key,
                                       TypedValue& deleted) {
    switch (scope) {
        case -9: case -10: {
            if (object->Kind() == VALUE_UNSET) {
                VM_ThrowReferenceError(s, "Cannot find variable to delete");
                return ScriptScopeAnswer::Thrown;
            }
            if (!HoldsObject(*object)) {
                deleted = TypedValue_FromReal(0.0);
                return ScriptScopeAnswer::Found;
            }
            std::string keyText;
            if (scope == -10 && !KeyText(s, *key, keyText)) return ScriptScopeAnswer::Thrown;
            const char* name = scope == -9 ? Variable_ShownName(VM_CodeName(s), scope, id) : keyText.c_str();
            deleted = TypedValue_FromBool(name != nullptr && DeleteProperty(object->obj, name));
            return VM_ThrowPending() ? ScriptScopeAnswer::Thrown : ScriptScopeAnswer::Found;
        }
        case -11: deleted = TypedValue_FromBool(GlobalScopeDelete(id)); return ScriptScopeAnswer::Found;
        case -12: {
            TypedValue* slot = LocalSlot(s, id);
            const bool deletable = slot != nullptr && slot->Kind() != VALUE_UNSET && (slot->flags & 2u) != 0;
            if (deletable) TypedValue_Free(*slot);
            deleted = TypedValue_FromBool(deletable);
            return ScriptScopeAnswer::Found;
        }
        default: deleted = TypedValue_FromBool(false); return ScriptScopeAnswer::Found;
    }
}

// callv: the function value on top, the this value under it, then the
// arguments. Function objects are called through the model.
uint8_t* VM_CallValue(uint32_t word, uint8_t* sp, VMState& s) {
    const int32_t n = static_cast<int32_t>(word & 0xffff);
    const TypedValue& function = *AsValue(sp);
    const TypedValue& thisValue = *AsValue(sp + 16);
    if (function.Kind() == VALUE_UNSET) return VM_ThrowReferenceError(s, "Invalid callv target"), nullptr;
    if (function.Kind() != VALUE_OBJECT) return VM_ThrowTypeError(s, "Invalid callv target #2"), nullptr;
    // Only a call hook the runner installed makes the object callable; one
    // that game code stored under the name is an ordinary property.
    if (JS_FindHookValue(function.obj, "[[Call_Script]]") == nullptr &&
        JS_FindHookValue(function.obj, "[[Call_Cpp]]") == nullptr)
        return VM_ThrowTypeError(s, "Invalid callv target #1"), nullptr;
    TypedValue converted;
    TypedValue_Reset(converted);
    QBObjectBase* self;
    if (thisValue.Kind() == VALUE_OBJECT || IsNullPointer(thisValue)) {
        self = thisValue.obj;
    } else if (F_JS_ToObject(converted, thisValue) == 0 && converted.Kind() == VALUE_OBJECT) {
        self = converted.obj;
    } else {
        TypedValue_Free(converted);
        VM_Error(s, "could not convert rvalue of kind=%u to object", thisValue.Kind());
        return nullptr;
    }
    TypedValue result = UnsetValue();
    const int code = JS_CallValue(self, result, function, n, AsValue(sp + 32));
    TypedValue_Free(converted);
    if (code != 0 || VM_ThrowPending()) {
        TypedValue_Release(result);
        if (!VM_ThrowPending() && !s.failed) VM_Error(s, "callv: the called function failed");
        return nullptr;  // the items stay: the loop releases them
    }
    if (result.Kind() == VALUE_UNSET) TypedValue_Reset(result);  // a function that answers nothing
    for (int32_t i = 0; i < n + 2; ++i) VM_ReleaseItem(T_VAR, sp + 16 * i);
    sp += 16 * (n + 2) - 16;
    std::memcpy(sp, &result, 16);
    if (g_ErrorEvaluationFailed && !s.failed) {
        s.failed = true;
        s.error = "error in a function called by callv";
    }
    return sp;
}

}  // namespace vm
