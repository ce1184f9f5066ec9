/*
 * Lists the entries of a folder whose names fit a mask and whose attribute bits pass a filter. A
 * pattern is split at its last slash, its folder is listed, and a name passes the mask, then the
 * attribute test, then the duplicate check on adding. The list owns its texts, and a search adds
 * to what it already holds, so emptying it first is left to the caller. The attribute lookup
 * shares the split and the mask but keeps only the bits of the first match.
 */
#include "data/File_Find.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "platform/system/Platform_Files.h"

FoundFileList g_FoundFileList = {0, 0, nullptr};

namespace {

// Windows-style masks: '*' any run, '?' one character; "*.*" means everything.
bool MaskMatches(const char* mask, const char* name) {
    if (std::strcmp(mask, "*.*") == 0) mask = "*";
    // The last '*' met and where its run ends in the name. On a mismatch the run takes one more
    // character and matching resumes after the star: with "*ab" and "aab", 'b' fails on the second
    // 'a', the run becomes "a", and "ab" then fits.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*mask == '?' || *mask == *name) {
            ++mask;
            ++name;
        } else if (*mask == '*') {
            star = mask++;
            resume = name;
        } else if (star) {
            mask = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*mask == '*') ++mask;
    return *mask == '\0';
}

int32_t AttributesOf(const std::string& path, const char* name) {
    const PlatformFileInfo info = Platform_FileInfo(path.c_str());
    if (!info.exists) return 0;
    int32_t bits = 0;
    if (info.directory) bits |= FILE_ATTR_DIRECTORY;
    if (!info.ownerWritable) bits |= FILE_ATTR_READONLY;
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) bits |= FILE_ATTR_HIDDEN;
    return bits & 0x37;
}

// Splits a pattern into its folder (with a trailing '/') and its mask.
void SplitPattern(const char* pattern, std::string& folder, std::string& mask) {
    const std::string text = pattern;
    const size_t slash = text.find_last_of('/');
    folder = slash == std::string::npos ? "./" : text.substr(0, slash + 1);
    mask = slash == std::string::npos ? text : text.substr(slash + 1);
}

void Search(FoundFileList* list, const char* pattern, int32_t requested) {
    if (!pattern || !*pattern) return;
    std::string folder, mask;
    SplitPattern(pattern, folder, mask);
    Platform_ListFolder(folder.c_str(), [&](const char* name) {
        if (!MaskMatches(mask.c_str(), name)) return;
        const int32_t bits = AttributesOf(folder + name, name);
        bool take;
        // Folders need their own bit. Files all pass when no other bit is requested, else they
        // must share one: 0x10 gives files and folders, 0x02 only hidden files.
        if (bits & FILE_ATTR_DIRECTORY) take = (requested & FILE_ATTR_DIRECTORY) != 0;
        else take = (requested & ~FILE_ATTR_DIRECTORY) == 0 || (requested & bits) != 0;
        if (take) FoundFileList_Add(list, name);
    });
}

}  // namespace

void FoundFileList_Add(FoundFileList* list, const char* name) {
    if (!list || !name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    for (int32_t i = 0; i < list->count; ++i) {
        if (std::strcmp(list->names[i], name) == 0) return;
    }
    // Only the pointers move to the larger array; the texts stay where they are.
    auto** names = static_cast<char**>(MEMORY_ALLOC(sizeof(char*) * size_t(list->count + 1)));
    if (list->count) std::memcpy(names, list->names, sizeof(char*) * size_t(list->count));
    const size_t length = std::strlen(name) + 1;
    names[list->count] = static_cast<char*>(MEMORY_ALLOC(length));
    std::memcpy(names[list->count], name, length);
    MemoryManager::Free(list->names);
    list->names = names;
    ++list->count;
}

void FoundFileList_Clear(FoundFileList* list) {
    if (!list) return;
    for (int32_t i = 0; i < list->count; ++i) MemoryManager::Free(list->names[i]);
    MemoryManager::Free(list->names);
    list->names = nullptr;
    list->count = 0;
    list->current = 0;
}

void FindFilesUtf8(FoundFileList* list, const char* savePattern, const char* bundlePattern, double attributes) {
    // Converting NaN, an infinity or a value beyond 32 bits to an integer is undefined, so those
    // count as 0.
    const int32_t requested =
        std::isfinite(attributes) && std::fabs(attributes) < 2147483648.0 ? int32_t(std::trunc(attributes)) : 0;
    Search(list, savePattern, requested);
    Search(list, bundlePattern, requested);
}

int32_t FindFileAttributes(const char* name) {
    if (!name || !*name) return 0;
    std::string folder, mask;
    SplitPattern(name, folder, mask);
    int32_t bits = 0;
    bool found = false;
    Platform_ListFolder(folder.c_str(), [&](const char* name) {
        // The flag keeps later matches from replacing the bits of the first.
        if (found || !MaskMatches(mask.c_str(), name)) return;
        bits = AttributesOf(folder + name, name);
        found = true;
    });
    return bits;
}
