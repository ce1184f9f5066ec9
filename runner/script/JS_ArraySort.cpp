// The Array.prototype methods that work on the element store itself:
// unshift, indexOf, lastIndexOf, sort and the callback methods.
//
// Script code that these methods call (comparison functions, callbacks,
// toString) may change the array while the method runs: the store is looked
// up again after every call and element values are copied before they are
// handed out, so a store that shrank or moved is never read through a stale
// pointer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/JS_Array.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Error.h"
#include "script/JS_Library.h"
#include "vm/JS_Operators.h"
#include "script/JS_Sort.h"

namespace {

void ArraySort_SetObject(TypedValue& result, QBObjectBase* object) {
    TypedValue_Release(result);
    result = JS_ObjectValue(object);
}

// The element at index as stored (unset when absent or past the end), copied.
TypedValue ArraySort_Element(QBObjectBase* array, int64_t index) {
    TypedValue value = JS_Unset();
    QBObjectBase* store = JS_ElementStore(array);
    if (store != nullptr && index >= 0 && index < store->slotCount) value.Assign(*store->FindOrAllocSlot(static_cast<int32_t>(index)));
    return value;
}

// ---- comparisons -----------------------------------------------------------

struct ArraySort_User {
    QBObjectBase* function;
    int operator()(const TypedValue& a, const TypedValue& b) const {
        TypedValue args[2] = {JS_Unset(), JS_Unset()};
        args[0].Assign(a);
        args[1].Assign(b);
        TypedValue answer = JS_Unset();
        const int status = JS_CallFunctionObject(JS_GlobalObject(), answer, function, 2, args);
        int order = 0;
        if (status == JS_THROWN || JS_ExceptionPending()) {
            order = JS_SORT_EXCEPTION;
        } else if (status != JS_DONE) {
            order = JS_SORT_NOT_CALLABLE;
        } else {
            TypedValue number = JS_Unset();
            const int converted = JS_ToNumber(number, answer);
            if (converted == JS_THROWN) {
                order = JS_SORT_EXCEPTION;
            } else {
                // 0.5 counts as equal: the answer is truncated first.
                const double x = std::isnan(number.real) ? 0.0 : std::trunc(number.real);
                order = x < 0 ? -1 : (x > 0 ? 1 : 0);
            }
            TypedValue_Free(number);
        }
        TypedValue_Free(answer);
        TypedValue_Free(args[0]);
        TypedValue_Free(args[1]);
        return order;
    }
};

// (A comparison runs with the global object as this: a script never runs without one.)

// A value with its text, for the default order where no text can change
// during the sort (each is made calling no game code, so nothing can change
// what it was made of): each is made once, not at every comparison, and an
// object's text once for every place that holds it; the comparisons and so
// the order are those of the plain sort. The texts live in a store of their
// own, which the values point into.
struct ArraySort_Keyed {
    TypedValue value;
    const char* text;
    bool undefinedValue;
};

int ArraySort_CompareKeyed(const ArraySort_Keyed& a, const ArraySort_Keyed& b) {
    if (a.undefinedValue || b.undefinedValue) return JS_SortCompareUndefined(a.undefinedValue, b.undefinedValue);
    return JS_SortCompareTexts(a.text, b.text);
}

// The texts of a keyed sort: the most bytes they may hold together (past it
// the sort converts at every comparison, holding two texts at a time).
constexpr size_t kSortTextsMostBytes = size_t(256) << 20;

// Keys every item, or none (false: an object's text would call a function, or
// the texts would pass their most); calls nothing. `texts` keeps the texts.
bool ArraySort_KeyAll(const std::vector<TypedValue>& items, std::vector<ArraySort_Keyed>& keyed,
                      std::deque<std::string>& texts) {
    std::unordered_map<const QBObjectBase*, const char*> objectTexts;
    size_t bytes = 0;
    keyed.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        ArraySort_Keyed& item = keyed[i];
        item.value = items[i];
        item.undefinedValue = item.value.Kind() == VALUE_UNDEFINED;
        item.text = "";
        if (item.undefinedValue) continue;
        if (JS_IsObject(item.value)) {
            if (const auto found = objectTexts.find(item.value.obj); found != objectTexts.end()) {
                item.text = found->second;
                continue;
            }
            TypedValue text = JS_Unset();
            if (!JS_Array_TextWithoutCalls(item.value.obj, text)) return false;
            const char* bytesOf = TypedValue_StringText(text);
            texts.emplace_back(bytesOf != nullptr ? bytesOf : "");
            TypedValue_Free(text);
        } else if (item.value.Kind() == VALUE_STRING) {
            // A text is its own key: the items hold it for the whole sort.
            const char* own = TypedValue_StringText(item.value);
            item.text = own != nullptr ? own : "";
            continue;
        } else {
            // A runner array's text may call its objects' toString: converted at each comparison.
            const uint32_t kind = item.value.Kind();
            if (kind != VALUE_REAL && kind != VALUE_BOOL && kind != VALUE_INT32 && kind != VALUE_INT64 &&
                kind != VALUE_PTR && kind != VALUE_NULL && kind != VALUE_UNSET && kind != VALUE_OBJECT)
                return false;  // (an object value here holds no object)
            texts.emplace_back();
            JS_ToStdString(texts.back(), item.value);
        }
        bytes += texts.back().size();
        if (bytes > kSortTextsMostBytes) return false;
        item.text = texts.back().c_str();
        if (JS_IsObject(item.value)) objectTexts.emplace(item.value.obj, item.text);
    }
    return true;
}

