// Copy and release of values, string holders and copy-on-write array records.
//
// Arrays nest to any depth a game builds (node = [value, node] a million
// times), and no walk of the core over them takes machine stack per level,
// each working at any depth that fits in memory: the release here frees the
// records a dead one held last in a loop; the text (TypedValue_Text.cpp)
// keeps its own stack of the arrays it is in; the number read
// (TypedValue_Convert.cpp) follows element 0 down in a loop. A copy
// (RefArray_Copy, copy on write) takes one level and shares the rest, and
// comparisons and hashes take an array by its identity: they walk nothing
// below it.
#include "core/Common_Text.h"
#include "core/TypedValue.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/RefArray_Cycles.h"
#include "core/Text_Limit.h"
#include "core/Watch_Output.h"

namespace {

// Relaxed: the count is read only at the end, after every thread that could make a value is gone.
std::atomic<int64_t> g_RefArrayLive{0};

}  // namespace

int64_t RefArray_LiveCount() { return g_RefArrayLive.load(std::memory_order_relaxed); }
void RefArray_CountFreed() { g_RefArrayLive.fetch_sub(1, std::memory_order_relaxed); }

namespace {

// Frees a record no value holds any more, and every record its elements held
// last. Works at any depth without recursion: an element array whose count
// falls to zero here waits in a list linked through its owner field (nobody's
// once the count is 0, and never read through) and is freed by this same loop,
// so releasing a list nested a million deep takes no more machine stack than
// a flat one. Elements of other kinds are released as they are met.
void FreeArrayRecord(RefArray* record) {
    RefArray* waiting = nullptr;
    for (;;) {
        for (int32_t r = 0; r < record->rowCount; ++r) {
            RefArrayRow& row = record->rows[r];
            for (int32_t c = 0; c < row.length; ++c) {
                TypedValue& item = row.items[c];
                if (!TypedValue_IsOwningKind(item)) continue;
                if (item.Kind() == VALUE_ARRAY) {
                    RefArray* inner = item.arr;
                    if (inner == nullptr) continue;
                    if (--inner->refCount <= 0) {
                        inner->owner = waiting;
                        waiting = inner;
                    } else {
                        if (inner->owner == &item) inner->owner = nullptr;
                        if (g_RefArrayGivingUp) [[unlikely]] RefArray_KeepAside(inner);
                    }
                    continue;
                }
                TypedValue_Release(item);
            }
            if (row.items) MemoryManager::Free(row.items);
            row.items = nullptr;
        }
        if (record->rows) MemoryManager::Free(record->rows);
        MemoryManager::Free(record);
        RefArray_CountFreed();
        if (waiting == nullptr) return;
        record = waiting;
        waiting = static_cast<RefArray*>(const_cast<void*>(record->owner));
    }
}

// Grows the table in *block to hold `needed` bytes. When its block lacks the
// room, the new block is half as large again as the old one (at most `most`
// bytes), so growing one element at a time moves the table only
// logarithmically often. Lengths stay exact; the room behind them reads as
// zero, or, for a `Cleared` false table, holds whatever the block held.
template <bool Cleared, typename T>
void GrowTable(T** block, size_t needed, size_t most) {
    if (MemoryManager::Extend(*block, needed)) return;
    const size_t room = MemoryManager::BlockSize(*block);
    size_t size = room + room / 2;
    if (size > most) size = most;
    if (size < needed) size = needed;
    if constexpr (Cleared) {
        MEMORY_SETLENGTH(block, size);
    } else {
        *block = static_cast<T*>(MEMORY_GROW(*block, size));
    }
}

// Grows the table in *block to hold at least `count` entries, makes all the
// room its block has usable and answers that room in entries (at most `most`).
template <bool Cleared, typename T>
int32_t GrowTableToRoom(T** block, int32_t count, int32_t most) {
    GrowTable<Cleared>(block, sizeof(T) * static_cast<size_t>(count), sizeof(T) * static_cast<size_t>(most));
    size_t room = MemoryManager::BlockSize(*block) / sizeof(T);
    if (room > static_cast<size_t>(most)) room = static_cast<size_t>(most);
    MemoryManager::Extend(*block, room * sizeof(T));
    return static_cast<int32_t>(room);
}

// Grows the row table to row + 1 rows when it is shorter; its block's room is
// recorded so that adding rows one by one asks the memory manager rarely.
// Rows past rowCount are empty (the table's room reads as zero).
void GrowRows(RefArray* record, int32_t row) {
    if (row >= record->rowCount) {
        if (row >= record->rowCapacity) record->rowCapacity = GrowTableToRoom<true>(&record->rows, row + 1, INT32_MAX);
        record->rowCount = row + 1;
    }
}

// Gives row `row` room for column + 1 elements and records all the room its
// block has as its capacity. The room past the length is never read: the
// elements a store skips are written as the real 0 when the length moves
// past them (GrowRow), so growth neither clears nor faults in what an
// in-order fill writes anyway.
// A new row starts with room for four elements (rows of a few columns are
// the common shape, and each step of growth of a tiny block costs a new
// block), or for as many as the row before it holds: the rows of a grid
// come out alike, and a list that filled one row goes on into the next, so
// its rows are made whole at once instead of growing and moving step by step.
// Each row lends its length to one row only, so the room given ahead of need
// is never more than the array already holds.
[[gnu::noinline]] void GrowRowRoom(RefArray* record, int32_t row, int32_t column) {
    constexpr int32_t kFirstRoom = 4;
    RefArrayRow& items = record->rows[row];
    int32_t count = column + 1;
    if (items.items == nullptr) {
        int32_t before = row > 0 ? record->rows[row - 1].length : 0;
        if (before > ARRAY_ROW_LENGTH) before = ARRAY_ROW_LENGTH;  // a loaded row may be longer
        if (count < kFirstRoom) count = kFirstRoom;
        if (count < before) count = before;
    }
    items.capacity = GrowTableToRoom<false>(&items.items, count, ARRAY_ROW_LENGTH);
}

// Writes the real 0 over elements [from, to) of a row's room (mostly the one
// element an in-order store appends).
inline void ClearElements(TypedValue* items, int32_t from, int32_t to) {
    if (to <= from) return;
    if (to - from == 1) {
        items[from] = TypedValue_FromReal(0.0);
        return;
    }
    std::memset(static_cast<void*>(items + from), 0, sizeof(TypedValue) * static_cast<size_t>(to - from));
}

// Grows row `row` to column + 1 elements when it is shorter. Within the
// recorded capacity that is only the new length and the real 0 in the
// elements it adds (the stored one included: it is assigned over next).
inline void GrowRow(RefArray* record, int32_t row, int32_t column) {
    RefArrayRow& items = record->rows[row];
    if (column >= items.length) {
        if (column >= items.capacity) GrowRowRoom(record, row, column);
        ClearElements(items.items, items.length, column + 1);
        items.length = column + 1;
    }
}

// Copy on write: the value drops its share of a record that it neither owns
// nor holds alone and takes a private copy.
void SeparateArray(TypedValue& value) {
    RefArray* record = value.arr;
    if (record->owner == &value || record->refCount == 1) return;
    RefArray* copy = RefArray_Copy(record, &value);
    --record->refCount;  // still held by others: the count stays above zero
    value.arr = copy;
}

}  // namespace

