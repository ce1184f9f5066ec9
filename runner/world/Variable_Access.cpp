// Reading and writing variables by id on instances, on every instance of a
// target and on the global object: the instance side of the variable ids
// whose names and built-in table the core keeps (core/Code_Variable.h).
#include "core/Code_Variable.h"

#include "core/Error.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Instance_Sets.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/Variable_List.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Self_Kind.h"
#include "world/Variable_Access.h"

namespace {

// The instance's type or one of its ancestors is the object.
bool IsOfObject(CInstance* instance, int32_t objectIndex) {
    // The index is compared first, so an exact match needs no object; without an object there are
    // no ancestors to ask.
    if (instance->objectIndex == objectIndex) return true;
    return instance->object != nullptr && instance->object->IsDescendantOf(objectIndex);
}

// Stands for the whole room when TARGET_ALL is read: a read takes one instance, the first live one
// in the active list, while a write goes to each live one.
CInstance* FirstLiveOfRoom() {
    if (g_RunRoom == nullptr) return nullptr;
    for (CInstance* instance = g_RunRoom->active.first; instance != nullptr; instance = instance->next) {
        if (instance->IsLive()) return instance;
    }
    return nullptr;
}

// Looks first in the object type's own list, then in ObjectChangeSet, and last in
// ActivationChangeSet if asked, so an instance that stands only in a change set is still found.
// The descendants flag decides how change-set instances are matched; the type's list is taken as
// it stands.
CInstance* FirstLiveOfObject(int32_t objectIndex, bool descendants, bool activationList) {
    // An index with no type still goes on to the change sets.
    if (CObjectType* type = Object_Lookup(objectIndex)) {
        for (SLinkedListNode* node = type->instancesRecursive.first; node != nullptr; node = node->next) {
            if (node->item != nullptr && node->item->IsLive()) return node->item;
        }
    }
    auto scan = [&](const PointerSet& set) -> CInstance* {
        for (int32_t i = 0; i < set.count; ++i) {
            CInstance* instance = set.items[i];
            if (!instance->IsLive()) continue;
            if (descendants ? IsOfObject(instance, objectIndex) : instance->objectIndex == objectIndex) return instance;
        }
        return nullptr;
    };
    if (CInstance* found = scan(ObjectChangeSet)) return found;
    if (activationList) return scan(ActivationChangeSet);
    return nullptr;
}

// Goes straight to the slot, with no look at built-in variables or the properties list. The
// callers below drop the answer: their true means that an instance was found, not that the element
// could be read.
bool ReadSlot(CInstance* instance, int32_t slot, int32_t arrayIndex, TypedValue* result) {
    return TypedValue_GetIndexed(*result, *instance->GetVariableSlot(slot), arrayIndex);
}

}  // namespace

// Global slots apply only to g_pGlobal itself and only outside script object mode; in that mode
// the global object's names resolve as instance slots too.
int32_t Variable_FindSlotFor(QBObjectBase* object, const char* name) {
    if (object == g_pGlobal && !g_ScriptObjectMode) return Variable_FindGlobalSlot(name);
    return Variable_FindInstanceSlot(name);
}

// A built-in variable on a self that is no instance (the global object, a
// script object): its row is given no instance. The run-wide rows answer as
// ever; an instance's own row reads undefined, and writing it does nothing.
bool Variable_GetById(CInstance* instance, int32_t id, int32_t arrayIndex, TypedValue* result) {
    // Ids below VARIABLE_ID_BUILTIN_LIMIT index the built-in table; the rest are user variables,
    // whose slot is the id less VARIABLE_ID_FIRST_USER. A user id needs a non-null instance.
    if (id < VARIABLE_ID_BUILTIN_LIMIT) {
        if (id < 0 || id >= g_BuiltinVariableCount || g_BuiltinVariables[id].getter == nullptr) return false;
        if (!Self_IsInstance(instance)) [[unlikely]] {
            // Whatever result holds after a refusal is released before it is reset to undefined,
            // and the read still counts as done.
            if (!g_BuiltinVariables[id].getter(nullptr, arrayIndex, result)) {
                TypedValue_Release(*result);
                TypedValue_Reset(*result);
            }
            return true;
        }
        return g_BuiltinVariables[id].getter(instance, arrayIndex, result);
    }
    // An object with no slots but a properties list keeps its user variables there, under the full
    // id rather than a slot number. Variable_SetById makes the same test, and the two must agree
    // or a written value would not be read back.
    if (instance->slotCount == 0 && instance->properties != nullptr) {
        return VarList_Get(instance->properties, id, arrayIndex, result);
    }
    return TypedValue_GetIndexed(*result, *instance->GetVariableSlot(id - VARIABLE_ID_FIRST_USER), arrayIndex);
}