// ---- the callback methods ----------------------------------------------------

enum class ArrayWalk { Every, Some, ForEach, Map, Filter };

struct ArrayWalkMessages {
    const char* notCallable;
    const char* callFailed;
};

ArrayWalkMessages ArraySort_WalkMessages(ArrayWalk walk) {
    switch (walk) {
        case ArrayWalk::Every:
            return {"Could not call comparison function from Array.prototype.every",
                    "Type error occurred in function called by Array.prototype.every"};
        case ArrayWalk::Some:
            return {"Could not call comparison function from Array.prototype.some",
                    "Type error occurred in function called by Array.prototype.some"};
        case ArrayWalk::ForEach:
            return {"Could not call comparison function from Array.prototype.forEach",
                    "Type error occurred in function called by Array.prototype.forEach"};
        case ArrayWalk::Map:
            return {"Could not call comparison function from Array.prototype.map",
                    "Type error occurred in function called by Array.prototype.map"};
        case ArrayWalk::Filter:
            break;
    }
    return {"Could not call comparison function from Array.prototype.filter",
            "Type error occurred in function called by Array.prototype.filter"};
}

void ArraySort_Walk(ArrayWalk walk, TypedValue& result, QBObjectBase* array, int argc, TypedValue* args) {
    const ArrayWalkMessages messages = ArraySort_WalkMessages(walk);
    if (argc < 1 || !JS_IsCallable(args[0])) {
        JS_ThrowTypeError(messages.notCallable);
        return;
    }
    const int64_t length = JS_ElementCount(array);
    // Without an object thisArg the callback runs with the global object as
    // this, as a call without a this does (a script never runs without one).
    QBObjectBase* thisArg = argc > 1 && JS_IsObject(args[1]) ? args[1].obj : JS_GlobalObject();
    QBObjectBase* out = nullptr;
    if (walk == ArrayWalk::Map) out = JS_ArrayCreate(static_cast<int32_t>(length));
    if (walk == ArrayWalk::Filter) out = JS_ArrayCreate(0);
    for (int64_t k = 0; k < length; ++k) {
        TypedValue call[3] = {ArraySort_Element(array, k), TypedValue_FromReal(static_cast<double>(k)),
                              JS_ObjectValue(array)};
        if (call[0].Kind() == VALUE_UNSET) continue;
        TypedValue answer = JS_Unset();
        const int status = JS_CallValue(thisArg, answer, args[0], 3, call);
        if (status == JS_DONE && !JS_ExceptionPending()) {
            bool stop = false;
            switch (walk) {
                case ArrayWalk::Every: stop = !JS_ToBoolean(answer); break;
                case ArrayWalk::Some: stop = JS_ToBoolean(answer); break;
                case ArrayWalk::ForEach: break;
                case ArrayWalk::Map: {
                    char name[24];
                    std::snprintf(name, sizeof name, "%lld", static_cast<long long>(k));
                    JS_Array_Put(out, answer, name);
                    break;
                }
                case ArrayWalk::Filter:
                    if (JS_ToBoolean(answer)) JS_ElementStore_Set(JS_ElementStore(out), static_cast<uint32_t>(JS_ElementCount(out)), call[0]);
                    break;
            }
            TypedValue_Free(answer);
            TypedValue_Free(call[0]);
            if (JS_ExceptionPending()) return;
            if (stop) {
                TypedValue_Release(result);
                result = TypedValue_FromBool(walk == ArrayWalk::Some);
                return;
            }
            continue;
        }
        TypedValue_Free(answer);
        TypedValue_Free(call[0]);
        if (status != JS_THROWN && !JS_ExceptionPending()) JS_ThrowTypeError(messages.callFailed);
        return;
    }
    switch (walk) {
        case ArrayWalk::Every: TypedValue_Release(result); result = TypedValue_FromBool(true); break;
        case ArrayWalk::Some: TypedValue_Release(result); result = TypedValue_FromBool(false); break;
        case ArrayWalk::ForEach: TypedValue_Free(result); break;
        case ArrayWalk::Map:
        case ArrayWalk::Filter: ArraySort_SetObject(result, out); break;
    }
}

