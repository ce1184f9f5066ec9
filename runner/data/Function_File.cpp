/*
 * Implements the script built-ins for binary and text files, folders, file names, starting
 * programs and reading the environment, and registers them by name. An open call maps the script's
 * name to a full path, looking in the save area and then the program area for reading, and stores
 * the opened file in one of two static tables; the slot number is the id the script gets. Later
 * calls turn that id back into a slot and check it before they touch the file. Slot 0 of the text
 * table is kept for the older built-ins, which take no id. InitFileFunctions has to run before
 * scripts do, and File_CloseAll lets go of whatever is still open at the end.
 */
#include "data/Function_File.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/Function_Math.h"
#include "core/RunSettings.h"
#include "core/Timing.h"
#include "data/Buffer_Standard.h"
#include "data/Csv_Load.h"
#include "data/File_Area.h"
#include "data/File_Builtins.h"
#include "data/File_Find.h"
#include "data/File_Runner.h"
#include "data/File_Support.h"
#include "data/Http_Client.h"
#include "data/Http_Functions.h"
#include "data/IniFile.h"
#include "data/Json_Convert.h"
#include "data/Zip_Unzip.h"
#include "platform/system/Platform_Files.h"
#include "platform/system/Platform_Process.h"
#include "core/Error_Report.h"