bool Variable_SetById(CInstance* instance, int32_t id, int32_t arrayIndex, TypedValue* value) {
    if (id >= VARIABLE_ID_BUILTIN_LIMIT) {
        if (instance->slotCount == 0 && instance->properties != nullptr) {
            VarList_Set(instance->properties, id, arrayIndex, value);
        } else {
            TypedValue_SetIndexed(*instance->GetVariableSlot(id - VARIABLE_ID_FIRST_USER), *value, arrayIndex);
        }
        return true;
    }
    // A row that is not settable answers false before its setter is reached, whatever kind of self
    // it is.
    if (id < 0 || id >= g_BuiltinVariableCount || !g_BuiltinVariables[id].settable) return false;
    if (!Self_IsInstance(instance)) [[unlikely]] {
        // The setter's answer is dropped: a write that does nothing on such a self is no failure.
        g_BuiltinVariables[id].setter(nullptr, arrayIndex, value);
        return true;
    }
    return g_BuiltinVariables[id].setter(instance, arrayIndex, value);
}

bool Variable_GetOnInstanceId(int32_t instanceId, int32_t id, int32_t arrayIndex, TypedValue* result) {
    CInstance* instance = Instance_Lookup(instanceId);
    // An instance named by id only has to be unmarked for deletion; IsLive is asked when searching
    // by object or room. If the flag was clear beforehand, false with g_VariableMissingTarget set
    // means no such instance, and false without it comes from the variable itself.
    if (instance != nullptr && !instance->markedDeleted) return Variable_GetById(instance, id, arrayIndex, result);
    g_VariableMissingTarget = true;
    return false;
}

bool Variable_GetSlotOnInstanceId(int32_t instanceId, int32_t slot, int32_t arrayIndex, TypedValue* result) {
    CInstance* instance = Instance_Lookup(instanceId);
    if (instance == nullptr || instance->markedDeleted) return false;
    ReadSlot(instance, slot, arrayIndex, result);
    return true;
}

bool Variable_GetOnObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, TypedValue* result) {
    if (CInstance* instance = FirstLiveOfObject(objectIndex, true, true)) {
        return Variable_GetById(instance, id, arrayIndex, result);
    }
    g_VariableMissingTarget = true;
    return false;
}

bool Variable_GetSlotOnObject(int32_t objectIndex, int32_t slot, int32_t arrayIndex, TypedValue* result) {
    // Here a change-set instance must have exactly this objectIndex, while Variable_GetOnObject
    // also accepts descendants.
    CInstance* instance = FirstLiveOfObject(objectIndex, false, true);
    if (instance == nullptr) return false;
    ReadSlot(instance, slot, arrayIndex, result);
    return true;
}

