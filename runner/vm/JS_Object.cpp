/*
 * Implements the script object model on QBObjectBase: lookup, writing, deletion, accessors, calls,
 * construction and property walks. Named properties live in list nodes or numbered slots, slot 0
 * holds the prototype property and slot 1 the element store, and internal methods are hooks stored
 * under double-bracket names. Reads climb the prototype chain in JS_GetProperty, asking the hook
 * of each object; writes enter at JS_Put, which tries a fast path before the general one. Getters
 * and setters can run script code in the middle of both, so a pending exception is tested between
 * the steps.
 */
#include "vm/JS_Object.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asset/Script_Main.h"
#include "core/Code_Unit.h"
#include "core/Code_Variable.h"
#include "core/Core_Settings.h"
#include "core/Common_Hash.h"
#include "core/Error.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Error.h"
#include "vm/JS_ArrayObject.h"
#include "vm/JS_Global.h"
#include "vm/JS_Operators.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Scope.h"
#include "world/Self_Kind.h"
#include "world/Variable_List.h"
#include "world/Variable_Access.h"
#include "core/Profiler.h"

namespace {

// The target must already be a valid value, since whatever it owns is released before it is
// overwritten.
void JsSetUnset(TypedValue& v) {
    if (TypedValue_IsOwningKind(v)) TypedValue_Release(v);
    v = JS_Unset();
}

// Writes a copy of `value` keeping its flags word (Assign copies it too).
void JsCopyInto(TypedValue& target, const TypedValue& value) {
    if (!TypedValue_IsOwningKind(target) && !TypedValue_IsOwningKind(value)) {
        target = value;  // nothing shared or owned on either side: a copy is the whole of it
        return;
    }
    // The copy is taken before the target is released: both may hold the same string or object,
    // and releasing first could free what is about to be copied. The finished copy then moves into
    // the target without a further Assign.
    TypedValue copy;
    TypedValue_Reset(copy);
    copy.Assign(value);
    TypedValue_Release(target);
    target = copy;
}

// Makes the list on first use, so a caller may use object->properties directly after calling this.
CVariableList* JsProperties(QBObjectBase* object) {
    if (object->properties == nullptr) object->properties = new CVariableList();
    return object->properties;
}

// Stores a property under a name whatever the object's extensibility (the
// callers decided already): a numbered slot when the name has one, else a node.
void JsStoreProperty(QBObjectBase* object, const char* name, const TypedValue& value, uint32_t flags) {
    // Asked with make true, so a name that has a numbered slot gets that slot allocated here and
    // never a second home in the list.
    TypedValue* target = JS_NamedSlot(object, name, true);
    if (target == nullptr) {
        SVariableNode* node = VarList_FindByName(JsProperties(object), name);
        if (node == nullptr) {
            node = CVariableList_NewNameNode(name);
            // JsCopyInto inspects and releases its target, so a fresh node needs a valid, empty
            // value first.
            node->value = JS_Unset();
            object->properties->Link(node);
        }
        target = &node->value;
    }
    JsCopyInto(*target, value);
    // Set after the copy, which brought along the flags word of the source value; the attributes
    // asked for must win.
    target->flags = flags;
}

// The class comes from JS_ClassOf, so an object without a class of its own counts by the nearest
// one up its chain.
bool JsIsIndexClass(QBObjectBase* object) {
    const char* cls = JS_ClassOf(object);
    return std::strcmp(cls, "Array") == 0 || std::strcmp(cls, "Arguments") == 0;
}

// Answers null both for a missing hook and for one that is present with a null pointer;
// JsHasOwnHook tells the two apart.
void* JsOwnPointer(QBObjectBase* object, const char* name) {
    const TypedValue* hook = JS_OwnHook(object, name);
    return hook != nullptr ? hook->ptr : nullptr;
}

// True even when the hook's pointer is null, as it is for "[[Call_Cpp]]" on a script function.
bool JsHasOwnHook(QBObjectBase* object, const char* name) { return JS_OwnHook(object, name) != nullptr; }

// A name with its length and hash, worked out once for every lookup that uses it.
using JsName = SVariableName;
inline JsName JsNameOf(const char* text) { return VarList_Name(text); }

// The internal names every lookup asks for: each owns a memo place of the
// property lists, so that an object finds its own again without a probe.
struct JsInternalNames {
    JsName prototype, getOwnProperty, defineOwnProperty, extensible, className;
};
// The initialisers follow the field order of JsInternalNames, and each name has a memo number of
// its own, 0 to 4. Two names sharing a number would compete for one memo place.
const JsInternalNames g_JsInternalNames{VarList_MemoName("[[Prototype]]", 0), VarList_MemoName("[[GetOwnProperty]]", 1),
                                        VarList_MemoName("[[DefineOwnProperty]]", 2),
                                        VarList_MemoName("[[Extensible]]", 3), VarList_MemoName("[[Class]]", 4)};
inline const JsInternalNames& JsHashes() { return g_JsInternalNames; }

// Finds list nodes only. A name kept in a numbered slot is not seen here, so callers that need
// both ask JS_NamedSlot as well.
[[gnu::always_inline]] inline TypedValue* JsNodeHashed(QBObjectBase* object, const JsName& name) {
    if (object == nullptr || object->properties == nullptr) return nullptr;
    SVariableNode* node = VarList_Find(object->properties, name);
    return node != nullptr ? &node->value : nullptr;
}

// The runner's own hook under a hashed name (see JS_OwnHook).
[[gnu::always_inline]] inline const TypedValue* JsHookHashed(QBObjectBase* object, const JsName& name) {
    if (object == nullptr || object->properties == nullptr) return nullptr;
    return VarList_InstalledHook(VarList_Find(object->properties, name));
}

// The nearest "[[GetOwnProperty]]" hook of an object: found true with the
// pointer (null for a null hook), or found false when no object of the chain has one.
JSGetOwnPropertyHook JsGetOwnHookUp(QBObjectBase* object, bool& found) {
    // The step limit ends the search on a chain that loops; the hook then counts as not found.
    const int32_t limit = JS_ChainLimit();
    for (int32_t steps = 0; object != nullptr && steps < limit; ++steps, object = JS_PrototypeOf(object)) {
        if (const TypedValue* hook = JsHookHashed(object, JsHashes().getOwnProperty)) {
            found = true;
            return reinterpret_cast<JSGetOwnPropertyHook>(hook->ptr);
        }
    }
    found = false;
    return nullptr;
}

// The same, the object's own hook (the usual case) looked up in place.
inline JSGetOwnPropertyHook JsGetOwnHook(QBObjectBase* object, bool& found) {
    if (const TypedValue* hook = JsHookHashed(object, JsHashes().getOwnProperty)) {
        found = true;
        return reinterpret_cast<JSGetOwnPropertyHook>(hook->ptr);
    }
    return JsGetOwnHookUp(object, found);
}

// [[GetOwnProperty]] of an ordinary object with the name's hash known.
void JsObjectGetOwn(QBObjectBase* object, TypedValue& result, const JsName& name) {
    // Unset is the answer for "no such property", so it is put in place before anything is looked
    // up and stays there on the early return.
    JsSetUnset(result);
    const TypedValue* found = JsNodeHashed(object, name);
    // Nodes come first, then numbered slots, and a slot is not made just because it was read.
    if (found == nullptr) found = JS_NamedSlot(object, name.text, false);
    if (found == nullptr || found->Kind() == VALUE_UNSET) return;
    if (!TypedValue_IsOwningKind(*found)) {
        result = *found;  // nothing shared: the copy Assign would make
    } else {
        TypedValue_Reset(result);
        result.Assign(*found);
    }
    // The stored value is an accessor record, which callers must not see as the value. It is kept
    // aside as a plain copy because result is overwritten next. An accessor without a getter
    // leaves undefined rather than unset, so a lookup going up the chain stops at this object.
    if (JS_IsAccessorRecord(result)) {
        const TypedValue accessor = result;
        result = TypedValue_Undefined();
        JS_CallGetter(object, result, accessor);
    }
}

// [[Put]] of a data property on an ordinary object, the common case done
// with one hash of the name: a writable own value is replaced, a name that
// no object of the chain holds becomes a new property. Anything else
// (accessors, read-only or inherited properties, other hooks, arrays) is
// left to the general path: false.
bool JsPutFast(QBObjectBase* object, const TypedValue& value, const char* name) {
    bool found = false;
    // The shortcuts below are valid only where the ordinary hooks are in force, so the pointers
    // themselves are compared. An object with the Arguments hook, for example, leaves at this
    // line.
    if (JsGetOwnHook(object, found) != JS_Object_GetOwnProperty) return false;
    const TypedValue* define = JsHookHashed(object, JsHashes().defineOwnProperty);
    if (define == nullptr || define->ptr != reinterpret_cast<void*>(JS_Object_DefineOwnProperty))
        return false;
    // Looks only at the object's own class. Without one the fast path gives up, since the class
    // might then come from the chain; arrays and argument objects give up because their elements
    // live in a separate store. The first letter is tested to spare most classes the two string
    // comparisons.
    const TypedValue* cls = JsNodeHashed(object, JsHashes().className);
    const char* className = cls != nullptr ? TypedValue_StringText(*cls) : nullptr;
    if (className == nullptr ||
        (className[0] == 'A' && (std::strcmp(className, "Array") == 0 || std::strcmp(className, "Arguments") == 0)))
        return false;
    // A name already held in a numbered slot is left to the general path, which knows how to store
    // there.
    if (JS_NamedSlot(object, name, false) != nullptr) return false;
    // The hash is worked out once and serves the own lookup, every object of the chain and, at the
    // end, the new node.
    const JsName key = JsNameOf(name);
    if (TypedValue* own = JsNodeHashed(object, key)) {
        // Each of these needs the general path: an absent value is not a property yet, an accessor
        // must have its setter called, and a read-only value has to be refused, perhaps with an
        // exception.
        if (JS_IsAbsent(*own) || JS_IsAccessorRecord(*own) || (own->flags & JS_WRITABLE) == 0) return false;
        // JsCopyInto overwrites the flags word, so the attributes of the property are saved and
        // put back: assigning a value does not change them.
        const uint32_t flags = own->flags;
        JsCopyInto(*own, value);
        own->flags = flags;
        return true;
    }
    // Before a new property is added, the whole chain must be shown not to hold the name, because
    // an inherited setter or read-only property would change the outcome. An object with another
    // lookup hook, or a chain longer than the limit, leaves the question open and ends the fast
    // path.
    const int32_t limit = JS_ChainLimit();
    QBObjectBase* at = JS_PrototypeOf(object);
    for (int32_t steps = 0; at != nullptr; ++steps, at = JS_PrototypeOf(at)) {
        if (steps >= limit || JsGetOwnHook(at, found) != JS_Object_GetOwnProperty) return false;
        const TypedValue* inherited = JsNodeHashed(at, key);
        if (inherited == nullptr) inherited = JS_NamedSlot(at, name, false);
        if (inherited != nullptr && inherited->Kind() != VALUE_UNSET) return false;
    }
    // Only an own "[[Extensible]]" stored as a real above 0.5 is accepted. Any other form is not a
    // refusal, just a case for the general path to judge.
    const TypedValue* extensible = JsNodeHashed(object, JsHashes().extensible);
    if (extensible == nullptr || extensible->Kind() != VALUE_REAL || extensible->real <= 0.5) return false;
    // The lookups above may have managed without the CRC, but the new node stores it as its hash,
    // so it is computed here if it is still missing.
    if (!key.crcKnown) {
        key.crc = static_cast<int32_t>(CRC32_Bytes(name, static_cast<size_t>(key.length)));
        key.crcKnown = true;
    }
    // The key, hash, value and flags are complete before the node is linked, so the list never
    // holds a half-filled node. JS_ATTR_SCRIPT gives it the attributes that JS_Put gives a
    // property it creates the long way.
    SVariableNode* node = CVariableList_TakeNode();
    TypedValue_SetString(node->key, name);
    node->hash = key.crc;
    node->value = JS_Unset();
    JsCopyInto(node->value, value);
    node->value.flags = JS_ATTR_SCRIPT;
    // LinkNamed takes the name with its ready hash; a node whose key has no text goes through the
    // plain Link.
    if (node->key.str != nullptr && node->key.str->text != nullptr) object->properties->LinkNamed(node, key);
    else object->properties->Link(node);
    return true;
}

// Runs a function object of any of the three kinds with `self` as this.
void JsCallAnyFunction(QBObjectBase* self, TypedValue& result, QBObjectBase* function, int argc, TypedValue* args) {
    if (function == nullptr) return;
    // Functions made by JS_CreateBuiltinFunction have a different native signature from the
    // others, so they are told apart here, before JS_CallFunctionObject, which does not look at
    // this hook.
    if (void* builtin = JsOwnPointer(function, "[[Call_Cpp_Builtin]]")) {
        // A built-in variable's getter (no arguments) or setter (one value).
        TypedValue value;
        TypedValue_Reset(value);
        // A setter gets a counted copy, as its parameter is not const and the caller's value
        // should stay as it was. With no arguments, result itself is handed over to be filled.
        if (argc > 0) value.Assign(args[0]);
        // An object that is no instance reaches an instance's getter or
        // setter only by call or apply: it is called with no instance.
        reinterpret_cast<JSBuiltinAccessor>(builtin)(Self_AsInstance(JS_AsSelf(self)), 0, argc > 0 ? &value : &result);
        TypedValue_Free(value);
        return;
    }
    JS_CallFunctionObject(self, result, function, argc, args);
}

}  // namespace