namespace {

constexpr size_t kPathSize = 1024;
constexpr const char* kTooMany = "Cannot open another file (maximum exceeded).";

// One entry of the binary table. The file pointer is owned but plain, so resetting a slot does not
// close the file: RunnerFileClose has to come first, as in CloseBinary.
struct BinarySlot {
    bool used = false;
    // The path the file was opened under, which can lie in the program area even when its writes
    // go to the save area.
    std::string name;
    // The mode number the script passed: 0 reads, 1 starts the file afresh, another value opens
    // the existing bytes for both. file_bin_read_byte refuses mode 1 and file_bin_write_byte
    // ignores mode 0.
    int32_t mode = 0;
    RunnerFile* file = nullptr;
};
// One entry of the text table. The state serves both as the in-use mark and as the direction, so a
// single comparison in TextIn or Old tells whether the file is open and open the right way.
struct TextSlot {
    int32_t state = 0;  // 0 free, 1 reading, 2 writing
    std::string name;
    RunnerFile* file = nullptr;
};

// The index into a table is the id a script holds. Id 0 is not handed out from either table, so
// scripts can have at most FILE_TABLE_SLOTS - 1 files open of each kind.
BinarySlot g_Binary[FILE_TABLE_SLOTS];
TextSlot g_Text[FILE_TABLE_SLOTS];
// True from a file_find_first that found something until file_find_close or the next search. While
// it is false, file_find_next answers with an empty string.
bool g_FindActive = false;

// Forgets the slots without closing their files, so it belongs at start-up, when nothing is open;
// File_CloseAll is the one that closes.
void BinaryFileTable_Clear() {
    for (auto& s : g_Binary) s = BinarySlot();
}
void TextFileTable_Clear() {
    for (auto& s : g_Text) s = TextSlot();
}

// Returns the lowest free id: with 1 and 3 in use it gives 2. The slot is not reserved here; the
// caller marks it once the open has succeeded. A closed id is soon handed out again, so an old id
// kept by a script may then name a different file.
int32_t FreeBinarySlot() {
    for (int32_t i = 1; i < FILE_TABLE_SLOTS; ++i)
        if (!g_Binary[i].used) return i;
    Error_Report(kTooMany, false);
    return -1;
}
// Starts at 1 because slot 0 belongs to the older built-ins.
int32_t FreeTextSlot() {
    for (int32_t i = 1; i < FILE_TABLE_SLOTS; ++i)
        if (g_Text[i].state == 0) return i;
    Error_Report(kTooMany, false);
    return -1;
}

// The mapped full name for reading (save area, then program area); empty when found in neither.
std::string ResolveForReading(const char* name) {
    char path[kPathSize];
    // The save area is asked first, so a saved copy hides the shipped file of the same name.
    // Existence is tested before mapping because a name can map to a path where no file is.
    if (SaveFile_Exists(name) && SaveFile_MapPath(path, sizeof path, name)) return path;
    if (BundleFile_Exists(name) && BundleFile_MapPath(path, sizeof path, name)) return path;
    return {};
}
// Gives the save-area path whether or not a file is there. An empty result means the name could
// not be mapped, and callers test for that before they create folders or open.
std::string SaveForm(const char* name) {
    char path[kPathSize];
    return SaveFile_MapPath(path, sizeof path, name) ? path : "";
}

// Turns the script's id into its slot, or reports the given message and returns null. The range
// test has to stand before the table is indexed. Callers simply leave on null, without setting a
// result of their own.
BinarySlot* OpenBinary(TypedValue* args, const char* message) {
    const int32_t id = QBGetInt32(args, 0);
    if (id < 1 || id >= FILE_TABLE_SLOTS || !g_Binary[id].used) {
        Error_Report(message, false);
        return nullptr;
    }
    return &g_Binary[id];
}

// Accepts the id only when the slot is in the wanted state. A file opened by file_text_open_write
// is in state 2, so file_text_read_string, which asks for 1, gets the same message as for a closed
// file. Refusing ids below 1 keeps slot 0 out of reach.
TextSlot* TextIn(TypedValue* args, int32_t state, const char* message) {
    const int32_t id = QBGetInt32(args, 0);
    if (id < 1 || id >= FILE_TABLE_SLOTS || g_Text[id].state != state) {
        Error_Report(message, false);
        return nullptr;
    }
    return &g_Text[id];
}

// The close comes first because the slot holds the only pointer to the file.
void CloseBinary(BinarySlot& slot) {
    RunnerFileClose(slot.file);
    slot = BinarySlot();
}

// Runs a write to an open file. The first write the file refuses (one that would take it past
// what the runner holds of a file) is the running built-in's runtime error; later ones are
// refused as well, and the close leaves the file on the disk as it was.
template <typename Write>
void WriteReported(RunnerFile* file, const std::string& name, Write write) {
    // The flag stays set after a refusal, so it is sampled before the write: a change from false
    // to true is reported, true before and after is not.
    const bool refusedBefore = file->refused;
    write();
    if (!file->refused || refusedBefore) return;
    // Leaves room for a path of up to 1023 characters beside the fixed text; snprintf cuts
    // anything longer.
    char message[1536];
    const char* builtin = Builtin_CurrentName();
    std::snprintf(message, sizeof message,
                  "%s :: the file %s would grow past the %lld bytes a file may hold: the write is refused, and the "
                  "file is kept as it was",
                  builtin ? builtin : "file", name.c_str(), static_cast<long long>(g_FileHeldMostBytes));
    Error_Report(message, false);
}

// ---- Binary files -------------------------------------------------------------

BUILTIN_DEFINITION(file_bin_open) {
    // The failure value is set first, so each early return below leaves -1; only a completed open
    // replaces it with the id.
    FileBuiltin_SetReal(result, -1.0);
    const int32_t id = FreeBinarySlot();
    if (id < 0) return;
    const char* name = QBGetString(args, 0);
    const int32_t mode = QBGetInt32(args, 1);
    // An existing file is preferred in the writing modes too. A shipped file opened with mode 2 is
    // read from the program area, while the save-area name passed as the third argument of the
    // open receives its changes.
    std::string path = ResolveForReading(name);
    if (path.empty()) path = SaveForm(name);
    RunnerFile* file = nullptr;
    if (!path.empty()) {
        if (mode == 0) {
            file = RunnerFileOpen(path.c_str(), "rb");
        } else {
            // Writes always land in the save area, whatever area the file was read from.
            const std::string save = SaveForm(name);
            CreateDirectoryForFile(save.c_str());
            file = RunnerFileOpen(path.c_str(), mode == 1 ? "wb" : "rb+", save.c_str());
            // Puts the position on the first byte, so the first write after an open overlays the
            // start of the file unless the script seeks.
            if (file) file->buffer->cursor = 0;
        }
    }
    if (!file) {
        dbg_csol->Output("Error opening binary file %s\n", name ? name : "");
        return;
    }
    // The slot is filled only now, so a failed open uses up no id.
    g_Binary[id].used = true;
    g_Binary[id].name = path;
    g_Binary[id].mode = mode;
    g_Binary[id].file = file;
    FileBuiltin_SetReal(result, id);
}

// Empties the file and goes on under the same id, by closing it and opening its save-area name
// with a truncating mode.
BUILTIN_DEFINITION(file_bin_rewrite) {
    BinarySlot* slot = OpenBinary(args, "Trying to rewrite unopened file.");
    if (!slot) return;
    // Copied into a string before the close, because the write-back name belongs to the file that
    // is about to be closed. When the file carries none, the stored path is mapped to the save
    // area instead.
    const std::string writeBack = slot->file->writeBackName ? slot->file->writeBackName : SaveForm(slot->name.c_str());
    RunnerFileClose(slot->file);
    slot->file = RunnerFileOpen(writeBack.c_str(), "wb+");
    // From here on file_bin_read_byte reports an error for this id, since it refuses mode 1.
    slot->mode = 1;
    if (!slot->file) {
        // A file that may not be replaced (read-only to its owner) cannot be begun again: the
        // slot is given up as a failed open would leave it.
        dbg_csol->Output("Error opening binary file %s\n", writeBack.c_str());
        *slot = BinarySlot();
    }
}

BUILTIN_DEFINITION(file_bin_close) {
    BinarySlot* slot = OpenBinary(args, "Trying to close unopened file.");
    if (slot) CloseBinary(*slot);
}

BUILTIN_DEFINITION(file_bin_position) {
    if (BinarySlot* slot = OpenBinary(args, "File is not opened.")) FileBuiltin_SetReal(result, RunnerFileTell(slot->file));
}

// Answers with the smaller of the buffer's used size and its size: used 40 of 100 gives 40, while
// used 120 with size 100 gives 100.
BUILTIN_DEFINITION(file_bin_size) {
    if (BinarySlot* slot = OpenBinary(args, "File is not opened."))
        FileBuiltin_SetReal(result, slot->file->buffer->usedSize > slot->file->buffer->size ? slot->file->buffer->size
                                                                                            : slot->file->buffer->usedSize);
}

BUILTIN_DEFINITION(file_bin_seek) {
    BinarySlot* slot = OpenBinary(args, "File is not opened.");
    if (!slot) return;
    // A position past what a 32-bit position holds stays past everything the file can hold (the
    // largest position), where a write is refused and a read finds nothing; it never wraps or
    // drops back to the start, where a write would overwrite the file's first bytes.
    const double position = QBGetReal(args, 1);
    // Stays 0 for a negative position and for NaN, which fails both comparisons below. A fraction
    // is cut off: 12.9 seeks to 12.
    int32_t at = 0;
    // The limit is tested before the cast, since converting a double that does not fit an int32_t
    // is undefined in C++.
    if (position >= double(INT32_MAX)) at = INT32_MAX;
    else if (position > 0) at = int32_t(position);
    // The last argument 0 counts from the start of the file; file_text_read_string passes 1 to
    // move relative to the current position.
    RunnerFileSeek(slot->file, at, 0);
}

BUILTIN_DEFINITION(file_bin_read_byte) {
    BinarySlot* slot = OpenBinary(args, "File is not opened.");
    if (!slot) return;
    uint8_t byte = 0;
    IBuffer* b = slot->file->buffer;
    // Measured against the used size, so bytes the buffer merely has room for are not handed out
    // as file content.
    const bool inside = b->cursor >= 0 && b->cursor < b->usedSize;
    // The tests run left to right, so a refused read does not reach RunnerFileRead and the
    // position stays where it was.
    if (slot->mode == 1 || !inside || RunnerFileRead(&byte, 1, 1, slot->file) != 1) {
        Error_Report("Error reading byte.", false);
        // A failed read gives 0, the same number as a real zero byte; only the reported error
        // tells them apart.
        FileBuiltin_SetReal(result, 0.0);
        return;
    }
    FileBuiltin_SetReal(result, byte);
}

BUILTIN_DEFINITION(file_bin_write_byte) {
    BinarySlot* slot = OpenBinary(args, "File is not opened.");
    // Writing to a file opened with mode 0 does nothing and says nothing, whereas an id that is
    // not open is reported by OpenBinary.
    if (!slot || slot->mode == 0) return;
    // Keeps the low eight bits: 256 writes 0, 300 writes 44 and -1 writes 255.
    const uint8_t byte = uint8_t(QBGetInt32(args, 1) & 0xff);
    WriteReported(slot->file, slot->name, [&] { RunnerFileWrite(&byte, 1, 1, slot->file); });
}

// ---- Text files ---------------------------------------------------------------

int32_t StoreText(int32_t id, const char* name, RunnerFile* file, int32_t state) {
    // The last step of a text open: the nonzero state marks the slot as taken, and the slot now
    // owns the file until a close. The name is copied into the slot's own string.
    g_Text[id].state = state;
    g_Text[id].name = name;
    g_Text[id].file = file;
    return id;
}

// Opens the mapped name into a free slot in the given state; the id, or -1
// after the debug line (which names the mapped name, or the name passed when
// it could not be mapped).
void OpenText(TypedValue& result, int32_t id, const char* name, const std::string& path, const char* mode,
              int32_t state) {
    FileBuiltin_SetReal(result, -1.0);
    // An empty path stands for a name that could not be mapped or found, and it fails here without
    // an attempt to open it.
    RunnerFile* file = path.empty() ? nullptr : RunnerFileOpen(path.c_str(), mode);
    if (!file) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", path.empty() ? (name ? name : "") : path.c_str());
        return;
    }
    FileBuiltin_SetReal(result, StoreText(id, path.c_str(), file, state));
}

