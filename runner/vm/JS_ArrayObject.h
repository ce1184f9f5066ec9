// Array objects of the script object model: their element stores, the
// "length" accessor every Array shares, element writes, and [[Put]] and
// [[DefineOwnProperty]] on Arrays. The Array constructor and Array.prototype
// are the library's (script/JS_Array.h).
#pragma once

#include <cstdint>

#include "vm/JS_Object.h"

// A new Array object of `count` unset elements.
QBObjectBase* JS_ArrayCreate(int32_t count);
// [[Put]] on an Array: "length" goes to its setter, an all-digit name writes
// its element, any other name is defined as an ordinary property.
void JS_Array_Put(QBObjectBase* array, const TypedValue& value, const char* name);

// The "length" accessor every Array shares: the same two natives serve every
// array, so one record (kept alive by Array.prototype) stands for all.
extern QBObjectBase* g_ArrayLengthAccessor;

// The most elements a store may hold: 16 bytes each must stay below 4 GiB.
constexpr uint64_t JS_ARRAY_MAX_ELEMENTS = 0xFFFFFFFFull / sizeof(TypedValue);

// Writes element `index` of an Array's element store (attributes 7), growing
// the store by half again as needed; the elements between the old end and
// the index become undefined. False, with the RangeError "Unable to resize
// array" thrown, when the store cannot grow that far.
// The value comes by value (two registers), so that a caller's temporary
// never has to live in memory for the fast path below.
bool JS_ElementStore_SetSlow(QBObjectBase* store, uint32_t index, TypedValue value);
// The common write (within the slots, at or before the end, neither value
// holding a counted reference) is done here; the rest by the slow path.
inline bool JS_ElementStore_Set(QBObjectBase* store, uint32_t index, const TypedValue& value) {
    const TypedValue v = value;
    if (!TypedValue_IsOwningKind(v)) {
        TypedValue* slots = store->slots;
        const auto count = static_cast<uint32_t>(store->slotCount);
        // Slots past the count hold no reference (they are unset), so an
        // append needs no look at the slot it fills.
        if (index == count && index < store->capacity && slots != nullptr) {
            TypedValue& slot = slots[index];
            slot.i64 = v.i64;
            slot.flags = JS_ATTR_SCRIPT;
            slot.kind = v.kind;
            store->slotCount = static_cast<int32_t>(count + 1);
            return true;
        }
        if (index < count && slots != nullptr && !TypedValue_IsOwningKind(slots[index])) {
            TypedValue& slot = slots[index];
            slot.i64 = v.i64;
            slot.flags = JS_ATTR_SCRIPT;
            slot.kind = v.kind;
            return true;
        }
    }
    return JS_ElementStore_SetSlow(store, index, v);
}
// Sets the element count to n: elements past it are released, new ones read
// undefined. False, with the RangeError thrown, when n is too many.
bool JS_ElementStore_SetCount(QBObjectBase* store, uint32_t n);

// An element write by value: an Array and a whole number of 0 or more write
// the element; anything else (and a write that failed) stores the value
// under the key value itself as a property of the store (Array) or object.
void JS_Array_SetElement(const TypedValue& object, const TypedValue& key, const TypedValue& value);
// [[DefineOwnProperty]] of Arrays: an all-digit name writes its element (the
// descriptor's value; its attributes are not used) and answers 1; other names
// go to the ordinary definition.
int JS_Array_DefineOwnProperty(QBObjectBase* array, const char* name, const TypedValue& descriptor, bool throwFlag);

// The "length" accessor's natives.
void JS_Array_GetLength(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_Array_SetLength(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
