/*
 * Carries out the script operators that work on objects, exceptions and for-in loops, as built-ins
 * that read their operands from args and leave the answer in result. Most release the old result
 * before writing the new one. Throwing shares one flag: JS_Throw raises it, "@@finish_catch@@"
 * lowers it, and "@@finish_finally@@" reads it to decide whether the value travels on. A for-in
 * loop runs through three calls in order: one makes the iterator, one is repeated for the names,
 * one frees it. InitJSOperatorFunctions must run before scripts can reach any of these by name.
 */
#include "vm/JS_Operators.h"

#include <cstring>

#include "core/Number_Checked.h"
#include "core/Error.h"
#include "core/Function.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Error.h"
#include "vm/JS_ForInIterators.h"
#include "vm/JS_ArrayObject.h"
#include "vm/JS_Global.h"
#include "vm/JS_Object.h"
#include "vm/VM_Throw.h"
#include "world/Instance_Base.h"
#include "world/Variable_List.h"

namespace {

// Stays true through the catch body, not just until the handler is found. JS_Throw sets it and
// JS_finish_catch is the one place that clears it.
bool g_ExceptionActive = false;

// The copy is taken before the old result is released, so value may be result itself or something
// that only result keeps alive.
void Answer(TypedValue& result, const TypedValue& value) {
    TypedValue copy;
    TypedValue_Reset(copy);
    copy.Assign(value);
    TypedValue_Release(result);
    result = copy;
}

// Unlike Answer, this releases result first, so text must not point into the string result holds.
void AnswerText(TypedValue& result, const char* text) {
    TypedValue_Release(result);
    TypedValue_Reset(result);
    TypedValue_SetString(result, text);
}

// A string argument is used as it stands and other values are converted. The std::string is
// declared outside the condition because text may point into it until the error call. With no
// argument, or when the conversion fails, the message is empty.
BUILTIN_DEFINITION(JS_ErrorText) {
    const char* text = argc > 0 ? TypedValue_StringText(args[0]) : nullptr;
    std::string converted;
    if (text == nullptr && argc > 0 && JS_ToStdString(converted, args[0]) == JS_DONE) text = converted.c_str();
    Error_RuntimeError("%s", text != nullptr ? text : "");
}

// Null answers "object", and so does an object value whose pointer is null, because the pointer is
// tested before callability. A kind not listed in the switch keeps "[[unknown]]".
BUILTIN_DEFINITION(JS_typeof) {
    const char* name = "[[unknown]]";
    const TypedValue& v = args[0];
    if (argc > 0) {
        switch (v.Kind()) {
            case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: name = "number"; break;
            case VALUE_STRING: name = "string"; break;
            case VALUE_UNDEFINED: case VALUE_UNSET: name = "undefined"; break;
            case VALUE_OBJECT: name = (v.obj != nullptr && JS_IsCallableObject(v.obj)) ? "function" : "object"; break;
            case VALUE_NULL: name = "object"; break;
            case VALUE_BOOL: name = "boolean"; break;
            default: break;
        }
    }
    AnswerText(result, name);
}

// The constructor comes first and its arguments follow: for new F(1, 2) argc is 3, and the hook
// gets argc 2 with args starting at the 1. An unset constructor is a ReferenceError; other values
// that are not objects are a TypeError.
BUILTIN_DEFINITION(JS_new) {
    if (argc < 1) {
        JS_ThrowTypeError("Trying to construct something which isn't an object");
        return;
    }
    if (args[0].Kind() != VALUE_OBJECT || args[0].obj == nullptr) {
        if (args[0].Kind() == VALUE_UNSET) JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        else JS_ThrowTypeError("Trying to construct something which isn't an object");
        return;
    }
    QBObjectBase* constructor = args[0].obj;
    const TypedValue* construct = JS_OwnHook(constructor, "[[Construct]]");
    if (construct == nullptr || construct->ptr == nullptr) {
        JS_ThrowTypeError("Trying to construct something that isn't a function");
        return;
    }
    // The constructor itself is passed as self, and what the hook leaves in result is the answer
    // of the whole expression.
    reinterpret_cast<JSNative>(construct->ptr)(result, JS_AsSelf(constructor), other, argc - 1, args + 1);
}

BUILTIN_DEFINITION(JS_delete) {
    if (argc > 0) TypedValue_Free(args[0]);
    TypedValue_Release(result);
    result = TypedValue_Undefined();
}

BUILTIN_DEFINITION(JS_try_hook) {
    if (argc < 2) return;
    vm::VM_TryPush(QBGetInt32(args, 0), QBGetInt32(args, 1));
}

BUILTIN_DEFINITION(JS_try_unhook) { vm::VM_TryPop(); }

BUILTIN_DEFINITION(JS_throw) {
    TypedValue value = TypedValue_Undefined();
    if (argc > 0) value = args[0];
    JS_Throw(value);
}

// Once the flag is down, a "@@finish_finally@@" that runs afterwards returns at once instead of
// throwing the handled value again.
BUILTIN_DEFINITION(JS_finish_catch) { g_ExceptionActive = false; }

BUILTIN_DEFINITION(JS_finish_finally) {
    // A finally block ends here after normal completion too; the flag tells the two cases apart.
    if (!g_ExceptionActive) return;
    // The value travels on to the next handler out (or ends the run).
    TypedValue thrown;
    TypedValue_Reset(thrown);
    thrown.Assign(vm::VM_ThrownValue());
    Answer(result, thrown);
    // Goes to the VM directly, since the flag is already up. It stays up, so an outer finally
    // passes the value on as well.
    vm::VM_Throw(thrown);
    TypedValue_Free(thrown);
}

// Turns a function id into a script index: FUNCTION_ID_SCRIPT_BASE + 3 gives 3. The subtraction
// saturates, so a very low id stays negative instead of wrapping round to a positive index. When
// no function object comes back, result is left alone.
BUILTIN_DEFINITION(JS_script_ref) {
    if (argc < 1) return;
    QBObjectBase* function = JS_NewScriptFunction(Int32_SubSaturate(QBGetInt32(args, 0), FUNCTION_ID_SCRIPT_BASE));
    if (function == nullptr) return;
    TypedValue_Release(result);
    result = JS_ObjectValue(function);
}

// The operands arrive reversed: args[0] is the right-hand side (the constructor) and args[1] the
// value tested.
BUILTIN_DEFINITION(JS_instanceof) {
    if (argc < 2) return;
    const TypedValue& constructor = args[0];
    const TypedValue& value = args[1];
    if (value.Kind() == VALUE_UNSET) return JS_ThrowReferenceError("lhs of instanceof does not exist");
    if (constructor.Kind() == VALUE_UNSET) return JS_ThrowReferenceError("rhs of instanceof does not exist");
    TypedValue_Release(result);
    // Set before the remaining checks, so the paths that throw or return early leave false behind.
    result = TypedValue_FromBool(false);
    if (constructor.Kind() != VALUE_OBJECT) return JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
    if (constructor.obj == nullptr) return;
    const TypedValue* hook = JS_FindHookValue(constructor.obj, "[[HasInstance]]");
    if (hook == nullptr) return JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
    if (hook->ptr == nullptr) return JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
    // The hook has three answers: 1 is an instance, 2 means the value was no object and becomes a
    // TypeError, and anything else is false.
    const int answer = reinterpret_cast<JSHasInstanceHook>(hook->ptr)(constructor.obj, value);
    if (answer == 2) return JS_ThrowTypeError("Left-hand side of instanceof is not an object");
    result = TypedValue_FromBool(answer == 1);
}

BUILTIN_DEFINITION(JS_This) {
    TypedValue_Release(result);
    result = JS_ObjectValue(reinterpret_cast<QBObjectBase*>(self));
}

BUILTIN_DEFINITION(JS_Other) {
    TypedValue_Release(result);
    result = JS_ObjectValue(reinterpret_cast<QBObjectBase*>(other));
}

BUILTIN_DEFINITION(JS_GlobalScopeObject) {
    TypedValue_Release(result);
    result = JS_ObjectValue(JS_GlobalScope());
}

BUILTIN_DEFINITION(JS_NewKSLArray) {
    TypedValue_Release(result);
    result.kind = VALUE_ARRAY;
    result.flags = 0;
    result.arr = RefArray_Create(&result);
    for (int i = 0; i < argc; ++i) TypedValue_SetArrayElement(result, args[i], i);
}

// The array is complete before result is released. Its elements live in a separate store object;
// without one, the array is still answered but the arguments are not copied in.
BUILTIN_DEFINITION(JS_NewArray) {
    QBObjectBase* array = JS_ArrayCreate(argc);
    QBObjectBase* store = JS_ElementStore(array);
    for (int i = 0; store != nullptr && i < argc; ++i) {
        TypedValue* element = store->FindOrAllocSlot(i);
        TypedValue_Release(*element);
        TypedValue_Reset(*element);
        element->Assign(args[i]);
        // Assigned outright after the copy, so the element ends with exactly the script
        // attributes.
        element->flags = JS_ATTR_SCRIPT;
    }
    TypedValue_Release(result);
    result = JS_ObjectValue(array);
}

// Arguments are name and value pairs. The loop needs both halves, so with argc 5 two pairs are
// stored and the fifth argument is ignored. A pair whose name is not a string is skipped.
BUILTIN_DEFINITION(JS_NewObject) {
    QBObjectBase* object = JS_NewObject();
    for (int i = 0; i + 1 < argc; i += 2) {
        const char* name = TypedValue_StringText(args[i]);
        if (name == nullptr) continue;
        // A name that has a slot here is overwritten in place, so a later duplicate replaces the
        // earlier value and no node is linked.
        if (TypedValue* slot = JS_NamedSlot(object, name, true)) {
            TypedValue_Release(*slot);
            TypedValue_Reset(*slot);
            slot->Assign(args[i + 1]);
            slot->flags = JS_ATTR_SCRIPT;
            continue;
        }
        // A name of the object's own state ("[[Class]]", "[[Prototype]]",
        // "[[Extensible]]", a hook) is defined as a write by key defines it:
        // the fixed internal properties refuse it (a node linked beside one
        // would shadow it), any other such name is an ordinary property.
        if (name[0] == '[' && name[1] == '[') {
            // The flags are changed on a local descriptor, leaving those of the argument as they
            // were.
            TypedValue descriptor = args[i + 1];
            descriptor.flags = JS_ATTR_SCRIPT;
            JS_DefineOwnProperty(object, name, descriptor, false);
            continue;
        }
        // Linked without a look-up: a later duplicate shadows an earlier one.
        SVariableNode* node = CVariableList_NewValueNode(args[i]);
        node->value.Assign(args[i + 1]);
        node->value.flags |= JS_ATTR_SCRIPT;
        object->properties->Link(node);
    }
    TypedValue_Release(result);
    result = JS_ObjectValue(object);
}

// Scripts pass the setter first and the getter second, the reverse of JS_NewAccessor's order. An
// argument that is not an object counts as a missing half.
BUILTIN_DEFINITION(JS_NewProperty) {
    QBObjectBase* setter = argc > 0 && JS_IsObject(args[0]) ? args[0].obj : nullptr;
    QBObjectBase* getter = argc > 1 && JS_IsObject(args[1]) ? args[1].obj : nullptr;
    TypedValue_Release(result);
    result = JS_ObjectValue(JS_NewAccessor(getter, setter));
}

// Looping over an absent value or null is no error: the iterator is then undefined, which
// JS_ForInIteratorDelete accepts as nothing to free.
BUILTIN_DEFINITION(JS_ForInIterator) {
    if (argc < 1 || JS_IsAbsent(args[0]) || args[0].Kind() == VALUE_NULL) {
        TypedValue_Release(result);
        result = TypedValue_Undefined();
        return;
    }
    TypedValue object = JS_Unset();
    const int status = F_JS_ToObject(object, args[0]);
    if (status != JS_DONE) {
        // Only JS_FAILED raises the TypeError; any other unfinished status returns with no new
        // throw and result untouched.
        if (status == JS_FAILED) JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
        return;
    }
    TypedValue_Release(result);
    result = JS_ForIn_Make(object.obj);
}

constexpr const char* kInbalance =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

// The iterator is named through a table (vm/JS_ForInIterators.h): a value
// that names none now (freed through a copy, kept past the run that made it,
// or made up by a damaged file) is refused as any value that is not an
// iterator is.
BUILTIN_DEFINITION(JS_ForInIteratorGetNext) {
    TypedValue name = TypedValue_Undefined();
    const ForInStep step = argc < 1 ? ForInStep::Refused : JS_ForIn_Next(args[0], name);
    if (step == ForInStep::Refused) {
        Error_RuntimeError("%s", kInbalance);
        return;
    }
    // The end of the loop is reported as undefined, whatever the step left in name.
    if (step == ForInStep::End) {
        TypedValue_Release(name);
        name = TypedValue_Undefined();
    }
    TypedValue_Release(result);
    result = name;
}

BUILTIN_DEFINITION(JS_ForInIteratorDelete) {
    if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED) return;
    if (!JS_ForIn_Free(args[0])) {
        Error_RuntimeError("%s", kInbalance);
        return;
    }
    // Clearing the slot makes a second delete of it return at the first check instead of reporting
    // an imbalance.
    args[0] = TypedValue_Undefined();
}

}  // namespace

