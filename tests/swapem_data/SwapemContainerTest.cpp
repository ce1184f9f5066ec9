// The game's container against the plan: chunk order and counts, the object table with parents,
// sprites, masks, depths, flags and event lists, the scripts and every code id.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "SwapemFiles.h"

using namespace swapem_test;

namespace {


// Plan rows: "index name parent sprite mask depth persistent solid|type:number ...".
const char* const kObjects[] = {
    "0 obj_main_init -100 -1 -1 0 0 0|0:0 2:0 2:1 2:2",
    "1 obj_main_control -100 106 106 800000 0 0|0:0 2:0 2:1 2:2 2:3 2:4 2:5 2:6 3:0 5:1 6:56 6:57 6:58 8:0 8:76 8:77 10:84 10:86 10:88 10:90",
    "2 obj_text_buttons_parent -100 105 -1 0 0 0|0:0 2:0 3:0 6:4 6:7 6:11 8:73",
    "3 obj_delta_control -100 -1 -1 0 1 0|0:0 2:0 3:1 7:4",
    "4 obj_menu_music_control -100 -1 -1 0 1 0|0:0 1:0 2:0 2:1 3:0",
    "5 obj_vertical_scroll_parent -100 -1 -1 0 0 0|0:0 3:0 3:2 6:4",
    "6 obj_shadows_control -100 -1 -1 900 0 0|8:0",
    "7 obj_global_click_control -100 -1 -1 0 1 0|0:0 3:0",
    "8 obj_mouse -100 -1 -1 -999000 1 0|0:0 8:64",
    "9 obj_black_bars_fix -100 -1 -1 0 1 0|0:0 3:1 8:64",
    "10 obj_screen_fade -100 -1 -1 0 0 0|0:0 3:0 8:64",
    "11 obj_surface_control -100 -1 -1 -30000 0 0|0:0 2:0 3:1 3:2 8:0 8:64 8:72",
    "12 obj_hud_display -100 -1 -1 -30000 0 0|0:0 3:0 8:73",
    "13 obj_hud_bar_parent -100 -1 -1 0 0 0|0:0 3:0",
    "14 obj_hud_green_bar 13 -1 -1 -40000 0 0|0:0",
    "15 obj_hud_red_bar 13 -1 -1 -40000 0 0|0:0",
    "16 obj_shake -100 -1 -1 0 0 0|0:0 2:0 3:0",
    "17 obj_final_arrows -100 -1 -1 999999 0 0|0:0 2:1 3:0 8:0",
    "18 obj_audio_control -100 -1 -1 0 0 0|0:0 3:0",
    "19 obj_ball_main -100 -1 -1 0 0 0|0:0 1:0 2:0 2:1 2:4 3:0 8:0",
    "20 obj_ball_blue 19 15 -1 -20000 0 0|0:0",
    "21 obj_ball_red 19 17 -1 -20000 0 0|0:0",
    "22 obj_ball_creator_parent -100 -1 -1 0 0 0|0:0 1:0 3:0 6:4 8:0",
    "23 obj_ball_creator_blue 22 15 -1 0 0 0|0:0",
    "24 obj_ball_creator_red 22 17 -1 0 0 0|0:0",
    "25 obj_ball_creator_fake -100 -1 -1 0 0 0|3:0 8:0",
    "26 obj_ball_creator_blue_fake 25 15 -1 0 0 0|0:0",
    "27 obj_ball_creator_red_fake 25 17 -1 0 0 0|0:0",
    "28 obj_ball_blocked_parent -100 -1 -1 -10000 0 0|0:0 3:0 8:0",
    "29 obj_ball_blocked_blue 28 15 -1 0 0 0|0:0",
    "30 obj_ball_blocked_red 28 17 -1 0 0 0|0:0",
    "31 obj_ball_blocked_fake -100 -1 -1 0 0 0|3:0 8:0",
    "32 obj_ball_blocked_blue_fake 31 15 -1 0 0 0|0:0",
    "33 obj_ball_blocked_red_fake 31 17 -1 0 0 0|0:0",
    "34 obj_endmove_flash_parent -100 -1 -1 0 0 0|0:0 2:0 3:0 8:0",
    "35 obj_endmove_flash_green 34 16 -1 -100 0 0|",
    "36 obj_endmove_flash_red 34 18 -1 -100 0 0|",
    "37 obj_look_opponent -100 -1 -1 100 0 0|0:0 2:0 3:0 8:0",
    "38 obj_ball_flare -100 -1 -1 0 0 0|0:0 3:0",
    "39 obj_ball_selector -100 -1 -1 -15000 0 0|0:0 2:2 3:0 5:32 5:37 5:39 5:40 5:65 5:68 5:83 8:0 10:37 10:39 10:65 10:68",
    "40 obj_player_parent -100 -1 -1 -70000 0 0|0:0 2:1 3:0 8:0",
    "41 obj_player_green 40 -1 -1 -70000 0 0|0:0",
    "42 obj_player_red 40 -1 -1 0 0 0|0:0",
    "43 obj_standard_tile -100 -1 -1 0 0 1|1:0",
    "44 obj_arrow 43 9 -1 0 0 1|0:0 1:0 2:0 2:2 2:3 3:0 8:0",
    "45 obj_arrow_black 43 11 -1 0 0 1|0:0 1:0 2:0 2:1 3:0 8:0",
    "46 obj_arrow_black_remains -100 -1 -1 0 0 0|0:0",
    "47 obj_block 43 20 -1 0 0 1|0:0 1:0 2:0 8:0",
    "48 obj_top_metal_block 43 56 -1 0 0 1|0:0 1:0 3:0 8:0",
    "49 obj_powerbonus -100 -1 106 -4 0 0|0:0 1:0 3:0 8:0",
    "50 obj_bonus 43 30 -1 0 0 0|0:0 1:0 3:0 8:0",
    "51 obj_bonus_1 50 26 -1 0 0 0|0:0",
    "52 obj_bonus_2 50 27 -1 0 0 0|0:0",
    "53 obj_bonus_3 50 28 -1 0 0 0|0:0",
    "54 obj_bonus_4 50 29 -1 0 0 0|0:0",
    "55 obj_bonus_5 50 30 -1 0 0 0|0:0",
    "56 obj_teleport -100 -1 106 -50 0 0|0:0 2:0 2:1 3:0 8:0",
    "57 obj_teleport_rot_part_emitter -100 -1 -1 -55 0 0|0:0 3:0",
    "58 obj_dark_cells -100 -1 -1 100 0 0|0:0 8:0",
    "59 obj_grill_cell -100 50 -1 1000 0 0|0:0 2:0 8:0",
    "60 obj_ghost_arrow_left -100 -1 106 -99 0 0|",
    "61 obj_flag_pink_arrow -100 -1 106 0 0 0|",
    "62 obj_ghost_arrow_right -100 -1 106 -99 0 0|",
    "63 obj_ghost_arrow_black_left -100 -1 106 -99 0 0|",
    "64 obj_ghost_arrow_black_right -100 -1 106 -99 0 0|",
    "65 obj_bridge_ghost -100 -1 106 -999999 0 0|",
    "66 obj_ghost_bonus -100 -1 106 -99 0 0|0:0",
    "67 obj_ghost_powerbonus -100 -1 106 -99 0 0|",
    "68 obj_lighten_cell_parent -100 -1 -1 0 0 0|0:0 3:0 8:0",
    "69 obj_lighten_cell_red 68 -1 -1 -5 0 0|0:0",
    "70 obj_lighten_cell_blue 68 -1 -1 -5 0 0|0:0",
    "71 obj_menu_control -100 -1 105 0 0 0|0:0 3:0 8:0",
    "72 obj_menu_graphics -100 -1 -1 0 0 0|0:0 3:0 8:0",
    "73 obj_menu_btn_game_quick 2 -1 105 0 0 0|0:0 2:0",
    "74 obj_menu_btn_game_tournament 2 -1 105 0 0 0|0:0 2:0",
    "75 obj_menu_btn_game_start 2 -1 105 0 0 0|0:0 2:0 2:1",
    "76 obj_menu_btn_game_mode 2 -1 105 0 0 0|0:0 2:0",
    "77 obj_menu_btn_game_balls_qty 2 -1 105 0 0 0|0:0 2:0",
    "78 obj_menu_btn_game_opponent 2 -1 105 0 0 0|0:0 2:0",
    "79 obj_menu_btn_back_game_options 2 -1 105 0 0 0|0:0 2:0 9:8 9:27",
    "80 obj_menu_btn_settings 2 -1 105 0 0 0|0:0 2:0",
    "81 obj_menu_btn_set_sound 2 -1 105 0 0 0|0:0 2:0",
    "82 obj_menu_btn_set_fullscreen 2 -1 105 0 0 0|0:0 2:0",
    "83 obj_menu_btn_set_lang 2 -1 105 0 0 0|0:0 2:0",
    "84 obj_menu_btn_set_music 2 -1 105 0 0 0|0:0 2:0",
    "85 obj_menu_btn_set_touch 2 -1 105 0 0 0|0:0 2:0",
    "86 obj_menu_btn_back_save_settings 2 -1 105 0 0 0|0:0 2:0 9:8 9:27",
    "87 obj_menu_btn_rules 2 -1 105 0 0 0|0:0 2:0",
    "88 obj_menu_btn_credits 2 -1 105 0 0 0|0:0 2:0",
    "89 obj_menu_btn_statistics 2 -1 105 0 0 0|0:0 2:0",
    "90 obj_menu_btn_exit 2 -1 105 0 0 0|0:0 2:0 9:8 9:27",
    "91 obj_menu_btn_exit_yes 2 -1 105 0 0 0|0:0 2:0",
    "92 obj_menu_btn_exit_no 2 -1 105 0 0 0|0:0 2:0 9:8 9:27",
    "93 obj_pause_menu -100 -1 -1 -195000 0 0|0:0 2:0 8:0 8:76 9:8 9:27",
    "94 obj_pause_btn_play 2 -1 105 -96000 0 0|0:0 2:0 3:0",
    "95 obj_pause_btn_options 2 -1 105 -96000 0 0|0:0 2:0 3:0",
    "96 obj_pause_btn_opt_sound 2 -1 105 0 0 0|0:0 2:0 3:0",
    "97 obj_pause_btn_opt_music 2 -1 105 0 0 0|0:0 2:0 3:0",
    "98 obj_pause_btn_set_fullscreen 2 -1 105 0 0 0|0:0 2:0 3:0",
    "99 obj_pause_btn_opt_touch 2 -1 105 0 0 0|0:0 2:0 3:0",
    "100 obj_pause_btn_opt_back_save_settings 2 -1 105 -96000 0 0|0:0 2:0 3:0",
    "101 obj_pause_btn_restart 2 -1 105 -96000 0 0|0:0 2:0 3:0",
    "102 obj_pause_btn_exit 2 -1 105 -96000 0 0|0:0 2:0 3:0",
    "103 obj_touch_parent -100 -1 -1 0 0 0|0:0 2:0 2:1 3:0 8:0",
    "104 obj_touch_left 103 -1 113 -100000 0 0|0:0 3:0 9:37 9:65 10:37 10:65",
    "105 obj_touch_right 103 -1 114 -100000 0 0|0:0 9:39 9:68 10:39 10:68",
    "106 obj_touch_down 103 -1 112 -100000 0 0|0:0 9:32 9:40 9:83 10:32 10:40 10:83",
    "107 obj_instant_points -100 -1 -1 -100000 0 0|0:0 2:0 3:0 8:0",
    "108 obj_instant_power -100 -1 -1 -100000 0 0|0:0 2:0 3:0 8:0",
    "109 obj_rules_control 5 94 -1 0 0 0|0:0 1:0 3:0 8:0 8:73",
    "110 obj_rules_btn_back 2 -1 105 -999 0 0|0:0 2:0 9:8 9:27",
    "111 obj_credits_control 5 94 -1 0 0 0|0:0 8:0",
    "112 obj_stats_control -100 -1 -1 0 0 0|0:0 3:0 8:0",
    "113 x_obj_btn_stats_mode_ball_qty 2 -1 105 0 0 0|0:0 2:0 3:0 8:73",
    "114 x_obj_btn_stats_mode_length 2 -1 105 0 0 0|0:0 2:0 3:0",
    "115 obj_btn_stats_mode_difficulty 2 -1 105 0 0 0|0:0 2:0",
    "116 obj_btn_stats_back 2 -1 105 -999 0 0|0:0 2:0 9:8 9:27",
    "117 obj_btn_stats_reset 2 -1 105 -999 0 0|0:0 2:0",
    "118 obj_btn_stats_reset_yes 2 -1 105 -999 0 0|0:0 2:0",
    "119 obj_btn_stats_reset_no 2 -1 105 -999 0 0|0:0 2:0 9:8 9:27",
    "120 obj_win_rotating_particle_emitter -100 -1 -1 -155 0 0|0:0 1:0 2:0 2:1 2:2 3:0 7:5 8:73",
    "121 obj_particle_explode -100 -1 -1 0 0 0|0:0 1:0 2:0 2:1 3:0",
    "122 obj_powerspinner_rotating_particle_emitter -100 -1 -1 -155 0 0|0:0 1:0 2:0 2:1 2:2 3:0 7:5",
    "123 obj_game_buttons_parent -100 -1 -1 0 0 0|0:0 2:0 3:0 6:4 6:7 6:11 8:0",
    "124 obj_game_button_menu 123 37 -1 0 0 0|0:0 2:0",
    "125 obj_game_button_power 123 38 -1 0 0 0|0:0 2:0 3:1",
    "126 obj_game_button_look 123 36 -1 0 0 0|0:0 3:1 6:0",
    "127 obj_ads_load -100 -1 -1 0 1 0|0:0",
    "128 obj_ads_banner -100 -1 -1 0 1 0|0:0 3:0",
    "129 obj_room_interstitial_control -100 -1 -1 0 0 0|0:0 2:0 2:1 2:2 3:0 8:0",
    "130 obj_ads_show_ingame -100 -1 -1 0 0 0|0:0 2:0 2:1",
    "131 obj_intro_conrol -100 -1 -1 0 0 0|0:0 2:0 2:1 2:2 3:0 8:0 9:27",
    "132 obj_googleplay_link -100 39 -1 0 0 0|0:0 2:0 3:0 6:4 8:0",
    "133 obj_gameover_control -100 -1 -1 0 0 0|0:0 2:0 3:0 8:0",
    "134 obj_gameover_btn_play_again 2 -1 105 0 0 0|0:0 2:0",
    "135 obj_gameover_btn_to_menu 2 -1 105 -999 0 0|0:0 2:0 9:8 9:27"
};

// Plan: first code id and handler count of every object that has events.
const std::array<int, 3> kCodeRanges[] = {
    {0, 176, 4}, {1, 180, 20}, {2, 200, 7}, {3, 207, 4}, {4, 211, 5}, {5, 216, 4}, {6, 220, 1}, {7, 221, 2}, {8, 
    223, 2}, {9, 225, 3}, {10, 228, 3}, {11, 231, 7}, {12, 238, 3}, {13, 241, 2}, {14, 243, 1}, {15, 244, 1}, 
    {16, 245, 3}, {17, 248, 4}, {18, 252, 2}, {19, 254, 7}, {20, 261, 1}, {21, 262, 1}, {22, 263, 5}, {23, 268, 
    1}, {24, 269, 1}, {25, 270, 2}, {26, 272, 1}, {27, 273, 1}, {28, 274, 3}, {29, 277, 1}, {30, 278, 1}, {31, 
    279, 2}, {32, 281, 1}, {33, 282, 1}, {34, 283, 4}, {37, 287, 4}, {38, 291, 2}, {39, 293, 15}, {40, 308, 4}, 
    {41, 312, 1}, {42, 313, 1}, {43, 314, 1}, {44, 315, 7}, {45, 322, 6}, {46, 328, 1}, {47, 329, 4}, {48, 333, 
    4}, {49, 337, 4}, {50, 341, 4}, {51, 345, 1}, {52, 346, 1}, {53, 347, 1}, {54, 348, 1}, {55, 349, 1}, {56, 
    350, 5}, {57, 355, 2}, {58, 357, 2}, {59, 359, 3}, {66, 362, 1}, {68, 363, 3}, {69, 366, 1}, {70, 367, 1}, 
    {71, 368, 3}, {72, 371, 3}, {73, 374, 2}, {74, 376, 2}, {75, 378, 3}, {76, 381, 2}, {77, 383, 2}, {78, 385, 
    2}, {79, 387, 4}, {80, 391, 2}, {81, 393, 2}, {82, 395, 2}, {83, 397, 2}, {84, 399, 2}, {85, 401, 2}, {86, 
    403, 4}, {87, 407, 2}, {88, 409, 2}, {89, 411, 2}, {90, 413, 4}, {91, 417, 2}, {92, 419, 4}, {93, 423, 6}, 
    {94, 429, 3}, {95, 432, 3}, {96, 435, 3}, {97, 438, 3}, {98, 441, 3}, {99, 444, 3}, {100, 447, 3}, {101, 450, 
    3}, {102, 453, 3}, {103, 456, 5}, {104, 461, 6}, {105, 467, 5}, {106, 472, 7}, {107, 479, 4}, {108, 483, 4}, 
    {109, 487, 5}, {110, 492, 4}, {111, 496, 2}, {112, 498, 3}, {113, 501, 4}, {114, 505, 3}, {115, 508, 2}, 
    {116, 510, 4}, {117, 514, 2}, {118, 516, 2}, {119, 518, 4}, {120, 522, 8}, {121, 530, 5}, {122, 535, 7}, 
    {123, 542, 7}, {124, 549, 2}, {125, 551, 3}, {126, 554, 3}, {127, 557, 1}, {128, 558, 2}, {129, 560, 6}, 
    {130, 566, 3}, {131, 569, 7}, {132, 576, 5}, {133, 581, 4}, {134, 585, 2}, {135, 587, 4}
};

// One long string: the compiler joins the pieces, so each needs its space before the closing
// quote, or two names would become one. A name's place in the list is both its script index and
// its code id: script_config_colors is 0, script_statistics_update_display is 175. A name put in
// the middle moves all that follow.
const char* const kScriptNames =
    "script_config_colors script_set_language script_init_vars script_room_init_creation "
    "script_ad_dependant_position_vars script_check_row script_check_column script_ai_check_row "
    "script_get_row_y script_get_column_x script_game_leave_clean script_reset_vars "
    "script_deactivate_non_player_balls script_deactivate_both_player_balls script_creator_flare_red "
    "script_creator_flare_green script_destroy_objects script_main_control "
    "script_check_collision_with_trans_objects script_create_points script_create_light_cell_side "
    "script_create_light_cell_down script_powerbonus_reset_green script_powerbonus_reset_red "
    "script_check_if_cell_empty script_check_column_for_object script_gamespace_unblocked "
    "script_define_shadow_tile_sprite script_deploy_ball_creators script_deploy_half_game_top_blocks "
    "script_change_half_game_creator_positions script_deploy_arrows_figure "
    "script_deploy_arrows_figure_small script_deploy_arrows_figure_small_at_bottom "
    "script_deploy_arrows_pattern script_deploy_arrows_ext_pattern script_deploy_arrows "
    "script_deploy_arrows_ext script_deploy_gray_blocks_ext script_deploy_gray_blocks "
    "script_deploy_power_on_cells script_remove_gray_blocks script_convert_balls_to_bonuses "
    "script_deploy_teleport_ext script_deploy_teleport script_deploy_bonuses_ext script_deploy_bonuses "
    "script_deploy_objects script_deploy_objects_ext script_arrows_to_pink_ext script_arrows_to_pink "
    "script_change_random_arrow_directions script_deploy_black_arrows_pattern script_deploy_black_arrows "
    "script_choose_ball_creator script_kb_selector_move script_activate_ball_creator_key "
    "script_controller_left script_controller_right script_controller_down script_ball_creator_activate "
    "script_show_touch_controls script_hide_touch_controls script_place_touch_buttons "
    "script_destroy_touch_buttons script_touch_switch_off script_touch_mouse_press "
    "script_touch_mouse_release script_selector_walk_after_kb script_player_go_to_base "
    "script_show_green_player script_show_red_player script_show_both_players script_show_none_players "
    "script_selector_swap_sprites script_player_smooth_head_movement script_player_smooth_head_movement2 "
    "script_player_stream_powerball_particles script_cpu_ai_init script_cpu_ai script_cpu_ai_finish "
    "script_cpu_ball_select script_cpu_powerbonus_activate script_ai_ghosts_create "
    "script_ai_ghosts_destroy script_cpu_ai_logic script_part_ball_winner_create_object "
    "script_part_ball_winner_create script_part_ball_winner_set_color script_part_ball_winner_stream "
    "script_part_ball_winner_destroy script_part_ball_winner_cleaner "
    "script_particle_explode_config_colors script_particle_explode_create "
    "script_particle_explode_set_color script_particle_explode_set_shape "
    "script_particle_explode_config_delta script_particle_explode_destroy "
    "script_particle_explode_cleaner script_particle_explode_destroy_objects script_part_teleport_create "
    "script_part_teleport_config_delta script_part_teleport_stream script_part_teleport_cleaner "
    "script_part_power_spinner_place script_part_power_spinner_create script_part_power_spinner_stream "
    "script_part_power_spinner_destroy script_part_power_spinner_cleaner script_part_powerball_create "
    "script_part_powerball_config_delta script_part_powerball_stream_green "
    "script_part_powerball_stream_red script_part_powerball_stream_green_xy "
    "script_part_powerball_stream_red_xy script_part_powerball_cleaner "
    "script_part_power_bar_stream_green_xy script_part_power_bar_stream_red_xy "
    "script_part_megapower_create script_part_megapower_bonus_tile_config_delta "
    "script_part_megapower_flare_intro_config_delta script_part_megapower_collector_config_delta "
    "script_part_megapower_square_stream script_part_megapower_square_stream_xy "
    "script_part_megapower_large_stream_xy script_part_megapower_collector_burst "
    "script_part_running_create script_part_running_config_delta script_part_running_stream "
    "script_ball_creates_particle script_ball_creates_particle_win script_particles_clean_screen "
    "script_particles_delete script_snd_play_impact script_music_start script_sound_play_music "
    "script_stop_all_sounds script_create_title script_create_delay script_create_title_anykey "
    "script_create_title_gameover script_pause_button script_pause_on script_pause_off "
    "script_pause_place_menu_buttons script_pause_place_options_buttons script_pause_selfdestroy "
    "script_pause_options_selfdestroy script_set_pause_title_figure draw_text_transformed_color_border "
    "draw_text_ext_transformed_color_border draw_text_ext_transformed_color_border2 "
    "draw_text_transformed_outline draw_text_transformed_outline2 draw_text_outline_ext "
    "script_dateformat_ddmtyy script_stats_scoreformat script_draw_title_bar_create "
    "script_draw_title_bar_draw script_draw_hud_title_bar draw_surface_blur draw_sprite_blur "
    "script_sprite_desaturate script_banner_show script_banner_hide script_main_menu_coordinates "
    "script_bg_surface_create script_free_game_surfaces script_load_settings script_save_settings "
    "script_save_game_options DOC_SOUNDS script_statistics_update script_statistics_reset "
    "script_statistics_read script_statistics_update_display"    ;

}  // namespace

