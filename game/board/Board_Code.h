// The board scripts that the match, the pieces and the other board scripts call directly.
#pragma once

#include <span>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"

namespace game {

#define BOARD_SCRIPT(name) \
    void name(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);

// Cell queries.
BOARD_SCRIPT(script_check_if_cell_empty)
BOARD_SCRIPT(script_check_column_for_object)
BOARD_SCRIPT(script_gamespace_unblocked)
BOARD_SCRIPT(script_define_shadow_tile_sprite)
// The top row.
BOARD_SCRIPT(script_deploy_ball_creators)
BOARD_SCRIPT(script_deploy_half_game_top_blocks)
BOARD_SCRIPT(script_change_half_game_creator_positions)
// Arrows: figures, patterns and plain scatters.
BOARD_SCRIPT(script_deploy_arrows_figure)
BOARD_SCRIPT(script_deploy_arrows_figure_small)
BOARD_SCRIPT(script_deploy_arrows_figure_small_at_bottom)
BOARD_SCRIPT(script_deploy_arrows_pattern)
BOARD_SCRIPT(script_deploy_arrows_ext_pattern)
BOARD_SCRIPT(script_deploy_arrows)
BOARD_SCRIPT(script_deploy_arrows_ext)
// Stone blocks, power cells, teleports, bonus tiles and other objects.
BOARD_SCRIPT(script_deploy_gray_blocks_ext)
BOARD_SCRIPT(script_deploy_gray_blocks)
BOARD_SCRIPT(script_deploy_power_on_cells)
BOARD_SCRIPT(script_remove_gray_blocks)
BOARD_SCRIPT(script_convert_balls_to_bonuses)
BOARD_SCRIPT(script_deploy_teleport_ext)
BOARD_SCRIPT(script_deploy_teleport)
BOARD_SCRIPT(script_deploy_bonuses_ext)
BOARD_SCRIPT(script_deploy_bonuses)
BOARD_SCRIPT(script_deploy_objects)
BOARD_SCRIPT(script_deploy_objects_ext)
// Pink arrows, direction changes and black arrows.
BOARD_SCRIPT(script_arrows_to_pink_ext)
BOARD_SCRIPT(script_arrows_to_pink)
BOARD_SCRIPT(script_change_random_arrow_directions)
BOARD_SCRIPT(script_deploy_black_arrows_pattern)
BOARD_SCRIPT(script_deploy_black_arrows)

#undef BOARD_SCRIPT

// The written rows of the board scripts, one list per file.
std::span<const Binding> CellQueryBindings();
std::span<const Binding> TopRowBindings();
std::span<const Binding> ArrowFigureBindings();
std::span<const Binding> ArrowScatterBindings();
std::span<const Binding> BlockBindings();
std::span<const Binding> TeleportBindings();
std::span<const Binding> BonusBindings();
std::span<const Binding> PinkArrowBindings();
std::span<const Binding> BlackArrowBindings();

}  // namespace game
