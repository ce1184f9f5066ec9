// Running event handlers: the lookup of an instance's handler through its
// object type's ancestors, the nesting limit, the current-event state that
// error reports and the event built-ins read (the texts that name events are the core's).
#pragma once

#include <cstdint>

#include "core/Event_Text.h"
#include "core/Event_Types.h"
#include "core/Hook.h"

class CEvent;
class CInstance;

// Handlers deeper than this are refused.
constexpr int32_t PERFORM_EVENT_DEPTH_LIMIT = 32;

// The current event: the object type whose handler runs (the timeline for a
// moment), its type and number. They are the run state's running-event record
// that error reports read, under the names the dispatch uses.
extern int32_t& g_CurrentEventObject;
extern int32_t& g_CurrentEventType;
extern int32_t& g_CurrentEventNumber;
// Handlers running one inside another; 0 when none runs.
extern int32_t g_PerformEventDepth;

// The handler of (type, number) as seen from an object type, and in owner
// the index of the object type that holds it; null when none.
CEvent* FindEventHandler(int32_t objectIndex, int32_t type, int32_t number, int32_t* owner);
struct TypedValue;
class CInstance;

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
void PerformEventOfObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
void PerformEventOnInstance(CInstance* self, CInstance* other, int32_t type, int32_t number);
// The same with the handler already found by FindEventHandler for self's object type (owner as it
// answered), for callers that keep look-ups between calls; a null handler runs nothing.
void PerformFoundEvent(CInstance* self, CInstance* other, CEvent* event, int32_t owner, int32_t type, int32_t number);
void PerformFoundEventOnInstance(CInstance* self, CInstance* other, CEvent* event, int32_t owner, int32_t type,
                                 int32_t number);
void PerformEventForAll(int32_t type, int32_t number);
void PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timelineIndex, int32_t momentIndex);

// Runs a script by index for an event (timeline moments and the like); a
// caller that wants no result passes null and gets it released.
void PerformScriptEvent(int32_t index, CInstance* self, CInstance* other, int argumentCount, TypedValue* result,
                        TypedValue* arguments);
