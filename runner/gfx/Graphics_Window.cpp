/*
 * Keeps the main window's state and passes requests for it on to the platform layer. Size and
 * full-screen requests are only recorded, in the pending size and g_PendingResetCounter; calls to
 * Window_ProcessPendingReset carry them out later, with Window_ApplyDisplayMode doing the mode
 * switch. Caption, position, size limits and cursor shape go to the platform at once. Position and
 * client size are asked of the platform on each read, while caption, colour, cursor kind and base
 * size come from the stored values.
 */
#include "gfx/Graphics_Window.h"

#include <cstring>

#include "core/Common_Utf8.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "platform/window/Platform_Window.h"
#include "core/Game_Options.h"

bool g_DisplayFullscreen = false;
int32_t g_BackBufferWidth = 0;
int32_t g_BackBufferHeight = 0;
int32_t g_WindowClientWidth = 0;
int32_t g_WindowClientHeight = 0;
int32_t g_WindowedWidth = 0;
int32_t g_WindowedHeight = 0;
int32_t g_PendingWindowWidth = -1;
int32_t g_PendingWindowHeight = -1;
bool g_KeepPosition = false;
int32_t g_PendingResetCounter = 0;

bool g_WindowHasFocus = true;
int32_t g_WindowBaseWidth = 0;
int32_t g_WindowBaseHeight = 0;
int32_t g_WindowWidth = 0;
int32_t g_WindowHeight = 0;
bool g_WindowBorderless = false;
bool g_WindowResizable = false;
int32_t g_WindowMinWidth = -1, g_WindowMaxWidth = -1, g_WindowMinHeight = -1, g_WindowMaxHeight = -1;
bool g_WindowInSizing = false;
bool g_WindowSkipFirstSize = true;

namespace {

char* g_Caption = nullptr;
int32_t g_CursorKind = 0;
uint32_t g_Colour = 0xFF000000u;

// Client-size limits as the desktop takes them: the user may not drag the
// window past them.
void ApplySizeLimits() {
    // Each platform call takes a width and a height together, so a setter that changes one limit
    // sends the other three again as they stand.
    PlatformWindow_SetMinimumSize(g_WindowMinWidth, g_WindowMinHeight);
    PlatformWindow_SetMaximumSize(g_WindowMaxWidth, g_WindowMaxHeight);
}

}  // namespace

void Window_SetFullscreen(bool on) {
    if (on == g_DisplayFullscreen) return;
    if (on) {
        // The back buffer still has the windowed size here; it is saved so that leaving full
        // screen can return to it.
        g_WindowedWidth = g_BackBufferWidth;
        g_WindowedHeight = g_BackBufferHeight;
    }
    g_DisplayFullscreen = on;
    // This replaces a running size countdown too: a mode change does not wait for it.
    g_PendingResetCounter = 1;
}

bool Window_GetFullscreen() { return g_DisplayFullscreen; }

void Window_SetCaption(const char* text) {
    MemoryManager::Free(g_Caption);
    g_Caption = String_Duplicate(text != nullptr ? text : "");
    Window_ApplyCaption();
}

// Sends the stored caption again without changing it; before the first set the title is empty.
void Window_ApplyCaption() { PlatformWindow_SetTitle(g_Caption != nullptr ? g_Caption : ""); }

const char* Window_GetCaption() { return g_Caption; }

void Window_SetPosition(int32_t x, int32_t y) {
    // SDL places the client area directly, so the frame needs no arithmetic.
    PlatformWindow_SetClientPosition(x, y);
}

int32_t Window_GetX() {
    int x = 0, y = 0;
    PlatformWindow_GetClientPosition(&x, &y);
    return x;
}

int32_t Window_GetY() {
    int x = 0, y = 0;
    PlatformWindow_GetClientPosition(&x, &y);
    return y;
}

int32_t Window_GetWidth() {
    int w = 0, h = 0;
    if (!PlatformWindow_GetClientSize(&w, &h)) {
        dbg_csol->Output("GetClientRect failed\n");
        return 0;
    }
    return w;
}

int32_t Window_GetHeight() {
    int w = 0, h = 0;
    if (!PlatformWindow_GetClientSize(&w, &h)) return 0;
    return h;
}

void Window_SetSize(int32_t width, int32_t height) {
    if (width < 1 || height < 1) return;
    // The size is recorded even in full screen, where no countdown starts: the reset that ends
    // full screen then prefers it to the saved windowed size.
    g_PendingWindowWidth = width;
    g_PendingWindowHeight = height;
    int cw = 0, ch = 0;
    bool known = PlatformWindow_GetClientSize(&cw, &ch);
    if ((known && cw == width && ch == height) || g_DisplayFullscreen) return;
    // Each new request restarts the countdown, so a counter at 4 goes back to 10. A counter at 1
    // is left alone, since raising it would delay a reset already due.
    if (g_PendingResetCounter <= 10 && g_PendingResetCounter != 1) g_PendingResetCounter = 10;
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    // Without the flag the coming reset would centre the window and undo the position just set.
    g_KeepPosition = true;
}

int32_t Window_GetBaseWidth() { return g_WindowBaseWidth; }
int32_t Window_GetBaseHeight() { return g_WindowBaseHeight; }

void Window_SetMinWidth(int32_t value) {
    g_WindowMinWidth = value;
    ApplySizeLimits();
}

void Window_SetMaxWidth(int32_t value) {
    g_WindowMaxWidth = value;
    ApplySizeLimits();
}

void Window_SetMinHeight(int32_t value) {
    g_WindowMinHeight = value;
    ApplySizeLimits();
}

