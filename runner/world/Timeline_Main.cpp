/*
 * Keeps the table of timelines by index and, in the step, runs the moments that a playing
 * instance's position passes over. The table is filled from the container or grown at run time; a
 * slot owns its timeline, but its name only when that was allocated here. HandleTimelines finds
 * the timeline through the instance's index, performs moments by index rather than by pointer, and
 * then moves the position on.
 */
#include "world/Timeline_Main.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "core/Container_View.h"
#include "core/Report_Names.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/Timeline_Class.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

// Names read from the container point into it; names made at run time are
// memory-manager copies that the table owns.
struct STimeLineSlot {
    CTimeLine* timeline = nullptr;
    const char* name = nullptr;
    bool ownsName = false;
};

std::vector<STimeLineSlot> g_TimeLines;

// Reports name a timeline by its index: the table's names are written again after every change.
void PublishReportNames() {
    g_TimelineReportNames.Clear();
    for (size_t i = 0; i < g_TimeLines.size(); ++i) {
        const STimeLineSlot& slot = g_TimeLines[i];
        if (slot.timeline != nullptr) g_TimelineReportNames.Set(static_cast<int32_t>(i), slot.name);
    }
}

// The timeline goes to TimeLine_Retire rather than to delete, since one of its own moments may be
// running. Blanking the slot last leaves nothing to release twice.
void ReleaseSlot(STimeLineSlot& slot) {
    TimeLine_Retire(slot.timeline);
    if (slot.ownsName) MemoryManager::Free(const_cast<char*>(slot.name));
    slot = STimeLineSlot{};
}

}  // namespace

void TimeLine_Init() { TimeLine_Free(); }

bool TimeLine_Load(const uint8_t* body, uint32_t length, const ChunkContext&) {
    SContainerView view{g_GameDataBase, g_GameDataSize};
    uint64_t chunk = 0;
    if (!view.ChunkOffset(body, length, &chunk)) return false;
    uint32_t count = view.U32(chunk);
    if (count > (length - 4) / 4) return false;
    TimeLine_Free();
    g_TimeLines.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = view.U32(chunk + 4 + 4 * static_cast<uint64_t>(i));
        // A zero offset leaves an empty slot, so the timelines after it keep their index.
        if (entry == 0) continue;
        auto* timeline = new CTimeLine();
        bool ok = timeline->LoadFromChunk(view, entry);
        const char* name = view.Text(view.U32(entry));
        // Put in the slot before the check, so that TimeLine_Free also releases a timeline that
        // failed halfway; a failed load leaves the table empty.
        g_TimeLines[i].timeline = timeline;
        g_TimeLines[i].name = name;
        if (!ok || view.bad) {
            TimeLine_Free();
            return false;
        }
    }
    PublishReportNames();
    return true;
}

bool TimeLine_Prepare() {
    for (size_t i = 0; i < g_TimeLines.size(); ++i) {
        if (g_TimeLines[i].timeline == nullptr) continue;
        g_EventObject = static_cast<int32_t>(i);
        if (!g_TimeLines[i].timeline->PrepareEvents()) return false;
    }
    return true;
}

int32_t TimeLine_Count() { return static_cast<int32_t>(g_TimeLines.size()); }

bool TimeLine_Exists(int32_t index) { return TimeLine_Data(index) != nullptr; }

const char* TimeLine_Name(int index) {
    if (index < 0 || index >= TimeLine_Count()) return "<undefined>";
    const STimeLineSlot& slot = g_TimeLines[static_cast<size_t>(index)];
    if (slot.timeline == nullptr || slot.name == nullptr) return "<undefined>";
    return slot.name;
}

