// The reads-only marks of the started registry: a debugger's watch expression
// may call only the marked built-ins, so a mark on one that changes or reaches
// outside the game is a fault.
#include <gtest/gtest.h>

#include <string_view>

#include "app/Builtin_Order.h"
#include "core/Function.h"

namespace {

class StartedRegistry : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Function_Clear();
        InitKSLFunctions();
    }
    static void TearDownTestSuite() { Function_Clear(); }
};

TEST_F(StartedRegistry, RepresentativeBuiltinsAreMarkedAsTheyBehave) {
    struct Case {
        const char* name;
        bool readsOnly;
    };
    const Case cases[] = {
        // New values from their arguments, type tests, the clock.
        {"abs", true},
        {"point_distance", true},
        {"string_upper", true},
        {"string_delete", true},
        {"is_string", true},
        {"make_colour_rgb", true},
        {"md5_string_utf8", true},
        {"date_current_datetime", true},
        {"get_timer", true},
        // Getters of data structures, instances and assets.
        {"ds_exists", true},
        {"ds_list_size", true},
        {"ds_map_find_value", true},
        {"ds_grid_get", true},
        {"instance_exists", true},
        {"instance_number", true},
        {"sprite_get_width", true},
        {"object_get_name", true},
        {"layer_get_id", true},
        {"asset_get_index", true},
        // Changing, creating or destroying state.
        {"ds_map_create", false},
        {"ds_map_add", false},
        {"ds_list_destroy", false},
        {"ds_map_read", false},
        {"array_set", false},
        {"instance_create_depth", false},
        {"instance_destroy", false},
        {"variable_global_set", false},
        // A name never seen before is entered in the variable names.
        {"variable_global_get", false},
        {"variable_local_exists", false},
        {"sprite_add", false},
        {"room_goto", false},
        {"json_decode", false},
        // Moves the instance to probe and puts it back.
        {"place_meeting", false},
        // The random generator moves on every draw.
        {"random", false},
        {"irandom_range", false},
        {"choose", false},
        // Reaching outside the game.
        {"file_exists", false},
        {"file_text_open_read", false},
        {"execute_shell", false},
        {"environment_get_variable", false},
        {"clipboard_get_text", false},
        {"url_open", false},
        {"network_create_socket", false},
        {"show_message", false},
        {"keyboard_check", false},
        // Sound, drawing and buffers.
        {"audio_play_sound", false},
        {"draw_text", false},
        {"buffer_read", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t id = -1;
        ASSERT_TRUE(Function_Find(c.name, &id));
        ASSERT_LT(id, Function_Count());
        EXPECT_EQ(Function_ReadsOnly(id), c.readsOnly);
    }
}

// No built-in whose name says it makes, changes or reaches out carries the
// mark; the string and date built-ins only answer new values, whatever their
// names say.
TEST_F(StartedRegistry, NoBuiltinThatChangesOrReachesOutIsMarked) {
    constexpr std::string_view kChanging[] = {"_create", "_destroy", "_delete", "_set", "_add", "_clear",
                                              "_write",  "_read",    "_free",   "_save", "_load"};
    constexpr std::string_view kReachingOut[] = {"file_",  "execute_",   "environment_", "random", "irandom",
                                                 "show_",  "draw_",      "clipboard_",   "network_", "url_",
                                                 "audio_", "buffer_",    "surface_",     "http_",  "ini_",
                                                 "steam_", "keyboard_",  "mouse_",       "gamepad_", "window_"};
    int32_t marked = 0;
    for (int32_t i = 0; i < Function_Count(); ++i) {
        if (!Function_ReadsOnly(i)) continue;
        ++marked;
        const char* text = nullptr;
        Function_GetInfo(i, &text, nullptr, nullptr, nullptr);
        const std::string_view name(text);
        SCOPED_TRACE(text);
        for (std::string_view start : kReachingOut) EXPECT_FALSE(name.starts_with(start));
        if (name.starts_with("string_") || name.starts_with("date_")) continue;
        for (std::string_view part : kChanging) EXPECT_EQ(name.find(part), std::string_view::npos);
    }
    EXPECT_GT(marked, 0);
}

}  // namespace
