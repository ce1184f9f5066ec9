#include "data/DS_Stack.h"

#include "core/MemoryManager.h"
#include "data/DS_Value.h"

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const TypedValue& value) {
    if (m_count >= m_capacity) {
        m_capacity = m_count + 16;
        MEMORY_SETLENGTH(&m_slots, sizeof(TypedValue) * static_cast<size_t>(m_capacity));
    }
    DS_AssignValue(m_slots[m_count], value);
    ++m_count;
}

// The popped value stays in its slot until a push overwrites it or the stack
// is cleared; the caller copies it out first.
TypedValue* CDS_Stack::Pop() {
    if (m_count == 0) return nullptr;
    --m_count;
    return &m_slots[m_count];
}

TypedValue* CDS_Stack::Top() { return m_count == 0 ? nullptr : &m_slots[m_count - 1]; }

void CDS_Stack::Clear() {
    // Popped values still in slots above the count are released too.
    for (int32_t i = 0; i < m_capacity; ++i) DS_ReleaseValue(m_slots[i]);
    MemoryManager::Free(m_slots);
    m_slots = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void CDS_Stack::Copy(const CDS_Stack* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source->m_capacity > m_capacity) {
        MEMORY_SETLENGTH(&m_slots, sizeof(TypedValue) * static_cast<size_t>(source->m_capacity));
        m_capacity = source->m_capacity;
    }
    for (int32_t i = 0; i < source->m_capacity; ++i) DS_AssignValue(m_slots[i], source->m_slots[i]);
    m_count = source->m_count;
}

void CDS_Stack::Mark(uint8_t* markBuffer, int32_t length) const {
    for (int32_t i = 0; i < m_count; ++i) DS_MarkValue(m_slots[i], markBuffer, length);
}