// The bits are sign 0, exponent all ones and mantissa all ones: a quiet NaN. They are copied in
// with memcpy, which gives exactly this pattern without breaking the aliasing rules.
double JS_NaN() {
    const uint64_t bits = 0x7fffffffffffffffull;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Reads a slot without creating it. Null means out of range or never made, so callers that only
// look do not make objects grow.
TypedValue* JS_SlotIfMade(QBObjectBase* object, int32_t slot) {
    if (object == nullptr || slot < 0 || slot >= object->slotCount) return nullptr;
    // slotCount is the range of valid slot numbers, whereas capacity is how many the array really
    // holds. With slotCount 10 and capacity 4, slot 6 is valid but not made, and the answer is
    // null. Objects without an array keep their slots in the map.
    if (object->slots != nullptr) return slot < static_cast<int32_t>(object->capacity) ? &object->slots[slot] : nullptr;
    return object->slotMap != nullptr ? object->slotMap->Find(slot) : nullptr;
}

// One bound for every walk up a prototype chain, so that a chain linked into a loop ends after
// 1000 objects instead of running forever.
int32_t JS_ChainLimit() { return 1000; }

// ---- objects --------------------------------------------------------------

QBObjectBase* JS_NewBareObject() {
    // At least two slots, since slots 0 and 1 are reserved for the prototype property and the
    // element store even when the game has no instance variables.
    const int32_t slots = g_InstanceVariableCount > 2 ? g_InstanceVariableCount : 2;
    QBObjectBase* object = QBObjectBase_Alloc(slots, SLOT_KIND_UNSET, false);
    JsProperties(object);
    return object;
}

// Gives the object its own copies of the three ordinary hooks, which lets the usual lookup find
// them without climbing the chain. Before the object prototype is set up, the link is an explicit
// null.
QBObjectBase* JS_NewObject() {
    QBObjectBase* object = JS_NewBareObject();
    if (g_JSObjectPrototype != nullptr) object->AddObject("[[Prototype]]", g_JSObjectPrototype, JS_ATTR_FIXED);
    else object->AddNull("[[Prototype]]", JS_ATTR_FIXED);
    object->AddString("[[Class]]", "Object", JS_ATTR_FIXED);
    object->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    object->AddFunction("[[GetOwnProperty]]", reinterpret_cast<void*>(JS_Object_GetOwnProperty), JS_ATTR_FIXED);
    object->AddFunction("[[Delete]]", reinterpret_cast<void*>(JS_Object_Delete), JS_ATTR_FIXED);
    object->AddFunction("[[DefineOwnProperty]]", reinterpret_cast<void*>(JS_Object_DefineOwnProperty), JS_ATTR_FIXED);
    return object;
}

void JS_Object_Construct(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    TypedValue_Release(result);
    result = JS_ObjectValue(JS_NewObject());
}

// The new prototype and its owner refer to each other, one through "constructor" and the other
// through slot 0. The prototype is a bare object: it has no hooks, class or extensibility of its
// own and depends on the link to Object.prototype for them.
void JS_GiveOwnPrototype(QBObjectBase* owner, uint32_t slotFlags) {
    QBObjectBase* prototype = JS_NewBareObject();
    prototype->AddObject("constructor", owner, JS_ATTR_METHOD);
    if (g_JSObjectPrototype != nullptr) prototype->AddObject("[[Prototype]]", g_JSObjectPrototype, JS_ATTR_FIXED);
    JS_SetPrototypeSlot(owner, prototype, slotFlags);
}

// Slot 0 is the "prototype" property that construction and JS_HasInstance read, which is separate
// from the object's own "[[Prototype]]" link. A null prototype is stored as the null value. The
// flags are set last because the assignment replaces them.
void JS_SetPrototypeSlot(QBObjectBase* function, QBObjectBase* prototype, uint32_t flags) {
    TypedValue* slot = function->FindOrAllocSlot(0);
    TypedValue_Release(*slot);
    *slot = prototype != nullptr ? JS_ObjectValue(prototype) : JS_Null();
    slot->flags = flags;
}

// Looks at the stored value without asking a hook or running a getter, so it is the way to see an
// accessor record itself. The pointer leads into the object and is good only until that property
// is changed or removed.
const TypedValue* JS_RawOwnProperty(QBObjectBase* object, const char* name) {
    const TypedValue* own = JS_OwnNode(object, name);
    if (own == nullptr) own = JS_NamedSlot(object, name, false);
    return (own != nullptr && own->Kind() != VALUE_UNSET) ? own : nullptr;
}

TypedValue* JS_OwnNode(QBObjectBase* object, const char* name) {
    if (object == nullptr || object->properties == nullptr || name == nullptr) return nullptr;
    SVariableNode* node = VarList_FindByName(object->properties, name);
    return node != nullptr ? &node->value : nullptr;
}

// A link that is missing, null or not an object ends the chain.
QBObjectBase* JS_PrototypeOf(QBObjectBase* object) {
    const TypedValue* link = JsNodeHashed(object, JsHashes().prototype);
    return (link != nullptr && link->Kind() == VALUE_OBJECT) ? link->obj : nullptr;
}

// The nearest class up the chain counts. The answer is never null, so callers may pass it straight
// to strcmp; the text belongs to the property value and must not be freed or kept across a change
// to it.
const char* JS_ClassOf(QBObjectBase* object) {
    const int32_t limit = JS_ChainLimit();
    for (int32_t steps = 0; object != nullptr && steps < limit; ++steps, object = JS_PrototypeOf(object)) {
        if (const TypedValue* cls = JsNodeHashed(object, JsHashes().className)) {
            const char* text = TypedValue_StringText(*cls);
            return text != nullptr ? text : "";
        }
    }
    return "";
}

bool JS_ClassIs(QBObjectBase* object, const char* className) { return std::strcmp(JS_ClassOf(object), className) == 0; }

// Answers the hook's value rather than its pointer, because a hook that is present but null has a
// meaning of its own to some callers.
const TypedValue* JS_OwnHook(QBObjectBase* object, const char* name) {
    if (object == nullptr || object->properties == nullptr || name == nullptr) return nullptr;
    return VarList_InstalledHook(VarList_FindByName(object->properties, name));
}

// The nearest hook wins even when its pointer is null: such a hook hides those further up the
// chain.
const TypedValue* JS_FindHookValue(QBObjectBase* object, const char* name) {
    const int32_t limit = JS_ChainLimit();
    for (int32_t steps = 0; object != nullptr && steps < limit; ++steps, object = JS_PrototypeOf(object)) {
        if (const TypedValue* hook = JS_OwnHook(object, name)) return hook;
    }
    return nullptr;
}

// Here a null hook and no hook look the same, and JS_Delete falls back to the ordinary routine for
// both.
void* JS_FindHook(QBObjectBase* object, const char* name) {
    const TypedValue* hook = JS_FindHookValue(object, name);
    return hook != nullptr ? hook->ptr : nullptr;
}

// Null can mean that the name has no numbered slot in this object or, when make is false, that the
// slot exists in principle but was never made. Accessor records are excluded because their two
// slots hold functions, not variables.
TypedValue* JS_NamedSlot(QBObjectBase* object, const char* name, bool make) {
    if (object == nullptr || name == nullptr || object->objectKind == OBJECT_KIND_ACCESSOR) return nullptr;
    if (name[0] == '[' && name[1] == '[') return nullptr;  // internal names are never variables
    const int32_t slot = Variable_FindSlotFor(object, name);
    if (slot < 0 || slot >= object->slotCount) return nullptr;
    return make ? object->FindOrAllocSlot(slot) : JS_SlotIfMade(object, slot);
}

// ---- element stores ---------------------------------------------------------

QBObjectBase* JS_ElementStore(QBObjectBase* object) {
    // The element store is an object of its own kept in slot 1, whose slots are the elements. Null
    // means that there are no elements yet; this never makes the store.
    if (object == nullptr || object->slotCount < 2) return nullptr;
    const TypedValue* slot = JS_SlotIfMade(object, 1);
    return (slot != nullptr && slot->Kind() == VALUE_OBJECT) ? slot->obj : nullptr;
}

int32_t JS_ElementCount(QBObjectBase* object) {
    QBObjectBase* store = JS_ElementStore(object);
    return store != nullptr ? store->slotCount : 0;
}

// slotCount is set to the element count after the allocation, since the bounds tests on elements
// compare against it.
QBObjectBase* JS_NewElementStore(int32_t count, bool dense) {
    QBObjectBase* store = QBObjectBase_Alloc(count, dense ? SLOT_KIND_UNSET : VALUE_UNDEFINED, dense);
    store->slotCount = count;
    return store;
}

// Accepts digits alone, so a sign, a point or a space makes the name an ordinary one. The index is
// written only on success and may be left out by passing null.
bool JS_IsIndexName(const char* name, int64_t* index) {
    if (name == nullptr) return false;
    int64_t value = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        // Digits stop being added once the value has reached 2147483647, so the 64-bit sum cannot
        // overflow however long the name is. For "4294967296" the last step gives 4294967296, and
        // the result is cut to 2147483647, which still fits the int32 casts of the callers.
        if (value < 2147483647) value = value * 10 + (*p - '0');
    }
    if (index != nullptr) *index = value > 2147483647 ? 2147483647 : value;
    return true;
}

