// Writing game data containers: a "FORM" block of chunks, laid out exactly as the chunk readers
// expect (offsets from the "F" of "FORM", strings as u32 length + bytes + NUL referenced by the
// offset of their bytes, records 4-byte aligned).
//
//   gamedata::GameData game;
//   game.header.gameName = "fixture";
//   game.sprites.push_back(gamedata::Sprite{...});
//   std::vector<uint8_t> bytes = gamedata::WriteContainer(game);
//
// Chunks are written in game.chunkOrder; a tag of game.extraChunks is written raw where it appears.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/writer/GameData.h"

namespace gamedata {

// Throws std::invalid_argument when the description cannot be written (an image larger than a page,
// language texts that do not match the entries, texture-page entries needed without a TPAG chunk,
// a tag that is not four characters, ...).
std::vector<uint8_t> WriteContainer(const GameData& game);

// An "audiogroup%d.dat" file: a "FORM" block with one AUDO chunk.
std::vector<uint8_t> WriteAudioGroupFile(const std::vector<std::optional<std::vector<uint8_t>>>& records);

// A debug-information file: a "FORM" block with DBGI (per code id the offset of {u32 count, count
// words}, the line table's {code offset, text offset} pairs), SCPT (per code id the offset of the
// source text) and INST (the offsets of the instance creation-code names); 0 for none. Offsets count
// from the "F" of "FORM", as in the container.
std::vector<uint8_t> WriteDebugFile(const DebugFile& debug);

// Writes bytes to a file; false when the file cannot be written.
bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Appends an AUDO record to the container and answers its audio index.
int32_t AddAudio(GameData& game, std::vector<uint8_t> data);

// One collision mask per frame: a pixel is solid when its alpha is not 0.
std::vector<std::vector<uint8_t>> MasksFromAlpha(const Sprite& sprite);

}  // namespace gamedata
