// The indices of the game's assets in its data container, as the game's code names them.
#pragma once

#include <cstdint>

namespace ksl {

// Objects (OBJT).
enum Obj : int32_t {
    obj_main_init = 0,
    obj_main_control = 1,
    obj_delta_control = 3,
    obj_menu_music_control = 4,
    obj_global_click_control = 7,
    obj_mouse = 8,
    obj_black_bars_fix = 9,
    obj_ads_load = 127,
    obj_ads_banner = 128,
};

// Rooms (ROOM), in room order.
enum Room : int32_t {
    room_init = 0,
    room_menu = 1,
    room_interstitial = 2,
    room_advertise_self = 3,
    room_game = 4,
    room_gameover = 5,
    room_rules = 6,
    room_credits = 7,
    room_stats = 8,
};

// Sounds (SOND).
enum Sound : int32_t {
    snd_click_press = 20,
    snd_click_release = 21,
};

// Sprites (SPRT).
enum Sprite : int32_t {
    spr_cursor_normal = 32,
};

// Values of os_type.
constexpr double os_windows = 0, os_macosx = 1, os_android = 4, os_linux = 6;
// cr_none of window_set_cursor.
constexpr double cr_none = -1;

}  // namespace ksl
