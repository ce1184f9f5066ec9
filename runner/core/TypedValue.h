// The value of every variable, argument, result and container cell.
//
// A value is 16 bytes: a 64-bit payload, a flags word and a kind word whose
// low 24 bits give the kind. Strings and arrays are shared by reference count;
// arrays are copied on write unless the writer owns the record or is its only
// holder. Pointers are kept whole in the 64-bit payload (64-bit target).
#pragma once

#include <cstddef>
#include <cstdint>

struct RefString;
struct RefArray;
class QBObjectBase;

enum ValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_MATRIX = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_UNSET = 0x00ffffff,
};

constexpr uint32_t KIND_MASK = 0x00ffffff;
// Flag bit 3: a pointer value owns the object it points to.
constexpr uint32_t VALUE_FLAG_OWNS_POINTER = 8;
// The array index that stands for "no index": the whole value.
constexpr int32_t ARRAY_INDEX_NO_INDEX = static_cast<int32_t>(0x80000000u);
// Elements per array row: flat index i is row i / 32000, column i % 32000.
constexpr int32_t ARRAY_ROW_LENGTH = 32000;

// Something a pointer value may own: destroyed through its virtual destructor
// when a value with VALUE_FLAG_OWNS_POINTER is released.
class IOwnedObject {
public:
    virtual ~IOwnedObject() = default;
};

struct TypedValue {
    union {
        double real;
        int32_t i32;
        int64_t i64;
        RefString* str;
        RefArray* arr;
        void* ptr;
        QBObjectBase* obj;
    };
    uint32_t flags;
    uint32_t kind;

    uint32_t Kind() const { return kind & KIND_MASK; }

    // The copy rule: releases this value when it owns storage, then takes the
    // source's kind, flags and payload (strings and arrays gain a reference;
    // an array without owner gets this value as owner).
    TypedValue& Assign(const TypedValue& source);

    // Operators of compiled code that work in place (ValueOperators.cpp).
    void AddAssign(const TypedValue& right);
    void PostIncrement(TypedValue& result);
    void PostDecrement(TypedValue& result);
    // The element a[index] for reading, or nullptr after a reported error
    // (see ValueOperators.h for what callers receive then).
    TypedValue* ArrayRead(int32_t index);
};
static_assert(sizeof(TypedValue) == 16, "a value is 16 bytes");

// True for kinds 1 to 4: a value of such a kind is released before it is overwritten.
inline bool TypedValue_IsOwningKind(const TypedValue& v) { return ((v.kind - 1) & KIND_MASK) < 4; }

// Makers for values that hold nothing yet (no release).
inline void TypedValue_Reset(TypedValue& v) { v.i64 = 0; v.flags = 0; v.kind = VALUE_UNDEFINED; }
inline TypedValue TypedValue_FromReal(double d) { TypedValue v; v.real = d; v.flags = 0; v.kind = VALUE_REAL; return v; }
inline TypedValue TypedValue_FromInt32(int32_t i) { TypedValue v; v.i64 = 0; v.i32 = i; v.flags = 0; v.kind = VALUE_INT32; return v; }
inline TypedValue TypedValue_FromInt64(int64_t i) { TypedValue v; v.i64 = i; v.flags = 0; v.kind = VALUE_INT64; return v; }
inline TypedValue TypedValue_FromBool(bool b) { TypedValue v; v.real = b ? 1.0 : 0.0; v.flags = 0; v.kind = VALUE_BOOL; return v; }
inline TypedValue TypedValue_FromPtr(void* p) { TypedValue v; v.ptr = p; v.flags = 0; v.kind = VALUE_PTR; return v; }
inline TypedValue TypedValue_Undefined() { TypedValue v; TypedValue_Reset(v); return v; }

// The release rule. Kind and flags stay; callers reset where needed.
void TypedValue_Release(TypedValue& value);
// Release then reset to undefined.
inline void TypedValue_Free(TypedValue& value) { TypedValue_Release(value); TypedValue_Reset(value); }
// Release then hold the real d (a null value is left alone).
inline void TypedValue_SetReal(TypedValue* value, double d) {
    if (value == nullptr) return;
    if (TypedValue_IsOwningKind(*value)) TypedValue_Release(*value);
    *value = TypedValue_FromReal(d);
}
inline void TypedValue_SetReal(TypedValue& value, double d) { TypedValue_SetReal(&value, d); }

// ---- Strings -------------------------------------------------------------

// The holder is an ordinary heap object; its text is a memory-manager block it owns.
struct RefString {
    char* text;       // memory-manager block, NUL-terminated UTF-8, or nullptr
    int32_t refCount;
    int32_t length;   // bytes without the terminator

    // Both keep the bound of core/Text_Limit.h: past it, the runtime error and the empty text.
    void Init(const char* t);
    // A text block of n + 1 bytes, its terminator written; the caller writes the n bytes before it.
    // False (the holder holding the empty text) when n is past the bound: nothing may be written then.
    bool InitWithLength(size_t n);
    void DecRef();
    const char* Get() const { return text; }
};

