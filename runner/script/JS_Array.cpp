// Array objects: element stores, "length", the constructor and the
// Array.prototype methods that work through property access.
#include "script/JS_Array.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/Common_Hash.h"
#include "core/MemoryManager.h"
#include "core/Text_Limit.h"
#include "core/Text_Make.h"
#include "core/TypedValue_Convert.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Error.h"
#include "script/JS_Library.h"
#include "vm/JS_Operators.h"
#include "world/Variable_List.h"

namespace {

// Decimal name of an element index.
struct ArrayLib_Name {
    char text[24];
    explicit ArrayLib_Name(uint64_t index) { std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(index)); }
    operator const char*() const { return text; }
};


void ArrayLib_SetResult(TypedValue& result, const std::string& text) { TypedValue_SetString(result, text.c_str()); }
void ArrayLib_SetObject(TypedValue& result, QBObjectBase* object) {
    TypedValue_Release(result);
    result = JS_ObjectValue(object);
}

// "length" of any object as the generic methods read it (QBGetUint32 of JS_Get).
// A method that walks every index refuses a length no Array can have (any
// object may claim 4294967295, a walk of hours), with a RangeError.
bool ArrayLib_Length(QBObjectBase* object, uint32_t* length, bool walks = true) {
    TypedValue value = JS_Unset();
    JS_Get(object, value, "length");
    if (JS_ExceptionPending()) {
        TypedValue_Free(value);
        return false;
    }
    *length = value.Kind() == VALUE_UNSET ? 0 : QBGetUint32(&value, 0);
    TypedValue_Free(value);
    if (walks && *length > JS_ARRAY_MAX_ELEMENTS) {
        JS_ThrowRangeError("Unable to resize array");
        return false;
    }
    return true;
}

void ArrayLib_PutLength(QBObjectBase* object, double length) {
    const TypedValue value = TypedValue_FromReal(length);
    JS_Put(object, value, "length", true);
}

bool ArrayLib_Present(QBObjectBase* object, uint64_t index) {
    TypedValue value = JS_Unset();
    JS_GetProperty(object, value, ArrayLib_Name(index));
    const bool present = value.Kind() != VALUE_UNSET;
    TypedValue_Free(value);
    return present;
}

void ArrayLib_DeleteIndex(QBObjectBase* object, uint64_t index) {
    TypedValue deleted = JS_Unset();
    JS_Delete(object, deleted, ArrayLib_Name(index), true);
    TypedValue_Free(deleted);
}

// The separator or element texts of join: status as JS_ToStdString.
enum class ArrayJoinKind { Join, LocaleString };

// The text of a join. The element texts come from conversions that may run
// script code, so their sizes are known only one by one: each is held as it
// comes (a text value shares its bytes, nothing is copied), and it and the
// separator before it are added to the size and asked of the bound. A join
// that would pass the bound stops there with the runtime error, having read
// no further element and made nothing of its text; one within it makes its
// text once, in a block of its size, when every piece is known.
class ArrayLib_JoinText {
public:
    ArrayLib_JoinText(const char* maker, std::string_view separator) : maker_(maker), separator_(separator) {}
    ~ArrayLib_JoinText() {
        for (Piece& piece : pieces_) TypedValue_Free(piece.text);
    }
    ArrayLib_JoinText(const ArrayLib_JoinText&) = delete;
    ArrayLib_JoinText& operator=(const ArrayLib_JoinText&) = delete;

    // The separator before the next piece; false past the bound.
    bool Separate() {
        const size_t total = Text_AddBytes(total_, separator_.size());
        if (!Text_Fits(total, maker_)) return false;
        total_ = total;
        separated_ = true;
        return true;
    }
    // An element's text (none for undefined and null), which the join takes;
    // false past the bound.
    bool Add(TypedValue& text) {
        const char* bytes = text.Kind() == VALUE_STRING ? TypedValue_StringText(text) : nullptr;
        const size_t length = bytes != nullptr ? std::strlen(bytes) : 0;
        const size_t total = Text_AddBytes(total_, length);
        if (!Text_Fits(total, maker_)) return false;
        total_ = total;
        if (length > 0 || separated_) {
            pieces_.push_back(Piece{text, static_cast<uint32_t>(length), separated_});
            text = JS_Unset();
        }
        separated_ = false;
        return true;
    }
    void Finish(TypedValue& result) {
        TypedValue made = TypedValue_Undefined();
        char* out = Text_MakeBlock(made, total_, maker_);
        if (out != nullptr) {
            for (const Piece& piece : pieces_) {
                if (piece.separated && !separator_.empty()) {
                    std::memcpy(out, separator_.data(), separator_.size());
                    out += separator_.size();
                }
                if (piece.length > 0) std::memcpy(out, TypedValue_StringText(piece.text), piece.length);
                out += piece.length;
            }
        }
        TypedValue_Release(result);
        result = made;
    }

private:
    struct Piece {
        TypedValue text;  // held until the text is made
        uint32_t length;  // its bytes up to its first zero (within the bound)
        bool separated;   // the separator comes before it
    };
    const char* maker_;
    std::string_view separator_;
    size_t total_ = 0;
    bool separated_ = false;  // a separator waits for the next piece
    std::vector<Piece> pieces_;
};