// ---- Values ----------------------------------------------------------------

TypedValue& TypedValue::Assign(const TypedValue& source) {
    if (this == &source) return *this;
    // Take the source's share before releasing this value: the source may live
    // inside storage that this value's release frees (a = a[0]).
    const uint32_t sourceKind = source.kind;
    const uint32_t sourceFlags = source.flags;
    const int64_t payload = source.i64;
    switch (sourceKind & KIND_MASK) {
        case VALUE_STRING:
            if (source.str) ++source.str->refCount;
            break;
        case VALUE_ARRAY:
            if (source.arr) ++source.arr->refCount;
            break;
        default:
            break;
    }
    if (TypedValue_IsOwningKind(*this)) TypedValue_Release(*this);
    kind = sourceKind;
    flags = sourceFlags;
    // A copy never owns the object of a pointer value: only the value the
    // object was handed to deletes it, so no object is deleted twice.
    if ((sourceKind & KIND_MASK) == VALUE_PTR) flags &= ~VALUE_FLAG_OWNS_POINTER;
    i64 = payload;  // pointers, objects and iterators keep all 64 bits
    if ((sourceKind & KIND_MASK) == VALUE_ARRAY && arr && arr->owner == nullptr) arr->owner = this;
    return *this;
}

void TypedValue_Release(TypedValue& value) {
    switch (value.Kind()) {
        case VALUE_STRING:
            value.str = RefString_Release(value.str);
            break;
        case VALUE_ARRAY: {
            RefArray* record = value.arr;
            value.arr = nullptr;
            if (!record) break;
            --record->refCount;
            if (record->owner == &value) record->owner = nullptr;
            if (record->refCount <= 0) FreeArrayRecord(record);
            else if (g_RefArrayGivingUp) [[unlikely]] RefArray_KeepAside(record);
            break;
        }
        case VALUE_PTR:
            if ((value.flags & VALUE_FLAG_OWNS_POINTER) && value.ptr) {
                IOwnedObject* object = static_cast<IOwnedObject*>(value.ptr);
                value.ptr = nullptr;
                delete object;
            }
            break;
        default:
            break;
    }
}

