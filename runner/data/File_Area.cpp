#include "data/File_Area.h"

#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Common_Text.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_Support.h"
#include "platform/system/Platform_Executable.h"
#include "platform/system/Platform_Files.h"
#include "platform/system/Platform_ProcessIdentity.h"

Whitelist ReadWhitelist;
Whitelist WriteWhitelist;

namespace {

// Mapped names are built in buffers of this size.
constexpr size_t kMapBufferSize = 2048;

std::string g_programFolder;
bool g_programFolderSet = false;
std::string g_gameName;
std::string g_saveFolder;
bool g_saveFolderComputed = false;
bool g_saveFolderChosen = false;
std::string g_workingFolder;
std::string g_tempFolder;

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return folder;
}

std::string ExecutableFolder() {
    const std::string text = GetExecutablePath();
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? "./" : text.substr(0, slash + 1);
}

std::string DataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;  // relative values are ignored, as the convention says
    const std::string home = Platform_HomeFolder();
    if (home.empty()) return "";
    return home + "/.local/share";
}

void DebugLine(const char* format, const char* text) {
    if (dbg_csol) dbg_csol->Output(format, text);
}

// A name as the game gave it, with '\' read as '/', appended to parts as
// components without empty and "." parts, each ".." removing the component
// before it (as the full form of a name is made; at the root it stays there).
// Answers whether the name holds a ".." component.
bool ResolveInto(const std::string& name, std::vector<std::string>& parts) {
    bool climbs = false;
    std::string part;
    auto flush = [&]() {
        if (part == "..") {
            climbs = true;
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char c : name) {
        if (c == '/' || c == '\\')
            flush();
        else
            part.push_back(c);
    }
    flush();
    return climbs;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) text.push_back('/');
        text += parts[i];
    }
    return text;
}

bool IsAbsolute(const char* name) { return name[0] == '/' || name[0] == '\\'; }

std::string CurrentFolder() {
    char* current = GetCurrentDir();
    std::string text = current;
    MemoryManager::Free(current);
    return text;
}

// How a name reads as a file: its full name, resolved against the current
// folder with "." and ".." removed, which the mapping compares with the areas
// and a refusal prints; for a relative name, the name itself so resolved. A
// name with a ".." component is never mapped, wherever it would lead.
struct ResolvedName {
    bool climbs = false;
    std::string relative;
    std::string full;
};

ResolvedName Resolve(const char* name) {
    ResolvedName r;
    std::vector<std::string> parts;
    if (!IsAbsolute(name)) {
        r.climbs = ResolveInto(name, parts);
        r.relative = Join(parts);
        parts.clear();
        ResolveInto(CurrentFolder(), parts);
    }
    if (ResolveInto(name, parts)) r.climbs = true;
    r.full = "/" + Join(parts);
    return r;
}

// True when the full name lies in the folder (or is the folder); rest receives
// what follows the folder and its separator. The root folder matches nothing:
// a name is never taken to be "inside" the whole file system.
bool InFolder(const std::string& full, std::string folder, std::string& rest) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || folder == "/") return false;
    if (full == folder) {
        rest.clear();
        return true;
    }
    if (full.size() > folder.size() && full.compare(0, folder.size(), folder) == 0 && full[folder.size()] == '/') {
        rest = full.substr(folder.size() + 1);
        return true;
    }
    return false;
}

bool Store(char* out, size_t size, const std::string& text) {
    if (text.size() + 1 > size) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// The full Unicode case fold of a text (canonical composition first, so the
// composed and decomposed forms of a letter match too), in a block the caller
// frees with free(); null for text that is not valid UTF-8.
utf8proc_uint8_t* CaseFold(const char* text) {
    utf8proc_uint8_t* folded = nullptr;
    const auto options = static_cast<utf8proc_option_t>(UTF8PROC_NULLTERM | UTF8PROC_STABLE | UTF8PROC_COMPOSE |
                                                         UTF8PROC_CASEFOLD);
    if (utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text), 0, &folded, options) < 0) return nullptr;
    return folded;
}

// Names equal when case is ignored in every script; text that is not valid
// UTF-8 matches only byte for byte.
bool EqualIgnoringCase(const char* a, const char* b) {
    if (std::strcmp(a, b) == 0) return true;
    utf8proc_uint8_t* foldedA = CaseFold(a);
    utf8proc_uint8_t* foldedB = CaseFold(b);
    const bool equal = foldedA != nullptr && foldedB != nullptr &&
                       std::strcmp(reinterpret_cast<char*>(foldedA), reinterpret_cast<char*>(foldedB)) == 0;
    std::free(foldedA);
    std::free(foldedB);
    return equal;
}

}  // namespace