void Window_SetMaxHeight(int32_t value) {
    g_WindowMaxHeight = value;
    ApplySizeLimits();
}

int32_t Window_GetVisibleRects(double x1, double y1, double x2, double y2, double** out) {
    *out = nullptr;
    int32_t count = PlatformWindow_DisplayCount();
    if (count <= 0) return 0;
    double* records = static_cast<double*>(MemoryManager::Alloc(sizeof(double) * 8 * count, __FILE__, __LINE__, true));
    for (int32_t i = 0; i < count; ++i) {
        double* r = records + 8 * i;
        int left = 0, top = 0, right = 0, bottom = 0;
        // A display whose work area cannot be read still keeps its record and is counted, so
        // record i always belongs to display i.
        if (!PlatformWindow_GetDisplayWorkArea(i, &left, &top, &right, &bottom)) continue;
        r[4] = left;
        r[5] = top;
        r[6] = right;
        r[7] = bottom;
        // The comparisons are strict, so a rectangle that only touches an edge does not overlap.
        // With x from 1800 to 2100, a work area of 0 to 1920 gets 1800 to 1920, and a neighbour of
        // 1920 to 3840 gets 1920 to 2100.
        if (x2 > left && x1 < right && y2 > top && y1 < bottom) {
            r[0] = x1 > left ? x1 : left;
            r[1] = y1 > top ? y1 : top;
            r[2] = x2 < right ? x2 : right;
            r[3] = y2 < bottom ? y2 : bottom;
        }
    }
    *out = records;
    return count;
}

void Window_MouseSet(int32_t x, int32_t y) {
    if (!g_WindowHasFocus) return;
    PlatformWindow_WarpMouse(x, y);
}

int32_t Window_GetCursor() { return g_CursorKind; }

// Several kinds share one shape: -13 down to -18 all give 11, and -12 and -21 both give 10.
int32_t Window_CursorShapeForKind(int32_t kind) {
    switch (kind) {
        case 0: case -2: return 0;
        case -1: case -5: return 1;
        case -3: return 2;
        case -4: return 3;
        case -6: return 4;
        case -7: return 5;
        case -8: return 6;
        case -9: return 7;
        case -10: return 8;
        case -11: return 9;
        case -12: case -21: return 10;
        case -13: case -14: case -15: case -16: case -17: case -18: return 11;
        case -19: return 12;
        case -20: return 13;
        case -22: return 14;
        default: return -1;
    }
}

void Window_SetCursor(int32_t kind) {
    // Stored before the checks, so Window_GetCursor returns the kind asked for even when it has no
    // shape or the cursor is not shown.
    g_CursorKind = kind;
    int32_t shape = Window_CursorShapeForKind(kind);
    if (shape < 0 || !g_GameOptions.showCursor) return;
    PlatformWindow_SetCursorShape(shape);
}

// The top byte is forced to 0xFF in the store and masked off on reading: 0x12345678 is kept as
// 0xFF345678 and read back as 0x345678.
void Window_SetColour(uint32_t colour) { g_Colour = 0xFF000000u | (colour & 0xFFFFFFu); }
uint32_t Window_GetColour() { return g_Colour & 0xFFFFFFu; }

bool Window_HasFocus() { return PlatformWindow_HasKeyboardFocus(); }

void Window_ApplyDisplayMode(int32_t width, int32_t height) {
    if (!PlatformWindow_Exists()) return;
    if (g_DisplayFullscreen) {
        PlatformWindow_SetFullscreen(true);
        return;
    }
    // Full screen ends first, so that the size and position that follow apply to the windowed
    // state.
    PlatformWindow_SetFullscreen(false);
    if (width > 0 && height > 0) PlatformWindow_SetClientSize(width, height);
    if (!g_KeepPosition) PlatformWindow_Centre();
    // The flag serves one windowed reset; the full-screen path returns earlier and leaves it set
    // for the next one.
    g_KeepPosition = false;
}

void Window_ProcessPendingReset() {
    if (g_PendingResetCounter > 1) {
        if (!g_DisplayFullscreen && g_PendingWindowWidth > 0 && g_PendingWindowHeight > 0) {
            PlatformWindow_SetClientSize(g_PendingWindowWidth, g_PendingWindowHeight);
            g_WindowClientWidth = g_BackBufferWidth = g_PendingWindowWidth;
            g_WindowClientHeight = g_BackBufferHeight = g_PendingWindowHeight;
        }
        // The count goes down even when no size was applied. From 10, nine calls bring it to 1 and
        // the tenth does the full reset.
        --g_PendingResetCounter;
        return;
    }
    if (g_PendingResetCounter != 1) return;
    g_PendingResetCounter = 0;
    // A pending size wins; without one, the last windowed size is used, as when full screen simply
    // ends.
    int32_t w = g_PendingWindowWidth > 0 ? g_PendingWindowWidth : g_WindowedWidth;
    int32_t h = g_PendingWindowHeight > 0 ? g_PendingWindowHeight : g_WindowedHeight;
    Window_ApplyDisplayMode(w, h);
    int cw = 0, ch = 0;
    // The size is read back because the window may not have got what was asked for, and in full
    // screen the request is not used at all.
    if (PlatformWindow_GetClientSize(&cw, &ch)) {
        g_WindowClientWidth = g_BackBufferWidth = cw;
        g_WindowClientHeight = g_BackBufferHeight = ch;
    }
    // In full screen the saved windowed size must stay untouched, or there would be nothing to
    // return to.
    if (!g_DisplayFullscreen) {
        g_WindowedWidth = g_BackBufferWidth;
        g_WindowedHeight = g_BackBufferHeight;
    }
    g_PendingWindowWidth = g_PendingWindowHeight = -1;
}
