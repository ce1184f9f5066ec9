// Running bytecode code units: the interpreter state, its loop, calls into
// built-ins and scripts, returns, and the stack that grows on deep calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/TypedValue.h"

class CCode;
class CInstance;
struct VMBuffer;

namespace vm {

struct VMState;
// A handler: (instruction word, top of stack, operand address, state) -> new
// top of stack, or nullptr when the instruction failed with its operands
// untouched (the state then holds the error).
using THandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMState& s);

struct VMFrame {
    VMBuffer* buffer;           // the caller's buffer
    uint32_t returnPosition;    // the caller's next instruction
    uint32_t callPosition;      // the caller's call instruction
    size_t argumentsFromEnd;    // this call's arguments as a distance from the block's end
    int32_t argumentCount;
    std::vector<TypedValue> locals;  // the caller's locals
};

struct VMState {
    VMState* outer = nullptr;
    uint8_t* block = nullptr;
    size_t blockSize = 0;
    uint8_t* sp = nullptr;
    VMBuffer* buffer = nullptr;
    uint32_t position = 0;
    uint32_t currentPosition = 0;
    int32_t callDepth = 0;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    std::vector<TypedValue> locals;
    std::vector<VMFrame> frames;
    size_t argumentsFromEnd = 0;
    int32_t argumentCount = 0;
    bool failed = false;
    std::string error;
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
// Runs a code unit that holds bytecode.
bool VM_ExecScript(CCode* unit, CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                   TypedValue* args);
const std::string& VM_LastError();

// The running state (innermost), its call's arguments and their count.
VMState* VM_CurrentState();
int32_t VM_ArgumentCount();
TypedValue* VM_Arguments();

// The value held by a stack item of the given type; the address after it.
const uint8_t* VM_PushAsValue(TypedValue& result, uint32_t type, const uint8_t* item);
// Releases a stack item of the given type.
void VM_ReleaseItem(uint32_t type, uint8_t* item);

// One line of listing for the instruction at `offset`; returns the next offset.
uint32_t VM_DisassembleOne(const uint8_t* code, uint32_t size, uint32_t offset, std::string& line);
std::string VM_DisassembleCode(const VMBuffer& buffer);

}  // namespace vm
