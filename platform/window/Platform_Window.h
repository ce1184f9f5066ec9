// The desktop window, its events, the keyboard and mouse state, cursors,
// displays and message boxes, over SDL2. This header names no SDL type: the
// runner sees plain values, and the one window is reached through the
// functions below. Key codes are the runner's virtual-key numbers.
#pragma once

#include <cstdint>
#include <string>

// Starts the video, event and joystick services once per process; false
// (with the reason in PlatformWindow_LastError) when no video driver opens.
bool PlatformWindow_InitVideo();
const char* PlatformWindow_LastError();
// True when the program has no display to show its window on: neither DISPLAY nor WAYLAND_DISPLAY
// names one, and SDL_VIDEODRIVER does not ask for a driver that draws off screen ("offscreen",
// "dummy"). SDL would otherwise fall back to an invisible window and the game would run unseen.
bool PlatformWindow_NoDisplay();

struct PlatformWindowDesc {
    const char* title = "";
    int clientWidth = 640;
    int clientHeight = 480;
    bool borderless = false;
    bool resizable = false;
    bool fullscreen = false;
    bool hidden = false;
};

// Creates the one window (centred, with an OpenGL-capable surface); false on
// failure. A second call while a window exists replaces nothing and fails.
bool PlatformWindow_Create(const PlatformWindowDesc& desc);
void PlatformWindow_Destroy();
// The main window was destroyed by someone else (on X11; false elsewhere), news the program may
// not have read yet.
bool PlatformWindow_DestroyedFromOutside();
bool PlatformWindow_Exists();
// The SDL_Window of the main window as an opaque pointer, for the graphics
// device that creates its context on it; null without a window.
void* PlatformWindow_Handle();

void PlatformWindow_SetTitle(const char* utf8);
void PlatformWindow_Show();
void PlatformWindow_Raise();
// Desktop full screen (the desktop's own mode) or back to a window.
bool PlatformWindow_SetFullscreen(bool on);
bool PlatformWindow_IsFullscreen();
void PlatformWindow_SetClientSize(int width, int height);
bool PlatformWindow_GetClientSize(int* width, int* height);
// Screen position of the client area's top-left corner.
void PlatformWindow_GetClientPosition(int* x, int* y);
void PlatformWindow_SetClientPosition(int x, int y);
void PlatformWindow_Centre();
// Frame sizes around the client area (0 where the desktop does not say).
void PlatformWindow_GetBorders(int* left, int* top, int* right, int* bottom);
void PlatformWindow_SetMinimumSize(int width, int height);
void PlatformWindow_SetMaximumSize(int width, int height);
bool PlatformWindow_HasKeyboardFocus();
void PlatformWindow_SetMouseCapture(bool on);
// Moves the system cursor to a client position of the window.
void PlatformWindow_WarpMouse(int x, int y);
// The cursor's desktop position.
void PlatformWindow_GetGlobalMouse(int* x, int* y);

// Desktop and displays.
void PlatformWindow_GetDesktopSize(int* width, int* height);
int PlatformWindow_DisplayCount();
// A display's usable area (without panels); false when it cannot be read.
bool PlatformWindow_GetDisplayWorkArea(int display, int* left, int* top, int* right, int* bottom);
// The horizontal and vertical pixel density of the display that shows the window (the first display
// without one); false when the display cannot be asked.
bool PlatformWindow_GetDisplayDpi(float* x, float* y);
// The desktop's caption height and sizing-frame thickness for decorated windows.
void PlatformWindow_GetFrameMetrics(int* captionHeight, int* frameThickness);

// Cursors, by the shape table of the window back ends: 0 arrow, 1 none,
// 2 cross, 3 I-beam, 4 NE-SW, 5 N-S, 6 NW-SE, 7 W-E, 8 up arrow, 9 wait,
// 10 hand, 11 no, 12 application starting, 13 help, 14 four-way.
void PlatformWindow_SetCursorShape(int shape);
void PlatformWindow_ShowCursor(bool show);

// Events of the window, in the order they happened. Keys arrive as the
// generic modifier codes (16 shift, 17 control, 18 alt) with `extended`
// marking the right-hand key, as the window procedure expects.
enum class PlatformEventKind : uint8_t {
    None,
    Quit,          // the application is asked to end
    Close,         // the window's close button, or the window destroyed from outside
    KeyDown,
    KeyUp,
    Text,          // typed text (UTF-8 in `text`)
    MouseMove,
    MouseDown,
    MouseUp,
    MouseWheel,
    FocusGained,
    FocusLost,
    SizeChanged,   // client size now width x height
    FullscreenOn,  // the window manager put the window in full screen
    FullscreenOff, // ... or took it out
    Minimized,
    Maximized,
    Restored,
    DeviceAdded,   // a joystick or game controller came or went
    DeviceRemoved,
};

struct PlatformEvent {
    PlatformEventKind kind = PlatformEventKind::None;
    int key = 0;          // virtual-key code, 0 when the key has none
    int scanCode = 0;     // the platform's physical key number
    bool repeat = false;  // auto-repeat of a key already down
    bool extended = false;
    bool alt = false;     // modifiers held with a key event
    bool control = false;
    bool shift = false;
    int button = 0;       // 1 left, 2 right, 3 middle; 0 for other buttons
    int x = 0, y = 0;     // client pixels
    int wheel = 0;        // notches, positive away from the user
    int width = 0, height = 0;
    char text[32] = {};
};

// Takes the next event of the queue; false when the queue is empty.
bool PlatformWindow_PollEvent(PlatformEvent* event);
// Puts a key event on the queue as if the key were pressed or released.
bool PlatformWindow_PostKey(int key, bool down);

// Keyboard state as the desktop sees it now.
bool PlatformWindow_KeyIsDown(int key);
bool PlatformWindow_NumLockOn();
void PlatformWindow_SetNumLock(bool on);

// Message boxes, modal over the window when there is one. False when the
// desktop cannot show one (no display). The box with buttons answers the
// index of the chosen button in *chosen (-1 when closed otherwise).
bool PlatformWindow_MessageBox(const char* caption, const char* text, bool error);
bool PlatformWindow_MessageBoxButtons(const char* caption, const char* text, const char* const* buttons, int count,
                                      int* chosen);
// Puts a UTF-8 text on the desktop's clipboard; false when there is none.
bool PlatformWindow_SetClipboardText(const char* text);
// Whether the clipboard offers text, and that text (false and empty when it offers none).
bool PlatformWindow_HasClipboardText();
bool PlatformWindow_GetClipboardText(std::string* text);
