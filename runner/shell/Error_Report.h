// Runtime error reports: building the report text and showing it.
#pragma once

#include <cstdint>

#include "core/Hook.h"

// Set when a fatal error has been shown: no later report is built or shown
// until a child game returns to its parent.
extern bool g_ErrorFatalLatch;

// The running code unit's position, filled by the interpreter while it runs
// code (name is the code name, or the "#line" marker's file name).
struct ErrorCodePosition {
    const char* name;
    int32_t line;
    const char* sourceLine;  // nullptr: "<unknown source line>"
    bool hasDebugInfo;       // false: only the name is known
};
// Answers false when no code unit runs. Null until an interpreter exists.
extern bool (*g_ErrorCurrentCode)(ErrorCodePosition* position);

// Shader being compiled, for the header of shader errors (event type -1).
extern const char* g_ErrorShaderName;
extern bool g_ErrorShaderIsFragment;

// Asks the main window to close (posts the quit message the main loop ends
// on); registered by the window layer.
extern Hook<void()> g_HookPostQuitToMainWindow;

void Error_Report(const char* message, bool fatal);
void Error_Show(const char* text, bool fatal);
