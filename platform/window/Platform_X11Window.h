// The main window as the X server holds it. SDL keeps its own record of the window's size and
// place and reports that; a desktop without a window manager (a bare X server) never answers a
// request for full screen, so SDL would report the display's size while the real window, and the
// picture drawn into it, keep the old one. This brings the real window to SDL's record; off X11
// (another video driver) it does nothing.
//
// It also watches the window for what others do to it: a window destroyed from outside (some
// desktops and tools do) and a full-screen state set or cleared by the window manager.
#pragma once

struct SDL_Window;
union SDL_Event;

// Starts watching a new window: X errors met once it is gone no longer end the program (the Xlib
// default), and the X events of the window come through SDL as SDL_SYSWMEVENT.
void PlatformX11_Watch(SDL_Window* window);
// The window was destroyed by the program: its destruction is not reported, and errors about it
// (it may have been gone already) are still dropped until another window is watched.
void PlatformX11_Forget();

// Called before events are read: true when an X error held since the last call came from the
// watched window having been destroyed by someone else (that is then its close request, reported
// once). An error while the window still exists is passed to the handler Xlib had before (whose
// default ends the program with the error's report).
bool PlatformX11_CheckHeldError();

// Whether an X11 window no longer exists on the server (false off X11): a window destroyed from
// outside before the program has read the news. Asked before work that would fail on it (SDL's own
// context creation does not check its requests). For the watched window, its close request follows.
bool PlatformX11_WindowGone(SDL_Window* window);

enum class PlatformX11Change { Nothing, Destroyed, FullscreenOn, FullscreenOff };
// What an SDL_SYSWMEVENT says about the watched window: destroyed, or the window manager put it in
// or out of full screen (reported only when that differs from what SDL holds).
PlatformX11Change PlatformX11_Translate(const SDL_Event& event);

// After a change of mode: the real window takes the size SDL reports (and, in full screen, its
// place too). A window manager is given a moment to do it first; without one it is done at once.
void PlatformX11_MatchRecord(SDL_Window* window, bool fullscreen);

// What the graphics device asks of its window's framebuffer and context.
struct PlatformGLRequest {
    int major, minor;
    bool core;  // the core profile, else the compatibility profile
    int red, green, blue, alpha, depth, stencil;
    bool doubleBuffered;
};

// An OpenGL context for the window, made from the X server's framebuffer configuration with exactly
// the sizes asked (no multisampling, no accumulation buffer). SDL takes the first configuration the
// server lists for its attributes, and that has the deepest depth buffer offered (32 bits on Mesa's
// X drivers whatever was asked): the window's depth buffer is the context's, so a window that never
// tests depth would hold twice the memory it asked for. nullptr (and nothing made) off X11 or when
// no configuration matches: the caller makes its context through SDL then. The result is an
// SDL_GLContext: SDL makes it current, swaps with it and deletes it as one of its own.
void* PlatformX11_CreateGLContext(SDL_Window* window, const PlatformGLRequest& request);
