// The script object model's objects and properties: the data every script
// object, function and library file works on, the internal methods
// ([[GetOwnProperty]] to [[Delete]]), calls and construction.
//
// Objects are QBObjectBase values (kind 6, never counted); what the language
// calls internal state lives in ordinary named properties whose names begin
// "[[" ("[[Prototype]]", "[[Class]]", "[[Extensible]]", "[[PrimitiveValue]]")
// and native behaviour is a pointer-valued property (a hook) found on the
// object or up its "[[Prototype]]" chain. A property's attributes are the
// flags word of its value: 1 enumerable, 2 configurable, 4 writable.
//
// Status codes, everywhere in the model: 0 done; 1 failed without an
// exception (the caller throws, as a rule a TypeError); 2 an exception is
// pending (the caller stops and passes 2 on).
//
// Values read out of properties are copies holding their own reference to a
// string; the caller frees them (TypedValue_Free).
#pragma once

#include <cstdint>

#include "core/Function.h"
#include "core/TypedValue.h"
#include "world/Instance_Base.h"
#include "world/Self_Kind.h"

constexpr int JS_DONE = 0;
constexpr int JS_FAILED = 1;
constexpr int JS_THROWN = 2;

constexpr uint32_t JS_ENUMERABLE = 1;
constexpr uint32_t JS_CONFIGURABLE = 2;
constexpr uint32_t JS_WRITABLE = 4;
constexpr uint32_t JS_ATTR_SCRIPT = 7;  // an ordinary script property
constexpr uint32_t JS_ATTR_METHOD = 6;  // library methods, "constructor"
constexpr uint32_t JS_ATTR_FIXED = 0;   // internal properties, "length" of functions
constexpr uint32_t JS_ATTR_ARGUMENTS = 5;  // the Arguments object in a call's variable object
// Beside the attributes of a function object's "[[Call_Cpp]]": the native is
// a built-in that acts on self (see BuiltinRow), not called on a this that
// is no instance.
constexpr uint32_t JS_NATIVE_ACTS_ON_SELF = 0x100;
// With it: the built-in's answer is an instance, so a refused call answers noone.
constexpr uint32_t JS_NATIVE_ANSWERS_NOONE = 0x200;
// Beside them: the native is the built-in of the registry row whose index
// the bits from JS_NATIVE_ROW_SHIFT up hold; a call with a count the row
// refuses (Builtin_TakesCount) throws instead of reaching it, as the
// interpreter refuses a direct call.
constexpr uint32_t JS_NATIVE_REGISTRY_ROW = 0x400;
constexpr uint32_t JS_NATIVE_ROW_SHIFT = 12;

// A native function: the built-in signature. `self` is the this object (a
// QBObjectBase, whatever its static type); it writes its result (which
// arrives unset or undefined) and, when it throws, leaves the exception
// pending (JS_Throw*) and returns.
//
// JS_AsSelf hands an object over as the self of game code or of a native,
// which the built-in signature types as an instance: it may be none, and
// nothing reads instance fields through it without asking its kind first
// (world/Self_Kind.h).
using JSNative = TBuiltinFunction;
inline QBObjectBase* JS_This(CInstance* self) { return reinterpret_cast<QBObjectBase*>(self); }
inline CInstance* JS_AsSelf(QBObjectBase* object) { return Self_FromObject(object); }

// Hooks stored under the internal names (pointer values, flag 8 never set).
using JSGetOwnPropertyHook = void (*)(QBObjectBase* object, TypedValue& result, const char* name);
using JSDefineOwnPropertyHook = int (*)(QBObjectBase* object, const char* name, const TypedValue& descriptor,
                                        bool throwFlag);  // 1 defined, 0 refused, 2 refused with the throw flag
using JSDeleteHook = void (*)(QBObjectBase* object, TypedValue& result, const char* name, bool throwFlag);
using JSHasInstanceHook = int (*)(QBObjectBase* function, const TypedValue& value);  // 1 yes, 0 no, 2 no prototype
// "[[Construct]]" has the built-in signature: (result, constructor, other, count, arguments).
using JSBuiltinAccessor = bool (*)(CInstance* self, int32_t arrayIndex, TypedValue* value);  // "[[Call_Cpp_Builtin]]"

// ---- values ---------------------------------------------------------------

inline TypedValue JS_Unset() { TypedValue v; v.i64 = 0; v.flags = 0; v.kind = VALUE_UNSET; return v; }
inline TypedValue JS_Null() { TypedValue v; v.i64 = 0; v.flags = 0; v.kind = VALUE_NULL; return v; }
inline TypedValue JS_ObjectValue(QBObjectBase* o) { TypedValue v; v.i64 = 0; v.obj = o; v.flags = 0; v.kind = VALUE_OBJECT; return v; }
inline bool JS_IsObject(const TypedValue& v) { return v.Kind() == VALUE_OBJECT && v.obj != nullptr; }
// Undefined or unset: "no value" for most internal methods.
inline bool JS_IsAbsent(const TypedValue& v) { return v.Kind() == VALUE_UNSET || v.Kind() == VALUE_UNDEFINED; }
// The quiet NaN the library stores: every bit set but the sign bit.
double JS_NaN();

