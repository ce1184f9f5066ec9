// The parts of the run state that error reports read and write.
#pragma once

#include <cstdint>

// -1: no room change pending; a room index; -100 end the game; -200 restart;
// -400 stop the run after a fatal error.
extern int32_t g_PendingRoom;

// The event being performed, kept by the event dispatch: type (-1 while a
// shader compiles, 100000 while a timeline moment runs), number, object or
// timeline index, and the action number counted from 0.
extern int32_t g_EventType;
extern int32_t g_EventNumber;
extern int32_t g_EventObject;
extern int32_t g_EventAction;

// Set by the game options: every error shown is fatal.
extern bool g_AllErrorsFatal;

struct RefString;

// `error_occurred` and `error_last` (a string holder, or nullptr before any error).
extern bool g_ErrorOccurred;
extern RefString* g_ErrorLast;
