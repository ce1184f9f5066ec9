// The queue container: slots head to tail - 1 are the queue. Dequeued values
// stay in their slots until overwritten; the text encoding writes every slot.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

class CDS_Queue {
public:
    int32_t m_tail = 0;  // the next slot to write
    int32_t m_head = 0;  // the oldest value
    int32_t m_capacity = 0;
    TypedValue* m_slots = nullptr;
    int32_t m_allocated = 0;  // slots in the block (the block is kept across clears)

    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const TypedValue& value);
    TypedValue* Dequeue();
    TypedValue* Head();
    TypedValue* Tail();
    bool Empty() const { return m_head == m_tail; }
    int32_t Size() const { return m_tail - m_head; }
    void Clear();
    void Copy(const CDS_Queue* source);

    // The container's text as a new memory-manager block ("" past the bound of a text).
    char* WriteToString() const;
    // The container's text made in a string value: counted first, refused past
    // the bound of a text (the write built-in's runtime error, the empty text).
    void WriteToValue(TypedValue& result) const;
    bool ReadFromString(const char* text, bool legacy);
    void Mark(uint8_t* markBuffer, int32_t length) const;

    // Makes the block hold at least n slots; capacity becomes n.
    void SetCapacity(int32_t n);
};
