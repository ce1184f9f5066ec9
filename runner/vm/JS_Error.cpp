/*
 * Builds script error objects and throws them for native code. The constructors and the throwing
 * helpers all end in JS_CreateErrorObject, which makes a plain object, links it to the prototype
 * of its class and stores message and name. A helper passes its text as the one argument, so an
 * error thrown natively has the same shape as one constructed by a script. JSErrorClass indexes
 * both tables here.
 */
#include "vm/JS_Error.h"

#include "core/Function.h"
#include "vm/JS_Global.h"
#include "vm/JS_Operators.h"

// A null entry leaves the error with the prototype JS_NewObject gave it.
QBObjectBase* g_JSErrorPrototypes[static_cast<int>(JSErrorClass::Count)] = {};

namespace {

// Must follow the order of JSErrorClass: TypeError has the value 5 and so picks the sixth text.
constexpr const char* kErrorClassNames[] = {"Error", "EvalError", "RangeError", "ReferenceError",
                                            "SyntaxError", "TypeError", "URIError"};

void ThrowError(JSErrorClass errorClass, const char* message) {
    TypedValue text;
    TypedValue_Reset(text);
    TypedValue_SetString(text, message != nullptr ? message : "");
    if (g_JSObjectPrototype == nullptr) {
        // No library (a game without script objects): the message itself is thrown, so an
        // unhandled one still reads as its text.
        JS_Throw(text);
        TypedValue_Free(text);
        return;
    }
    TypedValue error = JS_Unset();
    JS_CreateErrorObject(errorClass, error, 1, &text);
    JS_Throw(error);
    TypedValue_Free(text);
}

}  // namespace

const char* JS_ErrorClassName(JSErrorClass errorClass) { return kErrorClassNames[static_cast<int>(errorClass)]; }

void JS_CreateErrorObject(JSErrorClass errorClass, TypedValue& result, int argc, TypedValue* args) {
    const char* message = "";
    // An object argument is never turned into text here; it leaves the message empty, as a missing
    // argument does.
    if (argc >= 1 && args[0].Kind() != VALUE_OBJECT) {
        message = QBGetString(args, 0);
        if (message == nullptr) message = "";
    }
    QBObjectBase* error = JS_NewObject();
    QBObjectBase* prototype = g_JSErrorPrototypes[static_cast<int>(errorClass)];
    if (prototype != nullptr) error->AddObject("[[Prototype]]", prototype, JS_ATTR_FIXED);
    error->AddString("[[Class]]", "Error", JS_ATTR_FIXED);
    error->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    error->AddString("message", message, JS_ATTR_FIXED);
    error->AddString("name", JS_ErrorClassName(errorClass), JS_ATTR_FIXED);
    JS_GiveOwnPrototype(error, JS_ATTR_METHOD);
    // Released only now, after the message was copied into the error: the old result could hold
    // the very string that message points to.
    TypedValue_Release(result);
    result = JS_ObjectValue(error);
}

// The one macro parameter supplies both the function's name and the enum value; the two instances
// are ignored.
#define JS_ERROR_CONSTRUCT(name)                                                                     \
    void JS_##name##_Construct(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) { \
        JS_CreateErrorObject(JSErrorClass::name, result, argc, args);                                \
    }
JS_ERROR_CONSTRUCT(Error)
JS_ERROR_CONSTRUCT(EvalError)
JS_ERROR_CONSTRUCT(RangeError)
JS_ERROR_CONSTRUCT(ReferenceError)
JS_ERROR_CONSTRUCT(SyntaxError)
JS_ERROR_CONSTRUCT(TypeError)
JS_ERROR_CONSTRUCT(URIError)
#undef JS_ERROR_CONSTRUCT

void JS_ThrowTypeError(const char* message) { ThrowError(JSErrorClass::TypeError, message); }
void JS_ThrowSyntaxError(const char* message) { ThrowError(JSErrorClass::SyntaxError, message); }
void JS_ThrowRangeError(const char* message) { ThrowError(JSErrorClass::RangeError, message); }
void JS_ThrowReferenceError(const char* message) { ThrowError(JSErrorClass::ReferenceError, message); }
