#include "data/DS_List.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/DS_Hooks.h"
#include "data/DS_Value.h"

CDS_List::~CDS_List() {
    Clear();
    // Slots past the count may still hold copies (from a copy or a read).
    for (int32_t i = 0; i < m_capacity; ++i)
        if (TypedValue_IsOwningKind(m_slots[i])) DS_ReleaseValue(m_slots[i]);
    MemoryManager::Free(m_slots);
    m_slots = nullptr;
    m_capacity = 0;
}

// The capacity grows by the steps the callers ask for (an eighth at a time when
// adding), but the block beneath it at least doubles when it must move, so a
// list built one value at a time is copied a bounded number of times in all
// rather than at every eighth. The block's room past the capacity reads as zero
// (a resize clears what it adds) and is taken up by later steps in place.
void CDS_List::Reserve(int32_t n) {
    if (n <= m_capacity) return;
    const size_t bytes = sizeof(TypedValue) * static_cast<size_t>(n);
    if (!MemoryManager::Extend(m_slots, bytes)) {
        const size_t room = MemoryManager::BlockSize(m_slots);
        MEMORY_SETLENGTH(&m_slots, room * 2 > bytes ? room * 2 : bytes);
        MemoryManager::Extend(m_slots, bytes);
    }
    m_capacity = n;
}

void CDS_List::AddStored(const TypedValue& value) {
    if (m_count >= m_capacity) {
        const int32_t step = m_capacity / 8 > 16 ? m_capacity / 8 : 16;
        Reserve(m_capacity + step);
    }
    DS_AssignValue(m_slots[m_count], value);
    ++m_count;
}

void CDS_List::Insert(int32_t position, const TypedValue& value) {
    if (position < 0 || position > m_count) return;
    if (m_count >= m_capacity) Reserve(m_count + 16);
    // Values move bit for bit; the freed slot is zeroed before it takes the value.
    std::memmove(static_cast<void*>(&m_slots[position + 1]), &m_slots[position],
                 sizeof(TypedValue) * static_cast<size_t>(m_count - position));
    m_slots[position] = TypedValue_FromReal(0.0);
    DS_AssignValue(m_slots[position], value);
    ++m_count;
}

void CDS_List::Set(int32_t position, const TypedValue& value, TypedValue* previous) {
    // A position so large that the count and its growth step leave 32 bits does nothing.
    if (position < 0 || position > INT32_MAX - 17) return;
    if (position >= m_count) {
        m_count = position + 1;
        if (m_count >= m_capacity) Reserve(m_count + 16);
    }
    if (previous) DS_AssignValue(*previous, m_slots[position]);
    DS_AssignValue(m_slots[position], value);
}

void CDS_List::Replace(int32_t position, const TypedValue& value) {
    if (position < 0 || position >= m_count) return;
    DS_AssignValue(m_slots[position], value);
}

void CDS_List::Delete(int32_t position) {
    if (position < 0 || position >= m_count) return;
    DS_ReleaseValue(m_slots[position]);
    std::memmove(static_cast<void*>(&m_slots[position]), &m_slots[position + 1],
                 sizeof(TypedValue) * static_cast<size_t>(m_count - position - 1));
    m_slots[m_count - 1] = TypedValue_FromReal(0.0);
    --m_count;
}

int32_t CDS_List::FindIndex(const TypedValue& value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (CompareValues(m_slots[i], value, g_DSEpsilon) == 0) return i;
    return -1;
}

