// The game's container, embedded in the program at build time (the same bytes as swapem.win).
#pragma once

#include <cstddef>
#include <cstdint>

namespace swapem {

// The bytes as the build wrote them.
const uint8_t* EmbeddedContainerData();
// The same bytes in writable memory of their own, for the one run of the game in this process
// (its loader patches them in place); unchanged until that run loads them.
uint8_t* EmbeddedContainerWritable();
size_t EmbeddedContainerSize();

}  // namespace swapem
