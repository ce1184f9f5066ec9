// The window the platform reports must be the window on the screen: the runner sizes its back
// buffer and maps the mouse by that report. On a bare X server (no window manager, as a fresh
// machine's Xvfb) full screen is never answered by the desktop, and SDL's report once kept the
// display's size and corner while the real window stayed as it was: the picture was drawn 38 px too
// high and every click landed below what it hit. This runs a real X server (Xvfb) and checks the
// report against the server's own geometry, and the pointer's position in the window, after full
// screen on and off, a resize, and for a window made in full screen. Skipped where Xvfb is not
// installed. The checks run in a child process of this binary (the rest of the binary uses the
// offscreen driver).
#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gpu/Gpu.h"
#include "support/ProcessTempFile.h"
#include "platform/window/Platform_Window.h"

// Last: Xlib's macros (None, Bool, Status) would spoil the headers above.
#include <SDL_syswm.h>

namespace {

constexpr char kChildMark[] = "SWAPEM_REAL_WINDOW_CHILD";
constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// An Xvfb of its own, on the first free display number (the server picks it and says so).
class XServer {
public:
    explicit XServer(const std::string& program) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
            execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                  "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // The server writes the number and then the line end in a second write, and stops with a fatal
        // error if that one fails: read up to the line end before closing our end.
        std::string text;
        char c = 0;
        while (pid_ > 0 && text.size() < 16 && read(ready[0], &c, 1) == 1 && c != '\n') text += c;
        close(ready[0]);
        if (c == '\n' && !text.empty()) display_ = ":" + text;
    }
    ~XServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

TEST(RealWindow, TheReportedWindowIsTheWindowOnABareXServer) {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    XServer server(xvfb);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // SDL's X11 driver opens the desktop bus, whose library keeps a buffer to the end of the process
    // (only its own shutdown call frees it, which SDL leaves to the program): not this code's leak.
    ProcessTempFile suppressions("real_window.lsan");
    std::ofstream(suppressions.path) << "leak:libdbus-1.so\n";
    const std::string command = std::string(kChildMark) + "=1 DISPLAY=" + server.display() +
                                " SDL_VIDEODRIVER=x11 LSAN_OPTIONS=suppressions=" + suppressions.path + " '" + self +
                                "' --gtest_filter=RealWindowChild.* 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child) != nullptr) output += buffer;
    const int status = pclose(child);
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
bool Settle(int* mouseX = nullptr, int* mouseY = nullptr) {
    bool moved = false;
    const uint32_t end = SDL_GetTicks() + 300;
    while (!SDL_TICKS_PASSED(SDL_GetTicks(), end)) {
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

}  // namespace
