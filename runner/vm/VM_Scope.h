// Variable objects of calls (script-object mode): what a function made inside
// a call keeps of that call, and the scope chain that bytecode walks through
// them (the variable scope -12 and the argument scope -13).
//
// A call's locals live in the locals pool. The first function made inside a
// call turns them into the call's variable object: while the call runs the
// object uses the call's own pool slots (the call and its functions share
// every variable, and a local keeps its address), and when the call ends the
// values move into the object, which lives on for as long as a function
// holds it (the collector frees it after). The object's enclosing-scope link
// names the variable object that the running function was made in, so the
// chain reaches every call a function was made inside, however long ago
// those calls returned.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

class QBObjectBase;

namespace vm {

struct VMState;

// What a run of a function object starts with: the function, and the
// variable object it was made in (its enclosing scope; null for none).
struct VMFunctionScope {
    QBObjectBase* function = nullptr;
    QBObjectBase* enclosing = nullptr;
};

// The running call's variable object, made at the first ask; `made` tells
// whether this ask made it (the caller then gives it the call's Arguments
// object). Null outside the interpreter.
QBObjectBase* VM_CaptureScope(bool& made);
// The function object whose run is the running call (null for a call of a
// script by id, an event, or outside the interpreter).
QBObjectBase* VM_RunningFunction();

// Where a call's scope chain goes on after its own locals.
QBObjectBase* VM_EnclosingScope(const VMState& s);
// The nearest set variable of slot h along the running call's chain: its
// own local, then each enclosing variable object; null when none is set.
TypedValue* VM_FindScopeVariable(VMState& s, int32_t h);
// The variable object `levels` links up the chain from the running call's
// own (1 = the enclosing one); null when the chain is shorter.
QBObjectBase* VM_ScopeAbove(const VMState& s, int32_t levels);
// The Arguments object in slot 0 of a variable object; null when there is none.
QBObjectBase* VM_ScopeArguments(QBObjectBase* scope);

// The running call of `s` ends: its variable object takes over the values of
// the pool slots it used. (Called when the call has a variable object.)
void VM_DetachScope(VMState& s);

}  // namespace vm
