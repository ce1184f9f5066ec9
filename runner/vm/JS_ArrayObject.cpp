// Array objects of the script object model: their element stores, the
// "length" accessor every Array shares, element writes and [[Put]] and
// [[DefineOwnProperty]] on Arrays. The Array constructor and Array.prototype
// are the library's (script/JS_Array.h).
#include "vm/JS_ArrayObject.h"

#include <cmath>
#include <cstring>

#include "core/Common_Hash.h"
#include "core/MemoryManager.h"
#include "vm/JS_Error.h"
#include "vm/JS_Global.h"
#include "vm/JS_Operators.h"
#include "world/Variable_List.h"

QBObjectBase* g_ArrayLengthAccessor = nullptr;

namespace {

// Whether the object's own "[[Class]]" says "Array": 1 yes, 0 no, -1 it has
// no own "[[Class]]" (the caller then asks along the chain). Element writes
// ask at every write, so the name's hash is made once.
int ArrayLib_OwnClassIsArray(QBObjectBase* object) {
    static const int32_t kClassHash = static_cast<int32_t>(CRC32_String("[[Class]]"));
    if (object->properties == nullptr) return -1;
    for (SVariableNode* node = object->properties->buckets[kClassHash & (VARIABLE_LIST_BUCKETS - 1)]; node != nullptr;
         node = node->next) {
        if (node->hash != kClassHash || node->key.Kind() != VALUE_STRING) continue;
        const char* key = TypedValue_GetText(node->key);
        if (key == nullptr || std::strcmp(key, "[[Class]]") != 0) continue;
        const char* text = TypedValue_StringText(node->value);
        return text != nullptr && std::strcmp(text, "Array") == 0 ? 1 : 0;
    }
    return -1;
}

// The element store in slot 1, read in place (element writes read it at every write).
inline QBObjectBase* ArrayLib_Store(QBObjectBase* object) {
    if (object->slotCount < 2) return nullptr;
    const TypedValue* slot = object->slots != nullptr ? &object->slots[1]
                             : object->slotMap != nullptr ? object->slotMap->Find(1) : nullptr;
    return slot != nullptr && slot->Kind() == VALUE_OBJECT ? slot->obj : nullptr;
}

void ArrayLib_InitSlots(TypedValue* first, uint64_t count, uint32_t kind) {
    for (uint64_t i = 0; i < count; ++i) {
        first[i].i64 = 0;
        first[i].flags = 0;
        first[i].kind = kind;
    }
}

// Makes room for `capacity` elements in a dense slot array (a store made for
// no elements has none yet, or a slot map). False, with the RangeError
// thrown, when that many would not fit.
bool ArrayLib_Reserve(QBObjectBase* store, uint64_t capacity) {
    if (capacity <= store->capacity && store->slots != nullptr) return true;
    if (capacity > JS_ARRAY_MAX_ELEMENTS) {
        JS_ThrowRangeError("Unable to resize array");
        return false;
    }
    if (store->slots == nullptr) {
        auto* slots = static_cast<TypedValue*>(MEMORY_ALLOC(sizeof(TypedValue) * static_cast<size_t>(capacity)));
        ArrayLib_InitSlots(slots, capacity, VALUE_UNSET);
        // Carry over what a slot map held.
        if (store->slotMap != nullptr) {
            for (int32_t i = 0; i < store->slotMap->capacity; ++i) {
                const CSlotMapEntry& entry = store->slotMap->entries[i];
                if (entry.hash > 0 && entry.key >= 0 && static_cast<uint64_t>(entry.key) < capacity)
                    slots[entry.key].Assign(*entry.cell);
            }
            store->ReleaseSlotMap();
        }
        store->slots = slots;
    } else {
        const uint64_t old = store->capacity;
        store->slots = static_cast<TypedValue*>(MEMORY_GROW(store->slots, sizeof(TypedValue) * static_cast<size_t>(capacity)));
        ArrayLib_InitSlots(store->slots + old, capacity - old, VALUE_UNSET);
    }
    store->capacity = static_cast<uint32_t>(capacity);
    return true;
}

}  // namespace

// ---- element stores --------------------------------------------------------

