// Running bytecode code units: the interpreter state, its loop, calls into
// built-ins and scripts, returns, and the stack that grows on deep calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "asset/Script_Main.h"
#include "core/Hook.h"
#include "core/TypedValue.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Locals.h"
#include "world/Extension_Main.h"

class CCode;
class CInstance;
class QBObjectBase;

namespace vm {

struct VMTryRecord;
struct VMFunctionScope;

// What describes the running call. A script call saves the caller's as one
// copy (its `resume` then being where the caller goes on) and a return puts
// it back the same way; what can be found from the buffer (its bytes,
// size and local count) is not kept, so that a call writes little. Records
// are 16-byte aligned (96 bytes): in a block of saved callers every record
// then copies in whole 16-byte moves that never straddle a cache line. What
// a call changes comes first (the first 64 bytes): a return that finds
// nothing left on the callee's stack (so no `with` of the callee is still
// open, and self and other are the caller's again) puts back only those.
struct alignas(16) VMCall {
    VMBuffer* buffer = nullptr;          // the running buffer
    const VMDecoded* decoded = nullptr;  // its instructions by word (made once when prepared: they never move)
    const CCode* unit = nullptr;         // the running code unit, when known
    TypedValue* locals = nullptr;        // the call's locals: VM_LocalCount slots of the locals pool
    // The call's arguments (16-byte values in the block, the first lowest;
    // the call's own items start just below them) and their count: the pair
    // the argument variables read in place while the interpreter runs. Moved
    // with the block when it grows.
    ScriptArguments args{nullptr, 0};
    VMTryRecord* tryHead = nullptr;      // the call's try records, innermost first
    // The call's variable object, once a function made inside the call has
    // captured it (VM_Scope.h); null until then.
    QBObjectBase* scope = nullptr;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    uint32_t position = 0;               // the next instruction (of a saved call: kept in `resume`)
    // Of a saved call: the entry of `decoded` where the loop goes on when the
    // call it made returns (read as it is, not found again). Its position and
    // that of the call instruction before it are found from it
    // (VM_ReturnPosition, VM_CallPosition), so that a call writes neither.
    const VMDecoded* resume = nullptr;
};
// The part of a record a return with nothing left on the callee's stack puts back.
constexpr size_t VM_CALL_CHANGED_BYTES = 64;

// A caller saved by a script call.
using VMFrame = VMCall;
static_assert(sizeof(VMCall) == 96, "a saved caller is six 16-byte moves");
static_assert(offsetof(VMCall, self) == VM_CALL_CHANGED_BYTES, "what a call changes comes first");

// Of a saved call: where it goes on when the call it made returns, and that
// call instruction's own position (a script call is a word and its operand).
inline uint32_t VM_ReturnPosition(const VMCall& frame) {
    return static_cast<uint32_t>(frame.resume - frame.decoded) * 4;
}
inline uint32_t VM_CallPosition(const VMCall& frame) { return VM_ReturnPosition(frame) - 8; }

// The callers saved by the script calls of a run, the innermost last, read
// as a vector. A record is written where it stays until its return reads it
// back, in a block that doubles when full (a call checks one pointer).
class VMFrameStack {
public:
    VMFrameStack() = default;
    VMFrameStack(const VMFrameStack&) = delete;
    VMFrameStack& operator=(const VMFrameStack&) = delete;
    ~VMFrameStack() { std::free(base_); }

    VMFrame* begin() const { return base_; }
    VMFrame* end() const { return top_; }
    std::reverse_iterator<VMFrame*> rbegin() const { return std::reverse_iterator<VMFrame*>(top_); }
    std::reverse_iterator<VMFrame*> rend() const { return std::reverse_iterator<VMFrame*>(base_); }
    size_t size() const { return static_cast<size_t>(top_ - base_); }
    bool empty() const { return top_ == base_; }
    VMFrame& back() const { return top_[-1]; }
    VMFrame& operator[](size_t i) const { return base_[i]; }

    // True when the next record needs the block grown first.
    bool Full() const { return top_ == limit_; }
    // The next record's place (the block grown when full); the caller writes it.
    VMFrame& Push() {
        if (top_ == limit_) [[unlikely]] Grow();
        return *top_++;
    }
    void pop_back() { --top_; }
    // Drops the last record, `last` (known to the caller already).
    void PopTo(const VMFrame* last) { top_ = const_cast<VMFrame*>(last); }

private:
    void Grow();

