// The names the game's compiled code reaches the runner through, and the slot numbers of its own
// variables.
//
// Each list below is the one place a name is written. Its position in the list is its number:
// a global's slot on the global object, an instance variable's slot on every instance, a built-in
// variable's or function's row in the name tables that the runner binds at load. New names are
// appended (a slot number never changes once the game code uses it).
#pragma once

#include <cstdint>

#include "app/Game_Load.h"

// Built-in variables that compiled code reads or writes by id.
#define KSL_BUILTIN_VARIABLES(X)                                                                      \
    X(application_surface) X(os_type) X(room_speed) X(x) X(y) X(xprevious) X(yprevious) X(id) X(depth)\
    X(alarm) X(speed) X(direction) X(friction) X(image_alpha) X(image_angle) X(image_index)           \
    X(image_speed) X(image_blend) X(image_xscale) X(image_yscale) X(sprite_index) X(mask_index) X(room)\
    X(view_xview) X(view_yview) X(view_wview) X(view_hview) X(view_wport) X(view_hport) X(mouse_x)    \
    X(mouse_y) X(delta_time) X(background_showcolour) X(background_colour)

// The game's globals, in slot order.
#define KSL_GLOBALS(X)                                                                                \
    /* frame timing */                                                                                \
    X(delta) X(RSM)                                                                                   \
    /* advertising */                                                                                 \
    X(ads_enabled) X(ads_interstitial_shown) X(ads_banner_initiated) X(ads_banner_show_status)        \
    X(ads_banner_width) X(ads_banner_height) X(ads_banner_x) X(ads_banner_y) X(ads_banner_type)       \
    /* screens, surfaces and menus */                                                                 \
    X(game_intro_state) X(screen_width) X(screen_height) X(surf_hud) X(surf_bg) X(buttons_deactivated)\
    X(pauseon) X(game_menu_mode) X(menu_draw_game_title) X(move_first_icon1) X(move_first_icon2)      \
    X(move_first_icon3) X(pause_options_prev_sound) X(pause_options_prev_music)                       \
    X(pause_options_prev_touch) X(pause_options_prev_fullscreen) X(touch_left_pressed)                \
    X(touch_right_pressed) X(touch_down_pressed) X(touch_objects_created) X(disabled_game_button_alpha)\
    X(clicked_game_button_scale)                                                                      \
    /* settings defaults */                                                                           \
    X(default_loaded_language) X(default_loaded_graphic_fx) X(default_loaded_sound_fx)                \
    X(default_loaded_music_fx) X(default_loaded_fullscreen) X(default_loaded_ai_difficulty)           \
    X(default_loaded_game_mode) X(default_loaded_game_balls_mode) X(default_loaded_touch_screen)      \
    /* computer opponent and the settings */                                                          \
    X(cpu_stupidity_factor) X(ai_opponent_cfg) X(language) X(sound_fx) X(music_fx) X(touch_screen)    \
    X(fullscreen) X(game_mode) X(game_balls_mode) X(game_opponent) X(ai_choose_num)                   \
    /* match state */                                                                                 \
    X(game_status) X(game_status_next) X(game_over) X(quick_game) X(powerbonus_qty) X(total_arrows)   \
    /* board geometry */                                                                              \
    X(ball_tile_size) X(tiles_start_y) X(tiles_start_x) X(tiles_end_x) X(deploy_start_y)              \
    X(deploy_columns) X(deploy_lines) X(ball_start_x) X(ball_start_y) X(check_x_first)                \
    X(check_y_first) X(check_x_last) X(check_y_last)                                                  \
    /* board contents */                                                                              \
    X(num_pink_arrows) X(num_black_arrows) X(num_arrow_figures_min) X(num_arrow_figures_max)          \
    X(num_arrow_figures_small) X(num_arrows) X(num_blocks) X(num_bonuses) X(num_teleports)            \
    X(ball_quantity) X(ball_quantity_half) X(dark_cells_qty) X(num_teleport_destroys_ball)            \
    X(num_pink_arrows_quickgame_min) X(num_pink_arrows_quickgame_rnd) X(num_pink_arrows_quickgame_add)\
    X(num_black_arrows_quickgame_min) X(num_black_arrows_quickgame_rnd)                               \
    X(num_black_arrows_quickgame_min_half_game) X(num_black_arrows_quickgame_rnd_half_game)           \
    /* music */                                                                                       \
    X(snd_music_index) X(snd_music_volume) X(music_off_switch)                                        \
    /* language */                                                                                    \
    X(langDecoded) X(lang_ds_map)                                                                     \
    /* colours */                                                                                     \
    X(col_green_selector) X(col_inst_power_green) X(col_inst_power_red) X(col_points)                 \
    X(col_points_outline) X(col_hud_title_bar_bg) X(col_hud_score_red1) X(col_hud_score_red2)         \
    X(col_hud_score_green1) X(col_hud_score_green2) X(col_hud_score_text_outline)                     \
    X(col_hud_titles_green) X(col_hud_titles_red) X(col_hud_titles_purple) X(col_hud_titles_yellow)   \
    X(col_hud_titles_deciding_first_move) X(col_hud_titles_removing_blocks)                           \
    X(col_hud_titles_level_over) X(col_hud_titles_green_outline) X(col_hud_titles_red_outline)        \
    X(col_hud_titles_yellow_outline) X(col_progress_bar_green) X(col_progress_bar_red)                \
    X(col_hud_green_bar_left) X(col_hud_green_bar_border) X(col_hud_green_bar_right)                  \
    X(col_hud_green_bar_border2) X(col_hud_green_bar_bg) X(col_hud_green_bar_alert)                   \
    X(col_hud_red_bar_left) X(col_hud_red_bar_border) X(col_hud_red_bar_right)                        \
    X(col_hud_red_bar_border2) X(col_hud_red_bar_bg) X(col_hud_red_bar_alert)                         \
    X(col_particle_stone_block_1) X(col_particle_stone_block_2) X(col_particle_stone_block_3)         \
    X(col_particle_bonus_tile_1) X(col_particle_bonus_tile_2) X(col_particle_bonus_tile_3)            \
    X(col_particle_ball_red_1) X(col_particle_ball_red_2) X(col_particle_ball_red_3)                  \
    X(col_particle_ball_green_1) X(col_particle_ball_green_2) X(col_particle_ball_green_3)            \
    X(col_particle_arrow_blue_1) X(col_particle_arrow_blue_2) X(col_particle_arrow_blue_3)            \
    X(col_particle_arrow_pink_1) X(col_particle_arrow_pink_2) X(col_particle_arrow_pink_3)            \
    X(col_particle_arrow_black_1) X(col_particle_arrow_black_2) X(col_particle_arrow_black_3)         \
    X(col_particle_mega3_1) X(col_particle_mega3_2) X(col_particle_mega3_3)                           \
    X(col_particle_mega5_1) X(col_particle_mega5_2) X(col_particle_mega5_3)                           \
    /* positions that depend on the ads */                                                            \
    X(front_logo_y) X(main_menu_top_y) X(main_menu_delimiter) X(main_menu_delimiter2)                 \
    X(game_opt_title_y) X(game_opt_balls_qty_y) X(game_opt_mode_y) X(game_opt_opponent_y)             \
    X(game_opt_game_back_play_y) X(game_opt_quick_balls_qty_y) X(game_opt_quick_opponent_y)           \
    X(exit_scr_title_y) X(exit_scr_buttons_y) X(pause_place_y) X(pause_menu_delimiter1)               \
    X(pause_menu_delimiter2) X(pause_settings_delimiter1) X(pause_settings_delimiter2)                \
    /* button clicks */                                                                               \
    X(click_sound_press) X(click_sound_release) X(click_temp_allow_sound)                             \
    /* the board: the halves of the top row, each side's creators, the arrows destroyed, the mega */  \
    /* particle system */                                                                             \
    X(half_balls_order) X(turns_blue) X(turns_red) X(arrows_destroyed) X(arrows_destroyed_variable)   \
    X(ps_mega)                                                                                        \
    /* the falling ball: the sides' points and power, the end of a move, the ball's place and the */  \
    /* side lights; the creator row: the activation count, the flare's sweep, the creators standing */\
    X(score_green) X(score_red) X(wins_green) X(wins_red) X(end_turn) X(ball_in_game) X(ball_x)       \
    X(ball_y) X(green_arrow_lights_mode) X(red_arrow_lights_mode) X(turns_check_counter)              \
    X(creators_appear_x) X(creator_exist_num_green) X(creator_exist_num_red)                          \
    /* the move's choice: the selector, the keyboard cursor, the figures and the touch buttons */     \
    X(current_turn) X(current_player) X(selector_show) X(selector_x_blue_start_pos)                   \
    X(selector_x_red_start_pos) X(selector_x_blue) X(selector_x_red) X(selector_x) X(selector_y)      \
    X(selector_activate_switch) X(selector_active) X(chosen_ball) X(chosen_ball_x) X(cpu_selected)    \
    X(kb_selector_active) X(kb_selector_show) X(kb_selector_x) X(kb_selector_y) X(chosen_selector_show)\
    X(touch_show) X(touch_pressed) X(turn_is_running) X(snd_walking_play)                             \
    /* the falling ball, the creator row's flare, the sides' power */                                 \
    X(flare_mode) X(enable_controls)                                                                  \
    X(enable_controls_ready) X(powerbonus_red)                                                        \
    X(powerbonus_red_activated) X(powerbonus_green_activated)                                         \
    /* the computer opponent's turn */                                                                \
    X(cpu_status) X(ai_choose_id) X(ai_choose_value) X(ai_i) X(ai_creator_number)                     \
    /* titles and delays, the pause, the statistics screen and what they read of the match */         \
    X(title_show_type) X(title_show) X(title_delay) X(pause_options) X(hiscore_achieved)              \
    X(game_level) X(current_music_track)                                                              \
    X(particle_sys_teleport) X(particle_sys_running) X(particle_sys_powerball)                        \
    X(stats_show_difficulty) X(stats_show_switch) X(stats_read_switch)                                \
    /* a match: its set-up, turns, titles, scores and power, the selector's start, the round's end */ \
    X(selector_debug_status)                                                                          \
    X(score_difference) X(hud_redraw) X(powerbonus_green)                                             \
    X(arrows_destroyed_black) X(allow_bars_calc) X(turn_delay)                                        \
    X(turns_check_number) X(turns_check_status)                                                       \
    X(first_turn_check) X(first_turn)                                                                 \
    X(chosen_ball_selected)                                                                           \
    X(music_gameover_off)                                                                             \
    X(gameover_screenshot)                                                                            \
    /* the particle effects' global types */                                                          \
    X(particle_teleport) X(particle_pwb_green) X(particle_pwb_red) X(pt_mega4) X(pt_mega5) X(pt_mega3)\
    X(particle_running)                                                                               \
    /* the statistics screen's reset question */                                                      \
    X(show_stats_reset_dialog)

