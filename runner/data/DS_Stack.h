// The stack container: values 0 to count - 1, count - 1 the top.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

class CDS_Stack {
public:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    TypedValue* m_slots = nullptr;

    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const TypedValue& value);
    TypedValue* Pop();
    TypedValue* Top();
    bool Empty() const { return m_count == 0; }
    int32_t Size() const { return m_count; }
    void Clear();
    void Copy(const CDS_Stack* source);

    // The container's text as a new memory-manager block ("" past the bound of a text).
    char* WriteToString() const;
    // The container's text made in a string value: counted first, refused past
    // the bound of a text (the write built-in's runtime error, the empty text).
    void WriteToValue(TypedValue& result) const;
    bool ReadFromString(const char* text, bool legacy);
    void Mark(uint8_t* markBuffer, int32_t length) const;
};
