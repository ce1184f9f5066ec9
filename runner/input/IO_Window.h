// The window side of input: what the main window's procedure hands over as
// events arrive, and the message pump that input built-ins run while they wait.
#pragma once

// Message handlers of the window-side input.
void Window_OnKeyDown(int key, bool repeat);
void Window_OnKeyUp(int key, int modifiers);
void Window_OnMouseDown(int button, int x, int y);
void Window_OnMouseUp(int button, int x, int y);
bool Window_OnMouseWheel(int delta);

// Runs the main window's message pump (g_InputSeam's); false when none is
// installed or the window was asked to close.
bool IO_PumpMessages();
