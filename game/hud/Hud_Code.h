// The match's HUD strip and title captions, the two power bars, the pause menu and its buttons, the
// in-game sprite buttons and the on-screen touch pads: their handlers' binding lists.
#pragma once

#include <span>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/players/Players_Code.h"  // cmp: reals compared within the epsilon

namespace game {

// A text of the current language (undefined when the key is missing).
ksl::Value Hud_LangText(ksl::Frame& f, const char* key);

std::span<const Binding> HudDisplayBindings();
std::span<const Binding> PowerBarBindings();
std::span<const Binding> PauseMenuBindings();
std::span<const Binding> PauseButtonBindings();
std::span<const Binding> GameButtonBindings();
std::span<const Binding> TouchButtonBindings();

}  // namespace game