// The game's instance variables, in slot order.
#define KSL_INSTANCE_VARIABLES(X)                                                                     \
    X(delta_real) X(delta_prev) X(delta_prev2) X(delta_prev3)                                         \
    /* the match controller's board dealing */                                                        \
    X(i) X(random_id) X(gen_dist_min) X(gen_dist_i) X(gen_dist_exit) X(forbid_pattern)                \
    /* ball creators */                                                                               \
    X(creator_num) X(ball_activated) X(creator_activated) X(creator_enabled) X(creator_shown)         \
    X(creator_sprite) X(ai_check_x) X(ai_check_y) X(ai_creator_value) X(ai_creator_powerbonus_value)  \
    X(ai_creator_powerbonus_priority) X(ai_status) X(ai_direction) X(ball_color) X(creator_active_sprite)\
    /* cell-sized pieces: arrows, black arrows, stone and metal blocks, bonus tiles */                \
    X(var_shadow_sprite) X(var_arrow_box_active_sprite) X(var_arrow_box_halo_sprite) X(arrow_direction)\
    X(color_mode) X(color_mode2) X(arrow_angle) X(arrow_target_angle) X(arrow_change_state)           \
    X(arrow_variable) X(arrow_variable_alpha) X(arrow_variable_chance) X(arrow_box_lighten)           \
    X(arrow_box_lighten_alpha) X(arrow_box_lighten_complete) X(destroy_shake) X(explode_sound)        \
    X(arrow_alpha) X(block_status) X(bonus_value) X(bonus_active) X(bonus_alpha) X(not_exploded)      \
    /* the falling ball */                                                                            \
    X(light_cell_obj) X(part_color1) X(part_color2) X(var_spr_ball_winner) X(ball_in_game)            \
    X(ball_state) X(ball_change_state) X(active_ball_image_alpha) X(ball_wins) X(increase_speed)      \
    X(prev_speed) X(ball_teleport_counter) X(ball_powerbonus) X(ball_row) X(ball_column) X(prev_row)  \
    X(prev_column) X(ball_row_y) X(next_row_y) X(ball_side_direction) X(target_x) X(tel_y)            \
    X(ball_end_turn_switch)                                                                           \
    /* blocked balls, end-of-move flashes, black arrow remains */                                     \
    X(var_spr_cross) X(LOC_RSM) X(allow_fade) X(scale) X(scale_step) X(flash_sprite)                  \
    /* teleports and their emitters */                                                                \
    X(teleport_enabled) X(teleport_switch) X(teleport_rot) X(t_sprites) X(t_sprites_selected)         \
    X(teleport_cl_spr1) X(teleport_cl_spr2) X(teleport_cl_spr3) X(teleport_cl_rot1) X(teleport_cl_rot2)\
    X(teleport_cl_rot3) X(teleport_cl_speed1) X(teleport_cl_speed2) X(teleport_cl_speed3)             \
    X(rot_center_x) X(rot_center_y) X(rot_length) X(rot_speed) X(rot_place)                           \
    /* what the pieces set on the explosions they make and on the power bars */                       \
    X(part_shape) X(part_quantity) X(part_blend) X(allow_bar_calc)                                    \
    /* the ball selector */                                                                           \
    X(selector_rot_angle) X(sprite_selection) X(sprite_selection_sector_blend)                        \
    X(sprite_selection_ball_active) X(kb_buttons_enabled) X(kb_left_button_speedup)                   \
    X(kb_right_button_speedup) X(var_kb_selector_alpha) X(var_chosen_selector_alpha)                  \
    /* the player figures */                                                                          \
    X(player_color) X(var_player_active) X(var_player_return_to_base) X(var_selector_x_start_pos)     \
    X(sprite_mode) X(prev_sprite_mode) X(current_sprite) X(current_direction) X(ball_push_allowed)    \
    X(speed_decay) X(body_image_angle) X(head_y) X(head_direction)                                    \
    X(head_direction_calc) X(head_move_angle) X(stand_mode) X(stand_delay) X(stand_delay_counter)     \
    X(stand_instant_turn_angle) X(stand_stopping_switch) X(stand_turn_angle)                          \
    X(stand_turn_angle_increase) X(stand_max_angle) X(powerbonus_particles_emitting)                  \
    X(var_player_spr_01) X(var_player_spr_02) X(var_player_spr_03) X(var_player_spr_04)               \
    X(var_player_spr_05) X(var_player_spr_06) X(var_player_spr_07) X(var_player_spr_08)               \
    X(var_player_spr_09) X(var_player_spr_head) X(var_spr_player) X(animation_delay)                  \
    X(anim_delay_stand) X(anim_delay_run) X(animation_delay_push)                                     \
    /* the touch buttons, the look at the opponent, the creator row's flare */                        \
    X(touch_show_mode) X(local_touch_show) X(look_switch) X(look_enabled) X(look_decay) X(max_alpha)  \
    X(alpha_step_up) X(alpha_step_down) X(var_balls_delimiter) X(var_balls_qty) X(var_look_start_x)   \
    X(flare_y)                                                                                        \
    /* the computer opponent: the match controller's plan, a creator's simulated ball, the bars */    \
    X(ai_powerbonus_on) X(cpu_selected_temp_num) X(ai_bonus_score) X(ai_block_score)                  \
    X(ai_creator_total_value)                                                                         \
    /* the match controller's any-key wait */                                                         \
    X(anykey_title)                                                                                   \
    /* the pause menu: its picture, its title lines and the figure behind them (the corners are */    \
    /* also the title bands' of the screens) */                                                       \
    X(place_y) X(LOC_pauseon) X(pause_surface) X(spr_pause_surface) X(title_round) X(title_opponent)  \
    X(title_game_mode) X(var_bg_x1) X(var_bg_x2) X(var_bg_x3) X(var_bg_x4) X(var_bg_y1) X(var_bg_y2)  \
    X(var_bg_y3) X(var_bg_y4) X(var_obj_width) X(var_obj_height) X(var_obj_width_half)                \
    X(var_obj_height_half)                                                                            \
    /* the main menu's caption centres */                                                             \
    X(text_x_quickgame) X(text_x_tournament) X(text_x_settings) X(text_x_rules) X(text_x_credits)     \
    X(text_x_exit)                                                                                    \
    /* desaturation's working sprites */                                                              \
    X(spriteOrig) X(tempsprite)                                                                       \
    /* what the board's background surface reads of the pieces */                                     \
    X(dark_tile_x) X(dark_tile_y) X(dark_tile_alpha) X(particle_sys_explode)                          \
    /* the statistics screen: every value of stats.ini (section 1-8, difficulty, field), then the */  \
    /* values its table shows */                                                                      \
    KSL_STAT_SECTION(X, 1) KSL_STAT_SECTION(X, 2) KSL_STAT_SECTION(X, 3) KSL_STAT_SECTION(X, 4)       \
    KSL_STAT_SECTION(X, 5) KSL_STAT_SECTION(X, 6) KSL_STAT_SECTION(X, 7) KSL_STAT_SECTION(X, 8)       \
    KSL_STAT_ROUNDS(X, 30, 1) KSL_STAT_ROUNDS(X, 30, 2) KSL_STAT_ROUNDS(X, 30, 3)                     \
    KSL_STAT_ROUNDS(X, 15, 1) KSL_STAT_ROUNDS(X, 15, 2) KSL_STAT_ROUNDS(X, 15, 3)                     \
    KSL_STAT_QUICK(X, 30) KSL_STAT_QUICK(X, 15)                                                       \
    /* the match controller: first move, turn start, the round's scans, the screenshot */             \
    X(move_first_counter) X(check_x) X(check_y) X(allow_first_turn)                                   \
    X(first_turn_delay) X(first_icon1) X(first_icon2) X(first_icon3)                                  \
    X(screenshot_surface)                                                                             \
    /* what the match reads and writes of balls, pop-ups, power bars and player figures */            \
    X(show_points) X(moving_up)                                                                       \
    /* the effect objects: their particle systems, types and emitters, their circling; the music */   \
    X(particle_sys_ball_winner) X(particle_win1) X(color1) X(color2) X(color3) X(particle1) X(emitter1)\
    X(particle_enabled) X(particle_sys_powerspinner) X(particle_pws1) X(rot_length_decrease_step)     \
    X(rot_speed_increase_step) X(active) X(drawing) X(music_select) X(var_current_music)              \
    X(snd_walking_index) X(play_allowed) X(music_faded_out)                                           \
    /* the HUD strip: displayed scores, their digit cells and places, the title captions */           \
    X(score_green) X(score_red) X(var_score_green) X(var_score_red) X(score_green_length)             \
    X(score_red_length) X(score_green_x) X(score_red_x) X(score_green_x_add) X(score_red_x_add)       \
    X(text_scale_titles) X(col_hud_score_green1) X(col_hud_score_green2) X(col_hud_score_red1)        \
    X(col_hud_score_red2) X(col_hud_score_text_outline) X(str_green_cant_make_move) X(str_reds_turn)  \
    X(str_red_cant_make_move) X(str_greens_turn) X(str_no_more_moves) X(str_removing_stone_walls)     \
    X(str_round_one_is_over) X(str_round_two_is_over) X(str_decide_first_move) X(str_randomizing)     \
    X(str_red_moves_first) X(str_green_moves_first) X(str_round_2) X(str_round_3) X(str_game_is_over) \
    /* the power bars */                                                                              \
    X(bar_color) X(bar_max_value) X(bar_value) X(bar_power_percent) X(bar_width) X(bar_x_start)       \
    X(bar_x_end) X(bar_total) X(bar_progress) X(bar_progress_show) X(bar_activated)                   \
    X(bar_filled_switch) X(bar_flash_switch) X(bar_flash) X(bar_flash_x) X(bar_text_allowed)          \
    X(bar_text_alpha) X(str_power_ready) X(var_bar_bg_sprite) X(var_bar_sprite) X(var_bar_end_sprite) \
    X(var_bar_text_color)                                                                             \
    /* the pause menu's titles and picture scale; the caption of a text button */                     \
    X(str_pause_menu_title) X(str_pause_settings_title) X(pause_screen_w) X(pause_surf_scale)         \
    X(button_title) X(button_background) X(button_color) X(button_size)                               \
    /* the in-game buttons and the touch buttons */                                                   \
    X(local_button_deactivated) X(button_activated) X(var_obj_scale) X(loc_disabled_game_button_alpha)\
    X(loc_clicked_game_button_scale) X(power_button_mode) X(var_obj_sprite) X(touch_alpha)            \
    /* the text buttons' state and the rest corners of their panel; the main menu's own state, its */ \
    /* titles and the option buttons' captions */                                                     \
    X(button_alpha) X(button_superactive) X(var_bg_xx1) X(var_bg_xx2) X(var_bg_xx3) X(var_bg_xx4)     \
    X(var_bg_yy1) X(var_bg_yy2) X(var_bg_yy3) X(var_bg_yy4) X(game_menu_mode) X(title_settings_y)     \
    X(lng_title_tournament_settings) X(lng_title_quickgame_settings) X(lng_title_settings)            \
    X(lng_title_exit_question) X(lng_title_length_1) X(lng_title_length_2) X(lng_title_length_3)      \
    X(lng_title_mode_15) X(lng_title_mode_30) X(lng_title_opponent_human) X(lng_title_opponent_easy)  \
    X(lng_title_opponent_normal) X(lng_title_opponent_hard) X(lng_title_opponent_extreme)             \
    /* the front-end screens: scrolling, rules, credits, statistics table, intro, game over */        \
    X(scroll_limit) X(grabbed) X(ypart) X(x_prev) X(y_prev) X(var_main_title) X(line_h)               \
    X(scroll_height) X(line_arrow) X(line_bonus) X(line_block) X(line_teleport) X(line_grill_burning) \
    X(line_btn_menu) X(line_btn_look) X(line_btn_power) X(str_rules_01) X(str_rules_02)               \
    X(str_rules_03) X(str_rules_04) X(str_rules_05) X(str_rules_01_height) X(str_rules_02_height)     \
    X(str_rules_03_height) X(str_rules_04_height) X(str_rules_05_height) X(powerbonus_img_animation)  \
    X(str_credits_01) X(str_credits_02) X(str_credits_03) X(var_tbl_scale) X(var_tbl_15_balls)        \
    X(var_tbl_30_balls) X(var_tbl_1_round) X(var_tbl_2_rounds) X(var_tbl_3_rounds) X(var_tbl_won)     \
    X(var_tbl_lost) X(var_tbl_draw) X(var_tbl_total) X(var_tbl_hiscore) X(var_tbl_easy)               \
    X(var_tbl_normal) X(var_tbl_hard) X(var_tbl_extreme) X(var_stats_reset_dialog) X(tx) X(ty)        \
    X(t_row_1) X(t_row_2) X(t_row_3) X(t_row_4) X(t_row_5) X(t_row_6) X(t_row_7) X(t_row_8)           \
    X(t_row_9) X(t_row_10) X(t_col_1) X(t_col_2) X(t_col_3) X(t_col_4) X(t_col_5) X(t_col_6)          \
    X(logo_scale) X(logo_bg_scale) X(logo_bg_alpha) X(logo_scale_factor) X(logo_y) X(logo_alpha)      \
    X(description_alpha) X(sparkle_x) X(sparkle_y) X(sparkle_sound_played) X(str_intro)               \
    X(str_description) X(screenshot_scale) X(screenshot_alpha) X(screenshot_angle)                    \
    X(screen_scale_factor) X(screen_bg_scale_w) X(screen_bg_scale_h) X(screen_img_scale)              \
    X(happening_screenshot) X(happening_hiscore) X(indent_hiscore) X(str_green_player)                \
    X(str_red_player) X(str_wins) X(str_wins_by) X(str_wins_points) X(str_draw_game)                  \
    X(str_equal_score) X(str_you_have_hiscore) X(str_opponent) X(str_display_player_wins)             \
    X(str_display_by_points) X(col_winner_string) X(col_winner_string_outline)                        \
    /* the light trail, the letterbox bars, the match room's surfaces, the side arrow lights, the */  \
    /* grill cells, the pop-ups and the advertising objects */                                        \
    X(var_sprite) X(lighten_cell_visible) X(window_w) X(window_h) X(window_w_prev) X(window_h_prev)   \
    X(screen_ratio) X(bars_state) X(bar1_x1) X(bar1_y1) X(bar1_x2) X(bar1_y2) X(bar2_x1) X(bar2_y1)   \
    X(bar2_x2) X(bar2_y2) X(bg_surf_fix_counter) X(bloomIntensity) X(bloomblurSize)                   \
    X(var_red_arrow1_x) X(var_red_arrow2_x) X(var_red_arrow3_x) X(var_red_arrow4_x)                   \
    X(var_green_arrow1_x) X(var_green_arrow2_x) X(var_green_arrow3_x) X(var_green_arrow4_x)           \
    X(var_arrows_y) X(var_current_arrow) X(red_light_arrow_1_alpha) X(red_light_arrow_2_alpha)        \
    X(red_light_arrow_3_alpha) X(red_light_arrow_4_alpha) X(green_light_arrow_1_alpha)                \
    X(green_light_arrow_2_alpha) X(green_light_arrow_3_alpha) X(green_light_arrow_4_alpha)            \
    X(arrow_switch_speed) X(powerbonus_created) X(chances) X(fade_step) X(var_speed)                  \
    X(str_popup_text) X(text_color) X(col_points) X(col_points_outline) X(str_loading)                \
    X(attempt_counter)

