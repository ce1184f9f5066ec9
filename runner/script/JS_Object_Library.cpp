// Object and Function: the constructors, Object's statics, Object.prototype
// and Function.prototype with toString, apply and call.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Error.h"
#include "script/JS_Library.h"
#include "vm/JS_Operators.h"

namespace {

// Most arguments apply passes: a length the script controls may ask for any
// number, and each argument costs a value on the native stack of the call.
constexpr double kApplyArgumentLimit = 65535;

// Releases the old result before storing the object. The object must therefore not depend on the
// result value to stay alive.
void AnswerObject(TypedValue& result, QBObjectBase* object) {
    TypedValue_Release(result);
    result = JS_ObjectValue(object);
}

void AnswerBoolean(TypedValue& result, bool b) {
    TypedValue_Release(result);
    result = TypedValue_FromBool(b);
}

// Released and then reset, so that the string is set on an empty value and no stale content is
// taken for its own.
void AnswerString(TypedValue& result, const char* text) {
    TypedValue_Release(result);
    TypedValue_Reset(result);
    TypedValue_SetString(result, text);
}

// The first argument as an object, else a TypeError "NoMessage" (null).
QBObjectBase* ObjectArgument(int argc, TypedValue* args) {
    // A null answer means the exception has been thrown; the callers return at once and leave the
    // result untouched.
    if (argc < 1 || !JS_IsObject(args[0])) {
        JS_ThrowTypeError("NoMessage");
        return nullptr;
    }
    return args[0].obj;
}

// A property name from a value; false when an exception is pending or thrown.
bool NameArgument(int argc, TypedValue* args, int index, std::string& name, const char* failure) {
    // An index past the last argument is read as undefined instead of reading beyond args. The
    // failure text is used only for JS_FAILED; with any other unsuccessful status an exception is
    // already pending and is kept.
    const TypedValue undefined = TypedValue_Undefined();
    const int status = JS_ToStdString(name, index < argc ? args[index] : undefined);
    if (status == JS_FAILED) JS_ThrowTypeError(failure);
    return status == JS_DONE;
}

// A missing flag counts as not extensible here, whereas Object_isExtensible reports it as a
// runtime error.
bool IsExtensibleFlag(QBObjectBase* object) {
    const TypedValue* flag = JS_OwnNode(object, "[[Extensible]]");
    return flag != nullptr && flag->real != 0;
}

// Own names in iterator order (internal names skipped).
std::vector<std::string> OwnNames(QBObjectBase* object, uint32_t mask) {
    // Mask 0 takes all own names and JS_ENUMERABLE only the enumerable ones. The names are copied
    // into a list first, so callers can redefine properties or run getters without disturbing a
    // running iterator.
    std::vector<std::string> names;
    JSPropertyIterator iterator;
    JS_PropertyIterator_Init(iterator, object, mask);
    TypedValue name = TypedValue_Undefined();
    while (JS_PropertyIterator_Next(iterator, name)) {
        // The text is copied before the value is freed, and a null text becomes an empty name,
        // since a std::string cannot be built from a null pointer.
        names.emplace_back(TypedValue_StringText(name) != nullptr ? TypedValue_StringText(name) : "");
        TypedValue_Free(name);
    }
    return names;
}

// Shared by keys and getOwnPropertyNames, which differ only in the mask.
void NamesArray(TypedValue& result, QBObjectBase* object, uint32_t mask) {
    const std::vector<std::string> names = OwnNames(object, mask);
    // Created at its final length so that the elements can be written straight into the store. An
    // object with the names "a" and "b" gives a store with slots 0 and 1.
    QBObjectBase* array = JS_ArrayCreate(static_cast<int32_t>(names.size()));
    QBObjectBase* store = JS_ElementStore(array);
    for (size_t i = 0; store != nullptr && i < names.size(); ++i) {
        TypedValue* element = store->FindOrAllocSlot(static_cast<int32_t>(i));
        TypedValue_Release(*element);
        TypedValue_Reset(*element);
        TypedValue_SetString(*element, names[i].c_str());
        // Marks the element with the ordinary script attributes, the same that JS_Array_Put gives
        // to an element that was unset.
        element->flags = JS_ATTR_SCRIPT;
    }
    AnswerObject(result, array);
}

// Used by create and defineProperties. It works in two passes: the first reads and converts the
// descriptors, the second defines them. False means an exception is pending and the caller must
// not answer.
bool DefineProperties(QBObjectBase* object, const TypedValue& propertiesValue) {
    TypedValue properties = JS_Unset();
    const int status = F_JS_ToObject(properties, propertiesValue);
    if (status != JS_DONE) {
        if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
        return false;
    }
    // Every descriptor is read first: a malformed one defines nothing.
    std::vector<std::pair<std::string, TypedValue>> list;
    bool ok = true;
    // Only enumerable own properties count as descriptors; the names come from a snapshot because
    // JS_Get below can run a getter.
    for (const std::string& name : OwnNames(properties.obj, JS_ENUMERABLE)) {
        TypedValue value = JS_Unset();
        JS_Get(properties.obj, value, name.c_str());
        if (JS_ExceptionPending()) {
            TypedValue_Release(value);
            ok = false;
            break;
        }
        // The name was listed but has no value any more, for example because an earlier getter
        // deleted it; it is skipped.
        if (value.Kind() == VALUE_UNSET) continue;
        TypedValue descriptor = JS_Unset();
        const int converted = JS_ToPropertyDescriptor(descriptor, value);
        TypedValue_Release(value);
        if (converted != JS_DONE) {
            TypedValue_Release(descriptor);
            JS_ThrowTypeError("NoMessage");
            ok = false;
            break;
        }
        // The list now owns the descriptor, so it is not released here; the second pass does that.
        list.emplace_back(name, descriptor);
    }
    // Runs over the whole list even after a failure, because each descriptor still has to be
    // released. If the third of four is refused, the first two stay defined, the fourth is only
    // released, and false is answered.
    for (auto& [name, descriptor] : list) {
        if (ok && JS_DefineOwnProperty(object, name.c_str(), descriptor, true) != 1) {
            // The define step may have thrown its own error; the general one is added only when
            // nothing is pending.
            if (!JS_ExceptionPending()) JS_ThrowTypeError("NoMessage");
            ok = false;
        }
        TypedValue_Release(descriptor);
    }
    return ok;
}

// seal and freeze: every own property loses its configurable bit (and the writable bit for freeze).
void Restrict(TypedValue& result, int argc, TypedValue* args, uint32_t removed) {
    // Takes each own property, enumerable or not, clears the bits in removed from its attributes
    // and defines it again. The object itself is answered.
    QBObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    for (const std::string& name : OwnNames(object, 0)) {
        TypedValue descriptor = JS_Unset();
        JS_GetOwnProperty(object, descriptor, name.c_str());
        if (JS_ExceptionPending()) {
            TypedValue_Release(descriptor);
            return;
        }
        // Read through the node itself: an accessor would otherwise answer its getter's value.
        const TypedValue* own = JS_OwnNode(object, name.c_str());
        // Some named properties live in a numbered slot instead of a named node, such as the
        // prototype property of a constructor, so the lookup falls back to the slot.
        if (own == nullptr) own = JS_NamedSlot(object, name.c_str(), false);
        if (own != nullptr && JS_IsAccessorRecord(*own)) {
            TypedValue_Release(descriptor);
            descriptor = *own;
        }
        descriptor.flags &= ~removed;
        const int defined = JS_Object_DefineOwnProperty(object, name.c_str(), descriptor, true);
        TypedValue_Release(descriptor);
        // A refused property stops the work here: those handled before it stay restricted, and the
        // extensible flag below is not yet touched.
        if (defined != 1) {
            if (!JS_ExceptionPending()) JS_ThrowTypeError("NoMessage");
            return;
        }
    }
    // Comes last, so the object stops accepting new properties only once all its properties have
    // been restricted.
    object->AddBool("[[Extensible]]", false, JS_ATTR_FIXED);
    AnswerObject(result, object);
}

// The own properties' attributes tested by isSealed and isFrozen (enumerable ones only).
bool AnyOwn(QBObjectBase* object, bool writableCounts) {
    // True as soon as one property still breaks the sealed or frozen state. Any configurable
    // property does; a writable one only when writableCounts is set.
    for (const std::string& name : OwnNames(object, JS_ENUMERABLE)) {
        const TypedValue* own = JS_OwnNode(object, name.c_str());
        if (own == nullptr) own = JS_NamedSlot(object, name.c_str(), false);
        if (own == nullptr) continue;
        if ((own->flags & JS_CONFIGURABLE) != 0) return true;
        // Accessors are left out because the writable bit has meaning only for a property that
        // holds a value.
        if (writableCounts && !JS_IsAccessorRecord(*own) && (own->flags & JS_WRITABLE) != 0) return true;
    }
    return false;
}

// The this value of apply and call: an object as it is, a primitive wrapped,
// undefined, null and anything else the global scope.
QBObjectBase* CallThis(int argc, TypedValue* args, TypedValue& wrapper) {
    // The wrapper belongs to the caller, so the object made for a primitive stays referenced from
    // the caller's frame during the call. For f.call(5) the function sees a Number object, for
    // f.call(null) the global scope.
    if (argc < 1) return JS_GlobalScope();
    if (JS_IsObject(args[0])) return args[0].obj;
    if (JS_IsPrimitive(args[0]) && F_JS_ToObject(wrapper, args[0]) == JS_DONE && JS_IsObject(wrapper)) return wrapper.obj;
    return JS_GlobalScope();
}

// Callable means having one of the two call hooks, for script or native code, as an own property.
// The null test comes first because apply and call pass on whatever JS_This gives.
bool IsFunctionThis(QBObjectBase* self) {
    return self != nullptr && (JS_OwnHook(self, "[[Call_Script]]") != nullptr || JS_OwnHook(self, "[[Call_Cpp]]") != nullptr);
}

// Called without new: a missing, undefined or null argument gives a fresh object, anything else is
// converted to an object.
BUILTIN_DEFINITION(Object_Call) {
    if (argc >= 1 && !JS_IsAbsent(args[0]) && args[0].Kind() != VALUE_NULL) {
        const int status = F_JS_ToObject_Call(result, self, other, argc, args);
        if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
        return;
    }
    AnswerObject(result, JS_NewObject());
}

BUILTIN_DEFINITION(Object_Construct) {
    if (argc >= 1) {
        // Primitives are wrapped and an existing object is answered itself, not copied. Undefined,
        // null and an object value with a null pointer all fall through to a new empty object.
        switch (args[0].Kind()) {
            case VALUE_REAL: case VALUE_STRING: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: {
                const int status = F_JS_ToObject(result, args[0]);
                if (status == JS_FAILED) JS_ThrowTypeError("Could not convert argument to new Object");
                return;
            }
            case VALUE_OBJECT:
                if (args[0].obj != nullptr) return AnswerObject(result, args[0].obj);
                break;
            default: break;
        }
    }
    AnswerObject(result, JS_NewObject());
}

BUILTIN_DEFINITION(Object_getPrototypeOf) {
    QBObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    QBObjectBase* prototype = JS_PrototypeOf(object);
    TypedValue_Release(result);
    // The end of the chain is answered as null, so Object.getPrototypeOf(Object.prototype) gives
    // null.
    result = prototype != nullptr ? JS_ObjectValue(prototype) : JS_Null();
}

BUILTIN_DEFINITION(Object_getOwnPropertyDescriptor) {
    QBObjectBase* object = ObjectArgument(argc, args);
    std::string name;
    // The object is tested first, so when it is missing the name is not converted and its
    // TypeError is the only one thrown.
    if (object == nullptr || !NameArgument(argc, args, 1, name, "Could not convert property name to a string")) return;
    // The descriptor is the stored property itself: an accessor stays an accessor.
    TypedValue descriptor = JS_Unset();
    const TypedValue* own = JS_OwnNode(object, name.c_str());
    if (own == nullptr) own = JS_NamedSlot(object, name.c_str(), false);
    // JS_GetOwnProperty would answer the getter's value for an accessor, so the stored record is
    // taken directly; all other properties go through the normal lookup.
    if (own != nullptr && JS_IsAccessorRecord(*own)) descriptor = *own;
    else JS_GetOwnProperty(object, descriptor, name.c_str());
    if (!JS_ExceptionPending()) JS_FromPropertyDescriptor(result, descriptor);
    // An accessor record was taken over from the property, which still holds it, so only a value
    // fetched by JS_GetOwnProperty is released.
    if (!JS_IsAccessorRecord(descriptor)) TypedValue_Release(descriptor);
}

BUILTIN_DEFINITION(Object_getOwnPropertyNames) {
    if (QBObjectBase* object = ObjectArgument(argc, args)) NamesArray(result, object, 0);
}

BUILTIN_DEFINITION(Object_keys) {
    if (QBObjectBase* object = ObjectArgument(argc, args)) NamesArray(result, object, JS_ENUMERABLE);
}

BUILTIN_DEFINITION(Object_create) {
    // Null is allowed besides objects and makes an object without any prototype; everything else,
    // a missing argument included, is a TypeError.
    if (argc < 1 || (!JS_IsObject(args[0]) && args[0].Kind() != VALUE_NULL)) return JS_ThrowTypeError("NoMessage");
    QBObjectBase* object = JS_NewObject();
    // Replaces the link to Object.prototype that JS_NewObject sets up. It has to be an explicit
    // null in the other case, or the default link would remain.
    if (JS_IsObject(args[0])) object->AddObject("[[Prototype]]", args[0].obj, JS_ATTR_FIXED);
    else object->AddNull("[[Prototype]]", JS_ATTR_FIXED);
    // On failure the new object is dropped unanswered, with the exception pending.
    if (argc >= 2 && !DefineProperties(object, args[1])) return;
    AnswerObject(result, object);
}

BUILTIN_DEFINITION(Object_defineProperty) {
    QBObjectBase* object = ObjectArgument(argc, args);
    std::string name;
    if (object == nullptr || !NameArgument(argc, args, 1, name, "NoMessage")) return;
    TypedValue descriptor = JS_Unset();
    // The argument count is tested first, so args[2] is never read when it is not there. A
    // descriptor that was partly filled is released before the throw.
    if (argc < 3 || JS_ToPropertyDescriptor(descriptor, args[2]) != JS_DONE) {
        TypedValue_Release(descriptor);
        return JS_ThrowTypeError("NoMessage");
    }
    // Any answer but 1 means the property was refused. The descriptor is released before that
    // test, so both ways out leave nothing behind.
    const int defined = JS_DefineOwnProperty(object, name.c_str(), descriptor, true);
    TypedValue_Release(descriptor);
    if (defined != 1) {
        if (!JS_ExceptionPending()) JS_ThrowTypeError("NoMessage");
        return;
    }
    AnswerObject(result, object);
}

BUILTIN_DEFINITION(Object_defineProperties) {
    QBObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    const TypedValue undefined = TypedValue_Undefined();
    // A missing second argument is passed as undefined and goes through the same conversion to an
    // object as any other value.
    if (DefineProperties(object, argc >= 2 ? args[1] : undefined)) AnswerObject(result, object);
}

// Removes only the configurable bit, so values can still be written; freeze below removes the
// writable bit too.
BUILTIN_DEFINITION(Object_seal) { Restrict(result, argc, args, JS_CONFIGURABLE); }
BUILTIN_DEFINITION(Object_freeze) { Restrict(result, argc, args, JS_CONFIGURABLE | JS_WRITABLE); }

BUILTIN_DEFINITION(Object_preventExtensions) {
    QBObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    // Overwrites the flag only; existing properties keep their attributes and can still be changed
    // or deleted as before.
    object->AddBool("[[Extensible]]", false, JS_ATTR_FIXED);
    AnswerObject(result, object);
}

BUILTIN_DEFINITION(Object_isSealed) {
    // Needs both conditions: no configurable property and no extensibility. A new empty object is
    // therefore not sealed, but becomes so, and frozen too, after preventExtensions.
    if (QBObjectBase* object = ObjectArgument(argc, args))
        AnswerBoolean(result, !AnyOwn(object, false) && !IsExtensibleFlag(object));
}

BUILTIN_DEFINITION(Object_isFrozen) {
    if (QBObjectBase* object = ObjectArgument(argc, args))
        AnswerBoolean(result, !AnyOwn(object, true) && !IsExtensibleFlag(object));
}

BUILTIN_DEFINITION(Object_isExtensible) {
    QBObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    const TypedValue* flag = JS_OwnNode(object, "[[Extensible]]");
    // Every object the library makes should carry the flag, so its absence is reported as an error
    // of the runner and not as a script exception.
    if (flag == nullptr) return Error_RuntimeError("Object is missing [[Extensible]] this should not happen");
    AnswerBoolean(result, flag->real != 0);
}

// Uses the class name and not the constructor, so an array gives "[object Array]".
BUILTIN_DEFINITION(ObjectPrototype_toString) {
    std::string text = "[object ";
    text += JS_ClassOf(JS_This(self));
    text += "]";
    AnswerString(result, text.c_str());
}

BUILTIN_DEFINITION(ObjectPrototype_toLocaleString) {
    QBObjectBase* object = JS_This(self);
    TypedValue function = JS_Unset();
    // Looks up toString by name instead of calling the native above, so an object that overrides
    // it gets its own version called, with no arguments.
    JS_GetProperty(object, function, "toString");
    if (!JS_IsCallable(function)) {
        TypedValue_Release(function);
        return JS_ThrowTypeError("NoMessage");
    }
    JS_CallFunctionObject(object, result, function.obj, 0, nullptr);
}

// Answers the object itself; Number.prototype and Boolean.prototype define their own valueOf to
// give the primitive.
BUILTIN_DEFINITION(ObjectPrototype_valueOf) { AnswerObject(result, JS_This(self)); }

BUILTIN_DEFINITION(ObjectPrototype_hasOwnProperty) {
    std::string name;
    if (!NameArgument(argc, args, 0, name, "NoMessage")) return;
    // An unset value after the lookup means there is no such own property; one that exists and
    // holds undefined still counts as found.
    TypedValue own = JS_Unset();
    JS_GetOwnProperty(JS_This(self), own, name.c_str());
    const bool found = own.Kind() != VALUE_UNSET;
    TypedValue_Release(own);
    if (!JS_ExceptionPending()) AnswerBoolean(result, found);
}

BUILTIN_DEFINITION(ObjectPrototype_isPrototypeOf) {
    bool found = false;
    if (argc >= 1 && JS_IsObject(args[0])) {
        // Starts at the prototype of the argument, so an object is not its own prototype. The step
        // limit ends the walk even if the links form a circle.
        QBObjectBase* at = JS_PrototypeOf(args[0].obj);
        for (int32_t steps = 0; at != nullptr && steps < JS_ChainLimit() && !found; ++steps, at = JS_PrototypeOf(at))
            found = at == JS_This(self);
    }
    AnswerBoolean(result, found);
}

BUILTIN_DEFINITION(ObjectPrototype_propertyIsEnumerable) {
    std::string name;
    if (!NameArgument(argc, args, 0, name, "NoMessage")) return;
    TypedValue own = JS_Unset();
    JS_GetOwnProperty(JS_This(self), own, name.c_str());
    // A number, not a boolean, as games have always read it.
    const bool enumerable = !JS_IsAbsent(own) && (own.flags & JS_ENUMERABLE) != 0;
    // The attributes were read above, before this release, and the pending exception is tested
    // afterwards so that the value is freed on every path.
    TypedValue_Release(own);
    if (JS_ExceptionPending()) return;
    TypedValue_Release(result);
    result = TypedValue_FromReal(enumerable ? 1 : 0);
}

BUILTIN_DEFINITION(FunctionPrototype_toString) {
    if (!JS_ClassIs(JS_This(self), "Function")) return JS_ThrowTypeError("NoMessage");
    // The same fixed text for each function; neither its name nor its source is shown.
    AnswerString(result, "function () {}");
}

// Reads the list's "length" and then the properties "0", "1" and so on, so any object with a
// length works, not only an array.
BUILTIN_DEFINITION(FunctionPrototype_apply) {
    QBObjectBase* function = JS_This(self);
    if (!IsFunctionThis(function)) return JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
    TypedValue wrapper = JS_Unset();
    QBObjectBase* thisObject = CallThis(argc, args, wrapper);
    // Undefined or null in place of the list means a call without arguments.
    if (argc < 2 || JS_IsAbsent(args[1]) || args[1].Kind() == VALUE_NULL) {
        JS_CallFunctionObject(thisObject, result, function, 0, nullptr);
        return;
    }
    if (!JS_IsObject(args[1])) return JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
    QBObjectBase* list = args[1].obj;
    TypedValue lengthValue = JS_Unset();
    JS_Get(list, lengthValue, "length");
    if (JS_ExceptionPending()) return TypedValue_Release(lengthValue);
    // Stays 0 when the object has no length, so the call is then made without arguments. Reading
    // or converting the length can run script code, hence the pending tests around it.
    TypedValue number = TypedValue_FromReal(0);
    if (!JS_IsAbsent(lengthValue)) JS_ToNumber(number, lengthValue);
    TypedValue_Release(lengthValue);
    if (JS_ExceptionPending()) return;
    const double length = number.real;
    // Has to come before the cast below: Infinity or a huge length would not fit an int. The limit
    // itself, 65535, is still allowed.
    if (length > kApplyArgumentLimit) return JS_ThrowRangeError("Function.prototype.apply: too many arguments");
    // NaN, zero and negative lengths give no arguments, and a fraction is rounded up: 2.5 gives 3,
    // which reads the elements 0, 1 and 2.
    const int count = (std::isnan(length) || length <= 0) ? 0 : static_cast<int>(std::ceil(length));
    // At least one element is requested, so a count of 0 does not ask for an empty block.
    auto* arguments = static_cast<TypedValue*>(MEMORY_ALLOC(sizeof(TypedValue) * static_cast<size_t>(count > 0 ? count : 1)));
    int filled = 0;
    for (; filled < count; ++filled) {
        // The block is raw memory, so each entry gets a valid value before JS_Get writes to it. A
        // hole in the list comes back unset and is passed as undefined.
        arguments[filled] = TypedValue_Undefined();
        JS_Get(list, arguments[filled], std::to_string(filled).c_str());
        if (arguments[filled].Kind() == VALUE_UNSET) arguments[filled] = TypedValue_Undefined();
        if (JS_ExceptionPending()) {
            // Counts the entry that was just written, so the cleanup covers it: when reading
            // element 2 throws, filled becomes 3 and entries 0 to 2 are released.
            ++filled;
            break;
        }
    }
    if (!JS_ExceptionPending()) JS_CallFunctionObject(thisObject, result, function, count, arguments);
    // Only the filled entries are released, since the rest were never initialised. This must
    // happen before the block is freed, which runs no destructors.
    for (int i = 0; i < filled; ++i) TypedValue_Release(arguments[i]);
    MemoryManager::Free(arguments);
}

BUILTIN_DEFINITION(FunctionPrototype_call) {
    QBObjectBase* function = JS_This(self);
    if (!IsFunctionThis(function)) return JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
    TypedValue wrapper = JS_Unset();
    QBObjectBase* thisObject = CallThis(argc, args, wrapper);
    // The first argument is the this value, so the others are passed on in place, shifted by one:
    // f.call(t, 1, 2) arrives with argc 3 and calls f with 2. With nothing after the first, no
    // array is passed.
    JS_CallFunctionObject(thisObject, result, function, argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

}  // namespace

// Runs before JS_SetupObject, so Object.prototype does not exist yet and the link to it is added
// there, through g_JSFunctionPrototype.
void JS_SetupFunction(QBObjectBase* global) {
    QBObjectBase* prototype = JS_NewObject();
    g_JSFunctionPrototype = prototype;
    prototype->AddString("[[Class]]", "[[Function]]", JS_ATTR_FIXED);
    prototype->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    JS_AddMethod(prototype, "toString", F_FunctionPrototype_toString, 0);
    JS_AddMethod(prototype, "apply", F_FunctionPrototype_apply, 1);
    JS_AddMethod(prototype, "call", F_FunctionPrototype_call, 1);
    // Present as a property, but calling it throws the ReferenceError "unimplemented function".
    JS_AddMethod(prototype, "bind", JS_Unimplemented, 0);
    // Makes Function.prototype callable itself; such a call gives undefined.
    prototype->AddFunction("[[Call_Cpp]]", reinterpret_cast<void*>(JS_ReturnUndefined), JS_ATTR_FIXED);
    prototype->AddDouble("length", 0, JS_ATTR_FIXED);

    // Built by hand from a bare object, with prototype, class and hooks added one by one, where
    // the other constructors use JS_CreateNativeFunction.
    QBObjectBase* constructor = JS_NewBareObject();
    constructor->AddObject("[[Prototype]]", prototype, JS_ATTR_FIXED);
    constructor->AddString("[[Class]]", "Function", JS_ATTR_FIXED);
    constructor->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    constructor->AddFunction("[[Call_Cpp]]", reinterpret_cast<void*>(JS_EmptyNative), JS_ATTR_FIXED);
    constructor->AddFunction("[[HasInstance]]", reinterpret_cast<void*>(JS_HasInstance), JS_ATTR_FIXED);
    constructor->AddDouble("length", 0, JS_ATTR_FIXED);
    constructor->AddFunction("[[Construct]]", reinterpret_cast<void*>(JS_EmptyNative), JS_ATTR_FIXED);
    // Links both ways: the constructor's prototype property here, and the prototype's constructor
    // property on the next line.
    JS_SetPrototypeSlot(constructor, prototype, JS_ATTR_METHOD);
    prototype->AddObject("constructor", constructor, JS_ATTR_FIXED);
    global->AddObject("Function", constructor, JS_ATTR_FIXED);
}

void JS_SetupObject(QBObjectBase* global) {
    // A bare object, because JS_NewObject links to Object.prototype, which is the very object
    // being made. The null link marks it as the end of every chain that reaches it.
    QBObjectBase* prototype = JS_NewBareObject();
    prototype->AddNull("[[Prototype]]", JS_ATTR_FIXED);
    prototype->AddString("[[Class]]", "Object", JS_ATTR_FIXED);
    prototype->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    // Published before the constructor and the methods are made, so that objects created from here
    // on can link to it.
    g_JSObjectPrototype = prototype;

    QBObjectBase* constructor = JS_CreateNativeFunction(F_Object_Call, 0, false);
    prototype->AddObject("constructor", constructor, JS_ATTR_METHOD);
    JS_AddMethod(prototype, "toString", F_ObjectPrototype_toString, 0);
    JS_AddMethod(prototype, "toLocaleString", F_ObjectPrototype_toLocaleString, 0);
    JS_AddMethod(prototype, "valueOf", F_ObjectPrototype_valueOf, 0);
    JS_AddMethod(prototype, "hasOwnProperty", F_ObjectPrototype_hasOwnProperty, 0);
    JS_AddMethod(prototype, "isPrototypeOf", F_ObjectPrototype_isPrototypeOf, 0);
    JS_AddMethod(prototype, "propertyIsEnumerable", F_ObjectPrototype_propertyIsEnumerable, 0);
    // The general property hooks sit on this root prototype; an array carries its own
    // "[[GetOwnProperty]]" instead.
    prototype->AddFunction("[[GetOwnProperty]]", reinterpret_cast<void*>(JS_Object_GetOwnProperty), JS_ATTR_FIXED);
    prototype->AddFunction("[[DefineOwnProperty]]", reinterpret_cast<void*>(JS_Object_DefineOwnProperty), JS_ATTR_FIXED);
    prototype->AddFunction("[[Delete]]", reinterpret_cast<void*>(JS_Object_Delete), JS_ATTR_FIXED);

    // The objects made before Object.prototype existed.
    for (QBObjectBase* early : {g_JSFunctionPrototype, global, g_JSKsObject}) {
        // An entry that has not been made is skipped. After this, a function's chain runs from
        // Function.prototype to Object.prototype and then ends in null.
        if (early != nullptr) early->AddObject("[[Prototype]]", prototype, JS_ATTR_FIXED);
    }
    // Function objects and own prototypes made before it link to it as well.
    for (QBObjectBase* function : {constructor}) function->AddObject("[[Prototype]]", g_JSFunctionPrototype, JS_ATTR_FIXED);

    constructor->AddDouble("length", 1, JS_ATTR_FIXED);
    // Each entry pairs a name with its native and the argument count handed to JS_AddMethod. A new
    // static needs only a line here; the loop below adds it to the constructor.
    const std::pair<const char*, std::pair<JSNative, int32_t>> statics[] = {
        {"getPrototypeOf", {F_Object_getPrototypeOf, 1}},
        {"getOwnPropertyDescriptor", {F_Object_getOwnPropertyDescriptor, 2}},
        {"getOwnPropertyNames", {F_Object_getOwnPropertyNames, 1}},
        {"create", {F_Object_create, 2}},
        {"defineProperty", {F_Object_defineProperty, 3}},
        {"defineProperties", {F_Object_defineProperties, 2}},
        {"seal", {F_Object_seal, 1}},
        {"freeze", {F_Object_freeze, 1}},
        {"preventExtensions", {F_Object_preventExtensions, 1}},
        {"isSealed", {F_Object_isSealed, 1}},
        {"isFrozen", {F_Object_isFrozen, 1}},
        {"isExtensible", {F_Object_isExtensible, 1}},
        {"keys", {F_Object_keys, 1}},
    };
    for (const auto& [name, entry] : statics) JS_AddMethod(constructor, name, entry.first, entry.second);
    // Calls and new take different natives: Object_Call handles Object(x) and this one handles new
    // Object(x).
    constructor->AddFunction("[[Construct]]", reinterpret_cast<void*>(F_Object_Construct), JS_ATTR_FIXED);
    JS_SetPrototypeSlot(constructor, prototype, JS_ATTR_METHOD);
    global->AddObject("Object", constructor, JS_ATTR_FIXED);
}
