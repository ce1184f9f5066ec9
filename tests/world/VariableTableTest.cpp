// The built-in variable table as start-up fills it: every row in its fixed
// order (ids are positions, so compiled code depends on it), which rows can
// be assigned, and what every getter answers on an instance of a running room.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "VariableGame.h"
#include "core/Code_Constant.h"
#include "world/Variable_Access.h"
#include "world/Constant_Builtin.h"
#include "services/Services_Variables.h"

namespace {

using vargame::VariableTest;

// The 85 rows tied to an instance, with ids 0 (x) to 84 (layer). An entry's place in this list is
// the id it is expected to have, so inserting or moving a name here shifts the expected id of
// every name after it, the global and service rows included.
const std::vector<std::string> kInstanceRows = {
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed", "friction",
    "gravity", "gravity_direction", "object_index", "id", "alarm", "solid", "visible", "persistent", "depth",
    "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "sprite_index", "image_index", "image_single",
    "image_number", "sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "image_xscale",
    "image_yscale", "image_angle", "image_alpha", "image_blend", "image_speed", "mask_index", "path_index",
    "path_position", "path_positionprevious", "path_speed", "path_scale", "path_orientation", "path_endaction",
    "timeline_index", "timeline_position", "timeline_speed", "timeline_running", "timeline_loop", "async_load",
    "iap_data", "phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x",
    "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping", "phy_linear_damping",
    "phy_bullet", "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y",
    "phy_speed", "phy_dynamic", "phy_kinematic", "phy_sleeping", "phy_position_xprevious", "phy_position_yprevious",
    "phy_collision_points", "phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y",
    "display_aa", "delta_time", "webgl_enabled", "layer"};

// The 118 global rows follow directly, from argument_relative at 85 to application_surface at 202.
// Both spellings of the background colour rows have ids of their own.
const std::vector<std::string> kGlobalRows = {
    "argument_relative", "argument", "argument0", "argument1", "argument2", "argument3", "argument4", "argument5",
    "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12", "argument13",
    "argument14", "argument15", "argument_count", "debug_mode", "pointer_invalid", "pointer_null", "undefined",
    "null", "room", "room_first", "room_last", "transition_kind", "transition_steps", "score", "lives", "health",
    "game_id", "game_guid", "game_display_name", "game_project_name", "game_save_id", "working_directory",
    "temp_directory", "program_directory", "instance_count", "instance_id", "room_width", "room_height",
    "room_caption", "room_speed", "room_persistent", "background_color", "background_showcolor",
    "background_colour", "background_showcolour", "background_visible", "background_foreground",
    "background_index", "background_x", "background_y", "background_width", "background_height",
    "background_htiled", "background_vtiled", "background_xscale", "background_yscale", "background_hspeed",
    "background_vspeed", "background_blend", "background_alpha", "view_enabled", "view_current", "view_visible",
    "view_xview", "view_yview", "view_wview", "view_hview", "view_xport", "view_yport", "view_wport", "view_hport",
    "view_angle", "view_hborder", "view_vborder", "view_hspeed", "view_vspeed", "view_object", "view_surface_id",
    "view_camera", "mouse_x", "mouse_y", "mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey",
    "keyboard_lastchar", "keyboard_string", "cursor_sprite", "show_score", "show_lives", "show_health",
    "caption_score", "caption_lives", "caption_health", "fps", "fps_real", "current_time", "current_year",
    "current_month", "current_day", "current_weekday", "current_hour", "current_minute", "current_second",
    "event_type", "event_number", "event_object", "event_action", "secure_mode", "error_occurred", "error_last",
    "application_surface"};

// The platform services add their rows last, which gives them the ids 203 to 208. A row added to
// either list above would move them.
const std::vector<std::string> kServiceRows = {"os_type",    "os_device",     "os_version",
                                               "os_browser", "browser_width", "browser_height"};

// Rows a game may read but never assign.
const std::set<std::string> kReadOnly = {
    "object_index", "id", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "image_number", "sprite_width",
    "sprite_height", "sprite_xoffset", "sprite_yoffset", "path_index", "async_load", "iap_data", "phy_mass",
    "phy_inertia", "phy_com_x", "phy_com_y", "phy_speed", "phy_dynamic", "phy_kinematic", "phy_sleeping",
    "phy_position_xprevious", "phy_position_yprevious", "phy_collision_points", "phy_collision_x",
    "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y", "display_aa", "delta_time", "webgl_enabled",
    "argument_relative", "argument_count", "debug_mode", "pointer_invalid", "pointer_null", "undefined", "null",
    "room_first", "room_last", "game_id", "game_guid", "game_display_name", "game_project_name", "game_save_id",
    "working_directory", "temp_directory", "program_directory", "instance_count", "instance_id",
    "background_width", "background_height", "view_current", "mouse_x", "mouse_y", "fps", "fps_real",
    "current_time", "current_year", "current_month", "current_day", "current_weekday", "current_hour",
    "current_minute", "current_second", "event_type", "event_number", "event_object", "event_action",
    "secure_mode", "application_surface", "os_type", "os_device", "os_version", "os_browser", "browser_width",
    "browser_height"};

// Builds the expected table by joining the three lists and compares it with the registered names
// in one go, so a missing, extra or swapped row fails alike.
TEST_F(VariableTest, RowsAreRegisteredInTheirFixedOrder) {
    std::vector<std::string> expected = kInstanceRows;
    expected.insert(expected.end(), kGlobalRows.begin(), kGlobalRows.end());
    expected.insert(expected.end(), kServiceRows.begin(), kServiceRows.end());
    // The list sizes are checked against the constants first. If a list here no longer fits, the
    // test stops at once instead of reporting a long mismatch of names.
    ASSERT_EQ(kInstanceRows.size(), static_cast<size_t>(BUILTIN_INSTANCE_ROWS));
    ASSERT_EQ(kGlobalRows.size(), static_cast<size_t>(BUILTIN_GLOBAL_ROWS));
    ASSERT_EQ(g_BuiltinVariableCount, 209);
    std::vector<std::string> names;
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) names.emplace_back(BuiltinVariable_Name(i));
    EXPECT_EQ(names, expected);
    // A second start of the runner loop registers the same rows again, not twice.
    BuiltInVariables_Init();
    // The repeat keeps the start-up order, world rows before service rows. If either call appended
    // its rows again, the count would leave 209.
    Services_AddVariables();
    EXPECT_EQ(g_BuiltinVariableCount, 209);
    EXPECT_EQ(BuiltinVariable_Find("x"), 0);
    EXPECT_EQ(BuiltinVariable_Find("browser_height"), 208);
}