void ArraySort_Reduce(bool right, TypedValue& result, QBObjectBase* array, int argc, TypedValue* args) {
    const char* notCallable = right ? "Could not call comparison function from Array.prototype.reduceRight"
                                    : "Could not call comparison function from Array.prototype.reduce";
    const char* callFailed = right ? "Type error occurred in function called by Array.prototype.reduceRight"
                                   : "Type error occurred in function called by Array.prototype.reduce";
    if (argc < 1 || !JS_IsCallable(args[0])) {
        JS_ThrowTypeError(notCallable);
        return;
    }
    const int64_t count = JS_ElementCount(array);
    const int64_t step = right ? -1 : 1;
    int64_t k = right ? count - 1 : 0;
    TypedValue accumulator = JS_Unset();
    if (argc > 1) {
        accumulator.Assign(args[1]);
    } else {
        // The first element as stored, absent or not; an empty array gives an absent value.
        accumulator = ArraySort_Element(array, k);
        k += step;
    }
    for (; k >= 0 && k < count; k += step) {
        TypedValue call[4] = {accumulator, ArraySort_Element(array, k), TypedValue_FromReal(static_cast<double>(k)),
                              JS_ObjectValue(array)};
        if (call[1].Kind() == VALUE_UNSET) continue;
        TypedValue answer = JS_Unset();
        const int status = JS_CallValue(JS_GlobalObject(), answer, args[0], 4, call);
        TypedValue_Free(call[1]);
        if (status != JS_DONE || JS_ExceptionPending()) {
            TypedValue_Free(answer);
            TypedValue_Free(accumulator);
            if (status != JS_THROWN && !JS_ExceptionPending()) JS_ThrowTypeError(callFailed);
            return;
        }
        TypedValue_Free(accumulator);
        accumulator = answer;
    }
    TypedValue_Release(result);
    result = accumulator;
}

}  // namespace

