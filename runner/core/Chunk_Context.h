// What a chunk reader is given besides the chunk's own bytes: the whole container (offsets inside chunks
// count from its first byte) and the layout flag of the header.
#pragma once

#include <cstdint>

struct ChunkContext {
    const uint8_t* base;   // the container's first byte ("F" of "FORM")
    uint32_t size;         // the container's length in bytes
    bool newerLayout;      // the header's major version is above 1
};

// A chunk reader: the body, its size and the context. Answers whether the chunk was read.
using ChunkTableReader = bool (*)(const uint8_t* body, uint32_t size, const ChunkContext& context);