// ---- Folders ------------------------------------------------------------

const char* GetProgramFolder() {
    if (!g_programFolderSet) {
        g_programFolder = ExecutableFolder();
        g_programFolderSet = true;
    }
    return g_programFolder.c_str();
}

const char* GetSaveFolder() {
    if (g_saveFolderChosen) return g_saveFolder.c_str();
    if (!g_saveFolderComputed) {
        g_saveFolderComputed = true;
        g_saveFolder.clear();
        // A game name is one folder name: one with a separator or a dot name would leave the data folder.
        const bool usable = !g_gameName.empty() && g_gameName != "." && g_gameName != ".." &&
                            g_gameName.find_first_of("/\\") == std::string::npos;
        const std::string home = DataHome();
        if (usable && !home.empty()) g_saveFolder = WithSlash(home) + g_gameName + "/";
    }
    return g_saveFolder.c_str();
}

const char* FileArea_GetWorkingFolder() { return g_workingFolder.c_str(); }

void FileArea_SetProgramFolder(const char* folder) {
    g_programFolder = WithSlash(folder ? folder : "");
    g_programFolderSet = folder != nullptr;
}

void FileArea_SetGameName(const char* name) {
    g_gameName = name ? name : "";
    g_saveFolderComputed = false;
}

void FileArea_SetSaveFolder(const char* folder) {
    g_saveFolderChosen = folder != nullptr && folder[0] != '\0';
    g_saveFolderComputed = false;
    if (g_saveFolderChosen) g_saveFolder = WithSlash(folder);
}

void FileArea_SetWorkingFolder(const char* folder) { g_workingFolder = WithSlash(folder ? folder : ""); }

// ---- Whitelists -----------------------------------------------------------

void Whitelist_Add(Whitelist& list, const char* name, bool prefix) {
    if (!name) return;
    auto* entry = static_cast<WhitelistEntry*>(MEMORY_ALLOC(sizeof(WhitelistEntry)));
    entry->next = list.head;
    entry->name = String_Copy(name);
    entry->prefix = prefix;
    list.head = entry;
}

// A folder entry covers the folder and what is inside it, never a sibling that
// merely starts with the same letters ("/tmp/save" does not cover "/tmp/saved").
static bool UnderFolder(const char* name, const char* folder) {
    const size_t length = std::strlen(folder);
    if (length == 0 || std::strncmp(name, folder, length) != 0) return false;
    return folder[length - 1] == '/' || name[length] == '\0' || name[length] == '/';
}

bool Whitelist_Contains(const Whitelist& list, const char* name) {
    if (!name) return false;
    for (const WhitelistEntry* e = list.head; e; e = e->next) {
        if (e->prefix ? UnderFolder(name, e->name) : EqualIgnoringCase(name, e->name)) return true;
    }
    return false;
}

bool Whitelist_ContainsPrefix(const Whitelist& list, const char* name) {
    if (!name) return false;
    for (const WhitelistEntry* e = list.head; e; e = e->next) {
        if (e->prefix && UnderFolder(name, e->name)) return true;
    }
    return false;
}

// ---- Mapping --------------------------------------------------------------

bool SaveFile_MapPath(char* out, size_t size, const char* name) {
    if (!out || size == 0) return false;
    out[0] = '\0';
    if (!name || !*name) return false;

    const ResolvedName resolved = Resolve(name);
    const std::string& full = resolved.full;
    const std::string save = GetSaveFolder();
    if (save.empty() || resolved.climbs) {
        DebugLine("Error! not allowing save with filename '%s'\n", full.c_str());
        return false;
    }
    const bool chosen = Whitelist_Contains(WriteWhitelist, full.c_str());

    // A name already inside the save area is itself; one in the program area
    // (a program file written back) or in the current or working folder lands
    // at the same place in the save area, wherever the program was started.
    std::string rest;
    std::string result;
    if (!IsAbsolute(name)) {
        result = save + resolved.relative;
    } else if (InFolder(full, save, rest) || InFolder(full, GetProgramFolder(), rest) ||
               InFolder(full, CurrentFolder(), rest) || InFolder(full, g_workingFolder, rest)) {
        result = save + rest;
    } else if (chosen) {
        return Store(out, size, full);
    } else {
        DebugLine("Error! not allowing save with filename '%s'\n", full.c_str());
        return false;
    }
    if (chosen) DebugLine("Warning! Save location - redirected to: '%s'\n", result.c_str());
    return Store(out, size, result);
}

bool BundleFile_MapPath(char* out, size_t size, const char* name) {
    if (!out || size == 0) return false;
    out[0] = '\0';
    if (!name || !*name) return false;

    const ResolvedName resolved = Resolve(name);
    if (resolved.climbs) return false;
    const std::string program = GetProgramFolder();
    if (!IsAbsolute(name)) return Store(out, size, program + resolved.relative);

    const std::string& full = resolved.full;
    std::string rest;
    if (InFolder(full, program, rest)) return Store(out, size, full);
    if (InFolder(full, CurrentFolder(), rest) || InFolder(full, g_workingFolder, rest))
        return Store(out, size, program + rest);
    if (Whitelist_Contains(ReadWhitelist, full.c_str())) return Store(out, size, full);
    return false;
}

// ---- Whole files ------------------------------------------------------------

int64_t g_FileHeldMostBytes = FILE_HELD_MOST_BYTES;

namespace {

// Says on the debug console why a file that is there was not read.
uint8_t* ReportUnreadable(FileRead* found, const char* fullName, const char* why) {
    if (found) *found = FileRead::Unreadable;
    if (dbg_csol) dbg_csol->Output("The file %s cannot be read: %s\n", fullName, why);
    return nullptr;
}

std::string TooLarge(int64_t size) {
    return "it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(g_FileHeldMostBytes) +
           " the runner holds of a file";
}

}  // namespace

uint8_t* LoadSave_ReadFile(const char* fullName, int32_t* size, FileRead* found) {
    if (size) *size = 0;
    if (found) *found = FileRead::Missing;
    if (!fullName || !*fullName) return nullptr;
    // Looked at before it is opened: a FIFO is never opened (that would wait
    // for a writer), and a file too large to hold is refused without a read.
    const PlatformFileInfo before = Platform_FileInfo(fullName);
    if (!before.exists || before.directory) return nullptr;
    if (!before.regular) return ReportUnreadable(found, fullName, "it is not a regular file");
    if (before.size > g_FileHeldMostBytes) return ReportUnreadable(found, fullName, TooLarge(before.size).c_str());
    FILE* file = std::fopen(fullName, "rb");
    if (!file) {
        const int error = errno;
        if (!Platform_FileInfo(fullName).exists) return nullptr;  // gone in between
        return ReportUnreadable(found, fullName, std::strerror(error));
    }
    std::setvbuf(file, nullptr, _IOFBF, 32768);
    // The file opened is checked again: it may have been replaced since.
    const PlatformFileInfo info = Platform_OpenFileInfo(file);
    if (!info.regular || info.size > g_FileHeldMostBytes) {
        std::fclose(file);
        return ReportUnreadable(found, fullName, info.regular ? TooLarge(info.size).c_str() : "it is not a regular file");
    }
    const size_t length = size_t(info.size);
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(length ? length : 1));
    const size_t got = length ? std::fread(block, 1, length, file) : 0;
    std::fclose(file);
    if (got != length) {
        MemoryManager::Free(block);
        return ReportUnreadable(found, fullName, "reading it stopped short");
    }
    if (size) *size = int32_t(length);
    if (found) *found = FileRead::Read;
    return block;
}

bool LoadSave_FileExists(const char* fullName) {
    if (!fullName || !*fullName) return false;
    const PlatformFileInfo info = Platform_FileInfo(fullName);
    if (!info.exists || info.directory) return false;
    return Platform_FileReadable(fullName);
}

uint8_t* SaveFile_ReadFile(const char* name, int32_t* size, FileRead* found) {
    char path[kMapBufferSize];
    SaveFile_MapPath(path, sizeof path, name);
    return LoadSave_ReadFile(path, size, found);
}

uint8_t* BundleFile_ReadFile(const char* name, int32_t* size, FileRead* found) {
    char path[kMapBufferSize];
    BundleFile_MapPath(path, sizeof path, name);
    return LoadSave_ReadFile(path, size, found);
}

uint8_t* FileArea_ReadFile(const char* name, int32_t* size, FileRead* found) {
    FileRead saved = FileRead::Missing;
    uint8_t* block = SaveFile_ReadFile(name, size, &saved);
    if (saved == FileRead::Missing) block = BundleFile_ReadFile(name, size, &saved);
    if (found) *found = saved;
    return block;
}

