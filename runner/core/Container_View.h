// Bounds-checked reads of little-endian words from the game data container.
// Offsets are relative to the "F" of "FORM"; a read outside the block fails
// and marks the view bad instead of touching memory outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Core_Settings.h"

struct SContainerView {
    const uint8_t* base;
    uint64_t size;
    bool bad = false;

    uint32_t U32(uint64_t offset) {
        if (offset > size || size - offset < 4) {
            bad = true;
            return 0;
        }
        uint32_t v;
        std::memcpy(&v, base + offset, 4);
        return v;
    }
    int32_t I32(uint64_t offset) { return static_cast<int32_t>(U32(offset)); }
    float F32(uint64_t offset) {
        uint32_t bits = U32(offset);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // The text at an offset pointing at its bytes ({u32 length, bytes, 0});
    // null for offset 0 or a text that does not fit in the block.
    const char* Text(uint64_t offset) {
        if (offset == 0) return nullptr;
        if (offset < 4) {
            bad = true;
            return nullptr;
        }
        uint32_t length = U32(offset - 4);
        if (bad || offset > size || size - offset < static_cast<uint64_t>(length) + 1 || base[offset + length] != 0) {
            bad = true;
            return nullptr;
        }
        return reinterpret_cast<const char*>(base + offset);
    }
    uint64_t OffsetOf(const uint8_t* p) const { return static_cast<uint64_t>(p - base); }
    // The offset of a chunk body of the given length, when the body lies
    // wholly inside the block and holds at least its leading count word.
    bool ChunkOffset(const uint8_t* body, uint32_t length, uint64_t* offset) const {
        if (base == nullptr || body < base || OffsetOf(body) > size || size - OffsetOf(body) < length || length < 4)
            return false;
        *offset = OffsetOf(body);
        return true;
    }
};

// How far a chunk reader may follow the name offsets of its entries, given
// the container base it reads against and the end of its chunk (as an offset
// from that base). Names lie in the string chunk elsewhere in the container:
// when the chunk belongs to the loaded container, that container bounds them;
// a chunk read against any other base is bounded by its own end.
inline size_t Container_NameLimit(const uint8_t* base, size_t chunkEnd) {
    return base == g_GameDataBase && g_GameDataSize > chunkEnd ? static_cast<size_t>(g_GameDataSize) : chunkEnd;
}
