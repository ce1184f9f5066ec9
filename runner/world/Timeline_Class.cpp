/*
 * Holds a timeline as two parallel arrays, ascending moment times and the code entry of each, so
 * both change at the same index. An entry is a CEvent the timeline owns or an odd number naming a
 * script. Handlers and timelines given up go through retired lists that share one hold count:
 * while a TimelineMomentScope is open they are kept, and the end of the outermost scope frees
 * them. The position searches rely on the ascending order, which insertion keeps.
 */
#include "world/Timeline_Class.h"

#include "core/Retired_List.h"
#include "world/Event_Class.h"
#include "world/Event_Dispatch.h"
#include "world/RunState.h"

namespace {

RetireHolders g_MomentsRunning;
RetiredList<CEvent> g_RetiredMoments([](CEvent* moment) { delete moment; });
RetiredList<CTimeLine> g_RetiredTimelines([](CTimeLine* timeline) { delete timeline; });

}  // namespace

TimelineMomentScope::TimelineMomentScope() { g_MomentsRunning.Hold(); }

TimelineMomentScope::~TimelineMomentScope() {
    if (!g_MomentsRunning.Release()) return;
    // Freeing a timeline retires nothing more: no moment runs now.
    g_RetiredTimelines.FreeKept();
    g_RetiredMoments.FreeKept();
}

void TimeLine_Retire(CTimeLine* timeline) { g_RetiredTimelines.Retire(timeline, g_MomentsRunning.Held()); }

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::DeleteEntry(uintptr_t entry) {
    // Only a CEvent is owned. A script reference is odd, as script 5 gives 11, while an aligned
    // CEvent pointer is even, so bit 0 tells them apart.
    if (entry == 0 || (entry & 1u) != 0) return;
    g_RetiredMoments.Retire(reinterpret_cast<CEvent*>(entry), g_MomentsRunning.Held());
}

uintptr_t CTimeLine::GetEvent(int32_t moment) const {
    return (moment >= 0 && moment < GetCount()) ? m_events[static_cast<size_t>(moment)] : 0;
}

int32_t CTimeLine::GetTime(int32_t moment) const {
    return (moment >= 0 && moment < GetCount()) ? m_times[static_cast<size_t>(moment)] : 0;
}

int32_t CTimeLine::FindMoment(int32_t time) const {
    for (int32_t i = 0; i < GetCount(); ++i) {
        if (m_times[static_cast<size_t>(i)] == time) return i;
    }
    return -1;
}

// Gives GetCount() when no time reaches position, so the answer can serve as an exclusive bound;
// FindLastAtOrBefore gives -1 in the mirrored case.
int32_t CTimeLine::FindFirstAtOrAfter(double position) const {
    int32_t i = 0;
    while (i < GetCount() && static_cast<double>(m_times[static_cast<size_t>(i)]) < position) ++i;
    return i;
}

int32_t CTimeLine::FindLastAtOrBefore(double position) const {
    int32_t i = GetCount() - 1;
    while (i >= 0 && static_cast<double>(m_times[static_cast<size_t>(i)]) > position) --i;
    return i;
}

void CTimeLine::InsertMomentScript(int32_t time, int32_t script) {
    uintptr_t entry = static_cast<uintptr_t>(script) * 2 + 1;
    size_t at = 0;
    // The test on the first time guarantees that last is not -1. With times 0, 10 and 20, a new 15
    // finds last 1 and goes in at 2; a time already present keeps its handler.
    if (!m_times.empty() && m_times[0] <= time) {
        int32_t last = FindLastAtOrBefore(static_cast<double>(time));
        if (m_times[static_cast<size_t>(last)] == time) return;
        at = static_cast<size_t>(last) + 1;
    }
    m_times.insert(m_times.begin() + static_cast<std::ptrdiff_t>(at), time);
    m_events.insert(m_events.begin() + static_cast<std::ptrdiff_t>(at), entry);
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
    int32_t i = FindMoment(time);
    if (i < 0) return;
    // The moment's former handler is released: nothing else refers to it.
    DeleteEntry(m_events[static_cast<size_t>(i)]);
    m_events[static_cast<size_t>(i)] = static_cast<uintptr_t>(script) * 2 + 1;
}

void CTimeLine::DeleteMoment(int32_t time) {
    if (m_times.empty()) return;
    int32_t i = FindFirstAtOrAfter(static_cast<double>(time));
    // Past the last time the search gives GetCount(), so the index is pulled back before m_times
    // is read; the time test then rejects it.
    if (i >= GetCount()) i = GetCount() - 1;
    if (m_times[static_cast<size_t>(i)] != time) return;
    DeleteEntry(m_events[static_cast<size_t>(i)]);
    m_events.erase(m_events.begin() + i);
    m_times.erase(m_times.begin() + i);
}

void CTimeLine::Clear() {
    for (size_t i = m_events.size(); i-- > 0;) DeleteEntry(m_events[i]);
    m_events.clear();
    m_times.clear();
}

bool CTimeLine::PrepareEvents() {
    for (int32_t i = 0; i < GetCount(); ++i) {
        g_EventType = EV_TIMELINE_MOMENT;
        g_EventNumber = m_times[static_cast<size_t>(i)];
        uintptr_t entry = m_events[static_cast<size_t>(i)];
        if (entry != 0 && (entry & 1u) == 0 && !reinterpret_cast<CEvent*>(entry)->Prepare()) return false;
    }
    return true;
}

bool CTimeLine::LoadFromChunk(SContainerView& view, uint64_t entry) {
    Clear();
    uint32_t count = view.U32(entry + 4);
    // Bounds the count before memory is reserved: at 8 bytes a moment, 800 bytes from the entry on
    // allow at most 100.
    if (view.bad || count > (view.size - entry) / 8) return false;
    m_times.reserve(count);
    m_events.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t at = entry + 8 + 8 * static_cast<uint64_t>(i);
        int32_t time = view.I32(at);
        uint32_t eventOffset = view.U32(at + 4);
        if (view.bad) return false;
        auto* event = new CEvent();
        m_times.push_back(time);
        // Stored before it is loaded, so that after a failure the timeline already owns the event
        // and Clear releases it.
        m_events.push_back(reinterpret_cast<uintptr_t>(event));
        if (!event->LoadFromChunk(view, eventOffset)) return false;
    }
    return true;
}