// ---- internal methods -----------------------------------------------------

void JS_GetOwnProperty(QBObjectBase* object, TypedValue& result, const char* name) {
    bool found = false;
    JSGetOwnPropertyHook hook = JsGetOwnHook(object, found);
    // A null hook leaves result as the caller passed it, so callers hand in an unset value.
    if (!found) JsSetUnset(result);
    else if (hook != nullptr) hook(object, result, name);
}

void JS_GetProperty(QBObjectBase* object, TypedValue& result, const char* name) {
    JsSetUnset(result);
    const int32_t limit = JS_ChainLimit();
    // Hashed once for the whole climb; objects with the ordinary hook reuse it through
    // JsObjectGetOwn, while other hooks get only the text.
    const JsName key = JsNameOf(name);
    for (int32_t steps = 0; object != nullptr && steps < limit; ++steps) {
        bool found = false;
        JSGetOwnPropertyHook hook = JsGetOwnHook(object, found);
        if (hook == JS_Object_GetOwnProperty) JsObjectGetOwn(object, result, key);
        else if (!found) JsSetUnset(result);
        else if (hook != nullptr) hook(object, result, name);
        // Anything but unset ends the climb, undefined included: a property holding undefined
        // hides one of the same name further up. A getter that threw ends it too, before more
        // script code can run.
        if (result.Kind() != VALUE_UNSET || JS_ExceptionPending()) return;
        object = JS_PrototypeOf(object);
    }
}

// Handles a lookup that answers an accessor record itself: the getter is then called with the
// object the read began at. Without a getter the answer is undefined.
void JS_Get(QBObjectBase* object, TypedValue& result, const char* name) {
    JS_GetProperty(object, result, name);
    if (!JS_IsAccessorRecord(result)) return;
    TypedValue accessor = result;  // the record is an object: nothing to release
    result = TypedValue_Undefined();
    const TypedValue* getter = JS_SlotIfMade(accessor.obj, 0);
    if (getter != nullptr && !JS_IsAbsent(*getter)) JS_CallGetter(object, result, accessor);
}

// Decides in this order: an own accessor by whether it has a setter, an own value by its writable
// flag, an inherited value by that value's flag, and a new name by extensibility. So a read-only
// property of a prototype also stops an assignment on the objects below it.
bool JS_CanPut(QBObjectBase* object, const char* name) {
    // An own accessor answers by its setter (a lookup would run its getter).
    if (const TypedValue* raw = JS_RawOwnProperty(object, name); raw != nullptr && JS_IsAccessorRecord(*raw)) {
        const TypedValue* setter = JS_SlotIfMade(raw->obj, 1);
        return setter != nullptr && !JS_IsAbsent(*setter);
    }
    TypedValue own = JS_Unset();
    JS_GetOwnProperty(object, own, name);
    if (!JS_IsAbsent(own)) {
        bool answer;
        if (JS_IsAccessorRecord(own)) {
            const TypedValue* setter = JS_SlotIfMade(own.obj, 1);
            answer = setter != nullptr && !JS_IsAbsent(*setter);
        } else {
            answer = (own.flags & JS_WRITABLE) != 0;
        }
        // The flags were read before this release, as the value may own a string or object that
        // goes away here.
        TypedValue_Release(own);
        return answer;
    }
    TypedValue_Release(own);
    if (JS_PrototypeOf(object) != nullptr) {
        TypedValue inherited = JS_Unset();
        JS_GetProperty(object, inherited, name);
        if (!JS_IsAbsent(inherited) && !JS_IsAccessorRecord(inherited)) {
            const bool answer = (inherited.flags & JS_WRITABLE) != 0;
            TypedValue_Release(inherited);
            return answer;
        }
        TypedValue_Release(inherited);
    }
    return object->IsExtensible();
}

// The nearest "[[DefineOwnProperty]]" hook up the chain is used, but it always receives the object
// the call began with, never the one on which the hook was found.
int JS_DefineOwnProperty(QBObjectBase* object, const char* name, const TypedValue& descriptor, bool throwFlag) {
    const int32_t limit = JS_ChainLimit();
    QBObjectBase* at = object;
    for (int32_t steps = 0; at != nullptr && steps < limit; ++steps, at = JS_PrototypeOf(at)) {
        if (const TypedValue* hook = JS_OwnHook(at, "[[DefineOwnProperty]]")) {
            if (hook->ptr != nullptr)
                return reinterpret_cast<JSDefineOwnPropertyHook>(hook->ptr)(object, name, descriptor, throwFlag);
            // A null hook ends the search and selects the ordinary routine, instead of letting a
            // hook further up take over.
            break;
        }
    }
    return JS_Object_DefineOwnProperty(object, name, descriptor, throwFlag);
}

