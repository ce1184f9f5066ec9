// Runtime error reports: building the report text and showing it.
#pragma once

#include <cstdint>
#include <string>

#include "core/Core_Seams.h"
#include "core/Hook.h"

// Set when a fatal error has been shown: no later report is built or shown
// until a child game returns to its parent.
extern bool g_ErrorFatalLatch;

// The running code unit's position (name is the code name, or the "#line"
// marker's file name).
struct ErrorCodePosition {
    const char* name;
    int32_t line;
    const char* sourceLine;  // nullptr: "<unknown source line>"
    bool hasDebugInfo;       // false: only the name is known
};
// The position of the code unit that runs now, published here by code that
// keeps one while it runs; null while none does.
extern const ErrorCodePosition* g_ErrorCodePosition;

// Shader being compiled, for the header of shader errors (event type -1).
extern const char* g_ErrorShaderName;
extern bool g_ErrorShaderIsFragment;

// ---- The run state that reports read and write ----------------------------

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

// A report names the running object or timeline through the names the world
// keeps in core/Report_Names.h; it is shown through the core's seam
// (core/Core_Seams.h, showReport).


void Error_Report(const char* message, bool fatal);
// Where a test collects the reports' messages (each followed by a newline) instead of having them
// built and shown; null: reports are built and shown.
extern std::string* g_ErrorReportsCollected;
void Error_Show(const char* text, bool fatal);
