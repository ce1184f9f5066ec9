// The main window's state and the back ends of the window built-ins:
// caption, cursor, colour, size limits, position and size, full screen.
// Size and mode changes are never applied here: they set the pending window
// size and the pending-reset counter, which the frame driver and the
// graphics device act on before the next frame.
#pragma once

#include <cstdint>

// ---- Display state shared with the graphics device and the frame driver ----
extern bool g_DisplayFullscreen;
extern int32_t g_BackBufferWidth;
extern int32_t g_BackBufferHeight;
// The window's client size as last seen (creation, size messages, resets).
extern int32_t g_WindowClientWidth;
extern int32_t g_WindowClientHeight;
// The last windowed size, restored when full screen ends.
extern int32_t g_WindowedWidth;
extern int32_t g_WindowedHeight;
// The client size the next device reset is to use; -1 none.
extern int32_t g_PendingWindowWidth;
extern int32_t g_PendingWindowHeight;
// Set when the user or the game placed or sized the window, so that the next
// reset leaves it where it is.
extern bool g_KeepPosition;
// Frames left before a pending device reset: above 1 the window size is
// applied each frame, 1 asks for a reset at the next frame.
extern int32_t g_PendingResetCounter;

// ---- Window state -----------------------------------------------------------
extern bool g_WindowHasFocus;
extern int32_t g_WindowBaseWidth;   // the header's window size
extern int32_t g_WindowBaseHeight;
extern int32_t g_WindowWidth;       // the outer size chosen at creation
extern int32_t g_WindowHeight;
extern bool g_WindowBorderless;
extern bool g_WindowResizable;
extern int32_t g_WindowMinWidth, g_WindowMaxWidth, g_WindowMinHeight, g_WindowMaxHeight;  // -1 none
extern bool g_WindowInSizing;
extern bool g_WindowSkipFirstSize;

// ---- Back ends ------------------------------------------------------------------
void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
void Window_SetCaption(const char* text);
void Window_ApplyCaption();
// The stored caption, or null before the first set.
const char* Window_GetCaption();
void Window_SetPosition(int32_t x, int32_t y);
int32_t Window_GetX();
int32_t Window_GetY();
int32_t Window_GetWidth();
int32_t Window_GetHeight();
void Window_SetSize(int32_t width, int32_t height);
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
int32_t Window_GetBaseWidth();
int32_t Window_GetBaseHeight();
void Window_SetMinWidth(int32_t value);
void Window_SetMaxWidth(int32_t value);
void Window_SetMinHeight(int32_t value);
void Window_SetMaxHeight(int32_t value);
// Records of 8 reals per display (overlap x1, y1, x2, y2 and work area left,
// top, right, bottom), from the memory manager; the caller frees *out.
int32_t Window_GetVisibleRects(double x1, double y1, double x2, double y2, double** out);
void Window_MouseSet(int32_t x, int32_t y);
int32_t Window_GetCursor();
void Window_SetCursor(int32_t kind);
// The system cursor a cursor kind selects (0..14), or -1 for a kind without one.
int32_t Window_CursorShapeForKind(int32_t kind);
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
bool Window_HasFocus();

// The platform's side of a device reset: puts the window into the mode of
// the full-screen flag and, windowed, gives it the client size (centred
// unless the keep-position flag is set). The graphics device calls it.
void Window_ApplyDisplayMode(int32_t width, int32_t height);
// A turn of the pending-reset counter for a window without a graphics
// device (the device takes the turn itself when it exists): above 1 applies
// the pending size and counts down; at 1 applies the mode and the pending
// size to the window and to the back-buffer size.
void Window_ProcessPendingReset();