// ---- Strings ---------------------------------------------------------------

// Every holder is made here: the one place the bound of a text's length is
// sure to be kept, whoever made the text (a built-in, a file, a buffer, the
// interpreter). A text past it leaves the holder with the empty text.
void RefString::Init(const char* t) {
    refCount = 1;
    if (t) {
        size_t n = std::strlen(t);
        if (!Text_Fits(n)) n = 0;
        Watch_CountMade(n);
        length = static_cast<int32_t>(n);
        text = String_Copy(t, n);
    } else {
        text = nullptr;
        length = 0;
    }
}

bool RefString::InitWithLength(size_t n) {
    const bool fits = Text_Fits(n);
    if (!fits) n = 0;
    Watch_CountMade(n);
    text = static_cast<char*>(MEMORY_ALLOC(n + 1));
    text[n] = '\0';
    refCount = 1;
    length = static_cast<int32_t>(n);
    return fits;
}

void RefString::DecRef() {
    if (--refCount > 0) return;
    if (text) MemoryManager::Free(text);
    text = nullptr;
    length = 0;
    delete this;
}

RefString* RefString_Release(RefString* holder) {
    if (holder) holder->DecRef();
    return nullptr;
}

namespace {
RefString* NewHolder(const char* text) {
    RefString* holder = new (std::nothrow) RefString;
    if (holder == nullptr) return nullptr;
    try {
        holder->Init(text);
    } catch (...) {  // a reader that survives a failed block (an exception) keeps no holder
        delete holder;
        throw;
    }
    return holder;
}
}  // namespace

bool TypedValue_SetString(TypedValue& value, const char* text) {
    // Make the new holder first: the text may belong to the value's own string.
    RefString* holder = NewHolder(text);
    TypedValue_Release(value);
    value.flags = 0;
    value.kind = VALUE_STRING;
    value.i64 = 0;
    value.str = holder;
    return holder != nullptr;
}

TypedValue* TypedValue_MakeString(TypedValue& value, const char* text) {
    RefString* holder = NewHolder(text);
    value.kind = VALUE_STRING;
    value.i64 = 0;
    value.str = holder;
    return holder ? &value : nullptr;
}

void TypedValue_SetRefString(TypedValue& value, RefString* holder) {
    if (holder) ++holder->refCount;  // before the release: it may drop the same holder
    TypedValue_Release(value);
    value.flags = 0;
    value.kind = VALUE_STRING;
    value.i64 = 0;
    value.str = holder;
}