bool JS_ElementStore_SetSlow(QBObjectBase* store, uint32_t index, TypedValue value) {
    if (store->slots == nullptr || index >= store->capacity) {
        uint64_t grown = static_cast<uint64_t>(store->capacity) * 3 / 2;
        if (grown <= index) grown = static_cast<uint64_t>(index) + 1;
        if (!ArrayLib_Reserve(store, grown)) return false;
    }
    if (index >= static_cast<uint32_t>(store->slotCount)) {
        for (uint32_t i = static_cast<uint32_t>(store->slotCount); i < index; ++i)
            if (store->slots[i].Kind() == VALUE_UNSET) store->slots[i].kind = VALUE_UNDEFINED;
        store->slotCount = static_cast<int32_t>(index + 1);
    }
    TypedValue& slot = store->slots[index];
    slot.Assign(value);
    // Elements written here are enumerable, as a script's own elements are.
    slot.flags = JS_ATTR_SCRIPT;
    return true;
}

bool JS_ElementStore_SetCount(QBObjectBase* store, uint32_t n) {
    const uint32_t count = static_cast<uint32_t>(store->slotCount);
    if (store->slots == nullptr && n == 0) {
        store->ReleaseSlotMap();
        store->slotCount = 0;
        return true;
    }
    if (store->slots == nullptr || n > store->capacity) {
        if (!ArrayLib_Reserve(store, n)) return false;
    }
    for (uint32_t i = n; i < store->capacity; ++i) {
        TypedValue_Release(store->slots[i]);
        ArrayLib_InitSlots(&store->slots[i], 1, VALUE_UNSET);
    }
    for (uint32_t i = count; i < n; ++i) ArrayLib_InitSlots(&store->slots[i], 1, VALUE_UNDEFINED);
    store->capacity = n;
    store->slotCount = static_cast<int32_t>(n);
    return true;
}

namespace {

// An element write that is not an element: the key value itself names a
// property of the holder (an Array's store, or any other object).
[[gnu::noinline]] void ArrayLib_SetAsProperty(QBObjectBase* holder, const TypedValue& key, const TypedValue& value) {
    if (holder->properties == nullptr) return;
    SVariableNode* node = holder->properties->FindByValue(key);
    if (node == nullptr) {
        node = CVariableList_NewValueNode(key);
        holder->properties->Link(node);
    }
    node->value.Assign(value);
}

// Every other element write: objects whose store is not linked back, keys
// that are not whole numbers in range.
[[gnu::noinline]] void ArrayLib_SetElementGeneral(QBObjectBase* target, const TypedValue& key, const TypedValue& value) {
    // A store that JS_ArrayCreate made links back to its Array (its scope
    // field, unused on stores): such an object is an Array without asking its
    // class, which element writes would otherwise do at every write.
    QBObjectBase* store = ArrayLib_Store(target);
    if (store == nullptr || store->scope != target) {
        const int own = ArrayLib_OwnClassIsArray(target);
        const bool isArray = own == 1 || (own < 0 && JS_ClassIs(target, "Array"));
        if (!isArray) store = nullptr;
    }
    if (store != nullptr && key.Kind() == VALUE_REAL && key.real >= 0) {
        if (key.real <= 4294967294.0) {
            const auto index = static_cast<uint32_t>(key.real);
            if (static_cast<double>(index) == key.real && JS_ElementStore_Set(store, index, value)) return;
        } else if (std::floor(key.real) == key.real) {
            JS_ThrowRangeError("Unable to resize array");
        }
    }
    ArrayLib_SetAsProperty(store != nullptr ? store : target, key, value);
}

}  // namespace

void JS_Array_SetElement(const TypedValue& object, const TypedValue& key, const TypedValue& value) {
    if (!JS_IsObject(object)) return;
    QBObjectBase* target = object.obj;
    // The common case inline, with the rest out of line so that this stays a
    // leaf: an Array whose store links back to it, a whole-number key.
    QBObjectBase* store = ArrayLib_Store(target);
    if (store != nullptr && store->scope == target && key.Kind() == VALUE_REAL && key.real >= 0 &&
        key.real <= 4294967294.0) {
        const auto index = static_cast<uint32_t>(key.real);
        if (static_cast<double>(index) == key.real) {
            if (!JS_ElementStore_Set(store, index, value)) ArrayLib_SetAsProperty(store, key, value);
            return;
        }
    }
    ArrayLib_SetElementGeneral(target, key, value);
}

