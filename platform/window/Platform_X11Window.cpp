#include "platform/window/Platform_X11Window.h"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

namespace {

// How long a window manager may take to answer a change of mode before the window is set directly.
constexpr uint32_t kManagerWaitMs = 250;

struct X11Window {
    Display* display = nullptr;
    Window window = 0;
};

bool FindX11Window(SDL_Window* window, X11Window* out) {
    // Asked of another driver, SDL would leave its "not supported" in the error text.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (window == nullptr || driver == nullptr || SDL_strcmp(driver, "x11") != 0) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    out->display = info.info.x11.display;
    out->window = info.info.x11.window;
    return out->display != nullptr && out->window != 0;
}

bool ReadGeometry(const X11Window& w, SDL_Rect* out) {
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(w.display, w.window, &root, &x, &y, &width, &height, &border, &depth) == 0) return false;
    // Relative to the parent, which is a frame when a window manager reparents: the screen position
    // comes from the root.
    if (XTranslateCoordinates(w.display, w.window, root, 0, 0, &x, &y, &child) == 0) return false;
    *out = SDL_Rect{x, y, static_cast<int>(width), static_cast<int>(height)};
    return true;
}

// A window manager that follows the desktop conventions names its check window on the root.
bool HasWindowManager(const X11Window& w) {
    const Atom check = XInternAtom(w.display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(w.display, DefaultRootWindow(w.display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data);
    if (data != nullptr) XFree(data);
    return status == Success && type == XA_WINDOW && count == 1;
}

}  // namespace

void PlatformX11_MatchRecord(SDL_Window* window, bool fullscreen) {
    X11Window w;
    if (!FindX11Window(window, &w)) return;
    SDL_Rect want;
    SDL_GetWindowPosition(window, &want.x, &want.y);
    SDL_GetWindowSize(window, &want.w, &want.h);
    if (want.w <= 0 || want.h <= 0) return;
    // A windowed window's place is the window manager's (or the user's) to choose.
    auto matches = [&](const SDL_Rect& real) {
        return real.w == want.w && real.h == want.h && (!fullscreen || (real.x == want.x && real.y == want.y));
    };
    const uint32_t deadline = SDL_GetTicks() + (HasWindowManager(w) ? kManagerWaitMs : 0);
    SDL_Rect real;
    for (;;) {
        XSync(w.display, False);
        if (!ReadGeometry(w, &real) || matches(real)) return;
        if (SDL_TICKS_PASSED(SDL_GetTicks(), deadline)) break;
        SDL_Delay(10);
    }
    // Nobody did it: without a window manager the server takes the window's own request as it stands.
    if (fullscreen) {
        XMoveResizeWindow(w.display, w.window, want.x, want.y, static_cast<unsigned int>(want.w),
                          static_cast<unsigned int>(want.h));
    } else {
        XResizeWindow(w.display, w.window, static_cast<unsigned int>(want.w), static_cast<unsigned int>(want.h));
    }
    XSync(w.display, False);
}

namespace {

// The watched window (0 when none) and whether the server has told us it is gone.
Window g_Watched = 0;
Display* g_WatchedDisplay = nullptr;
SDL_Window* g_WatchedSdl = nullptr;
bool g_WatchedGone = false;
bool g_DestroyReported = false;
bool g_LastWmFullscreen = false;
XErrorHandler g_PreviousErrorHandler = nullptr;
// The first X error met while the window lived, held until the next look at the window: whether
// it came from the window being destroyed by someone else is known only then.
bool g_ErrorHeld = false;
XErrorEvent g_HeldError{};
// The window was found gone by a look of the program's own (not by the server's news): its close
// request is reported at the next look at the events.
bool g_GoneNewsPending = false;

// The errors a request about a destroyed window or its drawable meets: the core ones, and those of
// extensions (the GL drawable, presentation), whose codes start at 128.
bool IsWindowGoneError(const XErrorEvent& error) {
    return error.error_code == BadWindow || error.error_code == BadDrawable || error.error_code == BadMatch ||
           error.error_code >= 128;
}

// Xlib's own handler ends the program on any error. A window that someone else destroyed brings
// errors (the program draws into it until it reads the news), and the error does not always name
// the window (some requests report a stale resource id): an error while the window lives is held
// until the next look at the window (PlatformX11_CheckHeldError) tells whether the window is gone;
// once it is gone, the errors a gone window brings are dropped. Any other goes to the handler before.
int OnXError(Display* display, XErrorEvent* error) {
    if (g_Watched != 0 && display == g_WatchedDisplay) {
        if (g_WatchedGone) {
            if (IsWindowGoneError(*error)) return 0;
        } else if (g_WatchedSdl != nullptr) {
            if (!g_ErrorHeld) g_HeldError = *error;
            g_ErrorHeld = true;
            return 0;
        }
    }
    return g_PreviousErrorHandler != nullptr ? g_PreviousErrorHandler(display, error) : 0;
}

int g_ProbeErrors = 0;
int CountProbeError(Display*, XErrorEvent*) {
    ++g_ProbeErrors;
    return 0;
}

// Whether the server still has the window, asked with errors counted rather than ending the program.
bool WindowExists(Display* display, Window window) {
    XSync(display, False);
    g_ProbeErrors = 0;
    const XErrorHandler before = XSetErrorHandler(CountProbeError);
    XWindowAttributes attributes;
    const bool found = XGetWindowAttributes(display, window, &attributes) != 0;
    XSync(display, False);
    XSetErrorHandler(before);
    return found && g_ProbeErrors == 0;
}

bool WmStateHasFullscreen(Display* display, Window window) {
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && type == XA_ATOM && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == fullscreen;
    }
    if (data != nullptr) XFree(data);
    return found;
}

}  // namespace

