// Linked programs kept on disk between runs, in the driver's own binary form.
//
// Compiling GLSL makes the driver build its whole library of built-in functions
// (several megabytes that stay for the life of the context) and costs start-up
// time for every program; a program handed back as a binary needs neither. A
// program is kept under a name made from its stage texts, its bindings and the
// driver's name and version, so a new driver or a changed text simply misses.
// Everything here is best effort: a file that is missing, damaged or refused by
// the driver means the program is compiled from its text as before.
#include <dirent.h>
#include <signal.h>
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

constexpr char kMagic[8] = {'G', 'P', 'U', 'P', 'R', 'O', 'G', '1'};
constexpr uint32_t kMostBinaryBytes = 64u << 20;

struct FileHead {
    char magic[8];
    uint32_t format;
    uint32_t bytes;
    uint64_t checksum;  // of the binary that follows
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

std::string PathOf(const ProgramCacheKey& key) {
    char name[40];
    std::snprintf(name, sizeof name, "%016llx%016llx", static_cast<unsigned long long>(key.high),
                  static_cast<unsigned long long>(key.low));
    return g_Folder + "/" + name;
}

// The folder and those above it, only the user's own to read (the binaries are
// handed to the driver as they are).
bool MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

long CountFiles(const std::string& folder) {
    long count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

// A file is written under a name of its writer's ("<key>.<process>.part") and
// renamed when whole; one whose writer died on the way is left behind. Those
// of processes that no longer run are removed (one still running may be
// writing it now).
void RemoveLeftovers(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> dead;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        constexpr std::string_view kPart = ".part";
        if (name.size() <= kKeyChars + 1 + kPart.size() ||
            name.compare(name.size() - kPart.size(), kPart.size(), kPart) != 0 || name[kKeyChars] != '.')
            continue;
        const std::string digits = name.substr(kKeyChars + 1, name.size() - kKeyChars - 1 - kPart.size());
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto writer = static_cast<pid_t>(std::stol(digits));
        if (writer > 0 && kill(writer, 0) != 0 && errno == ESRCH) dead.push_back(folder + "/" + name);
    }
    closedir(dir);
    for (const std::string& path : dead) std::remove(path.c_str());
}

}  // namespace

void SetProgramCacheFolder(const std::string& folder) {
    const bool changed = folder != g_Folder;
    if (changed) g_Files = -1;
    g_Folder = folder;
    while (g_Folder.size() > 1 && g_Folder.back() == '/') g_Folder.pop_back();
    if (changed && !g_Folder.empty()) RemoveLeftovers(g_Folder);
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
    const std::string path = PathOf(key);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    FileHead head{};
    std::vector<unsigned char> binary;
    bool whole = std::fread(&head, sizeof head, 1, file) == 1 && std::memcmp(head.magic, kMagic, sizeof kMagic) == 0 &&
                 head.bytes > 0 && head.bytes <= kMostBinaryBytes;
    if (whole) {
        binary.resize(head.bytes);
        whole = std::fread(binary.data(), 1, binary.size(), file) == binary.size() && std::fgetc(file) == EOF &&
                Fnv(0xCBF29CE484222325ull, binary.data(), binary.size()) == head.checksum;
    }
    std::fclose(file);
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
    // A file the driver cannot use is made again from the compiled program.
    if (program == 0) std::remove(path.c_str());
    else ++g_Loaded;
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
    if (written <= 0 || !MakeFolders(g_Folder)) return;
    if (g_Files < 0) g_Files = CountFiles(g_Folder);
    if (g_Files >= kMostFiles) return;
    binary.resize(static_cast<size_t>(written));
    FileHead head{};
    std::memcpy(head.magic, kMagic, sizeof kMagic);
    head.format = format;
    head.bytes = static_cast<uint32_t>(binary.size());
    head.checksum = Fnv(0xCBF29CE484222325ull, binary.data(), binary.size());
    // Written under a name of this process's, then renamed: a reader (another
    // run of the game at the same time) sees the whole file or none.
    const std::string path = PathOf(key);
    const std::string partial = path + "." + std::to_string(getpid()) + ".part";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) return;
    bool ok = std::fwrite(&head, sizeof head, 1, file) == 1 &&
              std::fwrite(binary.data(), 1, binary.size(), file) == binary.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(partial.c_str(), path.c_str()) != 0) std::remove(partial.c_str());
    else ++g_Files;
}

}  // namespace gpu
