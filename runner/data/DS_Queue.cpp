/*
 * Holds a first-in, first-out queue in one block, with the live values between a head and a tail
 * that both move upward. Enqueue writes at the tail, and Dequeue advances the head and now and
 * then slides the live values back to slot 0.
 */
#include "data/DS_Queue.h"

#include "core/MemoryManager.h"
#include "data/DS_Value.h"

CDS_Queue::~CDS_Queue() {
    Clear();
    MemoryManager::Free(m_slots);
    m_slots = nullptr;
    m_allocated = 0;
}

void CDS_Queue::SetCapacity(int32_t n) {
    if (n > m_allocated) {
        MEMORY_SETLENGTH(&m_slots, sizeof(TypedValue) * static_cast<size_t>(n));
        m_allocated = n;
    }
    m_capacity = n;
}

void CDS_Queue::Enqueue(const TypedValue& value) {
    if (m_tail >= m_capacity) SetCapacity(m_tail + 16);
    DS_AssignValue(m_slots[m_tail], value);
    ++m_tail;
}

// The result points into the block, so read it before the next Enqueue. With 33 values queued, the
// 17th call makes the head 17, above 33 / 2 = 16; 16 values move to slots 0 to 15, and the
// returned slot 16 is the next one written.
TypedValue* CDS_Queue::Dequeue() {
    if (m_head == m_tail) return nullptr;
    const int32_t p = m_head;
    ++m_head;
    // Slide the live part back to 0 once the dead head part passes 16 slots and
    // outgrows the live part; the moved range ends below p.
    if (m_head > 16 && m_tail / 2 < m_head) {
        const int32_t live = m_tail - m_head;
        for (int32_t i = 0; i < live; ++i) DS_AssignValue(m_slots[i], m_slots[m_head + i]);
        m_tail = live;
        m_head = 0;
    }
    return &m_slots[p];
}

TypedValue* CDS_Queue::Head() { return m_head == m_tail ? nullptr : &m_slots[m_head]; }

TypedValue* CDS_Queue::Tail() { return m_head == m_tail ? nullptr : &m_slots[m_tail - 1]; }

void CDS_Queue::Clear() {
    // Copy can leave the capacity below the allocated count, so this covers the whole block.
    for (int32_t i = 0; i < m_allocated; ++i) DS_ReleaseValue(m_slots[i]);
    m_head = 0;
    m_tail = 0;
    m_capacity = 0;
}

void CDS_Queue::Copy(const CDS_Queue* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    SetCapacity(source->m_capacity);
    for (int32_t i = 0; i < source->m_capacity; ++i) DS_AssignValue(m_slots[i], source->m_slots[i]);
    m_tail = source->m_tail;
    m_head = source->m_head;
}

void CDS_Queue::Mark(uint8_t* markBuffer, int32_t length) const {
    for (int32_t i = 0; i < m_capacity; ++i) DS_MarkValue(m_slots[i], markBuffer, length);
}
