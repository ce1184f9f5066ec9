// The rows of the game's script table, described compactly: the scripts in container order (script
// index = code id 0-175, their names shared with the data description), then every object with the
// events it handles itself, in object order.
// The handler rows follow from it, object by object, each object's events by type and then number
// (code ids 176-590); room_init's creation code is the last row (591).
#include "game/GameCode_Rows.h"

namespace game {

// name, the events it handles ("type:number", in event-list order)
const ObjectEvents kObjectEvents[kObjectCount] = {
    {"obj_main_init", "0:0 2:0 2:1 2:2"},  // 0
    {"obj_main_control", "0:0 2:0 2:1 2:2 2:3 2:4 2:5 2:6 3:0 5:1 6:56 6:57 6:58 8:0 8:76 8:77 10:84 10:86 10:88 10:90"},  // 1
    {"obj_text_buttons_parent", "0:0 2:0 3:0 6:4 6:7 6:11 8:73"},  // 2
    {"obj_delta_control", "0:0 2:0 3:1 7:4"},  // 3
    {"obj_menu_music_control", "0:0 1:0 2:0 2:1 3:0"},  // 4
    {"obj_vertical_scroll_parent", "0:0 3:0 3:2 6:4"},  // 5
    {"obj_shadows_control", "8:0"},  // 6
    {"obj_global_click_control", "0:0 3:0"},  // 7
    {"obj_mouse", "0:0 8:64"},  // 8
    {"obj_black_bars_fix", "0:0 3:1 8:64"},  // 9
    {"obj_screen_fade", "0:0 3:0 8:64"},  // 10
    {"obj_surface_control", "0:0 2:0 3:1 3:2 8:0 8:64 8:72"},  // 11
    {"obj_hud_display", "0:0 3:0 8:73"},  // 12
    {"obj_hud_bar_parent", "0:0 3:0"},  // 13
    {"obj_hud_green_bar", "0:0"},  // 14
    {"obj_hud_red_bar", "0:0"},  // 15
    {"obj_shake", "0:0 2:0 3:0"},  // 16
    {"obj_final_arrows", "0:0 2:1 3:0 8:0"},  // 17
    {"obj_audio_control", "0:0 3:0"},  // 18
    {"obj_ball_main", "0:0 1:0 2:0 2:1 2:4 3:0 8:0"},  // 19
    {"obj_ball_blue", "0:0"},  // 20
    {"obj_ball_red", "0:0"},  // 21
    {"obj_ball_creator_parent", "0:0 1:0 3:0 6:4 8:0"},  // 22
    {"obj_ball_creator_blue", "0:0"},  // 23
    {"obj_ball_creator_red", "0:0"},  // 24
    {"obj_ball_creator_fake", "3:0 8:0"},  // 25
    {"obj_ball_creator_blue_fake", "0:0"},  // 26
    {"obj_ball_creator_red_fake", "0:0"},  // 27
    {"obj_ball_blocked_parent", "0:0 3:0 8:0"},  // 28
    {"obj_ball_blocked_blue", "0:0"},  // 29
    {"obj_ball_blocked_red", "0:0"},  // 30
    {"obj_ball_blocked_fake", "3:0 8:0"},  // 31
    {"obj_ball_blocked_blue_fake", "0:0"},  // 32
    {"obj_ball_blocked_red_fake", "0:0"},  // 33
    {"obj_endmove_flash_parent", "0:0 2:0 3:0 8:0"},  // 34
    {"obj_endmove_flash_green", ""},  // 35
    {"obj_endmove_flash_red", ""},  // 36
    {"obj_look_opponent", "0:0 2:0 3:0 8:0"},  // 37
    {"obj_ball_flare", "0:0 3:0"},  // 38
    {"obj_ball_selector", "0:0 2:2 3:0 5:32 5:37 5:39 5:40 5:65 5:68 5:83 8:0 10:37 10:39 10:65 10:68"},  // 39
    {"obj_player_parent", "0:0 2:1 3:0 8:0"},  // 40
    {"obj_player_green", "0:0"},  // 41
    {"obj_player_red", "0:0"},  // 42
    {"obj_standard_tile", "1:0"},  // 43
    {"obj_arrow", "0:0 1:0 2:0 2:2 2:3 3:0 8:0"},  // 44
    {"obj_arrow_black", "0:0 1:0 2:0 2:1 3:0 8:0"},  // 45
    {"obj_arrow_black_remains", "0:0"},  // 46
    {"obj_block", "0:0 1:0 2:0 8:0"},  // 47
    {"obj_top_metal_block", "0:0 1:0 3:0 8:0"},  // 48
    {"obj_powerbonus", "0:0 1:0 3:0 8:0"},  // 49
    {"obj_bonus", "0:0 1:0 3:0 8:0"},  // 50
    {"obj_bonus_1", "0:0"},  // 51
    {"obj_bonus_2", "0:0"},  // 52
    {"obj_bonus_3", "0:0"},  // 53
    {"obj_bonus_4", "0:0"},  // 54
    {"obj_bonus_5", "0:0"},  // 55
    {"obj_teleport", "0:0 2:0 2:1 3:0 8:0"},  // 56
    {"obj_teleport_rot_part_emitter", "0:0 3:0"},  // 57
    {"obj_dark_cells", "0:0 8:0"},  // 58
    {"obj_grill_cell", "0:0 2:0 8:0"},  // 59
    {"obj_ghost_arrow_left", ""},  // 60
    {"obj_flag_pink_arrow", ""},  // 61
    {"obj_ghost_arrow_right", ""},  // 62
    {"obj_ghost_arrow_black_left", ""},  // 63
    {"obj_ghost_arrow_black_right", ""},  // 64
    {"obj_bridge_ghost", ""},  // 65
    {"obj_ghost_bonus", "0:0"},  // 66
    {"obj_ghost_powerbonus", ""},  // 67
    {"obj_lighten_cell_parent", "0:0 3:0 8:0"},  // 68
    {"obj_lighten_cell_red", "0:0"},  // 69
    {"obj_lighten_cell_blue", "0:0"},  // 70
    {"obj_menu_control", "0:0 3:0 8:0"},  // 71
    {"obj_menu_graphics", "0:0 3:0 8:0"},  // 72
    {"obj_menu_btn_game_quick", "0:0 2:0"},  // 73
    {"obj_menu_btn_game_tournament", "0:0 2:0"},  // 74
    {"obj_menu_btn_game_start", "0:0 2:0 2:1"},  // 75
    {"obj_menu_btn_game_mode", "0:0 2:0"},  // 76
    {"obj_menu_btn_game_balls_qty", "0:0 2:0"},  // 77
    {"obj_menu_btn_game_opponent", "0:0 2:0"},  // 78
    {"obj_menu_btn_back_game_options", "0:0 2:0 9:8 9:27"},  // 79
    {"obj_menu_btn_settings", "0:0 2:0"},  // 80
    {"obj_menu_btn_set_sound", "0:0 2:0"},  // 81
    {"obj_menu_btn_set_fullscreen", "0:0 2:0"},  // 82
    {"obj_menu_btn_set_lang", "0:0 2:0"},  // 83
    {"obj_menu_btn_set_music", "0:0 2:0"},  // 84
    {"obj_menu_btn_set_touch", "0:0 2:0"},  // 85
    {"obj_menu_btn_back_save_settings", "0:0 2:0 9:8 9:27"},  // 86
    {"obj_menu_btn_rules", "0:0 2:0"},  // 87
    {"obj_menu_btn_credits", "0:0 2:0"},  // 88
    {"obj_menu_btn_statistics", "0:0 2:0"},  // 89
    {"obj_menu_btn_exit", "0:0 2:0 9:8 9:27"},  // 90
    {"obj_menu_btn_exit_yes", "0:0 2:0"},  // 91
    {"obj_menu_btn_exit_no", "0:0 2:0 9:8 9:27"},  // 92
    {"obj_pause_menu", "0:0 2:0 8:0 8:76 9:8 9:27"},  // 93
    {"obj_pause_btn_play", "0:0 2:0 3:0"},  // 94
    {"obj_pause_btn_options", "0:0 2:0 3:0"},  // 95
    {"obj_pause_btn_opt_sound", "0:0 2:0 3:0"},  // 96
    {"obj_pause_btn_opt_music", "0:0 2:0 3:0"},  // 97
    {"obj_pause_btn_set_fullscreen", "0:0 2:0 3:0"},  // 98
    {"obj_pause_btn_opt_touch", "0:0 2:0 3:0"},  // 99
    {"obj_pause_btn_opt_back_save_settings", "0:0 2:0 3:0"},  // 100
    {"obj_pause_btn_restart", "0:0 2:0 3:0"},  // 101
    {"obj_pause_btn_exit", "0:0 2:0 3:0"},  // 102
    {"obj_touch_parent", "0:0 2:0 2:1 3:0 8:0"},  // 103
    {"obj_touch_left", "0:0 3:0 9:37 9:65 10:37 10:65"},  // 104
    {"obj_touch_right", "0:0 9:39 9:68 10:39 10:68"},  // 105
    {"obj_touch_down", "0:0 9:32 9:40 9:83 10:32 10:40 10:83"},  // 106
    {"obj_instant_points", "0:0 2:0 3:0 8:0"},  // 107
    {"obj_instant_power", "0:0 2:0 3:0 8:0"},  // 108
    {"obj_rules_control", "0:0 1:0 3:0 8:0 8:73"},  // 109
    {"obj_rules_btn_back", "0:0 2:0 9:8 9:27"},  // 110
    {"obj_credits_control", "0:0 8:0"},  // 111
    {"obj_stats_control", "0:0 3:0 8:0"},  // 112
    {"x_obj_btn_stats_mode_ball_qty", "0:0 2:0 3:0 8:73"},  // 113
    {"x_obj_btn_stats_mode_length", "0:0 2:0 3:0"},  // 114
    {"obj_btn_stats_mode_difficulty", "0:0 2:0"},  // 115
    {"obj_btn_stats_back", "0:0 2:0 9:8 9:27"},  // 116
    {"obj_btn_stats_reset", "0:0 2:0"},  // 117
    {"obj_btn_stats_reset_yes", "0:0 2:0"},  // 118
    {"obj_btn_stats_reset_no", "0:0 2:0 9:8 9:27"},  // 119
    {"obj_win_rotating_particle_emitter", "0:0 1:0 2:0 2:1 2:2 3:0 7:5 8:73"},  // 120
    {"obj_particle_explode", "0:0 1:0 2:0 2:1 3:0"},  // 121
    {"obj_powerspinner_rotating_particle_emitter", "0:0 1:0 2:0 2:1 2:2 3:0 7:5"},  // 122
    {"obj_game_buttons_parent", "0:0 2:0 3:0 6:4 6:7 6:11 8:0"},  // 123
    {"obj_game_button_menu", "0:0 2:0"},  // 124
    {"obj_game_button_power", "0:0 2:0 3:1"},  // 125
    {"obj_game_button_look", "0:0 3:1 6:0"},  // 126
    {"obj_ads_load", "0:0"},  // 127
    {"obj_ads_banner", "0:0 3:0"},  // 128
    {"obj_room_interstitial_control", "0:0 2:0 2:1 2:2 3:0 8:0"},  // 129
    {"obj_ads_show_ingame", "0:0 2:0 2:1"},  // 130
    {"obj_intro_conrol", "0:0 2:0 2:1 2:2 3:0 8:0 9:27"},  // 131
    {"obj_googleplay_link", "0:0 2:0 3:0 6:4 8:0"},  // 132
    {"obj_gameover_control", "0:0 2:0 3:0 8:0"},  // 133
    {"obj_gameover_btn_play_again", "0:0 2:0"},  // 134
    {"obj_gameover_btn_to_menu", "0:0 2:0 9:8 9:27"},  // 135
};

}  // namespace game