void ArrayLib_Join(TypedValue& result, QBObjectBase* self, const std::string& separator, ArrayJoinKind kind) {
    uint32_t length = 0;
    if (!ArrayLib_Length(self, &length)) return;
    ArrayLib_JoinText out(kind == ArrayJoinKind::Join ? "Array.prototype.join" : "Array.prototype.toLocaleString",
                          separator);
    bool previousAbsent = false;
    for (uint32_t k = 0; k < length; ++k) {
        TypedValue element = JS_Unset();
        JS_Get(self, element, ArrayLib_Name(k));
        if (JS_ExceptionPending()) {
            TypedValue_Free(element);
            return;
        }
        // An absent element appends nothing and leaves out the separator after it.
        if (element.Kind() == VALUE_UNSET) {
            previousAbsent = true;
            continue;
        }
        const bool separated = k > 0 && !previousAbsent;
        previousAbsent = false;
        if (separated && !out.Separate()) {
            TypedValue_Free(element);
            TypedValue_SetString(result, "");
            return;
        }
        // The element's text, held rather than copied.
        TypedValue text = JS_Unset();
        int status = JS_DONE;
        const uint32_t elementKind = element.Kind();
        if (elementKind == VALUE_UNDEFINED || elementKind == VALUE_NULL) {
            // No text: only the separator before it.
        } else if (kind == ArrayJoinKind::Join) {
            status = JS_ToString(text, element);
            if (status == JS_FAILED) JS_ThrowTypeError("Array.join : toString on element caused exception");
        } else {
            TypedValue object = JS_Unset();
            status = F_JS_ToObject(object, element);
            if (status == JS_FAILED) JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
            if (status == JS_DONE) {
                TypedValue function = JS_Unset();
                JS_Get(object.obj, function, "toLocaleString");
                if (JS_ExceptionPending()) status = JS_THROWN;
                else if (JS_IsCallable(function)) {
                    TypedValue answer = JS_Unset();
                    status = JS_CallFunctionObject(object.obj, answer, function.obj, 0, nullptr);
                    if (status == JS_DONE && JS_ToString(text, answer) != JS_DONE) TypedValue_Free(text);
                    TypedValue_Free(answer);
                }
                TypedValue_Free(function);
            }
            TypedValue_Free(object);
        }
        TypedValue_Free(element);
        const bool added = status != JS_DONE || out.Add(text);
        TypedValue_Free(text);
        if (status != JS_DONE) return;
        if (!added) {
            TypedValue_SetString(result, "");
            return;
        }
    }
    out.Finish(result);
}

// Start and end of slice and splice: negative counts from the length, then both stop at 0 and the length.
int64_t ArrayLib_Relative(int64_t position, int64_t length) {
    if (position < 0) return position + length < 0 ? 0 : position + length;
    return position > length ? length : position;
}

// Moves element `from` to `to` (or deletes `to` when `from` is absent). False when an exception is pending.
bool ArrayLib_Move(QBObjectBase* self, uint64_t from, uint64_t to) {
    if (ArrayLib_Present(self, from)) {
        TypedValue value = JS_Unset();
        JS_Get(self, value, ArrayLib_Name(from));
        if (!JS_ExceptionPending()) JS_Put(self, value, ArrayLib_Name(to), true);
        TypedValue_Free(value);
    } else {
        ArrayLib_DeleteIndex(self, to);
    }
    return !JS_ExceptionPending();
}

// ---- Array.prototype (generic methods) -------------------------------------

BUILTIN_DEFINITION(JS_Array_toString) {
    QBObjectBase* array = JS_This(self);
    TypedValue join = JS_Unset();
    JS_Get(array, join, "join");
    if (JS_ExceptionPending()) {
        TypedValue_Free(join);
        return;
    }
    if (JS_IsCallable(join)) {
        JS_CallFunctionObject(array, result, join.obj, 0, nullptr);
    } else {
        ArrayLib_SetResult(result, std::string("[object ") + JS_ClassOf(array) + "]");
    }
    TypedValue_Free(join);
}

