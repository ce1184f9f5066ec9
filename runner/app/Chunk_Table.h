// Every chunk tag of the container and the reader that takes it: one table, read in file order by
// ProcessChunks. Each reader is given the chunk's bytes and a ChunkContext (core/Chunk_Context.h).
#pragma once

#include <cstdint>

#include "core/Chunk_Context.h"

// The table's entry for a tag, or null for a tag the container format does not know. A known chunk
// without a reader (nothing built reads it yet) is logged and skipped.
struct ChunkTableEntry {
    char tag[5];
    ChunkTableReader read;
    bool preScanned = false;  // read by the header pre-scan, or carrying nothing to read: no log line
    bool asset = false;       // an asset table's chunk, which a test that chose its own readers reads only by choice
};
const ChunkTableEntry* ChunkTable_Find(const uint8_t* tag);
