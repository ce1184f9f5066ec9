// The window the platform reports must be the window on the screen: the runner sizes its back
// buffer and maps the mouse by that report. On a bare X server (no window manager, as a fresh
// machine's Xvfb) full screen is never answered by the desktop, and SDL's report once kept the
// display's size and corner while the real window stayed as it was: the picture was drawn 38 px too
// high and every click landed below what it hit. This runs a real X server (Xvfb) and checks the
// report against the server's own geometry, and the pointer's position in the window, after full
// screen on and off, a resize, and for a window made in full screen. The same server shows how the
// program meets the desktop: a stop request while a message box is open, a window destroyed from
// outside, and a window manager's own full-screen command. Skipped where Xvfb is not installed. The
// checks run in child processes of this binary (the rest of the binary uses the offscreen driver).
#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/gpu/Gpu.h"
#include "platform/system/Platform_Signals.h"
#include "support/CommandRun.h"
#include "support/ForkedChild.h"
#include "support/ProcessTempFile.h"
#include "support/XServer.h"
#include "platform/window/Platform_Window.h"

// Last: Xlib's macros (None, Bool, Status) would spoil the headers above.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

constexpr char kChildMark[] = "SWAPEM_REAL_WINDOW_CHILD";
constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

TEST(RealWindow, TheReportedWindowIsTheWindowOnABareXServer) {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    XServer server(xvfb, kScreenWidth, kScreenHeight);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // SDL's X11 driver opens the desktop bus, whose library keeps a buffer to the end of the process
    // (only its own shutdown call frees it, which SDL leaves to the program): not this code's leak.
    ProcessTempFile suppressions("real_window.lsan");
    std::ofstream(suppressions.path) << "leak:libdbus-1.so\n";
    const std::string command = std::string(kChildMark) + "=1 DISPLAY=" + server.display() +
                                " SDL_VIDEODRIVER=x11 LSAN_OPTIONS=suppressions=" + suppressions.path + " '" + self +
                                "' --gtest_filter=RealWindowChild.ReportsTheRealWindow 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child) != nullptr) output += buffer;
    const int status = pclose(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}


// This binary run as a child on the server's display, running one child test; its output is
// gathered in a file read when it has ended.
class ChildRun {
public:
    ChildRun(const std::string& display, const char* test) : output_("real_window_child.txt") {
        char self[4096] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return;
        std::ofstream(suppressions_.path) << "leak:libdbus-1.so\n";
        const std::string filter = std::string("--gtest_filter=RealWindowChild.") + test;
        const std::string lsan = "LSAN_OPTIONS=suppressions=" + suppressions_.path;
        if (child_.Fork() == 0) {
            FILE* out = std::freopen(output_.path.c_str(), "w", stdout);
            if (out == nullptr || dup2(fileno(stdout), 2) < 0) _exit(127);
            setenv(kChildMark, "1", 1);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            putenv(const_cast<char*>(lsan.c_str()));
            execl(self, self, filter.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    pid_t pid() const { return child_.pid(); }
    bool Running() { return child_.Running(); }
    // The child's exit status, once it has ended (-1 when it goes on after the seconds).
    int Wait(int seconds = kProgramWaitSeconds) { return child_.Wait(seconds); }
    std::string Output() const {
        std::ifstream in(output_.path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    ProcessTempFile output_;
    ProcessTempFile suppressions_{"real_window_child.lsan"};
    ForkedChild child_;
};

// The test's own connection to the server, to look at windows and act on them as others do.
class Observer {
public:
    explicit Observer(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        // A window may go while the tree is walked (a program ending, a box closing): its error must
        // not end the test, whose clean-up ends the programs it started. Xlib's own handler exits.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Observer() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;
    Display* display() const { return display_; }

    // A window of that name anywhere on the screen (0 when none).
    Window Find(const std::string& name) {
        XSync(display_, False);
        return FindBelow(DefaultRootWindow(display_), name);
    }
    // Waited for while the child runs (one that has ended shows no window), within the generous bound.
    Window WaitFor(const std::string& name, ChildRun& child) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kProgramWaitSeconds);
        for (;;) {
            if (Window w = Find(name)) return w;
            if (!child.Running() || std::chrono::steady_clock::now() > end) return Find(name);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Whether the window is shown (its program has made and mapped it), waited for in the same way.
    bool WaitShown(Window window, ChildRun& child) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kProgramWaitSeconds);
        for (;;) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.map_state == IsViewable) return true;
            if (!child.Running() || std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    // The window's name as the desktop shows it: the UTF-8 one, else the older one.
    std::string Title(Window window) {
        const Atom utf8Name = XInternAtom(display_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display_, window, utf8Name, 0, 256, False, utf8, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && type == utf8)
            title.assign(reinterpret_cast<const char*>(data), count);
        if (data != nullptr) XFree(data);
        char* old = nullptr;
        if (title.empty() && XFetchName(display_, window, &old) != 0 && old != nullptr) {
            title = old;
            XFree(old);
        }
        return title;
    }

    Window FindBelow(Window parent, const std::string& name) {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, parent, &root, &up, &children, &count) == 0) return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            if (Title(children[i]) == name) found = children[i];
            if (found == 0) found = FindBelow(children[i], name);
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    Display* display_;
};

// The live children of a process (a zombie counts as ended).
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent && state != 'Z')
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The desktop's message box runs in a forked copy of the program, which holds the program's
// connection to the display: a stop request to either must end both, and the game's window and the
// box must go from the screen.
TEST(RealWindow, AStopRequestWhileAMessageBoxIsOpenEndsEveryProcessAndTakesTheWindowsAway) {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    XServer server(xvfb, kScreenWidth, kScreenHeight);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    Observer observer(server.display());
    ASSERT_NE(observer.display(), nullptr);
    for (const bool toTheDialog : {false, true}) {
        for (const int sig : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(toTheDialog ? "to the dialog's process, " : "to the game, ") + strsignal(sig));
            ChildRun game(server.display(), "OpensAMessageBox");
            ASSERT_GT(game.pid(), 0);
            ASSERT_NE(observer.WaitFor("stop box", game), 0u) << game.Output();
            ASSERT_NE(observer.Find("stop game"), 0u);
            const std::vector<pid_t> dialog = ChildrenOf(game.pid());
            ASSERT_EQ(dialog.size(), 1u) << "the box runs in a process of its own";
            kill(toTheDialog ? dialog[0] : game.pid(), sig);
            const int status = game.Wait();
            ASSERT_NE(status, -1) << "the game did not end";
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << game.Output();
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kProgramWaitSeconds);
            for (bool gone = false; !gone && std::chrono::steady_clock::now() < end;) {
                gone = !Alive(dialog[0]) && observer.Find("stop game") == 0 && observer.Find("stop box") == 0;
                if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_FALSE(Alive(dialog[0])) << "the box's process stayed";
            EXPECT_EQ(observer.Find("stop game"), 0u) << "the game's window stayed";
            EXPECT_EQ(observer.Find("stop box"), 0u) << "the box stayed";
            if (Alive(dialog[0])) kill(dialog[0], SIGKILL);
        }
    }
}

// Some desktops and tools destroy a window themselves: the program hears it as a close request and
// goes on to its orderly end, without an X error ending it first.
TEST(RealWindow, AWindowDestroyedFromOutsideIsACloseRequest) {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    XServer server(xvfb, kScreenWidth, kScreenHeight);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    Observer observer(server.display());
    ASSERT_NE(observer.display(), nullptr);
    ChildRun game(server.display(), "DrawsUntilClosed");
    const Window window = observer.WaitFor("drawn window", game);
    ASSERT_NE(window, 0u) << game.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few frames drawn
    XDestroyWindow(observer.display(), window);
    XSync(observer.display(), False);
    const int status = game.Wait();
    ASSERT_NE(status, -1) << "the program did not end";
    const std::string output = game.Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("closed after"), std::string::npos) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// On X, SDL makes its context from the first framebuffer configuration the server lists, which has
// the deepest depth buffer offered (32 bits on Mesa), and the window's depth buffer is the context's:
// the device's window must hold the depth buffer it asked for (16 bits, which no draw tests), still
// hold the back buffer, and show what is drawn into it.
TEST(RealWindow, TheDevicesWindowHasTheDepthBufferItAskedForAndShowsItsPicture) {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    XServer server(xvfb, kScreenWidth, kScreenHeight);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    ChildRun game(server.display(), "MakesADeviceOnTheWindow");
    const int status = game.Wait();
    ASSERT_NE(status, -1) << "the program did not end";
    const std::string output = game.Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// A window manager's own full-screen command (its key or menu) sets the window's state and gives it
// the largest size the window's hints allow: for the runner's fixed-size window that is the size it
// had, at the screen's corner. The window reports the change, so the runner follows it into full
// screen, and then covers the screen. No such report comes for the program's own request. The test
// plays the window manager's part itself (none is installed here), as a window manager does it.
TEST(RealWindow, AFullScreenStateSetByTheWindowManagerIsReportedAndFollowed) {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    XServer server(xvfb, kScreenWidth, kScreenHeight);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    Observer observer(server.display());
    Display* x = observer.display();
    ASSERT_NE(x, nullptr);
    ChildRun game(server.display(), "FollowsTheWindowManager");
    const Window window = observer.WaitFor("managed window", game);
    ASSERT_NE(window, 0u) << game.Output();
    ASSERT_TRUE(observer.WaitShown(window, game)) << game.Output();
    // The window manager's part: the state, then the hinted size at the corner.
    const Atom state = XInternAtom(x, "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(x, window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&fullscreen), 1);
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    int width = kScreenWidth, height = kScreenHeight;
    if (XGetWMNormalHints(x, window, hints, &supplied) != 0 && (hints->flags & PMaxSize) != 0) {
        width = std::min(width, hints->max_width);
        height = std::min(height, hints->max_height);
    }
    XFree(hints);
    EXPECT_LT(height, kScreenHeight) << "the window is meant to be of fixed size";
    XMoveResizeWindow(x, window, 0, 0, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    XSync(x, False);
    const int status = game.Wait();
    ASSERT_NE(status, -1) << "the program did not end";
    const std::string output = game.Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window's client area as the X server has it.
Rect ServerGeometry(SDL_Window* window) {
    Rect r;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        ADD_FAILURE() << "not an X11 window";
        return r;
    }
    Display* display = info.info.x11.display;
    XSync(display, False);
    Window root = 0, child = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, info.info.x11.window, &root, &r.x, &r.y, &width, &height, &border, &depth);
    XTranslateCoordinates(display, info.info.x11.window, root, 0, 0, &r.x, &r.y, &child);
    r.width = static_cast<int>(width);
    r.height = static_cast<int>(height);
    return r;
}

// Lets the server and SDL exchange what they have to say; the last mouse position seen, if any.
// Asked for the mouse, it waits for a move to come (however slow a loaded machine is, within 20 s).
bool Settle(int* mouseX = nullptr, int* mouseY = nullptr) {
    bool moved = false;
    const uint32_t end = SDL_GetTicks() + 300, most = SDL_GetTicks() + 20000;
    while (!SDL_TICKS_PASSED(SDL_GetTicks(), end) || (mouseX != nullptr && !moved && !SDL_TICKS_PASSED(SDL_GetTicks(), most))) {
        PlatformEvent e;
        while (PlatformWindow_PollEvent(&e)) {
            if (e.kind != PlatformEventKind::MouseMove || mouseX == nullptr) continue;
            *mouseX = e.x;
            *mouseY = e.y;
            moved = true;
        }
        SDL_Delay(10);
    }
    return moved;
}

// The platform's report (client size, drawable size, corner) against the server's window, and a
// pointer put a little past the reported corner must arrive at that point of the window (each step
// uses another point: SDL sends no move to where the pointer already is in the window).
void ExpectReportIsReal(const char* step) {
    static int steps = 0;
    const int pointX = 100 + 10 * steps, pointY = 200 + 10 * steps;
    ++steps;
    SCOPED_TRACE(step);
    SDL_Window* window = static_cast<SDL_Window*>(PlatformWindow_Handle());
    const Rect real = ServerGeometry(window);
    int width = 0, height = 0, x = 0, y = 0, drawableWidth = 0, drawableHeight = 0;
    ASSERT_TRUE(PlatformWindow_GetClientSize(&width, &height));
    PlatformWindow_GetClientPosition(&x, &y);
    gpu::GetDrawableSize(window, &drawableWidth, &drawableHeight);
    EXPECT_EQ(width, real.width);
    EXPECT_EQ(height, real.height);
    EXPECT_EQ(drawableWidth, real.width);
    EXPECT_EQ(drawableHeight, real.height);
    EXPECT_EQ(x, real.x);
    EXPECT_EQ(y, real.y);

    SDL_WarpMouseGlobal(x + pointX, y + pointY);
    int mouseX = -1, mouseY = -1;
    ASSERT_TRUE(Settle(&mouseX, &mouseY)) << "no mouse move arrived";
    EXPECT_EQ(mouseX, pointX);
    EXPECT_EQ(mouseY, pointY);
}

// Full screen off, with no new size asked for: the window is real and has this size.
void ExpectLeavesFullScreenAt(const char* step, int width, int height) {
    ASSERT_TRUE(PlatformWindow_SetFullscreen(false));
    Settle();
    ExpectReportIsReal(step);
    const Rect real = ServerGeometry(static_cast<SDL_Window*>(PlatformWindow_Handle()));
    EXPECT_EQ(real.width, width) << step;
    EXPECT_EQ(real.height, height) << step;
}

TEST(RealWindowChild, ReportsTheRealWindow) {
    if (std::getenv(kChildMark) == nullptr) GTEST_SKIP() << "runs inside RealWindow's X server";
    ASSERT_TRUE(PlatformWindow_InitVideo()) << PlatformWindow_LastError();
    // The game's first window on this screen: the room's height less the caption the runner keeps free.
    PlatformWindowDesc desc;
    desc.title = "real window";
    desc.clientWidth = kScreenWidth;
    desc.clientHeight = kScreenHeight - 38;
    ASSERT_TRUE(PlatformWindow_Create(desc)) << PlatformWindow_LastError();
    Settle();
    ExpectReportIsReal("created");

    ASSERT_TRUE(PlatformWindow_SetFullscreen(true));
    Settle();
    ExpectReportIsReal("full screen");
    const Rect full = ServerGeometry(static_cast<SDL_Window*>(PlatformWindow_Handle()));
    EXPECT_EQ(full.width, kScreenWidth);
    EXPECT_EQ(full.height, kScreenHeight);

    // Back to a window, as the runner does it: the mode, then its size and place.
    ASSERT_TRUE(PlatformWindow_SetFullscreen(false));
    PlatformWindow_SetClientSize(800, 600);
    PlatformWindow_Centre();
    Settle();
    ExpectReportIsReal("windowed again");
    EXPECT_EQ(ServerGeometry(static_cast<SDL_Window*>(PlatformWindow_Handle())).height, 600);

    // Full screen straight from a window of another shape, and off again without a new size.
    PlatformWindow_SetClientSize(1000, 700);
    Settle();
    ExpectReportIsReal("resized");
    ASSERT_TRUE(PlatformWindow_SetFullscreen(true));
    Settle();
    ExpectReportIsReal("full screen again");
    // Back at the window's own size, not the display's.
    ExpectLeavesFullScreenAt("left full screen", 1000, 700);
    PlatformWindow_Destroy();

    // A window made in full screen.
    desc.clientWidth = 800;
    desc.clientHeight = 600;
    desc.fullscreen = true;
    ASSERT_TRUE(PlatformWindow_Create(desc)) << PlatformWindow_LastError();
    Settle();
    ExpectReportIsReal("made in full screen");
    EXPECT_EQ(ServerGeometry(static_cast<SDL_Window*>(PlatformWindow_Handle())).height, kScreenHeight);
    // Leaving full screen gives the size it was made with.
    ExpectLeavesFullScreenAt("made in full screen, then a window", 800, 600);
    PlatformWindow_Destroy();
}

TEST(RealWindowChild, OpensAMessageBox) {
    if (std::getenv(kChildMark) == nullptr) GTEST_SKIP() << "runs inside RealWindow's X server";
    Platform_InstallStopSignals();
    ASSERT_TRUE(PlatformWindow_InitVideo()) << PlatformWindow_LastError();
    PlatformWindowDesc desc;
    desc.title = "stop game";
    desc.clientWidth = 400;
    desc.clientHeight = 300;
    ASSERT_TRUE(PlatformWindow_Create(desc)) << PlatformWindow_LastError();
    Settle();
    const char* buttons[] = {"Abort", "Ignore"};
    int chosen = -1;
    PlatformWindow_MessageBoxButtons("stop box", "Waiting for a stop request", buttons, 2, &chosen);
    ADD_FAILURE() << "the box returned " << chosen << ": " << SDL_GetError();
}

TEST(RealWindowChild, DrawsUntilClosed) {
    if (std::getenv(kChildMark) == nullptr) GTEST_SKIP() << "runs inside RealWindow's X server";
    ASSERT_TRUE(PlatformWindow_InitVideo()) << PlatformWindow_LastError();
    PlatformWindowDesc desc;
    // The title the test waits for comes with the first frame: a window destroyed before its context
    // is made (a slow start) would end the run before anything was drawn.
    desc.title = "window being made";
    desc.clientWidth = 400;
    desc.clientHeight = 300;
    ASSERT_TRUE(PlatformWindow_Create(desc)) << PlatformWindow_LastError();
    SDL_Window* window = static_cast<SDL_Window*>(PlatformWindow_Handle());
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    bool closed = false;
    int frames = 0;
    // As long as the test may take to find the window and act on it (generous: a loaded machine).
    const uint32_t end = SDL_GetTicks() + uint32_t(kProgramWaitSeconds) * 1000;
    while (!closed && !SDL_TICKS_PASSED(SDL_GetTicks(), end)) {
        PlatformEvent e;
        while (PlatformWindow_PollEvent(&e)) closed = closed || e.kind == PlatformEventKind::Close;
        // Drawing goes on into the window until the news is read, as the runner's frame does.
        SDL_GL_SwapWindow(window);
        PlatformWindow_SetTitle("drawn window");
        ++frames;
        SDL_Delay(5);
    }
    ASSERT_TRUE(closed) << "no close request came";
    std::printf("closed after %d frames\n", frames);
    SDL_GL_DeleteContext(context);
    PlatformWindow_Destroy();
}

TEST(RealWindowChild, FollowsTheWindowManager) {
    if (std::getenv(kChildMark) == nullptr) GTEST_SKIP() << "runs inside RealWindow's X server";
    ASSERT_TRUE(PlatformWindow_InitVideo()) << PlatformWindow_LastError();
    PlatformWindowDesc desc;
    desc.title = "managed window";
    desc.clientWidth = kScreenWidth;
    desc.clientHeight = kScreenHeight - 38;
    ASSERT_TRUE(PlatformWindow_Create(desc)) << PlatformWindow_LastError();
    bool on = false;
    // As long as the test may take to find the window and act on it (generous: a loaded machine).
    const uint32_t end = SDL_GetTicks() + uint32_t(kProgramWaitSeconds) * 1000;
    while (!on && !SDL_TICKS_PASSED(SDL_GetTicks(), end)) {
        PlatformEvent e;
        while (PlatformWindow_PollEvent(&e)) on = on || e.kind == PlatformEventKind::FullscreenOn;
        SDL_Delay(5);
    }
    ASSERT_TRUE(on) << "the window manager's full screen was not reported";
    // What the runner's device reset does when it follows.
    ASSERT_TRUE(PlatformWindow_SetFullscreen(true));
    int echoes = 0;
    const uint32_t settle = SDL_GetTicks() + 300;
    while (!SDL_TICKS_PASSED(SDL_GetTicks(), settle)) {
        PlatformEvent e;
        while (PlatformWindow_PollEvent(&e))
            echoes += e.kind == PlatformEventKind::FullscreenOn || e.kind == PlatformEventKind::FullscreenOff;
        SDL_Delay(10);
    }
    EXPECT_EQ(echoes, 0);
    ExpectReportIsReal("followed into full screen");
    const Rect full = ServerGeometry(static_cast<SDL_Window*>(PlatformWindow_Handle()));
    EXPECT_EQ(full.width, kScreenWidth);
    EXPECT_EQ(full.height, kScreenHeight);
    PlatformWindow_Destroy();
}

TEST(RealWindowChild, MakesADeviceOnTheWindow) {
    if (std::getenv(kChildMark) == nullptr) GTEST_SKIP() << "runs inside RealWindow's X server";
    ASSERT_TRUE(PlatformWindow_InitVideo()) << PlatformWindow_LastError();
    PlatformWindowDesc desc;
    desc.title = "device window";
    desc.clientWidth = 320;
    desc.clientHeight = 200;
    ASSERT_TRUE(PlatformWindow_Create(desc)) << PlatformWindow_LastError();
    SDL_Window* window = static_cast<SDL_Window*>(PlatformWindow_Handle());
    Settle();
    gpu::Interface* gpuInterface = gpu::Interface::Create();
    ASSERT_NE(gpuInterface, nullptr) << gpu::LastError();
    gpu::PresentParameters params;
    params.backBufferWidth = 320;
    params.backBufferHeight = 200;
    params.backBufferFormat = gpu::FMT_A8R8G8B8;
    params.swapEffect = gpu::SWAPEFFECT_COPY;
    params.windowed = 1;
    params.enableAutoDepthStencil = 1;
    params.autoDepthStencilFormat = gpu::FMT_D24S8;
    params.presentationInterval = gpu::PRESENT_INTERVAL_IMMEDIATE;
    gpu::Device* device = gpuInterface->CreateDevice(0, gpu::DEVTYPE_HAL, window, 0, &params);
    ASSERT_NE(device, nullptr) << gpu::LastError();

    using AttachmentQuery = void (*)(unsigned, unsigned, unsigned, int*);
    const auto query = reinterpret_cast<AttachmentQuery>(SDL_GL_GetProcAddress("glGetFramebufferAttachmentParameteriv"));
    const auto bind = reinterpret_cast<void (*)(unsigned, unsigned)>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    ASSERT_TRUE(query != nullptr && bind != nullptr);
    constexpr unsigned kFramebuffer = 0x8D40, kBackLeft = 0x0402, kDepth = 0x1801, kDepthSize = 0x8216,
                       kAlphaSize = 0x8215;
    bind(kFramebuffer, 0);
    int depthBits = 0, alphaBits = 0;
    query(kFramebuffer, kDepth, kDepthSize, &depthBits);
    query(kFramebuffer, kBackLeft, kAlphaSize, &alphaBits);
    EXPECT_EQ(depthBits, 16);
    EXPECT_EQ(alphaBits, 8);
    EXPECT_TRUE(device->BackBufferInWindow());

    // The picture the device draws reads back, and the server shows it in the window.
    constexpr uint32_t kColour = 0xFF3366CCu;
    ASSERT_EQ(device->Clear(gpu::CLEAR_TARGET, kColour, 1.0f, 0), gpu::OK);
    uint32_t pixel = 0;
    ASSERT_EQ(device->ReadPixels(10, 20, 1, 1, &pixel), gpu::OK);
    EXPECT_EQ(pixel, kColour);
    ASSERT_EQ(device->Present(), gpu::OK);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11);
    XSync(info.info.x11.display, False);
    XImage* shown = XGetImage(info.info.x11.display, info.info.x11.window, 10, 20, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(XGetPixel(shown, 0, 0) & 0xFFFFFFu, kColour & 0xFFFFFFu);
    XDestroyImage(shown);

    device->Release();
    gpuInterface->Release();
    PlatformWindow_Destroy();
}

}  // namespace
