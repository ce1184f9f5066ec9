#include "vm/VM_Scope.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "vm/VM_Exec.h"
#include "world/Instance_Base.h"

namespace vm {

namespace {

// A numbered slot that a variable object already has (never made here).
TypedValue* ScopeSlot(QBObjectBase* object, int32_t h) {
    if (h < 0 || h >= object->slotCount) return nullptr;
    if (object->slots != nullptr) return h < static_cast<int32_t>(object->capacity) ? &object->slots[h] : nullptr;
    return object->slotMap != nullptr ? object->slotMap->Find(h) : nullptr;
}

// A chain that loops back on itself (it cannot be made so, but a link is a
// plain field) ends after as many steps as objects live.
int32_t ScopeStepLimit() { return g_LiveObjects.capacity + 1; }

}  // namespace

QBObjectBase* VM_EnclosingScope(const VMState& s) {
    if (s.scope != nullptr) return s.scope->scope;
    // Only the bottom call of a run is a function object's: a call of a script
    // by id has no enclosing scope.
    return s.CallDepth() == 0 ? s.enclosing : nullptr;
}

QBObjectBase* VM_CaptureScope(bool& made) {
    made = false;
    VMState* s = g_VMCurrent;
    if (s == nullptr) return nullptr;
    if (s->scope != nullptr) return s->scope;
    const uint32_t count = VM_LocalCount(*s);
    QBObjectBase* scope;
    if (count == 0) {
        // No locals to share: the object needs only slot 0, for the Arguments object.
        scope = QBObjectBase_Alloc(1, SLOT_KIND_UNSET, true);
    } else {
        scope = QBObjectBase_Alloc(0, SLOT_KIND_UNSET, false);
        // A recycled object may keep a dense array of its own: the call's slots take its place.
        if (scope->slots != nullptr) MemoryManager::Free(scope->slots);
        scope->slots = s->locals;
        scope->capacity = count;
        scope->slotCount = static_cast<int32_t>(count);
    }
    scope->scope = VM_EnclosingScope(*s);
    s->scope = scope;
    s->args.held = 1;  // the return detaches it
    made = true;
    return scope;
}

QBObjectBase* VM_RunningFunction() {
    const VMState* s = g_VMCurrent;
    return s != nullptr && s->CallDepth() == 0 ? s->function : nullptr;
}

TypedValue* VM_FindScopeVariable(VMState& s, int32_t h) {
    if (h < 0) return nullptr;
    if (static_cast<uint32_t>(h) < VM_LocalCount(s)) {
        TypedValue* own = &s.locals[static_cast<size_t>(h)];
        if (own->Kind() != VALUE_UNSET) return own;
    }
    const int32_t limit = ScopeStepLimit();
    int32_t steps = 0;
    for (QBObjectBase* at = VM_EnclosingScope(s); at != nullptr && steps < limit; at = at->scope, ++steps) {
        TypedValue* slot = ScopeSlot(at, h);
        if (slot != nullptr && slot->Kind() != VALUE_UNSET) return slot;
    }
    return nullptr;
}

QBObjectBase* VM_ScopeAbove(const VMState& s, int32_t levels) {
    QBObjectBase* at = VM_EnclosingScope(s);
    for (int32_t i = 1; i < levels && at != nullptr; ++i) at = at->scope;
    return at;
}

QBObjectBase* VM_ScopeArguments(QBObjectBase* scope) {
    const TypedValue* slot = scope != nullptr ? ScopeSlot(scope, 0) : nullptr;
    return slot != nullptr && slot->Kind() == VALUE_OBJECT ? slot->obj : nullptr;
}

void VM_DetachScope(VMState& s) {
    QBObjectBase* scope = s.scope;
    s.scope = nullptr;
    const uint32_t count = VM_LocalCount(s);
    if (scope == nullptr || count == 0 || scope->slots != s.locals) return;
    auto* own = static_cast<TypedValue*>(MEMORY_ALLOC(sizeof(TypedValue) * count));
    for (uint32_t i = 0; i < count; ++i) {
        TypedValue& from = s.locals[i];
        std::memcpy(&own[i], &from, sizeof(TypedValue));
        // An array knows its owner by the owning value's address: the owner moved.
        if (from.Kind() == VALUE_ARRAY && from.arr != nullptr && from.arr->owner == &from) own[i].arr->owner = &own[i];
        // The pool slot gives up the value without releasing it.
        from.i64 = 0;
        from.flags = 0;
        from.kind = VALUE_UNSET;
    }
    scope->slots = own;
}

}  // namespace vm
