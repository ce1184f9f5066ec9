// The rows of the script table whose code is still to be written, as ranges of code ids. Each runs a
// stand-in that logs its frame name once and does nothing else (an unwritten script leaves its
// caller's result unchanged). Writing a row means binding its function in its folder's list and
// taking it out of here; the table refuses a row that is in both or in neither.
#include "game/GameCode_Rows.h"

namespace game {

namespace {

constexpr UnwrittenRange kUnwritten[] = {
    {54, 85, "players and the computer opponent"},
    {86, 132, "particle effects"},
    {133, 136, "sound scripts"},
    {137, 148, "titles, delays and the pause scripts"},
    {149, 154, "text drawing"},
    {155, 167, "date and score formats, title bars, blur, banner, menu layout, surfaces"},
    {174, 175, "statistics screen values"},
    {200, 206, "obj_text_buttons_parent"},
    {211, 215, "obj_menu_music_control"},
    {216, 219, "obj_vertical_scroll_parent"},
    {220, 220, "obj_shadows_control"},
    {225, 227, "obj_black_bars_fix"},
    {228, 230, "obj_screen_fade"},
    {231, 237, "obj_surface_control"},
    {238, 244, "HUD display and power bars"},
    {245, 251, "obj_shake, obj_final_arrows"},
    {252, 253, "obj_audio_control"},
    {254, 262, "balls"},
    {264, 267, "obj_ball_creator_parent (but its Create)"},
    {270, 292, "fake creators, blocked balls, flashes, look and flare"},
    {293, 313, "ball selector and player figures"},
    {314, 314, "obj_standard_tile"},
    {316, 321, "obj_arrow (but its Create)"},
    {323, 328, "obj_arrow_black (but its Create), obj_arrow_black_remains"},
    {330, 332, "obj_block (but its Create)"},
    {334, 340, "obj_top_metal_block (but its Create), obj_powerbonus"},
    {342, 344, "obj_bonus (but its Create)"},
    {350, 367, "teleports, dark and grill cells, ghosts and light cells"},
    {368, 422, "main menu and its buttons"},
    {423, 460, "pause menu, its buttons and the touch parent"},
    {461, 486, "touch buttons and pop-ups"},
    {487, 521, "rules, credits and statistics screens"},
    {522, 541, "particle emitters"},
    {542, 556, "in-game buttons"},
    {557, 568, "advertising objects"},
    {569, 590, "intro, store link and game over"},
};

}  // namespace

std::span<const UnwrittenRange> UnwrittenRows() { return kUnwritten; }

}  // namespace game