// Checks assignment in two ways: the settable flag of every row against kReadOnly, then a real
// assignment on a sample of instance, global and service rows.
TEST_F(VariableTest, ReadOnlyRowsRefuseAssignmentAndKeepTheirValue) {
    Start();
    CInstance* ball = Instance_Lookup(100001);
    ASSERT_NE(ball, nullptr);
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
        const std::string name = BuiltinVariable_Name(i);
        // This works in both directions. A row listed in kReadOnly must have its flag clear, and
        // one left out of it must have the flag set, so a newly added read-only row has to be
        // entered there too.
        EXPECT_EQ(g_BuiltinVariables[i].settable != 0, kReadOnly.count(name) == 0) << name;
    }
    for (const char* name : {"id", "object_index", "instance_count", "bbox_left", "room_first", "fps", "os_type"}) {
        // The old value is read first because a refusal has two parts: Set returns false, and the
        // row still reads the same afterwards.
        const double before = Get(name, ball);
        EXPECT_FALSE(Set(name, 77, ball)) << name;
        EXPECT_EQ(Get(name, ball), before) << name;
    }
}

// Named constants are no variables: a variable of the same name is a user
// variable of its own and leaves the constant's value alone.
TEST_F(VariableTest, ConstantsCannotBeAssigned) {
    Constants_RegisterBuiltIn(false);
    for (const char* name : {"c_red", "vk_left", "pi", "true", "noone"}) {
        // The constants are registered by now, and still the built-in variable table has no row
        // for them: -1 means not found. Asking for an id then yields one in the user range, clear
        // of the table's positions.
        EXPECT_EQ(BuiltinVariable_Find(name), -1) << name;
        const int32_t id = Variable_Id(name);
        EXPECT_GE(id, VARIABLE_ID_FIRST_USER) << name;
    }
    GlobalObject_Create();
    TypedValue five = TypedValue_FromReal(5);
    // The write succeeds because it goes to a global user variable that happens to be called
    // c_red. The constant is looked up by name afterwards and still answers 255, not 5.
    EXPECT_TRUE(Variable_GlobalSet(Variable_Id("c_red"), ARRAY_INDEX_NO_INDEX, &five));
    TypedValue found = TypedValue_Undefined();
    EXPECT_TRUE(Asset_GetIndex("c_red", &found));
    EXPECT_EQ(found.real, 255.0);
    EXPECT_EQ(Constant_Find("vk_left")->real, 37.0);
    // Constants and variable names are kept outside the fixture, so they are released here and do
    // not carry over into the next test.
    Constants_Free();
    Variable_FreeNames();
}