// Drops one reference of a holder that may be nullptr; returns nullptr.
RefString* RefString_Release(RefString* holder);

bool TypedValue_SetString(TypedValue& value, const char* text);
TypedValue* TypedValue_MakeString(TypedValue& value, const char* text);
void TypedValue_SetRefString(TypedValue& value, RefString* holder);
// The text of a string value; nullptr for a string with no holder.
inline const char* TypedValue_GetText(const TypedValue& v) { return v.str ? v.str->text : nullptr; }
// The text of a string value; nullptr for other kinds or a value without holder.
inline const char* TypedValue_StringText(const TypedValue& v) {
    return v.Kind() == VALUE_STRING && v.str ? v.str->text : nullptr;
}

// A new memory-manager text holding a followed by b (nullptr when both are nullptr).
char* String_Concat(const char* a, const char* b);

// ---- Arrays --------------------------------------------------------------

// A row's length is exact: every reader walks items[0 .. length). The block
// behind items may hold more; capacity, when not 0, is how many elements it
// holds, all usable. Those past the length hold anything and are never read:
// whoever moves the length past them writes them first (the core writes the
// real 0 over the elements a store skips). Code that makes a row's block
// itself leaves capacity 0 ("ask the memory manager").
struct RefArrayRow {
    int32_t length;
    TypedValue* items;
    int32_t capacity = 0;
};

struct RefArray {
    int32_t refCount;
    // The script-object collector's generation when it last reached this record (0: never), so
    // that a collection walks each record once, an array that holds itself included. It sits in
    // what was the padding before `rows`: the record keeps its size.
    uint32_t markGeneration;
    RefArrayRow* rows;
    const void* owner;    // identity of the owning value; never read through
    // Counter value of the last text conversion that printed this record
    // (64 bits so that a long run never wraps it).
    uint64_t visitStamp;
    int32_t rowCount;     // exact, as row lengths are
    int32_t rowCapacity : 30 = 0;  // rows the rows block holds (0: ask the memory manager); those past rowCount are empty
    // What the script-object collector learnt of the elements, so that a step
    // need not walk a game's tables of numbers and names again. 0 is always
    // safe (it only means "walk me"), and every new or copied record starts so.
    // plainOnly 1: the last walk found no array, object or accessor among the
    // elements, and none was stored since (every store of one clears it).
    uint32_t plainOnly : 1 = 0;
    // deepPlain 1: at the collection of `markGeneration`, every array element
    // led only to such records (to any depth) and no element was an object or
    // accessor. It holds while no array, object or accessor has been stored in
    // any record since then (RefArray_DeepPlainSince).
    uint32_t deepPlain : 1 = 0;
};
static_assert(sizeof(RefArray) == 40, "the collector's mark lives in padding: the record keeps its size");

// True for the kinds through which an element can reach a script object.
inline bool TypedValue_CanReachObject(const TypedValue& v) {
    const uint32_t kind = v.Kind();
    return kind == VALUE_ARRAY || kind == VALUE_OBJECT || kind == VALUE_ACCESSOR;
}
// Set by every store of an array, object or accessor into a record.
extern bool g_ArrayReachingStored;
// Every store of an element passes here with the value stored.
inline void RefArray_NoteStored(RefArray* record, const TypedValue& stored) {
    if (TypedValue_CanReachObject(stored)) {
        record->plainOnly = 0;
        g_ArrayReachingStored = true;
    }
}
// Called as a collection of generation `generation` starts; answers the
// first generation whose deepPlain marks still hold.
uint32_t RefArray_DeepPlainSince(uint32_t generation);

struct ArrayIndexErrorRecord {
    bool failed;
    int32_t row;
    int32_t column;
    int32_t rowCount;
    int32_t rowLength;
};
extern ArrayIndexErrorRecord ArrayIndexError;

// Splits a flat index into row and column (truncating division).
inline void ArrayIndex_Split(int32_t index, int32_t& row, int32_t& column) {
    row = index / ARRAY_ROW_LENGTH;
    column = index - row * ARRAY_ROW_LENGTH;
}

RefArray* RefArray_Create(const void* owner);
RefArray* RefArray_Copy(RefArray* record, const void* owner);
// Array records made and not yet freed. The records come from the memory
// manager's pools, which stay reachable to the end, so no leak check sees one
// that is never freed: the shut-down can report this count instead.
int64_t RefArray_LiveCount();
// Counts a record given back to the memory manager (every place that frees one calls it).
void RefArray_CountFreed();

bool TypedValue_GetIndexed(TypedValue& result, TypedValue& value, int32_t index);
void TypedValue_SetIndexed(TypedValue& slot, const TypedValue& value, int32_t index);
void TypedValue_SetArrayElement(TypedValue& slot, const TypedValue& value, int32_t index);
// The writable element for an indexed store; nullptr for a negative row or
// column (callers must then store nothing).
TypedValue* TypedValue_ArrayElementForWrite(TypedValue& value, int32_t index);
