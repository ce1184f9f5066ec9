// The one door from what game code hands a built-in to the instance it names.
// An argument that names instances is a designator (self -1, other -2, all -3,
// noone -4), an object index, an instance id or, in script-object mode, a value
// holding an instance. Self and other are handed over as the same `CInstance*`
// whether or not they are instances (a script object, the global object: see
// Self_Kind.h), and a value may hold an instance that is destroyed, gone or of
// a game left behind. Each is judged here, by the object's kind and the id
// table, and a built-in takes the instance only from here, never by a cast.
#pragma once

#include "core/Function.h"
#include "world/Instance_Class.h"
#include "world/Self_Kind.h"

// Designators as game code writes them.
constexpr int32_t DESIGNATE_SELF = -1;
constexpr int32_t DESIGNATE_OTHER = -2;
constexpr int32_t DESIGNATE_NOONE = -4;

// Whether the id table holds `instance` under its own id: a record that is
// gone, that another record has replaced (a restarted game numbers its own
// instances from the same ids) or that is in no table (the stand-in of a room's
// creation code) is not named by its id.
inline bool Instance_HeldById(const CInstance* instance) {
    return instance != nullptr && !instance->gone && Instance_Lookup(instance->id) == instance;
}

// The number a value reads as where it names instances. A value holding an
// instance reads as that instance's id while the id table holds it (a
// destroyed one that is still there is then found not live, as its id is),
// and as noone once it is not; any other object names no instance.
inline int32_t Instance_TargetOfObject(const QBObjectBase* object) {
    if (object == nullptr || object->objectKind != OBJECT_KIND_INSTANCE) return DESIGNATE_NOONE;
    const auto* instance = static_cast<const CInstance*>(object);
    return Instance_HeldById(instance) ? instance->id : DESIGNATE_NOONE;
}

// Argument `index` of a built-in that takes a designator, an object index or an
// instance (the numbers read as ever).
inline int32_t Instance_TargetArgument(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    if (v.Kind() == VALUE_OBJECT) [[unlikely]]
        return Instance_TargetOfObject(v.obj);
    return QBGetInt32(args, index);
}

// The one instance a target names, or null: self (-1) and other (-2) when they
// are instances, an instance id the instance the id table holds for it. All,
// noone and object indices name no single instance. Whether it is live is
// the caller's test, as each built-in's rule has it.
inline CInstance* Instance_Designated(int32_t target, CInstance* self, CInstance* other) {
    if (target == DESIGNATE_SELF) return Self_AsInstance(self);
    if (target == DESIGNATE_OTHER) return Self_AsInstance(other);
    return target >= INSTANCE_ID_FIRST ? Instance_Lookup(target) : nullptr;
}

// A target with self and other turned into their ids (for the queries that
// take ids): noone when that one is no instance or is not held by its id.
inline int32_t Instance_DesignatedId(int32_t target, CInstance* self, CInstance* other) {
    if (target != DESIGNATE_SELF && target != DESIGNATE_OTHER) return target;
    CInstance* instance = Instance_Designated(target, self, other);
    return Instance_HeldById(instance) ? instance->id : DESIGNATE_NOONE;
}
