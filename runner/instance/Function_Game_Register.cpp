// Registration of the "Game.." group. The order fixes every built-in's
// registry index, which the game binds by name once at load: do not reorder.
// The group's other built-ins (random moves, snapping, paths, instance
// creation and activation, rooms, game saving, geometric tests) take their
// places between these when they are built.
#include "instance/Function_Game.h"

void InitGameFunctions() {
    Function_Add("place_free", F_place_free, 2, 0);
    Function_Add("place_empty", F_place_empty, 2, 0);
    Function_Add("place_meeting", F_place_meeting, 3, 0);
    Function_Add("move_contact", F_move_contact, 1, 0);
    Function_Add("move_contact_solid", F_move_contact_solid, 2, 0);
    Function_Add("move_contact_all", F_move_contact_all, 2, 0);
    Function_Add("move_outside_solid", F_move_outside_solid, 2, 0);
    Function_Add("move_outside_all", F_move_outside_all, 2, 0);
    Function_Add("move_bounce", F_move_bounce_solid, 1, 0);
    Function_Add("move_bounce_solid", F_move_bounce_solid, 1, 0);
    Function_Add("move_bounce_all", F_move_bounce_all, 1, 0);
    Function_Add("mp_linear_step", F_mp_linear_step, 4, 0);
    Function_Add("mp_linear_path", F_mp_linear_path, 5, 1);
    Function_Add("mp_linear_step_object", F_mp_linear_step_object, 4, 0);
    Function_Add("mp_linear_path_object", F_mp_linear_path_object, 5, 1);
    Function_Add("mp_potential_settings", F_mp_potential_settings, 4, 0);
    Function_Add("mp_potential_step", F_mp_potential_step, 4, 0);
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
    Function_Add("mp_grid_path", F_mp_grid_path, 7, 1);
    Function_Add("mp_grid_draw", F_mp_grid_draw, 1, 1);
    // Two arguments: the motion grid and the ds_grid it is copied into.
    Function_Add("mp_grid_to_ds_grid", F_mp_grid_to_ds_grid, 2, 1);
    Function_Add("collision_point", F_collision_point, 5, 0);
    Function_Add("collision_rectangle", F_collision_rectangle, 7, 0);
    Function_Add("collision_circle", F_collision_circle, 6, 0);
    Function_Add("collision_ellipse", F_collision_ellipse, 7, 0);
    Function_Add("collision_line", F_collision_line, 7, 0);
    Function_Add("position_empty", F_position_empty, 2, 0);
    Function_Add("position_meeting", F_position_meeting, 3, 0);
    Function_Add("position_destroy", F_position_destroy, 2, 0);
    Function_Add("position_change", F_position_change, 4, 0);
}
