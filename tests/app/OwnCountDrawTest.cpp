// Every drawing built-in that judges its own argument count, called by name through a started
// runner's registry with each count from none to two past its registered one: the interpreter hands
// each count on, and the built-in answers a wrong one with its own message (through the error display
// or the error report, or none) and its own answer, reading no argument it was not given (each call
// gets an array exactly as long as its count).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/TypedValue.h"
#include "support/ConsoleCapture.h"
#include "support/StartedRunner.h"

namespace own_count_draw_registry {

// Calls built-ins with wrong argument counts and compares what they print, report and return with
// a table of expectations. Each row of kOwnCounts names a built-in, the count it takes, the
// message it gives and the answer it leaves; the small helper functions build the last two so that
// the rows stay readable. The test looks the name up in the started runner's registry, calls the
// function with the other counts up to two past the right one, and reads two channels: the
// console's error text and the string behind g_ErrorReportsCollected. Both channels are checked
// each time, so a message on the wrong one fails too.
enum class Via { Display, Report, Nothing };
// The message a built-in is expected to give and the channel it takes. The test compares whole
// strings, so an additional line or a missing word is a failure.
struct Said {
    Via via;
    // The message as the built-in passes it on, without the "ERROR!!! :: " prefix or the line end
    // that the test adds. It can't be derived from the name: tile_get_empty calls itself
    // tilemap_tile_get_empty, several layer_tile rows put their name in quotes, and tilemap_set
    // ends its text with a newline of its own, so two line ends are expected there.
    std::string text;
};
// For messages that reach the console's error text. The layer, tile and camera rows use it.
Said Shown(const char* text) { return {Via::Display, text}; }
// For messages that arrive in the collected error reports instead, as the rows for depth testing,
// texture filters and matrices expect. Mixing it up with Shown fails twice: the expected channel
// is empty and the other one is not.
Said Reported(const char* text) { return {Via::Report, text}; }
// For built-ins that reject a count without a word, such as gpu_set_alphatestref. The text stays
// empty, and the test demands silence on both channels instead of comparing it.
Said Silent() { return {Via::Nothing, ""}; }

// Says how the result is judged: a real is compared by kind and value, an untouched one must still
// be undefined as it was before the call, and an array is checked by kind alone.
enum class Kind { Real, Untouched, Array };
struct Answer {
    Kind kind;
    // Read for Kind::Real; the other two kinds carry a 0 that the test does not look at.
    double value;
};
// The rows use -1 or 0. The choice belongs to each built-in and does not follow from its group:
// layer_get_id answers -1 while layer_exists and layer_get_x answer 0, so a new row needs the
// value its built-in really gives.
Answer Real(double value) { return {Kind::Real, value}; }
// Used for draw_light_get and the matrix rows. The result is set to undefined before the call, so
// this also accepts a built-in that writes undefined itself; the two cases look the same from
// here.
Answer Untouched() { return {Kind::Untouched, 0}; }
// Used by gpu_get_fog, which still gives an array when it is handed arguments it does not take.
// The array's contents are not examined.
Answer AnArray() { return {Kind::Array, 0}; }

// A row of the table. The rows are filled by position, so reordering these fields means reordering
// them in each row as well.
struct OwnCount {
    // Serves as the key for the registry lookup and as the label in failure messages, so it has to
    // be spelled as the built-in is registered, even where the message spells it differently.
    const char* name;
    int takes;  // the count it takes; its row is registered with it, or for any number
    // One expectation covers each wrong count of the row: too few and too many arguments must give
    // the same message.
    Said said;
    // Like the message, the answer must be the same whether the call had too few or too many
    // arguments.
    Answer answer;
};

// Layers and their elements, tile words and tilemaps; the GPU state; a light read back; matrices;
// cameras.
const OwnCount kOwnCounts[] = {
    {"layer_get_id", 1, Shown("layer_get_id() - wrong number of arguments"), Real(-1)},
    {"layer_exists", 1, Shown("layer_exists() - wrong number of arguments"), Real(0)},
    {"layer_get_all", 0, Shown("layer_get_all() - doesn't take any arguments"), Real(-1)},
    {"layer_get_name", 1, Shown("layer_get_name() - takes a layer name or ID"), Real(-1)},
    {"layer_destroy", 1, Shown("layer_destroy() - wrong number of arguments"), Real(-1)},
    {"layer_depth", 2, Shown("layer_depth() - wrong number of parameters"), Real(-1)},
    {"layer_get_depth", 1, Shown("layer_get_depth() - wrong number of arguments"), Real(-1)},
    {"layer_set_visible", 2, Shown("layer_set_visible() - wrong number of arguments"), Real(-1)},
    {"layer_get_visible", 1, Shown("layer_get_visible() - wrong number of arguments"), Real(0)},
    {"layer_x", 2, Shown("layer_x() - wrong number of arguments"), Real(-1)},
    {"layer_y", 2, Shown("layer_y() - wrong number of arguments"), Real(-1)},
    {"layer_get_x", 1, Shown("layer_get_x() - wrong number of arguments"), Real(0)},
    {"layer_get_y", 1, Shown("layer_get_y() - wrong number of arguments"), Real(0)},
    {"layer_hspeed", 2, Shown("layer_hspeed() - wrong number of arguments"), Real(-1)},
    {"layer_vspeed", 2, Shown("layer_vspeed() - wrong number of arguments"), Real(-1)},
    {"layer_get_hspeed", 1, Shown("layer_get_hspeed() - wrong number of arguments"), Real(0)},
    {"layer_get_vspeed", 1, Shown("layer_get_vspeed() - wrong number of arguments"), Real(0)},
    {"layer_script_begin", 2, Shown("layer_script_begin() - wrong number of arguments"), Real(-1)},
    {"layer_script_end", 2, Shown("layer_script_end() - wrong number of arguments"), Real(-1)},
    {"layer_shader", 2, Shown("layer_shader() - wrong number of arguments"), Real(-1)},
    {"layer_get_script_begin", 1, Shown("layer_get_script_begin() - wrong number of arguments"), Real(-1)},
    {"layer_get_script_end", 1, Shown("layer_get_script_end() - wrong number of arguments"), Real(-1)},
    {"layer_get_shader", 1, Shown("layer_get_shader() - wrong number of arguments"), Real(-1)},
    {"layer_force_draw_depth", 2, Shown("layer_force_draw_depth() - takes two parameters"), Real(-1)},
    {"layer_add_instance", 2, Shown("layer_add_instance() - wrong number of arguments"), Real(-1)},
    {"layer_remove_instance", 2, Shown("layer_remove_instance() - wrong number of arguments"), Real(-1)},
    {"layer_has_instance", 2, Shown("layer_has_instance() - wrong number of arguments"), Real(-1)},
    {"layer_get_all_elements", 1, Shown("layer_get_all_elements() - takes one argument"), Real(-1)},
    {"layer_get_element_layer", 1, Shown("layer_get_element_layer() - takes a single parameter"), Real(-1)},
    {"layer_get_element_type", 1, Shown("layer_get_element_type() - takes a single parameter"), Real(-1)},
    {"layer_element_move", 2, Shown("layer_element_move() - takes two parameters"), Real(-1)},
    {"layer_background_get_id", 1, Shown("layer_background_get_id() - wrong number of arguments"), Real(-1)},
    {"layer_background_exists", 2, Shown("layer_background_exists() - wrong number of arguments"), Real(0)},
    {"layer_background_create", 2, Shown("layer_background_create() - wrong number of arguments"), Real(-1)},
    {"layer_background_destroy", 1, Shown("layer_background_destroy() - wrong number of arguments"), Real(-1)},
    {"layer_background_visible", 2, Shown("layer_background_visible() - wrong number of arguments"), Real(-1)},
    {"layer_background_change", 2, Shown("layer_background_change() - wrong number of arguments"), Real(-1)},
    {"layer_background_htiled", 2, Shown("layer_background_htiled() - wrong number of arguments"), Real(-1)},
    {"layer_background_vtiled", 2, Shown("layer_background_vtiled() - wrong number of arguments"), Real(-1)},
    {"layer_background_xscale", 2, Shown("layer_background_xscale() - wrong number of arguments"), Real(-1)},
    {"layer_background_yscale", 2, Shown("layer_background_yscale() - wrong number of arguments"), Real(-1)},
    {"layer_background_blend", 2, Shown("layer_background_blend() - wrong number of arguments"), Real(-1)},
    {"layer_background_alpha", 2, Shown("layer_background_alpha() - wrong number of arguments"), Real(-1)},
    {"layer_background_index", 2, Shown("layer_background_index() - wrong number of arguments"), Real(-1)},
    {"layer_background_speed", 2, Shown("layer_background_speed() - wrong number of arguments"), Real(-1)},
    {"layer_background_get_visible", 1, Shown("layer_background_get_visible() - wrong number of arguments"), Real(-1)},
    {"layer_background_get_sprite", 1, Shown("layer_background_get_sprite() - wrong number of arguments"), Real(-1)},
    {"layer_background_get_htiled", 1, Shown("layer_background_get_htiled() - wrong number of arguments"), Real(-1)},
    {"layer_background_get_vtiled", 1, Shown("layer_background_get_vtiled() - wrong number of arguments"), Real(-1)},
    {"layer_background_get_xscale", 1, Shown("layer_background_get_xscale() - wrong number of arguments"), Real(-1)},
    {"layer_background_get_yscale", 1, Shown("layer_background_get_yscale() - wrong number of arguments"), Real(-1)},
    {"layer_background_get_blend", 1, Shown("layer_background_get_blend() - wrong number of arguments"), Real(-1)},
    {"layer_background_get_alpha", 1, Shown("layer_background_get_alpha() - wrong number of arguments"), Real(-1)},
    {"layer_background_get_index", 1, Shown("layer_background_get_index() - wrong number of arguments"), Real(-1)},
    {"layer_background_get_speed", 1, Shown("layer_background_get_speed() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_get_id", 2, Shown("layer_sprite_get_id() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_exists", 2, Shown("layer_sprite_exists() - wrong number of arguments"), Real(0)},
    {"layer_sprite_create", 4, Shown("layer_sprite_create() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_destroy", 1, Shown("layer_sprite_destroy() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_change", 2, Shown("layer_sprite_change() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_index", 2, Shown("layer_sprite_index() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_speed", 2, Shown("layer_sprite_speed() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_xscale", 2, Shown("layer_sprite_xscale() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_yscale", 2, Shown("layer_sprite_yscale() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_angle", 2, Shown("layer_sprite_angle() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_blend", 2, Shown("layer_sprite_blend() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_alpha", 2, Shown("layer_sprite_alpha() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_x", 2, Shown("layer_sprite_x() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_y", 2, Shown("layer_sprite_y() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_get_sprite", 1, Shown("layer_sprite_get_sprite() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_get_index", 1, Shown("layer_sprite_get_index() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_get_speed", 1, Shown("layer_sprite_get_speed() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_get_xscale", 1, Shown("layer_sprite_get_xscale() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_get_yscale", 1, Shown("layer_sprite_get_yscale() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_get_angle", 1, Shown("layer_sprite_get_angle() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_get_blend", 1, Shown("layer_sprite_get_blend() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_get_alpha", 1, Shown("layer_sprite_get_alpha() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_get_x", 1, Shown("layer_sprite_get_x() - wrong number of arguments"), Real(-1)},
    {"layer_sprite_get_y", 1, Shown("layer_sprite_get_y() - wrong number of arguments"), Real(-1)},
    {"tile_set_empty", 1, Shown("tile_set_empty() - wrong number of arguments"), Real(-1)},
    {"tile_set_index", 2, Shown("tile_set_index() - wrong number of arguments"), Real(-1)},
    {"tile_set_flip", 2, Shown("tile_set_flip() - wrong number of arguments"), Real(-1)},
    {"tile_set_mirror", 2, Shown("tile_set_mirror() - wrong number of arguments"), Real(-1)},
    {"tile_set_rotate", 2, Shown("tile_set_rotate() - wrong number of arguments"), Real(-1)},
    {"tile_get_empty", 1, Shown("tilemap_tile_get_empty() - wrong number of arguments"), Real(-1)},
    {"tile_get_index", 1, Shown("tilemap_tile_get_index() - wrong number of arguments"), Real(-1)},
    {"tile_get_flip", 1, Shown("tilemap_tile_get_flip() - wrong number of arguments"), Real(-1)},
    {"tile_get_mirror", 1, Shown("tilemap_tile_get_mirror() - wrong number of arguments"), Real(-1)},
    {"tile_get_rotate", 1, Shown("tilemap_tile_get_rotate() - wrong number of arguments"), Real(-1)},
    {"tilemap_set_global_mask", 1, Shown("tilemap_set_global_mask() - wrong number of arguments"), Real(-1)},
    {"tilemap_set_mask", 2, Shown("tilemap_set_mask() - wrong number of arguments"), Real(-1)},
    {"tilemap_get_mask", 1, Shown("tilemap_get_mask() - wrong number of arguments"), Real(-1)},
    {"draw_tile", 5, Shown("draw_tile() - wrong number of arguments"), Real(-1)},
    {"tilemap_draw", 3, Shown("tilemap_draw() - wrong number of arguments"), Real(-1)},
    {"layer_tilemap_get_id", 1, Shown("layer_tilemap_get_id() - wrong number of arguments"), Real(-1)},
    {"layer_tilemap_exists", 2, Shown("layer_tilemap_exists() - wrong number of arguments"), Real(0)},
    {"layer_tilemap_create", 6, Shown("layer_tilemap_create() - wrong number of arguments"), Real(-1)},
    {"layer_tilemap_destroy", 1, Shown("layer_tilemap_destroy() - wrong number of arguments"), Real(-1)},
    {"tilemap_tileset", 2, Shown("tilemap_tileset() - wrong number of arguments"), Real(-1)},
    {"tilemap_x", 2, Shown("tilemap_x() - wrong number of arguments"), Real(-1)},
    {"tilemap_y", 2, Shown("tilemap_y() - wrong number of arguments"), Real(-1)},
    {"tilemap_set", 4, Shown("tilemap_set() - wrong number of arguments\n"), Real(-1)},
    {"tilemap_set_at_pixel", 4, Shown("tilemap_set_at_pixel() - wrong number of arguments"), Real(-1)},
    {"tilemap_get_tileset", 1, Shown("tilemap_get_tileset() - wrong number of arguments"), Real(-1)},
    {"tilemap_get_tile_width", 1, Shown("tilemap_get_tile_width() - wrong number of arguments"), Real(-1)},
    {"tilemap_get_tile_height", 1, Shown("tilemap_get_tile_height() - wrong number of arguments"), Real(-1)},
    {"tilemap_get_width", 1, Shown("tilemap_get_width() - wrong number of arguments"), Real(-1)},
    {"tilemap_get_height", 1, Shown("tilemap_get_height() - wrong number of arguments"), Real(-1)},
    {"tilemap_get_x", 1, Shown("tilemap_get_x() - wrong number of arguments"), Real(-1)},
    {"tilemap_get_y", 1, Shown("tilemap_get_y() - wrong number of arguments"), Real(-1)},
    {"tilemap_get", 3, Shown("tilemap_get() - wrong number of arguments"), Real(-1)},
    {"tilemap_get_at_pixel", 3, Shown("tilemap_get_at_pixel() - wrong number of arguments"), Real(-1)},
    {"tilemap_get_cell_x_at_pixel", 3, Shown("tilemap_get_cell_x_at_pixel() - wrong number of arguments"), Real(-1)},
    {"tilemap_get_cell_y_at_pixel", 3, Shown("tilemap_get_cell_y_at_pixel() - wrong number of arguments"), Real(-1)},
    {"tilemap_clear", 2, Shown("tilemap_clear() - wrong number of arguments"), Real(-1)},
    {"tilemap_get_frame", 1, Shown("tilemap_get_frame() - wrong number of arguments"), Real(-1)},
    {"layer_tile_create", 8, Shown("layer_tile_create() - wrong number of arguments"), Real(-1)},
    {"layer_tile_destroy", 1, Shown("layer_tile_destroy() - wrong number of arguments"), Real(-1)},
    {"layer_tile_change", 2, Shown("\"layer_tile_change\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_xscale", 2, Shown("\"layer_tile_xscale\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_yscale", 2, Shown("\"layer_tile_yscale\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_blend", 2, Shown("\"layer_tile_blend\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_alpha", 2, Shown("\"layer_tile_alpha\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_x", 2, Shown("\"layer_tile_x\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_y", 2, Shown("\"layer_tile_y\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_region", 5, Shown("layer_tile_region() - wrong number of arguments"), Real(-1)},
    {"layer_tile_visible", 2, Shown("\"layer_tile_visible\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_get_sprite", 1, Shown("\"layer_tile_get_sprite\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_get_xscale", 1, Shown("\"layer_tile_get_xscale\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_get_yscale", 1, Shown("\"layer_tile_get_yscale\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_get_blend", 1, Shown("\"layer_tile_get_blend\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_get_alpha", 1, Shown("\"layer_tile_get_alpha\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_get_x", 1, Shown("\"layer_tile_get_x\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_get_y", 1, Shown("\"layer_tile_get_y\"() - wrong number of arguments"), Real(-1)},
    {"layer_tile_get_region", 1, Shown("layer_tile_get_region() - wrong number of arguments"), Real(-1)},
    {"layer_tile_get_visible", 1, Shown("\"layer_tile_get_visible\"() - wrong number of arguments"), Real(-1)},
    // The switches' text holds a form feed ("\f" in "true\false"), as the game sees it.
    {"gpu_set_blendenable", 1,
     Reported("gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)"), Real(-1)},
    {"gpu_set_ztestenable", 1,
     Reported("gpu_set_ztestenable() - wrong number of parameters (takes a single true\false parameter)"), Real(-1)},
    {"gpu_set_zfunc", 1, Reported("gpu_set_zfunc() - should be passed a single parameter"), Real(-1)},
    {"gpu_set_cullmode", 1, Reported("gpu_set_cullmode() - should be passed a single parameter"), Real(-1)},
    {"gpu_set_blendmode", 1, Reported("gpu_set_blendmode() - should be passed a single parameter"), Real(-1)},
    {"gpu_set_alphatestenable", 1,
     Reported("gpu_set_alphatestenable() - wrong number of parameters (takes a single true\false parameter)"), Real(-1)},
    {"gpu_set_alphatestref", 1, Silent(), Real(-1)},
    {"gpu_set_alphatestfunc", 1, Reported("gpu_set_alphatestfunc() - should be passed a single parameter"), Real(-1)},
    {"gpu_set_texfilter", 1, Reported("gpu_set_texfilter() - should be passed a single parameter"), Real(-1)},
    {"gpu_set_texfilter_ext", 2,
     Reported("gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"), Real(-1)},
    {"gpu_set_texrepeat", 1, Reported("gpu_set_texrepeat() - should be passed a single parameter"), Real(-1)},
    {"gpu_set_texrepeat_ext", 2,
     Reported("gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"), Real(-1)},
    {"gpu_set_zwriteenable", 1,
     Reported("gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)"), Real(-1)},
    {"gpu_get_blendenable", 0, Reported("gpu_get_blendenable() - shouldn't take any arguments"), Real(0)},
    {"gpu_get_ztestenable", 0, Reported("gpu_get_ztestenable() - shouldn't take any arguments"), Real(0)},
    {"gpu_get_zfunc", 0, Reported("gpu_get_zfunc() - shouldn't take any arguments"), Real(0)},
    {"gpu_get_cullmode", 0, Reported("gpu_get_cullmode() - shouldn't take any arguments"), Real(0)},
    {"gpu_get_blendmode", 0, Silent(), Real(-1)},
    {"gpu_get_blendmode_ext", 0, Silent(), Real(-1)},
    {"gpu_get_blendmode_ext_sepalpha", 0, Silent(), Real(-1)},
    {"gpu_get_blendmode_src", 0, Reported("gpu_get_blendmode_src() - shouldn't take any arguments"), Real(0)},
    {"gpu_get_blendmode_dest", 0, Reported("gpu_get_blendmode_dest() - shouldn't take any arguments"), Real(0)},
    {"gpu_get_blendmode_srcalpha", 0, Reported("gpu_get_blendmode_srcalpha() - shouldn't take any arguments"), Real(0)},
    {"gpu_get_blendmode_destalpha", 0,
     Reported("gpu_get_blendmode_destalpha() - shouldn't take any arguments"), Real(0)},
    {"gpu_get_colorwriteenable", 0, Reported("gpu_get_colorwriteenable_r() - shouldn't take any arguments"), Real(0)},
    {"gpu_get_alphatestenable", 0, Reported("gpu_get_alphatestenable() - shouldn't take any arguments"), Real(0)},
    {"gpu_get_alphatestref", 0, Reported("gpu_get_alphatestref() - shouldn't take any arguments"), Real(0)},
    {"gpu_get_alphatestfunc", 0, Reported("gpu_get_alphatestfunc() - shouldn't take any arguments"), Real(0)},
    {"gpu_get_texfilter", 0, Reported("gpu_get_texfilter() - shouldn't take any arguments"), Real(0)},
    {"gpu_get_texfilter_ext", 1,
     Reported("gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"), Real(0)},
    {"gpu_get_texrepeat", 0, Reported("gpu_get_texrepeat() - shouldn't take any arguments"), Real(0)},
    {"gpu_get_texrepeat_ext", 1,
     Reported("gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"), Real(0)},
    {"gpu_get_fog", 0, Silent(), AnArray()},
    {"gpu_get_zwriteenable", 0, Reported("gpu_get_zwriteenable() - shouldn't take any arguments"), Real(0)},
    {"gpu_set_state", 1, Reported("gpu_set_state() - wrong number of arguments - should take ds_map"), Real(-1)},
    {"draw_light_get", 1,
     Reported("draw_light_get() - wrong number of arguments - should take light index"), Untouched()},
    {"matrix_build", 9, Reported("Illegal argument count or type"), Untouched()},
    {"matrix_multiply", 2, Reported("Illegal argument count"), Untouched()},
    {"matrix_stack_set", 1, Reported("matrix_stack_set() - expects matrix"), Untouched()},
    // The cameras, registered for any number, each test theirs.
    {"camera_create", 0, Shown("camera_create() - doesn't take any arguments"), Real(-1)},
    {"camera_destroy", 1, Shown("camera_destroy() - wrong number of arguments"), Real(-1)},
    {"camera_apply", 1, Shown("camera_apply() - wrong number of arguments"), Real(-1)},
    {"camera_get_active", 0, Shown("camera_get_active() - wrong number of arguments"), Real(-1)},
    {"camera_get_default", 0, Shown("camera_get_default() - wrong number of arguments"), Real(-1)},
    {"camera_set_default", 1, Shown("camera_set_default() - wrong number of arguments"), Real(-1)},
    {"camera_set_view_mat", 2, Shown("camera_set_view_mat() - wrong number of arguments"), Real(-1)},
    {"camera_set_proj_mat", 2, Shown("camera_set_proj_mat() - wrong number of arguments"), Real(-1)},
    {"camera_set_update_script", 2, Shown("camera_set_update_script() - wrong number of arguments"), Real(-1)},
    {"camera_set_begin_script", 2, Shown("camera_set_begin_script() - wrong number of arguments"), Real(-1)},
    {"camera_set_end_script", 2, Shown("camera_set_end_script() - wrong number of arguments"), Real(-1)},
    {"camera_set_view_pos", 3, Shown("camera_set_view_pos() - wrong number of arguments"), Real(-1)},
    {"camera_set_view_size", 3, Shown("camera_set_view_size() - wrong number of arguments"), Real(-1)},
    {"camera_set_view_speed", 3, Shown("camera_set_view_speed() - wrong number of arguments"), Real(-1)},
    {"camera_set_view_border", 3, Shown("camera_set_view_border() - wrong number of arguments"), Real(-1)},
    {"camera_set_view_angle", 2, Shown("camera_set_view_angle() - wrong number of arguments"), Real(-1)},
    {"camera_set_view_target", 2, Shown("camera_set_view_target() - wrong number of arguments"), Real(-1)},
    {"camera_get_view_mat", 1, Shown("camera_get_view_mat() - wrong number of arguments"), Real(-1)},
    {"camera_get_proj_mat", 1, Shown("camera_get_proj_mat() - wrong number of arguments"), Real(-1)},
    {"camera_get_update_script", 1, Shown("camera_get_update_script() - wrong number of arguments"), Real(-1)},
    {"camera_get_begin_script", 1, Shown("camera_get_begin_script() - wrong number of arguments"), Real(-1)},
    {"camera_get_end_script", 1, Shown("camera_get_end_script() - wrong number of arguments"), Real(-1)},
    {"camera_get_view_x", 1, Shown("camera_get_view_x() - wrong number of arguments"), Real(-1)},
    {"camera_get_view_y", 1, Shown("camera_get_view_y() - wrong number of arguments"), Real(-1)},
    {"camera_get_view_width", 1, Shown("camera_get_view_width() - wrong number of arguments"), Real(-1)},
    {"camera_get_view_height", 1, Shown("camera_get_view_height() - wrong number of arguments"), Real(-1)},
    {"camera_get_view_speed_x", 1, Shown("camera_get_view_speed_x() - wrong number of arguments"), Real(-1)},
    {"camera_get_view_speed_y", 1, Shown("camera_get_view_speed_y() - wrong number of arguments"), Real(-1)},
    {"camera_get_view_border_x", 1, Shown("camera_get_view_border_x() - wrong number of arguments"), Real(-1)},
    {"camera_get_view_border_y", 1, Shown("camera_get_view_border_y() - wrong number of arguments"), Real(-1)},
    {"camera_get_view_angle", 1, Shown("camera_get_view_angle() - wrong number of arguments"), Real(-1)},
    {"camera_get_view_target", 1, Shown("camera_get_view_target() - wrong number of arguments"), Real(-1)},
};

// Adds console capture to the started runner, and clean-up for the two channels that the test
// opens.
class OwnCountDrawRegistry : public StartedRunner {
protected:
    // Undoes the set-up in reverse: the report collector goes first, then the capture, and the
    // runner itself last. It also runs when an ASSERT has left the test early, which is why this
    // is not done at the end of the test body.
    void TearDown() override {
        // The collector points at a string local to the test body, and that string is gone by the
        // time TearDown runs. Left in place, the pointer would send a later report into dead
        // memory.
        g_ErrorReportsCollected = nullptr;
        consoles_.Stop();
        // The base class's own TearDown is hidden by this override, so it has to be called by name
        // or the runner would stay up.
        StartedRunner::TearDown();
    }
    ConsoleCapture consoles_;
};

// A failed lookup or an unexpected registration ends the whole test, since nothing after it would
// make sense. Wrong messages and answers are recorded with EXPECT, so one run lists all the rows
// that differ.
TEST_F(OwnCountDrawRegistry, AWrongCountReachesTheBuiltInWhichSaysAndAnswersItsOwn) {
    // Comes first because the lookups below need the registry of a started runner.
    Start(true);
    std::string reports;
    // From here on reports are gathered in the local string, where they can be compared for each
    // call.
    g_ErrorReportsCollected = &reports;
    consoles_.Start();
    for (const OwnCount& c : kOwnCounts) {
        // Set to -1 so that it holds no usable index until the lookup succeeds; the ASSERT below
        // keeps it from being used for the array access otherwise.
        int32_t index = -1;
        ASSERT_TRUE(Function_Find(c.name, &index)) << c.name;
        const BuiltinFunctionEntry& row = g_BuiltinFunctions[index];
        // A row may be registered with its exact count or with -1, which stands for any number. A
        // different fixed count would mean that the table and the registry disagree about the
        // built-in.
        ASSERT_TRUE(row.argumentCount == c.takes || row.argumentCount == -1) << c.name;
        // Gives takes + 2 calls for each row. For layer_get_all, which takes 0, n is 1 and 2; for
        // layer_depth, which takes 2, it is 0, 1, 3 and 4.
        for (int n = 0; n <= c.takes + 2; ++n) {
            // With the right count the built-in would go on to do its real work, and neither the
            // message nor the answer of the row would apply.
            if (n == c.takes) continue;
            // Adds a line such as "layer_depth given 3" to a failure, without which the loops
            // would not show which call went wrong.
            SCOPED_TRACE(std::string(c.name) + " given " + std::to_string(n));
            // The interpreter must let the wrong count through even where the row is registered
            // with a fixed one; otherwise a game would not get the built-in's own message. The
            // call below goes ahead either way, so the built-in is still examined if this fails.
            EXPECT_TRUE(Builtin_TakesCount(row, n)) << "the interpreter refuses the count";
            // Exactly n arguments, each a real (a game's likeliest kind); none at all for no count.
            std::unique_ptr<TypedValue[]> args(n > 0 ? new TypedValue[n] : nullptr);
            // The array has exactly n elements, so a built-in that reads one argument too many
            // goes past the allocation instead of finding a harmless leftover value.
            for (int i = 0; i < n; ++i) args[i] = TypedValue_FromReal(1);
            // Undefined is the starting value that Kind::Untouched later looks for, so it must be
            // set afresh for each call.
            TypedValue result = TypedValue_Undefined();
            // The string is shared by all calls, so the previous call's report has to go before
            // the next one is compared.
            reports.clear();
            // The captured console text keeps growing over the test, so its present length is
            // noted here to mark where this call's output will begin.
            const std::string before = consoles_.Errors();
            // Calls the function straight from its registry row, without the interpreter between.
            // The two null pointers show that the count test has to come before any use of them,
            // and for n of 0 the argument pointer is null as well.
            row.function(result, nullptr, nullptr, n, args.get());
            // Cuts off what was there before the call: with 120 characters noted earlier, the text
            // from position 120 on belongs to this built-in.
            const std::string shown = consoles_.Errors().substr(before.size());
            // Each case checks the expected channel and also that the other stayed empty, so a
            // message sent both ways is caught.
            switch (c.said.via) {
                case Via::Display:
                    // The display adds its prefix and a line end. For layer_get_id the full text
                    // is "ERROR!!! :: layer_get_id() - wrong number of arguments" followed by a
                    // newline.
                    EXPECT_EQ(shown, "ERROR!!! :: " + c.said.text + "\n");
                    EXPECT_EQ(reports, "");
                    break;
                case Via::Report:
                    // A collected report has no prefix, just the text and a line end.
                    EXPECT_EQ(reports, c.said.text + "\n");
                    EXPECT_EQ(shown, "");
                    break;
                case Via::Nothing:
                    // Silence has to hold on both channels; checking one of them would miss a
                    // message that went the other way.
                    EXPECT_EQ(reports, "");
                    EXPECT_EQ(shown, "");
                    break;
            }
            // The answer is checked apart from the message, since the two vary independently:
            // gpu_get_blendmode is silent and gives -1, while gpu_get_zfunc reports and gives 0.
            switch (c.answer.kind) {
                case Kind::Real:
                    EXPECT_EQ(result.Kind(), VALUE_REAL);
                    // The real is read when the kind says there is one. Otherwise -99 takes its
                    // place, a value no row expects, so the comparison fails cleanly instead of
                    // reading a number out of another kind of value.
                    EXPECT_EQ(result.Kind() == VALUE_REAL ? result.real : -99.0, c.answer.value);
                    break;
                // Still undefined, as it was set before the call: the built-in gave its message
                // and left the result alone.
                case Kind::Untouched: EXPECT_EQ(result.Kind(), VALUE_UNDEFINED); break;
                // The kind is enough here; what the array holds is left open.
                case Kind::Array: EXPECT_EQ(result.Kind(), VALUE_ARRAY); break;
            }
            // Comes after the checks because they still look at the result. It matters most for
            // the array that gpu_get_fog gives back, which is created anew for each wrong count
            // tried.
            TypedValue_Free(result);
        }
    }
}

}  // namespace own_count_draw_registry
