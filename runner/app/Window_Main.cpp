#include "app/Window_Main.h"

#include "core/Common_Utf8.h"
#include "core/Console.h"
#include "core/Error.h"
#include "platform/system/Platform_Signals.h"
#include "platform/window/Platform_Window.h"
#include "app/Game_OptionsRead.h"
#include "gfx/Graphics_Window.h"
#include "input/IO_Main.h"
#include "input/IO_Window.h"
#include "core/RunSettings.h"
#include "input/Gamepad_Main.h"
#include "services/Services_Main.h"
#include "world/Function_Game.h"

bool g_WindowQuitRequested = false;

namespace {

constexpr int kEnter = 13, kF4 = 115, kF11 = 122;

// The desktop's own handling of Alt+Enter and F11: full screen on or off.
void ToggleFullscreenCommand() {
    if (g_GameOptions.altEnterFullScreen) Window_SetFullscreen(!Window_GetFullscreen());
}

void CloseWindow() {
    // Closing destroys the window; its end asks the pump to stop the run.
    Window_Destroy();
    Window_PostQuit();
}

// The desktop's key commands; input has recorded the key press already
// (Alt+F4 only in a game started by another game).
void KeyCommand(const PlatformEvent& e) {
    if (e.key == kF4 && e.alt) {
        // A game started by another game ends and returns to it; otherwise
        // Alt+F4 closes the window.
        if (g_ErrorChildGame)
            GameEndDirect();
        else
            CloseWindow();
        return;
    }
    if (!e.repeat && ((e.key == kEnter && e.alt) || e.key == kF11)) ToggleFullscreenCommand();
}

void SizeChanged(int width, int height) {
    g_WindowClientWidth = width;
    g_WindowClientHeight = height;
    if (g_WindowInSizing || g_DisplayFullscreen) return;
    if (g_WindowSkipFirstSize) {
        g_WindowSkipFirstSize = false;
        return;
    }
    g_KeepPosition = true;
    bool empty = width == 0 || height == 0;
    g_PendingWindowWidth = empty ? -1 : width;
    g_PendingWindowHeight = empty ? -1 : height;
    g_PendingResetCounter = 10;
}

}  // namespace

bool Window_CreateMain(int32_t width, int32_t height, uint32_t infoFlags, const char* displayName) {
    g_WindowBaseWidth = width;
    g_WindowBaseHeight = height;
    g_WindowBorderless = (infoFlags & WINDOW_INFO_BORDERLESS) != 0;
    g_WindowResizable = (infoFlags & WINDOW_INFO_RESIZABLE) != 0;
    bool fullscreen = (infoFlags & WINDOW_INFO_FULLSCREEN) != 0;
    g_WindowSkipFirstSize = true;
    g_WindowInSizing = false;
    g_WindowQuitRequested = false;

    if (!PlatformWindow_InitVideo()) {
        dbg_csol->Output("Failed to create mainwindow\n");
        dbg_csol->Output("%s\n", PlatformWindow_LastError());
        return false;
    }
    int screenW = 0, screenH = 0;
    PlatformWindow_GetDesktopSize(&screenW, &screenH);
    int caption = 0, frame = 0;
    if (!g_WindowBorderless) PlatformWindow_GetFrameMetrics(&caption, &frame);
    int reserve = caption + 2 * frame;
    int clientW = width < screenW ? width : screenW;
    int clientH = height < screenH - reserve ? height : screenH - reserve;
    if (clientW < 1) clientW = 1;
    if (clientH < 1) clientH = 1;

    dbg_csol->Output("AdjustWindowRectEx\n");
    g_WindowWidth = clientW + 2 * frame;
    g_WindowHeight = clientH + caption + 2 * frame;
    dbg_csol->Output("RegisterClassEx\n");
    dbg_csol->Output("CreateWindowEx\n");
    PlatformWindowDesc desc;
    desc.title = "";
    desc.clientWidth = clientW;
    desc.clientHeight = clientH;
    desc.borderless = g_WindowBorderless;
    desc.resizable = g_WindowResizable;
    desc.fullscreen = fullscreen;
    if (!PlatformWindow_Create(desc)) {
        dbg_csol->Output("Failed to create mainwindow\n");
        dbg_csol->Output("%s\n", PlatformWindow_LastError());
        return false;
    }
    g_DisplayFullscreen = fullscreen;
    int cw = clientW, ch = clientH;
    PlatformWindow_GetClientSize(&cw, &ch);
    g_WindowClientWidth = cw;
    g_WindowClientHeight = ch;
    g_BackBufferWidth = cw;
    g_BackBufferHeight = ch;
    g_WindowedWidth = clientW;
    g_WindowedHeight = clientH;
    g_WindowHasFocus = true;
    g_WindowVisible = true;
    g_IOWindow.captureCount = 0;

    Window_SetCaption(displayName);
    if ((infoFlags & WINDOW_INFO_SHOW_CURSOR) != 0 && g_GameOptions.showCursor) {
        Window_SetCursor(0);
    } else {
        PlatformWindow_ShowCursor(false);
        Window_SetCursor(-1);
    }
    Gamepad_Init();
    return true;
}

int32_t Window_Proc(const PlatformEvent& e) {
    switch (e.kind) {
        case PlatformEventKind::Close: CloseWindow(); return 0;
        case PlatformEventKind::KeyDown: KeyCommand(e); return 0;
        case PlatformEventKind::FocusGained: g_WindowHasFocus = true; return 0;
        case PlatformEventKind::FocusLost:
            g_WindowHasFocus = false;
            Services_RequestPauseEvent();
            return 0;
        case PlatformEventKind::SizeChanged: SizeChanged(e.width, e.height); return 0;
        // The window manager's own full-screen command: the runner follows it as it follows its
        // own, so the back buffer takes the full screen's size and the picture is letterboxed.
        case PlatformEventKind::FullscreenOn: Window_SetFullscreen(true); return 0;
        case PlatformEventKind::FullscreenOff: Window_SetFullscreen(false); return 0;
        default: return 0;
    }
}

void Window_BringToFront() { PlatformWindow_Raise(); }

void Window_Destroy() {
    PlatformWindow_Destroy();
    g_WindowVisible = false;
}

bool Window_Exists() { return PlatformWindow_Exists(); }

bool Window_PumpMessages() {
    // Ctrl+C or SIGTERM ends the program as closing the window does; every
    // loop that waits on the pump (the frame loop, waiting built-ins) ends.
    if (Platform_StopSignal() != 0) g_WindowQuitRequested = true;
    if (g_WindowQuitRequested) return false;
    PlatformEvent e;
    while (IO_PollWindowEvent(&e)) {
        if (e.kind == PlatformEventKind::Quit) {
            g_WindowQuitRequested = true;
        } else {
            Window_Proc(e);
        }
        if (g_WindowQuitRequested) return false;
    }
    return true;
}

// Kept in the window layer rather than the desktop's queue, which drops a
// quit request made while the last window is being destroyed.
void Window_PostQuit() { g_WindowQuitRequested = true; }
