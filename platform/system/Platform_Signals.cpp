#include "platform/system/Platform_Signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>

namespace {

volatile sig_atomic_t g_StopSignal = 0;
std::atomic<int> g_ModalDepth{0};
// The process that opened the modal dialog. The desktop's message box may run in a forked copy of
// this process, which keeps the connection to the display (and with it the game's window) open for
// as long as it lives.
std::atomic<pid_t> g_ModalOwner{0};

// Only async-signal-safe work: a flag, or, inside a modal dialog, the end of every process of the
// dialog. The dialog's own copy passes the request on to the game before it ends; the game ends at
// once and its copy follows through the parent-death signal set when it was made.
void OnStopSignal(int sig) {
    g_StopSignal = sig;
    if (g_ModalDepth.load(std::memory_order_relaxed) <= 0) return;
    const pid_t owner = g_ModalOwner.load(std::memory_order_relaxed);
    if (owner > 0 && getpid() != owner) kill(owner, sig);
    _exit(128 + sig);
}

// A process forked while a modal dialog is open is the dialog's: it must not outlive the game.
void OnForkChild() {
    if (g_ModalDepth.load(std::memory_order_relaxed) <= 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The game may have ended between the fork and the line above.
    if (getppid() != g_ModalOwner.load(std::memory_order_relaxed)) _exit(1);
}

}  // namespace

void Platform_InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    static const bool forkWatched = pthread_atfork(nullptr, nullptr, OnForkChild) == 0;
    (void)forkWatched;
}

int Platform_StopSignal() { return g_StopSignal; }

void Platform_ClearStopSignal() { g_StopSignal = 0; }

void Platform_EnterModal() {
    g_ModalOwner.store(getpid());
    g_ModalDepth.fetch_add(1);
    // A request that came just before the dialog would otherwise wait for it.
    if (g_StopSignal != 0) _exit(128 + g_StopSignal);
}

void Platform_LeaveModal() { g_ModalDepth.fetch_sub(1); }
