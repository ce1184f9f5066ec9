// The interpreter's loop, its stack, calls and returns, and branches.
//
// The stack grows toward lower addresses inside one block. A call leaves its
// arguments (16-byte values, the first on top) where the caller pushed them;
// the callee's items go below them. Positions kept across calls are
// distances from the block's end, so growing the block (a new, larger block
// with the old contents copied to its upper end) leaves them valid.
#include "vm/VM_Exec.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "asset/Script_Main.h"
#include "core/Code_Unit.h"
#include "core/Error_Report.h"
#include "core/Code_Variable.h"
#include "core/Console.h"
#include "core/Core_Settings.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MathEpsilon.h"
#include "core/Profiler.h"
#include "core/Timing.h"
#include "core/ValueOperators.h"
#include "data/DS_Map.h"
#include "world/Self_Kind.h"
#include "vm/JS_ForInIterators.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Debug.h"
#include "vm/VM_Format.h"
#include "vm/VM_Fuse.h"
#include "vm/VM_RealDiv.h"
#include "vm/VM_RealMod.h"
#include "vm/VM_Scope.h"
#include "vm/VM_Stack.h"
#include "vm/VM_Throw.h"
#include "world/Extension_Main.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"

namespace vm {

// Handlers of the other modules of the interpreter.
uint8_t* DoPush(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoPushLocal(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoPushGlobal(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoPushBuiltin(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoPop(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoDup(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoPopNull(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoPushEnv(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoPopEnv(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoConv(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoArith(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoUnary(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoSet(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* VM_PopToLocalFast(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* VM_PushLocalFast(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* VM_ConvIntToVarFast(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* VM_ConvDoubleToVarFast(uint32_t, uint8_t*, const uint8_t*, VMState&);
void VM_ReleaseEnvFrame(uint8_t* item);
uint8_t* VM_CallValue(uint32_t, uint8_t*, VMState&);

VMState* g_VMCurrent = nullptr;

namespace {

std::string g_LastError;
uint32_t g_BranchCounter = 0;
// The locals the next run borrows (VM_ExecWatch), or none.
TypedValue* g_WatchLocals = nullptr;

// Releases the items of the listed types lying from `sp` upward (top last in the list).
void ReleaseItems(const std::vector<uint8_t>& types, size_t count, uint8_t* sp) {
    for (size_t i = count; i-- > 0;) {
        VM_ReleaseItem(types[i], sp);
        sp += VM_ItemSize(types[i]);
    }
}

// Releases `count` values lying from `values` upward.
inline void ReleaseValues(TypedValue* values, int32_t count) {
    for (TypedValue* const end = values + count; values < end; ++values)
        if (TypedValue_IsOwningKind(*values)) TypedValue_Release(*values);
}

// Copies a 16-byte value as two 8-byte halves. Values are mostly written
// that way (a real, then its flags and kind), and a 16-byte read of two fresh
// 8-byte writes waits for them to leave the store buffer; the halves do not.
inline void MoveValue(void* to, const void* from) {
    uint64_t low, high;
    std::memcpy(&low, from, 8);
    std::memcpy(&high, static_cast<const uint8_t*>(from) + 8, 8);
    __asm__("" : "+r"(low), "+r"(high));  // kept apart (not merged into one 16-byte move)
    std::memcpy(to, &low, 8);
    std::memcpy(static_cast<uint8_t*>(to) + 8, &high, 8);
}

// Copies a value a built-in just answered field by field: its kind was
// written alone (4 bytes), and an 8-byte read over it and the flags beside
// it would wait for the store to finish.
inline void MoveAnswer(void* to, const TypedValue& from) {
    uint64_t real;
    uint32_t flags, kind;
    std::memcpy(&real, &from, 8);
    flags = from.flags;
    kind = from.kind;
    __asm__("" : "+r"(flags), "+r"(kind));  // kept apart (not merged into one 8-byte read)
    uint8_t* const out = static_cast<uint8_t*>(to);
    std::memcpy(out, &real, 8);
    std::memcpy(out + 8, &flags, 4);
    std::memcpy(out + 12, &kind, 4);
}

// Grows the block so that `needed` more bytes fit below sp (and a margin),
// at least doubling it so that deep recursion copies the stack a few times
// only. Positions in the block are kept as distances from its end; the
// running call's arguments move with it. False when the stack may not grow
// that far.
__attribute__((noinline)) bool GrowStack(VMState& s, uint8_t*& sp, size_t needed) {
    const size_t used = static_cast<size_t>(s.block + s.blockSize - sp);
    const size_t wanted = used + needed + 1024;
    if (wanted > MAX_STACK_BYTES) return false;
    size_t newSize = s.blockSize;
    while (newSize < wanted) newSize *= 2;
    if (newSize > MAX_STACK_BYTES) newSize = MAX_STACK_BYTES;
    uint8_t* block = static_cast<uint8_t*>(std::aligned_alloc(16, newSize));
    if (block == nullptr) return false;
    const size_t grow = newSize - s.blockSize;
    std::memset(block, 0, grow);
    std::memcpy(block + grow, s.block, s.blockSize);
    sp = block + grow + (sp - s.block);
    // The running call's arguments and those of every caller move with the block.
    const auto moved = [&](TypedValue* arguments) {
        return AsValue(block + grow + (reinterpret_cast<uint8_t*>(arguments) - s.block));
    };
    s.args.values = moved(s.args.values);
    for (VMFrame& frame : s.frames) frame.args.values = moved(frame.args.values);
    std::free(s.block);
    s.block = block;
    s.blockSize = newSize;
    return true;
}

// Makes room for `needed` more bytes below sp; false when the stack may not grow further.
inline bool EnsureRoom(VMState& s, uint8_t*& sp, size_t needed) {
    return static_cast<size_t>(sp - s.block) >= needed + 1024 || GrowStack(s, sp, needed);
}

}  // namespace

void VMFrameStack::Grow() {
    static_assert(std::is_trivially_copyable_v<VMFrame>, "records move as bytes");
    const size_t used = size();
    // From 16 records, doubling: the block is full at MAX_CALL_DEPTH records
    // exactly, so a call that finds room is never too deep.
    static_assert(MAX_CALL_DEPTH % 16 == 0 && ((MAX_CALL_DEPTH / 16) & (MAX_CALL_DEPTH / 16 - 1)) == 0,
                  "the deepest call count is 16 doubled");
    const size_t capacity = used == 0 ? 16 : 2 * used;
    auto* block = static_cast<VMFrame*>(std::realloc(static_cast<void*>(base_), capacity * sizeof(VMFrame)));
    if (block == nullptr) throw std::bad_alloc();
    base_ = block;
    top_ = block + used;
    limit_ = block + capacity;
}

namespace {

void Enter(VMState& s, VMBuffer* buffer, const CCode* unit) {
    s.buffer = buffer;
    s.decoded = buffer->decoded.data();
    s.unit = unit;
}

// Saves the running call as the caller, to go on at `resume` (its entry
// after the call instruction). The caller's fields are copied before the
// callee's are read, so that the copy's registers are free again by then.
inline void SaveCaller(VMState& s, const VMDecoded* resume) {
    VMFrame& caller = s.frames.Push();
    // All but the position, which `resume` keeps for a saved call.
    static_assert(offsetof(VMCall, resume) == offsetof(VMCall, position) + 8 && sizeof(VMCall) == offsetof(VMCall, resume) + 8,
                  "the position and `resume` close the record");
    std::memcpy(static_cast<void*>(&caller), static_cast<const VMCall*>(&s), offsetof(VMCall, position));
    caller.resume = resume;
}

// Makes the callee (its buffer prepared, its stack room and locals taken)
// the running call, the caller being saved already: its arguments are the
// top `n` values at sp. The callee's position is not written: the loop
// starts it at its first word (the handler path writes it).
inline void EnterCallee(VMState& s, const CCode* unit, VMBuffer* callee, const VMDecoded* words, TypedValue* locals,
                        int32_t n, uint8_t* sp) {
    s.tryHead = nullptr;
    s.scope = nullptr;
    s.locals = locals;
    s.buffer = callee;
    s.decoded = words;
    s.unit = unit;
    s.args = ScriptArguments{AsValue(sp), n};  // never null, the count never negative
}

// Enters a bytecode script: its arguments are the top `n` values at sp.
uint8_t* EnterScript(VMState& s, CCode* unit, int32_t n, uint8_t* sp) {
    VMBuffer* callee = unit->bytecode;
    if (!(callee->prepared && callee->valid) && !callee->Prepare()) {
        VM_Error(s, "%s", callee->error.c_str());
        return nullptr;
    }
    const uint32_t localCount = VM_LocalCount(*callee);
    // A call without locals names the pool's top (a return gives back from
    // its locals to the top).
    VMLocals locals{g_LocalsPool.TakeFitting(0), 0};
    if (s.frames.size() >= static_cast<size_t>(MAX_CALL_DEPTH) || !EnsureRoom(s, sp, callee->maxDepth + 16) ||
        (localCount > 0 && (locals = g_LocalsPool.Take(localCount)).slots == nullptr)) {
        VM_Error(s, "stack overflow: calls nested too deeply");
        return nullptr;
    }
    if (g_Trace) dbg_csol->Output("script call = %s\n", unit->name != nullptr ? unit->name : "");
    SaveCaller(s, s.decoded + (s.position >> 2));
    EnterCallee(s, unit, callee, callee->decoded.data(), locals.slots, n, sp);
    // Locals that start a chunk (only this path takes a new one) go back by
    // the return's longer path, which leaves the chunk. (Slots of the
    // loop's calls start no chunk but the first, which has none below it.)
    if (g_LocalsPool.StartsChunk(locals.slots)) s.args.held = 1;
    s.position = 0;
    // (While the frame is profiled every call and return of the run takes the handler path.)
    Profiler_Open(PROFILE_KIND_CODE, unit->index);
    return sp;
}

// What a call that captured its variables or entered a try leaves behind:
// its variable object takes its locals' values, its try records go.
__attribute__((noinline)) void LeaveScopeAndTries(VMState& s) {
    if (s.scope != nullptr) VM_DetachScope(s);
    if (s.tryHead != nullptr) VM_FreeTryChain(s.tryHead);
}

// Leaves the running script: releases what it holds, and answers the
// address where the caller's result item goes (16 bytes below the caller's
// position before it pushed the arguments).
__attribute__((noinline)) uint8_t* LeaveScriptReleasing(VMState& s) {
    LeaveScopeAndTries(s);
    g_LocalsPool.GiveFrom(s.locals);  // the call's locals are the pool's last slots
    ReleaseValues(s.args.values, s.args.count);
    uint8_t* top = reinterpret_cast<uint8_t*>(s.args.values + s.args.count);
    static_cast<VMCall&>(s) = s.frames.back();
    s.position = VM_ReturnPosition(s);
    s.frames.pop_back();
    return top - 16;
}

// LeaveScriptReleasing's answer. Most calls hold nothing to release (no
// variable object, no try, numbers in their arguments and locals): they
// leave here without a call out, so that the return's answer and where the
// caller goes on stay in registers; the rest take the path above.
// (Inline always: the loop's return forms run it on every return.)
// `kRestored` bytes of the caller's record (the last one, read once by the
// caller of this) are put back: all of it, or (LeaveEmptyCall) what a call
// changes.
template <size_t kRestored>
[[gnu::always_inline]] inline uint8_t* LeaveScriptPutting(VMState& s, const VMFrame& caller) {
    // Most calls pass one number and hold no try record or variable object
    // (the mark beside the count, set when either is made): one compare of
    // both, and the argument is tested in place, the answer taking its place.
    static_assert(offsetof(ScriptArguments, held) == offsetof(ScriptArguments, count) + 4, "the mark follows the count");
    TypedValue* answer = s.args.values;
    uint64_t countAndMark;
    std::memcpy(&countAndMark, reinterpret_cast<const char*>(&s.args) + offsetof(ScriptArguments, count), sizeof countAndMark);
    if (countAndMark == 1) [[likely]] {
        if (TypedValue_IsOwningKind(*answer)) [[unlikely]]
            return LeaveScriptReleasing(s);
    } else {
        if (s.args.held != 0) return LeaveScriptReleasing(s);
        const int32_t count = s.args.count;
        for (int32_t i = 0; i < count; ++i)
            if (TypedValue_IsOwningKind(answer[i])) return LeaveScriptReleasing(s);
        answer += count - 1;
    }
    // (A local found holding storage leaves the slots before it unset: the
    // path above gives them all back again.)
    if (!g_LocalsPool.GiveFromNumbers(s.locals)) [[unlikely]]
        return LeaveScriptReleasing(s);
    std::memcpy(static_cast<void*>(static_cast<VMCall*>(&s)), &caller, kRestored);
    if constexpr (kRestored == sizeof(VMCall)) s.position = VM_ReturnPosition(s);
    s.frames.PopTo(&caller);
    return reinterpret_cast<uint8_t*>(answer);
}
[[gnu::always_inline]] inline uint8_t* LeaveScript(VMState& s) {
    return LeaveScriptPutting<sizeof(VMCall)>(s, s.frames.back());
}
// A return from the loop that found nothing on the callee's stack under its
// answer: no with-statement of the callee is open, so self and other are
// the caller's still, and the caller's position is the loop's to keep (it
// goes on at the record's `resume`; every handler is given its position).
[[gnu::always_inline]] inline uint8_t* LeaveEmptyCall(VMState& s, const VMFrame& caller) {
    return LeaveScriptPutting<VM_CALL_CHANGED_BYTES>(s, caller);
}

// Releases every item and frame of a state that stopped (an error), the
// items being those on entry to the instruction at `position` in the running
// buffer, then those of each caller under the arguments of its call.
void Unwind(VMState& s, uint8_t* sp, uint32_t position) {
    size_t skip = 0;
    for (;;) {
        const std::vector<uint8_t>& types = s.buffer->entryTypes[static_cast<size_t>(s.buffer->number[position / 4])];
        ReleaseItems(types, types.size() - skip, sp);
        if (s.frames.empty()) return;
        position = VM_CallPosition(s.frames.back());
        skip = Load32(s.frames.back().buffer->code.data() + position) & 0xffff;
        sp = LeaveScript(s) + 16;
    }
}

// The word of the instruction that ran at `at`: under a breakpoint, the
// instruction the breakpoint stands over.
uint32_t RanWord(const VMBuffer& buffer, uint32_t at, uint32_t word) {
    if (word != BREAK_WORD_BREAKPOINT) return word;
    for (const Breakpoint& b : g_VMDebug.breakpoints)
        if (b.buffer == &buffer && b.offset == at) return b.savedWord;
    return word;
}

}  // namespace

void VM_Error(VMState& s, const char* format, ...) {
    char text[1024];
    va_list list;
    va_start(list, format);
    vsnprintf(text, sizeof text, format, list);
    va_end(list);
    if (s.failed) return;
    s.failed = true;
    s.error = text;
    // The report names the running unit and line, read from its line table now.
    ErrorCodePosition position{};
    char* file = nullptr;
    const ErrorCodePosition* previous = g_ErrorCodePosition;
    if (VM_ErrorPosition(s, &position, &file)) g_ErrorCodePosition = &position;
    Error_RuntimeError("%s", text);
    g_ErrorCodePosition = previous;
    std::free(file);
}

const std::string& VM_LastError() { return g_LastError; }
const char* VM_CodeName(const VMState& s) { return s.unit != nullptr && s.unit->name != nullptr ? s.unit->name : ""; }

int32_t VM_UserVariableLimit() {
    int32_t limit = g_GlobalVariableCount > g_InstanceVariableCount ? g_GlobalVariableCount : g_InstanceVariableCount;
    const int32_t named = Variable_UserNameCount();
    return named > limit ? named : limit;
}

const uint8_t* VM_PushAsValue(TypedValue& result, uint32_t type, const uint8_t* item) {
    switch (type) {
        case T_DOUBLE: { double d; std::memcpy(&d, item, 8); result.real = d; result.kind = VALUE_REAL; break; }
        case T_FLOAT: { float f; std::memcpy(&f, item, 4); result.real = f; result.kind = VALUE_REAL; break; }
        case T_INT32: { int32_t i; std::memcpy(&i, item, 4); result.real = i; result.kind = VALUE_REAL; break; }
        case T_INT64: { int64_t i; std::memcpy(&i, item, 8); result.real = static_cast<double>(i); result.kind = VALUE_REAL; break; }
        case T_BOOL: { int32_t i; std::memcpy(&i, item, 4); result.real = i; result.kind = VALUE_BOOL; break; }
        case T_VAR: std::memcpy(&result, item, 16); break;
        case T_STRING: { RefString* r; std::memcpy(&r, item, 8); result.str = r; result.kind = VALUE_STRING; break; }
        case 9: result.kind = VALUE_UNDEFINED; break;
        default: return item;
    }
    return item + VM_ItemSize(type);
}

void VM_ReleaseItem(uint32_t type, uint8_t* item) {
    if (type == T_VAR) {
        TypedValue_Release(*AsValue(item));
        TypedValue_Reset(*AsValue(item));
    } else if (type == T_STRING) {
        RefString* r;
        std::memcpy(&r, item, 8);
        RefString_Release(r);
        std::memset(item, 0, 8);
    } else if (type == T_ENV) {
        VM_ReleaseEnvFrame(item);
    }
}

// ---- Handlers of this module ---------------------------------------------------

namespace {

uint8_t* DoPushI(uint32_t word, uint8_t* sp, const uint8_t*, VMState&) { return PushInt32(sp, Word_Immediate(word)); }

uint8_t* Jump(uint32_t word, uint8_t* sp, VMState& s) {
    s.position = s.currentPosition + 4 * static_cast<uint32_t>(Word_BranchOffset(word));
    return sp;
}

uint8_t* DoB(uint32_t word, uint8_t* sp, const uint8_t*, VMState& s) {
    if ((++g_BranchCounter & 4095) == 0) PumpMessages();
    return Jump(word, sp, s);
}

uint8_t* DoBt(uint32_t word, uint8_t* sp, const uint8_t*, VMState& s) {
    if ((++g_BranchCounter & 4095) == 0) PumpMessages();
    return LoadI32(sp) != 0 ? Jump(word, sp + 8, s) : sp + 8;
}

uint8_t* DoBf(uint32_t word, uint8_t* sp, const uint8_t*, VMState& s) {
    if ((++g_BranchCounter & 4095) == 0) PumpMessages();
    return LoadI32(sp) == 0 ? Jump(word, sp + 8, s) : sp + 8;
}

}  // namespace

namespace {

// The interpreter's error for a count the row refuses (Builtin_TakesCount).
__attribute__((noinline)) void WrongCount(VMState& s, const BuiltinFunctionEntry& entry, int32_t n) {
    if (entry.fewestArguments == entry.mostArguments)
        VM_Error(s, "%s: wrong number of arguments (%d given, %d expected)", entry.name, n, entry.fewestArguments);
    else
        VM_Error(s, "%s: wrong number of arguments (%d given, %d to %d expected)", entry.name, n,
                 entry.fewestArguments, entry.mostArguments);
}

// What follows a built-in's return when something unusual holds (a throw, a
// failed watch evaluation): as VM_CallBuiltin finishes.
__attribute__((noinline)) uint8_t* FinishBuiltinCall(TypedValue& result, const char* name, int32_t n, uint8_t* sp,
                                                     VMState& s) {
    if (VM_ThrowPending()) {  // the arguments stay: the loop takes the throw up
        TypedValue_Release(result);
        return nullptr;
    }
    ReleaseValues(AsValue(sp), n);
    sp += 16 * n - 16;
    MoveAnswer(sp, result);
    if (g_ErrorEvaluationFailed && !s.failed) {
        s.failed = true;
        s.error = "error in built-in " + std::string(name);
    }
    return sp;
}

}  // namespace

uint8_t* VM_CallBuiltin(int32_t id, int32_t n, uint8_t* sp, VMState& s) {
    if (id < 0 || id >= Function_Count()) {
        VM_Error(s, "call to a built-in that is not registered (%d)", static_cast<int>(id));
        return nullptr;
    }
    const BuiltinFunctionEntry& entry = g_BuiltinFunctions[id];
    const char* const name = entry.name;
    const TBuiltinFunction function = entry.function;
    if (!Builtin_TakesCount(entry, n)) [[unlikely]] {
        WrongCount(s, entry, n);
        return nullptr;
    }
    TypedValue result = TypedValue_FromReal(0.0);
    // A built-in that acts on self, run without an instance: nothing is
    // called and the answer is the call's default.
    if (Builtin_RefusesSelf(entry, s.self)) [[unlikely]] {
        result = TypedValue_FromReal(Builtin_RefusedAnswer(entry.actsOnSelf));
        return FinishBuiltinCall(result, name, n, sp, s);
    }
    const char* savedName = g_CurrentBuiltinName;
    g_CurrentBuiltinName = name;
    {
        StackTraceScope trace(name, -1);
        ProfileScope profiled(PROFILE_KIND_BUILTIN, id);
        function(result, s.self, s.other, n, AsValue(sp));
    }
    g_CurrentBuiltinName = savedName;
    g_VMCurrent = &s;
    return FinishBuiltinCall(result, name, n, sp, s);
}

namespace {

uint8_t* VM_CallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMState& s) {
    return VM_CallBuiltin(LoadI32(operand), static_cast<int32_t>(word & 0xffff), sp, s);
}

// Every word of a run goes through the handler path while the debugger is
// connected (it serves each) and while the frame is profiled (built-in and
// script calls are timed there, and the loop's own forms time nothing).
inline bool WordsByHandler() { return VM_DebugEveryWord() || g_ProfilerActive; }

// Script units by index, kept between calls: a direct-mapped table whose
// entries hold only while the lookup's generation stands.
struct KeptScript {
    int32_t index;
    uint32_t generation;
    CCode* unit;
};
KeptScript g_KeptScripts[256];

inline CCode* FindScript(int32_t index) {
    KeptScript& kept = g_KeptScripts[static_cast<uint32_t>(index) & 255];
    if (kept.index == index && kept.generation == g_VMScriptGeneration) return kept.unit;
    CCode* unit = VM_FindScript(index);
    if (unit != nullptr) kept = KeptScript{index, g_VMScriptGeneration, unit};
    return unit;
}

// The buffer of the script a call entry names when it can run at once
// (prepared, valid, not empty), kept in the entry with its unit (ka), the
// stack room a call needs (kb.flags), its locals' size in bytes (kb.kind)
// and its decoded words (a and b, as one pointer) while the script tables
// stand; null otherwise (the handler's path prepares or reports).
__attribute__((noinline)) VMBuffer* ReadyCallee(VMDecoded& entry) {
    // While scripts are traced (a switch read once at start) no call is made
    // ready: each takes the handler's path, which writes its trace line, and
    // the loop's calls need not test the switch.
    if (g_Trace) return nullptr;
    CCode* unit = FindScript(entry.arg);
    VMBuffer* callee = unit != nullptr ? unit->bytecode : nullptr;
    if (callee == nullptr || !callee->prepared || !callee->valid || callee->Size() == 0) return nullptr;
    const uint64_t room = uint64_t{callee->maxDepth} + 16 + 1024;
    if (room > UINT32_MAX || VM_LocalCount(*callee) > LocalsPool::MAX_SLOTS) return nullptr;
    entry.ka.ptr = unit;
    entry.ka.flags = g_VMScriptGeneration;
    entry.kb.ptr = callee;
    entry.kb.flags = static_cast<uint32_t>(room);
    entry.kb.kind = VM_LocalCount(*callee) * static_cast<uint32_t>(sizeof(TypedValue));
    // The callee's decoded words, read with the rest of the entry (not
    // through its buffer): the callee's first word is known one read sooner.
    const VMDecoded* const words = callee->decoded.data();
    static_assert(offsetof(VMDecoded, b) == offsetof(VMDecoded, a) + 4 && offsetof(VMDecoded, a) % 8 == 0,
                  "a and b hold one pointer");
    std::memcpy(&entry.a, &words, sizeof words);
    // A callee that answers from its operands in its first step is answered
    // at the call (LOOP_CALL_LEAF).
    entry.form = callee->decoded[0].form == FUSED_RETURN ? LOOP_CALL_LEAF : LOOP_CALL_SCRIPT;
    return callee;
}

// The mark a call entry's ka.kind holds in place of a map operation when
// its built-in acts on self (beyond every MapQuickOp); the second answers
// noone when refused.
constexpr uint32_t CALL_ACTS_ON_SELF = 0x40;
constexpr uint32_t CALL_ACTS_ON_SELF_NOONE = 0x41;
static_assert(CALL_ACTS_ON_SELF > MAP_QUICK_ADD, "the mark is no map operation");
// The answer of a call entry marked as acting on self, refused.
[[gnu::always_inline]] inline double RefusedAnswerOf(uint32_t kind) { return kind == CALL_ACTS_ON_SELF_NOONE ? -4.0 : 0.0; }
// Whether a call entry's ka.kind names a map operation.
[[gnu::always_inline]] inline bool IsMapQuickOp(uint32_t kind) { return kind - 1u < MAP_QUICK_ADD; }

// The function and name of the built-in a call entry names, kept in the
// entry (ka.ptr, kb.ptr) with the registry's generation then (ka.flags; in
// kb.flags too when the built-in is quiet on reals, else 0: one test says
// both) when the call may run as it stands; false for a call the handler
// refuses.
// The kinds a local's inline push takes (a real, an int32, an int64, a bool:
// nothing to count references of), as one bit test.
[[gnu::always_inline]] inline bool PushableNumber(uint32_t kind) {
    constexpr uint32_t kNumbers = (1u << VALUE_REAL) | (1u << VALUE_INT32) | (1u << VALUE_INT64) | (1u << VALUE_BOOL);
    kind &= KIND_MASK;
    return kind < 32 && ((kNumbers >> kind) & 1u) != 0;
}

__attribute__((noinline)) bool ReadyBuiltin(VMDecoded& entry) {
    const int32_t id = entry.arg, n = static_cast<int32_t>(entry.word & 0xffff);
    if (id < 0 || id >= Function_Count()) return false;
    const BuiltinFunctionEntry& row = g_BuiltinFunctions[id];
    if (!Builtin_TakesCount(row, n)) return false;
    entry.ka.ptr = reinterpret_cast<void*>(row.function);
    entry.ka.flags = g_BuiltinFunctionGeneration;
    entry.kb.ptr = const_cast<char*>(row.name);
    // The map built-ins the dense part of a map may answer in the loop.
    entry.ka.kind = DS_MapQuickOpOf(row.function);
    // A built-in that acts on self is never called as quiet on reals, and
    // its entry says so where the loop already tests the map mark: the self
    // is tested on that branch only (see BuiltinRow).
    const bool quiet = row.quietOnReals && !row.actsOnSelf;
    entry.kb.flags = quiet ? g_BuiltinFunctionGeneration : 0u;
    if (row.actsOnSelf) entry.ka.kind = row.actsOnSelf == SELF_ANSWERS_NOONE ? CALL_ACTS_ON_SELF_NOONE : CALL_ACTS_ON_SELF;
    return true;
}

// The map a map built-in's index names, noted in the entry of the call's
// operand word (which holds nothing else): the map, then the map table's
// change count, and the index's bits. While both are equal the noted map
// stands, so the look-up neither converts the index nor reads the table, and
// the map's fields can be read before the index is.
__attribute__((noinline)) CDS_Map* NoteMap(const VMDecoded* call, const TypedValue& index);
[[gnu::always_inline]] inline CDS_Map* NotedMap(const VMDecoded* call, const TypedValue& index) {
    const VMDecoded& note = call[1];
    uint64_t changed;
    std::memcpy(&changed, reinterpret_cast<const char*>(&note.ka) + 8, 8);
    // One test of both (the usual case goes straight on).
    const bool stands = (note.kb.i64 == index.i64) & (changed == g_DSMapSlotsChanged);
    if (__builtin_expect(stands, 1)) return static_cast<CDS_Map*>(note.ka.ptr);
    return NoteMap(call, index);
}
CDS_Map* NoteMap(const VMDecoded* call, const TypedValue& index) {
    VMDecoded& note = const_cast<VMDecoded&>(call[1]);
    CDS_Map* const m = DS_MapQuickMap(index);
    note.ka.ptr = m;
    const uint64_t changed = g_DSMapSlotsChanged;
    std::memcpy(reinterpret_cast<char*>(&note.ka) + 8, &changed, 8);
    note.kb.i64 = index.i64;
    return m;
}

// A value's flags and kind words as one (0: a plain real).
[[gnu::always_inline]] inline uint64_t FlagsAndKind(const TypedValue& v) {
    uint64_t word;
    std::memcpy(&word, reinterpret_cast<const char*>(&v) + 8, 8);
    return word;
}

// Whether a map built-in's call entry, made ready under the registry's
// present generation, names the built-in `op` (kind and flags of ka, as one word).
[[gnu::always_inline]] inline bool MapCallStands(const VMDecoded* call, MapQuickOp op) {
    uint64_t noted;
    std::memcpy(&noted, reinterpret_cast<const char*>(&call->ka) + 8, 8);
    return noted == ((static_cast<uint64_t>(op) << 32) | g_BuiltinFunctionGeneration);
}

// Whether the `n` values at `v` are all reals (a quiet built-in's call, see
// BuiltinRow, may then skip what a built-in that reports or moves the run needs).
[[gnu::always_inline]] inline bool AllReals(const TypedValue* v, int32_t n) {
    if (n == 1) [[likely]]
        return (v->kind & KIND_MASK) == VALUE_REAL;
    uint32_t kinds = 0;
    for (int32_t i = 0; i < n; ++i) kinds |= v[i].kind;
    return (kinds & KIND_MASK) == VALUE_REAL;
}

// The cell of the variable a fused return's first instruction names (its
// entry keeps it as the plain read keeps it); null when the read is the
// instruction's own (no object, a variable not made yet, another object).
[[gnu::always_inline]] inline const TypedValue* ReturnVariableCell(QBObjectBase* object, VMDecoded& entry) {
    if (object == nullptr || entry.arg >= object->slotCount) return nullptr;
    const CSlotMap* const map = object->slotMap;
    if (map != nullptr && map->serial == static_cast<uint64_t>(entry.ka.i64)) [[likely]]
        return static_cast<const TypedValue*>(entry.kb.ptr);
    return VM_KeptVariableCell(object, entry);
}

// What an operand of a fused return reads in a call with these locals (null:
// a call not entered, which has none yet) and arguments; `made` holds a value
// made here. Null when the operand's own instruction must decide.
[[gnu::always_inline]] inline const TypedValue* ReturnOperandValue(uint32_t kind, int32_t index, const TypedValue* locals,
                                                                   const ScriptArguments& args, const VMBuffer& buffer,
                                                                   CInstance* self, VMDecoded& entry, TypedValue& made) {
    switch (kind) {
        case RETURN_CONSTANT: return &buffer.fusedSteps[static_cast<size_t>(index)].k;
        case RETURN_ARGUMENT:
            if (index == RETURN_ARGUMENT_COUNT) return &(made = TypedValue_FromReal(args.count));
            return index < args.count ? args.values + index : nullptr;
        case RETURN_LOCAL: return locals != nullptr ? locals + index : nullptr;
        case RETURN_SELF: return ReturnVariableCell(self, entry);
        default: return ReturnVariableCell(g_pGlobal, entry);
    }
}

inline double ReturnArith(uint32_t op, double x, double y) {
    switch (op) {
        case 0: return x + y;
        case 1: return x - y;
        case 2: return x * y;
        default: return x / y;
    }
}

// The answer of a fused return (FUSED_RETURN) when its operands hold reals:
// what its instructions would push for ret.v. False when they must run.
[[gnu::always_inline]] inline bool ReturnAnswer(const VMDecoded& e, const TypedValue* locals, const ScriptArguments& args,
                                                const VMBuffer& buffer, CInstance* self, TypedValue& answer) {
    if ((e.mask & RETURN_READS_ARGUMENTS) && static_cast<uint32_t>(e.target) != g_BuiltinVariableGeneration) return false;
    VMDecoded& entry = const_cast<VMDecoded&>(e);  // a variable's kept cell may be found again
    TypedValue madeX, madeY;
    const TypedValue* const x =
        ReturnOperandValue(e.mask & ~RETURN_READS_ARGUMENTS, e.a, locals, args, buffer, self, entry, madeX);
    if (x == nullptr) return false;
    const uint32_t kind = x->kind & KIND_MASK;
    if (e.loop == RETURN_ALONE) {
        // A number of any kind, as its push copies it (its flags too).
        if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) return false;
        std::memcpy(&answer, x, 16);
        return true;
    }
    if (kind != VALUE_REAL) return false;
    const TypedValue* const y = ReturnOperandValue(e.steps, e.b, locals, args, buffer, self, entry, madeY);
    if (y == nullptr || (y->kind & KIND_MASK) != VALUE_REAL) return false;
    answer = TypedValue_FromReal(ReturnArith(e.loop, x->real, y->real));
    return true;
}

uint8_t* CallScript(int32_t id, int32_t n, uint8_t* args, VMState& s) {
    CCode* unit = FindScript(id - FUNCTION_ID_SCRIPT_BASE);
    if (unit == nullptr) {
        VM_Error(s, "call to non-existent script\n");
        return nullptr;
    }
    if (unit->bytecode == nullptr || unit->bytecode->Size() == 0) {
        // Compiled scripts do not run from bytecode: the call answers a real 0.
        for (int32_t i = 0; i < n; ++i) TypedValue_Release(*AsValue(args + 16 * i));
        return PushValue(args + 16 * n, TypedValue_FromReal(0.0));
    }
    return EnterScript(s, unit, n, args);
}

uint8_t* VM_CallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMState& s) {
    return CallScript(LoadI32(operand), static_cast<int32_t>(word & 0xffff), sp, s);
}

// The argument rows (argument0..argument15, argument_count) by row: which
// one, and the getter the row had when an instruction naming it was
// prepared (a table built again since then sends the read to its getter).
struct ArgumentRow {
    TBuiltinVariableGet getter;
    int32_t number;  // the argument, or ARGUMENT_COUNT_ROW
};
constexpr int32_t ARGUMENT_COUNT_ROW = 16;
static_assert(ARGUMENT_COUNT_ROW == RETURN_ARGUMENT_COUNT, "argument_count reads alike in every form");
std::vector<ArgumentRow> g_ArgumentRows;

// What a pushb of an argument row reads in the running call (the rows'
// getters read the same pair: the interpreter publishes it on every call and
// return), `made` holding a value made here; nullptr when the read is the
// getter's (a table built again since, or a value that holds shared data).
inline const TypedValue* ArgumentRowValue(const VMState& s, uint32_t row, TypedValue& made) {
    if (row >= g_ArgumentRows.size() || row >= static_cast<uint32_t>(g_BuiltinVariableCount) ||
        g_BuiltinVariables[row].getter != g_ArgumentRows[row].getter)
        return nullptr;
    const int32_t number = g_ArgumentRows[row].number;
    if (number == ARGUMENT_COUNT_ROW) return &(made = TypedValue_FromReal(s.args.count));
    if (number >= s.args.count) return &(made = TypedValue_Undefined());  // not given
    const TypedValue& argument = s.args.values[number];
    return TypedValue_IsOwningKind(argument) ? nullptr : &argument;
}

uint8_t* VM_PushArgumentFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMState& s) {
    TypedValue made;
    const TypedValue* value = ArgumentRowValue(s, Load32(operand) & 0x0fffffff, made);
    if (value == nullptr) return DoPushBuiltin(word, sp, operand, s);
    sp -= 16;
    MoveValue(sp, value);
    return sp;
}

// Whether a built-in variable row is an argument row (noted for VM_PushArgumentFast).
bool IsArgumentRow(int32_t row) {
    if (row < 0 || row >= g_BuiltinVariableCount || g_BuiltinVariables[row].getter == nullptr) return false;
    const char* name = BuiltinVariable_Name(row);
    int32_t number = -1;
    if (std::strcmp(name, "argument_count") == 0) number = ARGUMENT_COUNT_ROW;
    for (int32_t n = 0; n < ARGUMENT_COUNT_ROW && number < 0; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "argument%d", static_cast<int>(n));
        if (std::strcmp(name, text) == 0) number = n;
    }
    if (number < 0) return false;
    if (g_ArgumentRows.size() <= static_cast<size_t>(row)) g_ArgumentRows.resize(static_cast<size_t>(row) + 1);
    g_ArgumentRows[static_cast<size_t>(row)] = ArgumentRow{g_BuiltinVariables[row].getter, number};
    return true;
}

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMState& s) {
    if (Word_Type1(word) == T_VAR) return VM_CallValue(word, sp, s);
    if (Word_Type1(word) != T_INT32) {
        VM_Error(s, "DoCall :: Execution Engine type error");
        return nullptr;
    }
    int32_t id = LoadI32(operand);
    int32_t n = word & 0xffff;
    if (id < FUNCTION_ID_SCRIPT_BASE) return VM_CallBuiltin(id, n, sp, s);
    if (id > FUNCTION_ID_EXTENSION_BASE) {
        TypedValue result = TypedValue_FromReal(0.0);
        Extension_CallFunctionFromCode(id - FUNCTION_ID_EXTENSION_BASE, n, AsValue(sp), &result);
        g_VMCurrent = &s;
        for (int32_t i = 0; i < n; ++i) TypedValue_Release(*AsValue(sp + 16 * i));
        return PushValue(sp + 16 * n, result);
    }
    uint8_t* args = sp;
    if (id == FUNCTION_ID_SCRIPT_EXECUTE) {
        id = QBGetInt32(AsValue(sp), 0) + FUNCTION_ID_SCRIPT_BASE;
        if (id < FUNCTION_ID_SCRIPT_BASE || id >= FUNCTION_ID_SCRIPT_EXECUTE) {
            VM_Error(s, "call to non-existent script\n");
            return nullptr;
        }
        // The script index goes; the other arguments start at the second item.
        TypedValue_Release(*AsValue(sp));
        TypedValue_Reset(*AsValue(sp));
        args = sp + 16;
        --n;
    }
    return CallScript(id, n, args, s);
}

uint8_t* DoRet(uint32_t, uint8_t* sp, const uint8_t*, VMState& s) {
    if (s.frames.empty()) {
        s.position = s.buffer->Size();
        return sp;
    }
    TypedValue result;
    std::memcpy(&result, sp, 16);
    // Items the callee left beneath its result (usually none: the result
    // lies on the arguments, where the callee's items start).
    if (sp + 16 != reinterpret_cast<uint8_t*>(s.args.values)) {
        const std::vector<uint8_t>& types = s.buffer->entryTypes[s.buffer->number[s.currentPosition / 4]];
        ReleaseItems(types, types.size() - 1, sp + 16);
    }
    uint8_t* to = LeaveScript(s);
    Profiler_EndIfEnabled();
    std::memcpy(to, &result, 16);
    return to;
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMState& s) {
    if (s.frames.empty()) {
        s.position = s.buffer->Size();
        return sp;
    }
    if (sp != reinterpret_cast<uint8_t*>(s.args.values)) {
        const std::vector<uint8_t>& types = s.buffer->entryTypes[s.buffer->number[s.currentPosition / 4]];
        ReleaseItems(types, types.size(), sp);
    }
    uint8_t* to = LeaveScript(s);
    Profiler_EndIfEnabled();
    TypedValue zero = TypedValue_FromReal(0.0);
    std::memcpy(to, &zero, 16);
    return to;
}

// Break words: the array index check, and the debugger's break over a breakpoint.
uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMState& s) {
    const uint32_t immediate = word & 0xffff;
    if (immediate == 0) return VM_DebugBreak(sp, s);
    if (immediate != 0xffff) return sp;
    (void)operand;
    const int32_t index = LoadI32(sp);
    if (index < 0) {
        VM_Error(s, "Array index must be +'ve");
        return nullptr;
    }
    if (index >= ARRAY_ROW_LENGTH) {
        VM_Error(s, "Array index must be < %d", ARRAY_ROW_LENGTH);
        return nullptr;
    }
    return sp;
}

}  // namespace

const THandler g_Handlers[32] = {
    DoPush, DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushI, DoPop, DoDup, DoConv,
    DoArith, DoArith, DoArith, DoArith, DoArith, DoArith, DoArith, DoArith,
    DoArith, DoUnary, DoUnary, DoArith, DoArith, DoSet, DoB, DoBt,
    DoBf, DoCall, DoPushEnv, DoPopEnv, DoRet, DoExit, DoPopNull, DoBreak,
};

namespace {

// The size in words of the instructions a single-instruction form runs (a
// word and its operand, or a word alone); 0 for forms that find their next
// instruction otherwise.
constexpr uint32_t InstructionWords(uint8_t form) {
    switch (form) {
        case LOOP_PUSH_LOCAL: case LOOP_POP_LOCAL: case LOOP_POP_LOCAL_ELEMENT: case LOOP_CALL_SCRIPT:
        case LOOP_PUSH_ARGUMENT: case LOOP_PUSH_SELF: case LOOP_POP_SELF: case LOOP_PUSH_GLOBAL:
        case LOOP_POP_GLOBAL: case LOOP_CALL_BUILTIN:
            return 2;
        case LOOP_PUSH_INT: case LOOP_DROP_VALUE: case LOOP_CONV_I2V: case LOOP_CONV_D2V: case LOOP_ADD_VV: case LOOP_SUB_VV:
        case LOOP_MUL_VV: case LOOP_DIV_VV: case LOOP_SET_VV: case LOOP_MOD_VV: case LOOP_REM_VV:
            return 1;
        default:
            return 0;
    }
}

// The form of an instruction that reads or writes a whole user variable of
// self or of the global object named in it, with the variable's slot;
// LOOP_HANDLER for any other instruction.
uint8_t VariableForm(uint32_t word, const uint8_t* operand, int32_t& slot) {
    // Only an operand of 4 bytes or more holds a variable reference (an
    // immediate type may set the operand bit with no bytes behind the word).
    if (!(word & WORD_HAS_OPERAND) || VM_OperandSize(Word_Type1(word)) < 4) return LOOP_HANDLER;
    const uint32_t op = Word_Opcode(word), ref = Load32(operand);
    const int32_t id = static_cast<int32_t>(ref & 0x0fffffff);
    if (id < VARIABLE_ID_FIRST_USER) return LOOP_HANDLER;
    slot = id - VARIABLE_ID_FIRST_USER;
    if (op == OP_PUSHGLB) return LOOP_PUSH_GLOBAL;
    // Scope written in the instruction (not an instance id), no index.
    if ((ref & 0xE0000000u) != 0xA0000000u) return LOOP_HANDLER;
    const int32_t scope = Word_Immediate(word);
    if (scope != TARGET_SELF && scope != TARGET_GLOBAL) return LOOP_HANDLER;
    const bool global = scope == TARGET_GLOBAL;
    if (op == OP_PUSH && Word_Type1(word) == T_VAR) return global ? LOOP_PUSH_GLOBAL : LOOP_PUSH_SELF;
    if (op == OP_POP && ((word >> 16) & 0xff) == 0x55) return global ? LOOP_POP_GLOBAL : LOOP_POP_SELF;
    return LOOP_HANDLER;
}

}  // namespace

VMDecoded VM_Decode(uint32_t word, const uint8_t* operand, uint32_t at, uint32_t next) {
    VMDecoded d{};
    d.handler = VM_ChooseHandler(word, operand);
    d.word = word;
    d.next = next;
    d.inlineForm = LOOP_HANDLER;
    d.a = d.b = d.target = -1;
    const uint32_t typeByte = (word >> 16) & 0xff, mode = Word_Mode(word), op = Word_Opcode(word);
    const int32_t target = static_cast<int32_t>(at) + 4 * Word_BranchOffset(word);
    if (d.handler == VM_PushLocalFast || d.handler == VM_PopToLocalFast) {
        d.inlineForm = d.handler == VM_PushLocalFast ? LOOP_PUSH_LOCAL : LOOP_POP_LOCAL;
        d.arg = static_cast<int32_t>(Load32(operand) & 0x0fffffff) - VARIABLE_ID_FIRST_USER;
    } else if (d.handler == VM_ConvIntToVarFast) {
        d.inlineForm = LOOP_CONV_I2V;
    } else if (d.handler == VM_ConvDoubleToVarFast) {
        d.inlineForm = LOOP_CONV_D2V;
    } else if (op == OP_POP && typeByte == 0x55 && Word_Immediate(word) == -7 && (word & WORD_HAS_OPERAND) &&
               (Load32(operand) & 0xE0000000u) == 0x20000000u) {
        // An element of a local array named in the instruction, the index on the stack.
        d.inlineForm = LOOP_POP_LOCAL_ELEMENT;
        d.arg = static_cast<int32_t>(Load32(operand) & 0x0fffffff) - VARIABLE_ID_FIRST_USER;
    } else if (int32_t slot; (d.handler == DoPush || d.handler == DoPop || d.handler == DoPushGlobal) &&
                             VariableForm(word, operand, slot) != LOOP_HANDLER) {
        // The cell found is kept in kb (its slot map's serial in ka); no
        // fused run starts at a variable of self or global.
        d.inlineForm = VariableForm(word, operand, slot);
        d.arg = slot;
        d.ka.i64 = 0;
        d.kb.ptr = nullptr;
    } else if (op == OP_PUSHI) {
        d.inlineForm = LOOP_PUSH_INT;
        d.arg = Word_Immediate(word);
    } else if (typeByte == 0x55 && mode == 0 && op >= OP_MUL && op <= OP_SUB) {
        d.inlineForm = op == OP_ADD ? LOOP_ADD_VV : op == OP_SUB ? LOOP_SUB_VV : op == OP_MUL ? LOOP_MUL_VV
                       : op == OP_DIV ? LOOP_DIV_VV : op == OP_MOD ? LOOP_MOD_VV : op == OP_REM ? LOOP_REM_VV
                                                                                               : LOOP_HANDLER;
    } else if (typeByte == 0x55 && op == OP_SET && mode >= CMP_LT && mode <= CMP_GT) {
        d.inlineForm = LOOP_SET_VV;
        d.arg = static_cast<int32_t>(mode);
    } else if (op == OP_B || op == OP_BT || op == OP_BF) {
        d.inlineForm = op == OP_B ? LOOP_B : op == OP_BT ? LOOP_BT : LOOP_BF;
        d.arg = target;
    } else if (op == OP_POPZ && Word_Type1(word) == T_VAR) {
        d.inlineForm = LOOP_DROP_VALUE;
    } else if (d.handler == VM_CallBuiltinFast) {
        d.inlineForm = LOOP_CALL_BUILTIN;
        d.arg = LoadI32(operand);
    } else if (d.handler == VM_CallScriptFast) {
        d.inlineForm = LOOP_CALL_SCRIPT;
        d.arg = LoadI32(operand) - FUNCTION_ID_SCRIPT_BASE;
    } else if ((op == OP_RET && Word_Type1(word) == T_VAR) || op == OP_EXIT) {
        d.inlineForm = op == OP_RET ? LOOP_RET : LOOP_EXIT;
    } else if (d.handler == VM_PushArgumentFast) {
        // The row, which argument it reads (kb) and the table's generation
        // then (ka: a table built again since sends the read to the handler).
        // No fused run starts at an argument read, so these stay as set here.
        d.inlineForm = LOOP_PUSH_ARGUMENT;
        d.arg = static_cast<int32_t>(Load32(operand) & 0x0fffffff);
        d.kb.i32 = g_ArgumentRows[static_cast<size_t>(d.arg)].number;
        d.ka.flags = g_BuiltinVariableGeneration;
    }
    // A form that steps by a fixed size only runs an instruction of that size.
    const uint32_t words = InstructionWords(d.inlineForm);
    if (words != 0 && next - at != 4 * words) d.inlineForm = LOOP_HANDLER;
    d.form = d.inlineForm;
    return d;
}

THandler VM_ChooseHandler(uint32_t word, const uint8_t* operand) {
    const uint32_t op = Word_Opcode(word);
    const bool hasOperand = (word & WORD_HAS_OPERAND) != 0;
    // A local named in the instruction, whole (scope written, no index).
    auto plainLocal = [&] {
        return hasOperand && Word_Immediate(word) == -7 &&
               (Load32(operand) & 0xE0000000u) == 0xA0000000u;
    };
    switch (op) {
        case OP_POP:
            if (Word_Type1(word) == T_VAR && Word_Type2(word) == T_VAR && plainLocal()) return VM_PopToLocalFast;
            break;
        case OP_PUSH:
            if (Word_Type1(word) == T_VAR && plainLocal()) return VM_PushLocalFast;
            break;
        case OP_CONV:
            if ((word & 0xf00) == 0 && ((word >> 16) & 0xff) == 0x52) return VM_ConvIntToVarFast;
            if ((word & 0xf00) == 0 && ((word >> 16) & 0xff) == 0x50) return VM_ConvDoubleToVarFast;
            break;
        case OP_PUSHBLTN:
            if (hasOperand && IsArgumentRow(static_cast<int32_t>(Load32(operand) & 0x0fffffff)))
                return VM_PushArgumentFast;
            break;
        case OP_CALL:
            if (Word_Type1(word) == T_INT32 && hasOperand) {
                const int32_t id = LoadI32(operand);
                if (id < FUNCTION_ID_SCRIPT_BASE) return VM_CallBuiltinFast;
                if (id > FUNCTION_ID_EXTENSION_BASE || id == FUNCTION_ID_SCRIPT_EXECUTE) return DoCall;
                return VM_CallScriptFast;
            }
            break;
        default: break;
    }
    return g_Handlers[op];
}

bool VM_ExecBuffer(VMBuffer* buffer, CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                   TypedValue* args) {
    return VM_ExecUnit(buffer, nullptr, self, other, result, argc, args);
}

// Each form keeps its own dispatch jump (merged ones predict worse). Stores
// of neighbouring fields are not packed into 16-byte ones: a script call's
// fields come from different places, and packing them took spills and
// shuffles.
__attribute__((optimize("no-crossjumping", "no-gcse", "no-tree-slp-vectorize"))) bool VM_ExecUnit(VMBuffer* buffer, const CCode* unit, CInstance* self, CInstance* other, TypedValue* result,
                 int32_t argc, TypedValue* args, const VMFunctionScope* function) {
    if (result) TypedValue_Reset(*result);
    if (buffer == nullptr || !buffer->Prepare()) {
        g_LastError = buffer ? buffer->error : "no code";
        Error_RuntimeError("%s", g_LastError.c_str());
        return false;
    }
    if (args == nullptr || argc < 0) argc = 0;
    VMState s;
    s.nesting = g_VMCurrent != nullptr ? g_VMCurrent->nesting + 1 : 0;
    if (s.nesting >= MAX_NESTED_RUNS) {
        g_LastError = "stack overflow: calls nested too deeply";
        Error_RuntimeError("%s", g_LastError.c_str());
        return false;
    }
    if (g_WatchLocals != nullptr) {
        // A watch reads and runs on the locals of the code it was asked in.
        s.locals = g_WatchLocals;
        s.borrowedLocals = true;
        g_WatchLocals = nullptr;
    } else {
        s.locals = g_LocalsPool.Take(VM_LocalCount(*buffer)).slots;
    }
    if (s.locals == nullptr && buffer->localCount > 0) {
        g_LastError = "stack overflow: calls nested too deeply";
        Error_RuntimeError("%s", g_LastError.c_str());
        return false;
    }
    if (g_Trace) dbg_csol->Output("script = %s\n", unit != nullptr && unit->name != nullptr ? unit->name : "");
    s.self = self;
    s.other = other;
    if (function != nullptr) {
        s.function = function->function;
        s.enclosing = function->enclosing;
    }
    s.blockSize = STACK_STEP;
    while (s.blockSize < buffer->maxDepth + 16 * static_cast<size_t>(argc) + 2048) s.blockSize += STACK_STEP;
    s.block = static_cast<uint8_t*>(std::aligned_alloc(16, s.blockSize));
    std::memset(s.block, 0, s.blockSize);
    // The arguments as they are, the last one ending at the block's end.
    uint8_t* sp = s.block + s.blockSize - 16 * static_cast<size_t>(argc);
    for (int32_t i = 0; i < argc; ++i) {
        TypedValue copy;
        TypedValue_Reset(copy);
        copy.Assign(args[i]);
        std::memcpy(sp + 16 * i, &copy, 16);
    }
    s.args.values = AsValue(sp);
    s.args.count = argc;
    // The bottom call's items start one value lower than a called script's
    // do (VM_CallItemsBase): a return from the loop's forms that finds the
    // stack empty down to the arguments is then always a called script's.
    sp -= 16;
    Enter(s, buffer, unit);
    s.outer = g_VMCurrent;
    g_VMCurrent = &s;
    // The run's code section, while the frame is profiled; its end closes what the run left open
    // (a run that stopped part-way leaves its scripts' sections).
    const ProfileMark profiled = unit != nullptr ? Profiler_OpenCode(unit->index) : Profiler_Mark();
    // The record the built-ins this run calls are named in (Error.h).
    BuiltinRunRecord builtinRun;
    BuiltinRun_Enter(builtinRun);
    // The argument variables read the running call's pair in place.
    const ScriptArguments* const savedArguments = g_ScriptArgumentsNow;
    Script_ReadArgumentsAt(&s.args);
    const bool savedFailed = g_ErrorEvaluationFailed;
    g_ErrorEvaluationFailed = false;

    // The loop's hot state lives here: the instruction (a pointer into the
    // running buffer's decoded words) and the stack top. The state's own
    // position members are written before any handler runs. Each form ends
    // in its own jump to the next one (threaded dispatch). While the debugger
    // is connected every word goes through the handler path, which serves it.
    static const void* const kForms[] = {
#define LOOP_FORM(name, label) &&label,
#include "vm/VM_LoopForms.inc"
#undef LOOP_FORM
    };
    static_assert(sizeof kForms / sizeof kForms[0] == LOOP_FORM_COUNT, "one label per loop form");
    static const void* const kDebugForms[] = {
#define LOOP_FORM(name, label) (name == LOOP_END ? &&end_of_code : &&handler),
#include "vm/VM_LoopForms.inc"
#undef LOOP_FORM
    };
    static_assert(sizeof kDebugForms / sizeof kDebugForms[0] == LOOP_FORM_COUNT, "one label per loop form");

    const void* const* forms = WordsByHandler() ? kDebugForms : kForms;
    const VMDecoded* dec = s.decoded;
    // The running call's locals, kept beside dec: set wherever the running
    // call changes (a call, a return, the handler's path), so that a local's
    // address is not read back from the state on every use.
    TypedValue* locals = s.locals;
    // The handler path's instruction: its position and word, the buffer it
    // ran in and what it answered.
    uint32_t at = 0, word = 0;
    const VMBuffer* running = nullptr;
    uint8_t* next = nullptr;
    const VMDecoded* d = dec;
    uint32_t pumpIn = 4096;      // branches until the message pump runs
    bool returned = false;       // the run ended with ret or exit at depth 0
    uint32_t lastAt = 0;         // that instruction's position
    TypedValue callResult;       // the answer of a built-in called in the loop

#define DISPATCH() goto* forms[d->form]
#define GO(wordIndex)      \
    do {                   \
        d = dec + (wordIndex); \
        DISPATCH();        \
    } while (0)
#define ENTRY(offset) reinterpret_cast<const VMDecoded*>(reinterpret_cast<const char*>(dec) + (offset))
#define GO_ENTRY(offset)     \
    do {                     \
        d = ENTRY(offset);   \
        DISPATCH();          \
    } while (0)
// The forms of one size (InstructionWords) step to the next instruction by
// that size: the next entry is then known without reading this one.
#define GO_STEP(words) \
    do {               \
        d += (words);  \
        DISPATCH();    \
    } while (0)
#define FALLBACK() goto* forms[d->inlineForm]
// Leaves the running call (LEAVE: statements that leave it and put its
// answer; they may name the caller's record, caller_) and goes on in the
// caller after its call. Where that is is read
// before leaving releases anything, so that the caller's next instruction
// does not wait for the record to be put back.
#define RETURN_TO_CALLER(LEAVE)                                  \
    do {                                                         \
        const VMFrame& caller_ = s.frames.back();                \
        const VMDecoded* const callerDecoded_ = caller_.decoded; \
        const VMDecoded* const callerResume_ = caller_.resume;   \
        TypedValue* const callerLocals_ = caller_.locals;        \
        LEAVE;                                                   \
        dec = callerDecoded_;                                    \
        locals = callerLocals_;                                  \
        d = callerResume_;                                       \
        DISPATCH();                                              \
    } while (0)
#define LOCAL(i) locals[static_cast<size_t>(i)]
#define OPERAND(slot, k) ((slot) >= 0 ? &LOCAL(slot) : &(k))
#define IS_REAL(v) (((v)->kind & KIND_MASK) == VALUE_REAL)
#define BOTH_REAL(x, y) ((((x)->kind | (y)->kind) & KIND_MASK) == VALUE_REAL)
// What makes a built-in call in the loop go on as after its handler: a
// throw, a failed watch, a failed run, a run the built-in moved, the debugger.
#define BUILTIN_CALL_UNUSUAL()                                                                            \
    (VM_ThrowPending() | g_ErrorEvaluationFailed | s.failed | VM_DebugEveryWord() | (s.decoded != dec) | \
     (s.position != d->next))
#define PUMP()                                                              \
    do {                                                                    \
        if (--pumpIn == 0) {                                                \
            pumpIn = 4096;                                                  \
            s.currentPosition = static_cast<uint32_t>(d - dec) * 4;         \
            PumpMessages();                                                 \
            forms = WordsByHandler() ? kDebugForms : kForms;             \
        }                                                                   \
    } while (0)

    DISPATCH();

handler:
    at = static_cast<uint32_t>(d - dec) * 4;
    word = d->word;
    running = s.buffer;
    s.currentPosition = at;
    s.position = d->next;
    if (VM_DebugEveryWord()) [[unlikely]] {
        const char* refused = nullptr;
        if (g_VMDebug.watchRunning && !VM_WatchMayRun(word, s.buffer->code.data() + at + 4, sp, &refused)) {
            VM_Error(s, "a watch may only read: %s is refused", refused);
            next = nullptr;
        } else {
            next = VM_DebugBeforeInstruction(s, at) ? VM_DebugBreak(sp, s)
                                                    : d->handler(word, sp, s.buffer->code.data() + at + 4, s);
        }
    } else {
        next = d->handler(word, sp, s.buffer->code.data() + at + 4, s);
    }
// What follows an instruction the loop did not finish alone (`next` is what it answered).
after_handler: {
    if (next == nullptr) {
        if (VM_ThrowPending() && !s.failed) {  // a thrown value: on at its handler, or this run stops
            if ((sp = VM_TakeThrow(s, sp, at)) == nullptr) goto finished;
            goto resume;
        }
        Unwind(s, sp, at);
        goto finished;
    }
    sp = next;
    if (s.failed) {
        Unwind(s, sp, s.position);
        goto finished;
    }
    if (VM_ThrowPending()) [[unlikely]] {
        if ((sp = VM_TakeThrow(s, sp, s.position)) == nullptr) goto finished;
        goto resume;
    }
    if (s.frames.empty() && s.position >= running->Size() && s.buffer == running) {
        const uint32_t op = Word_Opcode(RanWord(*running, at, word));
        returned = op == OP_RET || op == OP_EXIT;
        lastAt = at;
        if (returned) goto finished;
    }
resume:
    // A call, a return or a throw changes the running buffer; the debugger may have connected.
    dec = s.decoded;
    locals = s.locals;
    forms = WordsByHandler() ? kDebugForms : kForms;
    GO(s.position >> 2);
}

end_of_code: {
    if (s.frames.empty()) goto finished;
    // A script that ran off its end answers a real 0.
    const std::vector<uint8_t>& types = s.buffer->entryTypes.back();
    ReleaseItems(types, types.size(), sp);
    Profiler_EndIfEnabled();
    RETURN_TO_CALLER(sp = PushValue(LeaveScript(s) + 16, TypedValue_FromReal(0.0)));
}

// The forms, a family to a file, each form ending in its jump to the next.
#include "vm/VM_LoopSingle.inc"
#include "vm/VM_LoopCalls.inc"
#include "vm/VM_LoopVariables.inc"
#include "vm/VM_LoopBuiltins.inc"
#include "vm/VM_LoopReturns.inc"
#include "vm/VM_LoopMaps.inc"
#include "vm/VM_LoopArithmetic.inc"
#include "vm/VM_LoopCounted.inc"

#undef DISPATCH
#undef GO
#undef GO_STEP
#undef GO_ENTRY
#undef ENTRY
#undef FALLBACK
#undef RETURN_TO_CALLER
#undef LOCAL
#undef OPERAND
#undef IS_REAL
#undef BOTH_REAL
#undef PUMP
#undef BUILTIN_CALL_UNUSUAL

finished:
    if (!s.failed) {
        // The item left on top is the run's result; the rest is released.
        std::vector<uint8_t> left;
        const VMBuffer& last = *s.buffer;
        if (last.Size() > 0) left = returned ? last.entryTypes[last.number[lastAt / 4]] : last.entryTypes.back();
        if (!left.empty()) {
            const uint32_t top = left.back();
            if (result && top <= T_STRING) {
                result->flags = 0;
                VM_PushAsValue(*result, top, sp);
                if (top == T_INT32) *result = TypedValue_FromInt32(LoadI32(sp));
                if (top == T_INT64) { int64_t i; std::memcpy(&i, sp, 8); *result = TypedValue_FromInt64(i); }
            } else {
                VM_ReleaseItem(top, sp);
            }
            ReleaseItems(left, left.size() - 1, sp + VM_ItemSize(top));
        }
        g_LastError.clear();
    } else {
        g_LastError = s.error;
    }
    // The arguments where they are now: the block may have grown and moved.
    ReleaseValues(s.args.values, argc);
    if (s.scope != nullptr) VM_DetachScope(s);
    if (!s.borrowedLocals) g_LocalsPool.Give(VMLocals{s.locals, VM_LocalCount(s)});
    if (s.outer == nullptr) {
        g_LocalsPool.Trim();
        // No for-in loop outlives the stack that held its iterator.
        JS_ForIn_FreeAll();
    }
    VM_FreeTryChain(s.tryHead);
    Script_ReadArgumentsAt(savedArguments);
    Profiler_CloseCode(profiled);
    BuiltinRun_Leave(builtinRun);
    g_VMCurrent = s.outer;
    std::free(s.block);
    const bool ok = !s.failed;
    // A run stopped by a throw that an outer run takes up did not fail as an error.
    g_ErrorEvaluationFailed = savedFailed || (!ok && !VM_ThrowPending());
    return ok;
}

// ---- Seams for thrown values ------------------------------------------------------

uint8_t* VM_LeaveCall(VMState& s) {
    Profiler_EndIfEnabled();
    return LeaveScript(s);
}
void VM_UnwindAll(VMState& s, uint8_t* sp, uint32_t position) { Unwind(s, sp, position); }
bool VM_EnsureRoom(VMState& s, uint8_t*& sp, size_t needed) { return EnsureRoom(s, sp, needed); }
TypedValue* VM_CallArguments(VMState& s) { return s.args.values; }
uint8_t* VM_CallItemsBase(VMState& s) {
    return reinterpret_cast<uint8_t*>(s.args.values) - (s.frames.empty() ? 16 : 0);
}
// The argument rows read the running call's pair in place.
void VM_PublishArguments(VMState& s) { Script_ReadArgumentsAt(&s.args); }

bool VM_ExecWatch(VMBuffer* buffer, CInstance* self, CInstance* other, TypedValue* locals, TypedValue* result) {
    const bool wasRunning = g_VMDebug.watchRunning;
    g_VMDebug.watchRunning = true;
    g_WatchLocals = buffer != nullptr && buffer->localCount > 0 ? locals : nullptr;
    const bool ok = VM_ExecUnit(buffer, nullptr, self, other, result, 0, nullptr);
    g_WatchLocals = nullptr;
    g_VMDebug.watchRunning = wasRunning;
    return ok;
}

bool VM_ExecScript(CCode* unit, CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                   TypedValue* args) {
    if (unit == nullptr || unit->bytecode == nullptr) return false;
    return VM_ExecUnit(unit->bytecode, unit, self, other, result, argc, args);
}

bool VM_ExecFunction(CCode* unit, CInstance* self, TypedValue* result, int32_t argc, TypedValue* args,
                     const VMFunctionScope& function) {
    if (unit == nullptr || unit->bytecode == nullptr) return false;
    return VM_ExecUnit(unit->bytecode, unit, self, self, result, argc, args, &function);
}

}  // namespace vm
