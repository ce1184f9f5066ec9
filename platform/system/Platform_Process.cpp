#include "platform/system/Platform_Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

bool Spawn(const std::vector<std::string>& arguments, bool wait) {
    if (arguments.empty() || arguments[0].empty()) return false;
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    if (wait) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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

}  // namespace

bool Platform_RunProgram(const char* program, const char* arguments, bool wait) {
    if (!program || !*program) return false;
    std::vector<std::string> argv{program};
    for (auto& a : SplitArguments(arguments)) argv.push_back(a);
    return Spawn(argv, wait);
}

bool Platform_OpenUrl(const char* url) {
    if (!url) return false;
    if (std::strncmp(url, "http://", 7) != 0 && std::strncmp(url, "https://", 8) != 0 &&
        std::strncmp(url, "mailto:", 7) != 0)
        return false;
    return Spawn({"xdg-open", url}, false);
}

bool Platform_OpenWithDesktop(const char* target) {
    if (target == nullptr || target[0] == '\0' || target[0] == '-') return false;
    return Spawn({"xdg-open", target}, false);
}

bool Platform_ProcessRuns(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }
