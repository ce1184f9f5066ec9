/*
 * Splits UTF-8 names into folder, file name and extension, tests what a name refers to, and
 * creates folders through the platform layer. The splitting functions share one separator search
 * and return a new text even when there is nothing to return, so the caller has a result to free
 * in either case. Folder creation recurses through ExtractFilePath up to the first folder that
 * exists, then makes the missing ones on the way back down.
 */
#include "data/File_Support.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "core/Common_Text.h"
#include "core/MemoryManager.h"
#include "platform/system/Platform_Files.h"

namespace {

// The last '\', else the last '/', as Windows-born names may use either.
const char* LastSeparator(const char* name) {
    // A '/' counts only when the name holds no '\' at all: "a\b/c" splits after "a" and leaves
    // "b/c" as its file name.
    const char* at = Utf8FindLastChar(name, '\\');
    return at ? at : Utf8FindLastChar(name, '/');
}

}  // namespace

char* GetCurrentDir() {
    const std::string folder = Platform_CurrentFolder();
    return String_Copy(folder.c_str(), folder.size());
}

bool FileExists(const char* name) {
    const PlatformFileInfo info = Platform_FileInfo(name);
    return info.exists && !info.directory && !info.device;
}

bool DirectoryExists(const char* name) {
    return Platform_FileInfo(name).directory;
}

const char* Utf8FindLastChar(const char* text, char c) {
    if (!text) return nullptr;
    const char* p = text + std::strlen(text);
    while (p > text) {
        --p;
        // Step back over continuation bytes to the start of the character.
        while (p > text && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) --p;
        if (*p == c) return p;
    }
    return nullptr;
}

char* ExtractFilePath(const char* name) {
    if (!name) return String_Copy("", 0);
    const char* at = LastSeparator(name);
    if (!at || at == name) return String_Copy("", 0);
    return String_Copy(name, size_t(at - name));
}

char* ExtractFileName(const char* name) {
    if (!name) return String_Copy("", 0);
    const char* at = LastSeparator(name);
    const char* start = at ? at + 1 : name;
    return String_Copy(start, std::strlen(start));
}

char* ExtractFileDrive(const char*) { return String_Copy("", 0); }

char* ExtractFileExt(const char* name) {
    if (!name) return String_Copy("", 0);
    const char* at = LastSeparator(name);
    const char* base = at ? at + 1 : name;
    // The search starts after the last separator, so "a.b/c" has no extension, while "x.tar.gz"
    // gives ".gz".
    const char* dot = std::strrchr(base, '.');
    if (!dot) return String_Copy("", 0);
    return String_Copy(dot, std::strlen(dot));
}

void StripTrailingBackslash(char* text) {
    if (!text) return;
    const size_t length = std::strlen(text);
    if (length >= 2 && (text[length - 1] == '\\' || text[length - 1] == '/')) text[length - 1] = '\0';
}

bool CreateDirectoryUtf8(const char* name) { return Platform_MakeFolder(name); }

bool CreateDirectories(const char* name) {
    if (!name || !*name) return false;
    std::string folder = name;
    if (folder.size() >= 2 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    if (folder.size() <= 1 || DirectoryExists(folder.c_str())) return true;
    char* parent = ExtractFilePath(folder.c_str());
    bool ok = true;
    if (std::strcmp(parent, folder.c_str()) != 0) {
        // A parent that is the root (empty before the first '/') already exists.
        if (*parent || folder[0] != '/') ok = CreateDirectories(parent);
        // Something else may have made the folder since the test above, so an existing folder
        // counts as success and a plain file of that name does not. The error code is read before
        // DirectoryExists runs, as that call may change it.
        ok = ok && (CreateDirectoryUtf8(folder.c_str()) || (errno == EEXIST && DirectoryExists(folder.c_str())));
    } else {
        ok = false;
    }
    MemoryManager::Free(parent);
    return ok;
}

void CreateDirectoryForFile(const char* name) {
    if (!name) return;
    const char* at = LastSeparator(name);
    if (!at || at == name) return;
    const std::string folder(name, size_t(at - name));
    CreateDirectories(folder.c_str());
}
