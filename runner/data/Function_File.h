// The "File.." group of built-ins: binary and text files, the older
// single-file built-ins, files and folders, file names, programs, parameters
// and environment, and (from their own files) ini, JSON, HTTP, zip and CSV.
#pragma once

#include <cstdint>

// Ids are slot numbers 1 to 31; slot 0 of the text table is the older built-ins' file.
constexpr int32_t FILE_TABLE_SLOTS = 32;

void InitFileFunctions();
// At shut-down: closes every binary file (writing back writable ones); text
// files still open are not written. Asynchronous requests not yet delivered
// are dropped (running HTTP transfers are stopped first).
void File_CloseAll();
