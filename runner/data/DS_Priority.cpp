/*
 * Keeps values and priorities in two parallel arrays, where one position in both is one entry, so
 * adding and removing must keep them in step. Nothing is sorted: the lookups scan from position 0,
 * at a cost that grows with the count. FindMin, FindMax and FindPriority hand out pointers into
 * the arrays, which stop being good once an Add grows the block or a removal moves entries.
 */
#include "data/DS_Priority.h"

#include "core/MemoryManager.h"
#include "data/DS_Value.h"

CDS_Priority::~CDS_Priority() { Clear(); }

// Each array is checked against its own capacity and only ever grows; a smaller n changes nothing.
void CDS_Priority::SetCapacity(int32_t n) {
    if (n > m_valueCapacity) {
        MEMORY_SETLENGTH(&m_values, sizeof(TypedValue) * static_cast<size_t>(n));
        m_valueCapacity = n;
    }
    if (n > m_priorityCapacity) {
        MEMORY_SETLENGTH(&m_priorities, sizeof(TypedValue) * static_cast<size_t>(n));
        m_priorityCapacity = n;
    }
}

void CDS_Priority::Add(const TypedValue& value, const TypedValue& priority) {
    // Grows 16 entries past the count: the 17th entry, with 16 slots full, asks for 32.
    if (m_count >= m_valueCapacity || m_count >= m_priorityCapacity) SetCapacity(m_count + 16);
    DS_AssignValue(m_values[m_count], value);
    DS_AssignValue(m_priorities[m_count], priority);
    ++m_count;
}

// Ties go to the lowest position.
int32_t CDS_Priority::BestPosition(int sign) const {
    if (m_count == 0) return -1;
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i)
        if (CompareValues(m_priorities[i], m_priorities[best], g_DSEpsilon) * sign > 0) best = i;
    return best;
}

TypedValue* CDS_Priority::FindMin() {
    const int32_t b = BestPosition(-1);
    return b < 0 ? nullptr : &m_values[b];
}

TypedValue* CDS_Priority::FindMax() {
    const int32_t b = BestPosition(1);
    return b < 0 ? nullptr : &m_values[b];
}

int32_t CDS_Priority::FindValue(const TypedValue& value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (CompareValues(m_values[i], value, g_DSEpsilon) == 0) return i;
    return -1;
}

TypedValue* CDS_Priority::FindPriority(const TypedValue& value) {
    const int32_t i = FindValue(value);
    return i < 0 ? nullptr : &m_priorities[i];
}

void CDS_Priority::ChangePriority(const TypedValue& value, const TypedValue& priority) {
    const int32_t i = FindValue(value);
    if (i >= 0) DS_AssignValue(m_priorities[i], priority);
}

// The position must be below the count. Order is not kept, which can change who wins a tie:
// removing the first of A, B, C puts C ahead of B.
void CDS_Priority::RemoveAt(int32_t position) {
    DS_ReleaseValue(m_values[position]);
    DS_ReleaseValue(m_priorities[position]);
    const int32_t last = m_count - 1;
    if (position != last) {
        // The last entry moves bit for bit; its old slots are left empty.
        m_values[position] = m_values[last];
        m_priorities[position] = m_priorities[last];
        // Without the reset two slots would hold the same value, and Clear, which releases slots
        // up to the capacity, would release it twice.
        TypedValue_Reset(m_values[last]);
        TypedValue_Reset(m_priorities[last]);
    }
    m_count = last;
}

void CDS_Priority::DeleteValue(const TypedValue& value) {
    const int32_t i = FindValue(value);
    if (i >= 0) RemoveAt(i);
}

void CDS_Priority::DeleteMin(TypedValue& result) {
    DS_ReleaseValue(result);
    // An empty queue answers with this 0.
    result = TypedValue_FromReal(0.0);
    const int32_t b = BestPosition(-1);
    if (b < 0) return;
    // Copied out before RemoveAt releases the slot.
    DS_AssignValue(result, m_values[b]);
    RemoveAt(b);
}

void CDS_Priority::DeleteMax(TypedValue& result) {
    DS_ReleaseValue(result);
    result = TypedValue_FromReal(0.0);
    const int32_t b = BestPosition(1);
    if (b < 0) return;
    DS_AssignValue(result, m_values[b]);
    RemoveAt(b);
}

void CDS_Priority::Clear() {
    // Runs to the capacity, not the count.
    for (int32_t i = 0; i < m_valueCapacity; ++i) DS_ReleaseValue(m_values[i]);
    for (int32_t i = 0; i < m_priorityCapacity; ++i) DS_ReleaseValue(m_priorities[i]);
    MemoryManager::Free(m_values);
    MemoryManager::Free(m_priorities);
    m_values = nullptr;
    m_priorities = nullptr;
    m_count = 0;
    m_valueCapacity = 0;
    m_priorityCapacity = 0;
}

void CDS_Priority::Copy(const CDS_Priority* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    SetCapacity(source->m_valueCapacity > source->m_priorityCapacity ? source->m_valueCapacity
                                                                      : source->m_priorityCapacity);
    for (int32_t i = 0; i < source->m_valueCapacity; ++i) DS_AssignValue(m_values[i], source->m_values[i]);
    for (int32_t i = 0; i < source->m_priorityCapacity; ++i) DS_AssignValue(m_priorities[i], source->m_priorities[i]);
    m_count = source->m_count;
}

void CDS_Priority::Mark(uint8_t* markBuffer, int32_t length) const {
    for (int32_t i = 0; i < m_valueCapacity; ++i) DS_MarkValue(m_values[i], markBuffer, length);
    for (int32_t i = 0; i < m_priorityCapacity; ++i) DS_MarkValue(m_priorities[i], markBuffer, length);
}
