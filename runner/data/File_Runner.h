// The runner's file handles: a whole file held in a grow buffer, read at open
// and written back at close. Nothing reaches the disk before the close.
#pragma once

#include <cstdint>

class Buffer_Standard;

struct RunnerFile {
    Buffer_Standard* buffer;  // the file's bytes; the cursor is the file position
    bool text;                // the mode letters held 't'
    char* writeBackName;      // kept when writable
    bool writable;
    // A write was refused: it would have taken the file past what the runner
    // holds of one (g_FileHeldMostBytes). The file then holds less than was
    // written to it, so it takes no further write, the close writes nothing
    // and the file on the disk stays as it was.
    bool refused;
};

// Mode letters: t text, r read, w write (from empty), a append (read, write, at the end), + write.
// The name is a resolved full name; a writable handle is written back to writeBackName (the name
// itself when null). Null when the handle would be neither readable nor writable, when the file is
// there but cannot be read whole (past the bound, no permission: a handle that starts empty would
// write over it at the close), and when a writable handle's file may not be replaced (its owner
// made it read-only, or this process may not write it), as opening it for writing in place fails.
RunnerFile* RunnerFileOpen(const char* name, const char* mode, const char* writeBackName = nullptr);
// A handle over a copy of the bytes, for reading only; it is never written.
RunnerFile* RunnerFileFromBytes(const void* bytes, int32_t length, bool text);
// Writes a writable handle back and frees everything. True when nothing had to be written or all
// of it was; false, said on the debug console, when a write had been refused or writing the file
// failed. The file on the disk is then left as it was, except where it had to be written in place
// and failed part way (not for want of room, which is set aside first): the console says that too.
bool RunnerFileClose(RunnerFile* file);
int32_t RunnerFileTell(RunnerFile* file);
// Origin 0 start, 1 current, 2 back from the end; any other origin leaves the position.
int32_t RunnerFileSeek(RunnerFile* file, int32_t offset, int32_t origin);
int32_t RunnerFileRead(void* destination, int32_t elementSize, int32_t count, RunnerFile* file);
// Writes at the position; returns the bytes written. A write that would end past g_FileHeldMostBytes
// (or any write once one was refused) writes nothing, returns 0 and marks the handle refused.
int32_t RunnerFileWrite(const void* data, int32_t elementSize, int32_t count, RunnerFile* file);
// Writes the text with every LF not already after a CR turned into CR LF; returns the length written
// (0, and the handle marked refused, for a text that would take the file past the bound).
int32_t RunnerFileWriteText(RunnerFile* file, const char* text);
// The next byte, or 255 at the end.
int32_t RunnerFileGetChar(RunnerFile* file);
bool RunnerFileEof(RunnerFile* file);
bool RunnerFileEoln(RunnerFile* file);
// Skips white space and reads a decimal number; returns the characters it took (0: none, no move).
int32_t RunnerFileReadReal(RunnerFile* file, double* out);
