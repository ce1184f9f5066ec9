#include "vm/VM_Throw.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/Error.h"
#include "vm/VM_Buffer.h"
#include "vm/JS_Error.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Format.h"
#include "vm/VM_ScriptObject.h"
#include "vm/VM_Stack.h"

namespace vm {

bool g_VMThrowPending = false;

int VM_ScriptToText(std::string& out, const TypedValue& value);
void VM_EnvFrameSaved(const uint8_t* item, CInstance*& self, CInstance*& other);

namespace {

// The one pending throw: where it goes on once the loops between have
// released what they hold.
struct PendingThrow {
    TypedValue value{};
    VMState* catching = nullptr;
    int32_t depth = 0;      // call depth of the handling call
    int32_t position = 0;   // its catch (or finally) position
};
PendingThrow g_Pending;
bool g_Reporting = false;

// The try chain of the call at `depth` of a state.
VMTryRecord* ChainAt(const VMState& s, int32_t depth) {
    return depth == s.CallDepth() ? s.tryHead : s.frames[static_cast<size_t>(depth)].tryHead;
}

// Releases items listed top last, lying from sp up. Self and other come back
// as the outermost with-statement among them had them.
void ReleaseItems(VMState& s, const std::vector<uint8_t>& types, size_t count, uint8_t* sp) {
    for (size_t i = count; i-- > 0;) {
        if (types[i] == T_ENV) VM_EnvFrameSaved(sp, s.self, s.other);
        VM_ReleaseItem(types[i], sp);
        sp += VM_ItemSize(types[i]);
    }
}

const std::vector<uint8_t>& TypesAt(const VMBuffer& buffer, uint32_t position) {
    return buffer.entryTypes[static_cast<size_t>(buffer.number[position / 4])];
}

void NoHandler(const TypedValue& value) {
    // Writing an object's text may run script code that throws in turn.
    std::string text;
    const bool nested = g_Reporting;
    g_Reporting = true;
    if (nested || VM_ScriptToText(text, value) != 0) text = "[exception]";
    g_Reporting = nested;
    if (VMState* s = VM_CurrentState()) VM_Error(*s, "Unable to find a handler for exception %s", text.c_str());
    else Error_RuntimeError("Unable to find a handler for exception %s", text.c_str());
}

void ThrowText(VMState& s, void (*modelThrow)(const char*), const char* kind, const char* text) {
    modelThrow(text);  // the model builds its error object (or, without its library, the text) and throws it
    if (!g_VMThrowPending && !s.failed) VM_Error(s, "%s: %s", kind, text);
}

}  // namespace

bool VM_TryPush(int32_t catchPosition, int32_t finallyPosition) {
    VMState* s = VM_CurrentState();
    if (s == nullptr) return false;
    s->tryHead = new VMTryRecord{s->tryHead, catchPosition, finallyPosition};
    s->args.held = 1;  // kept until the call returns: a return then looks for what is left
    return true;
}

void VM_TryPop() {
    VMState* s = VM_CurrentState();
    if (s == nullptr || s->tryHead == nullptr) return;
    VMTryRecord* head = s->tryHead;
    s->tryHead = head->previous;
    delete head;
}

void VM_FreeTryChain(VMTryRecord*& head) {
    while (head != nullptr) {
        VMTryRecord* previous = head->previous;
        delete head;
        head = previous;
    }
}

const TypedValue& VM_ThrownValue() { return g_Pending.value; }

void VM_ClearThrow() {
    TypedValue_Free(g_Pending.value);
    g_Pending.catching = nullptr;
    g_VMThrowPending = false;
}

void VM_Throw(const TypedValue& value) {
    TypedValue copy;
    TypedValue_Reset(copy);
    copy.Assign(value);  // before the old value goes: a rethrow may name it
    TypedValue_Release(g_Pending.value);
    g_Pending.value = copy;
    g_Pending.catching = nullptr;
    g_VMThrowPending = false;
    for (VMState* s = VM_CurrentState(); s != nullptr; s = s->outer) {
        for (int32_t depth = s->CallDepth(); depth >= 0; --depth) {
            const VMTryRecord* record = ChainAt(*s, depth);
            if (record == nullptr) continue;
            const int32_t position = record->catchPosition != -1 ? record->catchPosition : record->finallyPosition;
            if (position == -1) break;  // a record without targets ends the search in this run
            g_Pending.catching = s;
            g_Pending.depth = depth;
            g_Pending.position = position;
            g_VMThrowPending = true;
            return;
        }
    }
    NoHandler(g_Pending.value);
}

void VM_ThrowTypeError(VMState& s, const char* text) { ThrowText(s, JS_ThrowTypeError, "TypeError", text); }
void VM_ThrowReferenceError(VMState& s, const char* text) {
    ThrowText(s, JS_ThrowReferenceError, "ReferenceError", text);
}

uint8_t* VM_TakeThrow(VMState& s, uint8_t* sp, uint32_t position) {
    if (g_Pending.catching != &s) {
        // An outer run handles it: this one stops and its native caller returns at once.
        VM_UnwindAll(s, sp, position);
        s.failed = true;
        s.error = "exception passed on to an outer run";
        return nullptr;
    }
    const int32_t depth = g_Pending.depth;
    const uint32_t target = static_cast<uint32_t>(g_Pending.position);
    VMBuffer& handling = depth == s.CallDepth() ? *s.buffer : *s.frames[static_cast<size_t>(depth)].buffer;
    std::string reason;
    if (!VM_PrepareCatch(handling, target, reason)) {
        g_VMThrowPending = false;
        VM_Error(s, "%s", reason.c_str());
        VM_UnwindAll(s, sp, position);
        return nullptr;
    }
    ReleaseItems(s, TypesAt(*s.buffer, position), TypesAt(*s.buffer, position).size(), sp);
    while (s.CallDepth() > depth) {
        // The caller's items under the call's arguments (which leaving releases).
        const uint32_t at = VM_CallPosition(s.frames.back());
        const VMBuffer& caller = *s.frames.back().buffer;
        const size_t arguments = Load32(caller.code.data() + at) & 0xffff;
        sp = VM_LeaveCall(s) + 16;
        const std::vector<uint8_t>& types = TypesAt(caller, at);
        ReleaseItems(s, types, types.size() - arguments, sp);
    }
    // The handling call's stack holds the thrown value alone.
    sp = VM_CallItemsBase(s) - 16;
    TypedValue copy;
    TypedValue_Reset(copy);
    copy.Assign(g_Pending.value);
    std::memcpy(sp, &copy, 16);
    g_VMThrowPending = false;
    g_Pending.catching = nullptr;
    s.position = target;
    if (!VM_EnsureRoom(s, sp, handling.maxDepth + 16)) {
        VM_Error(s, "stack overflow: calls nested too deeply");
        VM_UnwindAll(s, sp, target);
        return nullptr;
    }
    VM_PublishArguments(s);  // the block may have moved
    return sp;
}

}  // namespace vm
