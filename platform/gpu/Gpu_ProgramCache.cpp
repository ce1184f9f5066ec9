// Linked programs kept on disk between runs, in the driver's own binary form.
//
// Compiling GLSL makes the driver build its whole library of built-in functions
// (several megabytes that stay for the life of the context) and costs start-up
// time for every program; a program handed back as a binary needs neither. A
// program is kept under a name made from its stage texts, its bindings and the
// driver's name and version, so a new driver or a changed text simply misses.
// Everything here is best effort: a file that is missing, damaged or refused by
// the driver means the program is compiled from its text as before.
//
// The driver takes a binary as it is, so the folder is used only when it is
// the user's own and nobody else may write into it; every file is reached
// through the folder once opened (no link followed), only regular files are
// read (a FIFO never blocks the start), and a file is taken only for the key
// written inside it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/Gpu_Internal.h"
#include "platform/system/Platform_Process.h"

namespace gpu {
namespace {

std::string g_Folder;  // "" while no folder was given: nothing is kept
uint64_t g_Loaded = 0;
// The folder's files, counted at the first store: a game that makes programs of
// ever new texts stops adding files at kMostFiles instead of filling the disk.
long g_Files = -1;
constexpr long kMostFiles = 2048;

constexpr char kMagic[8] = {'G', 'P', 'U', 'P', 'R', 'O', 'G', '2'};
constexpr uint32_t kMostBinaryBytes = 64u << 20;

struct FileHead {
    char magic[8];
    uint32_t format;
    uint32_t bytes;
    uint64_t checksum;  // of the binary that follows
    uint64_t keyLow, keyHigh;  // the program it was made for, whatever the file's name says
};

uint64_t Fnv(uint64_t hash, const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001B3ull;
    return hash;
}

bool Usable(const GLFunctions& gl) {
    if (g_Folder.empty() || gl.ProgramBinary == nullptr || gl.GetProgramBinary == nullptr) return false;
    GLint formats = 0;
    gl.GetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    return formats > 0;
}

// A kept program's file is named by its key: two 64-bit halves in hexadecimal.
constexpr size_t kKeyChars = 32;

std::string NameOf(const ProgramCacheKey& key) {
    char name[40];
    std::snprintf(name, sizeof name, "%016llx%016llx", static_cast<unsigned long long>(key.high),
                  static_cast<unsigned long long>(key.low));
    return name;
}

// The folder and those above it, only the user's own to read (the binaries are
// handed to the driver as they are).
void MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
        if (slash == std::string::npos) return;
    }
}

