// Every test binary runs without a display or a sound device: SDL's offscreen
// video driver and OpenAL's null back end, unless whoever started the tests
// chose others. Set before main, so before anything opens a window or a device.
//
// A test binary that crashes prints the stack of the crashing thread first, its
// own frames as function, file and line: a crash seen once on a loaded machine is
// otherwise only "SegFault" in the log. A stack overflow on the main thread too.
#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

namespace {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(SWAPEM_THREAD_SANITIZED)
void Say(const char* text, size_t length) {
    ssize_t written = write(STDERR_FILENO, text, length);
    (void)written;
}

// The binary's own frames through addr2line (the build keeps its debugging information), from the
// instruction that faulted on (`fault`): the frames above it are the handler's own. Nothing here
// allocates, in case the heap is what broke.
void NameOwnFrames(void* const* frames, int count, void* fault) {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&NameOwnFrames), &self) == 0 || self.dli_fname == nullptr) return;
    static char offsets[64][24];
    static char* argv[64 + 8];
    int n = 0;
    argv[n++] = const_cast<char*>("addr2line");
    argv[n++] = const_cast<char*>("-f");
    argv[n++] = const_cast<char*>("-C");
    argv[n++] = const_cast<char*>("-i");
    argv[n++] = const_cast<char*>("-p");
    argv[n++] = const_cast<char*>("-e");
    argv[n++] = const_cast<char*>(self.dli_fname);
    int first = 0;
    for (int i = 0; i < count; ++i)
        if (frames[i] == fault) first = i;
    for (int i = first; i < count && i < 64; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) == 0 || info.dli_fbase != self.dli_fbase) continue;
        // A return address points past its call: one byte back names the calling line.
        const uintptr_t offset = reinterpret_cast<uintptr_t>(frames[i]) -
                                 reinterpret_cast<uintptr_t>(info.dli_fbase) - (frames[i] == fault ? 0 : 1);
        snprintf(offsets[i], sizeof offsets[i], "0x%jx", static_cast<uintmax_t>(offset));
        argv[n++] = offsets[i];
    }
    argv[n] = nullptr;
    if (n == 7) return;
    static const char head[] = "*** its frames in this binary:\n";
    Say(head, sizeof head - 1);
    const pid_t child = fork();
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execvp("addr2line", argv);
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
}

void PrintStackAndDie(int sig, siginfo_t*, void* context) {
    static const char head[] = "\n*** fatal signal in the test binary; the crashing thread's stack:\n";
    Say(head, sizeof head - 1);
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    void* fault = nullptr;
#if defined(__x86_64__)
    fault = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)context;
#endif
    NameOwnFrames(frames, count, fault);
    // The default action again, so that the exit status still names the signal.
    signal(sig, SIG_DFL);
    raise(sig);
}
#endif

const bool g_HeadlessDefaults = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(SWAPEM_THREAD_SANITIZED)
    // The sanitizers print their own reports from their own handlers.
    void* warm[1];
    backtrace(warm, 1);  // loads the unwinder now, not inside the handler
    // The main thread's handler runs on a stack of its own, so that a stack overflow is reported too.
    static char handlerStack[1 << 16];
    stack_t alternate{};
    alternate.ss_sp = handlerStack;
    alternate.ss_size = sizeof handlerStack;
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = PrintStackAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_SIGINFO | SA_ONSTACK;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &action, nullptr);
#endif
    return true;
}();

// A test binary that calls exit() in the middle of its tests (a game's end reached through the runner's own exit
// path, say) would otherwise stop with the status of that call, often 0: every test after it silently not run.
// Between the first test's start and the end of the run, an exit is reported with the test that made it and
// turns into a failure. Death tests' children exit on purpose and are left alone.
class PrematureExitWatch : public ::testing::EmptyTestEventListener {
public:
    static PrematureExitWatch& Instance() {
        static PrematureExitWatch* watch = [] {
            auto* made = new PrematureExitWatch();
            ::testing::UnitTest::GetInstance()->listeners().Append(made);  // the listeners own it
            std::atexit(&PrematureExitWatch::AtExit);
            return made;
        }();
        return *watch;
    }

private:
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        m_pid = getpid();
        m_running = true;
    }
    void OnTestStart(const ::testing::TestInfo& info) override {
        m_current = std::string(info.test_suite_name()) + "." + info.name();
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { m_running = false; }

    static void AtExit() {
        PrematureExitWatch& watch = Instance();
        if (!watch.m_running || watch.m_pid != getpid() || ::testing::internal::InDeathTestChild()) return;
        std::fprintf(stderr, "\n*** the test binary exited in the middle of its run, during %s; the tests after it "
                             "did not run\n", watch.m_current.empty() ? "(no test yet)" : watch.m_current.c_str());
        std::fflush(nullptr);
        _exit(3);
    }

    bool m_running = false;
    pid_t m_pid = 0;
    std::string m_current;
};

const bool g_PrematureExitWatched = (PrematureExitWatch::Instance(), true);

}  // namespace
