// The game's objects at the indices the compiled code uses.
//
// Choices recorded here (where the game's own description leaves a value open):
// - the indices of the service objects (0, 3, 7-10, 18), the ball and flash parents (22, 25, 28,
//   31, 34), the effect objects (35-39, 107, 108) and the advertising objects (127-130). Dispatch
//   lists are built in ascending object index, so these indices also set the order in which
//   different objects' handlers of one event run: obj_delta_control (3) begins every step first but
//   for obj_main_init;
// - obj_main_control is visible (it never shows its sprite: it has a Draw handler of its own);
// - obj_flag_pink_arrow has depth 0;
// - the two placeholder objects 113 and 114, which no room places and no code creates, mask with
//   spr_text_mask at depth 0 and carry seven empty handlers (113: Create, Alarm 0, Step, Draw end;
//   114: Create, Alarm 0, Step). They keep the handler code ids at 176-590 and room_init's creation
//   code at 591;
// - no object uses physics; objects are solid only where the board needs it (43-45, 47, 48).
//
// A child defines only the events it handles itself; the others come from its parent by lookup.
#include "gamedata/swapem/SwapemTables.h"

namespace swapem {

// Position in this list is the object index, so inserting, removing or moving a row renumbers the
// objects after it. The events column also fixes the handler code ids, counted from 176 down the
// table: obj_main_init has four events and takes 176-179, obj_main_control has twenty and takes
// 180-199, and obj_text_buttons_parent starts at 200. CodeRows checks the total of 415 events but
// not which object owns them. Moving an event from one object to another therefore passes the
// check and still shifts the ids of the handlers in between.
const std::vector<ObjectRow>& Objects() {
    // name, parent, sprite, mask, depth, persistent, solid, events
    static const std::vector<ObjectRow> rows = {
    {"obj_main_init", "", "", "", 0, false, false, "0:0 2:0 2:1 2:2"},  // 0
    {"obj_main_control", "", "spr_tile_mask", "spr_tile_mask", 800000, false, false, "0:0 2:0 2:1 2:2 2:3 2:4 2:5 2:6 3:0 5:1 6:56 6:57 6:58 8:0 8:76 8:77 10:84 10:86 10:88 10:90"},  // 1
    {"obj_text_buttons_parent", "", "spr_text_mask", "", 0, false, false, "0:0 2:0 3:0 6:4 6:7 6:11 8:73"},  // 2
    {"obj_delta_control", "", "", "", 0, true, false, "0:0 2:0 3:1 7:4"},  // 3
    {"obj_menu_music_control", "", "", "", 0, true, false, "0:0 1:0 2:0 2:1 3:0"},  // 4
    {"obj_vertical_scroll_parent", "", "", "", 0, false, false, "0:0 3:0 3:2 6:4"},  // 5
    {"obj_shadows_control", "", "", "", 900, false, false, "8:0"},  // 6
    {"obj_global_click_control", "", "", "", 0, true, false, "0:0 3:0"},  // 7
    {"obj_mouse", "", "", "", -999000, true, false, "0:0 8:64"},  // 8
    {"obj_black_bars_fix", "", "", "", 0, true, false, "0:0 3:1 8:64"},  // 9
    {"obj_screen_fade", "", "", "", 0, false, false, "0:0 3:0 8:64"},  // 10
    {"obj_surface_control", "", "", "", -30000, false, false, "0:0 2:0 3:1 3:2 8:0 8:64 8:72"},  // 11
    {"obj_hud_display", "", "", "", -30000, false, false, "0:0 3:0 8:73"},  // 12
    {"obj_hud_bar_parent", "", "", "", 0, false, false, "0:0 3:0"},  // 13
    {"obj_hud_green_bar", "obj_hud_bar_parent", "", "", -40000, false, false, "0:0"},  // 14
    {"obj_hud_red_bar", "obj_hud_bar_parent", "", "", -40000, false, false, "0:0"},  // 15
    {"obj_shake", "", "", "", 0, false, false, "0:0 2:0 3:0"},  // 16
    {"obj_final_arrows", "", "", "", 999999, false, false, "0:0 2:1 3:0 8:0"},  // 17
    {"obj_audio_control", "", "", "", 0, false, false, "0:0 3:0"},  // 18
    {"obj_ball_main", "", "", "", 0, false, false, "0:0 1:0 2:0 2:1 2:4 3:0 8:0"},  // 19
    {"obj_ball_blue", "obj_ball_main", "spr_ball_blue", "", -20000, false, false, "0:0"},  // 20
    {"obj_ball_red", "obj_ball_main", "spr_ball_red", "", -20000, false, false, "0:0"},  // 21
    {"obj_ball_creator_parent", "", "", "", 0, false, false, "0:0 1:0 3:0 6:4 8:0"},  // 22
    {"obj_ball_creator_blue", "obj_ball_creator_parent", "spr_ball_blue", "", 0, false, false, "0:0"},  // 23
    {"obj_ball_creator_red", "obj_ball_creator_parent", "spr_ball_red", "", 0, false, false, "0:0"},  // 24
    {"obj_ball_creator_fake", "", "", "", 0, false, false, "3:0 8:0"},  // 25
    {"obj_ball_creator_blue_fake", "obj_ball_creator_fake", "spr_ball_blue", "", 0, false, false, "0:0"},  // 26
    {"obj_ball_creator_red_fake", "obj_ball_creator_fake", "spr_ball_red", "", 0, false, false, "0:0"},  // 27
    {"obj_ball_blocked_parent", "", "", "", -10000, false, false, "0:0 3:0 8:0"},  // 28
    {"obj_ball_blocked_blue", "obj_ball_blocked_parent", "spr_ball_blue", "", 0, false, false, "0:0"},  // 29
    {"obj_ball_blocked_red", "obj_ball_blocked_parent", "spr_ball_red", "", 0, false, false, "0:0"},  // 30
    {"obj_ball_blocked_fake", "", "", "", 0, false, false, "3:0 8:0"},  // 31
    {"obj_ball_blocked_blue_fake", "obj_ball_blocked_fake", "spr_ball_blue", "", 0, false, false, "0:0"},  // 32
    {"obj_ball_blocked_red_fake", "obj_ball_blocked_fake", "spr_ball_red", "", 0, false, false, "0:0"},  // 33
    {"obj_endmove_flash_parent", "", "", "", 0, false, false, "0:0 2:0 3:0 8:0"},  // 34
    {"obj_endmove_flash_green", "obj_endmove_flash_parent", "spr_ball_blue_winner", "", -100, false, false, ""},  // 35
    {"obj_endmove_flash_red", "obj_endmove_flash_parent", "spr_ball_red_winner", "", -100, false, false, ""},  // 36
    {"obj_look_opponent", "", "", "", 100, false, false, "0:0 2:0 3:0 8:0"},  // 37
    {"obj_ball_flare", "", "", "", 0, false, false, "0:0 3:0"},  // 38
    {"obj_ball_selector", "", "", "", -15000, false, false, "0:0 2:2 3:0 5:32 5:37 5:39 5:40 5:65 5:68 5:83 8:0 10:37 10:39 10:65 10:68"},  // 39
    {"obj_player_parent", "", "", "", -70000, false, false, "0:0 2:1 3:0 8:0"},  // 40
    {"obj_player_green", "obj_player_parent", "", "", -70000, false, false, "0:0"},  // 41
    {"obj_player_red", "obj_player_parent", "", "", 0, false, false, "0:0"},  // 42
    {"obj_standard_tile", "", "", "", 0, false, true, "1:0"},  // 43
    {"obj_arrow", "obj_standard_tile", "spr_arrow_box", "", 0, false, true, "0:0 1:0 2:0 2:2 2:3 3:0 8:0"},  // 44
    {"obj_arrow_black", "obj_standard_tile", "spr_arrow_box_black", "", 0, false, true, "0:0 1:0 2:0 2:1 3:0 8:0"},  // 45
    {"obj_arrow_black_remains", "", "", "", 0, false, false, "0:0"},  // 46
    {"obj_block", "obj_standard_tile", "spr_block", "", 0, false, true, "0:0 1:0 2:0 8:0"},  // 47
    {"obj_top_metal_block", "obj_standard_tile", "spr_metal_block", "", 0, false, true, "0:0 1:0 3:0 8:0"},  // 48
    {"obj_powerbonus", "", "", "spr_tile_mask", -4, false, false, "0:0 1:0 3:0 8:0"},  // 49
    {"obj_bonus", "obj_standard_tile", "spr_bonus_50", "", 0, false, false, "0:0 1:0 3:0 8:0"},  // 50
    {"obj_bonus_1", "obj_bonus", "spr_bonus_10", "", 0, false, false, "0:0"},  // 51
    {"obj_bonus_2", "obj_bonus", "spr_bonus_20", "", 0, false, false, "0:0"},  // 52
    {"obj_bonus_3", "obj_bonus", "spr_bonus_30", "", 0, false, false, "0:0"},  // 53
    {"obj_bonus_4", "obj_bonus", "spr_bonus_40", "", 0, false, false, "0:0"},  // 54
    {"obj_bonus_5", "obj_bonus", "spr_bonus_50", "", 0, false, false, "0:0"},  // 55
    {"obj_teleport", "", "", "spr_tile_mask", -50, false, false, "0:0 2:0 2:1 3:0 8:0"},  // 56
    {"obj_teleport_rot_part_emitter", "", "", "", -55, false, false, "0:0 3:0"},  // 57
    {"obj_dark_cells", "", "", "", 100, false, false, "0:0 8:0"},  // 58
    {"obj_grill_cell", "", "spr_grill_cell", "", 1000, false, false, "0:0 2:0 8:0"},  // 59
    {"obj_ghost_arrow_left", "", "", "spr_tile_mask", -99, false, false, ""},  // 60
    {"obj_flag_pink_arrow", "", "", "spr_tile_mask", 0, false, false, ""},  // 61
    {"obj_ghost_arrow_right", "", "", "spr_tile_mask", -99, false, false, ""},  // 62
    {"obj_ghost_arrow_black_left", "", "", "spr_tile_mask", -99, false, false, ""},  // 63
    {"obj_ghost_arrow_black_right", "", "", "spr_tile_mask", -99, false, false, ""},  // 64
    {"obj_bridge_ghost", "", "", "spr_tile_mask", -999999, false, false, ""},  // 65
    {"obj_ghost_bonus", "", "", "spr_tile_mask", -99, false, false, "0:0"},  // 66
    {"obj_ghost_powerbonus", "", "", "spr_tile_mask", -99, false, false, ""},  // 67
    {"obj_lighten_cell_parent", "", "", "", 0, false, false, "0:0 3:0 8:0"},  // 68
    {"obj_lighten_cell_red", "obj_lighten_cell_parent", "", "", -5, false, false, "0:0"},  // 69
    {"obj_lighten_cell_blue", "obj_lighten_cell_parent", "", "", -5, false, false, "0:0"},  // 70
    {"obj_menu_control", "", "", "spr_text_mask", 0, false, false, "0:0 3:0 8:0"},  // 71
    {"obj_menu_graphics", "", "", "", 0, false, false, "0:0 3:0 8:0"},  // 72
    {"obj_menu_btn_game_quick", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 73
    {"obj_menu_btn_game_tournament", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 74
    {"obj_menu_btn_game_start", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0 2:1"},  // 75
    {"obj_menu_btn_game_mode", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 76
    {"obj_menu_btn_game_balls_qty", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 77
    {"obj_menu_btn_game_opponent", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 78
    {"obj_menu_btn_back_game_options", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0 9:8 9:27"},  // 79
    {"obj_menu_btn_settings", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 80
    {"obj_menu_btn_set_sound", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 81
    {"obj_menu_btn_set_fullscreen", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 82
    {"obj_menu_btn_set_lang", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 83
    {"obj_menu_btn_set_music", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 84
    {"obj_menu_btn_set_touch", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 85
    {"obj_menu_btn_back_save_settings", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0 9:8 9:27"},  // 86
    {"obj_menu_btn_rules", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 87
    {"obj_menu_btn_credits", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 88
    {"obj_menu_btn_statistics", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 89
    {"obj_menu_btn_exit", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0 9:8 9:27"},  // 90
    {"obj_menu_btn_exit_yes", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 91
    {"obj_menu_btn_exit_no", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0 9:8 9:27"},  // 92
    {"obj_pause_menu", "", "", "", -195000, false, false, "0:0 2:0 8:0 8:76 9:8 9:27"},  // 93
    {"obj_pause_btn_play", "obj_text_buttons_parent", "", "spr_text_mask", -96000, false, false, "0:0 2:0 3:0"},  // 94
    {"obj_pause_btn_options", "obj_text_buttons_parent", "", "spr_text_mask", -96000, false, false, "0:0 2:0 3:0"},  // 95
    {"obj_pause_btn_opt_sound", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0 3:0"},  // 96
    {"obj_pause_btn_opt_music", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0 3:0"},  // 97
    {"obj_pause_btn_set_fullscreen", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0 3:0"},  // 98
    {"obj_pause_btn_opt_touch", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0 3:0"},  // 99
    {"obj_pause_btn_opt_back_save_settings", "obj_text_buttons_parent", "", "spr_text_mask", -96000, false, false, "0:0 2:0 3:0"},  // 100
    {"obj_pause_btn_restart", "obj_text_buttons_parent", "", "spr_text_mask", -96000, false, false, "0:0 2:0 3:0"},  // 101
    {"obj_pause_btn_exit", "obj_text_buttons_parent", "", "spr_text_mask", -96000, false, false, "0:0 2:0 3:0"},  // 102
    {"obj_touch_parent", "", "", "", 0, false, false, "0:0 2:0 2:1 3:0 8:0"},  // 103
    {"obj_touch_left", "obj_touch_parent", "", "spr_touch_left", -100000, false, false, "0:0 3:0 9:37 9:65 10:37 10:65"},  // 104
    {"obj_touch_right", "obj_touch_parent", "", "spr_touch_right", -100000, false, false, "0:0 9:39 9:68 10:39 10:68"},  // 105
    {"obj_touch_down", "obj_touch_parent", "", "spr_touch_down", -100000, false, false, "0:0 9:32 9:40 9:83 10:32 10:40 10:83"},  // 106
    {"obj_instant_points", "", "", "", -100000, false, false, "0:0 2:0 3:0 8:0"},  // 107
    {"obj_instant_power", "", "", "", -100000, false, false, "0:0 2:0 3:0 8:0"},  // 108
    {"obj_rules_control", "obj_vertical_scroll_parent", "spr_scroll_obj_mask", "", 0, false, false, "0:0 1:0 3:0 8:0 8:73"},  // 109
    {"obj_rules_btn_back", "obj_text_buttons_parent", "", "spr_text_mask", -999, false, false, "0:0 2:0 9:8 9:27"},  // 110
    {"obj_credits_control", "obj_vertical_scroll_parent", "spr_scroll_obj_mask", "", 0, false, false, "0:0 8:0"},  // 111
    {"obj_stats_control", "", "", "", 0, false, false, "0:0 3:0 8:0"},  // 112
    {"x_obj_btn_stats_mode_ball_qty", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0 3:0 8:73"},  // 113
    {"x_obj_btn_stats_mode_length", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0 3:0"},  // 114
    {"obj_btn_stats_mode_difficulty", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 115
    {"obj_btn_stats_back", "obj_text_buttons_parent", "", "spr_text_mask", -999, false, false, "0:0 2:0 9:8 9:27"},  // 116
    {"obj_btn_stats_reset", "obj_text_buttons_parent", "", "spr_text_mask", -999, false, false, "0:0 2:0"},  // 117
    {"obj_btn_stats_reset_yes", "obj_text_buttons_parent", "", "spr_text_mask", -999, false, false, "0:0 2:0"},  // 118
    {"obj_btn_stats_reset_no", "obj_text_buttons_parent", "", "spr_text_mask", -999, false, false, "0:0 2:0 9:8 9:27"},  // 119
    {"obj_win_rotating_particle_emitter", "", "", "", -155, false, false, "0:0 1:0 2:0 2:1 2:2 3:0 7:5 8:73"},  // 120
    {"obj_particle_explode", "", "", "", 0, false, false, "0:0 1:0 2:0 2:1 3:0"},  // 121
    {"obj_powerspinner_rotating_particle_emitter", "", "", "", -155, false, false, "0:0 1:0 2:0 2:1 2:2 3:0 7:5"},  // 122
    {"obj_game_buttons_parent", "", "", "", 0, false, false, "0:0 2:0 3:0 6:4 6:7 6:11 8:0"},  // 123
    {"obj_game_button_menu", "obj_game_buttons_parent", "spr_game_button_menu", "", 0, false, false, "0:0 2:0"},  // 124
    {"obj_game_button_power", "obj_game_buttons_parent", "spr_game_button_power", "", 0, false, false, "0:0 2:0 3:1"},  // 125
    {"obj_game_button_look", "obj_game_buttons_parent", "spr_game_button_look", "", 0, false, false, "0:0 3:1 6:0"},  // 126
    {"obj_ads_load", "", "", "", 0, true, false, "0:0"},  // 127
    {"obj_ads_banner", "", "", "", 0, true, false, "0:0 3:0"},  // 128
    {"obj_room_interstitial_control", "", "", "", 0, false, false, "0:0 2:0 2:1 2:2 3:0 8:0"},  // 129
    {"obj_ads_show_ingame", "", "", "", 0, false, false, "0:0 2:0 2:1"},  // 130
    {"obj_intro_conrol", "", "", "", 0, false, false, "0:0 2:0 2:1 2:2 3:0 8:0 9:27"},  // 131
    {"obj_googleplay_link", "", "spr_google_play_eng", "", 0, false, false, "0:0 2:0 3:0 6:4 8:0"},  // 132
    {"obj_gameover_control", "", "", "", 0, false, false, "0:0 2:0 3:0 8:0"},  // 133
    {"obj_gameover_btn_play_again", "obj_text_buttons_parent", "", "spr_text_mask", 0, false, false, "0:0 2:0"},  // 134
    {"obj_gameover_btn_to_menu", "obj_text_buttons_parent", "", "spr_text_mask", -999, false, false, "0:0 2:0 9:8 9:27"},  // 135
    };
    // The table is a function-local static, built on the first call and shared by every later one,
    // so callers may hold the reference for the rest of the run without copying. Handler numbering
    // ends with the last row: its events 0:0, 2:0, 9:8 and 9:27 take code ids 587, 588, 589 and
    // 590, right below room_init's creation code at 591. A row appended after it with an event of
    // its own would claim 591 and make CodeRows throw, while one with empty events leaves the code
    // ids as they are.
    return rows;
}

}  // namespace swapem
