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
    obj_ball_main = 19,
    obj_ball_creator_parent = 22,
    obj_ball_creator_blue = 23,
    obj_ball_creator_red = 24,
    obj_standard_tile = 43,
    obj_arrow = 44,
    obj_arrow_black = 45,
    obj_block = 47,
    obj_top_metal_block = 48,
    obj_powerbonus = 49,
    obj_bonus = 50,
    obj_bonus_1 = 51,
    obj_bonus_2 = 52,
    obj_bonus_3 = 53,
    obj_bonus_4 = 54,
    obj_bonus_5 = 55,
    obj_teleport = 56,
    obj_grill_cell = 59,
    obj_flag_pink_arrow = 61,
    obj_ads_load = 127,
    obj_ads_banner = 128,
    // the players, the computer opponent's ghosts, the touch buttons, the look and the flare
    obj_hud_green_bar = 14,
    obj_hud_red_bar = 15,
    obj_look_opponent = 37,
    obj_ball_flare = 38,
    obj_ball_selector = 39,
    obj_player_parent = 40,
    obj_player_green = 41,
    obj_player_red = 42,
    obj_ghost_arrow_left = 60,
    obj_ghost_arrow_right = 62,
    obj_ghost_arrow_black_left = 63,
    obj_ghost_arrow_black_right = 64,
    obj_ghost_bonus = 66,
    obj_ghost_powerbonus = 67,
    obj_touch_parent = 103,
    obj_touch_left = 104,
    obj_touch_right = 105,
    obj_touch_down = 106,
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
    snd_powerbonus = 7,
};

// Sprites (SPRT).
enum Sprite : int32_t {
    spr_arrow_active_halo = 1,
    spr_arrow_box_active = 10,
    spr_ball_blue_winner = 16,
    spr_ball_red_winner = 18,
    spr_block = 20,
    spr_block2 = 21,
    spr_block3 = 22,
    spr_block4 = 23,
    spr_block5 = 24,
    spr_block6 = 25,
    spr_cursor_normal = 32,
    spr_tile_shadow = 107,
    spr_tile_shadow_left = 108,
    spr_tile_shadow_right = 109,
    // the look at the opponent, the player figures, the selector
    spr_lighten_cell_hi = 52,
    spr_lighten_cell_opponent_hi = 53,
    spr_player_green_01 = 57,  // to spr_player_green_09 = 65, then spr_player_green_head = 66
    spr_player_red_01 = 67,    // to spr_player_red_09 = 75, then spr_player_red_head = 76
    spr_selection_blue = 95,
    spr_selection_red = 96,
    spr_selection_sector = 97,
};

// Values of os_type.
constexpr double os_windows = 0, os_macosx = 1, os_android = 4, os_linux = 6;
// cr_none of window_set_cursor.
constexpr double cr_none = -1;

}  // namespace ksl
