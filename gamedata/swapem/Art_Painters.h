// The game's pictures, painted by code at build time.
#pragma once

#include <vector>

#include "gamedata/swapem/SwapemTables.h"
#include "gamedata/writer/GameData.h"

namespace swapem {

// The frames of a bitmap sprite (row.frames images of row.width x row.height). Throws
// std::invalid_argument for a sprite without a painter.
std::vector<gamedata::Image> PaintSprite(const SpriteRow& row);

gamedata::Image PaintBackground(const BackgroundRow& row);

}  // namespace swapem
