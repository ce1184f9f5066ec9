// The game's sprites. Indices 5 and 6 are fixed (the first-move icons hold those numbers); every
// other sprite takes its place in the ASCII order of the names. The table holds the 116 sprites the
// game names and no padding: sprites made at run time simply take the next indices.
//
// Boxes: Auto = bounding-box mode 0 with the box of the opaque pixels of all frames (the container
// must carry the box: the runner never computes it); Full = mode 1, the whole image; Manual = mode 2
// with the same range on both axes. Collisions are rectangle tests everywhere (precise off), and the
// one-cell tests of the board depend on these boxes: position_empty at a cell corner sees arrows,
// blocks, bonus tiles, metal blocks, teleports and power bonuses, and does not see grill cells
// (box 1..54) or balls (box 6..59).
//
// Sizes chosen where open: spr_cross 66x66 about (33,33) (drawn with the ball's transforms);
// spr_cursor_normal 48x48 with the arrow tip at (0,0); the edge shadows 70x70 about (11,4) like the
// middle one; the particle shapes 128x128 (the streak 128x32) about their centres; one frame where
// the count is open. spr_white_bg is the container's one vector sprite (a white 1922x1082 rectangle).
#include "gamedata/swapem/SwapemTables.h"

namespace swapem {

const std::vector<SpriteRow>& Sprites() {
    // name, width, height, origin x, origin y, frames, box
    static const std::vector<SpriteRow> rows = {
    {"spr_arrow", 56, 56, 28, 28, 1, Box::Auto},  // 0
    {"spr_arrow_active_halo", 156, 156, 50, 50, 1, Box::Auto},  // 1
    {"spr_arrow_black", 56, 56, 28, 28, 1, Box::Auto},  // 2
    {"spr_arrow_black_halo", 156, 156, 50, 50, 1, Box::Auto},  // 3
    {"spr_arrow_black_remains", 84, 84, 42, 42, 1, Box::Auto},  // 4
    {"spr_ball_green_large", 198, 198, 99, 99, 1, Box::Auto},  // 5
    {"spr_ball_red_large", 198, 198, 99, 99, 1, Box::Auto},  // 6
    {"spr_arrow_black_remains_flash", 74, 74, 37, 37, 1, Box::Auto},  // 7
    {"spr_arrow_black_remains_flash2", 58, 58, 29, 29, 1, Box::Auto},  // 8
    {"spr_arrow_box", 56, 56, 0, 0, 1, Box::Full},  // 9
    {"spr_arrow_box_active", 56, 56, 0, 0, 1, Box::Auto},  // 10
    {"spr_arrow_box_black", 56, 56, 0, 0, 1, Box::Full},  // 11
    {"spr_arrow_box_pink", 56, 56, 0, 0, 1, Box::Auto},  // 12
    {"spr_arrow_box_pink_active", 56, 56, 0, 0, 1, Box::Auto},  // 13
    {"spr_arrow_pink_halo", 156, 156, 50, 50, 1, Box::Auto},  // 14
    {"spr_ball_blue", 66, 66, 33, 33, 1, Box::Manual, 6, 59},  // 15
    {"spr_ball_blue_winner", 66, 66, 33, 33, 1, Box::Auto},  // 16
    {"spr_ball_red", 66, 66, 33, 33, 1, Box::Manual, 6, 59},  // 17
    {"spr_ball_red_winner", 66, 66, 33, 33, 1, Box::Auto},  // 18
    {"spr_ball_shadow", 75, 75, 41, 34, 1, Box::Auto},  // 19
    {"spr_block", 56, 56, 0, 0, 1, Box::Full},  // 20
    {"spr_block2", 56, 56, 0, 0, 1, Box::Full},  // 21
    {"spr_block3", 56, 56, 0, 0, 1, Box::Full},  // 22
    {"spr_block4", 56, 56, 0, 0, 1, Box::Full},  // 23
    {"spr_block5", 56, 56, 0, 0, 1, Box::Full},  // 24
    {"spr_block6", 56, 56, 0, 0, 1, Box::Full},  // 25
    {"spr_bonus_10", 56, 56, 0, 0, 1, Box::Full},  // 26
    {"spr_bonus_20", 56, 56, 0, 0, 1, Box::Full},  // 27
    {"spr_bonus_30", 56, 56, 0, 0, 1, Box::Full},  // 28
    {"spr_bonus_40", 56, 56, 0, 0, 1, Box::Full},  // 29
    {"spr_bonus_50", 56, 56, 0, 0, 1, Box::Full},  // 30
    {"spr_cross", 66, 66, 33, 33, 1, Box::Auto},  // 31
    {"spr_cursor_normal", 48, 48, 0, 0, 1, Box::Auto},  // 32
    {"spr_curtains_bottom", 1920, 194, 0, 194, 1, Box::Auto},  // 33
    {"spr_curtains_top", 1920, 194, 0, 0, 1, Box::Auto},  // 34
    {"spr_dark_cell", 56, 56, 0, 0, 1, Box::Auto},  // 35
    {"spr_game_button_look", 172, 172, 86, 86, 1, Box::Manual, 4, 167},  // 36
    {"spr_game_button_menu", 172, 172, 86, 86, 1, Box::Manual, 4, 167},  // 37
    {"spr_game_button_power", 172, 172, 86, 86, 1, Box::Manual, 4, 167},  // 38
    {"spr_google_play_eng", 425, 128, 212, 64, 1, Box::Full},  // 39
    {"spr_google_play_rus", 425, 128, 212, 64, 1, Box::Full},  // 40
    {"spr_green_arrow_01", 56, 56, 0, 0, 1, Box::Auto},  // 41
    {"spr_green_arrow_02", 56, 56, 0, 0, 1, Box::Auto},  // 42
    {"spr_green_arrow_03", 56, 56, 0, 0, 1, Box::Auto},  // 43
    {"spr_green_arrow_04", 56, 56, 0, 0, 1, Box::Auto},  // 44
    {"spr_green_arrow_lite_01", 56, 56, 0, 0, 1, Box::Auto},  // 45
    {"spr_green_arrow_lite_02", 56, 56, 0, 0, 1, Box::Auto},  // 46
    {"spr_green_arrow_lite_03", 56, 56, 0, 0, 1, Box::Auto},  // 47
    {"spr_green_arrow_lite_04", 56, 56, 0, 0, 1, Box::Auto},  // 48
    {"spr_grill_burning", 56, 56, 0, 0, 38, Box::Auto},  // 49
    {"spr_grill_cell", 56, 56, 0, 0, 1, Box::Manual, 1, 54},  // 50
    {"spr_lighten_cell_green", 64, 64, 4, 4, 1, Box::Auto},  // 51
    {"spr_lighten_cell_hi", 64, 64, 4, 4, 1, Box::Auto},  // 52
    {"spr_lighten_cell_opponent_hi", 64, 64, 4, 4, 1, Box::Auto},  // 53
    {"spr_lighten_cell_red", 64, 64, 4, 4, 1, Box::Auto},  // 54
    {"spr_menu_logo_front", 1688, 224, 844, 112, 1, Box::Auto},  // 55
    {"spr_metal_block", 56, 56, 0, 0, 1, Box::Full},  // 56
    {"spr_player_green_01", 256, 256, 128, 132, 1, Box::Auto},  // 57
    {"spr_player_green_02", 256, 256, 128, 132, 1, Box::Auto},  // 58
    {"spr_player_green_03", 256, 256, 128, 132, 1, Box::Auto},  // 59
    {"spr_player_green_04", 256, 256, 128, 132, 1, Box::Auto},  // 60
    {"spr_player_green_05", 256, 256, 128, 132, 1, Box::Auto},  // 61
    {"spr_player_green_06", 256, 256, 128, 116, 1, Box::Auto},  // 62
    {"spr_player_green_07", 256, 256, 128, 132, 1, Box::Auto},  // 63
    {"spr_player_green_08", 256, 256, 128, 132, 1, Box::Auto},  // 64
    {"spr_player_green_09", 256, 256, 128, 132, 1, Box::Auto},  // 65
    {"spr_player_green_head", 100, 100, 50, 50, 1, Box::Auto},  // 66
    {"spr_player_red_01", 256, 256, 128, 132, 1, Box::Auto},  // 67
    {"spr_player_red_02", 256, 256, 128, 132, 1, Box::Auto},  // 68
    {"spr_player_red_03", 256, 256, 128, 132, 1, Box::Auto},  // 69
    {"spr_player_red_04", 256, 256, 128, 132, 1, Box::Auto},  // 70
    {"spr_player_red_05", 256, 256, 128, 132, 1, Box::Auto},  // 71
    {"spr_player_red_06", 256, 256, 128, 116, 1, Box::Auto},  // 72
    {"spr_player_red_07", 256, 256, 128, 132, 1, Box::Auto},  // 73
    {"spr_player_red_08", 256, 256, 128, 132, 1, Box::Auto},  // 74
    {"spr_player_red_09", 256, 256, 128, 132, 1, Box::Auto},  // 75
    {"spr_player_red_head", 100, 100, 50, 50, 1, Box::Auto},  // 76
    {"spr_progress_bar_bg", 316, 48, 2, 2, 1, Box::Auto},  // 77
    {"spr_progress_bar_green", 296, 36, 0, 0, 1, Box::Auto},  // 78
    {"spr_progress_bar_green_end", 4, 36, 0, 0, 1, Box::Auto},  // 79
    {"spr_progress_bar_red", 296, 36, 0, 0, 1, Box::Auto},  // 80
    {"spr_progress_bar_red_end", 4, 36, 0, 0, 1, Box::Auto},  // 81
    {"spr_pt_shape_disk", 128, 128, 64, 64, 1, Box::Auto},  // 82
    {"spr_pt_shape_flare", 128, 128, 64, 64, 1, Box::Auto},  // 83
    {"spr_pt_shape_line", 128, 32, 64, 16, 1, Box::Auto},  // 84
    {"spr_pt_shape_sphere", 128, 128, 64, 64, 1, Box::Auto},  // 85
    {"spr_red_arrow_01", 56, 56, 0, 0, 1, Box::Auto},  // 86
    {"spr_red_arrow_02", 56, 56, 0, 0, 1, Box::Auto},  // 87
    {"spr_red_arrow_03", 56, 56, 0, 0, 1, Box::Auto},  // 88
    {"spr_red_arrow_04", 56, 56, 0, 0, 1, Box::Auto},  // 89
    {"spr_red_arrow_lite_01", 56, 56, 0, 0, 1, Box::Auto},  // 90
    {"spr_red_arrow_lite_02", 56, 56, 0, 0, 1, Box::Auto},  // 91
    {"spr_red_arrow_lite_03", 56, 56, 0, 0, 1, Box::Auto},  // 92
    {"spr_red_arrow_lite_04", 56, 56, 0, 0, 1, Box::Auto},  // 93
    {"spr_scroll_obj_mask", 4, 4, 0, 0, 1, Box::Full},  // 94
    {"spr_selection_blue", 66, 66, 33, 33, 1, Box::Auto},  // 95
    {"spr_selection_red", 66, 66, 33, 33, 1, Box::Auto},  // 96
    {"spr_selection_sector", 148, 148, 74, 74, 1, Box::Auto},  // 97
    {"spr_teleport", 140, 140, 70, 70, 1, Box::Auto},  // 98
    {"spr_teleport_clouds1", 120, 120, 60, 60, 1, Box::Auto},  // 99
    {"spr_teleport_clouds2", 120, 120, 60, 60, 1, Box::Auto},  // 100
    {"spr_teleport_clouds3", 120, 120, 60, 60, 1, Box::Auto},  // 101
    {"spr_teleport_clouds4", 120, 120, 60, 60, 1, Box::Auto},  // 102
    {"spr_teleport_clouds5", 120, 120, 60, 60, 1, Box::Auto},  // 103
    {"spr_teleport_clouds6", 120, 120, 60, 60, 1, Box::Auto},  // 104
    {"spr_text_mask", 4, 4, 2, 2, 1, Box::Full},  // 105
    {"spr_tile_mask", 56, 56, 0, 0, 1, Box::Full},  // 106
    {"spr_tile_shadow", 70, 70, 11, 4, 1, Box::Auto},  // 107
    {"spr_tile_shadow_left", 70, 70, 11, 4, 1, Box::Auto},  // 108
    {"spr_tile_shadow_right", 70, 70, 11, 4, 1, Box::Auto},  // 109
    {"spr_title_bar_corner", 32, 32, 0, 0, 1, Box::Auto},  // 110
    {"spr_title_bar_segment", 32, 32, 0, 0, 1, Box::Auto},  // 111
    {"spr_touch_down", 446, 134, 7, 7, 1, Box::Full},  // 112
    {"spr_touch_left", 240, 134, 7, 7, 1, Box::Full},  // 113
    {"spr_touch_right", 240, 134, 7, 7, 1, Box::Full},  // 114
    {"spr_white_bg", 1922, 1082, 961, 541, 1, Box::Vector},  // 115
    };
    return rows;
}

int32_t SpriteIndex(const std::string& name) {
    const auto& rows = Sprites();
    for (size_t i = 0; i < rows.size(); ++i)
        if (name == rows[i].name) return int32_t(i);
    return -1;
}

}  // namespace swapem
