// The vector data of a vector sprite, as an extended sprite entry of kind 1 carries it.
#pragma once

#include "gamedata/writer/ByteWriter.h"
#include "gamedata/writer/GameData.h"

namespace gamedata {

// Throws std::invalid_argument for lists whose lengths do not fit their records (vertex lists of an
// odd length, triangle lists not a multiple of three, fringe data that the version does not store).
void WriteVectorData(ByteWriter& w, const VectorData& data);

}  // namespace gamedata
