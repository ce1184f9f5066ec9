#include "platform/system/Platform_Process.h"

#include <sched.h>

#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> SplitArguments(const char* text) {
    std::vector<std::string> parts;
    std::string part;
    bool quoted = false, any = false;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            any = true;
        } else if ((*p == ' ' || *p == '\t') && !quoted) {
            if (any) parts.push_back(part);
            part.clear();
            any = false;
        } else {
            part += *p;
            any = true;
        }
    }
    if (any) parts.push_back(part);
    return parts;
}

bool Spawn(const std::vector<std::string>& arguments, bool wait, const std::function<void()>& whileWaiting = {}) {
    if (arguments.empty() || arguments[0].empty()) return false;
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    if (wait) {
        int status = 0;
        for (;;) {
            const pid_t ended = waitpid(pid, &status, whileWaiting ? WNOHANG : 0);
            if (ended == pid || (ended < 0 && errno != EINTR)) break;
            if (ended == 0) {
                whileWaiting();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    } else {
        // Reaped by a detached waiter so that no zombie stays behind.
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return true;
}

// What the desktop's opener may be given: not empty, nothing it would read as an
// option (xdg-open knows no "--" to end its options, so a leading '-' is never
// handed over), and nothing Platform_HoldsUnsafeCharacter refuses (a line
// break in an address is never meant, and handlers further on may split on it).
bool OpenerTakes(const std::string& target) {
    return !target.empty() && target[0] != '-' && !Platform_HoldsUnsafeCharacter(target);
}

}  // namespace

std::string Platform_EscapeUrl(const std::string& url) {
    std::string text;
    text.reserve(url.size());
    for (char c : url) {
        if (c == ' ' || c == '"' || c == '<' || c == '>' || c == '`') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(c);
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        } else {
            text += c;
        }
    }
    return text;
}

bool Platform_RunProgram(const char* program, const char* arguments, bool wait,
                         const std::function<void()>& whileWaiting) {
    if (!program || !*program) return false;
    if (Platform_HoldsUnsafeCharacter(program) || (arguments != nullptr && Platform_HoldsUnsafeCharacter(arguments)))
        return false;
    std::vector<std::string> argv{program};
    for (auto& a : SplitArguments(arguments)) argv.push_back(a);
    return Spawn(argv, wait, whileWaiting);
}

std::string Platform_NormaliseUrl(const char* url) {
    std::string text = url != nullptr ? url : "";
    for (char& c : text)
        if (c == '\\') c = '/';
    // A doubled slash keeps both halves only after a colon (the scheme's "://"); elsewhere it loses one
    // and the search looks again at the same place, so a longer run shrinks to one slash.
    size_t at = text.find("//");
    while (at != std::string::npos) {
        if (at == 0 || text[at - 1] != ':') {
            text.erase(at, 1);
        } else {
            ++at;
        }
        at = text.find("//", at);
    }
    return text;
}

bool Platform_OpenUrl(const char* url) {
    if (!url) return false;
    const std::string text = Platform_NormaliseUrl(url);
    const char* u = text.c_str();
    if (strncasecmp(u, "http://", 7) != 0 && strncasecmp(u, "https://", 8) != 0 &&
        strncasecmp(u, "mailto:", 7) != 0)
        return false;
    const std::string escaped = Platform_EscapeUrl(text);
    if (!OpenerTakes(escaped)) return false;
    return Spawn({"xdg-open", escaped}, false);
}

bool Platform_RunForOutput(const std::vector<std::string>& arguments, std::string* output) {
    return Platform_RunCollecting(arguments, output) == 0;
}

int Platform_RunCollecting(const std::vector<std::string>& arguments, std::string* output, std::atomic<int>* running,
                           const std::function<void()>& whileWaiting) {
    output->clear();
    if (arguments.empty() || arguments[0].empty()) return -1;
    if (running != nullptr && running->load() < 0) return -1;  // stopped before it started
    // Close-on-exec: a program another thread starts meanwhile must not inherit the pipe (its
    // write end held open would keep the read below waiting); the child's own copy is the dup.
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (failed != 0) {
        close(pipeEnds[0]);
        return -1;
    }
    if (running != nullptr) {
        int none = 0;
        if (!running->compare_exchange_strong(none, pid)) kill(pid, SIGTERM);  // stopped meanwhile
    }
    // The output may be a password (a login dialog's answer): room is made up front so that growing
    // leaves no freed copy behind, and the read buffer is wiped afterwards.
    output->reserve(32768);
    char block[4096];
    for (;;) {
        if (whileWaiting) {
            // The program may stay open long (a dialog): the caller gets its turns meanwhile.
            pollfd ready{pipeEnds[0], POLLIN, 0};
            const int seen = poll(&ready, 1, 16);
            if (seen < 0 && errno != EINTR) break;
            if (seen <= 0) {
                whileWaiting();
                continue;
            }
        }
        const ssize_t n = read(pipeEnds[0], block, sizeof block);
        if (n > 0) {
            output->append(block, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    explicit_bzero(block, sizeof block);
    close(pipeEnds[0]);
    // Not reaped yet, the id cannot go to another process while a stopper may still read it.
    if (running != nullptr) {
        int self = pid;
        running->compare_exchange_strong(self, 0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

void Platform_StopCollecting(std::atomic<int>* running) {
    const int pid = running->exchange(-1);
    if (pid > 0) kill(pid, SIGTERM);
}

bool Platform_OpenWithDesktop(const char* target) {
    if (target == nullptr || !OpenerTakes(target)) return false;
    return Spawn({"xdg-open", target}, false);
}

namespace {

bool ExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A bare name that a program of some folder of PATH answers to.
bool OnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (ExecutableFile(folder + "/" + name)) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool Platform_ShellOpen(const char* target, const char* parameters) {
    if (target == nullptr || target[0] == '\0') return false;
    // Whichever road it takes (the opener, a program), nothing it would not take goes on.
    if (Platform_HoldsUnsafeCharacter(target) || (parameters != nullptr && Platform_HoldsUnsafeCharacter(parameters)))
        return false;
    if (Platform_OpenUrl(target)) return true;
    struct stat info {};
    if (stat(target, &info) == 0) {
        if (ExecutableFile(target)) {
            // A program of the current folder is run by its path, never looked for on PATH.
            const std::string program = std::strchr(target, '/') != nullptr ? target : std::string("./") + target;
            return Platform_RunProgram(program.c_str(), parameters, false);
        }
        // The opener would read a name that begins with '-' as an option.
        const std::string document = target[0] == '-' ? std::string("./") + target : target;
        return Platform_OpenWithDesktop(document.c_str());
    }
    if (std::strchr(target, '/') == nullptr && OnPath(target)) return Platform_RunProgram(target, parameters, false);
    // Anything else (another kind of address, say) is the opener's to judge.
    return Platform_OpenWithDesktop(target);
}

bool Platform_ProcessRuns(int pid) {
    if (pid <= 0 || (kill(pid, 0) != 0 && errno != EPERM)) return false;
    // A process that has ended but was not reaped yet (its parent gone, or not
    // waiting) still answers; its state letter, after the name in parentheses,
    // says Z.
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char text[512];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return true;
    text[n] = '\0';
    const char* name = std::strrchr(text, ')');
    return name == nullptr || name[1] != ' ' || name[2] != 'Z';
}

int Platform_GetNice() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

bool Platform_SetNice(int nice) { return setpriority(PRIO_PROCESS, 0, nice) == 0; }

unsigned Platform_UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}