// Every row answers on an instance of a running room: numbers as reals,
// texts as strings; the physics rows answer nothing without a body.
TEST_F(VariableTest, EveryGetterAnswersOnARunningRoom) {
    Start();
    CInstance* ball = Instance_Lookup(100001);
    ASSERT_NE(ball, nullptr);
    // Rows that must answer a string. A name in neither this set nor the next is expected to be a
    // real, apart from the physics rows and the numbered arguments, which the loop treats
    // separately.
    const std::set<std::string> texts = {"game_guid", "game_display_name", "game_project_name", "game_save_id",
                                         "working_directory", "temp_directory", "program_directory", "room_caption",
                                         "keyboard_lastchar", "keyboard_string", "caption_score", "caption_lives",
                                         "caption_health", "error_last"};
    // Their kinds are neither real nor string, or depend on more than the name, so the loop passes
    // over them. The two pointers, undefined and null are checked one by one after it.
    const std::set<std::string> others = {"pointer_invalid", "pointer_null", "undefined", "null", "argument"};
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
        const std::string name = BuiltinVariable_Name(i);
        if (others.count(name) != 0) continue;
        // An unlikely starting number makes an untouched output recognisable: the physics rows
        // must return false and leave it at -12345.
        TypedValue v = TypedValue_FromReal(-12345.0);
        // Rows that are arrays, such as alarm or view_xview, are read without an index as well and
        // must still answer.
        const bool answered = Variable_GetById(ball, i, ARRAY_INDEX_NO_INDEX, &v);
        if (name.rfind("phy_", 0) == 0) {
            EXPECT_FALSE(answered) << name;
            EXPECT_EQ(v.real, -12345.0) << name;  // left as it was
        } else {
            // The argument test below needs more than eight characters before it looks at name[8].
            // So argument0 to argument15 count as named arguments, while argument_count and
            // argument_relative have an underscore there and must be reals.
            EXPECT_TRUE(answered) << name;
            // Outside a script the named arguments read undefined.
            const bool argument = name.size() > 8 && name.rfind("argument", 0) == 0 && std::isdigit(name[8]);
            EXPECT_EQ(v.Kind(), argument ? VALUE_UNDEFINED : texts.count(name) != 0 ? VALUE_STRING : VALUE_REAL)
                << name;
        }
        // Text rows leave a string in v, so it is freed in each round before a new value takes its
        // place.
        TypedValue_Free(v);
    }
    TypedValue v = Read("pointer_invalid");
    EXPECT_EQ(v.Kind(), VALUE_PTR);
    // The invalid pointer has all its bits set, which reads as -1 when taken as a signed integer.
    // That keeps it distinct from pointer_null, which is of the same kind but holds a null
    // address.
    EXPECT_EQ(reinterpret_cast<intptr_t>(v.ptr), -1);
    v = Read("pointer_null");
    EXPECT_TRUE(v.Kind() == VALUE_PTR && v.ptr == nullptr);
    // Undefined and null are two separate kinds, so neither may stand in for the other, and
    // neither is a null pointer.
    EXPECT_EQ(Read("undefined").Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Read("null").Kind(), VALUE_NULL);
}

}  // namespace
