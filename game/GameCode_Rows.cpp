// The rows of the game's script table, described compactly: the scripts in container order (script
// index = code id 0-175), then every object with the events it handles itself, in object order.
// The handler rows follow from it, object by object, each object's events by type and then number
// (code ids 176-590); room_init's creation code is the last row (591).
#include "game/GameCode_Rows.h"

namespace game {

const char* const kScriptNames[kScriptCount] = {
    "script_config_colors",  // 0
    "script_set_language",  // 1
    "script_init_vars",  // 2
    "script_room_init_creation",  // 3
    "script_ad_dependant_position_vars",  // 4
    "script_check_row",  // 5
    "script_check_column",  // 6
    "script_ai_check_row",  // 7
    "script_get_row_y",  // 8
    "script_get_column_x",  // 9
    "script_game_leave_clean",  // 10
    "script_reset_vars",  // 11
    "script_deactivate_non_player_balls",  // 12
    "script_deactivate_both_player_balls",  // 13
    "script_creator_flare_red",  // 14
    "script_creator_flare_green",  // 15
    "script_destroy_objects",  // 16
    "script_main_control",  // 17
    "script_check_collision_with_trans_objects",  // 18
    "script_create_points",  // 19
    "script_create_light_cell_side",  // 20
    "script_create_light_cell_down",  // 21
    "script_powerbonus_reset_green",  // 22
    "script_powerbonus_reset_red",  // 23
    "script_check_if_cell_empty",  // 24
    "script_check_column_for_object",  // 25
    "script_gamespace_unblocked",  // 26
    "script_define_shadow_tile_sprite",  // 27
    "script_deploy_ball_creators",  // 28
    "script_deploy_half_game_top_blocks",  // 29
    "script_change_half_game_creator_positions",  // 30
    "script_deploy_arrows_figure",  // 31
    "script_deploy_arrows_figure_small",  // 32
    "script_deploy_arrows_figure_small_at_bottom",  // 33
    "script_deploy_arrows_pattern",  // 34
    "script_deploy_arrows_ext_pattern",  // 35
    "script_deploy_arrows",  // 36
    "script_deploy_arrows_ext",  // 37
    "script_deploy_gray_blocks_ext",  // 38
    "script_deploy_gray_blocks",  // 39
    "script_deploy_power_on_cells",  // 40
    "script_remove_gray_blocks",  // 41
    "script_convert_balls_to_bonuses",  // 42
    "script_deploy_teleport_ext",  // 43
    "script_deploy_teleport",  // 44
    "script_deploy_bonuses_ext",  // 45
    "script_deploy_bonuses",  // 46
    "script_deploy_objects",  // 47
    "script_deploy_objects_ext",  // 48
    "script_arrows_to_pink_ext",  // 49
    "script_arrows_to_pink",  // 50
    "script_change_random_arrow_directions",  // 51
    "script_deploy_black_arrows_pattern",  // 52
    "script_deploy_black_arrows",  // 53
    "script_choose_ball_creator",  // 54
    "script_kb_selector_move",  // 55
    "script_activate_ball_creator_key",  // 56
    "script_controller_left",  // 57
    "script_controller_right",  // 58
    "script_controller_down",  // 59
    "script_ball_creator_activate",  // 60
    "script_show_touch_controls",  // 61
    "script_hide_touch_controls",  // 62
    "script_place_touch_buttons",  // 63
    "script_destroy_touch_buttons",  // 64
    "script_touch_switch_off",  // 65
    "script_touch_mouse_press",  // 66
    "script_touch_mouse_release",  // 67
    "script_selector_walk_after_kb",  // 68
    "script_player_go_to_base",  // 69
    "script_show_green_player",  // 70
    "script_show_red_player",  // 71
    "script_show_both_players",  // 72
    "script_show_none_players",  // 73
    "script_selector_swap_sprites",  // 74
    "script_player_smooth_head_movement",  // 75
    "script_player_smooth_head_movement2",  // 76
    "script_player_stream_powerball_particles",  // 77
    "script_cpu_ai_init",  // 78
    "script_cpu_ai",  // 79
    "script_cpu_ai_finish",  // 80
    "script_cpu_ball_select",  // 81
    "script_cpu_powerbonus_activate",  // 82
    "script_ai_ghosts_create",  // 83
    "script_ai_ghosts_destroy",  // 84
    "script_cpu_ai_logic",  // 85
    "script_part_ball_winner_create_object",  // 86
    "script_part_ball_winner_create",  // 87
    "script_part_ball_winner_set_color",  // 88
    "script_part_ball_winner_stream",  // 89
    "script_part_ball_winner_destroy",  // 90
    "script_part_ball_winner_cleaner",  // 91
    "script_particle_explode_config_colors",  // 92
    "script_particle_explode_create",  // 93
    "script_particle_explode_set_color",  // 94
    "script_particle_explode_set_shape",  // 95
    "script_particle_explode_config_delta",  // 96
    "script_particle_explode_destroy",  // 97
    "script_particle_explode_cleaner",  // 98
    "script_particle_explode_destroy_objects",  // 99
    "script_part_teleport_create",  // 100
    "script_part_teleport_config_delta",  // 101
    "script_part_teleport_stream",  // 102
    "script_part_teleport_cleaner",  // 103
    "script_part_power_spinner_place",  // 104
    "script_part_power_spinner_create",  // 105
    "script_part_power_spinner_stream",  // 106
    "script_part_power_spinner_destroy",  // 107
    "script_part_power_spinner_cleaner",  // 108
    "script_part_powerball_create",  // 109
    "script_part_powerball_config_delta",  // 110
    "script_part_powerball_stream_green",  // 111
    "script_part_powerball_stream_red",  // 112
    "script_part_powerball_stream_green_xy",  // 113
    "script_part_powerball_stream_red_xy",  // 114
    "script_part_powerball_cleaner",  // 115
    "script_part_power_bar_stream_green_xy",  // 116
    "script_part_power_bar_stream_red_xy",  // 117
    "script_part_megapower_create",  // 118
    "script_part_megapower_bonus_tile_config_delta",  // 119
    "script_part_megapower_flare_intro_config_delta",  // 120
    "script_part_megapower_collector_config_delta",  // 121
    "script_part_megapower_square_stream",  // 122
    "script_part_megapower_square_stream_xy",  // 123
    "script_part_megapower_large_stream_xy",  // 124
    "script_part_megapower_collector_burst",  // 125
    "script_part_running_create",  // 126
    "script_part_running_config_delta",  // 127
    "script_part_running_stream",  // 128
    "script_ball_creates_particle",  // 129
    "script_ball_creates_particle_win",  // 130
    "script_particles_clean_screen",  // 131
    "script_particles_delete",  // 132
    "script_snd_play_impact",  // 133
    "script_music_start",  // 134
    "script_sound_play_music",  // 135
    "script_stop_all_sounds",  // 136
    "script_create_title",  // 137
    "script_create_delay",  // 138
    "script_create_title_anykey",  // 139
    "script_create_title_gameover",  // 140
    "script_pause_button",  // 141
    "script_pause_on",  // 142
    "script_pause_off",  // 143
    "script_pause_place_menu_buttons",  // 144
    "script_pause_place_options_buttons",  // 145
    "script_pause_selfdestroy",  // 146
    "script_pause_options_selfdestroy",  // 147
    "script_set_pause_title_figure",  // 148
    "draw_text_transformed_color_border",  // 149
    "draw_text_ext_transformed_color_border",  // 150
    "draw_text_ext_transformed_color_border2",  // 151
    "draw_text_transformed_outline",  // 152
    "draw_text_transformed_outline2",  // 153
    "draw_text_outline_ext",  // 154
    "script_dateformat_ddmtyy",  // 155
    "script_stats_scoreformat",  // 156
    "script_draw_title_bar_create",  // 157
    "script_draw_title_bar_draw",  // 158
    "script_draw_hud_title_bar",  // 159
    "draw_surface_blur",  // 160
    "draw_sprite_blur",  // 161
    "script_sprite_desaturate",  // 162
    "script_banner_show",  // 163
    "script_banner_hide",  // 164
    "script_main_menu_coordinates",  // 165
    "script_bg_surface_create",  // 166
    "script_free_game_surfaces",  // 167
    "script_load_settings",  // 168
    "script_save_settings",  // 169
    "script_save_game_options",  // 170
    "DOC_SOUNDS",  // 171
    "script_statistics_update",  // 172
    "script_statistics_reset",  // 173
    "script_statistics_read",  // 174
    "script_statistics_update_display",  // 175
};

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
