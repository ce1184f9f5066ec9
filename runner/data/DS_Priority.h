// The priority queue: entries (value, priority) in insertion order, unsorted;
// removing an entry moves the last entry into its place.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

class CDS_Priority {
public:
    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    TypedValue* m_values = nullptr;
    int32_t m_priorityCapacity = 0;
    TypedValue* m_priorities = nullptr;

    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const TypedValue& value, const TypedValue& priority);
    TypedValue* FindMin();
    TypedValue* FindMax();
    TypedValue* FindPriority(const TypedValue& value);
    void ChangePriority(const TypedValue& value, const TypedValue& priority);
    void DeleteValue(const TypedValue& value);
    void DeleteMin(TypedValue& result);
    void DeleteMax(TypedValue& result);
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void Clear();
    void Copy(const CDS_Priority* source);

    // The container's text as a new memory-manager block ("" past the bound of a text).
    char* WriteToString() const;
    // The container's text made in a string value: counted first, refused past
    // the bound of a text (the write built-in's runtime error, the empty text).
    void WriteToValue(TypedValue& result) const;
    bool ReadFromString(const char* text, bool legacy);
    void Mark(uint8_t* markBuffer, int32_t length) const;

    // Sizes both arrays to at least n slots; both capacities become n.
    void SetCapacity(int32_t n);

private:
    int32_t BestPosition(int sign) const;
    int32_t FindValue(const TypedValue& value) const;
    void RemoveAt(int32_t position);
};
