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
    obj_hud_green_bar = 14,
    obj_hud_red_bar = 15,
    obj_shake = 16,
    obj_ball_main = 19,
    obj_ball_blue = 20,
    obj_ball_red = 21,
    obj_ball_creator_parent = 22,
    obj_ball_creator_blue = 23,
    obj_ball_creator_red = 24,
    obj_ball_creator_blue_fake = 26,
    obj_ball_creator_red_fake = 27,
    obj_ball_blocked_blue = 29,
    obj_ball_blocked_red = 30,
    obj_ball_blocked_blue_fake = 32,
    obj_ball_blocked_red_fake = 33,
    obj_endmove_flash_green = 35,
    obj_endmove_flash_red = 36,
    obj_standard_tile = 43,
    obj_arrow = 44,
    obj_arrow_black = 45,
    obj_arrow_black_remains = 46,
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
    obj_teleport_rot_part_emitter = 57,
    obj_grill_cell = 59,
    obj_dark_cells = 58,
    obj_flag_pink_arrow = 61,
    obj_lighten_cell_red = 69,
    obj_lighten_cell_blue = 70,
    obj_instant_power = 108,
    obj_pause_menu = 93,
    obj_pause_btn_play = 94,
    obj_pause_btn_options = 95,
    obj_pause_btn_opt_sound = 96,
    obj_pause_btn_opt_music = 97,
    obj_pause_btn_set_fullscreen = 98,
    obj_pause_btn_opt_touch = 99,
    obj_pause_btn_opt_back_save_settings = 100,
    obj_pause_btn_restart = 101,
    obj_pause_btn_exit = 102,
    obj_particle_explode = 121,
    obj_ads_load = 127,
    obj_ads_banner = 128,
    // the players, the computer opponent's ghosts, the touch buttons, the look and the flare
    // the match and what its controller creates, activates or clears
    obj_shadows_control = 6,
    obj_screen_fade = 10,
    obj_surface_control = 11,
    obj_hud_display = 12,
    obj_final_arrows = 17,
    obj_audio_control = 18,
    obj_ball_blocked_parent = 28,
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
    obj_instant_points = 107,
    obj_game_button_menu = 124,
    obj_game_button_power = 125,
    obj_game_button_look = 126,
    obj_ads_show_ingame = 130,
    // the effect objects
    obj_win_rotating_particle_emitter = 120,
    obj_powerspinner_rotating_particle_emitter = 122,
    // the HUD, the pause menu's buttons, the in-game buttons
    obj_hud_bar_parent = 13,
    obj_game_buttons_parent = 123,
    // the text buttons, the main menu and the statistics screen's buttons
    obj_text_buttons_parent = 2,
    obj_menu_control = 71,
    obj_menu_graphics = 72,
    obj_menu_btn_game_quick = 73,
    obj_menu_btn_game_tournament = 74,
    obj_menu_btn_game_start = 75,
    obj_menu_btn_game_mode = 76,
    obj_menu_btn_game_balls_qty = 77,
    obj_menu_btn_game_opponent = 78,
    obj_menu_btn_back_game_options = 79,
    obj_menu_btn_settings = 80,
    obj_menu_btn_set_sound = 81,
    obj_menu_btn_set_fullscreen = 82,
    obj_menu_btn_set_lang = 83,
    obj_menu_btn_set_music = 84,
    obj_menu_btn_set_touch = 85,
    obj_menu_btn_back_save_settings = 86,
    obj_menu_btn_rules = 87,
    obj_menu_btn_credits = 88,
    obj_menu_btn_statistics = 89,
    obj_menu_btn_exit = 90,
    obj_menu_btn_exit_yes = 91,
    obj_menu_btn_exit_no = 92,
    obj_btn_stats_mode_difficulty = 115,
    obj_btn_stats_back = 116,
    obj_btn_stats_reset = 117,
    obj_btn_stats_reset_yes = 118,
    obj_btn_stats_reset_no = 119,
    // the front-end screens' controllers and buttons
    obj_rules_control = 109,
    obj_rules_btn_back = 110,
    obj_credits_control = 111,
    obj_stats_control = 112,
    obj_intro_conrol = 131,
    obj_googleplay_link = 132,
    obj_gameover_control = 133,
    obj_gameover_btn_play_again = 134,
    obj_gameover_btn_to_menu = 135,
    // the light trail and the interstitial room's controller
    obj_lighten_cell_parent = 68,
    obj_room_interstitial_control = 129,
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
    snd_arrow = 6,
    snd_ball_stop = 8,
    snd_ball_wins = 9,
    snd_pushing = 11,
    snd_teleport = 12,
    snd_ball_to_bonus_pop = 15,
    snd_black_arrow = 16,
    snd_bonus = 10,
    snd_stone_tap = 14,
    snd_power_pickup = 18,
    snd_click_press = 20,
    snd_click_release = 21,
    snd_powerbonus = 7,
    // the music and the sounds the sound scripts stop
    snd_music_track_01 = 0,
    snd_music_track_02 = 1,
    snd_music_track_03 = 2,
    snd_music_track_04 = 3,
    snd_music_track_05 = 4,
    snd_music_menu = 5,
    snd_walking = 13,
    snd_impact = 17,
    snd_power_bar = 19,
    // the intro and the game-over screen
    snd_shutter_photo = 22,
    snd_shot_gameover = 23,
    snd_intro_whoosh = 24,
    snd_sparkle = 25,
};

