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

}  // namespace game