// Looks at the frame of the file and not at what its chunks hold: no read errors, one fixed order,
// and a length that adds up.
TEST(SwapemContainer, ReadsBackWithoutDamageInThePlansChunkOrder) {
    const gamedata::ReadResult& r = Container();
    // Comes before the other checks so that an absent file is reported as such and not as a list
    // of wrong chunks.
    ASSERT_FALSE(ContainerBytes().empty()) << "swapem.win missing from the build folder";
    EXPECT_TRUE(r.Ok()) << (r.errors.empty() ? "" : r.errors.front());
    const std::vector<std::string> order = {"GEN8", "OPTN", "LANG", "EXTN", "SOND", "AGRP", "SPRT", "BGND",
                                            "PATH", "SCPT", "GLOB", "SHDR", "FONT", "TMLN", "OBJT", "ROOM",
                                            "DAFL", "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO"};
    std::vector<std::string> tags;
    for (const auto& c : r.chunks) {
        tags.push_back(c.tag);
        // These four chunks must be present, as the order below demands, yet hold nothing. The
        // code ids in the object, script and room tables are therefore plain numbers here, with
        // nothing in the CODE chunk to point at.
        if (c.tag == "DAFL" || c.tag == "CODE" || c.tag == "VARI" || c.tag == "FUNC") {
            EXPECT_EQ(c.size, 0u) << c.tag;
        }
    }
    // Compared as whole lists, so a chunk that is absent, extra, doubled or out of place fails
    // alike.
    EXPECT_EQ(tags, order);
    // The form's size leaves out its own 8 bytes of tag and length, hence the + 8. Bytes added
    // after the form would show here as a difference.
    EXPECT_EQ(r.formSize + 8, ContainerBytes().size());
}