int JS_SortCompareDefault(const TypedValue& a, const TypedValue& b) {
    const bool undefinedA = a.Kind() == VALUE_UNDEFINED;
    const bool undefinedB = b.Kind() == VALUE_UNDEFINED;
    if (undefinedA || undefinedB) return JS_SortCompareUndefined(undefinedA, undefinedB);
    std::string ta, tb;
    int status = JS_ToStdString(ta, a);
    if (status == JS_DONE) status = JS_ToStdString(tb, b);
    if (status == JS_THROWN) return JS_SORT_EXCEPTION;
    if (status != JS_DONE) return JS_SORT_NOT_CALLABLE;
    return JS_SortCompareTexts(ta.c_str(), tb.c_str());
}

void JS_Array_unshift(TypedValue& result, CInstance* self, CInstance*, int argc, TypedValue* args) {
    QBObjectBase* array = JS_This(self);
    QBObjectBase* store = JS_ElementStore(array);
    if (store == nullptr) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    const uint32_t count = static_cast<uint32_t>(store->slotCount);
    if (argc > 0) {
        const uint64_t total = static_cast<uint64_t>(count) + static_cast<uint64_t>(argc);
        if (total > JS_ARRAY_MAX_ELEMENTS) {
            JS_ThrowRangeError("Unable to resize array");
            return;
        }
        if (!JS_ElementStore_SetCount(store, static_cast<uint32_t>(total))) return;
        for (int64_t i = static_cast<int64_t>(count) - 1; i >= 0; --i) {
            store->slots[i + argc] = store->slots[i];  // moved whole: the reference moves with it
            store->slots[i] = JS_Unset();
        }
        for (int i = 0; i < argc; ++i) store->slots[i].Assign(args[i]);  // the items keep their flags
    }
    Builtin_SetReal(result, static_cast<double>(store->slotCount));
}

void JS_Array_indexOf(TypedValue& result, CInstance* self, CInstance*, int argc, TypedValue* args) {
    QBObjectBase* store = JS_ElementStore(JS_This(self));
    const int32_t count = store ? store->slotCount : 0;
    double found = -1;
    if (count > 0) {
        const TypedValue search = argc > 0 ? args[0] : TypedValue_Undefined();
        const uint32_t start = argc > 1 ? static_cast<uint32_t>(QBGetInt32(args, 1)) : 0;  // a negative start finds nothing
        if (search.Kind() == VALUE_REAL && store->slots != nullptr) {
            // A number is strictly equal only to a real of the same value (never NaN): compared in place.
            const double x = search.real;
            for (uint32_t i = start; i < static_cast<uint32_t>(count) && x == x; ++i) {
                const TypedValue& slot = store->slots[i];
                if (slot.Kind() == VALUE_REAL && slot.real == x) {
                    found = i;
                    break;
                }
            }
            Builtin_SetReal(result, found);
            return;
        }
        for (uint32_t i = start; i < static_cast<uint32_t>(count); ++i) {
            if (JS_StrictEquals(*store->FindOrAllocSlot(static_cast<int32_t>(i)), search)) {
                found = i;
                break;
            }
        }
    }
    Builtin_SetReal(result, found);
}

void JS_Array_lastIndexOf(TypedValue& result, CInstance* self, CInstance*, int argc, TypedValue* args) {
    QBObjectBase* store = JS_ElementStore(JS_This(self));
    const int32_t count = store ? store->slotCount : 0;
    double found = -1;
    if (count > 0) {
        const TypedValue search = argc > 0 ? args[0] : TypedValue_Undefined();
        int64_t start = count - 1;
        if (argc > 1) start = std::min<int64_t>(QBGetInt32(args, 1), count - 1);
        for (int64_t i = start; i >= 0; --i) {
            if (JS_StrictEquals(*store->FindOrAllocSlot(static_cast<int32_t>(i)), search)) {
                found = static_cast<double>(i);
                break;
            }
        }
    }
    Builtin_SetReal(result, found);
}

