// The directory search behind file_find_first and file_find_next.
#pragma once

#include <cstdint>

struct FoundFileList {
    int32_t current;
    int32_t count;
    char** names;
};
extern FoundFileList g_FoundFileList;

// Adds a name unless it is "." or ".." or already listed (exact comparison).
void FoundFileList_Add(FoundFileList* list, const char* name);
void FoundFileList_Clear(FoundFileList* list);

// Attribute bits as the game sees them.
constexpr int32_t FILE_ATTR_READONLY = 0x01;
constexpr int32_t FILE_ATTR_HIDDEN = 0x02;
constexpr int32_t FILE_ATTR_SYSTEM = 0x04;
constexpr int32_t FILE_ATTR_VOLUME = 0x08;
constexpr int32_t FILE_ATTR_DIRECTORY = 0x10;
constexpr int32_t FILE_ATTR_ARCHIVE = 0x20;

// Searches a pattern (a folder and a mask with '*' and '?') twice: as mapped
// into the save area, then as mapped into the program area. Names found in
// both are listed once, in the save area's place.
void FindFilesUtf8(FoundFileList* list, const char* savePattern, const char* bundlePattern, double attributes);
// The attribute bits of the first entry matching the name, or 0 when none.
int32_t FindFileAttributes(const char* name);