// Runs the container-dump program from the build folder on the file and reads what it prints, so
// it tests the program as well as the container: it must end with status 0, name the 24 chunks in
// order and not print the word outside.
TEST(SwapemContainer, ContainerDumpListsEveryChunkAndReportsNothingOutsideTheFile) {
    // popen hands over standard output only. 2>&1 sends the error output down the same pipe, so
    // that it appears in the failure text and is searched for the word outside too.
    std::string command = BuildFile("container-dump") + " " + BuildFile("swapem.win") + " 2>&1";
    // The stream is owned with pclose as its deleter, so it is closed even if an exception ends
    // the reading early. When popen returns null, unique_ptr does not call the deleter.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
    // The explicit pclose is needed to get the exit status, and release() gives up ownership
    // first, because a second close in the destructor would be undefined. The output has been read
    // to its end by now, so the program is not cut off while it writes.
    int status = pclose(pipe.release());
    // A failure prints only the last 2000 characters: for 5000 the text begins at 3000, and a
    // shorter output is shown whole.
    EXPECT_EQ(status, 0) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    std::istringstream lines(out);
    // The loop below picks out lines made of a four character tag, a space and the word at, as in
    // "GEN8 at " with something after it. The length is tested first, so a short line is not read
    // past its end. A space follows each tag, the last one included, which is why the expected
    // text ends in one.
    std::string line, tags;
    while (std::getline(lines, line))
        if (line.size() > 8 && line[4] == ' ' && line.compare(5, 3, "at ") == 0) tags += line.substr(0, 4) + " ";
    EXPECT_EQ(tags, "GEN8 OPTN LANG EXTN SOND AGRP SPRT BGND PATH SCPT GLOB SHDR FONT TMLN OBJT ROOM DAFL TPAG CODE "
                    "VARI FUNC STRG TXTR AUDO ");
    EXPECT_EQ(out.find("outside"), std::string::npos);
}