void PlatformX11_Watch(SDL_Window* window) {
    X11Window w;
    if (!FindX11Window(window, &w)) return;
    XErrorHandler previous = XSetErrorHandler(OnXError);
    if (previous != OnXError) g_PreviousErrorHandler = previous;
    g_Watched = w.window;
    g_WatchedDisplay = w.display;
    g_WatchedSdl = window;
    g_WatchedGone = false;
    g_DestroyReported = false;
    g_ErrorHeld = false;
    g_GoneNewsPending = false;
    g_LastWmFullscreen = WmStateHasFullscreen(w.display, w.window);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void PlatformX11_Forget() {
    // Errors about the destroyed window may still be on their way: they are dropped until another
    // window is watched. One held from before was about the window the program has now destroyed.
    g_WatchedGone = true;
    g_WatchedSdl = nullptr;
    g_ErrorHeld = false;
}

bool PlatformX11_WindowGone(SDL_Window* window) {
    X11Window w;
    if (!FindX11Window(window, &w) || WindowExists(w.display, w.window)) return false;
    if (window == g_WatchedSdl && w.window == g_Watched && !g_WatchedGone) {
        g_WatchedGone = true;
        g_GoneNewsPending = true;
    }
    return true;
}

bool PlatformX11_CheckHeldError() {
    if (g_GoneNewsPending) {
        g_GoneNewsPending = false;
        g_ErrorHeld = false;
        if (g_DestroyReported) return false;
        g_DestroyReported = true;
        return true;
    }
    if (!g_ErrorHeld) return false;
    g_ErrorHeld = false;
    const XErrorEvent held = g_HeldError;
    if (g_WatchedSdl == nullptr || g_WatchedDisplay == nullptr) return false;
    if (!WindowExists(g_WatchedDisplay, g_Watched)) {
        g_WatchedGone = true;
        if (g_DestroyReported) return false;
        g_DestroyReported = true;
        return true;
    }
    // The window lives: the error was a fault of its own, ended as Xlib would have ended it.
    XErrorEvent copy = held;
    if (g_PreviousErrorHandler != nullptr) g_PreviousErrorHandler(g_WatchedDisplay, &copy);
    return false;
}

PlatformX11Change PlatformX11_Translate(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11 ||
        g_Watched == 0)
        return PlatformX11Change::Nothing;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    // The news of a window the program destroyed itself is no request to close.
    if (x.type == DestroyNotify && x.xdestroywindow.window == g_Watched && g_WatchedSdl != nullptr) {
        g_WatchedGone = true;
        // An error held before the news may have told it already.
        if (g_DestroyReported) return PlatformX11Change::Nothing;
        g_DestroyReported = true;
        return PlatformX11Change::Destroyed;
    }
    if (x.type != PropertyNotify || x.xproperty.window != g_Watched || g_WatchedGone) return PlatformX11Change::Nothing;
    Display* display = x.xproperty.display;
    if (x.xproperty.atom != XInternAtom(display, "_NET_WM_STATE", False)) return PlatformX11Change::Nothing;
    // The state as it is now (later changes may be queued behind this one): a change only when the
    // window manager moved away from what it said before, and not to what SDL already holds (the
    // answer to the program's own request).
    const bool now = WmStateHasFullscreen(display, g_Watched);
    if (now == g_LastWmFullscreen) return PlatformX11Change::Nothing;
    g_LastWmFullscreen = now;
    const bool held = g_WatchedSdl != nullptr && (SDL_GetWindowFlags(g_WatchedSdl) & SDL_WINDOW_FULLSCREEN) != 0;
    if (now == held) return PlatformX11Change::Nothing;
    return now ? PlatformX11Change::FullscreenOn : PlatformX11Change::FullscreenOff;
}

namespace {

int g_ContextErrors = 0;

int CountContextError(Display*, XErrorEvent*) {
    ++g_ContextErrors;
    return 0;
}

bool HasExtension(const char* list, const char* name) {
    const size_t length = std::strlen(name);
    for (const char* p = list != nullptr ? std::strstr(list, name) : nullptr; p != nullptr; p = std::strstr(p + 1, name)) {
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
    }
    return false;
}

}  // namespace

