// Values to numbers and pointers.
#include "core/TypedValue_Convert.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/Error.h"
#include "core/NumberParse.h"

int32_t Real_ToInt32(double d) {
    // NaN fails both tests and falls to the smallest value.
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    return std::numeric_limits<int32_t>::min();
}

int64_t Real_ToInt64(double d) {
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
    return std::numeric_limits<int64_t>::min();
}

float Real_ToFloat(double d) {
    if (!(std::fabs(d) > static_cast<double>(FLT_MAX))) return static_cast<float>(d);  // in range, or NaN
    // Beyond the float range the conversion is undefined in C++; IEEE rounding
    // to nearest gives the largest float up to half a unit past it (the tie
    // goes to even, which is infinity), infinity beyond.
    const double halfUnit = std::ldexp(1.0, 103);
    const float limit = std::fabs(d) < static_cast<double>(FLT_MAX) + halfUnit ? FLT_MAX : HUGE_VALF;
    return d > 0 ? limit : -limit;
}

namespace {

const char* StringOf(const TypedValue& v) { return v.str ? v.str->text : nullptr; }

// The array element 0 of `array` holds when it is an array, else null (no
// element 0, or one that is no array): one step of the walk below.
const RefArray* NextArrayDown(const RefArray* array) {
    if (array == nullptr || array->rowCount < 1 || array->rows[0].length < 1) return nullptr;
    const TypedValue& first = array->rows[0].items[0];
    return first.Kind() == VALUE_ARRAY ? first.arr : nullptr;
}

// Whether following element 0 down from `array` comes back to an array passed
// already (an array that holds itself, directly or through others). Such a chain
// ends in no element, and the walk below would never end.
bool FirstElementsCycle(const RefArray* array) {
    const RefArray* slow = array;
    const RefArray* fast = array;
    for (;;) {
        fast = NextArrayDown(NextArrayDown(fast));
        if (fast == nullptr) return false;
        slow = NextArrayDown(slow);
        if (slow == fast) return true;
    }
}

// Element 0 of an array value, followed down through nested arrays to the
// first element that is no array. A read: nothing is copied or grown, so the
// game's arrays stay as they are however many values share them. An array with
// no element 0 (empty, or no record) reads as the real 0, the element a write
// would have made there; one whose element 0 leads back to itself as no number.
// A loop, not recursion: any depth.
const TypedValue& FirstElement(const TypedValue& value) {
    static const TypedValue kNoElement = TypedValue_Undefined();
    static const TypedValue kZero = TypedValue_FromReal(0.0);
    if (FirstElementsCycle(value.arr)) return kNoElement;
    const TypedValue* v = &value;
    while (v->Kind() == VALUE_ARRAY) {
        const RefArray* array = v->arr;
        if (array == nullptr || array->rowCount < 1 || array->rows[0].length < 1) return kZero;
        v = &array->rows[0].items[0];
    }
    return *v;
}

}  // namespace

double TypedValue_ToReal(const TypedValue& value) {
    switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return value.real;
        case VALUE_STRING: return Text_ReadReal(StringOf(value));
        case VALUE_ARRAY: return TypedValue_ToReal(FirstElement(value));
        case VALUE_UNDEFINED: return 0.0;
        case VALUE_INT32: return value.i32;
        case VALUE_INT64: return static_cast<double>(value.i64);
        case VALUE_UNSET: Error_RuntimeError("REAL argument is unset"); return 0.0;
        default: Error_RuntimeError("REAL argument incorrect type %d", static_cast<int>(value.Kind())); return 0.0;
    }
}

int32_t TypedValue_ToInt32(const TypedValue& value) {
    switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return Real_ToInt32(value.real);
        case VALUE_STRING: return Text_ReadInt32(StringOf(value));
        case VALUE_ARRAY: return TypedValue_ToInt32(FirstElement(value));
        case VALUE_UNDEFINED: return 0;
        case VALUE_INT32: return value.i32;
        case VALUE_INT64: return static_cast<int32_t>(static_cast<uint32_t>(value.i64));
        case VALUE_PTR: return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value.ptr)));
        case VALUE_UNSET: Error_RuntimeError("I32 argument is unset"); return 0;
        default: Error_RuntimeError("I32 argument incorrect type %d", static_cast<int>(value.Kind())); return 0;
    }
}

int64_t TypedValue_ToInt64(const TypedValue& value) {
    switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return Real_ToInt64(value.real);
        case VALUE_STRING: return Text_ReadInt64(StringOf(value));
        case VALUE_ARRAY: return TypedValue_ToInt64(FirstElement(value));
        case VALUE_UNDEFINED: return 0;
        case VALUE_INT32: return value.i32;
        case VALUE_INT64: return value.i64;
        case VALUE_PTR: return static_cast<int64_t>(reinterpret_cast<intptr_t>(value.ptr));
        case VALUE_UNSET: Error_RuntimeError("I64 argument is unset"); return 0;
        default: Error_RuntimeError("I64 argument incorrect type %d", static_cast<int>(value.Kind())); return 0;
    }
}

void* TypedValue_ToPtr(const TypedValue& value) {
    auto fromInt = [](int64_t i) { return reinterpret_cast<void*>(static_cast<intptr_t>(i)); };
    switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return fromInt(Real_ToInt64(value.real));
        case VALUE_STRING: return fromInt(Text_ReadHex64(StringOf(value)));
        case VALUE_ARRAY: return TypedValue_ToPtr(FirstElement(value));
        case VALUE_UNDEFINED: return nullptr;
        case VALUE_INT32: return fromInt(value.i32);
        case VALUE_INT64: return fromInt(value.i64);
        case VALUE_PTR: return value.ptr;
        case VALUE_UNSET: Error_RuntimeError("PTR argument is unset"); return nullptr;
        default: Error_RuntimeError("PTR argument incorrect type %d", static_cast<int>(value.Kind())); return nullptr;
    }
}
