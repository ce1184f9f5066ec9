// The operator built-ins of the script object model ("@@typeof@@", "@@new@@",
// "@@throw@@", "@@try_hook@@", the for-in iterator and the others) and the
// thrown value. They are registered in every game (after the services
// group); the rest of the model is reached only in script-object mode.
#pragma once

#include "core/TypedValue.h"

void InitJSOperatorFunctions();

// Throws a copy of the value: the exception becomes active and its handler
// is found (the interpreter resumes it at its catch or finally position).
void JS_Throw(const TypedValue& value);
// True while a thrown value travels to its handler (natives answer 2).
bool JS_ExceptionPending();
// True from a throw until "@@finish_catch@@".
bool JS_ExceptionActive();
