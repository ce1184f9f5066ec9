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
};

// Mode letters: t text, r read, w write (from empty), a append (read, write, at the end), + write.
// The name is a resolved full name. Null when the handle would be neither readable nor writable.
RunnerFile* RunnerFileOpen(const char* name, const char* mode);
void RunnerFileClose(RunnerFile* file);
int32_t RunnerFileTell(RunnerFile* file);
// Origin 0 start, 1 current, 2 back from the end; any other origin leaves the position.
int32_t RunnerFileSeek(RunnerFile* file, int32_t offset, int32_t origin);
int32_t RunnerFileRead(void* destination, int32_t elementSize, int32_t count, RunnerFile* file);
int32_t RunnerFileWrite(const void* data, int32_t elementSize, int32_t count, RunnerFile* file);
// Writes the text with every LF not already after a CR turned into CR LF; returns the length written.
int32_t RunnerFileWriteText(RunnerFile* file, const char* text);
// The next byte, or 255 at the end.
int32_t RunnerFileGetChar(RunnerFile* file);
bool RunnerFileEof(RunnerFile* file);
bool RunnerFileEoln(RunnerFile* file);
// Skips white space and reads a decimal number; returns the characters it took (0: none, no move).
int32_t RunnerFileReadReal(RunnerFile* file, double* out);