bool GetTargetVariable(int32_t target, int32_t id, int32_t arrayIndex, TypedValue* result) {
    // Cleared first, so that after the call the flag describes this read alone.
    g_VariableMissingTarget = false;
    // TARGET_ALL is matched before the ranges. After it, INSTANCE_ID_FIRST and above are instance
    // ids, 0 up to just below that are object indices, and any other negative number names
    // nothing.
    if (target == TARGET_ALL) {
        if (CInstance* instance = FirstLiveOfRoom()) return Variable_GetById(instance, id, arrayIndex, result);
        g_VariableMissingTarget = true;
        return false;
    }
    if (target >= INSTANCE_ID_FIRST) return Variable_GetOnInstanceId(target, id, arrayIndex, result);
    if (target >= 0) return Variable_GetOnObject(target, id, arrayIndex, result);
    g_VariableMissingTarget = true;
    return false;
}

// Takes the same target ranges but a slot in place of an id. It leaves g_VariableMissingTarget
// alone, so false is the only sign that no instance was found.
bool ReadTargetVariable(int32_t target, int32_t slot, int32_t arrayIndex, TypedValue* result) {
    if (target == TARGET_ALL) {
        CInstance* instance = FirstLiveOfRoom();
        if (instance == nullptr) return false;
        ReadSlot(instance, slot, arrayIndex, result);
        return true;
    }
    if (target >= INSTANCE_ID_FIRST) return Variable_GetSlotOnInstanceId(target, slot, arrayIndex, result);
    if (target >= 0) return Variable_GetSlotOnObject(target, slot, arrayIndex, result);
    return false;
}

const char* Target_ObjectName(int32_t target) {
    if (target == TARGET_ALL) {
        if (CInstance* instance = FirstLiveOfRoom()) return Object_Name(instance->objectIndex);
        g_VariableMissingTarget = true;
        return "<unknown_object>";
    }
    // An object index gives its name without needing an instance; an instance id needs one that is
    // not marked deleted and has a named object.
    if (target >= 0 && target < INSTANCE_ID_FIRST) return Object_Name(target);
    if (target >= INSTANCE_ID_FIRST) {
        CInstance* instance = Instance_Lookup(target);
        if (instance != nullptr && !instance->markedDeleted && instance->object != nullptr &&
            instance->object->name != nullptr) {
            return instance->object->name;
        }
    }
    return "<unknown_object>";
}

bool SetTargetVariableById(int32_t target, int32_t id, int32_t arrayIndex, TypedValue* value) {
    if (target == TARGET_ALL) {
        // The answer is that of the last write, and any tells whether there was a target at all.
        // Kept apart, three instances that all refuse a read-only variable give false with no
        // error, while a room with no live instance raises one.
        bool answer = false;
        bool any = false;
        if (g_RunRoom != nullptr) {
            for (CInstance* instance = g_RunRoom->active.first; instance != nullptr; instance = instance->next) {
                if (!instance->IsLive()) continue;
                answer = Variable_SetById(instance, id, arrayIndex, value);
                any = true;
            }
        }
        if (!any) {
            Error_RuntimeError("Unable to find any instance for object index '%d'", TARGET_ALL);
            return false;
        }
        return answer;
    }
    // Other negative targets fail without raising an error.
    if (target < 0) return false;
    if (target < INSTANCE_ID_FIRST) {
        bool answer = false;
        bool any = false;
        if (CObjectType* type = Object_Lookup(target)) {
            for (SLinkedListNode* node = type->instancesRecursive.first; node != nullptr; node = node->next) {
                if (node->item == nullptr || !node->item->IsLive()) continue;
                answer = Variable_SetById(node->item, id, arrayIndex, value);
                any = true;
            }
        }
        // Live instances in either change set are written too, descendants included, so the error
        // is raised only when the type's list and both sets give none.
        for (const PointerSet* set : {&ObjectChangeSet, &ActivationChangeSet}) {
            for (int32_t i = 0; i < set->count; ++i) {
                CInstance* instance = set->items[i];
                if (!instance->IsLive() || !IsOfObject(instance, target)) continue;
                answer = Variable_SetById(instance, id, arrayIndex, value);
                any = true;
            }
        }
        if (!any) {
            Error_RuntimeError("Unable to find any instance for object index '%d' name '%s'", target, Object_Name(target));
            return false;
        }
        return answer;
    }
    CInstance* instance = Instance_Lookup(target);
    if (instance != nullptr && !instance->markedDeleted) return Variable_SetById(instance, id, arrayIndex, value);
    Error_RuntimeError("Unable to find any instance for object index '%d'", target);
    return false;
}