// ---- objects --------------------------------------------------------------

// A new object with one unset slot per instance variable (no internal properties).
QBObjectBase* JS_NewBareObject();
// A new plain object: "[[Prototype]]" Object.prototype, "[[Class]]" "Object",
// "[[Extensible]]" 1, and the ordinary [[GetOwnProperty]], [[Delete]] and
// [[DefineOwnProperty]] hooks (attributes 0).
QBObjectBase* JS_NewObject();
// The [[Construct]] of plain objects: result = JS_NewObject(); the rest is ignored.
void JS_Object_Construct(TypedValue& result, CInstance* constructor, CInstance* other, int argc, TypedValue* args);
// An own prototype object for slot 0 of `owner` ("constructor" = owner with
// attributes 6, "[[Prototype]]" Object.prototype); the slot carries `slotFlags`.
void JS_GiveOwnPrototype(QBObjectBase* owner, uint32_t slotFlags);

// The own property as stored (node, else named slot), never running a getter; null when absent.
const TypedValue* JS_RawOwnProperty(QBObjectBase* object, const char* name);
// Own named property node's value, no hook, no getter (null when absent).
TypedValue* JS_OwnNode(QBObjectBase* object, const char* name);
// "[[Prototype]]" as an object (null for absent or null).
QBObjectBase* JS_PrototypeOf(QBObjectBase* object);
// The text of "[[Class]]" found along the chain ("" when none).
const char* JS_ClassOf(QBObjectBase* object);
bool JS_ClassIs(QBObjectBase* object, const char* className);
// Hooks are the pointers the runner itself installed (QBObjectBase::AddFunction).
// A value that game code stored under a hook's name is an ordinary property:
// it reads back, and is never called, run or read as the runner's own.
// The own hook under `name` (a pointer value), or null when the object has none.
const TypedValue* JS_OwnHook(QBObjectBase* object, const char* name);
// The hook on the object or on the nearest object up its chain that has one.
const TypedValue* JS_FindHookValue(QBObjectBase* object, const char* name);
// Its pointer (null when absent or a null hook).
void* JS_FindHook(QBObjectBase* object, const char* name);
// The numbered slot a name addresses on this object, or null (Variable_FindSlotFor).
TypedValue* JS_NamedSlot(QBObjectBase* object, const char* name, bool make);
// A numbered slot that exists already (never made), or null.
TypedValue* JS_SlotIfMade(QBObjectBase* object, int32_t slot);
// Steps allowed along a prototype chain: a chain that loops ends after it.
int32_t JS_ChainLimit();

// ---- element stores (Array and Arguments objects; slot 1) -------------------

// The element store in slot 1, null when none. Element i is slot i of the
// store; the store's slot count is the element count.
QBObjectBase* JS_ElementStore(QBObjectBase* object);
int32_t JS_ElementCount(QBObjectBase* object);
// A new element store of `count` elements: dense and unset (Array), or made on
// demand reading undefined (Arguments).
QBObjectBase* JS_NewElementStore(int32_t count, bool dense);
// True when every character is a decimal digit (the empty name counts); index receives the value (saturated).
bool JS_IsIndexName(const char* name, int64_t* index);

// ---- internal methods -----------------------------------------------------

void JS_GetOwnProperty(QBObjectBase* object, TypedValue& result, const char* name);
void JS_GetProperty(QBObjectBase* object, TypedValue& result, const char* name);
void JS_Get(QBObjectBase* object, TypedValue& result, const char* name);
bool JS_CanPut(QBObjectBase* object, const char* name);
int JS_DefineOwnProperty(QBObjectBase* object, const char* name, const TypedValue& descriptor, bool throwFlag);
void JS_Put(QBObjectBase* object, const TypedValue& value, const char* name, bool throwFlag);
// The nearest [[Delete]] hook; result a bool.
void JS_Delete(QBObjectBase* object, TypedValue& result, const char* name, bool throwFlag);
bool JS_GetOwnPropertyByValue(const TypedValue& object, const TypedValue& key, TypedValue& result);
void JS_PutElementByName(QBObjectBase* object, const TypedValue& value, const char* name);
bool JS_SameValue(const TypedValue& a, const TypedValue& b);

// The ordinary hooks and those of Arguments and Array objects.
void JS_Object_GetOwnProperty(QBObjectBase* object, TypedValue& result, const char* name);
int JS_Object_DefineOwnProperty(QBObjectBase* object, const char* name, const TypedValue& descriptor, bool throwFlag);
void JS_Object_Delete(QBObjectBase* object, TypedValue& result, const char* name, bool throwFlag);
void JS_Arguments_GetOwnProperty(QBObjectBase* object, TypedValue& result, const char* name);
void JS_Array_GetOwnProperty(QBObjectBase* object, TypedValue& result, const char* name);