char* String_Concat(const char* a, const char* b) {
    if (!a && !b) return nullptr;
    const size_t la = a ? std::strlen(a) : 0;
    const size_t lb = b ? std::strlen(b) : 0;
    // Checked before the block is made: a join past the bound costs nothing.
    if (!Text_Fits(Text_AddBytes(la, lb))) return String_Copy("", 0);
    char* joined = static_cast<char*>(MEMORY_ALLOC(la + lb + 1));
    if (la) std::memcpy(joined, a, la);
    if (lb) std::memcpy(joined + la, b, lb);
    joined[la + lb] = '\0';
    return joined;
}

// ---- Arrays ----------------------------------------------------------------

bool g_ArrayReachingStored = true;

namespace {
uint32_t g_DeepPlainSince = 0;
}

uint32_t RefArray_DeepPlainSince(uint32_t generation) {
    if (g_ArrayReachingStored) {
        g_DeepPlainSince = generation;
        g_ArrayReachingStored = false;
    }
    return g_DeepPlainSince;
}

RefArray* RefArray_Create(const void* owner) {
    RefArray* record = static_cast<RefArray*>(MEMORY_ALLOC_CLEAR(sizeof(RefArray)));
    g_RefArrayLive.fetch_add(1, std::memory_order_relaxed);
    record->refCount = 1;
    record->owner = owner;
    return record;
}

RefArray* RefArray_Copy(RefArray* record, const void* owner) {
    if (!record) return nullptr;
    RefArray* copy = RefArray_Create(owner);
    const int32_t rowCount = record->rowCount;
    if (rowCount > 0) {
        copy->rows = static_cast<RefArrayRow*>(MEMORY_ALLOC_CLEAR(sizeof(RefArrayRow) * static_cast<size_t>(rowCount)));
        copy->rowCount = rowCount;
        for (int32_t r = 0; r < rowCount; ++r) {
            const RefArrayRow& from = record->rows[r];
            RefArrayRow& to = copy->rows[r];
            if (from.length <= 0) continue;
            to.items = static_cast<TypedValue*>(MEMORY_ALLOC_CLEAR(sizeof(TypedValue) * static_cast<size_t>(from.length)));
            to.length = from.length;
            for (int32_t c = 0; c < from.length; ++c) to.items[c].Assign(from.items[c]);
        }
    }
    return copy;
}

bool TypedValue_GetIndexed(TypedValue& result, TypedValue& value, int32_t index) {
    if (value.Kind() == VALUE_ARRAY) {
        RefArray* record = value.arr;
        if (record && record->owner == nullptr) record->owner = &value;
        if (index == ARRAY_INDEX_NO_INDEX) {
            result.Assign(value);
            return true;
        }
        int32_t row, column;
        ArrayIndex_Split(index, row, column);
        if (record && row >= 0 && row < record->rowCount && column >= 0 && column < record->rows[row].length) {
            result.Assign(record->rows[row].items[column]);
            return true;
        }
        ArrayIndexError.failed = true;
        ArrayIndexError.row = row;
        ArrayIndexError.column = column;
        ArrayIndexError.rowCount = record ? record->rowCount : 0;
        ArrayIndexError.rowLength = (record && row >= 0 && row < record->rowCount) ? record->rows[row].length : -1;
        if (TypedValue_IsOwningKind(result)) TypedValue_Release(result);
        result.kind = VALUE_REAL;
        result.i64 = 0;
        return false;
    }
    if (index != ARRAY_INDEX_NO_INDEX) Error_RuntimeError("trying to index a variable which is not an array");
    result.Assign(value);
    return true;
}