BUILTIN_DEFINITION(JS_Array_toLocaleString) { ArrayLib_Join(result, JS_This(self), ",", ArrayJoinKind::LocaleString); }

BUILTIN_DEFINITION(JS_Array_join) {
    std::string separator = ",";
    if (argc > 0) {
        const int status = JS_ToStdString(separator, args[0]);
        if (status == JS_FAILED) JS_ThrowTypeError("Array.join : toString on seperator caused exception");
        if (status != JS_DONE) return;
    }
    ArrayLib_Join(result, JS_This(self), separator, ArrayJoinKind::Join);
}

BUILTIN_DEFINITION(JS_Array_concat) {
    QBObjectBase* out = JS_ArrayCreate(0);
    QBObjectBase* outStore = JS_ElementStore(out);
    uint64_t next = 0;
    auto add = [&](const TypedValue& item) -> bool {
        if (JS_IsObject(item) && JS_ClassIs(item.obj, "Array")) {
            QBObjectBase* store = JS_ElementStore(item.obj);
            const int32_t count = store ? store->slotCount : 0;
            for (int32_t i = 0; i < count; ++i) {
                const TypedValue& element = *store->FindOrAllocSlot(i);
                if (element.Kind() == VALUE_UNSET) continue;
                if (!JS_ElementStore_Set(outStore, static_cast<uint32_t>(next++), element)) return false;
            }
            return true;
        }
        TypedValue text = JS_Unset();
        const int status = JS_ToString(text, item);
        if (status == JS_FAILED) JS_ThrowTypeError("Array.concat : toString on element caused exception");
        const bool ok = status == JS_DONE && JS_ElementStore_Set(outStore, static_cast<uint32_t>(next++), text);
        TypedValue_Free(text);
        return ok;
    };
    if (!add(JS_ObjectValue(JS_This(self)))) return;
    for (int i = 0; i < argc; ++i)
        if (!add(args[i])) return;
    ArrayLib_SetObject(result, out);
}

BUILTIN_DEFINITION(JS_Array_pop) {
    QBObjectBase* array = JS_This(self);
    uint32_t length = 0;
    if (!ArrayLib_Length(array, &length, false)) return;
    if (length == 0) {
        TypedValue_Free(result);
        return;
    }
    JS_Get(array, result, ArrayLib_Name(length - 1));
    if (JS_ExceptionPending()) return;
    ArrayLib_DeleteIndex(array, length - 1);
    if (JS_ExceptionPending()) return;
    ArrayLib_PutLength(array, length - 1);
}

BUILTIN_DEFINITION(JS_Array_push) {
    QBObjectBase* array = JS_This(self);
    uint32_t length = 0;
    if (!ArrayLib_Length(array, &length, false)) return;
    uint64_t n = length;
    for (int i = 0; i < argc; ++i) {
        JS_Put(array, args[i], ArrayLib_Name(n++), true);
        if (JS_ExceptionPending()) return;
    }
    ArrayLib_PutLength(array, static_cast<double>(n));
    if (JS_ExceptionPending()) return;
    Builtin_SetReal(result, static_cast<double>(n));
}

BUILTIN_DEFINITION(JS_Array_reverse) {
    QBObjectBase* array = JS_This(self);
    uint32_t length = 0;
    if (!ArrayLib_Length(array, &length)) return;
    for (uint64_t lower = 0; lower < length / 2; ++lower) {
        const uint64_t upper = length - 1 - lower;
        const bool lowerPresent = ArrayLib_Present(array, lower);
        const bool upperPresent = ArrayLib_Present(array, upper);
        TypedValue lowerValue = JS_Unset(), upperValue = JS_Unset();
        if (lowerPresent) JS_Get(array, lowerValue, ArrayLib_Name(lower));
        if (upperPresent && !JS_ExceptionPending()) JS_Get(array, upperValue, ArrayLib_Name(upper));
        if (!JS_ExceptionPending()) {
            if (upperPresent) JS_Put(array, upperValue, ArrayLib_Name(lower), true);
            else if (lowerPresent) ArrayLib_DeleteIndex(array, lower);
        }
        if (!JS_ExceptionPending()) {
            if (lowerPresent) JS_Put(array, lowerValue, ArrayLib_Name(upper), true);
            else if (upperPresent) ArrayLib_DeleteIndex(array, upper);
        }
        TypedValue_Free(lowerValue);
        TypedValue_Free(upperValue);
        if (JS_ExceptionPending()) return;
    }
    ArrayLib_SetObject(result, array);
}