// An object without a deletion hook in its chain, such as a bare one with no prototype, is still
// served by the ordinary routine.
void JS_Delete(QBObjectBase* object, TypedValue& result, const char* name, bool throwFlag) {
    if (void* hook = JS_FindHook(object, "[[Delete]]")) {
        reinterpret_cast<JSDeleteHook>(hook)(object, result, name, throwFlag);
        return;
    }
    JS_Object_Delete(object, result, name, throwFlag);
}

// The general path first asks whether the write is allowed, then finds who takes it: an own
// setter, a new property or the existing value. throwFlag decides whether a refusal becomes a
// TypeError or is silent.
void JS_Put(QBObjectBase* object, const TypedValue& value, const char* name, bool throwFlag) {
    if (object == nullptr || name == nullptr) return;
    if (JsPutFast(object, value, name)) return;
    if (!JS_CanPut(object, name)) {
        if (throwFlag && !JS_ExceptionPending()) JS_ThrowTypeError("NoMessage");
        return;
    }
    // JS_CanPut can look up values and so run getters; if one threw, nothing may be written.
    if (JS_ExceptionPending()) return;
    if (const TypedValue* raw = JS_RawOwnProperty(object, name); raw != nullptr && JS_IsAccessorRecord(*raw)) {
        // A plain copy of the record is taken because raw points into the object, and the setter
        // may change or delete that property while it runs.
        const TypedValue accessor = *raw;
        JS_CallSetter(object, value, accessor);
        return;
    }
    TypedValue own = JS_Unset();
    JS_GetOwnProperty(object, own, name);
    if (JS_ExceptionPending()) {
        TypedValue_Release(own);
        return;
    }
    if (JS_IsAbsent(own) || JS_IsAccessorRecord(own)) {
        TypedValue_Release(own);
        TypedValue found = JS_Unset();
        JS_GetProperty(object, found, name);
        if (JS_IsAccessorRecord(found)) {
            JS_CallSetter(object, value, found);
            return;
        }
        TypedValue_Release(found);
        if (JS_ExceptionPending()) return;
        // The local copy exists only to carry other flags; it takes no reference, so it is not
        // released. A new property gets the attributes of one created by script.
        TypedValue stored = value;
        stored.flags = JS_ATTR_SCRIPT;
        JS_DefineOwnProperty(object, name, stored, throwFlag);
        return;
    }
    // An existing property keeps its attributes: they are taken from the looked-up value before it
    // is released and travel with the new one.
    const uint32_t flags = own.flags;
    TypedValue_Release(own);
    TypedValue stored = value;
    stored.flags = flags;
    // Elements of arrays and argument objects are not list properties, so these two classes have
    // their own store routines. The others go through the define hook.
    const char* cls = JS_ClassOf(object);
    if (std::strcmp(cls, "Array") == 0) JS_Array_Put(object, stored, name);
    else if (std::strcmp(cls, "Arguments") == 0) JS_PutElementByName(object, stored, name);
    else JS_DefineOwnProperty(object, name, stored, throwFlag);
}

// False means that nothing was found and result was not touched. For an object whose own class is
// "Array" the key is taken as an element index and the answer is always true, with the state of
// the element expressed in result.
bool JS_GetOwnPropertyByValue(const TypedValue& objectValue, const TypedValue& key, TypedValue& result) {
    if (!JS_IsObject(objectValue)) return false;
    QBObjectBase* object = objectValue.obj;
    const TypedValue* cls = JS_OwnNode(object, "[[Class]]");
    const char* className = cls != nullptr ? TypedValue_StringText(*cls) : nullptr;
    if (className != nullptr && std::strcmp(className, "Array") == 0) {
        // QBGetInt32 takes a pointer to a changeable value, while key is const; the copy is a
        // plain one and takes no reference.
        TypedValue keyCopy = key;
        const int32_t index = QBGetInt32(&keyCopy, 0);
        QBObjectBase* store = JS_ElementStore(object);
        const TypedValue* element = (store != nullptr && index >= 0) ? JS_SlotIfMade(store, index) : nullptr;
        TypedValue_Release(result);
        // Three cases differ here. An index outside the store reads as undefined, an element
        // inside that was never made reads as unset, and a made one is copied. With slotCount 3
        // and only element 0 made, index 0 gives its value, 1 gives unset and 3 gives undefined.
        if (store == nullptr || index < 0 || index >= store->slotCount) result = TypedValue_Undefined();
        else if (element == nullptr) result = JS_Unset();
        else {
            TypedValue_Reset(result);
            result.Assign(*element);
        }
        return true;
    }
    if (object->properties == nullptr) return false;
    SVariableNode* node = object->properties->FindByValue(key);
    if (node == nullptr) return false;
    JsCopyInto(result, node->value);
    return true;
}

// A number writes the element and makes it when needed. Other names, or an object without a store,
// become ordinary properties, with a refusal kept silent by the false flag.
void JS_PutElementByName(QBObjectBase* object, const TypedValue& value, const char* name) {
    int64_t index = 0;
    QBObjectBase* store = JS_ElementStore(object);
    if (store != nullptr && JS_IsIndexName(name, &index)) {
        TypedValue* element = store->FindOrAllocSlot(static_cast<int32_t>(index));
        JsCopyInto(*element, value);
        return;
    }
    JS_DefineOwnProperty(object, name, value, false);
}

// No conversion takes place: an int32 1 and a real 1 are of different kinds and therefore differ.
// JS_Object_DefineOwnProperty relies on this test to decide whether a fixed property would change.
bool JS_SameValue(const TypedValue& a, const TypedValue& b) {
    const uint32_t ka = a.Kind(), kb = b.Kind();
    if (ka != kb || ka > VALUE_NULL) return false;
    switch (ka) {
        case VALUE_REAL: return a.real == b.real;
        case VALUE_INT32: return a.i32 == b.i32;
        case VALUE_INT64: return a.i64 == b.i64;
        case VALUE_STRING: {
            const char* x = TypedValue_StringText(a);
            const char* y = TypedValue_StringText(b);
            return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "") == 0;
        }
        case VALUE_UNDEFINED: case VALUE_NULL: return true;
        // Identity, not content. Two accessor records are the same only when they are the same
        // record, even if their functions agree.
        case VALUE_OBJECT: return a.obj == b.obj;
        default: return false;  // two bools are never the same value here
    }
}

void JS_Object_GetOwnProperty(QBObjectBase* object, TypedValue& result, const char* name) {
    JsObjectGetOwn(object, result, JsNameOf(name));
}

void JS_Arguments_GetOwnProperty(QBObjectBase* object, TypedValue& result, const char* name) {
    int64_t index = 0;
    QBObjectBase* store = JS_ElementStore(object);
    if (store != nullptr && JS_IsIndexName(name, &index) && index < store->slotCount) {
        // Reading makes the element if it was not made before. Indexes at or past slotCount do not
        // get here and are looked up as ordinary names.
        TypedValue* element = store->FindOrAllocSlot(static_cast<int32_t>(index));
        JsCopyInto(result, *element);
        return;
    }
    JS_Object_GetOwnProperty(object, result, name);
}

void JS_Array_GetOwnProperty(QBObjectBase* object, TypedValue& result, const char* name) {
    int64_t index = 0;
    if (JS_IsIndexName(name, &index)) {
        JsSetUnset(result);
        // Past the last element the array has no such property (the lookup
        // goes on up the chain, `in` answers false), where a read by value
        // answers undefined.
        if (index >= JS_ElementCount(object)) return;
        // The index is below the element count at this point, so the read by value answers either
        // the element or unset for one never made, which lets the lookup go on up the chain.
        JS_GetOwnPropertyByValue(JS_ObjectValue(object), TypedValue_FromReal(static_cast<double>(index)), result);
        return;
    }
    JS_Object_GetOwnProperty(object, result, name);
}

