#include "app/Window_Main.h"

#include "core/Common_Utf8.h"
#include "core/Console.h"
#include "core/Error.h"
#include "platform/system/Platform_Signals.h"
#include "platform/window/Platform_Window.h"
#include "app/Game_OptionsRead.h"
#include "gfx/Graphics_Window.h"
#include "input/IO_Main.h"
#include "input/Joystick_Events.h"
#include "core/RunSettings.h"
#include "input/Gamepad_Main.h"
#include "services/Services_Main.h"
#include "world/Function_Game.h"

bool g_WindowQuitRequested = false;

namespace {

constexpr int kShift = 16, kControl = 17, kAlt = 18, kEnter = 13, kF4 = 115, kF11 = 122;

// The desktop's own handling of Alt+Enter and F11: full screen on or off.
void ToggleFullscreenCommand() {
    if (g_GameOptions.altEnterFullScreen) Window_SetFullscreen(!Window_GetFullscreen());
}

void CloseWindow() {
    // Closing destroys the window; its end asks the pump to stop the run.
    Window_Destroy();
    Window_PostQuit();
}

// Characters the desktop types for keys that make no text event.
void TypeControlCharacter(const PlatformEvent& e) {
    if (e.alt) return;
    switch (e.key) {
        case 8: case 9: case 13: case 27: IO_WindowChar(static_cast<uint16_t>(e.key)); break;
        default: break;
    }
}

void KeyDown(const PlatformEvent& e) {
    switch (e.key) {
        case kAlt:
            Window_OnKeyDown(kAlt, e.repeat);
            Window_OnKeyDown(e.extended ? 165 : 164, e.repeat);
            return;
        case kControl:
            Window_OnKeyDown(kControl, e.repeat);
            Window_OnKeyDown(e.extended ? 163 : 162, e.repeat);
            return;
        case kShift:
            Window_OnKeyDown(kShift, e.repeat);
            if (e.extended) {
                g_WindowRightShiftScanCode = e.scanCode;
                Window_OnKeyDown(161, e.repeat);
            } else {
                Window_OnKeyDown(160, e.repeat);
            }
            return;
        case kF4:
            if (e.alt) {
                // A game started by another game ends and returns to it;
                // otherwise Alt+F4 closes the window.
                if (g_ErrorChildGame) {
                    GameEndDirect();
                    Window_OnKeyDown(kF4, e.repeat);
                } else {
                    CloseWindow();
                }
                return;
            }
            break;
        default: break;
    }
    if (e.key <= 0) return;
    Window_OnKeyDown(e.key, e.repeat);
    TypeControlCharacter(e);
    if (!e.repeat && ((e.key == kEnter && e.alt) || e.key == kF11)) ToggleFullscreenCommand();
}

void KeyUp(const PlatformEvent& e) {
    int modifiers = (e.shift ? 1 : 0) | (e.alt ? 2 : 0) | (e.control ? 4 : 0);
    switch (e.key) {
        case kAlt:
            Window_OnKeyUp(kAlt, modifiers);
            Window_OnKeyUp(e.extended ? 165 : 164, modifiers);
            return;
        case kControl:
            Window_OnKeyUp(kControl, modifiers);
            Window_OnKeyUp(e.extended ? 163 : 162, modifiers);
            return;
        case kShift:
            Window_OnKeyUp(kShift, modifiers);
            Window_OnKeyUp(e.scanCode == g_WindowRightShiftScanCode && g_WindowRightShiftScanCode != 0 ? 161 : 160,
                           modifiers);
            return;
        default: break;
    }
    if (e.key > 0) Window_OnKeyUp(e.key, modifiers);
}

void TypeText(const char* text) {
    // UTF-8 into UTF-16 units; characters beyond the 16-bit plane become a
    // surrogate pair as the desktop's character messages deliver them.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t c = *p;
        int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c &= more == 0 ? 0x7F : more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07;
        ++p;
        for (int i = 0; i < more && (*p & 0xC0) == 0x80; ++i, ++p) c = (c << 6) | (*p & 0x3F);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            IO_WindowChar(static_cast<uint16_t>(0xD800 + (c >> 10)));
            IO_WindowChar(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            IO_WindowChar(static_cast<uint16_t>(c));
        }
    }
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
        case PlatformEventKind::KeyDown: KeyDown(e); return 0;
        case PlatformEventKind::KeyUp: KeyUp(e); return 0;
        case PlatformEventKind::Text: TypeText(e.text); return 0;
        case PlatformEventKind::MouseMove: IO_WindowMouseMove(e.x, e.y); return 0;
        case PlatformEventKind::MouseDown:
            if (e.button != 0) Window_OnMouseDown(e.button, e.x, e.y);
            return 0;
        case PlatformEventKind::MouseUp:
            if (e.button != 0) Window_OnMouseUp(e.button, e.x, e.y);
            return 0;
        case PlatformEventKind::MouseWheel: return Window_OnMouseWheel(e.wheel) ? 0 : 1;
        case PlatformEventKind::FocusGained: g_WindowHasFocus = true; return 0;
        case PlatformEventKind::FocusLost:
            g_WindowHasFocus = false;
            Services_RequestPauseEvent();
            return 0;
        case PlatformEventKind::SizeChanged: SizeChanged(e.width, e.height); return 0;
        case PlatformEventKind::DeviceAdded:
        case PlatformEventKind::DeviceRemoved:
            Joystick_Detect();
            Gamepad_DeviceChange();
            return 0;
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
    while (PlatformWindow_PollEvent(&e)) {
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

void Window_MessageBoxCaption(const char* caption, const char* text, bool error) {
    if (!g_Headless && PlatformWindow_MessageBox(caption, text, error)) return;
    rel_csol->Output("%s\n", text != nullptr ? text : "");
}

void Window_MessageBox(const char* text) {
    const char* caption = Window_GetCaption();
    Window_MessageBoxCaption(caption != nullptr ? caption : "", text, false);
}

int32_t Window_MessageBoxButtons(const char* caption, const char* text, const char* const* buttons, int32_t count) {
    int chosen = -1;
    if (!g_Headless && PlatformWindow_MessageBoxButtons(caption, text, buttons, count, &chosen)) return chosen;
    rel_csol->Output("%s\n", text != nullptr ? text : "");
    return -1;
}
