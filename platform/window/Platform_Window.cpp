/*
 * Owns one SDL window and carries out what is asked of it: creation, size, full screen, cursor,
 * input, clipboard and message boxes. PlatformWindow_InitVideo comes first, directly or through
 * PlatformWindow_Create; until then there is no window, and the functions that test g_VideoStarted
 * do nothing or answer a fallback. Events run from SDL's queue through Translate, which turns each
 * into a PlatformEvent or drops it, and PlatformWindow_PollEvent hands them out one at a time. The
 * window, the cursors and the last error are shared variables without a lock, so the calls belong
 * on one thread.
 */
#include "platform/window/Platform_Window.h"
#include "platform/system/Platform_Signals.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/gpu/Gpu.h"
#include "platform/window/Platform_Keys.h"
#include "platform/window/Platform_X11Window.h"

namespace {

// Null while there is no window. Set by PlatformWindow_Create and cleared by
// PlatformWindow_Destroy alone, so it stays set when the window is destroyed from outside.
SDL_Window* g_Window = nullptr;
// The window's size and place before it went full screen, given back when it leaves: SDL's own record
// of them takes the display's size when nothing on the desktop carries out the change of mode.
SDL_Rect g_WindowedRect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 0, 0};
bool g_VideoStarted = false;
// A copy of the message, because a later SDL call may overwrite SDL's own text.
char g_LastError[256] = "";

// Shapes 0 to 14, each with a slot filled at first use. Slot 1 stays empty, since shape 1 hides
// the cursor.
constexpr int kCursorShapes = 15;
SDL_Cursor* g_Cursors[kCursorShapes] = {};

void KeepError(const char* what) {
    std::snprintf(g_LastError, sizeof g_LastError, "%s: %s", what, SDL_GetError());
}

SDL_SystemCursor SystemCursorFor(int shape) {
    switch (shape) {
        case 2: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case 3: return SDL_SYSTEM_CURSOR_IBEAM;
        case 4: return SDL_SYSTEM_CURSOR_SIZENESW;
        case 5: return SDL_SYSTEM_CURSOR_SIZENS;
        case 6: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case 7: return SDL_SYSTEM_CURSOR_SIZEWE;
        case 9: return SDL_SYSTEM_CURSOR_WAIT;
        case 10: return SDL_SYSTEM_CURSOR_HAND;
        case 11: return SDL_SYSTEM_CURSOR_NO;
        case 12: return SDL_SYSTEM_CURSOR_WAITARROW;
        case 14: return SDL_SYSTEM_CURSOR_SIZEALL;
        default: return SDL_SYSTEM_CURSOR_ARROW;  // arrow, up arrow and help have one shape here
    }
}

// SDL numbers the middle button 2 and the right one 3; here they change places. Other buttons give
// 0, but their event is still delivered.
int ButtonFromSDL(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 3;
        default: return 0;
    }
}

// Each KMOD mask covers the left and the right key, so either one sets the flag.
void FillModifiers(PlatformEvent* out, uint16_t mod) {
    out->alt = (mod & KMOD_ALT) != 0;
    out->control = (mod & KMOD_CTRL) != 0;
    out->shift = (mod & KMOD_SHIFT) != 0;
}