void* PlatformX11_CreateGLContext(SDL_Window* window, const PlatformGLRequest& request) {
    X11Window w;
    if (!FindX11Window(window, &w)) return nullptr;
    const PlatformGLRequest& r = request;
    // GLX through the library SDL loaded, as the rest of OpenGL is reached.
    const auto queryExtensions =
        reinterpret_cast<const char* (*)(Display*, int)>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    const auto chooseConfigs = reinterpret_cast<PFNGLXCHOOSEFBCONFIGPROC>(SDL_GL_GetProcAddress("glXChooseFBConfig"));
    const auto configAttribute =
        reinterpret_cast<PFNGLXGETFBCONFIGATTRIBPROC>(SDL_GL_GetProcAddress("glXGetFBConfigAttrib"));
    const auto visualOf =
        reinterpret_cast<PFNGLXGETVISUALFROMFBCONFIGPROC>(SDL_GL_GetProcAddress("glXGetVisualFromFBConfig"));
    const auto createContext = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        SDL_GL_GetProcAddress("glXCreateContextAttribsARB"));
    const auto destroyContext =
        reinterpret_cast<void (*)(Display*, GLXContext)>(SDL_GL_GetProcAddress("glXDestroyContext"));
    if (queryExtensions == nullptr || chooseConfigs == nullptr || configAttribute == nullptr || visualOf == nullptr ||
        createContext == nullptr || destroyContext == nullptr)
        return nullptr;
    XWindowAttributes shown;
    if (XGetWindowAttributes(w.display, w.window, &shown) == 0 || shown.visual == nullptr) return nullptr;
    const int screen = XScreenNumberOfScreen(shown.screen);
    const char* extensions = queryExtensions(w.display, screen);
    if (!HasExtension(extensions, "GLX_ARB_create_context") ||
        !HasExtension(extensions, "GLX_ARB_create_context_profile"))
        return nullptr;

    const int wanted[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                          GLX_RED_SIZE, r.red, GLX_GREEN_SIZE, r.green, GLX_BLUE_SIZE, r.blue, GLX_ALPHA_SIZE, r.alpha,
                          GLX_DEPTH_SIZE, r.depth, GLX_STENCIL_SIZE, r.stencil, GLX_DOUBLEBUFFER,
                          r.doubleBuffered ? True : False, None};
    int count = 0;
    GLXFBConfig* configs = chooseConfigs(w.display, screen, wanted, &count);
    // The server's sort puts larger depth buffers first: each size is checked for what was asked.
    // The picture goes to the window as pixels of the window's own visual depth and class.
    GLXFBConfig chosen = nullptr;
    bool chosenIsWindows = false;
    for (int i = 0; i < count && !chosenIsWindows; ++i) {
        auto is = [&](int attribute, int value) {
            int held = 0;
            return configAttribute(w.display, configs[i], attribute, &held) == Success && held == value;
        };
        if (!is(GLX_RED_SIZE, r.red) || !is(GLX_GREEN_SIZE, r.green) || !is(GLX_BLUE_SIZE, r.blue) ||
            !is(GLX_ALPHA_SIZE, r.alpha) || !is(GLX_DEPTH_SIZE, r.depth) || !is(GLX_STENCIL_SIZE, r.stencil) ||
            !is(GLX_SAMPLE_BUFFERS, 0) || !is(GLX_ACCUM_RED_SIZE, 0) || !is(GLX_ACCUM_ALPHA_SIZE, 0) ||
            !is(GLX_CONFIG_CAVEAT, GLX_NONE))
            continue;
        XVisualInfo* visual = visualOf(w.display, configs[i]);
        if (visual == nullptr) continue;
        const bool fits = visual->depth == shown.depth && visual->c_class == shown.visual->c_class;
        const bool windows = visual->visualid == XVisualIDFromVisual(shown.visual);
        XFree(visual);
        if (!fits || (chosen != nullptr && !windows)) continue;
        chosen = configs[i];
        chosenIsWindows = windows;
    }

    GLXContext context = nullptr;
    if (chosen != nullptr) {
        const int asked[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, r.major, GLX_CONTEXT_MINOR_VERSION_ARB, r.minor,
                             GLX_CONTEXT_PROFILE_MASK_ARB,
                             r.core ? GLX_CONTEXT_CORE_PROFILE_BIT_ARB : GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, None};
        // A refused request is an X error, which Xlib's handler would end the program for: counted
        // instead, and SDL makes the context.
        XSync(w.display, False);
        g_ContextErrors = 0;
        const XErrorHandler previous = XSetErrorHandler(CountContextError);
        context = createContext(w.display, chosen, nullptr, True, asked);
        XSync(w.display, False);
        XSetErrorHandler(previous);
        if (context != nullptr && g_ContextErrors != 0) {
            destroyContext(w.display, context);
            context = nullptr;
        }
    }
    if (configs != nullptr) XFree(configs);
    return context;
}