bool SaveFile_Exists(const char* name) {
    char path[kMapBufferSize];
    SaveFile_MapPath(path, sizeof path, name);
    return LoadSave_FileExists(path);
}

bool BundleFile_Exists(const char* name) {
    char path[kMapBufferSize];
    BundleFile_MapPath(path, sizeof path, name);
    return LoadSave_FileExists(path);
}

bool SaveFile_WriteFile(const char* name, const void* data, size_t length, PlatformWriteOutcome* outcome) {
    if (outcome) *outcome = {};
    if (length > 0 && !data) return false;
    bool given = false;
    return SaveFile_WritePieces(
        name,
        [&](const void** piece, size_t* size) {
            *piece = data;
            *size = given ? 0 : length;
            given = true;
            return true;
        },
        int64_t(std::min<size_t>(length, size_t(INT64_MAX))), outcome);
}

std::string SaveFile_FailureText(const PlatformWriteOutcome& outcome) {
    std::string text = outcome.error != 0 ? std::strerror(outcome.error) : "the write failed";
    text += outcome.partlyWritten
                ? "; it was being written in place, so it may hold part of the new bytes and not all of the old"
                : "; it stays as it was";
    return text;
}

bool SaveFile_WritePieces(const char* name, const std::function<bool(const void** piece, size_t* size)>& next,
                          int64_t length, PlatformWriteOutcome* outcome) {
    if (outcome) *outcome = {};
    char path[kMapBufferSize];
    if (!SaveFile_MapPath(path, sizeof path, name) || !*path) return false;
    // Below the save folder no link is followed, so one planted there never
    // leads a write out of the area; a file chosen in a dialog is written in
    // the folder the user chose.
    const std::string full = path;
    const std::string save = WithSlash(GetSaveFolder());
    std::string root, rest;
    if (save.size() > 1 && full.compare(0, save.size(), save) == 0) {
        root = save.substr(0, save.size() - 1);
        rest = full.substr(save.size());
    } else {
        const size_t slash = full.rfind('/');
        if (slash == std::string::npos) return false;
        root = slash == 0 ? "/" : full.substr(0, slash);
        rest = full.substr(slash + 1);
    }
    return Platform_WriteFileUnder(root.c_str(), rest.c_str(), next, length, outcome);
}

namespace {

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Whether a file named "NAME.tmpWRITER_N" is a temporary file of a save whose
// writer has certainly ended. Earlier versions named the writer by its process
// id alone, which says nothing when the folder is shared with another PID
// namespace: such a file goes only when it is older than the boot.
bool StaleTemporary(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const size_t tmp = name.rfind(".tmp");
    if (tmp == std::string::npos || tmp == 0) return false;
    const size_t counter = name.rfind('_');
    if (counter == std::string::npos || counter < tmp + 4 || !AllDigits(name.substr(counter + 1))) return false;
    const std::string writer = name.substr(tmp + 4, counter - tmp - 4);
    ProcessIdentity identity;
    if (Platform_ParseIdentity(writer, &identity)) return Platform_ProcessCertainlyGone(identity);
    return AllDigits(writer) && writer.size() <= 9 && std::atoi(writer.c_str()) > 0 &&
           Platform_ChangedBeforeBoot(path.c_str());
}

}  // namespace