// One SDL event as a window event; false for events the window does not take.
bool Translate(const SDL_Event& e, PlatformEvent* out) {
    *out = PlatformEvent{};
    // The record was reset above, so fields that do not belong to the event's kind hold their
    // defaults.
    switch (e.type) {
        case SDL_QUIT: out->kind = PlatformEventKind::Quit; return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Keysym& k = e.key.keysym;
            // Num lock is taken from the event, not asked for now, so a keypad key is read by the
            // state it was pressed in even when the queue is drained late.
            PlatformKey key = PlatformKeys_FromSDL(k.scancode, k.sym, (k.mod & KMOD_NUM) != 0);
            out->kind = e.type == SDL_KEYDOWN ? PlatformEventKind::KeyDown : PlatformEventKind::KeyUp;
            out->key = key.key;
            out->extended = key.extended;
            out->scanCode = static_cast<int>(k.scancode);
            out->repeat = e.key.repeat != 0;
            FillModifiers(out, k.mod);
            return true;
        }
        case SDL_TEXTINPUT:
            out->kind = PlatformEventKind::Text;
            std::snprintf(out->text, sizeof out->text, "%s", e.text.text);
            return true;
        case SDL_MOUSEMOTION:
            out->kind = PlatformEventKind::MouseMove;
            out->x = e.motion.x;
            out->y = e.motion.y;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out->kind = e.type == SDL_MOUSEBUTTONDOWN ? PlatformEventKind::MouseDown : PlatformEventKind::MouseUp;
            out->button = ButtonFromSDL(e.button.button);
            out->x = e.button.x;
            out->y = e.button.y;
            return true;
        case SDL_MOUSEWHEEL: {
            out->kind = PlatformEventKind::MouseWheel;
            int y = e.wheel.y;
            // A flipped wheel, as with natural scrolling, reports the opposite sign; turning it
            // back gives one meaning to the direction.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            out->wheel = y;
            // The position is where the pointer is when the event is taken from the queue, not
            // when the wheel turned.
            SDL_GetMouseState(&out->x, &out->y);
            return true;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: out->kind = PlatformEventKind::Close; return true;
                case SDL_WINDOWEVENT_FOCUS_GAINED: out->kind = PlatformEventKind::FocusGained; return true;
                case SDL_WINDOWEVENT_FOCUS_LOST: out->kind = PlatformEventKind::FocusLost; return true;
                case SDL_WINDOWEVENT_MINIMIZED: out->kind = PlatformEventKind::Minimized; return true;
                case SDL_WINDOWEVENT_MAXIMIZED: out->kind = PlatformEventKind::Maximized; return true;
                case SDL_WINDOWEVENT_RESTORED: out->kind = PlatformEventKind::Restored; return true;
                // SDL sends this for changes by the program and by the user alike. The further
                // SDL_WINDOWEVENT_RESIZED that follows a user's change is dropped below, so one
                // change is not reported twice.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    out->kind = PlatformEventKind::SizeChanged;
                    out->width = e.window.data1;
                    out->height = e.window.data2;
                    return true;
                default: return false;
            }
        case SDL_SYSWMEVENT:
            switch (PlatformX11_Translate(e)) {
                case PlatformX11Change::Destroyed: out->kind = PlatformEventKind::Close; return true;
                case PlatformX11Change::FullscreenOn: out->kind = PlatformEventKind::FullscreenOn; return true;
                case PlatformX11Change::FullscreenOff: out->kind = PlatformEventKind::FullscreenOff; return true;
                default: return false;
            }
        // SDL can announce a game controller both as a joystick and as a controller, so one device
        // may give two events of the same kind.
        case SDL_JOYDEVICEADDED:
        case SDL_CONTROLLERDEVICEADDED: out->kind = PlatformEventKind::DeviceAdded; return true;
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEREMOVED: out->kind = PlatformEventKind::DeviceRemoved; return true;
        default: return false;
    }
}

}  // namespace

// May be called again at will: once video runs, later calls answer true at once. Only a failure of
// video or events counts as failure; the joystick service and the OpenGL library are not checked.
bool PlatformWindow_InitVideo() {
    if (g_VideoStarted) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        KeepError("SDL video");
        return false;
    }
    // Joysticks are optional: a system without the joystick service still runs.
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    // The OpenGL library stays loaded for the whole process, so that a window
    // made again after a restart does not load and set up the driver afresh.
    SDL_GL_LoadLibrary(nullptr);
    // Set only after video has started, so that a failed start can be tried again.
    g_VideoStarted = true;
    return true;
}

// Points at a static buffer that the next failure overwrites. It is empty until the first failure
// and is not cleared by a later success.
const char* PlatformWindow_LastError() { return g_LastError; }

namespace {
// A dialog is shown on a desktop: with neither an X nor a Wayland display named there is none to show
// it on. SDL would still look for a dialog program along the PATH in a child process for every box,
// which a game that reports many errors pays for each time, and fails all the same.
bool NoDesktop() {
    // A variable that is set but empty counts as not set.
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && value[0] != '\0';
    };
    return !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}
}  // namespace

