// The written rows of the board pieces, one list per file.
#pragma once

#include <span>

#include "game/GameCode_Rows.h"

namespace game {

std::span<const Binding> ArrowBindings();
std::span<const Binding> BlackArrowPieceBindings();
std::span<const Binding> StoneBlockBindings();
std::span<const Binding> TopMetalBlockBindings();
std::span<const Binding> BonusTileBindings();
std::span<const Binding> BallCreatorBindings();
std::span<const Binding> LookAndFlareBindings();

}  // namespace game
