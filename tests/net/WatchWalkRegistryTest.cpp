// Every built-in a debugger's watch may call (a registry row marked as
// reading only) is looked at here for what one call of it may walk. Either its
// cost does not grow with what it is given, or what it walks is counted before
// the call: the texts and arrays it is given (counted whole for every call),
// what it makes (measured before it is made), or the structure it names, by
// the counting rule the watch applies to it (vm/VM_WatchWalk.h). The rows that
// walk the running room's instances, layers and tiles, or the game's own
// tables and chains, walk what every frame of the game walks anyway, whatever
// a watch gives them. A reading-only row in none of these lists fails here
// until its cost is looked at, and so does a row whose counting rule is not
// the one the watch applies.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/App_Seams.h"
#include "app/Game_Load.h"
#include "app/Runner_StartUp.h"
#include "core/Code_Constant.h"
#include "core/Code_Variable.h"
#include "core/Function.h"
#include "core/Game_Header.h"
#include "gamedata/writer/ContainerWriter.h"
#include "support/StartedRunner.h"
#include "vm/VM_WatchWalk.h"

namespace {

// Walks what the watch counts for every call: the texts and arrays given.
const std::set<std::string> kWalksWhatItIsGiven = {
    "base64_decode", "base64_encode", "filename_change_ext", "filename_dir", "filename_drive", "filename_ext",
    "filename_name", "filename_path", "md5_string_unicode", "md5_string_utf8", "ord", "real", "sha1_string_unicode",
    "sha1_string_utf8", "string_byte_at", "string_byte_length", "string_char_at", "string_copy", "string_count",
    "string_delete", "string_digits", "string_insert", "string_length", "string_letters", "string_lettersdigits",
    "string_lower", "string_ord_at", "string_pos", "string_repeat", "string_replace", "string_replace_all",
    "string_upper",
};

// Walks what it makes, which is measured before it is made (an array of the
// room's tiles, layers or elements; a text).
const std::set<std::string> kWalksWhatItMakes = {
    "layer_get_all", "layer_get_all_elements", "script_get_text", "tile_get_ids", "tile_get_ids_at_depth",
};

// Walks the running room's instances, layers, elements and tiles, or the
// game's own tables and chains (asset names, object parents, prototypes):
// what the game's own step and drawing walk every frame.
const std::set<std::string> kWalksTheGamesOwn = {
    "@@instanceof@@", "asset_get_index", "instance_exists", "instance_find", "instance_furthest", "instance_id_get",
    "instance_nearest", "instance_number", "layer_background_exists", "layer_background_get_alpha",
    "layer_background_get_blend", "layer_background_get_htiled", "layer_background_get_id",
    "layer_background_get_index", "layer_background_get_speed", "layer_background_get_sprite",
    "layer_background_get_visible", "layer_background_get_vtiled", "layer_background_get_xscale",
    "layer_background_get_yscale", "layer_exists", "layer_get_depth", "layer_get_element_layer",
    "layer_get_element_type", "layer_get_forced_depth", "layer_get_hspeed", "layer_get_id", "layer_get_name",
    "layer_get_script_begin", "layer_get_script_end", "layer_get_shader", "layer_get_target_room",
    "layer_get_visible", "layer_get_vspeed", "layer_get_x", "layer_get_y", "layer_has_instance",
    "layer_is_draw_depth_forced", "layer_sprite_exists", "layer_sprite_get_alpha", "layer_sprite_get_angle",
    "layer_sprite_get_blend", "layer_sprite_get_id", "layer_sprite_get_index", "layer_sprite_get_speed",
    "layer_sprite_get_sprite", "layer_sprite_get_x", "layer_sprite_get_xscale", "layer_sprite_get_y",
    "layer_sprite_get_yscale", "layer_tile_exists", "layer_tile_get_alpha", "layer_tile_get_blend",
    "layer_tile_get_region", "layer_tile_get_sprite", "layer_tile_get_visible", "layer_tile_get_x",
    "layer_tile_get_xscale", "layer_tile_get_y", "layer_tile_get_yscale", "layer_tilemap_exists",
    "layer_tilemap_get_id", "object_is_ancestor", "tile_exists", "tile_get_alpha", "tile_get_background",
    "tile_get_blend", "tile_get_count", "tile_get_depth", "tile_get_empty", "tile_get_flip", "tile_get_height",
    "tile_get_id", "tile_get_index", "tile_get_left", "tile_get_mirror", "tile_get_rotate", "tile_get_top",
    "tile_get_visible", "tile_get_width", "tile_get_x", "tile_get_xscale", "tile_get_y", "tile_get_yscale",
    "tile_layer_find", "tilemap_get", "tilemap_get_at_pixel", "tilemap_get_cell_x_at_pixel",
    "tilemap_get_cell_y_at_pixel", "tilemap_get_frame", "tilemap_get_global_mask", "tilemap_get_height",
    "tilemap_get_mask", "tilemap_get_tile_height", "tilemap_get_tile_width", "tilemap_get_tileset",
    "tilemap_get_width", "tilemap_get_x", "tilemap_get_y",
};

// Costs the same whatever it is given (beyond the arguments the watch's own
// instructions pushed): a number, a field, an entry found by its key or place.
const std::set<std::string> kConstantCost = {
    "@@typeof@@", "Quib_GetTimer", "abs", "alarm_get", "angle_difference", "ansi_char",
    "application_surface_is_enabled", "arccos", "arcsin", "arctan", "arctan2", "array_get", "array_get_2D",
    "array_height_2d", "array_length_1d", "array_length_2d", "asset_get_type", "background_exists",
    "background_get_height", "background_get_name", "background_get_preload", "background_get_smooth",
    "background_get_transparent", "background_get_width", "background_name", "ceil", "chr", "clamp",
    "code_is_compiled", "color_get_blue", "color_get_green", "color_get_hue", "color_get_red",
    "color_get_saturation", "color_get_value", "colour_get_blue", "colour_get_green", "colour_get_hue",
    "colour_get_red", "colour_get_saturation", "colour_get_value", "cos", "darccos", "darcsin", "darctan",
    "darctan2", "date_compare_date", "date_compare_datetime", "date_compare_time", "date_create_date",
    "date_create_datetime", "date_create_time", "date_current_date", "date_current_datetime", "date_current_time",
    "date_date_of", "date_date_string", "date_datetime_string", "date_day_span", "date_days_in_month",
    "date_days_in_year", "date_get_day", "date_get_day_of_year", "date_get_hour", "date_get_hour_of_year",
    "date_get_minute", "date_get_minute_of_year", "date_get_month", "date_get_second", "date_get_second_of_year",
    "date_get_timezone", "date_get_week", "date_get_weekday", "date_get_year", "date_hour_span", "date_inc_day",
    "date_inc_hour", "date_inc_minute", "date_inc_month", "date_inc_second", "date_inc_week", "date_inc_year",
    "date_is_today", "date_leap_year", "date_minute_span", "date_month_span", "date_second_span", "date_time_of",
    "date_time_string", "date_valid_date", "date_valid_datetime", "date_valid_time", "date_week_span",
    "date_year_span", "dcos", "degtorad", "distance_to_point", "dot_product", "dot_product_3d",
    "dot_product_3d_normalised", "dot_product_normalised", "ds_exists", "ds_grid_get", "ds_grid_height",
    "ds_grid_width", "ds_list_empty", "ds_list_find_value", "ds_list_size", "ds_map_empty", "ds_map_exists",
    "ds_map_find_value", "ds_map_size", "ds_priority_empty", "ds_priority_size", "ds_queue_empty", "ds_queue_head",
    "ds_queue_size", "ds_queue_tail", "ds_stack_empty", "ds_stack_size", "ds_stack_top", "dsin", "dtan", "exp",
    "floor", "font_exists", "font_get_bold", "font_get_first", "font_get_fontname", "font_get_italic",
    "font_get_last", "font_get_name", "font_get_size", "font_name", "frac", "game_get_speed", "get_timer", "int64",
    "is_array", "is_bool", "is_int32", "is_int64", "is_matrix", "is_ptr", "is_real", "is_string", "is_undefined",
    "is_vec3", "is_vec4", "lengthdir_x", "lengthdir_y", "lerp", "ln", "log10", "log2", "logn", "make_color",
    "make_color_hsv", "make_color_rgb", "make_colour", "make_colour_hsv", "make_colour_rgb", "math_get_epsilon",
    "matrix_build", "matrix_build_identity", "matrix_build_lookat", "matrix_build_projection_ortho",
    "matrix_build_projection_perspective", "matrix_build_projection_perspective_fov", "matrix_multiply",
    "matrix_transform_vertex", "max", "max3", "mean", "median", "merge_color", "merge_colour", "min", "min3",
    "object_exists", "object_get_depth", "object_get_mask", "object_get_name", "object_get_parent",
    "object_get_persistent", "object_get_physics", "object_get_solid", "object_get_sprite", "object_get_visible",
    "object_name", "path_exists", "path_get_closed", "path_get_kind", "path_get_name", "path_get_number",
    "path_get_point_speed", "path_get_point_x", "path_get_point_y", "path_get_precision", "path_name",
    "point_direction", "point_distance", "point_distance_3d", "point_in_circle", "point_in_rectangle",
    "point_in_triangle", "power", "ptr", "radtodeg", "rectangle_in_circle", "rectangle_in_rectangle",
    "rectangle_in_triangle", "room_exists", "room_get_name", "room_name", "round", "script_exists",
    "script_get_name", "script_name", "sign", "sin", "sound_exists", "sound_get_name", "sprite_exists",
    "sprite_get_bbox_bottom", "sprite_get_bbox_left", "sprite_get_bbox_mode", "sprite_get_bbox_right",
    "sprite_get_bbox_top", "sprite_get_height", "sprite_get_name", "sprite_get_number", "sprite_get_precise",
    "sprite_get_preload", "sprite_get_smooth", "sprite_get_transparent", "sprite_get_width", "sprite_get_xoffset",
    "sprite_get_yoffset", "sprite_name", "sqr", "sqrt", "string_format", "tan", "timeline_exists",
    "timeline_get_name", "timeline_max_moment", "timeline_name", "timeline_size",
};

// Walks a structure it names, counted by this rule before the call.
const std::map<std::string, std::string> kCountedWalks = {
    {"ds_grid_get_disk_max", "grid disk"},
    {"ds_grid_get_disk_mean", "grid disk"},
    {"ds_grid_get_disk_min", "grid disk"},
    {"ds_grid_get_disk_sum", "grid disk"},
    {"ds_grid_get_max", "grid region"},
    {"ds_grid_get_mean", "grid region"},
    {"ds_grid_get_min", "grid region"},
    {"ds_grid_get_sum", "grid region"},
    {"ds_grid_value_disk_exists", "grid disk"},
    {"ds_grid_value_disk_x", "grid disk"},
    {"ds_grid_value_disk_y", "grid disk"},
    {"ds_grid_value_exists", "grid region"},
    {"ds_grid_value_x", "grid region"},
    {"ds_grid_value_y", "grid region"},
    {"ds_list_find_index", "list"},
    {"ds_map_find_first", "map"},
    {"ds_map_find_last", "map"},
    {"ds_map_find_next", "map"},
    {"ds_map_find_previous", "map"},
    {"ds_priority_find_max", "priority queue"},
    {"ds_priority_find_min", "priority queue"},
    {"ds_priority_find_priority", "priority queue"},
    {"json_encode", "json tree"},
    {"path_get_length", "path"},
    {"path_get_speed", "path"},
    {"path_get_x", "path"},
    {"path_get_y", "path"},
    {"string", "nested values"},
};

// The registries as a started runner fills them, in either layer mode.
class WatchWalkRegistry : public StartedRunner {};

TEST_F(WatchWalkRegistry, EveryReadingOnlyBuiltinCostsTheSameOrIsCountedBeforeTheCall) {
    std::set<std::string> seen;
    for (const bool layers : {false, true}) {
        SCOPED_TRACE(layers ? "data with layers" : "data without layers");
        Start(layers);
        for (int32_t i = 0; i < Function_Count(); ++i) {
            const BuiltinFunctionEntry& row = g_BuiltinFunctions[i];
            const std::string name = row.name;
            const char* rule = VM_WatchWalkRule(row.function);
            const auto counted = kCountedWalks.find(name);
            if (!row.readsOnly) {
                // A watch never calls it: no rule is needed, and none stands for it.
                EXPECT_EQ(counted, kCountedWalks.end()) << name << " is listed as counted but a watch may not call it";
                continue;
            }
            seen.insert(name);
            const int lists = int(kWalksWhatItIsGiven.count(name)) + int(kWalksWhatItMakes.count(name)) +
                              int(kWalksTheGamesOwn.count(name)) + int(kConstantCost.count(name)) +
                              int(counted != kCountedWalks.end());
            EXPECT_EQ(lists, 1) << name << " reads only (a watch may call it) and is in " << lists
                                << " of the lists of what it walks";
            if (counted != kCountedWalks.end()) {
                EXPECT_STREQ(rule != nullptr ? rule : "nothing", counted->second.c_str())
                    << name << ": the watch counts its walk by another rule";
            } else {
                EXPECT_EQ(rule, nullptr) << name << " is counted as a " << rule << " walk but listed as not walking one";
            }
        }
        TearDown();
    }
    // A listed name that no longer reads only (or is gone) is taken out of the lists.
    for (const auto* list : {&kWalksWhatItIsGiven, &kWalksWhatItMakes, &kWalksTheGamesOwn, &kConstantCost})
        for (const std::string& name : *list) EXPECT_EQ(seen.count(name), 1u) << name << " is listed but is no reading-only row";
    for (const auto& [name, rule] : kCountedWalks) EXPECT_EQ(seen.count(name), 1u) << name << " is listed but is no reading-only row";
}

}  // namespace