int JS_Array_DefineOwnProperty(QBObjectBase* array, const char* name, const TypedValue& descriptor, bool throwFlag) {
    // A data descriptor for "length" sets the length; defined over the
    // accessor it would leave a number that no longer follows the elements.
    if (std::strcmp(name, "length") == 0 && JS_IsDataDescriptor(descriptor)) {
        TypedValue argument = descriptor;
        JS_Array_SetLength(argument, JS_AsSelf(array), nullptr, 1, &argument);
        return JS_ExceptionPending() ? 0 : 1;
    }
    int64_t index = 0;
    if (!JS_IsIndexName(name, &index)) return JS_Object_DefineOwnProperty(array, name, descriptor, throwFlag);
    if (index > 2147483647) index = 2147483647;
    JS_Array_SetElement(JS_ObjectValue(array), TypedValue_FromReal(static_cast<double>(index)), descriptor);
    return 1;
}

void JS_Array_Put(QBObjectBase* array, const TypedValue& value, const char* name) {
    // "length" is an accessor: a write goes to its setter, never over the accessor itself.
    if (std::strcmp(name, "length") == 0) {
        TypedValue argument = value;
        JS_Array_SetLength(argument, JS_AsSelf(array), nullptr, 1, &argument);
        return;
    }
    int64_t index = 0;
    if (JS_IsIndexName(name, &index)) {
        if (index > 2147483647) index = 2147483647;
        JS_Array_SetElement(JS_ObjectValue(array), TypedValue_FromReal(static_cast<double>(index)), value);
        return;
    }
    JS_DefineOwnProperty(array, name, value, false);
}

QBObjectBase* JS_ArrayCreate(int32_t count) {
    QBObjectBase* array = JS_NewObject();
    if (g_JSArrayPrototype != nullptr) array->AddObject("[[Prototype]]", g_JSArrayPrototype, JS_ATTR_FIXED);
    array->AddString("[[Class]]", "Array", JS_ATTR_FIXED);
    array->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    array->AddFunction("[[GetOwnProperty]]", reinterpret_cast<void*>(JS_Array_GetOwnProperty), JS_ATTR_FIXED);
    array->AddFunction("[[DefineOwnProperty]]", reinterpret_cast<void*>(JS_Array_DefineOwnProperty), JS_ATTR_FIXED);
    if (g_ArrayLengthAccessor == nullptr) g_ArrayLengthAccessor = JS_CreateNativeAccessor(JS_Array_GetLength, JS_Array_SetLength);
    array->AddObject("length", g_ArrayLengthAccessor, JS_ATTR_METHOD);
    JS_GiveOwnPrototype(array, JS_ATTR_FIXED);
    QBObjectBase* store = JS_NewElementStore(count < 0 ? 0 : count, true);
    store->scope = array;
    TypedValue* storeSlot = array->FindOrAllocSlot(1);
    *storeSlot = JS_ObjectValue(store);
    storeSlot->flags = JS_ATTR_FIXED;
    return array;
}

void JS_Array_GetLength(TypedValue& result, CInstance* self, CInstance*, int, TypedValue*) {
    QBObjectBase* array = JS_This(self);
    const bool isArray = array != nullptr && JS_ClassIs(array, "Array");
    Builtin_SetReal(result, isArray ? static_cast<double>(JS_ElementCount(array)) : 0.0);
    // The attributes of the "length" property come with its value, so that a
    // write sees a writable property and reaches the setter.
    result.flags = JS_ATTR_METHOD;
}

void JS_Array_SetLength(TypedValue&, CInstance* self, CInstance*, int argc, TypedValue* args) {
    QBObjectBase* array = JS_This(self);
    if (argc < 1 || array == nullptr || !JS_ClassIs(array, "Array")) return;
    QBObjectBase* store = JS_ElementStore(array);
    if (store == nullptr) return;
    JS_ElementStore_SetCount(store, QBGetUint32(args, 0));
}