void JS_Array_sort(TypedValue& result, CInstance* self, CInstance*, int argc, TypedValue* args) {
    QBObjectBase* array = JS_This(self);
    if (argc > 0 && !JS_IsCallable(args[0])) {
        JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
        return;
    }
    QBObjectBase* store = JS_ElementStore(array);
    const int64_t count = store ? store->slotCount : 0;
    // The values are sorted in a copy (each holding its own reference), so
    // that script code run by the comparisons cannot pull the slots away
    // from under the sort; the copy then goes back into the store.
    std::vector<TypedValue> items(static_cast<size_t>(count), JS_Unset());
    for (int64_t i = 0; i < count; ++i) {
        items[static_cast<size_t>(i)].Assign(*store->FindOrAllocSlot(static_cast<int32_t>(i)));
    }
    int code = 0;
    if (argc > 0) {
        ArraySort_User compare{args[0].obj};
        code = JS_QuickSortItems(items.data(), 0, count - 1, compare);
    } else {
        // Numbers' and texts' keys call nothing; objects' are made where they call nothing.
        std::vector<ArraySort_Keyed> keyed;
        std::deque<std::string> texts;
        if (ArraySort_KeyAll(items, keyed, texts)) {
            auto compare = [](const ArraySort_Keyed& a, const ArraySort_Keyed& b) { return ArraySort_CompareKeyed(a, b); };
            code = JS_QuickSortItems(keyed.data(), 0, count - 1, compare);
            for (int64_t i = 0; i < count; ++i) items[static_cast<size_t>(i)] = keyed[static_cast<size_t>(i)].value;
        } else {
            auto compare = [](const TypedValue& a, const TypedValue& b) { return JS_SortCompareDefault(a, b); };
            code = JS_QuickSortItems(items.data(), 0, count - 1, compare);
        }
    }
    // Back into the store, as far as it still reaches; what the comparisons
    // may have written meanwhile is replaced.
    store = JS_ElementStore(array);
    const int64_t reach = store ? std::min<int64_t>(count, store->slotCount) : 0;
    for (int64_t i = 0; i < count; ++i) {
        TypedValue& item = items[static_cast<size_t>(i)];
        if (i < reach) {
            TypedValue& slot = *store->FindOrAllocSlot(static_cast<int32_t>(i));
            TypedValue_Release(slot);
            slot = item;  // the copy's reference moves into the slot
        } else {
            TypedValue_Free(item);
        }
    }
    if (code == JS_SORT_EXCEPTION) return;
    if (code == JS_SORT_NOT_CALLABLE) {
        JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
        return;
    }
    ArraySort_SetObject(result, array);
}

void JS_Array_every(TypedValue& result, CInstance* self, CInstance*, int argc, TypedValue* args) {
    ArraySort_Walk(ArrayWalk::Every, result, JS_This(self), argc, args);
}
void JS_Array_some(TypedValue& result, CInstance* self, CInstance*, int argc, TypedValue* args) {
    ArraySort_Walk(ArrayWalk::Some, result, JS_This(self), argc, args);
}
void JS_Array_forEach(TypedValue& result, CInstance* self, CInstance*, int argc, TypedValue* args) {
    ArraySort_Walk(ArrayWalk::ForEach, result, JS_This(self), argc, args);
}
void JS_Array_map(TypedValue& result, CInstance* self, CInstance*, int argc, TypedValue* args) {
    ArraySort_Walk(ArrayWalk::Map, result, JS_This(self), argc, args);
}
void JS_Array_filter(TypedValue& result, CInstance* self, CInstance*, int argc, TypedValue* args) {
    ArraySort_Walk(ArrayWalk::Filter, result, JS_This(self), argc, args);
}
void JS_Array_reduce(TypedValue& result, CInstance* self, CInstance*, int argc, TypedValue* args) {
    ArraySort_Reduce(false, result, JS_This(self), argc, args);
}
void JS_Array_reduceRight(TypedValue& result, CInstance* self, CInstance*, int argc, TypedValue* args) {
    ArraySort_Reduce(true, result, JS_This(self), argc, args);
}
