// A timeline: moments at step counts, each running an event handler or a
// script when an instance playing the timeline passes its time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Container_View.h"

class CEvent;

// While a moment runs, its code may delete its own timeline or moment (timeline_delete,
// timeline_clear, timeline_moment_clear, a script set in its place), and the interpreter still
// holds the moment's code unit: moments' handlers and timelines given up then are retired, and
// freed when the outermost moment has run. A moment runs inside one of these.
class TimelineMomentScope {
public:
    TimelineMomentScope();
    ~TimelineMomentScope();
    TimelineMomentScope(const TimelineMomentScope&) = delete;
    TimelineMomentScope& operator=(const TimelineMomentScope&) = delete;
};


class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    int32_t GetCount() const { return static_cast<int32_t>(m_times.size()); }
    // A moment's entry: a CEvent pointer, or an odd script reference
    // (script index * 2 + 1); 0 when out of range.
    uintptr_t GetEvent(int32_t moment) const;
    int32_t GetTime(int32_t moment) const;
    int32_t FindMoment(int32_t time) const;
    int32_t FindFirstAtOrAfter(double position) const;
    int32_t FindLastAtOrBefore(double position) const;
    void InsertMomentScript(int32_t time, int32_t script);
    void SetMomentScript(int32_t time, int32_t script);
    void DeleteMoment(int32_t time);
    void Clear();
    bool PrepareEvents();
    // Replaces the moments with those of the timeline entry at an offset of
    // the container; false when the entry does not fit in it.
    bool LoadFromChunk(SContainerView& view, uint64_t entryOffset);

private:
    std::vector<uintptr_t> m_events;
    std::vector<int32_t> m_times;

    static void DeleteEntry(uintptr_t entry);
};

// Deletes the timeline, or retires it while a moment runs.
void TimeLine_Retire(CTimeLine* timeline);