// Answers 1 when the property now is as asked, and on refusal 0, or 2 if throwFlag is set. The
// checks run from the simplest to the strictest: new property, nothing to change, changes a
// non-configurable property can never take, then changes of value or of kind.
int JS_Object_DefineOwnProperty(QBObjectBase* object, const char* name, const TypedValue& descriptor, bool throwFlag) {
    const int refuse = throwFlag ? 2 : 0;
    TypedValue current = JS_Unset();
    // An own accessor is compared as itself: a lookup would answer its getter's value.
    if (const TypedValue* raw = JS_RawOwnProperty(object, name); raw != nullptr && JS_IsAccessorRecord(*raw))
        current = *raw;
    else
        JS_GetOwnProperty(object, current, name);
    TypedValue extensible = JS_Unset();
    // Read through the chain, so a bare object can inherit its extensibility from
    // Object.prototype. If no object of the chain has the property, the value stays unset and the
    // object counts as not extensible.
    JS_GetProperty(object, extensible, "[[Extensible]]");
    const bool ext = (extensible.Kind() == VALUE_REAL || extensible.Kind() == VALUE_BOOL) && extensible.real > 0.5;
    TypedValue_Release(extensible);
    if (JS_IsAbsent(current)) {
        TypedValue_Release(current);
        if (!ext) return refuse;
        JsStoreProperty(object, name, descriptor, descriptor.flags);
        return 1;
    }
    const uint32_t have = current.flags, want = descriptor.flags;
    // A wholly empty descriptor asks for nothing, so an existing property satisfies it.
    if (descriptor.Kind() == VALUE_UNSET) {
        TypedValue_Release(current);
        return 1;
    }
    if (JS_SameValue(current, descriptor) && have == want) {
        TypedValue_Release(current);
        return 1;
    }
    const bool configurable = (have & JS_CONFIGURABLE) != 0;
    // A non-configurable property can become neither configurable nor enumerable. For instance,
    // one whose flags hold only JS_WRITABLE is refused a descriptor with JS_WRITABLE and
    // JS_ENUMERABLE, whatever its value.
    if (!configurable && ((want & JS_CONFIGURABLE) != 0 || ((want & JS_ENUMERABLE) != 0 && (have & JS_ENUMERABLE) == 0))) {
        TypedValue_Release(current);
        return refuse;
    }
    const bool currentData = JS_IsDataDescriptor(current), wantData = JS_IsDataDescriptor(descriptor);
    if (descriptor.Kind() == VALUE_UNDEFINED && currentData) {
        // A descriptor of attributes alone keeps the value and changes the attributes.
        const bool widen = (have & JS_WRITABLE) == 0 && (want & JS_WRITABLE) != 0;
        if (!configurable && widen) {
            TypedValue_Release(current);
            return refuse;
        }
        // current is a counted copy, so it stays valid while JsStoreProperty overwrites the place
        // it came from, and it is released only afterwards.
        JsStoreProperty(object, name, current, want);
        TypedValue_Release(current);
        return 1;
    }
    bool refused = false;
    if (currentData != wantData) {
        // A data property becoming an accessor, or back: only while configurable.
        refused = !configurable;
    } else if (currentData) {
        // Only a property that is both non-configurable and read-only is protected here, against
        // becoming writable and against another value. With the value 5 and no flags, a descriptor
        // of 6 is refused; had the property been writable, 6 would be stored.
        refused = !configurable && (have & JS_WRITABLE) == 0 &&
                  ((want & JS_WRITABLE) != 0 || !JS_SameValue(current, descriptor));
    } else {
        // Both accessors: a fixed one keeps its functions.
        refused = !configurable && !JS_SameValue(current, descriptor);
    }
    TypedValue_Release(current);
    if (refused) return refuse;
    JsStoreProperty(object, name, descriptor, want);
    return 1;
}

// result tells whether the deletion counts as done. A name the object does not have answers true,
// since there is nothing left to delete.
void JS_Object_Delete(QBObjectBase* object, TypedValue& result, const char* name, bool throwFlag) {
    TypedValue_Release(result);
    int64_t index = 0;
    if (JS_IsIndexName(name, &index) && JsIsIndexClass(object)) {
        QBObjectBase* store = JS_ElementStore(object);
        const bool inside = store != nullptr && index < store->slotCount;
        if (inside) {
            TypedValue* element = store->FindOrAllocSlot(static_cast<int32_t>(index));
            // Only the content goes. The store keeps its slotCount, so the later elements keep
            // their indexes and the length is unchanged.
            TypedValue_Free(*element);
        }
        result = TypedValue_FromBool(inside);
        return;
    }
    SVariableNode* node = object->properties != nullptr ? VarList_FindByName(object->properties, name) : nullptr;
    // The slot is looked up only when no node has the name, the same order as in
    // JS_RawOwnProperty, so what is deleted is what a read would have found.
    TypedValue* slot = node == nullptr ? JS_NamedSlot(object, name, false) : nullptr;
    TypedValue* found = node != nullptr ? &node->value : slot;
    if (found == nullptr || found->Kind() == VALUE_UNSET) {
        result = TypedValue_FromBool(true);
        return;
    }
    if ((found->flags & JS_CONFIGURABLE) == 0) {
        if (throwFlag) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
        result = TypedValue_FromBool(false);
        return;
    }
    if (node != nullptr) {
        // A node can be taken out of the list, but a numbered slot belongs to the object's layout.
        // The other branch therefore sets the slot back to unset, which every lookup treats as
        // missing.
        object->properties->Remove(node);
    } else {
        TypedValue_Release(*slot);
        *slot = JS_Unset();
    }
    result = TypedValue_FromBool(true);
}

// ---- accessors and descriptors --------------------------------------------

QBObjectBase* JS_NewAccessor(QBObjectBase* getter, QBObjectBase* setter) {
    // Allocated dense with two slots, because the record's slots array is indexed directly here
    // and in the descriptor routines. Slot 0 is the getter and slot 1 the setter.
    QBObjectBase* record = QBObjectBase_Alloc(2, SLOT_KIND_UNSET, true);
    record->objectKind = OBJECT_KIND_ACCESSOR;
    for (int i = 0; i < 2; ++i) {
        QBObjectBase* function = i == 0 ? getter : setter;
        TypedValue& slot = record->slots[i];
        slot = JS_Unset();
        if (function != nullptr) {
            slot.obj = function;
            // The kind VALUE_ACCESSOR marks a function held by a record; a missing one stays
            // unset. JS_CallGetter and JS_CallSetter test for exactly this kind before they call.
            slot.kind = VALUE_ACCESSOR;
        }
    }
    return record;
}

bool JS_IsAccessorDescriptor(const TypedValue& d) { return JS_IsAccessorRecord(d); }
// A descriptor is a TypedValue: its value is the property's value or an accessor record, and its
// flags word holds the attributes. Data is thus whatever is present and no record.
bool JS_IsDataDescriptor(const TypedValue& d) { return !JS_IsAbsent(d) && !JS_IsAccessorRecord(d); }
bool JS_IsGenericDescriptor(const TypedValue& d) { return d.Kind() == VALUE_UNSET; }

// Reads the fields of a script object into that form. Each read can run a getter of the source.
// JS_FAILED is answered for a value that is no object, for a get or set that is neither callable
// nor undefined, and for a mix of data and accessor fields.
int JS_ToPropertyDescriptor(TypedValue& result, const TypedValue& value) {
    if (!JS_IsObject(value)) return JS_FAILED;
    QBObjectBase* source = value.obj;
    TypedValue_Release(result);
    result = TypedValue_Undefined();
    bool data = false;
    uint32_t flags = 0;
    TypedValue field = JS_Unset();
    JS_GetProperty(source, field, "value");
    if (field.Kind() != VALUE_UNSET) {
        result.Assign(field);
        data = true;
    }
    TypedValue_Release(field);
    // The order gives the bits: enumerable is bit 0, configurable bit 1 and writable bit 2. A
    // source with enumerable and writable true and configurable missing gives 1 + 4 = 5.
    const char* const names[3] = {"enumerable", "configurable", "writable"};
    for (int i = 0; i < 3; ++i) {
        field = JS_Unset();
        JS_GetProperty(source, field, names[i]);
        if (field.Kind() != VALUE_UNSET) {
            if (JS_ToBoolean(field)) flags |= 1u << i;
            // The mere presence of "writable", even when false, makes this a data descriptor, so a
            // get or set beside it fails below.
            if (i == 2) data = true;
        }
        TypedValue_Release(field);
    }
    QBObjectBase* record = nullptr;
    const char* const accessors[2] = {"get", "set"};
    for (int i = 0; i < 2; ++i) {
        field = JS_Unset();
        JS_GetProperty(source, field, accessors[i]);
        if (field.Kind() == VALUE_UNSET) continue;
        const bool usable = JS_IsCallable(field) || field.Kind() == VALUE_UNDEFINED;
        if (!usable || data) {
            TypedValue_Release(field);
            TypedValue_Free(result);
            return JS_FAILED;
        }
        // The record is made on the first accessor field, and a second one fills its other slot. A
        // field that is present but undefined also makes the record, and its slot stays unset.
        if (record == nullptr) {
            record = JS_NewAccessor(nullptr, nullptr);
            TypedValue_Release(result);
            result = JS_ObjectValue(record);
        }
        if (field.Kind() == VALUE_OBJECT) {
            record->slots[i].obj = field.obj;
            record->slots[i].kind = VALUE_ACCESSOR;
        }
        TypedValue_Release(field);
    }
    // Set at the very end, because both Assign and the change to a record replace the flags word.
    result.flags = flags;
    return JS_DONE;
}

