#include "data/DS_Value.h"

#include <cmath>
#include <cstring>

#include "data/DS_Tables.h"
#include "data/DS_Hooks.h"
#include "data/Data_Seams.h"

double g_DSEpsilon = 1e-08;

// A precision that is no number is taken as 0: with a NaN epsilon no two
// numbers would compare equal, not even a key and itself, so every add of a
// key already present would make another entry beside the earlier ones.
void DS_SetPrecision(double precision) { g_DSEpsilon = std::isnan(precision) ? 0.0 : std::fabs(precision); }

DataSeam g_DataSeam;


uint32_t ValueHash(const TypedValue& key) {
    double number = 0.0;
    switch (key.Kind()) {
        case VALUE_STRING:
            return CRC32_String(key.str ? key.str->text : nullptr);
        case VALUE_ARRAY:
        case VALUE_PTR:
        case VALUE_VEC3:
        case VALUE_OBJECT:
        case VALUE_VEC4:
        case VALUE_MATRIX:
        case VALUE_ACCESSOR: {
            uint8_t bytes[8];
            std::memcpy(bytes, &key.i64, 8);
            return CRC32_Bytes(bytes, 8);
        }
        case VALUE_UNDEFINED:
        case VALUE_UNSET:
            return 0;
        case VALUE_REAL:
        case VALUE_BOOL:
            number = key.real;
            break;
        case VALUE_INT32:
            number = static_cast<double>(key.i32);
            break;
        case VALUE_INT64:
            number = static_cast<double>(key.i64);
            break;
        default:
            // Null and iterator keys have no number: the conversion's runtime error.
            Error_RuntimeError("REAL argument incorrect type %d", static_cast<int>(key.Kind()));
            return 0;
    }
    uint64_t word;
    std::memcpy(&word, &number, 8);
    return CRC32_Word64(word);
}

void DS_CopyValue(TypedValue& slot, const TypedValue& source) {
    slot.kind = source.kind;
    slot.flags = source.flags;
    slot.i64 = 0;
    switch (source.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
            slot.real = source.real;
            break;
        case VALUE_STRING:
            slot.str = source.str;
            if (slot.str) ++slot.str->refCount;
            break;
        case VALUE_ARRAY:
            slot.arr = source.arr;
            if (slot.arr) {
                ++slot.arr->refCount;
                if (slot.arr->owner == nullptr) slot.arr->owner = &slot;
            }
            break;
        case VALUE_PTR:
            // The copy refers to the object without owning it, so that the
            // container and the value it came from never both delete it.
            slot.ptr = source.ptr;
            slot.flags &= ~VALUE_FLAG_OWNS_POINTER;
            break;
        case VALUE_OBJECT:
        case VALUE_ITERATOR:
            slot.i64 = source.i64;  // whole 64-bit payload
            break;
        case VALUE_INT32:
            slot.i32 = source.i32;
            break;
        case VALUE_INT64:
            slot.i64 = source.i64;
            break;
        default:
            break;  // kind and flags only
    }
}

void DS_ReleaseValue(TypedValue& slot) {
    // The release rule looks at the kind only; marks are removed first so
    // that a marked real is released as the real it is.
    slot.kind &= KIND_MASK;
    TypedValue_Release(slot);
    TypedValue_Reset(slot);
}

void DS_AssignValue(TypedValue& slot, const TypedValue& source) {
    if (&slot == &source) return;
    // A number holds no reference: the fields are stored one by one, as a
    // built-in's result is read right after (a whole-value copy through a
    // temporary made every read wait for the store).
    if (source.Kind() == VALUE_REAL || source.Kind() == VALUE_BOOL) {
        if (TypedValue_IsOwningKind(slot)) DS_ReleaseValue(slot);
        slot.real = source.real;
        slot.flags = source.flags;
        slot.kind = source.kind;
        return;
    }
    TypedValue copy;
    DS_CopyValue(copy, source);  // take the reference before the old value goes
    DS_ReleaseValue(slot);
    slot = copy;
    if (slot.Kind() == VALUE_ARRAY && slot.arr && slot.arr->owner == &copy) slot.arr->owner = &slot;
}

void DS_DestroyMarkedValue(TypedValue& slot) {
    if (DS_IsMarked(slot.kind)) {
        const double d = slot.real;
        const int64_t index = std::isnan(d) ? -1 : (d >= 2147483647.0 || d <= -2147483648.0 ? -1 : static_cast<int64_t>(d));
        if (slot.kind & DS_MARK_MAP)
            DS_DestroyMapByMark(static_cast<int32_t>(index));
        else
            DS_DestroyListByMark(static_cast<int32_t>(index));
    }
    slot.kind &= 0x0000ffffu;
    DS_ReleaseValue(slot);
}

void DS_MarkValue(const TypedValue& value, uint8_t* markBuffer, int32_t length) {
    g_DataSeam.markValue(value, markBuffer, length);
}