// ---- accessors and descriptors --------------------------------------------

// A new accessor record (object kind 2): slot 0 the getter, slot 1 the
// setter, each a kind-11 value holding a function object, or unset.
QBObjectBase* JS_NewAccessor(QBObjectBase* getter, QBObjectBase* setter);
inline bool JS_IsAccessorRecord(const TypedValue& v) {
    return v.Kind() == VALUE_OBJECT && v.obj != nullptr && v.obj->objectKind == OBJECT_KIND_ACCESSOR;
}
bool JS_IsAccessorDescriptor(const TypedValue& d);
bool JS_IsDataDescriptor(const TypedValue& d);
bool JS_IsGenericDescriptor(const TypedValue& d);
int JS_ToPropertyDescriptor(TypedValue& result, const TypedValue& value);
void JS_FromPropertyDescriptor(TypedValue& result, const TypedValue& descriptor);
void JS_CallGetter(QBObjectBase* self, TypedValue& result, const TypedValue& accessor);
void JS_CallSetter(QBObjectBase* self, const TypedValue& value, const TypedValue& accessor);

// ---- functions, calls and construction ------------------------------------

// A function object: "[[Prototype]]" Function.prototype, "[[Class]]"
// "Function", "[[Extensible]]", "[[Call_Cpp]]" = native, "[[HasInstance]]",
// "[[Construct]]" = JS_Object_Construct only when constructible, "length".
QBObjectBase* JS_CreateNativeFunction(JSNative native, int32_t length, bool constructible);
// The function object of a registry built-in (the "ks" object's members):
// a native function that keeps the row's mark of acting on self.
QBObjectBase* JS_CreateBuiltinRowFunction(const BuiltinFunctionEntry& row);
// An accessor record of two native functions (either may be null), length 0.
QBObjectBase* JS_CreateNativeAccessor(JSNative getter, JSNative setter);
// A function object over a built-in-variable accessor ("[[Call_Cpp_Builtin]]").
QBObjectBase* JS_CreateBuiltinFunction(JSBuiltinAccessor accessor, int32_t length);
QBObjectBase* JS_CreateAccessorProperty(JSBuiltinAccessor getter, JSBuiltinAccessor setter);
// Adds a method: a native function object stored under `name` with `flags` (6 for prototype methods).
QBObjectBase* JS_AddMethod(QBObjectBase* object, const char* name, JSNative native, int32_t length,
                           uint32_t flags = JS_ATTR_METHOD);
bool JS_IsCallableObject(QBObjectBase* object);
int JS_HasInstance(QBObjectBase* function, const TypedValue& value);
void JS_ScriptFunction_Construct(TypedValue& result, CInstance* function, CInstance* other, int argc, TypedValue* args);
// A script function object over the script with this index (null when none).
QBObjectBase* JS_NewScriptFunction(int32_t scriptIndex);
// Calls a function object with `self` as this; 0, or 2 when an exception is pending.
// Native functions called through it nest at most JS_NATIVE_CALL_DEPTH deep
// (one more throws the RangeError "Maximum call stack size exceeded").
constexpr int32_t JS_NATIVE_CALL_DEPTH = 1000;
int JS_CallFunctionObject(QBObjectBase* self, TypedValue& result, QBObjectBase* function, int argc, TypedValue* args);
// An object value goes to JS_CallFunctionObject; anything else answers 1.
int JS_CallValue(QBObjectBase* self, TypedValue& result, const TypedValue& function, int argc, TypedValue* args);
void JS_CreateArgumentsObject(TypedValue& result, QBObjectBase* function, int argc, TypedValue* args, bool strict);
// Natives that do nothing / answer undefined.
void JS_EmptyNative(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_ReturnUndefined(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);

// ---- the property iterator --------------------------------------------------

// Walks own properties: numbered slots from 2, elements, then property nodes
// by bucket (hash & 63 ascending, newest first in a bucket); with
// `walkPrototypes`, then the enumerable properties of each prototype that no
// nearer object shadows. Names beginning "[[" are skipped unless
// `includeInternal`. mask 1: enumerable only; 0: all.
struct JSPropertyIterator {
    QBObjectBase* object = nullptr;
    int phase = 0;
    int32_t index = 2;
    uint32_t mask = 0;
    bool walkPrototypes = false;
    bool includeInternal = false;
    QBObjectBase* start = nullptr;
    int bucket = 0;
    struct SVariableNode* node = nullptr;
    JSPropertyIterator* prototypeIterator = nullptr;
    int32_t depth = 0;  // prototypes walked so far (a looping chain ends)
    ~JSPropertyIterator();
};
void JS_PropertyIterator_Init(JSPropertyIterator& iterator, QBObjectBase* object, uint32_t mask);
// The next name (a new string value in `name`), or false at the end.
bool JS_PropertyIterator_Next(JSPropertyIterator& iterator, TypedValue& name);