// The reverse of JS_ToPropertyDescriptor: an absent descriptor gives undefined, any other a new
// object with four properties, get and set or value and writable, followed by enumerable and
// configurable.
void JS_FromPropertyDescriptor(TypedValue& result, const TypedValue& descriptor) {
    TypedValue_Release(result);
    if (JS_IsAbsent(descriptor)) {
        result = TypedValue_Undefined();
        return;
    }
    QBObjectBase* object = JS_NewObject();
    result = JS_ObjectValue(object);
    // The value is taken by copy, so setting its flags changes neither the descriptor nor its
    // attributes, which are still read further down.
    auto define = [&](const char* name, TypedValue value) {
        value.flags = JS_ATTR_SCRIPT;
        JS_DefineOwnProperty(object, name, value, false);
    };
    if (JS_IsAccessorRecord(descriptor)) {
        for (int i = 0; i < 2; ++i) {
            const TypedValue& slot = descriptor.obj->slots[i];
            // The kind is turned back from VALUE_ACCESSOR to an ordinary object value, since the
            // record's own kind is not meant for script properties.
            define(i == 0 ? "get" : "set", slot.Kind() == VALUE_ACCESSOR ? JS_ObjectValue(slot.obj) : TypedValue_Undefined());
        }
    } else {
        define("value", descriptor);
        define("writable", TypedValue_FromBool((descriptor.flags & JS_WRITABLE) != 0));
    }
    define("enumerable", TypedValue_FromBool((descriptor.flags & JS_ENUMERABLE) != 0));
    define("configurable", TypedValue_FromBool((descriptor.flags & JS_CONFIGURABLE) != 0));
}

// self becomes the getter's this. For a value that is no accessor record result is left alone;
// otherwise it is undefined unless the getter gives something else.
void JS_CallGetter(QBObjectBase* self, TypedValue& result, const TypedValue& accessor) {
    if (!JS_IsAccessorRecord(accessor)) return;
    const TypedValue* getter = JS_SlotIfMade(accessor.obj, 0);
    TypedValue_Release(result);
    result = TypedValue_Undefined();
    if (getter == nullptr || getter->Kind() != VALUE_ACCESSOR) return;
    JsCallAnyFunction(self, result, getter->obj, 0, nullptr);
    // Unset would mean "no such property" to JS_GetProperty, so a getter that returns nothing must
    // answer undefined.
    if (result.Kind() == VALUE_UNSET) result = TypedValue_Undefined();
}

void JS_CallSetter(QBObjectBase* self, const TypedValue& value, const TypedValue& accessor) {
    if (!JS_IsAccessorRecord(accessor)) return;
    const TypedValue* setter = JS_SlotIfMade(accessor.obj, 1);
    if (setter == nullptr || setter->Kind() != VALUE_ACCESSOR) return;
    // The setter gets a counted copy, so the value stays alive even if the setter drops the last
    // other reference to it.
    TypedValue argument;
    TypedValue_Reset(argument);
    argument.Assign(value);
    // Whatever the setter returns is collected here and dropped; an assignment does not use it.
    TypedValue scratch = JS_Unset();
    JsCallAnyFunction(self, scratch, setter->obj, 1, &argument);
    TypedValue_Release(scratch);
    TypedValue_Free(argument);
}

// ---- functions, calls and construction ------------------------------------

namespace {

// The common start of native functions. It builds on a bare object, so lookup and define hooks are
// not its own but are sought up the chain through the function prototype.
QBObjectBase* JsNewFunctionObject() {
    QBObjectBase* function = JS_NewBareObject();
    if (g_JSFunctionPrototype != nullptr) function->AddObject("[[Prototype]]", g_JSFunctionPrototype, JS_ATTR_FIXED);
    function->AddString("[[Class]]", "Function", JS_ATTR_FIXED);
    function->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    return function;
}

}  // namespace

// Makes a function that JS_CallFunctionObject runs through "[[Call_Cpp]]". Slot 0 gets no
// prototype object here; a caller that wants instanceof to work on it has to set one.
QBObjectBase* JS_CreateNativeFunction(JSNative native, int32_t length, bool constructible) {
    QBObjectBase* function = JsNewFunctionObject();
    function->AddFunction("[[Call_Cpp]]", reinterpret_cast<void*>(native), JS_ATTR_FIXED);
    function->AddFunction("[[HasInstance]]", reinterpret_cast<void*>(JS_HasInstance), JS_ATTR_FIXED);
    if (constructible) function->AddFunction("[[Construct]]", reinterpret_cast<void*>(JS_Object_Construct), JS_ATTR_FIXED);
    function->AddDouble("length", length, JS_ATTR_FIXED);
    return function;
}

// Packs facts about the registry row into the flags word of the "[[Call_Cpp]]" hook, where
// JS_CallFunctionObject reads them at each call: whether the built-in acts on self, what it
// answers without an instance, and its row number in the upper bits.
QBObjectBase* JS_CreateBuiltinRowFunction(const BuiltinFunctionEntry& row) {
    QBObjectBase* function = JS_CreateNativeFunction(row.function, row.argumentCount, false);
    uint32_t flags = JS_ATTR_FIXED;
    if (row.actsOnSelf)
        flags |= JS_NATIVE_ACTS_ON_SELF | (row.actsOnSelf == SELF_ANSWERS_NOONE ? JS_NATIVE_ANSWERS_NOONE : 0u);
    // The position is computed from the row's address, so row must be a reference into the table
    // and not to a copy. The number is packed only when it fits the 32 - JS_NATIVE_ROW_SHIFT bits
    // left for it; otherwise the argument count check and the timing do not apply to this
    // function.
    const ptrdiff_t index = &row - g_BuiltinFunctions;
    if (index >= 0 && index < Function_Count() && index < (ptrdiff_t{1} << (32 - JS_NATIVE_ROW_SHIFT)))
        flags |= JS_NATIVE_REGISTRY_ROW | static_cast<uint32_t>(index) << JS_NATIVE_ROW_SHIFT;
    if (flags != JS_ATTR_FIXED) function->AddFunction("[[Call_Cpp]]", reinterpret_cast<void*>(row.function), flags);
    return function;
}

QBObjectBase* JS_CreateNativeAccessor(JSNative getter, JSNative setter) {
    return JS_NewAccessor(getter != nullptr ? JS_CreateNativeFunction(getter, 0, false) : nullptr,
                          setter != nullptr ? JS_CreateNativeFunction(setter, 0, false) : nullptr);
}

// For functions with the getter and setter signature of built-in variables. They carry
// "[[Call_Cpp_Builtin]]" instead of "[[Call_Cpp]]", so JsCallAnyFunction can run them while
// JS_CallFunctionObject would do nothing.
QBObjectBase* JS_CreateBuiltinFunction(JSBuiltinAccessor accessor, int32_t length) {
    QBObjectBase* function = JsNewFunctionObject();
    function->AddFunction("[[Call_Cpp_Builtin]]", reinterpret_cast<void*>(accessor), JS_ATTR_FIXED);
    function->AddFunction("[[HasInstance]]", reinterpret_cast<void*>(JS_HasInstance), JS_ATTR_FIXED);
    function->AddFunction("[[Construct]]", reinterpret_cast<void*>(JS_Object_Construct), JS_ATTR_FIXED);
    function->AddDouble("length", length, JS_ATTR_FIXED);
    return function;
}

// A null getter or setter leaves that half of the record unset; without a setter, JS_CanPut
// refuses writes to the property.
QBObjectBase* JS_CreateAccessorProperty(JSBuiltinAccessor getter, JSBuiltinAccessor setter) {
    return JS_NewAccessor(getter != nullptr ? JS_CreateBuiltinFunction(getter, 0) : nullptr,
                          setter != nullptr ? JS_CreateBuiltinFunction(setter, 1) : nullptr);
}

QBObjectBase* JS_AddMethod(QBObjectBase* object, const char* name, JSNative native, int32_t length, uint32_t flags) {
    QBObjectBase* function = JS_CreateNativeFunction(native, length, false);
    object->AddObject(name, function, flags);
    return function;
}

// Tests that a hook is present, not that its pointer is set. Functions with only
// "[[Call_Cpp_Builtin]]" do not count as callable here.
bool JS_IsCallableObject(QBObjectBase* object) {
    return JsHasOwnHook(object, "[[Call_Script]]") || JsHasOwnHook(object, "[[Call_Cpp]]");
}

// Answers 1 for an instance, 0 for none, and 2 when the function's slot 0 holds no object to
// compare with. The search starts at the value's prototype, so an object is never an instance
// merely by being that prototype itself.
int JS_HasInstance(QBObjectBase* function, const TypedValue& value) {
    if (!JS_IsObject(value)) return 0;
    const TypedValue* slot = function->slotCount > 0 ? JS_SlotIfMade(function, 0) : nullptr;
    if (slot == nullptr || !JS_IsObject(*slot)) return 2;
    const int32_t limit = JS_ChainLimit();
    QBObjectBase* at = JS_PrototypeOf(value.obj);
    for (int32_t steps = 0; at != nullptr && steps < limit; ++steps, at = JS_PrototypeOf(at)) {
        if (at == slot->obj) return 1;
    }
    return 0;
}

void JS_ScriptFunction_Construct(TypedValue& result, CInstance* self, CInstance*, int argc, TypedValue* args) {
    // The function under construction arrives as self, since the built-in signature has no
    // parameter for it.
    QBObjectBase* function = JS_This(self);
    QBObjectBase* object = JS_NewObject();
    TypedValue_Release(result);
    result = JS_ObjectValue(object);
    const TypedValue* slot = JS_SlotIfMade(function, 0);
    // The prototype is read at each construction, so replacing the function's "prototype" property
    // affects later objects only. If it holds no object, the new one gets a null link.
    if (slot != nullptr && JS_IsObject(*slot)) object->AddObject("[[Prototype]]", slot->obj, JS_ATTR_FIXED);
    else object->AddNull("[[Prototype]]", JS_ATTR_FIXED);
    if (JsHasOwnHook(function, "[[Call_Script]]")) {
        TypedValue scratch = JS_Unset();
        JS_CallFunctionObject(object, scratch, function, argc, args);
        TypedValue_Release(scratch);  // a constructor's own answer never replaces the object
    }
}

