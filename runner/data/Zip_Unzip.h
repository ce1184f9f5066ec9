// Unpacking zip archives (libzip) into a folder of the save area. Used by the
// zip_unzip built-in and by the runner's unzip command.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

class CInstance;

// Extracts every entry of the archive (a full file name) into the folder (a
// full save-area folder): each entry is written whole as "<folder>/<entry>",
// folders created; entries of size 0 (folder entries among them) are not
// written, and an entry whose name would lead outside the folder is refused.
// An archive is written up to g_ZipMaxUnpackedBytes in all (a few hundred
// kilobytes of archive can unpack to gigabytes): an entry that would pass it
// is not written, and the log says so. An entry that cannot be written (a
// damaged one, a full disk) is named on the log with why and what the write
// left where it went ("No space left on device; it stays as it was"): where
// the write has to go into an old file itself, the entry's size is set aside
// first, so a full disk fails it before any old byte is written over.
// Returns the number of entries in the archive, written or not; 0 when the
// archive cannot be opened ("Unable to open <name> for decompression").
int32_t Zip_Unzip(const char* archive, const char* folder);
extern int64_t g_ZipMaxUnpackedBytes;  // 64 MiB; a variable so tests can make it small

void F_zip_unzip(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
