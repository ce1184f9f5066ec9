// The "Game.." group of built-ins: moves, motion planning, motion-planning
// grids, collision and position queries of the calling instance and room.
#pragma once

#include "core/Function.h"

class CPath;

// Registers the group in its fixed order.
void InitGameFunctions();

// game_end for compiled code and the runner's own ending paths: the frame
// driver ends the game after the step.
void GameEndDirect();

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
GAME_BUILTIN(move_random);
GAME_BUILTIN(place_snapped);
GAME_BUILTIN(move_snap);
GAME_BUILTIN(move_towards_point);
GAME_BUILTIN(move_wrap);
GAME_BUILTIN(motion_set);
GAME_BUILTIN(motion_add);
GAME_BUILTIN(distance_to_point);
GAME_BUILTIN(distance_to_object);
GAME_BUILTIN(path_start);
GAME_BUILTIN(path_end);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_position);
GAME_BUILTIN(instance_nearest);
GAME_BUILTIN(instance_furthest);
GAME_BUILTIN(instance_place);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_create_depth);
GAME_BUILTIN(instance_create_layer);
GAME_BUILTIN(instance_copy);
GAME_BUILTIN(instance_change);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_sprite);
GAME_BUILTIN(instance_id_get);
GAME_BUILTIN(instance_deactivate_all);
GAME_BUILTIN(instance_deactivate_object);
GAME_BUILTIN(instance_deactivate_region);
GAME_BUILTIN(instance_activate_all);
GAME_BUILTIN(instance_activate_object);
GAME_BUILTIN(instance_activate_region);
GAME_BUILTIN(room_goto);
GAME_BUILTIN(room_goto_previous);
GAME_BUILTIN(room_goto_next);
GAME_BUILTIN(room_previous);
GAME_BUILTIN(room_next);
GAME_BUILTIN(room_restart);
GAME_BUILTIN(game_end);
GAME_BUILTIN(game_restart);
GAME_BUILTIN(game_load);
GAME_BUILTIN(game_save);
GAME_BUILTIN(game_save_buffer);
GAME_BUILTIN(game_load_buffer);
GAME_BUILTIN(transition_define);
GAME_BUILTIN(transition_exists);
GAME_BUILTIN(sleep);
GAME_BUILTIN(point_in_rectangle);
GAME_BUILTIN(point_in_triangle);
GAME_BUILTIN(point_in_circle);
GAME_BUILTIN(rectangle_in_rectangle);
GAME_BUILTIN(rectangle_in_triangle);
GAME_BUILTIN(rectangle_in_circle);

#undef GAME_BUILTIN