// True when neither display is named and SDL_VIDEODRIVER does not list a driver that works without
// one. "x11,dummy" is split at the comma; "x11" does not match, "dummy" does, and the answer is
// false.
bool PlatformWindow_NoDisplay() {
    if (!NoDesktop()) return false;
    // SDL reads the variable as a comma-separated list of drivers to try.
    const char* drivers = std::getenv("SDL_VIDEODRIVER");
    std::string_view rest = drivers != nullptr ? drivers : "";
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view one = rest.substr(0, comma);
        if (one == "offscreen" || one == "dummy") return false;
        // After the last name the rest becomes empty, which ends the loop.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return true;
}

bool PlatformWindow_Create(const PlatformWindowDesc& desc) {
    // A second window is refused while one exists. That refusal leaves the last error as it was;
    // only a failing SDL call writes it.
    if (g_Window != nullptr || !PlatformWindow_InitVideo()) return false;
    // A quit request left from an earlier run would end the new one at once.
    SDL_FlushEvent(SDL_QUIT);
    // The graphics device makes its context on this window: the window's
    // surface must have the pixel format the device asks for.
    gpu::PrepareWindowAttributes();
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (desc.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    flags |= desc.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    // A size of zero or less becomes 1, so a window can be made before its real size is known.
    int w = desc.clientWidth > 0 ? desc.clientWidth : 1;
    int h = desc.clientHeight > 0 ? desc.clientHeight : 1;
    g_Window = SDL_CreateWindow(desc.title != nullptr ? desc.title : "", SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (g_Window == nullptr) {
        KeepError("SDL_CreateWindow");
        return false;
    }
    // Recorded even for a window that starts full screen, so that PlatformWindow_SetFullscreen has
    // the described size to go back to.
    g_WindowedRect = SDL_Rect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h};
    if (desc.fullscreen && !desc.hidden) PlatformX11_MatchRecord(g_Window, true);
    PlatformX11_Watch(g_Window);
    // SDL sends SDL_TEXTINPUT events only while text input is on; without this no Text event would
    // arrive.
    SDL_StartTextInput();
    return true;
}

// Frees the cursors too, even when there is no window; their slots are cleared so that
// PlatformWindow_SetCursorShape makes them anew. Video stays started, and PlatformWindow_Create
// can follow at once.
void PlatformWindow_Destroy() {
    for (SDL_Cursor*& c : g_Cursors) {
        if (c != nullptr) SDL_FreeCursor(c);
        c = nullptr;
    }
    if (g_Window != nullptr) {
        SDL_DestroyWindow(g_Window);
        PlatformX11_Forget();
    }
    g_Window = nullptr;
}

bool PlatformWindow_Exists() { return g_Window != nullptr; }
// PlatformWindow_Exists still answers true in this state, until PlatformWindow_Destroy is called.
bool PlatformWindow_DestroyedFromOutside() { return g_Window != nullptr && PlatformX11_WindowGone(g_Window); }
// The SDL_Window pointer, not a handle of the desktop system; null without a window.
void* PlatformWindow_Handle() { return g_Window; }

void PlatformWindow_SetTitle(const char* utf8) {
    if (g_Window != nullptr) SDL_SetWindowTitle(g_Window, utf8 != nullptr ? utf8 : "");
}

void PlatformWindow_Show() {
    if (g_Window != nullptr) SDL_ShowWindow(g_Window);
}

void PlatformWindow_Raise() {
    if (g_Window == nullptr) return;
    // Restoring comes first because a minimised window cannot be brought to the front as it is. It
    // also takes a maximised window back to its normal size.
    SDL_RestoreWindow(g_Window);
    SDL_ShowWindow(g_Window);
    SDL_RaiseWindow(g_Window);
}

bool PlatformWindow_SetFullscreen(bool on) {
    if (g_Window == nullptr) return false;
    const bool wasFullscreen = PlatformWindow_IsFullscreen();
    // Saved only on the way in: a second call with true would otherwise record the full-screen
    // size as the one to return to.
    if (on && !wasFullscreen) {
        SDL_GetWindowPosition(g_Window, &g_WindowedRect.x, &g_WindowedRect.y);
        SDL_GetWindowSize(g_Window, &g_WindowedRect.w, &g_WindowedRect.h);
    }
    if (SDL_SetWindowFullscreen(g_Window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
    // A window that went from 1280 x 720 to full screen gets 1280 x 720 back here. When it was not
    // full screen before, its present size and place are left alone.
    if (!on && wasFullscreen && g_WindowedRect.w > 0 && g_WindowedRect.h > 0) {
        SDL_SetWindowSize(g_Window, g_WindowedRect.w, g_WindowedRect.h);
        SDL_SetWindowPosition(g_Window, g_WindowedRect.x, g_WindowedRect.y);
    }
    // SDL now reports the new size whether or not the desktop made the change; the drawing and the
    // mouse follow that report, so the real window must have it too.
    PlatformX11_MatchRecord(g_Window, on);
    return true;
}

bool PlatformWindow_IsFullscreen() {
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test catches
    // both modes. It tells SDL's record, which may differ from what the desktop did.
    return g_Window != nullptr && (SDL_GetWindowFlags(g_Window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void PlatformWindow_SetClientSize(int width, int height) {
    if (g_Window != nullptr && width > 0 && height > 0) SDL_SetWindowSize(g_Window, width, height);
}

// Without a window the two outputs are not written, so the result must be tested first.
bool PlatformWindow_GetClientSize(int* width, int* height) {
    if (g_Window == nullptr) return false;
    SDL_GetWindowSize(g_Window, width, height);
    return true;
}

void PlatformWindow_GetClientPosition(int* x, int* y) {
    *x = 0;
    *y = 0;
    if (g_Window != nullptr) SDL_GetWindowPosition(g_Window, x, y);
}

void PlatformWindow_SetClientPosition(int x, int y) {
    if (g_Window != nullptr) SDL_SetWindowPosition(g_Window, x, y);
}

void PlatformWindow_Centre() {
    if (g_Window != nullptr) SDL_SetWindowPosition(g_Window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void PlatformWindow_GetBorders(int* left, int* top, int* right, int* bottom) {
    *left = *top = *right = *bottom = 0;
    // SDL takes the sides in the order top, left, bottom, right, unlike this function. The zeros
    // are written again on failure, so that no partial answer remains.
    if (g_Window == nullptr || SDL_GetWindowBordersSize(g_Window, top, left, bottom, right) != 0) {
        *left = *top = *right = *bottom = 0;
    }
}

void PlatformWindow_SetMinimumSize(int width, int height) {
    // Zero or less becomes 1, which in practice is no lower limit.
    if (g_Window != nullptr) SDL_SetWindowMinimumSize(g_Window, width > 0 ? width : 1, height > 0 ? height : 1);
}

void PlatformWindow_SetMaximumSize(int width, int height) {
    // SDL reads 0 as "no limit" only when both are 0; a large value stands in
    // for an open side.
    if (g_Window != nullptr) SDL_SetWindowMaximumSize(g_Window, width > 0 ? width : 65535, height > 0 ? height : 65535);
}

bool PlatformWindow_HasKeyboardFocus() { return g_Window != nullptr && SDL_GetKeyboardFocus() == g_Window; }

void PlatformWindow_SetMouseCapture(bool on) {
    // While capture is on, mouse events keep coming when the pointer leaves the window, as a drag
    // needs.
    if (g_Window != nullptr) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void PlatformWindow_WarpMouse(int x, int y) {
    if (g_Window != nullptr) SDL_WarpMouseInWindow(g_Window, x, y);
}

void PlatformWindow_GetGlobalMouse(int* x, int* y) {
    *x = 0;
    *y = 0;
    if (g_VideoStarted) SDL_GetGlobalMouseState(x, y);
}

// Describes display 0 alone. Without video or on failure the answer is 1024 x 768, so the caller
// gets a usable size in either case.
void PlatformWindow_GetDesktopSize(int* width, int* height) {
    SDL_DisplayMode mode;
    if (g_VideoStarted && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    } else {
        *width = 1024;
        *height = 768;
    }
}

int PlatformWindow_DisplayCount() {
    if (!g_VideoStarted) return 0;
    int n = SDL_GetNumVideoDisplays();
    return n > 0 ? n : 0;
}

bool PlatformWindow_GetDisplayDpi(float* x, float* y) {
    if (!g_VideoStarted) return false;
    // The display that holds the window, or display 0 when there is no window or SDL cannot tell.
    const int display = g_Window != nullptr ? SDL_GetWindowDisplayIndex(g_Window) : 0;
    float diagonal = 0;
    // A density of zero counts as failure, so a true answer gives values that can be divided by.
    return SDL_GetDisplayDPI(display < 0 ? 0 : display, &diagonal, x, y) == 0 && *x > 0 && *y > 0;
}

bool PlatformWindow_GetDisplayWorkArea(int display, int* left, int* top, int* right, int* bottom) {
    SDL_Rect r;
    // A display number that SDL does not know fails here and leaves the outputs unwritten. On
    // success right and bottom lie just past the area: x 0 and width 1920 give right 1920.
    if (!g_VideoStarted || SDL_GetDisplayUsableBounds(display, &r) != 0) return false;
    *left = r.x;
    *top = r.y;
    *right = r.x + r.w;
    *bottom = r.y + r.h;
    return true;
}

void PlatformWindow_GetFrameMetrics(int* captionHeight, int* frameThickness) {
    // The desktop tells the frame of a window that exists; before that, the
    // usual decoration of Linux desktops stands in.
    int left = 0, top = 0, right = 0, bottom = 0;
    PlatformWindow_GetBorders(&left, &top, &right, &bottom);
    if (top > 0) {
        *frameThickness = left;
        *captionHeight = top - left;
    } else {
        *captionHeight = 30;
        *frameThickness = 4;
    }
}

void PlatformWindow_SetCursorShape(int shape) {
    if (!g_VideoStarted) return;
    // Hides the pointer without changing its image; a later call with another shape shows it
    // again.
    if (shape == 1) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    if (shape < 0 || shape >= kCursorShapes) shape = 0;
    if (g_Cursors[shape] == nullptr) g_Cursors[shape] = SDL_CreateSystemCursor(SystemCursorFor(shape));
    // If the shape could not be made, the former image stays and is still shown.
    if (g_Cursors[shape] != nullptr) SDL_SetCursor(g_Cursors[shape]);
    SDL_ShowCursor(SDL_ENABLE);
}

void PlatformWindow_ShowCursor(bool show) {
    if (g_VideoStarted) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool PlatformWindow_PollEvent(PlatformEvent* event) {
    if (!g_VideoStarted) return false;
    // Asked before the queue, so a held error is reported as a Close event ahead of the events
    // still waiting.
    if (PlatformX11_CheckHeldError()) {
        *event = PlatformEvent{};
        event->kind = PlatformEventKind::Close;
        return true;
    }
    SDL_Event e;
    // Events that Translate drops are skipped within this call, so false means that the queue is
    // empty, not that the next event was of no interest.
    while (SDL_PollEvent(&e) != 0) {
        if (Translate(e, event)) return true;
    }
    return false;
}

// Queues a made-up key event that later passes through Translate like a real one: 161 goes out as
// the right Shift key and comes back as 16 with the extended flag. Mouse codes have no scancode
// and answer false. SDL's keyboard state does not change, so PlatformWindow_KeyIsDown does not see
// the key.
bool PlatformWindow_PostKey(int key, bool down) {
    if (!g_VideoStarted) return false;
    SDL_Scancode sc = PlatformKeys_ToScancode(key);
    if (sc == SDL_SCANCODE_UNKNOWN) return false;
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.windowID = g_Window != nullptr ? SDL_GetWindowID(g_Window) : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = static_cast<uint16_t>(SDL_GetModState());
    // SDL answers 1 when the event was queued, 0 when a filter dropped it and a negative number on
    // failure.
    return SDL_PushEvent(&e) == 1;
}

// Reads the state SDL keeps, which moves on only as events are pumped. Codes 1, 2 and 4 are the
// left, right and middle mouse buttons, not keys.
bool PlatformWindow_KeyIsDown(int key) {
    if (!g_VideoStarted) return false;
    if (key == 1) return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
    if (key == 2) return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_RMASK) != 0;
    if (key == 4) return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_MMASK) != 0;
    int count = 0;
    const uint8_t* state = SDL_GetKeyboardState(&count);
    // The scancode is tested against the array's length before it is used as an index.
    auto down = [&](SDL_Scancode sc) { return sc != SDL_SCANCODE_UNKNOWN && sc < count && state[sc] != 0; };
    // These codes stand for two keys each, while PlatformKeys_ToScancode names one; without the
    // cases a held right Shift or keypad Enter would be missed.
    switch (key) {
        case 16: return down(SDL_SCANCODE_LSHIFT) || down(SDL_SCANCODE_RSHIFT);
        case 17: return down(SDL_SCANCODE_LCTRL) || down(SDL_SCANCODE_RCTRL);
        case 18: return down(SDL_SCANCODE_LALT) || down(SDL_SCANCODE_RALT);
        case 13: return down(SDL_SCANCODE_RETURN) || down(SDL_SCANCODE_KP_ENTER);
        default: return down(PlatformKeys_ToScancode(key));
    }
}

bool PlatformWindow_NumLockOn() { return g_VideoStarted && (SDL_GetModState() & KMOD_NUM) != 0; }

// Changes only the modifier state that SDL reports, not the keyboard's own lock or its light.
void PlatformWindow_SetNumLock(bool on) {
    if (!g_VideoStarted) return;
    int mod = SDL_GetModState();
    mod = on ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM);
    SDL_SetModState(static_cast<SDL_Keymod>(mod));
}

bool PlatformWindow_SetClipboardText(const char* text) {
    // Null is taken as the empty text.
    return SDL_SetClipboardText(text != nullptr ? text : "") == 0;
}

bool PlatformWindow_HasClipboardText() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_HasClipboardText() == SDL_TRUE; }

bool PlatformWindow_GetClipboardText(std::string* text) {
    text->clear();
    if (!PlatformWindow_HasClipboardText()) return false;
    char* held = SDL_GetClipboardText();
    if (held == nullptr) return false;
    *text = held;
    // SDL allocates the text and leaves it to the caller, so it is released with SDL_free once the
    // string holds a copy.
    SDL_free(held);
    return true;
}

bool PlatformWindow_MessageBox(const char* caption, const char* text, bool error) {
    if (NoDesktop()) return false;
    uint32_t flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    // Entered and left as a pair around the box, which blocks until it is closed; a return added
    // between the two calls would break the pair.
    Platform_EnterModal();
    const bool shown =
        SDL_ShowSimpleMessageBox(flags, caption != nullptr ? caption : "", text != nullptr ? text : "", g_Window) == 0;
    Platform_LeaveModal();
    return shown;
}

// On success chosen holds the index of the pressed button. It is -1 on failure, and also when the
// box reports no button, so a true result alone does not mean that a button was pressed.
bool PlatformWindow_MessageBoxButtons(const char* caption, const char* text, const char* const* buttons, int count,
                                      int* chosen) {
    *chosen = -1;
    // The limit of 8 is the size of the array below, and a count of at least 1 is what makes
    // data[0] valid.
    if (count <= 0 || count > 8 || NoDesktop()) return false;
    SDL_MessageBoxButtonData data[8];
    for (int i = 0; i < count; ++i) {
        data[i].flags = 0;
        data[i].buttonid = i;
        data[i].text = buttons[i];
    }
    // Return presses the first button. This has to follow the loop, which sets the flags of each
    // button to 0.
    data[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = g_Window;
    box.title = caption != nullptr ? caption : "";
    box.message = text != nullptr ? text : "";
    box.numbuttons = count;
    box.buttons = data;
    int hit = -1;
    Platform_EnterModal();
    const int failed = SDL_ShowMessageBox(&box, &hit);
    Platform_LeaveModal();
    if (failed != 0) return false;
    *chosen = hit;
    return true;
}