TEST(SwapemContainer, HoldsThePlansCounts) {
    const gamedata::GameData& g = Game();
    EXPECT_EQ(g.objects.size(), 136u);
    EXPECT_EQ(g.scripts.size(), 176u);
    EXPECT_EQ(g.rooms.size(), 9u);
    EXPECT_EQ(g.fonts.size(), 7u);
    EXPECT_EQ(g.backgrounds.size(), 2u);
    EXPECT_EQ(g.sounds.size(), 26u);
    EXPECT_EQ(g.sprites.size(), 116u);
    EXPECT_EQ(g.shaders.size(), 3u);
    // Six fewer than the sounds: the music lies in files of its own and has no entry here.
    EXPECT_EQ(g.audio.size(), 20u);
    // The empty lists are part of the plan too: an entry that slipped into one of them would not
    // show in the counts above.
    EXPECT_TRUE(g.paths.empty());
    EXPECT_TRUE(g.timelines.empty());
    EXPECT_TRUE(g.globalInitCode.empty());
    EXPECT_TRUE(g.audioGroups.empty());
    EXPECT_TRUE(g.languages.languages.empty());
    EXPECT_TRUE(g.languages.entries.empty());
    // Each step down is fatal because the next one reaches through it: the list must have one
    // entry, the entry must not be null, and the same again for its file.
    ASSERT_EQ(g.extensions.size(), 1u);
    ASSERT_TRUE(g.extensions[0]);
    ASSERT_EQ(g.extensions[0]->files.size(), 1u);
    ASSERT_TRUE(g.extensions[0]->files[0]);
    const gamedata::ExtensionFile& f = *g.extensions[0]->files[0];
    EXPECT_EQ(f.kind, 4u);
    EXPECT_EQ(f.initFunction, "");
    EXPECT_EQ(f.finalFunction, "");
    EXPECT_NE(g.extensions[0]->folder, "QuibGames");
    ASSERT_EQ(f.functions.size(), 11u);
    for (size_t i = 0; i < f.functions.size(); ++i) {
        // Function ids count from 1 while the list counts from 0, so the eleven run from 1 to 11.
        EXPECT_EQ(f.functions[i].id, i + 1);
        EXPECT_EQ(f.functions[i].callType, 12u);
    }
    // The first and the ninth name pin down the order: a function put in or taken out between them
    // would move the second name off index 8.
    EXPECT_EQ(f.functions[0].name, "GoogleMobileAds_Init");
    EXPECT_EQ(f.functions[8].name, "GoogleMobileAds_BannerGetHeight");
}