int32_t TimeLine_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_TimeLines.size(); ++i) {
        const STimeLineSlot& slot = g_TimeLines[i];
        if (slot.timeline != nullptr && slot.name != nullptr && std::strcmp(slot.name, name) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

CTimeLine* TimeLine_Data(int32_t index) {
    if (index < 0 || index >= TimeLine_Count()) return nullptr;
    return g_TimeLines[static_cast<size_t>(index)].timeline;
}

int32_t TimeLine_Add() {
    int32_t index = TimeLine_Count();
    char text[32];
    std::snprintf(text, sizeof text, "__newtimeline%d", index);
    size_t length = std::strlen(text);
    auto* name = static_cast<char*>(MEMORY_ALLOC(length + 1));
    std::memcpy(name, text, length + 1);
    g_TimeLines.push_back(STimeLineSlot{new CTimeLine(), name, true});
    PublishReportNames();
    return index;
}

bool TimeLine_Delete(int32_t index) {
    if (!TimeLine_Exists(index)) return false;
    ReleaseSlot(g_TimeLines[static_cast<size_t>(index)]);
    // Later timelines move down one index and the table keeps its length: deleting 1 of four moves
    // 2 to 1 and 3 to 2 and leaves slot 3 empty. The last slot is blanked because its pointers now
    // belong to the slot before it.
    for (size_t i = static_cast<size_t>(index); i + 1 < g_TimeLines.size(); ++i) g_TimeLines[i] = g_TimeLines[i + 1];
    g_TimeLines.back() = STimeLineSlot{};
    PublishReportNames();
    return true;
}

void TimeLine_Free() {
    for (STimeLineSlot& slot : g_TimeLines) ReleaseSlot(slot);
    g_TimeLines.clear();
    g_TimeLines.shrink_to_fit();
    PublishReportNames();
}

void HandleTimelines() {
    if (g_RunRoom == nullptr) return;
    // Instances whose stamp is above the serial taken here sit this pass out.
    uint64_t stamp = g_EventSerial++;
    for (CInstance* instance = g_RunRoom->active.first; instance != nullptr;) {
        CInstance* next = instance->next;
        CTimeLine* timeline = TimeLine_Data(instance->timelineIndex);
        if (!instance->IsLive() || instance->eventStamp > stamp || !instance->timelineRunning ||
            instance->timelineIndex < 0 || timeline == nullptr || timeline->GetCount() == 0) {
            instance = next;
            continue;
        }
        int32_t index = instance->timelineIndex;
        float p = instance->timelinePosition;
        float s = instance->timelineSpeed;
        float q = instance->timelinePrevious;
        float end = static_cast<float>(static_cast<double>(p) + static_cast<double>(s));
        if (s > 0.0f) {
            // Forwards, the range takes in p and leaves out end: at 3 with speed 2, moments at 3
            // and 4 run and one at 5 waits for the next step.
            int32_t stop = timeline->FindFirstAtOrAfter(end);
            for (int32_t i = timeline->FindFirstAtOrAfter(p); i < stop; ++i) {
                PerformTimelineMoment(instance, instance, index, i);
            }
        } else if (s < 0.0f) {
            // Backwards it is mirrored: from 5 at speed -2, moments at 5 and 4 run and one at 3
            // waits.
            int32_t stop = timeline->FindLastAtOrBefore(end);
            for (int32_t i = timeline->FindLastAtOrBefore(p); i > stop; --i) {
                PerformTimelineMoment(instance, instance, index, i);
            }
        } else {
            // At speed zero the range goes from the previous position up to the current one: with
            // 2 before and 5 now, moments at 2, 3 and 4 run. timelinePrevious then becomes p, so
            // an unmoved position gives an empty range next time.
            int32_t stop = timeline->FindFirstAtOrAfter(p);
            for (int32_t i = timeline->FindFirstAtOrAfter(q); i < stop; ++i) {
                PerformTimelineMoment(instance, instance, index, i);
            }
        }
        // A position set by a moment is kept; otherwise the speed read before the moments ran is
        // added.
        if (instance->timelinePosition == p) instance->timelinePosition = end;
        instance->timelinePrevious = p;
        if (instance->timelineLoop) {
            // A moment may have deleted the timeline or its moments.
            CTimeLine* now = TimeLine_Data(instance->timelineIndex);
            if (now != nullptr && now->GetCount() > 0) {
                float last = static_cast<float>(now->GetTime(now->GetCount() - 1));
                if (s >= 0.0f) {
                    // Looping restarts at 0 and drops the overshoot: with the last moment at 10, a
                    // position of 12 becomes 0, not 2. Exactly 10 is not past the end, so that
                    // moment can still run in the next step.
                    if (instance->timelinePosition > last) instance->timelinePosition = 0.0f;
                } else if (instance->timelinePosition < 0.0f) {
                    instance->timelinePosition = last;
                }
            }
        }
        instance = next;
    }
}
