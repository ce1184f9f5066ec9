// The "Game.." group of built-ins: moves, motion planning, motion-planning
// grids, collision and position queries of the calling instance and room.
#pragma once

#include "core/Function.h"

class CPath;

// Registers the group in its fixed order.
void InitGameFunctions();

// The path record named by a path argument; a missing path is reported
// ("Trying to assign to a non-existing path.", non-fatal) and gives null.
CPath* Game_PathArgument(TypedValue* args, int index);

#define GAME_BUILTIN(name) void F_##name(TypedValue&, CInstance*, CInstance*, int, TypedValue*)

GAME_BUILTIN(place_free);
GAME_BUILTIN(place_empty);
GAME_BUILTIN(place_meeting);
GAME_BUILTIN(move_contact);
GAME_BUILTIN(move_contact_solid);
GAME_BUILTIN(move_contact_all);
GAME_BUILTIN(move_outside_solid);
GAME_BUILTIN(move_outside_all);
GAME_BUILTIN(move_bounce_solid);
GAME_BUILTIN(move_bounce_all);
GAME_BUILTIN(mp_linear_step);
GAME_BUILTIN(mp_linear_path);
GAME_BUILTIN(mp_linear_step_object);
GAME_BUILTIN(mp_linear_path_object);
GAME_BUILTIN(mp_potential_settings);
GAME_BUILTIN(mp_potential_step);
GAME_BUILTIN(mp_potential_path);
GAME_BUILTIN(mp_potential_step_object);
GAME_BUILTIN(mp_potential_path_object);
GAME_BUILTIN(mp_grid_create);
GAME_BUILTIN(mp_grid_destroy);
GAME_BUILTIN(mp_grid_clear_all);
GAME_BUILTIN(mp_grid_clear_cell);
GAME_BUILTIN(mp_grid_clear_rectangle);
GAME_BUILTIN(mp_grid_add_cell);
GAME_BUILTIN(mp_grid_get_cell);
GAME_BUILTIN(mp_grid_add_rectangle);
GAME_BUILTIN(mp_grid_add_instances);
GAME_BUILTIN(mp_grid_path);
GAME_BUILTIN(mp_grid_draw);
GAME_BUILTIN(mp_grid_to_ds_grid);
GAME_BUILTIN(collision_point);
GAME_BUILTIN(collision_rectangle);
GAME_BUILTIN(collision_circle);
GAME_BUILTIN(collision_ellipse);
GAME_BUILTIN(collision_line);
GAME_BUILTIN(position_empty);
GAME_BUILTIN(position_meeting);
GAME_BUILTIN(position_destroy);
GAME_BUILTIN(position_change);

#undef GAME_BUILTIN