BUILTIN_DEFINITION(JS_Array_shift) {
    QBObjectBase* array = JS_This(self);
    uint32_t length = 0;
    if (!ArrayLib_Length(array, &length)) return;
    if (length == 0) {
        ArrayLib_PutLength(array, 0);
        TypedValue_Free(result);
        return;
    }
    JS_Get(array, result, "0");
    if (JS_ExceptionPending()) return;
    for (uint64_t k = 1; k < length; ++k)
        if (!ArrayLib_Move(array, k, k - 1)) return;
    ArrayLib_DeleteIndex(array, length - 1);
    if (JS_ExceptionPending()) return;
    ArrayLib_PutLength(array, length - 1);
}

BUILTIN_DEFINITION(JS_Array_slice) {
    QBObjectBase* array = JS_This(self);
    uint32_t length = 0;
    if (!ArrayLib_Length(array, &length)) return;
    const int64_t start = ArrayLib_Relative(argc > 0 ? QBGetInt32(args, 0) : 0, length);
    const int64_t end = ArrayLib_Relative(argc > 1 ? QBGetInt32(args, 1) : static_cast<int64_t>(length), length);
    QBObjectBase* out = JS_ArrayCreate(0);
    int64_t n = 0;
    for (int64_t k = start; k < end; ++k, ++n) {
        if (!ArrayLib_Present(array, static_cast<uint64_t>(k))) continue;
        TypedValue value = JS_Unset();
        JS_Get(array, value, ArrayLib_Name(static_cast<uint64_t>(k)));
        if (!JS_ExceptionPending()) JS_DefineOwnProperty(out, ArrayLib_Name(static_cast<uint64_t>(n)), value, false);
        TypedValue_Free(value);
        if (JS_ExceptionPending()) return;
    }
    ArrayLib_SetObject(result, out);
}

BUILTIN_DEFINITION(JS_Array_splice) {
    QBObjectBase* array = JS_This(self);
    uint32_t length = 0;
    if (!ArrayLib_Length(array, &length)) return;
    // Without a delete count nothing is deleted (the items, if any, are inserted).
    const int64_t start = ArrayLib_Relative(argc > 0 ? QBGetInt32(args, 0) : 0, length);
    int64_t deleteCount = argc > 1 ? QBGetInt32(args, 1) : 0;
    if (deleteCount < 0) deleteCount = 0;
    if (deleteCount > length - start) deleteCount = length - start;
    QBObjectBase* out = JS_ArrayCreate(0);
    for (int64_t k = 0; k < deleteCount; ++k) {
        const uint64_t from = static_cast<uint64_t>(start + k);
        if (!ArrayLib_Present(array, from)) continue;
        TypedValue value = JS_Unset();
        JS_Get(array, value, ArrayLib_Name(from));
        if (!JS_ExceptionPending()) JS_DefineOwnProperty(out, ArrayLib_Name(static_cast<uint64_t>(k)), value, false);
        TypedValue_Free(value);
        if (JS_ExceptionPending()) return;
    }
    const int64_t itemCount = argc > 2 ? argc - 2 : 0;
    if (itemCount < deleteCount) {
        for (int64_t k = start; k < length - deleteCount; ++k)
            if (!ArrayLib_Move(array, static_cast<uint64_t>(k + deleteCount), static_cast<uint64_t>(k + itemCount))) return;
        for (int64_t k = length; k > length - deleteCount + itemCount; --k) {
            ArrayLib_DeleteIndex(array, static_cast<uint64_t>(k - 1));
            if (JS_ExceptionPending()) return;
        }
    } else if (itemCount > deleteCount) {
        for (int64_t k = length - deleteCount; k > start; --k)
            if (!ArrayLib_Move(array, static_cast<uint64_t>(k + deleteCount - 1), static_cast<uint64_t>(k + itemCount - 1))) return;
    }
    for (int64_t i = 0; i < itemCount; ++i) {
        JS_Put(array, args[2 + i], ArrayLib_Name(static_cast<uint64_t>(start + i)), true);
        if (JS_ExceptionPending()) return;
    }
    ArrayLib_PutLength(array, static_cast<double>(length - deleteCount + itemCount));
    if (JS_ExceptionPending()) return;
    ArrayLib_SetObject(result, out);
}

BUILTIN_DEFINITION(JS_Array_isArray) {
    const bool isArray = argc > 0 && JS_IsObject(args[0]) && JS_ClassIs(args[0].obj, "Array");
    TypedValue_Release(result);
    result = TypedValue_FromBool(isArray);
}