namespace {

// The running call's variable object. When this makes it, the call's
// arguments go into an Arguments object in its slot 0 (as a variable object
// holds them), where the functions made in the call find them.
QBObjectBase* JsCaptureRunningScope() {
    // made is false both when the call already has a variable object and when no call is running,
    // where the scope may be null; in either case there is nothing to fill in.
    bool made = false;
    QBObjectBase* scope = vm::VM_CaptureScope(made);
    if (!made) return scope;
    TypedValue* slot = scope->FindOrAllocSlot(0);
    if (slot->Kind() != VALUE_UNSET) return scope;  // a value the call gave its first local stays
    TypedValue arguments = JS_Unset();
    JS_CreateArgumentsObject(arguments, vm::VM_RunningFunction(), vm::VM_ArgumentCount(), vm::VM_Arguments(), false);
    *slot = arguments;
    slot->flags = JS_ATTR_ARGUMENTS;
    return scope;
}

}  // namespace

// Null when the index names no script. The function is built on JS_NewObject, and the link and
// class it set are then given their function values.
QBObjectBase* JS_NewScriptFunction(int32_t scriptIndex) {
    CCode* code = vm::VM_FindScript(scriptIndex);
    if (code == nullptr) return nullptr;
    QBObjectBase* function = JS_NewObject();
    if (g_JSFunctionPrototype != nullptr) function->AddObject("[[Prototype]]", g_JSFunctionPrototype, JS_ATTR_FIXED);
    function->AddString("[[Class]]", "Function", JS_ATTR_FIXED);
    function->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    // Null on purpose of its form: the call goes through "[[Call_Script]]", which
    // JS_CallFunctionObject tests first.
    function->AddFunction("[[Call_Cpp]]", nullptr, JS_ATTR_FIXED);
    function->AddFunction("[[HasInstance]]", reinterpret_cast<void*>(JS_HasInstance), JS_ATTR_FIXED);
    // The variable object of the running call (made now when the call has
    // none yet): the function sees and changes that call's variables for as
    // long as it lives. Outside the interpreter there is none.
    if (QBObjectBase* scope = JsCaptureRunningScope()) function->AddObject("[[Scope]]", scope, JS_ATTR_FIXED);
    else function->AddNull("[[Scope]]", JS_ATTR_FIXED);
    function->AddFunction("[[FormalParameters]]", nullptr, JS_ATTR_FIXED);
    function->AddFunction("[[Code]]", code, JS_ATTR_FIXED);
    // The hook needs a pointer that is not null, because that is how a script function is
    // recognised; code stands in when there is no script record. What is run is always taken from
    // "[[Code]]".
    CScript* script = Script_Data(scriptIndex);
    function->AddFunction("[[Call_Script]]", script != nullptr ? static_cast<void*>(script) : static_cast<void*>(code),
                          JS_ATTR_FIXED);
    function->AddDouble("length", code->argumentCount, JS_ATTR_FIXED);
    function->AddFunction("[[Construct]]", reinterpret_cast<void*>(JS_ScriptFunction_Construct), JS_ATTR_FIXED);
    JS_GiveOwnPrototype(function, JS_ATTR_METHOD);
    return function;
}

// Runs a script function or a native one and answers JS_THROWN when an exception is pending
// afterwards. A null function, or one with neither hook set, does nothing and leaves result alone,
// so callers prepare it beforehand.
int JS_CallFunctionObject(QBObjectBase* self, TypedValue& result, QBObjectBase* function, int argc, TypedValue* args) {
    if (function == nullptr) return JS_DONE;
    if (JsOwnPointer(function, "[[Call_Script]]") != nullptr) {
        auto* code = static_cast<CCode*>(JsOwnPointer(function, "[[Code]]"));
        vm::VMFunctionScope scope;
        scope.function = function;
        // A function made outside a running call stored null as its scope and is run without an
        // enclosing one.
        const TypedValue* captured = JS_RawOwnProperty(function, "[[Scope]]");
        if (captured != nullptr && JS_IsObject(*captured)) scope.enclosing = captured->obj;
        // The run reads its arguments in place and leaves them to us.
        if (code != nullptr) vm::VM_ExecFunction(code, JS_AsSelf(self), &result, argc, args, scope);
    } else if (const TypedValue* native = JS_OwnHook(function, "[[Call_Cpp]]"); native != nullptr && native->ptr != nullptr) {
        // A registry row refuses the counts the interpreter refuses.
        if ((native->flags & JS_NATIVE_REGISTRY_ROW) != 0) {
            // Undoes the packing of JS_CreateBuiltinRowFunction: shifting the flags right leaves
            // the row number. The check comes before the native is entered, so a wrong count has
            // no side effects.
            const int32_t index = static_cast<int32_t>(native->flags >> JS_NATIVE_ROW_SHIFT);
            if (index < Function_Count() && !Builtin_TakesCount(g_BuiltinFunctions[index], argc)) {
                const BuiltinFunctionEntry& row = g_BuiltinFunctions[index];
                char message[160];
                if (row.fewestArguments == row.mostArguments)
                    std::snprintf(message, sizeof message, "%s: wrong number of arguments (%d given, %d expected)",
                                  row.name, argc, row.fewestArguments);
                else
                    std::snprintf(message, sizeof message,
                                  "%s: wrong number of arguments (%d given, %d to %d expected)", row.name, argc,
                                  row.fewestArguments, row.mostArguments);
                JS_ThrowTypeError(message);
                return JS_THROWN;
            }
        }
        // A built-in that acts on self, called on a this that is no
        // instance, does nothing: its answer stays unset (undefined), or is
        // noone for a built-in whose answer is an instance.
        if ((native->flags & JS_NATIVE_ACTS_ON_SELF) != 0 && !Self_IsInstance(JS_AsSelf(self))) {
            if ((native->flags & JS_NATIVE_ANSWERS_NOONE) != 0) {
                TypedValue_Release(result);
                result = TypedValue_FromReal(-4.0);
            }
            return JS_DONE;
        }
        // Natives calling natives (a toString that calls toString, call of
        // call) nest on the machine stack with no game code between them to
        // bound them: past a stated depth the call throws instead.
        static int32_t nativeDepth = 0;
        if (nativeDepth >= JS_NATIVE_CALL_DEPTH) {
            JS_ThrowRangeError("Maximum call stack size exceeded");
            return JS_THROWN;
        }
        // Raised only around the native call itself, after every early return, so each increase
        // meets its decrease. A native that throws still returns normally, and the count stays
        // balanced.
        ++nativeDepth;
        // A built-in of the registry called as a method is timed as the interpreter's calls are.
        const bool timed = g_ProfilerActive && (native->flags & JS_NATIVE_REGISTRY_ROW) != 0;
        if (timed) [[unlikely]]
            g_Profiler.Begin(PROFILE_KIND_BUILTIN, static_cast<int32_t>(native->flags >> JS_NATIVE_ROW_SHIFT));
        // The object stands both for self and for other, as a method call has no second instance
        // to offer.
        reinterpret_cast<JSNative>(native->ptr)(result, JS_AsSelf(self), JS_AsSelf(self), argc, args);
        if (timed && g_ProfilerActive) [[unlikely]]
            g_Profiler.End();
        --nativeDepth;
    }
    return JS_ExceptionPending() ? JS_THROWN : JS_DONE;
}

// JS_FAILED here means that the value is no object at all, as opposed to JS_THROWN, where the call
// was made and raised an exception.
int JS_CallValue(QBObjectBase* self, TypedValue& result, const TypedValue& function, int argc, TypedValue* args) {
    if (!JS_IsObject(function)) return JS_FAILED;
    return JS_CallFunctionObject(self, result, function.obj, argc, args);
}