namespace {

// What the values of a list are, for the sort: the comparison is a strict weak
// order (so any stable sort gives the one order the neighbour swaps give) for
// reals alone, for texts alone, and for plain reals with texts (reals first).
enum class SortClass { Numbers, Texts, RealsAndTexts, Other };

SortClass ClassOf(const TypedValue* slots, int32_t count) {
    bool numbers = false, bools = false, texts = false;
    for (int32_t i = 0; i < count; ++i) {
        const TypedValue& v = slots[i];
        switch (v.Kind()) {
            case VALUE_REAL:
                // NaN and the infinities compare unequal to themselves.
                if (!std::isfinite(v.real)) return SortClass::Other;
                numbers = true;
                break;
            case VALUE_BOOL:
                if (!std::isfinite(v.real)) return SortClass::Other;
                bools = true;
                break;
            case VALUE_STRING:
                if (v.str == nullptr) return SortClass::Other;  // a string without holder equals nothing
                texts = true;
                break;
            default: return SortClass::Other;
        }
    }
    if (!texts) return SortClass::Numbers;
    if (!numbers && !bools) return SortClass::Texts;
    return bools ? SortClass::Other : SortClass::RealsAndTexts;
}

// Numbers within the epsilon compare equal; that is an equivalence only when
// every run of neighbours (in value order) closer than the epsilon is itself no
// wider than the epsilon.
bool EpsilonGroupsAreClean(const TypedValue* slots, int32_t count, double epsilon) {
    std::vector<double> values;
    values.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        if (slots[i].Kind() != VALUE_STRING) values.push_back(slots[i].real);
    std::sort(values.begin(), values.end());
    size_t start = 0;
    for (size_t i = 1; i < values.size(); ++i) {
        if (epsilon >= std::fabs(values[i] - values[i - 1])) {
            if (!(epsilon >= std::fabs(values[i] - values[start]))) return false;
        } else {
            start = i;
        }
    }
    return true;
}

// CompareValues for the classes above, without its dispatch on kinds.
inline int CompareSortable(const TypedValue& a, const TypedValue& b, double epsilon) {
    const bool at = a.Kind() == VALUE_STRING, bt = b.Kind() == VALUE_STRING;
    if (at != bt) return at ? 1 : -1;
    if (at) {
        const int c = std::strcmp(a.str->text ? a.str->text : "", b.str->text ? b.str->text : "");
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const double d = a.real - b.real;
    if (epsilon >= std::fabs(d)) return 0;
    return d < 0 ? -1 : 1;
}

}  // namespace

// The order is that of an insertion sort by neighbour swaps: ascending keeps
// equal values in their order; descending moves a value past its equals and so
// reverses them. Where the comparison is a strict weak order that order is the
// one a stable merge sort gives (descending: of the reversed list), in
// n log n; other lists (NaN, integers, mixed kinds) take the neighbour swaps.
void CDS_List::Sort(bool ascending) {
    if (m_count < 2) return;
    const double epsilon = g_DSEpsilon;
    const SortClass kind = ClassOf(m_slots, m_count);
    if (kind != SortClass::Other && (kind == SortClass::Texts || EpsilonGroupsAreClean(m_slots, m_count, epsilon))) {
        TypedValue* begin = m_slots;
        TypedValue* end = m_slots + m_count;
        if (ascending) {
            std::stable_sort(begin, end, [epsilon](const TypedValue& a, const TypedValue& b) {
                return CompareSortable(a, b, epsilon) < 0;
            });
        } else {
            std::reverse(begin, end);
            std::stable_sort(begin, end, [epsilon](const TypedValue& a, const TypedValue& b) {
                return CompareSortable(a, b, epsilon) > 0;
            });
        }
        return;
    }
    for (int32_t i = 1; i < m_count; ++i) {
        for (int32_t n = i; n > 0; --n) {
            const int c = CompareValues(m_slots[n - 1], m_slots[n], g_DSEpsilon);
            if (ascending ? c <= 0 : c > 0) break;
            TypedValue t = m_slots[n - 1];
            m_slots[n - 1] = m_slots[n];
            m_slots[n] = t;
        }
    }
}

void CDS_List::Shuffle() {
    for (int32_t round = 0; round < 8 * m_count; ++round) {
        const int32_t r1 = static_cast<int32_t>(Random_Int(m_count));
        const int32_t r2 = static_cast<int32_t>(Random_Int(m_count));
        if (r1 < 0 || r1 >= m_count) {
            dbg_csol->Output("ind1=%d", r1);
            continue;
        }
        if (r2 < 0 || r2 >= m_count) {
            dbg_csol->Output("ind2=%d", r2);
            continue;
        }
        TypedValue t = m_slots[r1];
        m_slots[r1] = m_slots[r2];
        m_slots[r2] = t;
    }
}

void CDS_List::Clear() {
    const bool wasClearing = m_clearing;
    m_clearing = true;
    for (int32_t i = 0; i < m_count; ++i) DS_DestroyMarkedValue(m_slots[i]);
    m_count = 0;
    m_clearing = wasClearing;
}

void CDS_List::Copy(const CDS_List* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    Reserve(source->m_capacity);
    for (int32_t i = 0; i < source->m_capacity; ++i) DS_AssignValue(m_slots[i], source->m_slots[i]);
    m_count = source->m_count;
}

void CDS_List::Mark(uint8_t* markBuffer, int32_t length) const {
    for (int32_t i = 0; i < m_count; ++i) DS_MarkValue(m_slots[i], markBuffer, length);
}
