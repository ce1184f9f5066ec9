// Thrown values of the script object model as the interpreter carries them:
// the try records of each running call, the one pending throw, and taking it
// up at the catch (or finally) position of the call that handles it.
//
// A throw finds its handler at once, walking the running interpreter states
// from the innermost outward and, in each, its calls from the running one
// down to the first whose try chain is not empty. Nothing is left yet: the
// handler that threw returns at once (nullptr, its operands untouched), and
// each loop between then releases what it holds. A state that is not the
// catching one stops its run (the native that started it sees the failure
// and returns at once); the catching one leaves its calls down to the
// handling one, releases that call's items, puts the thrown value on its
// empty stack and goes on at the catch position.
#pragma once

#include <cstdint>
#include <string>

#include "core/TypedValue.h"

struct VMBuffer;

namespace vm {

struct VMState;

// One try statement of a running call: where a throw goes on, -1 for none.
struct VMTryRecord {
    VMTryRecord* previous;
    int32_t catchPosition;
    int32_t finallyPosition;
};

// The try built-ins: a record pushed on the running call of the innermost
// state (false when no interpreter runs), and the head record popped.
bool VM_TryPush(int32_t catchPosition, int32_t finallyPosition);
void VM_TryPop();
// Frees every record of a chain; the head becomes null.
void VM_FreeTryChain(VMTryRecord*& head);

// Throws a copy of `value`. With no try record in any running call the
// throw ends in the runtime error "Unable to find a handler for exception %s".
void VM_Throw(const TypedValue& value);
// Throws the model's TypeError or ReferenceError with the text (before the
// model's library is built the thrown value is the text itself).
void VM_ThrowTypeError(VMState& s, const char* text);
void VM_ThrowReferenceError(VMState& s, const char* text);

extern bool g_VMThrowPending;
inline bool VM_ThrowPending() { return g_VMThrowPending; }
// The value last thrown (it keeps its reference until the next throw).
const TypedValue& VM_ThrownValue();
// Forgets the thrown value (shut-down and tests).
void VM_ClearThrow();

// Takes up the pending throw in the loop of `s`, whose items are those on
// entry to the instruction at `position` lying from `sp` up. Answers the new
// stack pointer (the run goes on at the position set in `s`), or nullptr
// when the run stops: everything it held has been released then.
uint8_t* VM_TakeThrow(VMState& s, uint8_t* sp, uint32_t position);

// Checks the code reached from a catch or finally position, entered with one
// value item; false (with the reason) when it may not run.
bool VM_PrepareCatch(VMBuffer& buffer, uint32_t position, std::string& reason);

}  // namespace vm
