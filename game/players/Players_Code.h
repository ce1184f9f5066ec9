// The players' side of a move: the ball selector with its keys, clicks and touch buttons, the player
// figures, and the computer opponent. The scripts other parts of the game call directly, the
// comparisons the runtime makes of reals, and the written rows of each file.
#pragma once

#include <span>

#include "core/MathEpsilon.h"
#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"

namespace game {

#define PLAYERS_SCRIPT(name) \
    void name(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);

// The selector and its keys.
PLAYERS_SCRIPT(script_choose_ball_creator)
PLAYERS_SCRIPT(script_kb_selector_move)
PLAYERS_SCRIPT(script_activate_ball_creator_key)
PLAYERS_SCRIPT(script_controller_left)
PLAYERS_SCRIPT(script_controller_right)
PLAYERS_SCRIPT(script_controller_down)
PLAYERS_SCRIPT(script_ball_creator_activate)
// The touch buttons.
PLAYERS_SCRIPT(script_show_touch_controls)
PLAYERS_SCRIPT(script_hide_touch_controls)
PLAYERS_SCRIPT(script_place_touch_buttons)
PLAYERS_SCRIPT(script_destroy_touch_buttons)
PLAYERS_SCRIPT(script_touch_switch_off)
PLAYERS_SCRIPT(script_touch_mouse_press)
PLAYERS_SCRIPT(script_touch_mouse_release)
// The player figures.
PLAYERS_SCRIPT(script_selector_walk_after_kb)
PLAYERS_SCRIPT(script_player_go_to_base)
PLAYERS_SCRIPT(script_show_green_player)
PLAYERS_SCRIPT(script_show_red_player)
PLAYERS_SCRIPT(script_show_both_players)
PLAYERS_SCRIPT(script_show_none_players)
PLAYERS_SCRIPT(script_selector_swap_sprites)
PLAYERS_SCRIPT(script_player_smooth_head_movement)
PLAYERS_SCRIPT(script_player_smooth_head_movement2)
PLAYERS_SCRIPT(script_player_stream_powerball_particles)
// The computer opponent.
PLAYERS_SCRIPT(script_cpu_ai_init)
PLAYERS_SCRIPT(script_cpu_ai)
PLAYERS_SCRIPT(script_cpu_ai_finish)
PLAYERS_SCRIPT(script_cpu_ball_select)
PLAYERS_SCRIPT(script_cpu_powerbonus_activate)
PLAYERS_SCRIPT(script_ai_ghosts_create)
PLAYERS_SCRIPT(script_ai_ghosts_destroy)
PLAYERS_SCRIPT(script_cpu_ai_logic)

#undef PLAYERS_SCRIPT

// The touch polling of the selector's Step (self the selector), run while touch control is on.
void Touch_PollButtons(ksl::Frame& f);

// Reals compared as the game's code compares them: equal within the runtime's epsilon.
namespace cmp {
inline bool Eq(double a, double b) { return a - b <= g_MathEpsilon && b - a <= g_MathEpsilon; }
inline bool Gt(double a, double b) { return a - b > g_MathEpsilon; }
inline bool Lt(double a, double b) { return a - b < -g_MathEpsilon; }
inline bool Ge(double a, double b) { return !Lt(a, b); }
inline bool Le(double a, double b) { return !Gt(a, b); }
}  // namespace cmp

// The written rows, one list per file.
std::span<const Binding> SelectorBindings();
std::span<const Binding> TouchBindings();
std::span<const Binding> PlayerFigureBindings();
std::span<const Binding> CpuTurnBindings();
std::span<const Binding> CpuLogicBindings();

}  // namespace game