// Writes by slot and raises no error: true means only that the target was of a known kind, even if
// no instance took the value. A negative target other than TARGET_ALL answers false.
bool SetTargetVariable(int32_t target, int32_t slot, int32_t arrayIndex, TypedValue* value) {
    auto write = [&](CInstance* instance) { TypedValue_SetIndexed(*instance->GetVariableSlot(slot), *value, arrayIndex); };
    if (target == TARGET_ALL) {
        if (g_RunRoom != nullptr) {
            for (CInstance* instance = g_RunRoom->active.first; instance != nullptr; instance = instance->next) {
                if (instance->IsLive()) write(instance);
            }
        }
        return true;
    }
    if (target >= INSTANCE_ID_FIRST) {
        CInstance* instance = Instance_Lookup(target);
        if (instance != nullptr && !instance->markedDeleted) write(instance);
        return true;
    }
    if (target >= 0) {
        if (CObjectType* type = Object_Lookup(target)) {
            for (SLinkedListNode* node = type->instancesRecursive.first; node != nullptr; node = node->next) {
                if (node->item != nullptr && node->item->IsLive()) write(node->item);
            }
        }
        // Only ObjectChangeSet is walked, and only for an exact objectIndex; SetTargetVariableById
        // also takes descendants and ActivationChangeSet.
        for (int32_t i = 0; i < ObjectChangeSet.count; ++i) {
            CInstance* instance = ObjectChangeSet.items[i];
            if (instance->IsLive() && instance->objectIndex == target) write(instance);
        }
        return true;
    }
    return false;
}

// ---- the global object ----------------------------------------------------

bool Variable_GlobalGet(int32_t id, int32_t arrayIndex, TypedValue* result) {
    // The id must be a user variable's: there is no built-in branch before VARIABLE_ID_FIRST_USER
    // is subtracted.
    QBObjectBase* global = g_pGlobal;
    if (global == nullptr) return false;
    if (global->slotCount == 0 && global->properties != nullptr) {
        return VarList_Get(global->properties, id, arrayIndex, result);
    }
    bool answer = TypedValue_GetIndexed(*result, *global->GetVariableSlot(id - VARIABLE_ID_FIRST_USER), arrayIndex);
    // An unset slot falls back to the property of the same name, so a global held only in the
    // properties list is found too. Once the slot has a value, it hides that property.
    if (global->properties != nullptr && result->Kind() == VALUE_UNSET) {
        const char* name = Variable_Name(nullptr, TARGET_GLOBAL, id);
        if (name != nullptr) {
            if (SVariableNode* node = VarList_FindByName(global->properties, name)) {
                TypedValue_Reset(*result);
                result->Assign(node->value);
                return true;
            }
        }
    }
    return answer;
}

bool Variable_GlobalSet(int32_t id, int32_t arrayIndex, TypedValue* value) {
    QBObjectBase* global = g_pGlobal;
    if (global == nullptr) return false;
    // The exact opposite of the first storage test in Variable_GlobalGet, so reads and writes turn
    // to the same store.
    if (global->slotCount != 0 || global->properties == nullptr) {
        TypedValue* slot = global->GetVariableSlot(id - VARIABLE_ID_FIRST_USER);
        // Kind and flags are read before the write, so neither depends on what the write leaves in
        // the slot. The first write to an unset slot gives it flags of 7; later writes put back
        // the flags it had.
        bool wasUnset = slot->Kind() == VALUE_UNSET;
        uint32_t flags = slot->flags;
        TypedValue_SetIndexed(*slot, *value, arrayIndex);
        slot->flags = wasUnset ? 7u : flags;
        return true;
    }
    VarList_Set(global->properties, id, arrayIndex, value);
    return true;
}

