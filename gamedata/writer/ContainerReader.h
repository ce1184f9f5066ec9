// Reading a game data container back into a GameData, checking every offset and string reference
// against the file, and (optionally) printing what it holds.
//
// Nothing in a damaged file can make the reader read outside the bytes it was given: a bad offset,
// count, size or string becomes an entry of `errors` (the chunk is abandoned, the walk goes on with
// the next chunk when the chunk framing allows it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gamedata/writer/GameData.h"
#include "gamedata/writer/TexturePacker.h"

namespace gamedata {

struct ChunkInfo {
    std::string tag;
    uint32_t offset = 0;  // of the tag
    uint32_t size = 0;    // of the body
};

struct ReadResult {
    uint32_t formSize = 0;
    std::vector<ChunkInfo> chunks;
    GameData game;  // chunkOrder holds the tags in file order; unknown chunks land in extraChunks
    std::vector<TexturePageItem> items;  // the TPAG entries in table order
    std::vector<Image> pages;            // the decoded TXTR pages
    std::vector<std::string> errors;
    std::vector<std::string> notes;  // things worth knowing that are not damage (an unknown tag, ...)

    bool Ok() const { return errors.empty(); }
};

// Finds the first chunk with the tag by walking the chunk headers (no record is read); answers its
// offset and body size, or nullopt when the walk meets no such chunk or leaves the bytes.
std::optional<ChunkInfo> FindChunk(const std::vector<uint8_t>& bytes, const std::string& tag);

// Reads the container; when `dump` is given, prints its chunks in file order with their sizes and
// every record (indices, offsets, names and fields).
ReadResult ReadContainer(const uint8_t* data, size_t size, std::ostream* dump = nullptr);
inline ReadResult ReadContainer(const std::vector<uint8_t>& bytes, std::ostream* dump = nullptr) {
    return ReadContainer(bytes.data(), bytes.size(), dump);
}

}  // namespace gamedata
