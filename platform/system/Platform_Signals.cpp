#include "platform/system/Platform_Signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace {

volatile sig_atomic_t g_StopSignal = 0;
std::atomic<int> g_ModalDepth{0};

// Only async-signal-safe work: a flag, or _exit inside a modal dialog.
void OnStopSignal(int sig) {
    g_StopSignal = sig;
    if (g_ModalDepth.load(std::memory_order_relaxed) > 0) _exit(128 + sig);
}

}  // namespace

void Platform_InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int Platform_StopSignal() { return g_StopSignal; }

void Platform_ClearStopSignal() { g_StopSignal = 0; }

void Platform_EnterModal() {
    g_ModalDepth.fetch_add(1);
    // A request that came just before the dialog would otherwise wait for it.
    if (g_StopSignal != 0) _exit(128 + g_StopSignal);
}

void Platform_LeaveModal() { g_ModalDepth.fetch_sub(1); }