// The folder, open, when it is a folder of this user's that no one else may
// write into (a folder another user made, or one open to all, could hold any
// binary under a program's name); -1 otherwise.
int OpenFolder(bool make) {
    if (g_Folder.empty()) return -1;
    if (make) MakeFolders(g_Folder);
    const int dir = open(g_Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return -1;
    struct stat info {};
    if (fstat(dir, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(dir);
        return -1;
    }
    return dir;
}

// Calls visit with each entry name of the open folder.
template <typename F>
void ForEachName(int dir, F visit) {
    const int copy = dup(dir);
    if (copy < 0) return;
    DIR* listing = fdopendir(copy);
    if (listing == nullptr) {
        close(copy);
        return;
    }
    while (const dirent* entry = readdir(listing)) visit(std::string(entry->d_name));
    closedir(listing);
}

// A file is written under a name of its writer's ("<key>.<process>.<random>.part";
// earlier runs left "<key>.<process>.part") and renamed when whole; one whose
// writer died on the way is left behind. The writer's process number, or 0 for
// another name.
pid_t PartialWriter(const std::string& name) {
    constexpr std::string_view kPart = ".part";
    if (name.size() <= kKeyChars + 1 + kPart.size() || name[kKeyChars] != '.' ||
        name.compare(name.size() - kPart.size(), kPart.size(), kPart) != 0)
        return 0;
    std::string middle = name.substr(kKeyChars + 1, name.size() - kKeyChars - 1 - kPart.size());
    const size_t dot = middle.find('.');
    if (dot != std::string::npos) {
        const std::string random = middle.substr(dot + 1);
        if (random.size() != 16 || random.find_first_not_of("0123456789abcdef") != std::string::npos) return 0;
        middle.resize(dot);
    }
    if (middle.empty() || middle.size() > 9 || middle.find_first_not_of("0123456789") != std::string::npos) return 0;
    return static_cast<pid_t>(std::stol(middle));
}

// Those of processes that no longer run are removed (one still running may be
// writing it now).
void RemoveLeftovers() {
    const int dir = OpenFolder(false);
    if (dir < 0) return;
    std::vector<std::string> dead;
    ForEachName(dir, [&](const std::string& name) {
        const pid_t writer = PartialWriter(name);
        if (writer > 0 && kill(writer, 0) != 0 && errno == ESRCH) dead.push_back(name);
    });
    for (const std::string& name : dead) unlinkat(dir, name.c_str(), 0);
    close(dir);
}

// The whole of an open file into bytes; false when a read fails.
bool ReadAll(int fd, void* into, size_t size) {
    auto* at = static_cast<unsigned char*>(into);
    while (size > 0) {
        const ssize_t n = read(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const void* from, size_t size) {
    const auto* at = static_cast<const unsigned char*>(from);
    while (size > 0) {
        const ssize_t n = write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

// The kept program's head and binary when the entry is a regular file, whole,
// made for this key; false for anything else.
bool ReadKept(int dir, const std::string& name, const ProgramCacheKey& key, FileHead& head,
              std::vector<unsigned char>& binary) {
    // Without blocking: a FIFO put under the name must not hold the start up.
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool whole = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                 info.st_size > static_cast<off_t>(sizeof head) &&
                 info.st_size <= static_cast<off_t>(sizeof head + kMostBinaryBytes) && ReadAll(fd, &head, sizeof head) &&
                 std::memcmp(head.magic, kMagic, sizeof kMagic) == 0 && head.keyLow == key.low &&
                 head.keyHigh == key.high && head.bytes > 0 && head.bytes <= kMostBinaryBytes &&
                 static_cast<off_t>(sizeof head + head.bytes) == info.st_size;
    if (whole) {
        binary.resize(head.bytes);
        whole = ReadAll(fd, binary.data(), binary.size()) &&
                Fnv(0xCBF29CE484222325ull, binary.data(), binary.size()) == head.checksum;
    }
    close(fd);
    return whole;
}

// A name for the file being written that no one can foresee.
std::string PartialName(const std::string& name) {
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        static uint64_t fallback = 0x9E3779B97F4A7C15ull;
        fallback = Fnv(fallback, &random, sizeof random) ^ static_cast<uint64_t>(getpid());
        random = fallback;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random));
    return name + "." + std::to_string(getpid()) + "." + text + ".part";
}

}  // namespace

void SetProgramCacheFolder(const std::string& folder) {
    const bool changed = folder != g_Folder;
    if (changed) g_Files = -1;
    g_Folder = folder;
    while (g_Folder.size() > 1 && g_Folder.back() == '/') g_Folder.pop_back();
    if (changed && !g_Folder.empty()) RemoveLeftovers();
}

uint64_t ProgramsLoadedFromCache() { return g_Loaded; }

ProgramCacheKey ProgramCacheKeyOf(const GLFunctions& gl, std::initializer_list<std::string_view> parts) {
    ProgramCacheKey key{0xCBF29CE484222325ull, 0x84222325CBF29CE4ull};
    auto add = [&key](const void* data, size_t size) {
        const uint64_t length = size;
        key.low = Fnv(Fnv(key.low, &length, sizeof length), data, size);
        key.high = Fnv(Fnv(key.high, data, size), &length, sizeof length);
    };
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION}) {
        const auto* text = reinterpret_cast<const char*>(gl.GetString(name));
        add(text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
    }
    // A software renderer's binaries also depend on how many processors the process may run on
    // (Mesa's refuses one made by a run confined to another number of them): runs confined
    // differently keep files of their own instead of replacing each other's at every start.
    const uint32_t processors = Platform_UsableProcessors();
    add(&processors, sizeof processors);
    for (std::string_view part : parts) add(part.data(), part.size());
    return key;
}

void PrepareProgramForCache(const GLFunctions& gl, GLuint program) {
    if (Usable(gl) && gl.ProgramParameteri != nullptr)
        gl.ProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
}

GLuint LoadCachedProgram(const GLFunctions& gl, const ProgramCacheKey& key) {
    if (!Usable(gl)) return 0;
    const int dir = OpenFolder(false);
    if (dir < 0) return 0;
    const std::string name = NameOf(key);
    FileHead head{};
    std::vector<unsigned char> binary;
    const bool whole = ReadKept(dir, name, key, head, binary);
    GLuint program = 0;
    if (whole) {
        program = gl.CreateProgram();
        gl.ProgramBinary(program, head.format, binary.data(), static_cast<GLsizei>(binary.size()));
        GLint linked = 0;
        gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            gl.DeleteProgram(program);
            program = 0;
        }
    }
    // Whatever stands under the name and cannot be used is made again from the compiled program.
    if (program == 0) unlinkat(dir, name.c_str(), 0);
    else ++g_Loaded;
    close(dir);
    while (gl.GetError() != GL_NO_ERROR) {
    }
    return program;
}

void StoreCachedProgram(const GLFunctions& gl, const ProgramCacheKey& key, GLuint program) {
    if (!Usable(gl)) return;
    GLint length = 0;
    gl.GetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || static_cast<uint32_t>(length) > kMostBinaryBytes) return;
    std::vector<unsigned char> binary(static_cast<size_t>(length));
    GLsizei written = 0;
    GLenum format = 0;
    gl.GetProgramBinary(program, length, &written, &format, binary.data());
    while (gl.GetError() != GL_NO_ERROR) {
    }
    if (written <= 0) return;
    const int dir = OpenFolder(true);
    if (dir < 0) return;
    if (g_Files < 0) {
        g_Files = 0;
        ForEachName(dir, [](const std::string&) { ++g_Files; });
    }
    binary.resize(static_cast<size_t>(written));
    FileHead head{};
    std::memcpy(head.magic, kMagic, sizeof kMagic);
    head.format = format;
    head.bytes = static_cast<uint32_t>(binary.size());
    head.checksum = Fnv(0xCBF29CE484222325ull, binary.data(), binary.size());
    head.keyLow = key.low;
    head.keyHigh = key.high;
    // Written under a name of this process's that no one can foresee, then
    // renamed: a reader (another run of the game at the same time) sees the
    // whole file or none.
    const std::string name = NameOf(key);
    const std::string partial = PartialName(name);
    const int fd = g_Files < kMostFiles
                       ? openat(dir, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                       : -1;
    if (fd >= 0) {
        bool ok = WriteAll(fd, &head, sizeof head) && WriteAll(fd, binary.data(), binary.size());
        ok = close(fd) == 0 && ok;
        if (!ok || renameat(dir, partial.c_str(), dir, name.c_str()) != 0) unlinkat(dir, partial.c_str(), 0);
        else ++g_Files;
    }
    close(dir);
}

}  // namespace gpu