void JS_Throw(const TypedValue& value) {
    g_ExceptionActive = true;
    vm::VM_Throw(value);
}

// These cover different spans: in a catch body the value has arrived, so it is no longer pending,
// yet it stays active until "@@finish_catch@@".
bool JS_ExceptionPending() { return vm::VM_ThrowPending(); }
bool JS_ExceptionActive() { return g_ExceptionActive; }

void InitJSOperatorFunctions() {
    // Static, so the rows outlive this call.
    static constexpr BuiltinRow kRows[] = {
        {"$ERROR", F_JS_ErrorText, 1, 1},
        {"ERROR", F_JS_ErrorText, 1, 1},
        {"testFailed", F_JS_ErrorText, 1, 1},
        {"@@typeof@@", F_JS_typeof, 1, 1, READS_ONLY},
        {"@@new@@", F_JS_new, 1, 1},
        {"@@delete@@", F_JS_delete, 1, 1},
        {"@@try_hook@@", F_JS_try_hook, 2, 1},
        {"@@try_unhook@@", F_JS_try_unhook, 0, 1},
        {"@@throw@@", F_JS_throw, 1, 1},
        {"@@finish_catch@@", F_JS_finish_catch, 0, 1},
        {"@@finish_finally@@", F_JS_finish_finally, 0, 1},
        {"@@script_ref@@", F_JS_script_ref, 0, 1},
        {"@@instanceof@@", F_JS_instanceof, 2, 1, READS_ONLY},
        {"@@This@@", F_JS_This, 0, 1},
        {"@@Other@@", F_JS_Other, 0, 1},
        {"@@GlobalScope@@", F_JS_GlobalScopeObject, 0, 1},
        {"@@NewKSLArray@@", F_JS_NewKSLArray, 0, 1},
        {"@@NewArray@@", F_JS_NewArray, 0, 1},
        {"@@NewObject@@", F_JS_NewObject, 0, 1},
        {"@@NewProperty@@", F_JS_NewProperty, 0, 1},
        {"@@ForInIterator@@", F_JS_ForInIterator, 0, 1},
        {"@@ForInIteratorGetNext@@", F_JS_ForInIteratorGetNext, 0, 1},
        {"@@ForInIteratorDelete@@", F_JS_ForInIteratorDelete, 0, 1},
    };
    Function_AddTable(kRows);
}
