// The written rows of the board pieces, one list per file.
#pragma once

#include <span>

#include "game/GameCode_Rows.h"

namespace game {

// A span does not own its rows, so what a list points to must outlive the call; ArrowBindings and
// StandardTileBindings return static arrays for that.
std::span<const Binding> ArrowBindings();
std::span<const Binding> BlackArrowPieceBindings();
std::span<const Binding> StoneBlockBindings();
std::span<const Binding> TopMetalBlockBindings();
std::span<const Binding> BonusTileBindings();
std::span<const Binding> BallCreatorBindings();
// Defined with the shared helpers in Pieces_Common.cpp, beside the Destroy handler it binds.
std::span<const Binding> StandardTileBindings();
std::span<const Binding> BallBindings();
std::span<const Binding> BallStepBindings();
std::span<const Binding> BlockedBallBindings();
std::span<const Binding> EndMoveFlashBindings();
std::span<const Binding> PowerBonusBindings();
std::span<const Binding> TeleportPieceBindings();
std::span<const Binding> LookAndFlareBindings();

}  // namespace game
