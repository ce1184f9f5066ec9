// The interpreter's with-statements: pushenv picks the targets and leaves a
// frame on the stack, popenv moves to the next target (jumping back to the
// start of the block) or ends the statement and restores self and other.
//
// The frame is one stack item {saved self, saved other, target list,
// cursor}. The list starts with a null entry and the cursor walks back
// from its end, so with one or two targets the block runs for them in the
// order they were found, and with three or more for the last one first and
// then backward, as compiled with-statements do.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Code_Variable.h"
#include "core/MemoryManager.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Format.h"
#include "vm/VM_Stack.h"
#include "vm/With.h"

namespace vm {

namespace {

struct EnvFrame {
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance** list;    // null entry first; null when there is no list
    CInstance** cursor;  // just past the last entry not yet used
};
static_assert(sizeof(EnvFrame) == 32, "the with frame is one 32-byte item");

CInstance** NewList(int32_t entries) {
    auto** list = static_cast<CInstance**>(MEMORY_ALLOC(sizeof(CInstance*) * static_cast<size_t>(entries)));
    list[0] = nullptr;
    return list;
}

uint8_t* Jump(uint32_t word, uint8_t* sp, VMState& s) {
    s.position = s.currentPosition + 4 * static_cast<uint32_t>(Word_BranchOffset(word));
    return sp;
}

uint8_t* PushFrame(uint8_t* sp, const EnvFrame& frame) {
    sp -= sizeof(EnvFrame);
    std::memcpy(sp, &frame, sizeof frame);
    return sp;
}

// Runs for `targets` in this order (first now, the rest by popenv).
uint8_t* Begin(uint8_t* sp, VMState& s, EnvFrame frame, CInstance* const* targets, int32_t count) {
    if (count >= 2) {
        // The cursor walks back: store the remaining targets reversed.
        frame.list = NewList(count);
        for (int32_t i = 1; i < count; ++i) frame.list[count - i] = targets[i];
        frame.cursor = frame.list + count;
    }
    s.other = frame.savedSelf;
    s.self = targets[0];
    return PushFrame(sp, frame);
}

}  // namespace

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMState& s) {
    EnvFrame frame{s.self, s.other, nullptr, nullptr};
    if (word & (1u << 23)) {
        TypedValue* value = AsValue(sp);
        if (value->Kind() == VALUE_OBJECT && value->obj != nullptr && value->obj->objectKind == OBJECT_KIND_INSTANCE) {
            // As for an id: an instance that is gone, destroyed or deactivated runs nothing.
            CInstance* target = Instance_Named(value->obj);
            TypedValue_Release(*value);
            if (target == nullptr) return Jump(word, PushFrame(sp + 16, frame), s);
            return Begin(sp + 16, s, frame, &target, 1);
        }
        // An object value that holds nothing (what instance_find answers when it finds no
        // instance) names no instance, as noone does: the statement runs nothing.
        if ((value->Kind() == VALUE_OBJECT || value->Kind() == VALUE_PTR) && value->obj == nullptr) {
            TypedValue_Release(*value);
            return Jump(word, PushFrame(sp + 16, frame), s);
        }
        // Script objects as with-targets belong to the script object model.
        VM_Error(s, "FOo");
        return nullptr;
    }
    const int32_t target = LoadI32(sp);
    sp += 8;
    switch (target) {
        case TARGET_LOCAL: VM_Error(s, "Cannot use local in with statement"); return nullptr;
        case TARGET_GLOBAL: VM_Error(s, "Cannot use global in with statement"); return nullptr;
        case TARGET_SELF:
        case -6: {
            CInstance* self = s.self;
            return Begin(sp, s, frame, &self, 1);
        }
        case TARGET_OTHER: {
            CInstance* other = s.other;
            return Begin(sp, s, frame, &other, 1);
        }
        case TARGET_ALL: {
            std::vector<CInstance*> live;
            if (g_RunRoom != nullptr)
                for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next)
                    if (i->IsLive()) live.push_back(i);
            if (live.empty()) return Jump(word, PushFrame(sp, frame), s);
            if (live.size() >= 3) std::reverse(live.begin(), live.end());
            return Begin(sp, s, frame, live.data(), static_cast<int32_t>(live.size()));
        }
        default: break;
    }
    if (target >= VARIABLE_ID_FIRST_USER) {
        CInstance* instance = Instance_Lookup(target);
        if (instance == nullptr || !instance->IsLive()) return Jump(word, PushFrame(sp, frame), s);
        return Begin(sp, s, frame, &instance, 1);
    }
    if (target < 0) return Jump(word, PushFrame(sp, frame), s);
    // An object: its instances and those of its descendants, with the
    // instances whose object or activation changed in this stage.
    WithList_Reset();
    if (CObjectType* type = Object_Lookup(target)) {
        WithList_AddObjectInstances(type);
        WithList_AddChanged(target);
        WithList_AddActivated(target);
    }
    const int32_t count = WithList_Count();
    if (count == 0) {
        WithList_Reset();
        return Jump(word, PushFrame(sp, frame), s);
    }
    std::vector<CInstance*> found(static_cast<size_t>(count));
    CInstance* last = nullptr;
    WithList_Drain(found.data(), &last);
    found[static_cast<size_t>(count) - 1] = last;
    WithList_Reset();
    if (count >= 3) std::reverse(found.begin(), found.end());
    return Begin(sp, s, frame, found.data(), count);
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMState& s) {
    EnvFrame frame;
    std::memcpy(&frame, sp, sizeof frame);
    if (((word >> 16) & 0xff) != 0xF0 && frame.list != nullptr && frame.cursor > frame.list) {
        CInstance* next = *--frame.cursor;
        if (next != nullptr) {
            std::memcpy(sp, &frame, sizeof frame);
            s.self = next;
            return Jump(word, sp, s);
        }
    }
    // The statement ends (or is left early): self and other come back.
    if (frame.list != nullptr) MemoryManager::Free(frame.list);
    s.self = frame.savedSelf;
    s.other = frame.savedOther;
    return sp + sizeof(EnvFrame);
}

// The self and other a with-statement's frame saved.
void VM_EnvFrameSaved(const uint8_t* item, CInstance*& self, CInstance*& other) {
    EnvFrame frame;
    std::memcpy(&frame, item, sizeof frame);
    self = frame.savedSelf;
    other = frame.savedOther;
}

void VM_ReleaseEnvFrame(uint8_t* item) {
    EnvFrame frame;
    std::memcpy(&frame, item, sizeof frame);
    if (frame.list != nullptr) MemoryManager::Free(frame.list);
    std::memset(item, 0, sizeof frame);
}

}  // namespace vm
