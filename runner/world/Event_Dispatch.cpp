#include "world/Event_Dispatch.h"

#include "asset/Script_Main.h"

#include "world/Event_Class.h"
#include "world/Instance_Class.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/Timeline_Class.h"
#include "world/Timeline_Main.h"
#include "core/Error_Report.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

struct TypedValue;


int32_t& g_CurrentEventObject = g_EventObject;
int32_t& g_CurrentEventType = g_EventType;
int32_t& g_CurrentEventNumber = g_EventNumber;
int32_t g_PerformEventDepth = 0;

// Timeline moments and other callers run scripts by index; a caller that
// wants no result gets it released here.
void PerformScriptEvent(int32_t index, CInstance* self, CInstance* other, int argumentCount, TypedValue* result,
                   TypedValue* arguments) {
    TypedValue ignored;
    Script_Perform(index, self, other, argumentCount, result != nullptr ? result : &ignored, arguments);
    if (result == nullptr) TypedValue_Free(ignored);
}

namespace {

bool RoomChangePending() { return g_PendingRoom != -1; }

// While a room change is pending only create, destroy, alarm and other events
// run, and only for persistent instances or in a persistent room.
// Without an instance (self null) only the room can keep the event.
bool GuardAllows(const CInstance* self, int32_t type) {
    if (!RoomChangePending()) return true;
    bool keeps = (self != nullptr && self->persistent) || (g_RunRoom != nullptr && g_RunRoom->persistent);
    bool kind = type == EV_CREATE || type == EV_DESTROY || type == EV_ALARM || type == EV_OTHER;
    return keeps && kind;
}

struct SavedEvent {
    int32_t object = g_CurrentEventObject;
    int32_t type = g_CurrentEventType;
    int32_t number = g_CurrentEventNumber;
    void Restore() const {
        g_CurrentEventObject = object;
        g_CurrentEventType = type;
        g_CurrentEventNumber = number;
    }
};

// The one way a handler runs, an object's event or a timeline's moment:
// counted against the nesting limit, with the current-event record naming it
// while it runs and put back after.
template <typename Run>
void PerformCounted(int32_t owner, int32_t type, int32_t number, Run run) {
    if (++g_PerformEventDepth > PERFORM_EVENT_DEPTH_LIMIT) {
        Error_Report("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting",
                     true);
        --g_PerformEventDepth;
        return;
    }
    SavedEvent saved;
    g_CurrentEventObject = owner;
    g_CurrentEventType = type;
    g_CurrentEventNumber = number;
    run();
    --g_PerformEventDepth;
    saved.Restore();
}

}  // namespace

CEvent* FindEventHandler(int32_t objectIndex, int32_t type, int32_t number, int32_t* owner) {
    if (owner != nullptr) *owner = objectIndex;
    CObjectType* start = Object_Lookup(objectIndex);
    return (start != nullptr) ? start->FindEvent(type, number, owner) : nullptr;
}

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number) {
    int32_t owner = objectIndex;
    CEvent* event = FindEventHandler(objectIndex, type, number, &owner);
    PerformFoundEvent(self, other, event, owner, type, number);
}

void PerformFoundEvent(CInstance* self, CInstance* other, CEvent* event, int32_t owner, int32_t type, int32_t number) {
    if (event == nullptr) return;
    PerformCounted(owner, type, number, [&] { event->Execute(self, other); });
}

void PerformEventOfObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number) {
    if (!GuardAllows(self, type)) return;
    PerformEvent(self, other, objectIndex, type, number);
}

void PerformEventOnInstance(CInstance* self, CInstance* other, int32_t type, int32_t number) {
    if (self == nullptr) return;
    if (!GuardAllows(self, type)) return;
    PerformEvent(self, other, self->objectIndex, type, number);
}

void PerformFoundEventOnInstance(CInstance* self, CInstance* other, CEvent* event, int32_t owner, int32_t type,
                                 int32_t number) {
    if (self == nullptr) return;
    if (!GuardAllows(self, type)) return;
    PerformFoundEvent(self, other, event, owner, type, number);
}

void PerformEventForAll(int32_t type, int32_t number) {
    if (RoomChangePending() || g_RunRoom == nullptr) return;
    for (CInstance* instance = g_RunRoom->active.first; instance != nullptr;) {
        CInstance* next = instance->next;
        if (instance->IsLive() && GuardAllows(instance, type)) {
            PerformEvent(instance, instance, instance->objectIndex, type, number);
        }
        instance = next;
    }
}

void PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timelineIndex, int32_t momentIndex) {
    if (RoomChangePending()) return;
    CTimeLine* timeline = TimeLine_Data(timelineIndex);
    if (timeline == nullptr) return;
    uintptr_t entry = timeline->GetEvent(momentIndex);
    if (entry == 0) return;
    // A moment holds a script (an odd entry: 2 * index + 1) or an event's code, which stays while it
    // runs though the moment deletes its timeline.
    TimelineMomentScope running;
    PerformCounted(timelineIndex, EV_TIMELINE_MOMENT, timeline->GetTime(momentIndex), [&] {
        if ((entry & 1u) != 0) {
            PerformScriptEvent(static_cast<int32_t>((entry - 1) / 2), self, other, 0, nullptr, nullptr);
        } else {
            reinterpret_cast<CEvent*>(entry)->Execute(self, other);
        }
    });
}
