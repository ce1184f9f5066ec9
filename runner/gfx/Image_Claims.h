// What one image decode may hold, beside each format's own bound (the most its
// data present can expand to, checked by each reader): an optional cap of so
// many bytes a byte of the file, which the fuzz targets set so that one cost
// rule judges every reader. Off (no cap) unless set.
#pragma once

#include <cstdint>

// perByte 0 lifts the cap. Takes effect for decodes that start after it, on any thread.
void Image_SetHoldingCap(uint32_t perByte, uint32_t freeBytes);
// Whether a decode that would hold `bytes` (its pixels and what the library keeps whole) may go on for a
// file of fileBytes: always while no cap is set.
bool Image_HoldingFits(uint64_t bytes, uint64_t fileBytes);

// The memory manager ends the process when a block cannot be had; a decoder answers its ordinary
// failure instead. Whether the system can give a pixel block of `bytes` now: one past a few megabytes
// is asked of it and given back at once (its pages untouched), so that where it cannot (an address
// limit, memory not overcommitted) the decode is refused before the manager is asked.
bool Image_BlockCanBeHad(uint64_t bytes);