// The elements live in a store in slot 1, read by the Arguments hook set here, while "length" is
// an ordinary property holding the number of arguments passed.
void JS_CreateArgumentsObject(TypedValue& result, QBObjectBase* function, int argc, TypedValue* args, bool strict) {
    QBObjectBase* object = JS_NewObject();
    TypedValue_Release(result);
    result = JS_ObjectValue(object);
    object->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    object->AddFunction("[[GetOwnProperty]]", reinterpret_cast<void*>(JS_Arguments_GetOwnProperty), JS_ATTR_FIXED);
    object->AddString("[[Class]]", "Arguments", JS_ATTR_FIXED);
    object->AddDouble("length", argc, JS_ATTR_METHOD);
    double count = argc;
    if (function != nullptr) {
        TypedValue length = JS_Unset();
        JS_GetProperty(function, length, "length");
        TypedValue number = TypedValue_FromReal(argc);
        // number starts as argc, so a function without a "length" leaves the count at what was
        // passed.
        if (length.Kind() != VALUE_UNSET) JS_ToNumber(number, length);
        TypedValue_Release(length);
        // The store covers the declared parameters too. Called with 1 argument, a function of
        // length 3 gets a store of 3 and a "length" of 1. Infinite, NaN or smaller lengths do not
        // change the count.
        if (std::isfinite(number.real) && number.real > count) count = std::trunc(number.real);
    }
    // A length the script controls cannot ask for more than a call can pass.
    if (count > 65535) count = argc > 65535 ? argc : 65535;
    QBObjectBase* store = JS_NewElementStore(static_cast<int32_t>(count), false);
    *object->FindOrAllocSlot(1) = JS_ObjectValue(store);
    for (int i = argc - 1; i >= 0; --i) {
        TypedValue* element = store->FindOrAllocSlot(i);
        // Each element is a counted copy, so a later change to an element does not reach the
        // caller's argument array.
        JsCopyInto(*element, args[i]);
        element->flags = JS_ATTR_SCRIPT;
    }
    // Only non-strict calls expose the function, with attributes that are set on the value because
    // the define routine reads them from its flags.
    if (!strict && function != nullptr) {
        TypedValue callee = JS_ObjectValue(function);
        callee.flags = JS_ATTR_METHOD;
        JS_DefineOwnProperty(object, "callee", callee, false);
    }
}

void JS_EmptyNative(TypedValue&, CInstance*, CInstance*, int, TypedValue*) {}

void JS_ReturnUndefined(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    TypedValue_Release(result);
    result = TypedValue_Undefined();
}

// ---- the property iterator --------------------------------------------------

JSPropertyIterator::~JSPropertyIterator() { delete prototypeIterator; }

namespace {

// Finds the first node at or after a bucket and records that bucket, so the walk can continue with
// the next one when the node's list ends. A null node means that the properties are used up.
void JsFirstNode(JSPropertyIterator& it, int fromBucket) {
    it.node = nullptr;
    CVariableList* list = it.object->properties;
    for (it.bucket = fromBucket; list != nullptr && it.bucket < VARIABLE_LIST_BUCKETS; ++it.bucket) {
        if (list->buckets[it.bucket] != nullptr) {
            it.node = list->buckets[it.bucket];
            return;
        }
    }
}

// One entry: the name (a new string or undefined) and the value it holds (not owned).
void JsIteratorStep(JSPropertyIterator& it, TypedValue& name, const TypedValue*& value) {
    // Runs as a small state machine: phase 0 is the numbered slots, 1 the elements, 2 the named
    // nodes and 3 the end. A step may yield no value, either for a slot never made or when it only
    // changes phase; the caller skips it and asks again.
    value = nullptr;
    QBObjectBase* object = it.object;
    switch (it.phase) {
        case 0: {
            if (it.index < object->slotCount) {
                value = JS_SlotIfMade(object, it.index);
                // Slot numbers and variable ids differ by a constant, so the id, and from it the
                // name, is found by adding VARIABLE_ID_FIRST_USER.
                TypedValue_SetString(name, Variable_NameById(nullptr, -1, it.index + VARIABLE_ID_FIRST_USER));
                ++it.index;
            }
            // Tested after the increment, so the phase changes together with the last slot. With
            // slotCount 5 the slots 2, 3 and 4 are given; the step for 4 leaves phase 1 and index
            // 0 behind.
            if (it.index >= object->slotCount) {
                it.phase = object->slotCount >= 2 ? 1 : 2;
                it.index = 0;
            }
            return;
        }
        case 1: {
            QBObjectBase* store = JS_ElementStore(object);
            // Compared with the store's present size at every step, since the loop body may change
            // the array between two names.
            if (store == nullptr || it.index >= store->slotCount) {
                it.phase = 2;
                return;
            }
            char text[16];
            std::snprintf(text, sizeof text, "%d", it.index);
            TypedValue_SetString(name, text);
            value = JS_SlotIfMade(store, it.index);
            if (++it.index >= store->slotCount) it.phase = 2;
            return;
        }
        case 2: {
            if (it.node == nullptr) {
                it.phase = 3;
                return;
            }
            TypedValue_Reset(name);
            name.Assign(it.node->key);
            value = &it.node->value;
            // The walk moves on before the entry is handed out, so what it remembers is the next
            // node and not the one just named. At the end of a bucket it goes on with the
            // following one.
            if (it.node->next != nullptr) it.node = it.node->next;
            else JsFirstNode(it, it.bucket + 1);
            if (it.node == nullptr) it.phase = 3;
            return;
        }
        default: return;
    }
}

// Tells whether a name leads to the same value from two objects. The kinds and the raw payloads
// are compared before either value is released; both lookups may run getters.
bool JsSameLookup(QBObjectBase* a, QBObjectBase* b, const char* name) {
    TypedValue x = JS_Unset(), y = JS_Unset();
    JS_GetProperty(a, x, name);
    JS_GetProperty(b, y, name);
    const bool same = x.Kind() == y.Kind() && x.i64 == y.i64;
    TypedValue_Release(x);
    TypedValue_Release(y);
    return same;
}

}  // namespace

// The iterator must be a constructed one, because its nested iterator is deleted first. All other
// settings return to their defaults, so walkPrototypes, includeInternal, start and depth have to
// be set after this call.
void JS_PropertyIterator_Init(JSPropertyIterator& it, QBObjectBase* object, uint32_t mask) {
    delete it.prototypeIterator;
    it = JSPropertyIterator{};
    it.object = object;
    it.mask = mask;
    const bool slotsMade = object->slots != nullptr || object->slotMap != nullptr;
    // Starts at the first phase that can have entries. Slots 0 and 1 are never listed, so the slot
    // phase begins at 2 and is skipped when there are no more than two slots or none was made.
    it.phase = (object->slotCount > 2 && slotsMade) ? 0 : JS_ElementStore(object) != nullptr ? 1 : 2;
    it.index = it.phase == 0 ? 2 : 0;
    if (object->properties != nullptr) object->properties->MakeDeferred();  // the walk reads the buckets
    JsFirstNode(it, 0);
}

bool JS_PropertyIterator_Next(JSPropertyIterator& it, TypedValue& name) {
    // An exception ends the walk, as the lookups made for a name can run script code.
    while (it.phase != 3 && !JS_ExceptionPending()) {
        TypedValue entry;
        TypedValue_Reset(entry);
        const TypedValue* value = nullptr;
        JsIteratorStep(it, entry, value);
        const char* text = TypedValue_StringText(entry);
        bool skip = value == nullptr || value->Kind() == VALUE_UNSET || text == nullptr;
        // Double-bracket names are the model's own hooks and links, which a script's loop must not
        // list unless includeInternal is set.
        if (!skip && !it.includeInternal && std::strlen(text) > 2 && text[0] == '[' && text[1] == '[') skip = true;
        // The filter applies only if bit 0 of the mask is set, and then one shared bit is enough.
        // With mask 1, a property with flags 5 is listed and one with flags 6 is skipped; a mask
        // of 0 lists both.
        if (!skip && (it.mask & 1u) != 0 && (value->flags & it.mask) == 0) skip = true;
        // On a prototype, a name hidden by a nearer object is left out. If the object has a = 1
        // and its prototype a = 2 and b = 3, the lookup of a gives 1 from the start and 2 from the
        // prototype, so only b is listed here.
        if (!skip && it.start != nullptr && !JsSameLookup(it.start, it.object, text)) skip = true;
        if (skip) {
            TypedValue_Free(entry);
            continue;
        }
        TypedValue_Release(name);
        // The string in entry moves to name without a new reference, so entry must not be freed on
        // this path.
        name = entry;
        return true;
    }
    if (!it.walkPrototypes || JS_ExceptionPending()) return false;
    if (it.prototypeIterator == nullptr) {
        QBObjectBase* prototype = JS_PrototypeOf(it.object);
        if (prototype == nullptr || it.depth >= JS_ChainLimit()) return false;
        // A chain that loops back to an object already walked ends there.
        QBObjectBase* walked = it.start != nullptr ? it.start : it.object;
        // The objects from the start of the walk down to this one are compared with the next
        // prototype. At depth 2 that is three objects: the start, its prototype and the prototype
        // after it.
        for (int32_t i = 0; i <= it.depth && walked != nullptr; ++i, walked = JS_PrototypeOf(walked))
            if (walked == prototype) return false;
        it.prototypeIterator = new JSPropertyIterator();
        JS_PropertyIterator_Init(*it.prototypeIterator, prototype, it.mask);
        it.prototypeIterator->walkPrototypes = true;
        it.prototypeIterator->includeInternal = it.includeInternal;
        // Every nested iterator keeps the object where the whole walk began, since hidden names
        // are judged from there and not from the level just above.
        it.prototypeIterator->start = it.start != nullptr ? it.start : it.object;
        it.prototypeIterator->depth = it.depth + 1;
    }
    // Each level owns the iterator of the next, so a name from deep in the chain is passed up
    // through all of them. When the nested walk ends, it is freed and walkPrototypes is cleared;
    // otherwise the next call would begin the prototypes again.
    if (JS_PropertyIterator_Next(*it.prototypeIterator, name)) return true;
    delete it.prototypeIterator;
    it.prototypeIterator = nullptr;
    it.walkPrototypes = false;  // the walk is over
    return false;
}
