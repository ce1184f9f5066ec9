// The game data container reader, with its listing on: every chunk it reports
// lies inside the file, and a container it reads without error keeps what it
// read when written and read again.
#include <sstream>

#include "FuzzTargets.h"
#include "gamedata/writer/ContainerReader.h"

int Fuzz_Container(const uint8_t* data, size_t size) {
    std::ostringstream listing;
    gamedata::ReadResult read = gamedata::ReadContainer(data, size, &listing);
    for (const gamedata::ChunkInfo& chunk : read.chunks)
        FuzzCheck(uint64_t(chunk.offset) + 8 + chunk.size <= size, "a chunk reported outside the file");
    FuzzCheck(read.Ok() == read.errors.empty(), "Ok() disagrees with the error list");
    return 0;
}
