#include "platform/system/Platform_ProcessIdentity.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kBootDigits = 12;

// A small file of /proc whole ("" when it cannot be read).
std::string ReadProcText(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text;
    char block[1024];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n > 0 && text.size() < 65536) {
            text.append(block, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fd);
    return text;
}

// The state letter and the start (field 22) of a /proc/PID/stat text. The name
// in parentheses may hold blanks and parentheses itself: the fields are counted
// from the last ')'.
bool ReadStat(const std::string& text, char* state, uint64_t* startTicks) {
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    *state = text[close + 2];
    const char* p = text.c_str() + close + 2;
    // The state is field 3; the start is field 22, 19 blanks further.
    for (int field = 3; field < 22; ++field) {
        p = std::strchr(p, ' ');
        if (p == nullptr) return false;
        ++p;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long ticks = std::strtoull(p, &end, 10);
    if (end == p || errno != 0 || (*end != ' ' && *end != '\n' && *end != '\0')) return false;
    *startTicks = ticks;
    return true;
}

std::string BootDigits() {
    std::string digits;
    for (const char c : ReadProcText("/proc/sys/kernel/random/boot_id")) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += char(std::tolower(static_cast<unsigned char>(c)));
        if (digits.size() == kBootDigits) return digits;
    }
    return "";
}

ProcessIdentity ReadSelfIdentity() {
    ProcessIdentity self;
    self.pid = int(getpid());
    char state = 0;
    struct stat ns {};
    // /proc/self is this process whatever namespace the mounted /proc shows.
    if (!ReadStat(ReadProcText("/proc/self/stat"), &state, &self.startTicks) || stat("/proc/self/ns/pid", &ns) != 0)
        return self;
    self.pidNamespace = uint64_t(ns.st_ino);
    self.boot = BootDigits();
    return self;
}

// Whether /proc numbers processes as this process's PID namespace does: after
// an unshare of the PID namespace without a new /proc mount it shows the
// parent's, whose numbers name other processes.
bool ProcShowsOwnNamespace() {
    char link[32];
    const ssize_t n = readlink("/proc/self", link, sizeof link - 1);
    if (n <= 0) return false;
    link[n] = '\0';
    return std::strtol(link, nullptr, 10) == long(getpid());
}

bool Number(const std::string& text, uint64_t* value) {
    if (text.empty() || text.size() > 20) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    errno = 0;
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

}  // namespace

ProcessIdentity Platform_SelfIdentity() {
    // Read once per process; a forked child reads its own.
    static std::mutex lock;
    static ProcessIdentity known;
    const std::lock_guard<std::mutex> hold(lock);
    if (known.pid != int(getpid())) known = ReadSelfIdentity();
    return known;
}

std::string Platform_IdentityText(const ProcessIdentity& identity) {
    return std::to_string(identity.pid) + "-" + std::to_string(identity.startTicks) + "-" +
           std::to_string(identity.pidNamespace) + "-" + identity.boot;
}

bool Platform_ParseIdentity(const std::string& text, ProcessIdentity* identity) {
    std::string parts[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dash = i < 3 ? text.find('-', at) : text.size();
        if (dash == std::string::npos) return false;
        parts[i] = text.substr(at, dash - at);
        at = dash + 1;
    }
    uint64_t pid = 0;
    ProcessIdentity read;
    if (!Number(parts[0], &pid) || pid == 0 || pid > 0x3FFFFFFF || !Number(parts[1], &read.startTicks) ||
        !Number(parts[2], &read.pidNamespace) || parts[3].size() != kBootDigits)
        return false;
    for (const char c : parts[3])
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) return false;
    read.pid = int(pid);
    read.boot = parts[3];
    *identity = read;
    return true;
}

bool Platform_ProcessCertainlyGone(const ProcessIdentity& identity) {
    const ProcessIdentity self = Platform_SelfIdentity();
    if (identity.pid <= 0 || identity.boot.empty() || self.boot.empty()) return false;
    // No process outlives the boot it started in.
    if (identity.boot != self.boot) return true;
    // Another namespace's numbers mean nothing here: its process may run unseen.
    if (identity.pidNamespace == 0 || identity.pidNamespace != self.pidNamespace || !ProcShowsOwnNamespace())
        return false;
    const std::string text = ReadProcText("/proc/" + std::to_string(identity.pid) + "/stat");
    if (text.empty()) return kill(identity.pid, 0) != 0 && errno == ESRCH;
    char state = 0;
    uint64_t start = 0;
    if (!ReadStat(text, &state, &start)) return false;
    // Another start: the number went to a new process after the old one ended.
    if (start != identity.startTicks) return true;
    // Ended, only not reaped yet.
    return state == 'Z' || state == 'X';
}

bool Platform_ChangedBeforeBoot(const char* path) {
    struct stat info {};
    if (path == nullptr || lstat(path, &info) != 0) return false;
    const std::string text = ReadProcText("/proc/stat");
    const size_t at = text.find("\nbtime ");
    if (at == std::string::npos) return false;
    const long long boot = std::strtoll(text.c_str() + at + 7, nullptr, 10);
    // The boot time is whole seconds, rounded: a second's margin keeps a file
    // of the boot's first moments from passing for an older one.
    return boot > 1 && (long long)info.st_mtim.tv_sec < boot - 1;
}