namespace {

// The general element store: creates, separates and grows the array as needed.
[[gnu::noinline]] void SetIndexedGeneral(TypedValue& slot, const TypedValue& value, int32_t index) {
    if (index == ARRAY_INDEX_NO_INDEX) {
        if (slot.Kind() == VALUE_ARRAY && value.Kind() == VALUE_ARRAY && value.arr && value.arr->owner == nullptr)
            value.arr->owner = &value;
        slot.Assign(value);
        return;
    }
    // The stored value may live in the slot's own array, which the steps
    // below may free or replace: work on a copy.
    TypedValue stored = value;  // a share of the value that never becomes an owner
    if (stored.Kind() == VALUE_STRING && stored.str) ++stored.str->refCount;
    if (stored.Kind() == VALUE_ARRAY && stored.arr) ++stored.arr->refCount;
    if (stored.Kind() == VALUE_PTR) stored.flags &= ~VALUE_FLAG_OWNS_POINTER;
    if (slot.Kind() != VALUE_ARRAY) {
        TypedValue_Release(slot);
        slot.kind = VALUE_ARRAY;
        slot.flags = 0;
        slot.arr = nullptr;
    }
    if (!slot.arr) slot.arr = RefArray_Create(&slot);
    SeparateArray(slot);
    if (slot.arr->owner == nullptr) slot.arr->owner = &value;
    TypedValue_SetArrayElement(slot, stored, index);
    TypedValue_Release(stored);
}

}  // namespace

// The usual store (a value holding no storage into an array this slot alone
// holds, at an element its row already has room for) is done here with
// nothing to create, copy or grow; every other store takes the general path.
// The two give the same array: the elements a store skips read as 0.
void TypedValue_SetIndexed(TypedValue& slot, const TypedValue& value, int32_t index) {
    if (slot.Kind() == VALUE_ARRAY && index >= 0 && !TypedValue_IsOwningKind(value)) {
        RefArray* record = slot.arr;
        // Alone: as SeparateArray decides, less the ownerless record that the
        // general path gives an owner.
        if (record && (record->owner == &slot || (record->refCount == 1 && record->owner != nullptr))) {
            int32_t row, column;
            ArrayIndex_Split(index, row, column);
            if (row < record->rowCount) {
                RefArrayRow& items = record->rows[row];
                if (column < items.length) {
                    items.items[column].Assign(value);
                    RefArray_NoteStored(record, value);
                    return;
                }
                if (column < items.capacity) {
                    // A new element: nothing in it to release, and a value
                    // that owns nothing is copied as it stands.
                    ClearElements(items.items, items.length, column);
                    items.length = column + 1;
                    TypedValue& element = items.items[column];
                    element.i64 = value.i64;
                    element.flags = value.flags;
                    element.kind = value.kind;
                    RefArray_NoteStored(record, value);
                    return;
                }
            }
        }
    }
    SetIndexedGeneral(slot, value, index);
}

void TypedValue_SetArrayElement(TypedValue& slot, const TypedValue& value, int32_t index) {
    MemoryManager::PushTag("Array Set Value");
    RefArray* record = slot.arr;
    int32_t row, column;
    ArrayIndex_Split(index, row, column);
    if (row >= record->rowCount) GrowRows(record, row);
    if (row >= 0 && column >= 0) {
        GrowRow(record, row, column);
        RefArrayRow& items = record->rows[row];
        // Assign releases the old element after taking the new value's share.
        items.items[column].Assign(value);
        RefArray_NoteStored(record, value);
    } else {
        ArrayIndexError.failed = true;
        ArrayIndexError.row = row;
        ArrayIndexError.column = column;
        ArrayIndexError.rowCount = record->rowCount;
        ArrayIndexError.rowLength = row >= 0 ? record->rows[row].length : -1;
    }
    MemoryManager::PopTag();
}

TypedValue* TypedValue_ArrayElementForWrite(TypedValue& value, int32_t index) {
    if (value.Kind() != VALUE_ARRAY || !value.arr) {
        TypedValue_Release(value);
        value.kind = VALUE_ARRAY;
        value.flags = 0;
        value.arr = RefArray_Create(&value);
    } else {
        SeparateArray(value);
    }
    RefArray* record = value.arr;
    int32_t row, column;
    ArrayIndex_Split(index, row, column);
    if (row >= record->rowCount) GrowRows(record, row);
    if (row < 0 || column < 0) return nullptr;
    GrowRow(record, row, column);
    // The caller may store anything through the answer.
    record->plainOnly = 0;
    g_ArrayReachingStored = true;
    return &record->rows[row].items[column];
}
