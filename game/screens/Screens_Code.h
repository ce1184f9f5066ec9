// The front-end screens around the match: the scrolling base of the long screens, the rules, credits
// and statistics screens, the intro with its store badge and the game-over screen. Their handlers'
// binding lists and what the screens share.
#pragma once

#include <cstdint>
#include <span>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/players/Players_Code.h"  // cmp: reals compared within the epsilon

namespace game {

// Assets that the main menu's code names as well; kept here so that either side can land first.
namespace screens {
constexpr int32_t spr_menu_logo_front = 55;
constexpr int32_t obj_btn_stats_mode_difficulty = 115;
constexpr int32_t obj_btn_stats_back = 116;
constexpr int32_t obj_btn_stats_reset = 117;
}  // namespace screens

// A text of the current language (undefined when the key is missing).
ksl::Value Screens_LangText(ksl::Frame& f, const char* key);
// A number the language file holds as a text.
double Screens_LangNumber(ksl::Frame& f, const char* key);

std::span<const Binding> ScrollBaseBindings();
std::span<const Binding> RulesBindings();
std::span<const Binding> CreditsBindings();
std::span<const Binding> StatsScreenBindings();
std::span<const Binding> IntroBindings();
std::span<const Binding> GameOverBindings();

}  // namespace game
