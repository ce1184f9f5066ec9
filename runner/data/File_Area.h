// The two file areas of the runner. A game names files relative to where it
// runs; the program area is the folder of the game (read only in spirit) and
// the save area is a per-user folder named after the game, where everything
// the game writes ends up. Reading looks in the save area first, then in the
// program area. Names that climb with ".." or point outside the areas are
// refused. All folder texts end with '/'.
#pragma once

#include <functional>
#include <string>

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct PlatformWriteOutcome;

// ---- The folders --------------------------------------------------------

// The program folder; by default the folder of the executable.
const char* GetProgramFolder();
// The save folder: $XDG_DATA_HOME/<game name>/ (default ~/.local/share/<game name>/);
// the empty text while the game has no name. Made on the first write into it.
const char* GetSaveFolder();
// The folder part of the game file's name as it was first given; empty when unknown.
const char* FileArea_GetWorkingFolder();

void FileArea_SetProgramFolder(const char* folder);
void FileArea_SetGameName(const char* name);
// A save folder chosen for the game (a game switch names the next game's):
// GetSaveFolder answers it, whatever the game's name, until it is set to
// null, after which the folder follows the name again.
void FileArea_SetSaveFolder(const char* folder);
void FileArea_SetWorkingFolder(const char* folder);

// ---- Whitelists of files the user chose in file dialogs -----------------

struct WhitelistEntry {
    WhitelistEntry* next;
    char* name;
    bool prefix;  // matches every name that begins with this text
};
struct Whitelist {
    WhitelistEntry* head = nullptr;
};
extern Whitelist ReadWhitelist;
extern Whitelist WriteWhitelist;

void Whitelist_Add(Whitelist& list, const char* name, bool prefix);
bool Whitelist_Contains(const Whitelist& list, const char* name);
bool Whitelist_ContainsPrefix(const Whitelist& list, const char* name);

// ---- Mapping names into the areas ---------------------------------------

// Writes the full save-area form of a name into out (size bytes); the empty
// text when the name is refused or does not fit. Returns true when mapped.
bool SaveFile_MapPath(char* out, size_t size, const char* name);
// The same for the program area.
bool BundleFile_MapPath(char* out, size_t size, const char* name);

// ---- Whole files ---------------------------------------------------------

// The most bytes of a file that the runner holds whole: sizes and positions
// are 32-bit counts, and the end of the file must still be a position. A
// larger file is never read whole, and a file held whole (a runner file
// handle, a saved game) is never let grow past it.
constexpr int64_t FILE_HELD_MOST_BYTES = 2147483646;
// The bound in force (FILE_HELD_MOST_BYTES; tests lower it to reach it cheaply).
extern int64_t g_FileHeldMostBytes;

// What a whole-file read found. A file that is there but cannot be read is
// never taken for a missing one: whoever would write the name afterwards
// (an append, an ini file, a table kept in a file) must leave it alone.
enum class FileRead : uint8_t {
    Read,        // the block holds the file
    Missing,     // nothing of that name (a folder counts as none), or a name outside the areas
    Unreadable,  // a file is there but cannot be read whole; the debug console says why
};

// A new memory-manager block with the whole file (one byte for an empty file)
// and its size, or nullptr when it cannot be read; *found (when given) says
// which. A file past g_FileHeldMostBytes, one that is not a regular file, one
// this process may not read and one whose read fails are Unreadable.
uint8_t* LoadSave_ReadFile(const char* fullName, int32_t* size, FileRead* found = nullptr);
bool LoadSave_FileExists(const char* fullName);
uint8_t* SaveFile_ReadFile(const char* name, int32_t* size, FileRead* found = nullptr);
uint8_t* BundleFile_ReadFile(const char* name, int32_t* size, FileRead* found = nullptr);
// A name read as the file built-ins resolve it: the save area first, then the
// program area. A file of the save area that cannot be read is Unreadable,
// never passed over for the program area's copy.
uint8_t* FileArea_ReadFile(const char* name, int32_t* size, FileRead* found = nullptr);
bool SaveFile_Exists(const char* name);
bool BundleFile_Exists(const char* name);
// Writes a whole file into the save area, creating its folders. The bytes go
// to a temporary file beside the target that is then renamed over it, so an
// interrupted write never leaves half a file; no link inside the save area is
// followed, so none leads the write out of it (Platform_WriteFileUnder). The
// new file keeps the permission bits of the one it replaces, and a file its
// owner made read-only (or that this process may not write) is not replaced:
// false, as writing it in place would fail. Where no temporary file can be
// made (a folder the game may not write into), the bytes are written into the
// file itself, as a plain write would, rather than lost.
// Written in place, the file is first given the room for all of the bytes,
// so that a full disk fails the write with the old file whole; *outcome (when
// given) tells a failure that left part of the new bytes in it all the same.
bool SaveFile_WriteFile(const char* name, const void* data, size_t length, PlatformWriteOutcome* outcome = nullptr);
// The same, with the bytes given piece by piece: next() gives the next piece
// (its size 0 at the end; null bytes stand for that many zeros, kept as a
// hole where the file system keeps one) and answers false to give the write
// up, which leaves the target as it was (one written in place, as it stands).
// length is the whole length the pieces come to, when known (-1 when not):
// the room a write in place sets aside before it writes over the old bytes.
bool SaveFile_WritePieces(const char* name, const std::function<bool(const void** piece, size_t* size)>& next,
                          int64_t length = -1, PlatformWriteOutcome* outcome = nullptr);
// What a failed whole-file write left, for the debug console: why it failed,
// and whether the file stays as it was or may hold part of the new bytes
// ("No space left on device; it stays as it was").
std::string SaveFile_FailureText(const PlatformWriteOutcome& outcome);
// Whether a whole-file write of the name may replace what the save area holds
// there (Platform_MayReplaceFile): false for a file its owner made read-only
// or that this process may not write, which such a write leaves as it is.
bool SaveFile_MayReplace(const char* name);
bool SaveFile_Delete(const char* name);
// Deletes, in the save folder and its subfolders, the temporary files that
// writes of processes that have certainly ended left behind ("NAME.tmpWRITER_N",
// WRITER naming the process whole, Platform_ProcessCertainlyGone; a kill
// between the write and the rename leaves one). One that names a process id
// alone, as earlier versions wrote, goes only when older than the boot.
// Answers how many.
int32_t SaveFile_SweepStaleTemporaries();
FILE* FOpenUtf8(const char* name, const char* mode);
void NoOpStartupHook();

// ---- The runner's temporary folder ---------------------------------------

// A new memory-manager copy of the private temporary folder (made with mkdtemp
// under $TMPDIR, else /tmp, on first use, named "runner-PID-XXXXXX" and marked
// with a file ".runner-temp" holding "runner " and Platform_IdentityText of
// this process), ending in '/'. The caller frees it.
char* Temp_GetFolder();
// At start-up: deletes the temporary folders of runs that ended without
// shutting down (a crash, a kill): only folders of this user named as ours,
// closed to others and marked for the process of their name, which has
// certainly ended (Platform_ProcessCertainlyGone: a run of another PID
// namespace sharing the folder is kept). A mark of the process id alone, as
// earlier versions wrote, counts only when older than the boot. Answers how many.
int32_t Temp_SweepStaleFolders();
// At shut-down: deletes the temporary folder and what it holds; nothing else.
void DeleteTempDirectory();