BUILTIN_DEFINITION(file_text_open_read) {
    FileBuiltin_SetReal(result, -1.0);
    const int32_t id = FreeTextSlot();
    if (id < 0) return;
    const char* name = QBGetString(args, 0);
    OpenText(result, id, name, ResolveForReading(name), "rt", 1);
}

// Works on the save area alone, so a shipped file of the same name is left untouched and is hidden
// from later reads by the new one. Missing folders are made before the open.
BUILTIN_DEFINITION(file_text_open_write) {
    FileBuiltin_SetReal(result, -1.0);
    const int32_t id = FreeTextSlot();
    if (id < 0) return;
    const char* name = QBGetString(args, 0);
    const std::string path = SaveForm(name);
    if (!path.empty()) CreateDirectoryForFile(path.c_str());
    OpenText(result, id, name, path, "w", 2);
}

// Appends to the save-area file, making a first copy of a shipped file when the save area has
// none. Without that copy the new text would stand alone and hide the shipped content from later
// reads.
BUILTIN_DEFINITION(file_text_open_append) {
    FileBuiltin_SetReal(result, -1.0);
    const int32_t id = FreeTextSlot();
    if (id < 0) return;
    const char* name = QBGetString(args, 0);
    std::string path = SaveForm(name);
    // A file shipped only in the program area is first copied into the save area. One that
    // cannot be read or copied fails the open: appending to an empty copy would lose it there.
    if (!path.empty() && !SaveFile_Exists(name) && BundleFile_Exists(name)) {
        int32_t size = 0;
        FileRead found = FileRead::Missing;
        uint8_t* bytes = BundleFile_ReadFile(name, &size, &found);
        // Clearing the path is how the failure is passed on: OpenText sees an empty path, prints
        // its debug line and leaves -1 as the result.
        if (found == FileRead::Unreadable || (bytes && !SaveFile_WriteFile(name, bytes, size_t(size)))) path.clear();
        // The bytes read from the program area belong to this function and are freed whether or
        // not the copy succeeded.
        MemoryManager::Free(bytes);
    }
    if (!path.empty()) CreateDirectoryForFile(path.c_str());
    // The file is put in state 2, so the reading built-ins refuse it even though the mode is a+.
    OpenText(result, id, name, path, "a+", 2);
}

