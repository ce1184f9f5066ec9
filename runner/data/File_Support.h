// Small path and folder operations shared by the file code. Names are UTF-8;
// '/' separates folders and a '\' in a name is accepted as a separator too.
#pragma once

#include <cstddef>

// A new memory-manager copy of the current folder (no trailing separator).
char* GetCurrentDir();
// True when the name is an existing file that is neither a folder nor a device.
bool FileExists(const char* name);
bool DirectoryExists(const char* name);
// The last occurrence of character c, walking the UTF-8 text backwards; nullptr when none.
const char* Utf8FindLastChar(const char* text, char c);
// New memory-manager texts (the caller frees them):
// everything before the last '\' (else the last '/'); empty when none or when it is the first character.
char* ExtractFilePath(const char* name);
// what follows the last '\' (else the last '/'), or the whole name.
char* ExtractFileName(const char* name);
// the drive part: always empty on this platform.
char* ExtractFileDrive(const char* name);
// the extension with its dot, taken from the file-name part; empty when none.
char* ExtractFileExt(const char* name);
// Removes one trailing separator when the text has at least two characters.
void StripTrailingBackslash(char* text);
bool CreateDirectoryUtf8(const char* name);
// Creates a folder and every missing parent; false at the first failure.
bool CreateDirectories(const char* name);
// Creates the folders of a file name (everything before its last separator).
void CreateDirectoryForFile(const char* name);