// The flag words are tested through masks, so a bit not named here may change without a failure. A
// bit that must be off is compared with 0, one that must be on with its own value or with not 0.
TEST(SwapemContainer, HeaderAndOptions) {
    const gamedata::Header& h = Game().header;
    EXPECT_EQ(h.formatVersion, 15);
    EXPECT_EQ(h.debug & 1, 1);
    EXPECT_EQ(h.majorVersion, 1u);
    EXPECT_EQ(h.configName, "Default");
    // One past the highest instance id in the rooms: nine rooms with one instance each use 100000
    // to 100008. It has to grow when a room or an instance is added.
    EXPECT_EQ(h.lastInstanceId, 100009);
    EXPECT_EQ(h.lastTileId, 10000009);
    EXPECT_EQ(h.steamAppId, 0);
    EXPECT_EQ(h.infoFlags & 0x8000u, 0u);  // script objects off
    EXPECT_EQ(h.infoFlags & 0x10u, 0x10u);  // the picture keeps its shape in a window of another shape
    // The rooms in index order, with room_init at 0 as the first; it is also the one room that
    // carries creation code.
    EXPECT_EQ(h.roomOrder, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    const gamedata::Options& o = Game().options;
    EXPECT_TRUE(o.newerLayout);
    EXPECT_NE(o.flags & 0x4, 0u);          // audio engine
    EXPECT_EQ(o.flags & (1u << 15), 0u);   // keeps stepping while the window is inactive
    EXPECT_EQ(o.flags & (1u << 26), 0u);   // no instance spatial index
    EXPECT_NE(o.flags & (1u << 9), 0u);    // Alt+Enter and F11 switch full screen
}

// Each row is cut at the bar. The left part gives seven numbers and a name, which are compared one
// by one; the right part is the event list, which is rebuilt as text from the object and compared
// whole, so that a failure prints both lists.
TEST(SwapemContainer, ObjectsMatchThePlanRowByRow) {
    const gamedata::GameData& g = Game();
    ASSERT_EQ(std::size(kObjects), g.objects.size());
    for (size_t i = 0; i < std::size(kObjects); ++i) {
        std::string row = kObjects[i];
        std::istringstream head(row.substr(0, row.find('|')));
        int index, parent, sprite, mask, depth, persistent, solid;
        std::string name;
        head >> index >> name >> parent >> sprite >> mask >> depth >> persistent >> solid;
        // A slip in the table is caught here, before its row is compared with the wrong object.
        ASSERT_EQ(index, int(i));
        ASSERT_TRUE(g.objects[i]) << name;
        const gamedata::Object& o = *g.objects[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(o.name, name);
        // Parents are object indices, with -100 for none: obj_hud_green_bar has 13, which is
        // obj_hud_bar_parent. An object put in the middle of the table therefore shifts this
        // column as well as the index.
        EXPECT_EQ(o.parent, parent);
        EXPECT_EQ(o.sprite, sprite);
        // A sprite index like the one above, with -1 for none. The masks in use are 105
        // (spr_text_mask), 106 (spr_tile_mask) and 112 to 114 (the touch sprites), so reordering
        // the sprites breaks these rows too.
        EXPECT_EQ(o.mask, mask);
        EXPECT_EQ(o.depth, depth);
        EXPECT_EQ(o.persistent, persistent != 0);
        EXPECT_EQ(o.solid, solid != 0);
        // Not a column in the rows, since the value is the same for each object: all are visible
        // and none uses physics.
        EXPECT_TRUE(o.visible);
        EXPECT_FALSE(o.usesPhysics);
        std::string events;
        // Goes through the types from 0 up and each list as stored, writing type:number with one
        // space between. Type 0 with event 0, then type 2 with events 0 and 1, gives 0:0 2:0 2:1.
        // The order within a type counts, because the handlers' code ids follow it.
        for (int type = 0; type < gamedata::kEventTypeCount; ++type)
            for (const gamedata::ObjectEvent& e : o.events[size_t(type)])
                events += (events.empty() ? "" : " ") + std::to_string(type) + ":" + std::to_string(e.number);
        // The + 1 skips the bar. A row that ends in the bar, such as obj_ghost_arrow_left, leaves
        // an empty string here, which is what an object without events gives.
        EXPECT_EQ(events, row.substr(row.find('|') + 1));
    }
}

// Ties the object table to one unbroken run of code ids. The scripts have 0 to 175, each object
// with events takes the next block, and the creation code of the first room takes the id after the
// last. An event added to one object moves the ids of all objects after it.
TEST(SwapemContainer, HandlersTakeCodeIds176To590ObjectByObjectAndRoomInitTakes591) {
    const gamedata::GameData& g = Game();
    std::map<int, std::array<int, 3>> ranges;
    // Keyed by object index; the three numbers are the object, its first code id and its count of
    // handlers.
    for (const auto& r : kCodeRanges) ranges[r[0]] = r;
    // The first id that the next object with events has to take. It is counted from the container
    // and not from the table, so a gap or an overlap in the table itself is found too.
    int next = 176;
    for (size_t i = 0; i < g.objects.size(); ++i) {
        const gamedata::Object& o = *g.objects[i];
        std::vector<int> ids;
        // Flattens the lists by type and then in list order, the same order as in the plan's event
        // text: for obj_main_init the ids 176 to 179 belong to 0:0, 2:0, 2:1 and 2:2.
        for (const auto& list : o.events)
            for (const gamedata::ObjectEvent& e : list) ids.push_back(e.codeId);
        auto it = ranges.find(int(i));
        // An object without a row must have no events. It uses up no ids, so next stays as it is:
        // object 34 ends at 286, 35 and 36 have none, and object 37 begins at 287.
        if (it == ranges.end()) {
            EXPECT_TRUE(ids.empty()) << o.name;
            continue;
        }
        ASSERT_EQ(int(ids.size()), it->second[2]) << o.name;
        for (size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(ids[k], it->second[1] + int(k)) << o.name;
        // obj_main_control begins at 180 with 20 handlers, so next becomes 200, where
        // obj_text_buttons_parent must begin.
        EXPECT_EQ(it->second[1], next) << o.name;
        next += int(ids.size());
    }
    // That makes 591 - 176 = 415 handlers, the last of them 590 on obj_gameover_btn_to_menu.
    EXPECT_EQ(next, 591);
    for (size_t r = 0; r < g.rooms.size(); ++r) EXPECT_EQ(g.rooms[r]->creationCode, r == 0 ? 591 : -1);
}

TEST(SwapemContainer, ScriptsKeepThePlansNamesAndTheirOwnPositionsAsCodeIds) {
    const std::vector<std::string> names = Words(kScriptNames);
    const gamedata::GameData& g = Game();
    // Tests the list before the container: a space lost between two pieces of kScriptNames joins
    // two names and leaves 175.
    ASSERT_EQ(names.size(), 176u);
    ASSERT_EQ(g.scripts.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(g.scripts[i]);
        EXPECT_EQ(g.scripts[i]->name, names[i]);
        // Index and code id are the same number, so moving a script changes both. This keeps the
        // scripts on 0 to 175, clear of the handlers that start at 176.
        EXPECT_EQ(g.scripts[i]->codeIndex, i);
    }
}
