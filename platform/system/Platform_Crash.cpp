/*
 * The message is copied into a static buffer when the handlers are installed, so that at a crash
 * the handler only has to write those bytes and exit.
 */
#include "platform/system/Platform_Crash.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace {

char g_Message[256];
size_t g_MessageLength = 0;

// Only async-signal-safe calls: write and _exit.
void OnFatalSignal(int) {
    ssize_t written = write(STDOUT_FILENO, g_Message, g_MessageLength);
    (void)written;
    _exit(1);
}

}  // namespace

void Platform_InstallCrashHandler(const char* message) {
    g_MessageLength = message != nullptr ? std::strlen(message) : 0;
    // A message of 256 bytes or more is cut to 255, which leaves room for the terminator.
    if (g_MessageLength >= sizeof g_Message) g_MessageLength = sizeof g_Message - 1;
    if (g_MessageLength > 0) std::memcpy(g_Message, message, g_MessageLength);
    g_Message[g_MessageLength] = '\0';
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &action, nullptr);
}