// Sprites (SPRT).
enum Sprite : int32_t {
    spr_arrow = 0,
    spr_arrow_active_halo = 1,
    spr_arrow_black = 2,
    spr_arrow_black_halo = 3,
    spr_arrow_black_remains_flash = 7,
    spr_arrow_black_remains_flash2 = 8,
    spr_arrow_black_remains = 4,
    spr_ball_green_large = 5,
    spr_ball_red_large = 6,
    spr_arrow_box_active = 10,
    spr_arrow_box_pink = 12,
    spr_arrow_box_pink_active = 13,
    spr_arrow_pink_halo = 14,
    spr_ball_blue_winner = 16,
    spr_ball_red_winner = 18,
    spr_ball_shadow = 19,
    spr_block = 20,
    spr_block2 = 21,
    spr_block3 = 22,
    spr_block4 = 23,
    spr_block5 = 24,
    spr_block6 = 25,
    spr_cross = 31,
    spr_cursor_normal = 32,
    spr_grill_burning = 49,
    spr_pt_shape_disk = 82,
    spr_teleport = 98,
    spr_teleport_clouds1 = 99,
    spr_teleport_clouds2 = 100,
    spr_teleport_clouds3 = 101,
    spr_teleport_clouds4 = 102,
    spr_teleport_clouds5 = 103,
    spr_teleport_clouds6 = 104,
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
    spr_dark_cell = 35,
    spr_title_bar_corner = 110,
    spr_title_bar_segment = 111,
    // particle shapes
    spr_pt_shape_flare = 83,
    spr_pt_shape_line = 84,
    spr_pt_shape_sphere = 85,
    // the power bars and the touch buttons
    spr_progress_bar_bg = 77,
    spr_progress_bar_green = 78,
    spr_progress_bar_green_end = 79,
    spr_progress_bar_red = 80,
    spr_progress_bar_red_end = 81,
    spr_touch_down = 112,
    spr_touch_left = 113,
    spr_touch_right = 114,
    // the main menu's logo and the text buttons' mask
    spr_menu_logo_front = 55,
    spr_text_mask = 105,
    // the rules, intro and game-over screens
    spr_arrow_box = 9,
    spr_arrow_box_black = 11,
    spr_bonus_50 = 30,
    spr_curtains_bottom = 33,
    spr_curtains_top = 34,
    spr_game_button_look = 36,
    spr_game_button_menu = 37,
    spr_game_button_power = 38,
    spr_google_play_eng = 39,
    spr_google_play_rus = 40,
    spr_white_bg = 115,
    // the side arrow lights (base and lit, 1 outermost to 4 innermost), the light trail, the grill
    spr_green_arrow_01 = 41,       // to spr_green_arrow_04 = 44
    spr_green_arrow_lite_01 = 45,  // to spr_green_arrow_lite_04 = 48
    spr_red_arrow_01 = 86,         // to spr_red_arrow_04 = 89
    spr_red_arrow_lite_01 = 90,    // to spr_red_arrow_lite_04 = 93
    spr_lighten_cell_green = 51,
    spr_lighten_cell_red = 54,
    spr_grill_cell = 50,
};

// Backgrounds (BGND).
enum Background : int32_t {
    bg_game_main = 0,
    bg_menu = 1,
};

// Fonts (FONT).
enum Font : int32_t {
    font_menu = 3,
    font_hud_score = 1,
    font_progress_bar = 2,
    font_menu_large = 4,
    font_info = 6,
    font_hud_points = 0,
};

// Shaders (SHDR).
enum Shader : int32_t {
    shader_bw = 2,
    shader_bloom = 0,
};

// Colours and blend modes of the drawing built-ins.
constexpr double c_white = 16777215;
constexpr double bm_normal = 0, bm_add = 1;

// Values of os_type.
constexpr double os_windows = 0, os_macosx = 1, os_android = 4, os_linux = 6;
// cr_none of window_set_cursor.
constexpr double cr_none = -1;

}  // namespace ksl
