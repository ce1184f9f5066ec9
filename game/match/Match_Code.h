// The match flow's compiled scripts that other parts of the game call.
#pragma once

#include "game/ksl/Ksl_Frame.h"

namespace game {

void script_config_colors(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);
void script_set_language(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);
void script_init_vars(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);
void script_room_init_creation(CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                               TypedValue** args);
void script_ad_dependant_position_vars(CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                                       TypedValue** args);

// Board geometry: the cell of self or of a y, the centre of a row or a column; leaving a match.
void script_check_row(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);
void script_check_column(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);
void script_ai_check_row(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);
void script_get_row_y(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);
void script_get_column_x(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);
void script_game_leave_clean(CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                             TypedValue** args);

#define MATCH_SCRIPT(name) \
    void name(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);
// Round reset and side activation.
MATCH_SCRIPT(script_reset_vars)
MATCH_SCRIPT(script_deactivate_non_player_balls)
MATCH_SCRIPT(script_deactivate_both_player_balls)
MATCH_SCRIPT(script_creator_flare_red)
MATCH_SCRIPT(script_creator_flare_green)
MATCH_SCRIPT(script_destroy_objects)
// A match's set-up.
MATCH_SCRIPT(script_main_control)
// What a falling ball scores and leaves behind.
MATCH_SCRIPT(script_check_collision_with_trans_objects)
MATCH_SCRIPT(script_create_points)
MATCH_SCRIPT(script_create_light_cell_side)
MATCH_SCRIPT(script_create_light_cell_down)
MATCH_SCRIPT(script_powerbonus_reset_green)
MATCH_SCRIPT(script_powerbonus_reset_red)
#undef MATCH_SCRIPT

}  // namespace game