    VMFrame* base_ = nullptr;
    VMFrame* top_ = nullptr;
    VMFrame* limit_ = nullptr;
};

struct VMState : VMCall {
    VMState* outer = nullptr;
    // A run of a function object: the function and the scope it was made in,
    // which the bottom call's scope chain goes on to (VM_Scope.h).
    QBObjectBase* function = nullptr;
    QBObjectBase* enclosing = nullptr;
    uint8_t* block = nullptr;
    size_t blockSize = 0;
    uint32_t currentPosition = 0;
    // Script calls nested in this run (its saved callers).
    int32_t CallDepth() const { return static_cast<int32_t>(frames.size()); }
    int32_t nesting = 0;  // runs outside this one
    VMFrameStack frames;
    bool borrowedLocals = false;  // the bottom call's locals are another run's (a watch)
    bool failed = false;
    std::string error;
};

// The 32 handlers by opcode.
extern const THandler g_Handlers[32];

// Most bytes the interpreter stack may grow to before a call is refused.
constexpr size_t MAX_STACK_BYTES = 64u << 20;
// Most script calls one run may nest, and most runs that may nest in each
// other (a built-in that runs bytecode): beyond them a call is refused with
// the stack-overflow error, before deep recursion costs time or memory (a
// call that pushes nothing would never fill the stack).
constexpr int32_t MAX_CALL_DEPTH = 1 << 15;
constexpr int32_t MAX_NESTED_RUNS = 256;
constexpr size_t STACK_STEP = 16384;

// Reports a handler's error: the run stops at once. Outside tests and watch
// evaluation the runtime error routine ends the game with the message.
void VM_Error(VMState& s, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Runs a bytecode buffer to its end. The result receives the item left on
// top (undefined when none). False when the unit was refused or failed; the
// reason is then in VM_LastError().
bool VM_ExecBuffer(VMBuffer* buffer, CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                   TypedValue* args);
// Runs a buffer as the bytecode of `unit` (its name, lines and source); a
// run of a function object names the function and its enclosing scope.
bool VM_ExecUnit(VMBuffer* buffer, const CCode* unit, CInstance* self, CInstance* other, TypedValue* result,
                 int32_t argc, TypedValue* args, const VMFunctionScope* function = nullptr);
// Runs a debugger's watch: only what reads may run (VM_WatchMayRun), on
// `locals` (the buffer's local count of them, those of the code the watch
// is asked in) when given, else on locals of its own.
bool VM_ExecWatch(VMBuffer* buffer, CInstance* self, CInstance* other, TypedValue* locals, TypedValue* result);
// Runs a code unit that holds bytecode.
bool VM_ExecScript(CCode* unit, CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                   TypedValue* args);
// Runs the code unit of a script function object with `self` as self and
// other; its variables go on to the scope the function was made in.
bool VM_ExecFunction(CCode* unit, CInstance* self, TypedValue* result, int32_t argc, TypedValue* args,
                     const VMFunctionScope& function);
const std::string& VM_LastError();

// The running state (innermost), its call's arguments and their count.
// (Inline: built-ins read them on every call.)
extern VMState* g_VMCurrent;
inline VMState* VM_CurrentState() { return g_VMCurrent; }
inline int32_t VM_ArgumentCount() { return g_VMCurrent != nullptr ? g_VMCurrent->args.count : 0; }
inline TypedValue* VM_Arguments() { return g_VMCurrent != nullptr ? g_VMCurrent->args.values : nullptr; }
// The number of locals of a buffer's calls, and of the running call.
inline uint32_t VM_LocalCount(const VMBuffer& buffer) {
    return buffer.localCount > 0 ? static_cast<uint32_t>(buffer.localCount) : 0;
}
inline uint32_t VM_LocalCount(const VMState& s) { return VM_LocalCount(*s.buffer); }
// The name of the running code unit ("" for a bare buffer).
const char* VM_CodeName(const VMState& s);

// The cell of user variable slot `entry.arg` of an object whose variables
// are numbered slots, found (made when missing) and kept in the entry when
// the object has a slot map; nullptr when the object keeps that variable
// elsewhere (a script object's property list).
TypedValue* VM_FindVariableCell(QBObjectBase& object, VMDecoded& entry);
// The same cell as the loop's variable forms reach it: the one kept in the
// entry while the object's slot map is the one it was found in, else found
// again (and kept); nullptr for no object, a slot past the object's, a
// variable kept elsewhere, or one not made yet (this never makes one).
TypedValue* VM_KeptVariableCell(QBObjectBase* object, VMDecoded& entry);

// Calls built-in `id` with the n arguments lying from sp up and leaves its
// result in their place (the new top); nullptr when the call was refused or
// threw (the arguments then stay).
uint8_t* VM_CallBuiltin(int32_t id, int32_t n, uint8_t* sp, VMState& s);

// The value held by a stack item of the given type; the address after it.
const uint8_t* VM_PushAsValue(TypedValue& result, uint32_t type, const uint8_t* item);
// Releases a stack item of the given type.
void VM_ReleaseItem(uint32_t type, uint8_t* item);

// One line of listing for the instruction at `offset`; returns the next offset.
uint32_t VM_DisassembleOne(const char* codeName, const uint8_t* code, uint32_t size, uint32_t offset,
                           std::string& line);
std::string VM_DisassembleCode(const char* codeName, const VMBuffer& buffer);

// ---- Seams for thrown values (VM_Throw.cpp) ----
// Leaves the running call as a return does; the address just above its arguments less 16.
uint8_t* VM_LeaveCall(VMState& s);
// Releases every item of a stopped state and leaves all its calls (as an error does).
void VM_UnwindAll(VMState& s, uint8_t* sp, uint32_t position);
// Makes room for `needed` bytes below sp (moving the block); false when the stack may not grow.
bool VM_EnsureRoom(VMState& s, uint8_t*& sp, size_t needed);
// The arguments of the running call.
TypedValue* VM_CallArguments(VMState& s);
// Where the running call's items start: just under its arguments, and for a
// run's bottom call one value lower (so that the loop's returns tell a called
// script's empty stack by its address alone).
uint8_t* VM_CallItemsBase(VMState& s);
// Makes the running call's arguments the current ones of the argument built-in variables.
void VM_PublishArguments(VMState& s);

}  // namespace vm

