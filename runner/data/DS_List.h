// The list container: an indexable growable array of values 0 to count - 1.
// Reals marked as list or map indices own the nested structure they name.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

class CDS_List {
public:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    TypedValue* m_slots = nullptr;
    bool m_clearing = false;  // a clear is running (a nested mark naming this list is skipped)

    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // A number into a free slot that holds nothing to release is stored here;
    // the rest (growth, references) takes the full store.
    void Add(const TypedValue& value) {
        if (!AddNumberInPlace(value)) AddStored(value);
    }
    // That store alone: false (and nothing done) for anything else.
    bool AddNumberInPlace(const TypedValue& value) {
        if (m_count >= m_capacity || (value.Kind() != VALUE_REAL && value.Kind() != VALUE_BOOL)) return false;
        TypedValue& slot = m_slots[m_count];
        if (TypedValue_IsOwningKind(slot)) return false;
        __builtin_memcpy(&slot, &value, sizeof(TypedValue));  // marks and all
        ++m_count;
        return true;
    }
    void AddStored(const TypedValue& value);
    void Insert(int32_t position, const TypedValue& value);
    void Set(int32_t position, const TypedValue& value, TypedValue* previous);
    void Replace(int32_t position, const TypedValue& value);
    void Delete(int32_t position);
    TypedValue* GetValue(int32_t position) { return position >= 0 && position < m_count ? &m_slots[position] : nullptr; }
    int32_t FindIndex(const TypedValue& value) const;
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void Sort(bool ascending);
    void Shuffle();
    void Clear();
    void Copy(const CDS_List* source);

    // The container's text as a new memory-manager block ("" past the bound of a text).
    char* WriteToString() const;
    // The container's text made in a string value: counted first, refused past
    // the bound of a text (the write built-in's runtime error, the empty text).
    void WriteToValue(TypedValue& result) const;
    bool ReadFromString(const char* text, bool legacy);
    void Mark(uint8_t* markBuffer, int32_t length) const;

    // Grows the block to n slots (never shrinks); capacity becomes n when larger.
    // A block the system cannot give ends the process, or, inside a
    // MemoryFailureThrowScope (a decode), throws std::bad_alloc with the list
    // as it was.
    void Reserve(int32_t n);
};
