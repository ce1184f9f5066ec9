// The game's container, embedded in the program at build time (the same bytes as swapem.win).
#pragma once

#include <cstddef>
#include <cstdint>

namespace swapem {

const uint8_t* EmbeddedContainerData();
size_t EmbeddedContainerSize();

}  // namespace swapem
