#include "support/XServer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

XServer::XServer(const std::string& program, int width, int height) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
              "tcp", static_cast<char*>(nullptr));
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

XServer::~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

namespace {

Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

// The window's name as the desktop shows it: the UTF-8 one, else the older one.
std::string WindowTitle(Display* display, Window window) {
    const Atom utf8Name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, utf8Name, 0, 256, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && type == utf8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    char* old = nullptr;
    if (title.empty() && XFetchName(display, window, &old) != 0 && old != nullptr) {
        title = old;
        XFree(old);
    }
    return title;
}

Window FindBelow(Display* display, Window parent, const std::string& title) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        if (WindowTitle(display, children[i]) == title) found = children[i];
        if (found == 0) found = FindBelow(display, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

XClient::XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    // A window may go while the tree is walked (a program ending): its error must not end the test,
    // whose clean-up ends the programs it started. Xlib's own handler exits.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

XClient::~XClient() {
    if (display_ != nullptr) XCloseDisplay(AsDisplay(display_));
}

unsigned long XClient::Find(const std::string& title) {
    if (display_ == nullptr) return 0;
    XSync(AsDisplay(display_), False);
    return FindBelow(AsDisplay(display_), DefaultRootWindow(AsDisplay(display_)), title);
}

unsigned long XClient::WaitFor(const std::string& title, const std::function<bool()>& running, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (unsigned long w = Find(title)) return w;
        // Looked for once more after the program ended: it may have shown the window just before.
        if (!running() || std::chrono::steady_clock::now() > end) return Find(title);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void XClient::Destroy(unsigned long window) {
    if (display_ == nullptr) return;
    XDestroyWindow(AsDisplay(display_), window);
    XSync(AsDisplay(display_), False);
}
