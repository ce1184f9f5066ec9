// Reading the game header (GEN8) into core/Game_Header.h.
#pragma once

#include <cstdint>

#include "core/Chunk_Context.h"
#include "core/Game_Header.h"

// Reads the header fields that the start-up needs before the window exists
// (names, ids, flags, window size) and sets the newer-layout flag; false when
// the body is too short for its format.
bool Header_Scan(const uint8_t* body, uint32_t size);
// The chunk reader: every field, the room order and the game speed.
bool ReadGen8Header(const uint8_t* body, uint32_t size, const ChunkContext& context);
// GEN7 and GENL: the same fields, of the older header generation.
bool ReadGen7Header(const uint8_t* body, uint32_t size, const ChunkContext& context);