// The five fields of one statistic, in the order the file and the table keep them.
#define KSL_STAT_FIELDS(X, prefix) X(prefix##won) X(prefix##draw) X(prefix##lost) X(prefix##hiscore) X(prefix##date)
#define KSL_STAT_SECTION(X, n)                                                                        \
    KSL_STAT_FIELDS(X, stat##n##_easy_) KSL_STAT_FIELDS(X, stat##n##_normal_)                          \
    KSL_STAT_FIELDS(X, stat##n##_hard_) KSL_STAT_FIELDS(X, stat##n##_extreme_)
#define KSL_STAT_ROUNDS(X, balls, rounds) KSL_STAT_FIELDS(X, stat_##balls##ball_##rounds##round_)
#define KSL_STAT_QUICK(X, balls)                                                                      \
    KSL_STAT_FIELDS(X, stat_##balls##ball_quick_easy_) KSL_STAT_FIELDS(X, stat_##balls##ball_quick_normal_) \
    KSL_STAT_FIELDS(X, stat_##balls##ball_quick_hard_) KSL_STAT_FIELDS(X, stat_##balls##ball_quick_extreme_)

// Built-in functions and extension functions that compiled code calls by id, in table order. The
// first 158 are the list every build of the game binds; the names after them are built-ins that the
// game's code also calls by id (the settings file, the checks of a damaged language file, the cursor).
#define KSL_FUNCTIONS(X)                                                                              \
    X(display_get_width) X(display_get_height) X(surface_resize) X(display_set_gui_size) X(randomize) \
    X(os_powersave_enable) X(os_get_language) X(file_text_open_read) X(file_text_eof)                 \
    X(file_text_read_string) X(file_text_readln) X(file_text_close) X(json_decode) X(base64_decode)   \
    X(ds_map_find_value) X(make_colour_rgb) X(part_system_automatic_draw)                             \
    X(application_surface_draw_enable) X(string) X(place_meeting) X(instance_place) X(audio_play_sound)\
    X(round) X(instance_deactivate_object) X(instance_activate_object) X(position_empty)              \
    X(instance_nearest) X(point_distance) X(instance_find) X(part_system_automatic_update)            \
    X(draw_enable_drawevent) X(surface_create) X(surface_get_width) X(surface_get_height)             \
    X(draw_set_colour) X(draw_set_colour_write_enable) X(instance_deactivate_all) X(audio_pause_all)  \
    X(surface_exists) X(surface_free) X(sprite_exists) X(sprite_delete) X(instance_activate_all)      \
    X(audio_resume_all) X(audio_stop_all) X(audio_is_playing) X(audio_sound_get_track_position)       \
    X(audio_sound_gain) X(audio_sound_set_track_position) X(audio_stop_sound) X(ini_read_string)      \
    X(ini_close) X(ini_write_string) X(instance_position) X(floor) X(part_system_create)              \
    X(part_system_depth) X(part_type_create) X(part_type_sprite) X(part_type_size) X(part_type_scale) \
    X(part_type_color2) X(part_type_alpha2) X(part_type_speed) X(part_type_direction)                 \
    X(part_type_gravity) X(part_type_orientation) X(part_type_blend) X(part_type_life)                \
    X(part_particles_create) X(part_particles_count) X(part_type_destroy) X(part_system_destroy)      \
    X(part_type_color3) X(part_emitter_create) X(part_emitter_region) X(part_type_alpha3)             \
    X(part_emitter_destroy) X(part_type_color1) X(part_type_colour3) X(part_particles_clear)          \
    X(date_current_datetime) X(file_exists) X(ini_key_delete) X(draw_text_transformed)                \
    X(draw_text_ext_transformed_color) X(draw_text_transformed_colour) X(draw_text) X(date_get_year)  \
    X(date_get_month) X(date_get_day) X(string_width) X(string_height) X(draw_primitive_begin)        \
    X(draw_vertex) X(draw_primitive_end) X(draw_surface_ext) X(sprite_duplicate) X(sprite_get_width)  \
    X(sprite_get_height) X(sprite_get_number) X(sprite_get_xoffset) X(sprite_get_yoffset)             \
    X(draw_clear_alpha) X(sprite_create_from_surface) X(sprite_add_from_surface)                      \
    X(sprite_set_alpha_from_sprite) X(draw_rectangle_color) X(draw_set_blend_mode_ext) X(sprite_assign)\
    X(GoogleMobileAds_MoveBanner) X(draw_background_stretched) X(window_set_fullscreen) X(room_goto)  \
    X(draw_surface) X(audio_sound_get_gain) X(mouse_check_button) X(mouse_wheel_up) X(mouse_wheel_down)\
    X(window_set_cursor) X(window_get_height) X(window_get_width) X(ceil) X(shader_get_uniform)       \
    X(draw_enable_alphablend) X(draw_surface_stretched) X(display_get_gui_width)                      \
    X(display_get_gui_height) X(shader_set) X(shader_set_uniform_f) X(shader_reset)                   \
    X(part_system_drawit) X(string_length) X(string_copy) X(draw_sprite_part_ext)                     \
    X(draw_text_ext_colour) X(event_inherited) X(draw_background_ext) X(move_towards_point)           \
    X(device_mouse_check_button) X(device_mouse_x) X(device_mouse_y) X(ds_map_destroy)                \
    X(room_restart) X(real) X(draw_text_ext) X(draw_line_width) X(part_emitter_burst) X(event_perform)\
    X(GoogleMobileAds_Init) X(GoogleMobileAds_LoadInterstitial) X(GoogleMobileAds_InterstitialStatus) \
    X(GoogleMobileAds_ShowInterstitial) X(GoogleMobileAds_AddBannerAt) X(GoogleMobileAds_BannerGetWidth)\
    X(GoogleMobileAds_BannerGetHeight) X(GoogleMobileAds_RemoveBanner) X(url_open)                    \
    /* beyond the common list */                                                                      \
    X(ini_open) X(ini_read_real) X(ini_write_real) X(ds_exists) X(show_debug_message) X(draw_sprite)  \
    /* the board pieces' drawing and the teleport emitters' circles */                                \
    X(draw_sprite_ext) X(draw_set_blend_mode) X(random) X(lengthdir_x) X(lengthdir_y)                 \
    /* the selector, the figures and the look at the opponent */                                      \
    X(point_direction)                                                                                \
    /* titles, the pause, outlined text, title bands, blur and the background surface */              \
    X(draw_set_alpha) X(draw_rectangle) X(surface_set_target) X(surface_reset_target)                 \
    X(draw_set_font) X(draw_set_halign) X(draw_set_valign)                                            \
    /* the screen shake */                                                                            \
    X(random_range)                                                                                   \
    /* the main menu's exit */                                                                        \
    X(game_end)                                                                                       \
    /* the alpha the background surface's picture is drawn with */                                    \
    X(draw_get_alpha)

namespace ksl {

#define KSL_ENUMERATOR(name) name,
// Built-in variables by their row in the variable name table.
enum class V : int32_t { KSL_BUILTIN_VARIABLES(KSL_ENUMERATOR) Count };
// Global slots.
enum class G : int32_t { KSL_GLOBALS(KSL_ENUMERATOR) Count };
// Instance variable slots.
enum class I : int32_t { KSL_INSTANCE_VARIABLES(KSL_ENUMERATOR) Count };
// Built-in and extension functions by their row in the function name table.
enum class Fn : int32_t { KSL_FUNCTIONS(KSL_ENUMERATOR) Count };
#undef KSL_ENUMERATOR

// The slot counts the descriptor gives the runner: every global and instance variable the game's
// code will use fits below them.
constexpr int32_t kGlobalSlotCount = 302;
constexpr int32_t kInstanceSlotCount = 749;
static_assert(int32_t(G::Count) <= kGlobalSlotCount, "more globals than global slots");
static_assert(int32_t(I::Count) <= kInstanceSlotCount, "more instance variables than instance slots");
// The common list of functions every build of the game binds.
constexpr int32_t kCommonFunctionCount = 158;

// The name tables handed to the runner (null-terminated arrays of pointers).
VariableRef** VariableTable();
FunctionRef** FunctionTable();

// The bound id of a built-in variable or a function (-1 for a function the runner does not have).
int32_t Id(V variable);
int32_t Id(Fn function);
const char* Name(V variable);
const char* Name(Fn function);
const char* Name(G global);
const char* Name(I variable);

// Slots by name, for tools and tests; -1 when the game has no such variable.
int32_t GlobalSlot(const char* name);
int32_t InstanceSlot(const char* name);

}  // namespace ksl
