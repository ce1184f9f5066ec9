// The main window: its creation at start-up, the message pump (input takes its
// own events on the way; the window procedure acts on the rest: closing, focus,
// pending size changes and the desktop's key commands). The procedure never
// runs game code. Its message boxes are the graphics layer's (gfx/Window_MessageBox.h).
#pragma once

#include <cstdint>

#include "core/Hook.h"
#include "input/IO_Window.h"
#include "input/Gamepad_Main.h"
#include "services/Services_Main.h"

struct PlatformEvent;

// Bits of the header's info flags that creation reads.
constexpr uint32_t WINDOW_INFO_FULLSCREEN = 0x1;
constexpr uint32_t WINDOW_INFO_SHOW_CURSOR = 0x20;
constexpr uint32_t WINDOW_INFO_RESIZABLE = 0x40;
constexpr uint32_t WINDOW_INFO_BORDERLESS = 0x4000;

// Creates the main window at the header's window size, titled with the
// game's display name; false (logged) when no window could be made.
bool Window_CreateMain(int32_t width, int32_t height, uint32_t infoFlags = WINDOW_INFO_SHOW_CURSOR,
                       const char* displayName = "");
// Acts on one event of the window that input handed on; answers what the procedure returns.
int32_t Window_Proc(const PlatformEvent& event);
void Window_BringToFront();
void Window_Destroy();
bool Window_Exists();

// Dispatches every pending event to the procedure; false when a quit request
// was taken (pumping then stops at once). The request is kept: every later
// pump answers false too until the next window is made, so a pump run from
// a built-in or a sleep does not lose it.
bool Window_PumpMessages();
extern bool g_WindowQuitRequested;
// Asks the pump to end the run.
void Window_PostQuit();
