// Error objects of the seven error classes and the routines through which
// native code throws them. The prototypes are set by the library's error
// set-up (JS_SetupErrors); until then an error object's prototype is
// Object.prototype.
#pragma once

#include "vm/JS_Object.h"

enum class JSErrorClass { Error, EvalError, RangeError, ReferenceError, SyntaxError, TypeError, URIError, Count };

// The prototype each class's error objects get; set by JS_SetupErrors.
extern QBObjectBase* g_JSErrorPrototypes[static_cast<int>(JSErrorClass::Count)];
const char* JS_ErrorClassName(JSErrorClass errorClass);

// result = a new error object: "[[Prototype]]" the class's prototype,
// "[[Class]]" "Error", "message" (argument 0's text, "" when missing or an
// object) and "name", both attributes 0; an own prototype object in slot 0.
void JS_CreateErrorObject(JSErrorClass errorClass, TypedValue& result, int argc, TypedValue* args);
// The [[Construct]]s (built-in signature) of the seven classes.
void JS_Error_Construct(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_EvalError_Construct(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_RangeError_Construct(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_ReferenceError_Construct(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_SyntaxError_Construct(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_TypeError_Construct(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_URIError_Construct(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);

// Build the error around the message and throw it as script code would. They
// return to the caller, which stops its own work (natives return at once,
// internal methods answer 2). With no try statement anywhere the run ends in
// "Unable to find a handler for exception %s".
void JS_ThrowTypeError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);
