// What game code's self is. Game code runs with a self that is either a
// live instance or another object standing where none is: the global object
// (a room's creation code and the global initialisation in script-object
// mode), a script object's `this` (methods, callbacks, getters and setters,
// conversions, call and apply). The call paths hand both over as the same
// `CInstance*` (the built-in signature), so whatever reads instance fields
// through such a self asks here first. The object's kind, which every object
// carries, is the one test: no other cast tells them apart.
#pragma once

#include "core/Function.h"
#include "world/Instance_Base.h"

class CInstance;

// An object handed over as the self of game code (the built-in signature's
// type): the one place another object passes where an instance may be.
inline CInstance* Self_FromObject(QBObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

// Whether `self` is an instance (a null self is none). The pointer is only
// read as the object base every self is, never as an instance.
inline bool Self_IsInstance(const CInstance* self) {
    return self != nullptr && reinterpret_cast<const QBObjectBase*>(self)->objectKind == OBJECT_KIND_INSTANCE;
}

// The instance `self` is, or null when it is none: where a built-in names
// the caller by a designator (self, other), an object that is no instance
// names no instance.
inline CInstance* Self_AsInstance(CInstance* self) { return Self_IsInstance(self) ? self : nullptr; }

// Whether a call of `row` with this self is refused: the built-in acts on
// self and self is no instance. The caller then leaves the result as it is
// (the call's default answer) and calls nothing.
inline bool Builtin_RefusesSelf(const BuiltinFunctionEntry& row, const CInstance* self) {
    return row.actsOnSelf && !Self_IsInstance(self);
}