// The number of elements a constructor argument asks for; false (RangeError thrown) when it is no count.
bool ArrayLib_CountArgument(TypedValue* args, uint64_t* count) {
    bool valid;
    if (args[0].Kind() == VALUE_REAL) {
        const double d = QBGetReal(args, 0);
        valid = d >= 0 && d <= 4294967295.0 && std::floor(d) == d;
        if (valid) *count = static_cast<uint64_t>(d);
    } else {
        const int64_t n = QBGetInt64(args, 0);
        valid = n >= 0 && n <= 4294967295LL;
        if (valid) *count = static_cast<uint64_t>(n);
    }
    if (!valid) {
        JS_ThrowRangeError("NoMessage");
        return false;
    }
    // A count that no store can hold is refused before anything is made.
    if (*count > JS_ARRAY_MAX_ELEMENTS) {
        JS_ThrowRangeError("Unable to resize array");
        return false;
    }
    return true;
}

}  // namespace

void JS_Array_Construct(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    QBObjectBase* array;
    const uint32_t kind = argc == 1 ? args[0].Kind() : VALUE_UNSET;
    if (argc == 1 && (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64)) {
        uint64_t count = 0;
        if (!ArrayLib_CountArgument(args, &count)) return;
        array = JS_ArrayCreate(static_cast<int32_t>(count));
    } else if (argc == 1) {
        array = JS_ArrayCreate(1);
        TypedValue* element = JS_ElementStore(array)->FindOrAllocSlot(0);
        element->Assign(args[0]);
        element->flags = JS_ATTR_SCRIPT;
    } else {
        array = JS_ArrayCreate(argc);
        QBObjectBase* store = JS_ElementStore(array);
        for (int i = 0; i < argc; ++i) {
            TypedValue* element = store->FindOrAllocSlot(i);
            element->Assign(args[i]);
            element->flags = JS_ATTR_SCRIPT;
        }
    }
    ArrayLib_SetObject(result, array);
}

void JS_SetupArray(QBObjectBase* global) {
    QBObjectBase* proto = JS_NewObject();
    proto->AddString("[[Class]]", "[[Array]]", JS_ATTR_FIXED);
    proto->AddObject("[[Prototype]]", g_JSObjectPrototype, JS_ATTR_FIXED);
    proto->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    struct Method { const char* name; JSNative native; int32_t length; };
    const Method methods[] = {
        {"toString", F_JS_Array_toString, 0}, {"toLocaleString", F_JS_Array_toLocaleString, 0},
        {"concat", F_JS_Array_concat, 1}, {"join", F_JS_Array_join, 0}, {"pop", F_JS_Array_pop, 0},
        {"push", F_JS_Array_push, 1}, {"reverse", F_JS_Array_reverse, 0}, {"shift", F_JS_Array_shift, 0},
        {"slice", F_JS_Array_slice, 2}, {"sort", JS_Array_sort, 1}, {"splice", F_JS_Array_splice, 2},
        {"unshift", JS_Array_unshift, 1}, {"indexOf", JS_Array_indexOf, 1},
        {"lastIndexOf", JS_Array_lastIndexOf, 1}, {"every", JS_Array_every, 1}, {"some", JS_Array_some, 1},
        {"forEach", JS_Array_forEach, 1}, {"map", JS_Array_map, 1}, {"filter", JS_Array_filter, 1},
        {"reduce", JS_Array_reduce, 1}, {"reduceRight", JS_Array_reduceRight, 1},
    };
    for (const Method& m : methods) JS_AddMethod(proto, m.name, m.native, m.length);
    g_JSArrayPrototype = proto;
    // The shared "length" accessor lives as long as the prototype.
    g_ArrayLengthAccessor = JS_CreateNativeAccessor(JS_Array_GetLength, JS_Array_SetLength);
    proto->AddObject("[[LengthAccessor]]", g_ArrayLengthAccessor, JS_ATTR_FIXED);

    QBObjectBase* ctor = JS_CreateNativeFunction(JS_Array_Construct, 0, false);
    JS_AddMethod(ctor, "isArray", F_JS_Array_isArray, 0, JS_ATTR_FIXED);
    ctor->AddFunction("[[Construct]]", reinterpret_cast<void*>(JS_Array_Construct), JS_ATTR_FIXED);
    JS_SetPrototypeSlot(ctor, proto, JS_ATTR_FIXED);
    proto->AddObject("constructor", ctor, JS_ATTR_FIXED);
    global->AddObject("Array", ctor, JS_ATTR_FIXED);
}