int32_t SaveFile_SweepStaleTemporaries() {
    const char* folder = GetSaveFolder();
    if (folder == nullptr || folder[0] == '\0') return 0;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return 0;
    int32_t removed = 0;
    int32_t visited = 0;
    auto it = std::filesystem::recursive_directory_iterator(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    // A bounded walk: a save folder of a game holds a few files, start-up must not stall on a huge one.
    for (; !error && it != std::filesystem::recursive_directory_iterator() && visited < 100000;
         it.increment(error), ++visited) {
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        if (!StaleTemporary(it->path())) continue;
        std::error_code gone;
        if (std::filesystem::remove(it->path(), gone)) ++removed;
    }
    if (removed > 0) dbg_csol->Output("Removed %d temporary files of interrupted saves\n", removed);
    return removed;
}

bool SaveFile_MayReplace(const char* name) {
    char path[kMapBufferSize];
    return SaveFile_MapPath(path, sizeof path, name) && *path && Platform_MayReplaceFile(path);
}

bool SaveFile_Delete(const char* name) {
    char path[kMapBufferSize];
    if (!SaveFile_MapPath(path, sizeof path, name) || !*path) return false;
    return Platform_DeleteFile(path);
}

FILE* FOpenUtf8(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    return std::fopen(name, mode);
}

void NoOpStartupHook() {}

// ---- Temporary folder ---------------------------------------------------------

namespace {

// Where the temporary folders are made: $TMPDIR when it is a full path, else /tmp.
std::string TempBase() {
    const char* base = std::getenv("TMPDIR");
    return WithSlash(base && base[0] == '/' ? base : "/tmp");
}

// The process id in a folder name "runner-PID-XXXXXX" (the name mkdtemp made), or 0.
int TempFolderOwner(const std::string& name) {
    const std::string prefix = "runner-";
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    size_t at = prefix.size();
    const size_t start = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
    if (at == start || at - start > 9 || at >= name.size() || name[at] != '-' || name.size() - at - 1 != 6) return 0;
    for (size_t i = at + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return 0;
    return std::atoi(name.substr(start, at - start).c_str());
}

// The file that marks a folder as a runner's temporary folder, and what it
// holds: "runner " and the identity of the run that made it (the process id in
// the folder's name alone would name another process of another PID namespace
// sharing the folder, or a new one once the run has ended).
constexpr const char* kTempMark = ".runner-temp";
std::string TempMarkText(const ProcessIdentity& identity) { return "runner " + Platform_IdentityText(identity) + "\n"; }

// Whether the folder of a name that carries this process id is a runner's
// temporary folder whose run has certainly ended. Only a folder of this user's,
// closed to others as the runner makes it, that holds the runner's mark for
// that process: another program's folder of a like name is left alone.
bool StaleTempFolder(const std::string& path, int pid) {
    const std::string markPath = path + "/" + kTempMark;
    std::string mark;
    if (!Platform_IsOwnPrivateFolder(path.c_str()) || !Platform_ReadSmallFile(markPath.c_str(), 128, &mark)) return false;
    const std::string head = "runner ";
    if (mark.size() <= head.size() + 1 || mark.compare(0, head.size(), head) != 0 || mark.back() != '\n') return false;
    ProcessIdentity identity;
    if (Platform_ParseIdentity(mark.substr(head.size(), mark.size() - head.size() - 1), &identity))
        return identity.pid == pid && Platform_ProcessCertainlyGone(identity);
    // Earlier versions marked the folder with the process id alone: it tells
    // nothing across PID namespaces, so only a folder older than the boot goes.
    return mark == head + std::to_string(pid) + "\n" && Platform_ChangedBeforeBoot(markPath.c_str());
}

}  // namespace

char* Temp_GetFolder() {
    if (g_tempFolder.empty()) {
        // The mark inside tells a later run that the folder is a runner's and
        // which run made it, so that it is deleted only once that run has
        // certainly ended; the process id in the name spares reading the mark
        // of every other folder.
        const ProcessIdentity self = Platform_SelfIdentity();
        const std::string made = Platform_MakeTemporaryFolder(TempBase() + "runner-" + std::to_string(self.pid) + "-XXXXXX");
        if (!made.empty()) {
            g_tempFolder = WithSlash(made);
            const std::string mark = TempMarkText(self);
            bool given = false;
            Platform_WriteFileUnder(made.c_str(), kTempMark, [&](const void** piece, size_t* size) {
                *piece = mark.data();
                *size = given ? 0 : mark.size();
                given = true;
                return true;
            });
        }
    }
    return String_Copy(g_tempFolder.c_str(), g_tempFolder.size());
}

int32_t Temp_SweepStaleFolders() {
    const std::string base = TempBase();
    std::vector<std::string> stale;
    int32_t visited = 0;
    // A bounded look: a shared temporary folder may hold very many entries.
    Platform_ListFolder(base.c_str(), [&](const char* name) {
        if (++visited > 100000) return;
        const int pid = TempFolderOwner(name);
        if (pid > 0 && StaleTempFolder(base + name, pid)) stale.push_back(base + name);
    });
    for (const std::string& path : stale) Platform_DeleteTree(path.c_str());
    if (!stale.empty()) dbg_csol->Output("Removed %d temporary folders of runs that did not end cleanly\n", int(stale.size()));
    return int32_t(stale.size());
}

void DeleteTempDirectory() {
    if (g_tempFolder.empty()) return;
    // Depth first, never following links out of the folder.
    Platform_DeleteTree(g_tempFolder.c_str());
    g_tempFolder.clear();
}
