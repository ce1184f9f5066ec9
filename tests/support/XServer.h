// A real X server of a test's own (Xvfb) and a client of the test's on it, for
// what a desktop does to a program's window from outside. The header stays
// free of Xlib (its macros None, Status, Bool would spoil the files batched
// with a test); windows are X ids.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

// The program's full path on PATH, or "" when it is not installed.
std::string FindOnPath(const char* name);

// An Xvfb on the first free display number (the server picks it and says so);
// display() is "" when it could not start. Ended with the object.
class XServer {
public:
    explicit XServer(const std::string& program, int width = 1280, int height = 1024);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The test's own connection to a server: finds windows by title and destroys
// them as another client may. X errors on it are counted, never fatal.
class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    bool connected() const { return display_ != nullptr; }

    // A window of that title anywhere on the screen (0 when none).
    unsigned long Find(const std::string& title);
    // The same, waited for while running() holds (a program that has ended shows no window), at most
    // the seconds; 0 when none came.
    unsigned long WaitFor(const std::string& title, const std::function<bool()>& running, int seconds);
    // XDestroyWindow, waited for by the server.
    void Destroy(unsigned long window);

private:
    void* display_;
};
