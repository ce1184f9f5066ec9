// Registration of the "Game.." group. The order fixes every built-in's
// registry index, which the game binds by name once at load: do not reorder.
#include "world/Function_Game.h"

#include "core/Game_Header.h"

// Binds the script names of the group to their functions, giving for each the number of arguments
// and a last value of 0 or 1. The count must cover the highest argument index the function reads:
// move_wrap reads 0 to 2 and is entered with 3. One entry depends on g_NewerLayout, so that flag
// must be settled before this runs. Since position counts, a new built-in inserted in the middle
// would shift those after it.
void InitGameFunctions() {
    Function_Add("move_random", F_move_random, 2, 0);
    Function_Add("place_free", F_place_free, 2, 0);
    Function_Add("place_empty", F_place_empty, 2, 0);
    Function_Add("place_meeting", F_place_meeting, 3, 0);
    Function_Add("place_snapped", F_place_snapped, 2, 0);
    Function_Add("move_snap", F_move_snap, 2, 0);
    Function_Add("move_towards_point", F_move_towards_point, 3, 0);
    // Has a function of its own rather than sharing the solid one, because it takes only a
    // direction and chooses between moving to contact and moving out.
    Function_Add("move_contact", F_move_contact, 1, 0);
    Function_Add("move_contact_solid", F_move_contact_solid, 2, 0);
    Function_Add("move_contact_all", F_move_contact_all, 2, 0);
    Function_Add("move_outside_solid", F_move_outside_solid, 2, 0);
    Function_Add("move_outside_all", F_move_outside_all, 2, 0);
    // Shares its function with move_bounce_solid. Both names need their own entry, since scripts
    // may use either and each holds an index.
    Function_Add("move_bounce", F_move_bounce_solid, 1, 0);
    Function_Add("move_bounce_solid", F_move_bounce_solid, 1, 0);
    Function_Add("move_bounce_all", F_move_bounce_all, 1, 0);
    Function_Add("move_wrap", F_move_wrap, 3, 0);
    Function_Add("motion_set", F_motion_set, 2, 0);
    Function_Add("motion_add", F_motion_add, 2, 0);
    Function_Add("distance_to_point", F_distance_to_point, 2, 0);
    Function_Add("distance_to_object", F_distance_to_object, 1, 0);
    Function_Add("path_start", F_path_start, 4, 0);
    Function_Add("path_end", F_path_end, 0, 0);
    Function_Add("mp_linear_step", F_mp_linear_step, 4, 0);
    Function_Add("mp_linear_path", F_mp_linear_path, 5, 1);
    Function_Add("mp_linear_step_object", F_mp_linear_step_object, 4, 0);
    Function_Add("mp_linear_path_object", F_mp_linear_path_object, 5, 1);
    Function_Add("mp_potential_settings", F_mp_potential_settings, 4, 0);
    Function_Add("mp_potential_step", F_mp_potential_step, 4, 0);
    // Six arguments against five for mp_linear_path, because the potential variants read one more
    // number before the flag or target.
    Function_Add("mp_potential_path", F_mp_potential_path, 6, 1);
    Function_Add("mp_potential_step_object", F_mp_potential_step_object, 4, 0);
    Function_Add("mp_potential_path_object", F_mp_potential_path_object, 6, 1);
    Function_Add("mp_grid_create", F_mp_grid_create, 6, 1);
    Function_Add("mp_grid_destroy", F_mp_grid_destroy, 1, 1);
    Function_Add("mp_grid_clear_all", F_mp_grid_clear_all, 1, 1);
    Function_Add("mp_grid_clear_cell", F_mp_grid_clear_cell, 3, 1);
    Function_Add("mp_grid_clear_rectangle", F_mp_grid_clear_rectangle, 5, 1);
    Function_Add("mp_grid_add_cell", F_mp_grid_add_cell, 3, 1);
    Function_Add("mp_grid_get_cell", F_mp_grid_get_cell, 3, 1);
    Function_Add("mp_grid_add_rectangle", F_mp_grid_add_rectangle, 5, 1);
    Function_Add("mp_grid_add_instances", F_mp_grid_add_instances, 3, 1);
    // Seven arguments: the grid, the path to fill, four integers and a flag.
    Function_Add("mp_grid_path", F_mp_grid_path, 7, 1);
    Function_Add("mp_grid_draw", F_mp_grid_draw, 1, 1);
    // Two arguments: the motion grid and the ds_grid it is copied into.
    Function_Add("mp_grid_to_ds_grid", F_mp_grid_to_ds_grid, 2, 1);
    Function_Add("collision_point", F_collision_point, 5, 0);
    Function_Add("collision_rectangle", F_collision_rectangle, 7, 0);
    Function_Add("collision_circle", F_collision_circle, 6, 0);
    Function_Add("collision_ellipse", F_collision_ellipse, 7, 0);
    Function_Add("collision_line", F_collision_line, 7, 0);
    Function_Add("instance_find", F_instance_find, 2, 0);
    Function_Add("instance_exists", F_instance_exists, 1, 0);
    Function_Add("instance_number", F_instance_number, 1, 0);
    Function_Add("instance_position", F_instance_position, 3, 0);
    Function_Add("instance_nearest", F_instance_nearest, 3, 0);
    Function_Add("instance_furthest", F_instance_furthest, 3, 0);
    Function_Add("instance_place", F_instance_place, 3, 0);
    // Newer game data creates only by depth or layer.
    if (!g_NewerLayout) Function_Add("instance_create", F_instance_create, 3, 0);
    // When the entry above is left out, this one and those after it move down by one index, so
    // indices are not the same for both kinds of game data.
    Function_Add("instance_create_depth", F_instance_create_depth, 4, 0);
    Function_Add("instance_create_layer", F_instance_create_layer, 4, 0);
    Function_Add("instance_copy", F_instance_copy, 1, 0);
    Function_Add("instance_change", F_instance_change, 2, 0);
    Function_Add("instance_destroy", F_instance_destroy, 0, 0);
    Function_Add("instance_sprite", F_instance_sprite, 1, 0);
    Function_Add("position_empty", F_position_empty, 2, 0);
    Function_Add("position_meeting", F_position_meeting, 3, 0);
    Function_Add("position_destroy", F_position_destroy, 2, 0);
    Function_Add("position_change", F_position_change, 4, 0);
    Function_Add("instance_id_get", F_instance_id_get, 1, 0);
    Function_Add("instance_deactivate_all", F_instance_deactivate_all, 1, 0);
    Function_Add("instance_deactivate_object", F_instance_deactivate_object, 1, 0);
    Function_Add("instance_deactivate_region", F_instance_deactivate_region, 6, 0);
    Function_Add("instance_activate_all", F_instance_activate_all, 0, 0);
    Function_Add("instance_activate_object", F_instance_activate_object, 1, 0);
    Function_Add("instance_activate_region", F_instance_activate_region, 5, 0);
    Function_Add("room_goto", F_room_goto, 1, 0);
    Function_Add("room_goto_previous", F_room_goto_previous, 0, 0);
    Function_Add("room_goto_next", F_room_goto_next, 0, 0);
    // room_previous and room_next only answer a room number worked out from their argument; the
    // room_goto_ forms above take no argument and issue the room change.
    Function_Add("room_previous", F_room_previous, 1, 0);
    Function_Add("room_next", F_room_next, 1, 0);
    Function_Add("room_restart", F_room_restart, 0, 0);
    // game_end and game_restart only store a special value in g_PendingRoom, -100 or -200, and
    // return to the script. They share that variable, so of two calls in a row the later one wins.
    Function_Add("game_end", F_game_end, 0, 0);
    Function_Add("game_restart", F_game_restart, 0, 0);
    Function_Add("game_load", F_game_load, 1, 0);
    Function_Add("game_save", F_game_save, 1, 0);
    // The file pair takes a name as a string, the buffer pair an integer. Loading from a buffer is
    // handed to QueueGameLoad instead of the direct file loader.
    Function_Add("game_save_buffer", F_game_save_buffer, 1, 0);
    Function_Add("game_load_buffer", F_game_load_buffer, 1, 0);
    // Both transition functions ignore their arguments and answer -1, yet the entries must stay:
    // removing them would shift the index of every later built-in.
    Function_Add("transition_define", F_transition_define, 2, 1);
    Function_Add("transition_exists", F_transition_exists, 1, 1);
    // The argument is multiplied by 1000 in 32 bits; 2147483 is the largest value whose product
    // still fits a signed result.
    Function_Add("sleep", F_sleep, 1, 0);
    // The counts add up from the shapes: a point is 2 numbers, a rectangle 4, a triangle 6 and a
    // circle 3. So a point in a triangle takes 8, and a rectangle in a triangle 10.
    Function_Add("point_in_rectangle", F_point_in_rectangle, 6, 1);
    Function_Add("point_in_triangle", F_point_in_triangle, 8, 1);
    Function_Add("point_in_circle", F_point_in_circle, 5, 1);
    Function_Add("rectangle_in_rectangle", F_rectangle_in_rectangle, 8, 1);
    Function_Add("rectangle_in_triangle", F_rectangle_in_triangle, 10, 1);
    Function_Add("rectangle_in_circle", F_rectangle_in_circle, 7, 1);
}
