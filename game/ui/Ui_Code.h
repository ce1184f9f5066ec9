// The compiled scripts of the titles, settings and statistics files that other parts of the game call.
#pragma once

#include <span>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"

namespace game {

void script_load_settings(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);
void script_save_settings(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);
void script_save_game_options(CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                              TypedValue** args);
void script_statistics_update(CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                              TypedValue** args);
void script_statistics_reset(CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                             TypedValue** args);

// The written rows of the statistics file.
std::span<const Binding> StatisticsFileBindings();

}  // namespace game
