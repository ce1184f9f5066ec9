// Running bytecode code units: the interpreter state, its loop, calls into
// built-ins and scripts, returns, and the stack that grows on deep calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Hook.h"
#include "core/TypedValue.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Locals.h"

class CCode;
class CInstance;

namespace vm {

struct VMTryRecord;

// What a script call saves of its caller, restored on return.
struct VMFrame {
    VMBuffer* buffer;           // the caller's buffer
    const CCode* unit;          // the caller's code unit (null for a bare buffer)
    uint32_t returnPosition;    // the caller's next instruction
    uint32_t callPosition;      // the caller's call instruction
    size_t argumentsFromEnd;    // the caller's arguments as a distance from the block's end
    int32_t argumentCount;
    CInstance* self;
    CInstance* other;
    VMLocals locals;            // the caller's locals
    VMTryRecord* tryHead = nullptr;  // the caller's try records
};

struct VMState {
    VMState* outer = nullptr;
    uint8_t* block = nullptr;
    size_t blockSize = 0;
    VMBuffer* buffer = nullptr;
    const uint8_t* code = nullptr;       // the running buffer's bytes
    const VMDecoded* decoded = nullptr;  // the running buffer's instructions, by word
    uint32_t end = 0;                    // the running buffer's size
    const CCode* unit = nullptr;         // the running code unit, when known
    uint32_t position = 0;
    uint32_t currentPosition = 0;
    int32_t callDepth = 0;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    VMLocals locals;                     // the running call's locals (slots of the locals pool)
    std::vector<VMFrame> frames;
    // The running call's arguments (16-byte values in the block, the first
    // lowest; the call's own items start just below them). Moved with the
    // block when it grows.
    TypedValue* arguments = nullptr;
    int32_t argumentCount = 0;
    bool failed = false;
    std::string error;
    VMTryRecord* tryHead = nullptr;  // try records of the running call, innermost first
};

// The 32 handlers by opcode.
extern const THandler g_Handlers[32];

// Most bytes the interpreter stack may grow to before a call is refused.
constexpr size_t MAX_STACK_BYTES = 64u << 20;
constexpr size_t STACK_STEP = 16384;

// Reports a handler's error: the run stops at once. Outside tests and watch
// evaluation the runtime error routine ends the game with the message.
void VM_Error(VMState& s, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Runs a bytecode buffer to its end. The result receives the item left on
// top (undefined when none). False when the unit was refused or failed; the
// reason is then in VM_LastError().
bool VM_ExecBuffer(VMBuffer* buffer, CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                   TypedValue* args);
// Runs a buffer as the bytecode of `unit` (its name, lines and source).
bool VM_ExecUnit(VMBuffer* buffer, const CCode* unit, CInstance* self, CInstance* other, TypedValue* result,
                 int32_t argc, TypedValue* args);
// Runs a code unit that holds bytecode.
bool VM_ExecScript(CCode* unit, CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                   TypedValue* args);
const std::string& VM_LastError();

// The running state (innermost), its call's arguments and their count.
// (Inline: built-ins read them on every call.)
extern VMState* g_VMCurrent;
inline VMState* VM_CurrentState() { return g_VMCurrent; }
inline int32_t VM_ArgumentCount() { return g_VMCurrent != nullptr ? g_VMCurrent->argumentCount : 0; }
inline TypedValue* VM_Arguments() { return g_VMCurrent != nullptr ? g_VMCurrent->arguments : nullptr; }
// The name of the running code unit ("" for a bare buffer).
const char* VM_CodeName(const VMState& s);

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
// Makes the running call's arguments the current ones of the argument built-in variables.
void VM_PublishArguments(VMState& s);

}  // namespace vm

// Runs an extension function (id above 500000, less 500000) for bytecode;
// registered by the extension layer.
extern Hook<void(int32_t index, int32_t argc, TypedValue* args, TypedValue* result)> g_HookExtension_CallFunction;