// Makes the text itself readable as if it were a file, under an ordinary id that file_text_close
// gives back. The stored name is just a label and not a path.
BUILTIN_DEFINITION(file_text_open_from_string) {
    FileBuiltin_SetReal(result, -1.0);
    const int32_t id = FreeTextSlot();
    if (id < 0) return;
    const char* text = FileBuiltin_Text(args, 0);
    // Only a real string is taken: a number is refused with -1 instead of being turned into text.
    if (args[0].Kind() != VALUE_STRING) {
        dbg_csol->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const int32_t length = int32_t(std::strlen(text ? text : ""));
    RunnerFile* file = RunnerFileFromBytes(text, length, true);
    FileBuiltin_SetReal(result, StoreText(id, "FileFromString", file, 1));
}

// An id out of range is reported, but one in range whose slot is free is passed over silently, so
// closing the same id twice does nothing the second time unless another open has taken the id
// meanwhile.
BUILTIN_DEFINITION(file_text_close) {
    const int32_t id = QBGetInt32(args, 0);
    if (id < 1 || id >= FILE_TABLE_SLOTS) {
        Error_Report("Trying to close text file that has not been opened.", false);
        return;
    }
    TextSlot& slot = g_Text[id];
    if (slot.state == 0) return;
    RunnerFileClose(slot.file);
    slot = TextSlot();
}

BUILTIN_DEFINITION(file_text_eof) {
    if (TextSlot* s = TextIn(args, 1, "File is not opened for reading.")) FileBuiltin_SetReal(result, RunnerFileEof(s->file));
}

BUILTIN_DEFINITION(file_text_eoln) {
    if (TextSlot* s = TextIn(args, 1, "File is not opened for reading.")) FileBuiltin_SetReal(result, RunnerFileEoln(s->file));
}

// Reads the rest of the current line and stops in front of its end. For ab, a line feed and cd it
// returns ab, and a second call returns an empty string until file_text_readln has consumed the
// line feed.
BUILTIN_DEFINITION(file_text_read_string) {
    TextSlot* s = TextIn(args, 1, "File is not opened for reading.");
    if (!s) return;
    std::string text;
    for (;;) {
        // Asked before the read because 255 alone is ambiguous: it counts as the end only when the
        // file was already there. A 255 met earlier is left out of the text and reading goes on.
        const bool atEnd = RunnerFileEof(s->file);
        const int32_t c = RunnerFileGetChar(s->file);
        if (c == 255) {
            if (atEnd) break;
            continue;
        }
        if (c == '\r' || c == '\n') {
            // Steps back over the line end just read, so that file_text_eoln and file_text_readln
            // still find it.
            RunnerFileSeek(s->file, -1, 1);
            break;
        }
        text += char(c);
    }
    FileBuiltin_SetText(result, text.c_str());
}

BUILTIN_DEFINITION(file_text_read_real) {
    TextSlot* s = TextIn(args, 1, "File is not opened for reading.");
    if (!s) return;
    // Starts at zero so that the result is defined even when no number is stored into it.
    double d = 0.0;
    RunnerFileReadReal(s->file, &d);
    FileBuiltin_SetReal(result, d);
}

// Returns the rest of the line including its line feed, and any carriage return before it. After
// file_text_read_string has stopped at a line feed, this returns just that line feed. At the end
// of the file it returns an empty string.
BUILTIN_DEFINITION(file_text_readln) {
    TextSlot* s = TextIn(args, 1, "File is not opened for reading.");
    if (!s) return;
    std::string text;
    while (!RunnerFileEof(s->file)) {
        const int32_t c = RunnerFileGetChar(s->file);
        text += char(c);
        if (c == '\n') break;
    }
    FileBuiltin_SetText(result, text.c_str());
}

BUILTIN_DEFINITION(file_text_write_string) {
    TextSlot* s = TextIn(args, 2, "File not opened for writing.");
    if (!s) return;
    // Makes a new text from the value, which this function owns. It can be freed right after
    // WriteReported, because the write runs inside that call and not later.
    char* text = TypedValue_ToNewText(args[1]);
    WriteReported(s->file, s->name, [&] { RunnerFileWriteText(s->file, text); });
    MemoryManager::Free(text);
}

BUILTIN_DEFINITION(file_text_write_real) {
    TextSlot* s = TextIn(args, 2, "File not opened for writing.");
    if (!s) return;
    char text[64];
    // Writes up to six significant digits and a space that parts the number from the next one:
    // 3.14159265 becomes 3.14159 and 1234567 becomes 1.23457e+06. Digits beyond that are lost to a
    // later read.
    std::snprintf(text, sizeof text, "%g ", QBGetReal(args, 1));
    WriteReported(s->file, s->name, [&] { RunnerFileWriteText(s->file, text); });
}

BUILTIN_DEFINITION(file_text_writeln) {
    if (TextSlot* s = TextIn(args, 2, "File not opened for writing."))
        WriteReported(s->file, s->name, [&] { RunnerFileWriteText(s->file, "\n"); });
}

// ---- The older single-file built-ins (slot 0) -----------------------------------
// They keep their own one file; its names go through the areas like every
// other file name, so reading finds the save area first and writing lands in it.

void CloseOld() {
    // The state test lets this be called when nothing is open, as OpenOld and file_close do
    // without asking.
    if (g_Text[0].state != 0) RunnerFileClose(g_Text[0].file);
    g_Text[0] = TextSlot();
}

// Closes the previous file before trying the new one, so after a failed open neither is available.
// The failure itself is silent: the state stays 0, and the script learns of it from the error the
// next read or write reports through Old.
void OpenOld(const char* name, const char* mode, int32_t state) {
    CloseOld();
    const std::string path = state == 1 ? ResolveForReading(name) : SaveForm(name);
    if (path.empty()) return;
    if (state == 2) CreateDirectoryForFile(path.c_str());
    if (RunnerFile* file = RunnerFileOpen(path.c_str(), mode)) StoreText(0, path.c_str(), file, state);
}

// The counterpart of TextIn for slot 0, with no id to check. A free slot has state 0, which
// matches neither 1 nor 2, so it is refused like a file open the other way.
RunnerFile* Old(int32_t state, const char* message) {
    if (g_Text[0].state != state) {
        Error_Report(message, false);
        return nullptr;
    }
    return g_Text[0].file;
}

// Up to 1023 characters of the line; the line end is read and dropped (or kept).
std::string OldLine(RunnerFile* file, bool keepEnd) {
    std::string text;
    // A longer line comes back in pieces: 2000 characters give 1023 in one call and the remaining
    // 977 in the next.
    while (!RunnerFileEof(file) && text.size() < 1023) {
        const int32_t c = RunnerFileGetChar(file);
        // When the line end is kept, only a line feed ends the line and a carriage return is
        // stored like any other character.
        if (c == '\n' || (c == '\r' && !keepEnd)) {
            if (keepEnd) text += char(c);
            break;
        }
        text += char(c);
    }
    return text;
}

BUILTIN_DEFINITION(file_open_read) { OpenOld(QBGetString(args, 0), "rt", 1); }
// A missing name is reported here, before OpenOld closes the file that is currently open, so that
// file stays usable.
BUILTIN_DEFINITION(file_open_write) {
    const char* name = QBGetString(args, 0);
    if (!name) {
        Error_Report("Error opening file for writing.", false);
        return;
    }
    OpenOld(name, "wt", 2);
}
BUILTIN_DEFINITION(file_open_append) {
    const char* name = QBGetString(args, 0);
    if (!name) {
        Error_Report("Error opening file for appending.", false);
        return;
    }
    OpenOld(name, "at", 2);
}
BUILTIN_DEFINITION(file_close) { CloseOld(); }
BUILTIN_DEFINITION(file_eof) {
    if (RunnerFile* f = Old(1, "File is not opened for reading.")) FileBuiltin_SetReal(result, RunnerFileEof(f));
}
// Consumes the line end as well, unlike file_text_read_string, so repeated calls move from line to
// line without file_readln.
BUILTIN_DEFINITION(file_read_string) {
    if (RunnerFile* f = Old(1, "File not opened for reading.")) FileBuiltin_SetText(result, OldLine(f, false).c_str());
}
BUILTIN_DEFINITION(file_read_real) {
    RunnerFile* f = Old(1, "File not opened for reading.");
    if (!f) return;
    double d = 0.0;
    RunnerFileReadReal(f, &d);
    FileBuiltin_SetReal(result, d);
}
// Differs from file_read_string in keeping the line end in the returned text, so a script can tell
// an empty line from the end of the file.
BUILTIN_DEFINITION(file_readln) {
    if (RunnerFile* f = Old(1, "File not opened for reading.")) FileBuiltin_SetText(result, OldLine(f, true).c_str());
}
BUILTIN_DEFINITION(file_write_string) {
    if (RunnerFile* f = Old(2, "File not opened for writing.")) {
        const char* text = QBGetString(args, 0);
        // A string is shorter than a 32-bit count (core/Text_Limit.h), so its length is one count.
        const int32_t length = int32_t(std::strlen(text ? text : ""));
        WriteReported(f, g_Text[0].name, [&] { RunnerFileWrite(text ? text : "", 1, length, f); });
    }
}
BUILTIN_DEFINITION(file_write_real) {
    if (RunnerFile* f = Old(2, "File not opened for writing.")) {
        // The longest finite double has 309 digits before the point; with a sign, the point and
        // four decimals that is 315 characters, which fits.
        char text[400];
        // At least ten characters wide with four decimals: 3.14159 becomes four spaces and 3.1416.
        // Numbers that fill the width are not parted from the text before them.
        std::snprintf(text, sizeof text, "%10.4f", QBGetReal(args, 0));
        WriteReported(f, g_Text[0].name, [&] { RunnerFileWrite(text, 1, int32_t(std::strlen(text)), f); });
    }
}
BUILTIN_DEFINITION(file_writeln) {
    if (RunnerFile* f = Old(2, "File not opened for writing."))
        WriteReported(f, g_Text[0].name, [&] { RunnerFileWrite("\n", 1, 1, f); });
}

// ---- Files and folders ----------------------------------------------------------

BUILTIN_DEFINITION(file_exists) {
    const char* name = FileBuiltin_Text(args, 0);
    FileBuiltin_SetReal(result, name && (BundleFile_Exists(name) || SaveFile_Exists(name)) ? 1.0 : 0.0);
}

// Deletes in the save area only. For a file that exists just in the program area the answer is 0
// and the file stays, and deleting a saved copy makes the shipped one visible to reads again.
BUILTIN_DEFINITION(file_delete) {
    const char* name = QBGetString(args, 0);
    FileBuiltin_SetReal(result, name && SaveFile_Exists(name) && SaveFile_Delete(name) ? 1.0 : 0.0);
}

// Both names are mapped into the save area, so a shipped file cannot be renamed. The result is 1
// on success and 0 otherwise.
BUILTIN_DEFINITION(file_rename) {
    FileBuiltin_SetReal(result, 0.0);
    const char* from = QBGetString(args, 0);
    const char* to = QBGetString(args, 1);
    if (!from || !to || !SaveFile_Exists(from)) return;
    const std::string a = SaveForm(from), b = SaveForm(to);
    if (a.empty() || b.empty()) return;
    // A rename onto a file replaces it as a whole-file write would: one its owner made read-only
    // (or that this process may not write) stays.
    if (!SaveFile_MayReplace(to)) {
        dbg_csol->Output("file_rename: %s may not be written, so it is not replaced\n", to);
        return;
    }
    FileBuiltin_SetReal(result, std::rename(a.c_str(), b.c_str()) == 0 ? 1.0 : 0.0);
}

// Copies from whichever area holds the source into the save area. Success is 0 and failure is -1,
// unlike file_rename, where 0 means failure.
BUILTIN_DEFINITION(file_copy) {
    FileBuiltin_SetReal(result, -1.0);
    const char* source = QBGetString(args, 0);
    const char* destination = QBGetString(args, 1);
    if (!source || !destination) return;
    // The source where reading finds it, streamed piece by piece: a file of any size the file
    // system holds is copied, its holes kept as holes.
    char path[kPathSize];
    const bool mapped = SaveFile_Exists(source) ? SaveFile_MapPath(path, sizeof path, source)
                                                : BundleFile_MapPath(path, sizeof path, source);
    // A source that could not be mapped becomes an empty name, so it ends in the same not-open
    // branch as a file that cannot be read.
    PlatformFileSource from(mapped ? path : "");
    if (!from.IsOpen()) {
        dbg_csol->Output("Unable to open source file %s\n", source);
        return;
    }
    // The source's length is the room a destination written in place gets before its old bytes go.
    PlatformWriteOutcome outcome;
    if (!SaveFile_WritePieces(
            destination, [&](const void** piece, size_t* size) { return from.Next(piece, size); }, from.Size(),
            &outcome)) {
        dbg_csol->Output("Unable to open destination file %s\n", destination);
        // Adds a second line when the failure came after the destination had already been changed,
        // since the old content can then no longer be counted on.
        if (outcome.partlyWritten)
            dbg_csol->Output("file_copy: %s: %s\n", destination, SaveFile_FailureText(outcome).c_str());
        return;
    }
    FileBuiltin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(directory_exists) {
    const char* name = QBGetString(args, 0);
    char save[kPathSize], bundle[kPathSize];
    // The tests stop at the first that fails, so the path buffer is read only after the mapping
    // has filled it.
    const bool inSave = name && SaveFile_MapPath(save, sizeof save, name) && DirectoryExists(save);
    const bool inBundle = name && BundleFile_MapPath(bundle, sizeof bundle, name) && DirectoryExists(bundle);
    FileBuiltin_SetReal(result, inSave || inBundle ? 1.0 : 0.0);
}

// The answer comes from looking at the disk afterwards, not from the creation call: a folder that
// was already there gives 1, and one that could not be made gives 0.
BUILTIN_DEFINITION(directory_create) {
    const std::string path = SaveForm(QBGetString(args, 0));
    if (!path.empty()) CreateDirectories(path.c_str());
    FileBuiltin_SetReal(result, !path.empty() && DirectoryExists(path.c_str()) ? 1.0 : 0.0);
}

// Removes a save-area folder with everything in it. No result is set and no failure is reported.
BUILTIN_DEFINITION(directory_destroy) {
    const char* name = QBGetString(args, 0);
    if (!name) return;
    const std::string path = SaveForm(name);
    // Never the save folder itself: only folders inside it.
    std::string save = GetSaveFolder();
    while (!save.empty() && save.back() == '/') save.pop_back();
    // Trailing slashes are taken off both paths so that the comparison is not fooled by them: a
    // save folder /s/ and a target /s both become /s and the call returns.
    std::string target = path;
    while (!target.empty() && target.back() == '/') target.pop_back();
    if (target.empty() || target == save) return;
    // With an error_code argument remove_all reports file-system errors through it and does not
    // throw them, which would otherwise escape into the code that called the built-in.
    std::error_code error;
    std::filesystem::remove_all(target, error);
}

BUILTIN_DEFINITION(file_attributes) {
    const char* name = QBGetString(args, 0);
    const std::string path = name ? ResolveForReading(name) : std::string();
    // A file found in neither area gives 0. Only the first of the two registered arguments is
    // read.
    FileBuiltin_SetReal(result, path.empty() ? 0.0 : double(FindFileAttributes(path.c_str())));
}

BUILTIN_DEFINITION(file_find_first) {
    // A new search drops the previous list, so a script may start one without calling
    // file_find_close.
    FoundFileList_Clear(&g_FoundFileList);
    g_FindActive = false;
    const char* mask = QBGetString(args, 0);
    char save[kPathSize], bundle[kPathSize];
    // Without this the buffer would be handed to the search uninitialised when the mask is null or
    // cannot be mapped. Each area is handled separately, so one can still be searched when the
    // other fails to map.
    if (!mask || !SaveFile_MapPath(save, sizeof save, mask)) save[0] = '\0';
    if (!mask || !BundleFile_MapPath(bundle, sizeof bundle, mask)) bundle[0] = '\0';
    FindFilesUtf8(&g_FoundFileList, save, bundle, QBGetReal(args, 1));
    // The first name is returned at once and the position stays on it, which is why file_find_next
    // advances before it reads.
    g_FoundFileList.current = 0;
    if (g_FoundFileList.count > 0) {
        g_FindActive = true;
        FileBuiltin_SetText(result, g_FoundFileList.names[0]);
    } else {
        FileBuiltin_SetText(result, "");
    }
}

// With two names found, file_find_first returns the first, this returns the second, and further
// calls return an empty string. The search stays active past its end until it is closed.
BUILTIN_DEFINITION(file_find_next) {
    if (!g_FindActive) {
        FileBuiltin_SetText(result, "");
        return;
    }
    ++g_FoundFileList.current;
    FileBuiltin_SetText(result, g_FoundFileList.current < g_FoundFileList.count
                                    ? g_FoundFileList.names[g_FoundFileList.current]
                                    : "");
}

BUILTIN_DEFINITION(file_find_close) {
    if (!g_FindActive) return;
    FoundFileList_Clear(&g_FoundFileList);
    g_FindActive = false;
}

// ---- File names -----------------------------------------------------------------

BUILTIN_DEFINITION(filename_name) {
    const char* name = FileBuiltin_Text(args, 0);
    // The newly made text goes straight to the result, so nothing is freed here, unlike in PathOf,
    // which copies the text and frees it.
    FileBuiltin_SetOwnedText(result, name ? ExtractFileName(name) : nullptr);
}

// Returns the folder part of the name. A bare name such as a.txt has none, so the file is looked
// up and the folder it was found in is used; if neither area has it, the result is empty.
std::string PathOf(const char* name) {
    char* path = ExtractFilePath(name);
    std::string text = path ? path : "";
    MemoryManager::Free(path);
    if (text.empty()) {
        const std::string mapped = ResolveForReading(name);
        if (!mapped.empty()) {
            char* p = ExtractFilePath(mapped.c_str());
            text = p ? p : "";
            MemoryManager::Free(p);
        }
    }
    return text;
}

BUILTIN_DEFINITION(filename_path) {
    const char* name = FileBuiltin_Text(args, 0);
    if (!name) {
        Error_RuntimeError("null string passed to filename_path");
        return;
    }
    std::string path = PathOf(name);
    // Added only to a path that is not empty, so a name without a known folder gives an empty
    // string and not a lone backslash, which would mean the root.
    if (!path.empty()) path += '\\';
    FileBuiltin_SetText(result, path.c_str());
}

BUILTIN_DEFINITION(filename_dir) {
    const char* name = FileBuiltin_Text(args, 0);
    if (!name) {
        Error_RuntimeError("null string passed to filename_dir");
        return;
    }
    std::string path = PathOf(name);
    // Takes off one closing separator, so a/ becomes a. The length test leaves a lone separator
    // whole, since without it the root would turn into an empty string.
    if (path.size() >= 2 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    FileBuiltin_SetText(result, path.c_str());
}

BUILTIN_DEFINITION(filename_drive) {
    const char* name = FileBuiltin_Text(args, 0);
    FileBuiltin_SetOwnedText(result, name ? ExtractFileDrive(name) : nullptr);
}

BUILTIN_DEFINITION(filename_ext) {
    const char* name = FileBuiltin_Text(args, 0);
    FileBuiltin_SetOwnedText(result, name ? ExtractFileExt(name) : nullptr);
}

BUILTIN_DEFINITION(filename_change_ext) {
    const char* name = FileBuiltin_Text(args, 0);
    const char* ext = FileBuiltin_Text(args, 1);
    if (!name) {
        FileBuiltin_SetText(result, "");
        return;
    }
    std::string text = name;
    const std::string extension = ext ? ext : "";
    // Only the part after the last dot is replaced: a.tar.gz with .zip becomes a.tar.zip, and an
    // empty extension leaves a.tar.
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos) {
        text = text.substr(0, dot) + extension;
    } else {
        // A name without a dot gets one when the extension brings none: save with txt and save
        // with .txt both become save.txt, and an empty extension leaves save unchanged.
        if (!extension.empty() && extension[0] != '.') text += '.';
        text += extension;
    }
    FileBuiltin_SetText(result, text.c_str());
}

// ---- Programs, parameters, environment ------------------------------------------

BUILTIN_DEFINITION(execute_program) {
    const char* program = QBGetString(args, 0);
    const char* arguments = FileBuiltin_Text(args, 1);
    // While it waits for the program the window goes on answering the desktop.
    const bool started = Platform_RunProgram(program, arguments, QBGetBool(args, 2), [] { PumpMessages(); });
    if (!started) dbg_csol->Output("Cannot execute %s\n", program ? program : "");
    // Reports only whether the program was started, 0 for yes and -1 for no; its own exit code is
    // not passed on.
    FileBuiltin_SetReal(result, started ? 0.0 : -1.0);
}

BUILTIN_DEFINITION(execute_shell) {
    const char* target = FileBuiltin_Text(args, 0);
    if (!target) {
        FileBuiltin_SetReal(result, 0.0);
        return;
    }
    // Documents, pictures, folders and addresses open in the desktop's opener; programs run.
    const bool started = Platform_ShellOpen(target, FileBuiltin_Text(args, 1));
    if (!started) dbg_csol->Output("Cannot execute %s\n", target);
    FileBuiltin_SetReal(result, started ? 0.0 : -1.0);
}

// The tokens of the command line this run was started with (the one a game
// switch built, after a switch), as the parse kept them.
BUILTIN_DEFINITION(parameter_count) { FileBuiltin_SetReal(result, double(g_ArgumentCount)); }

BUILTIN_DEFINITION(parameter_string) {
    const int32_t n = QBGetInt32(args, 0);
    // Valid numbers run from 0 to g_ArgumentCount - 1. Both ends are checked before the array is
    // read, and anything else gives an empty string.
    FileBuiltin_SetText(result, n >= 0 && n < g_ArgumentCount ? g_Arguments[n] : "");
}

BUILTIN_DEFINITION(environment_get_variable) {
    const char* name = QBGetString(args, 0);
    FileBuiltin_SetOwnedText(result, name ? Environment_GetVariable(name) : nullptr);
}

}  // namespace

// Ends a run by stopping network requests, then closing binary files the way file_bin_close does,
// then dropping text files, the older built-ins' slot 0 among them, without writing them out.
void File_CloseAll() {
    // Requests still waiting are dropped undelivered. Their workers are
    // stopped and their records freed here, so that no transfer writes into
    // a record after the run has let go of it.
    Http_Shutdown();
    AsyncRequest_FreeAll();
    for (auto& slot : g_Binary)
        if (slot.used) CloseBinary(slot);
    // Text files still open are not written.
    for (auto& slot : g_Text) {
        if (slot.state != 0 && slot.file) {
            // The write-back name and the writable mark are removed before the close, so that the
            // close has no target to write to. The pointer is nulled because the freed name must
            // not be reached again through the file.
            MemoryManager::Free(slot.file->writeBackName);
            slot.file->writeBackName = nullptr;
            slot.file->writable = false;
            RunnerFileClose(slot.file);
        }
        slot = TextSlot();
    }
}

// Empties both tables and then adds the built-ins to the function list, its own rows first, then
// the ini and HTTP ones, then the converters kept in other sources.
void InitFileFunctions() {
    BinaryFileTable_Clear();
    TextFileTable_Clear();
    // Each row pairs the script name with its function and the number of arguments it takes, which
    // has to agree with the highest index the function reads: file_bin_seek reads args 0 and 1, so
    // it has 2. Rows without the READS_ONLY value leave that member at its default.
    static constexpr BuiltinRow kRows[] = {
        {"file_bin_open", F_file_bin_open, 2, 0},
        {"file_bin_rewrite", F_file_bin_rewrite, 1, 0},
        {"file_bin_close", F_file_bin_close, 1, 0},
        {"file_bin_position", F_file_bin_position, 1, 0},
        {"file_bin_size", F_file_bin_size, 1, 0},
        {"file_bin_seek", F_file_bin_seek, 2, 0},
        {"file_bin_read_byte", F_file_bin_read_byte, 1, 0},
        {"file_bin_write_byte", F_file_bin_write_byte, 2, 0},
        {"file_text_open_from_string", F_file_text_open_from_string, 1, 0},
        {"file_text_open_read", F_file_text_open_read, 1, 0},
        {"file_text_open_write", F_file_text_open_write, 1, 0},
        {"file_text_open_append", F_file_text_open_append, 1, 0},
        {"file_text_close", F_file_text_close, 1, 0},
        {"file_text_read_string", F_file_text_read_string, 1, 0},
        {"file_text_read_real", F_file_text_read_real, 1, 0},
        {"file_text_readln", F_file_text_readln, 1, 0},
        {"file_text_eof", F_file_text_eof, 1, 0},
        {"file_text_eoln", F_file_text_eoln, 1, 0},
        {"file_text_write_string", F_file_text_write_string, 2, 0},
        {"file_text_write_real", F_file_text_write_real, 2, 0},
        {"file_text_writeln", F_file_text_writeln, 1, 0},
        {"file_open_read", F_file_open_read, 1, 0},
        {"file_open_write", F_file_open_write, 1, 0},
        {"file_open_append", F_file_open_append, 1, 0},
        {"file_close", F_file_close, 0, 0},
        {"file_read_string", F_file_read_string, 0, 0},
        {"file_read_real", F_file_read_real, 0, 0},
        {"file_readln", F_file_readln, 0, 0},
        {"file_eof", F_file_eof, 0, 0},
        {"file_write_string", F_file_write_string, 1, 0},
        {"file_write_real", F_file_write_real, 1, 0},
        {"file_writeln", F_file_writeln, 0, 0},
        {"file_exists", F_file_exists, 1, 0},
        {"file_delete", F_file_delete, 1, 0},
        {"file_rename", F_file_rename, 2, 0},
        {"file_copy", F_file_copy, 2, 0},
        {"directory_exists", F_directory_exists, 1, 0},
        {"directory_create", F_directory_create, 1, 0},
        {"directory_destroy", F_directory_destroy, 1, 0},
        {"file_find_first", F_file_find_first, 2, 0},
        {"file_find_next", F_file_find_next, 0, 0},
        {"file_find_close", F_file_find_close, 0, 0},
        {"file_attributes", F_file_attributes, 2, 0},
        {"filename_name", F_filename_name, 1, 0, READS_ONLY},
        {"filename_path", F_filename_path, 1, 0, READS_ONLY},
        {"filename_dir", F_filename_dir, 1, 0, READS_ONLY},
        {"filename_drive", F_filename_drive, 1, 0, READS_ONLY},
        {"filename_ext", F_filename_ext, 1, 0, READS_ONLY},
        {"filename_change_ext", F_filename_change_ext, 2, 0, READS_ONLY},
        {"execute_program", F_execute_program, 3, 0},
        {"execute_shell", F_execute_shell, 2, 0},
        {"parameter_count", F_parameter_count, 0, 0},
        {"parameter_string", F_parameter_string, 1, 0},
        {"environment_get_variable", F_environment_get_variable, 1, 0},
    };
    Function_AddTable(kRows);
    InitIniFunctions();
    InitHttpFunctions();
    static constexpr BuiltinRow kLaterRows[] = {
        {"json_encode", F_json_encode, 1, 0, READS_ONLY},
        {"json_decode", F_json_decode, 1, 0},
        {"zip_unzip", F_zip_unzip, 2, 0},
        {"load_csv", F_load_csv, 1, 0},
    };
    Function_AddTable(kLaterRows);
}
