// The library of the script object model: the set-up steps, the well-known
// objects they keep, and the global functions.
//
// How a library file adds a constructor, a prototype and its methods (the
// Array file, say, in its JS_SetupArray):
//
//     QBObjectBase* proto = JS_NewObject();                  // Object.prototype is its [[Prototype]]
//     proto->AddString("[[Class]]", "Array", JS_ATTR_FIXED);
//     JS_AddMethod(proto, "join", F_JS_Array_join, 1);       // attributes 6
//     QBObjectBase* ctor = JS_CreateNativeFunction(F_JS_Array_Call, 1, false);
//     ctor->AddFunction("[[Construct]]", reinterpret_cast<void*>(F_JS_Array_Construct), JS_ATTR_FIXED);
//     JS_SetPrototypeSlot(ctor, proto, JS_ATTR_FIXED);        // slot 0: the prototype property
//     proto->AddObject("constructor", ctor, JS_ATTR_FIXED);
//     g_JSArrayPrototype = proto;
//     global->AddObject("Array", ctor, JS_ATTR_FIXED);
//
// A native method reads its this object with JS_This(self), its arguments
// from args[0..argc), writes its result, and throws with JS_ThrowTypeError
// (and returns) when it fails.
#pragma once

#include "vm/JS_ArrayObject.h"
#include "vm/JS_Global.h"
#include "vm/JS_Object.h"

// Builds the library once, in twelve steps, each a function below that
// stores its constructor (or object) on the global object with attributes 0.
void JS_SetupFunction(QBObjectBase* global);      // Function.prototype, "Function"
void JS_SetupGlobalObject(QBObjectBase* global);  // values, global functions, the "ks" object
void JS_SetupObject(QBObjectBase* global);        // Object.prototype, "Object"
// The steps of the other library files (Array, String, Math, Boolean, the
// Error family, Number, Date, RegExp, JSON). Each file defines its own; the
// empty bodies in JS_Library_Pending.cpp stand in until it does.
void JS_SetupArray(QBObjectBase* global);
void JS_SetupString(QBObjectBase* global);
void JS_SetupMath(QBObjectBase* global);
void JS_SetupBoolean(QBObjectBase* global);
void JS_SetupErrors(QBObjectBase* global);
void JS_SetupNumber(QBObjectBase* global);
void JS_SetupDate(QBObjectBase* global);
void JS_SetupRegExp(QBObjectBase* global);
void JS_SetupJSON(QBObjectBase* global);

// Whether a built-in variable is global (an accessor of the "ks" object) rather than one of each instance.
bool Variable_IsGlobalBuiltIn(const char* name);

// The global functions and the stub of every member this runner lacks.
void JS_IsNaN(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_IsFinite(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_ParseInt(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_ParseFloat(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
// Throws the ReferenceError "unimplemented function".
void JS_Unimplemented(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);

