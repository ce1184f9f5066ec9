// script_config_colors: the game's named colours, set once at start-up. Each is a packed
// red + 256 x green + 65536 x blue; the power bars' edge colours copy the score colours after those
// are set, so the two always agree.
#include "game/ksl/Ksl_Frame.h"
#include "game/match/Match_Bindings.h"
#include "game/match/Match_Code.h"
#include "game/GameCode_Rows.h"

namespace game {

namespace {
constinit ksl::Code kFrame{"ksl_Script_script_config_colors"};

struct Colour {
    ksl::G global;
    int red, green, blue;
};

using ksl::G;
constexpr Colour kColours[] = {
    // player selector, points and instant power
    {G::col_green_selector, 174, 255, 0},
    {G::col_inst_power_green, 153, 255, 0},
    {G::col_inst_power_red, 255, 0, 0},
    {G::col_points, 255, 228, 0},
    {G::col_points_outline, 20, 20, 20},
    // HUD scores and titles, and the title bars' background
    {G::col_hud_title_bar_bg, 14, 6, 27},
    {G::col_hud_score_red1, 255, 0, 0},
    {G::col_hud_score_red2, 180, 0, 0},
    {G::col_hud_score_green1, 153, 255, 0},
    {G::col_hud_score_green2, 51, 181, 0},
    {G::col_hud_score_text_outline, 43, 26, 5},
    {G::col_hud_titles_green, 124, 255, 0},
    {G::col_hud_titles_red, 228, 0, 0},
    {G::col_hud_titles_purple, 255, 0, 153},
    {G::col_hud_titles_yellow, 255, 228, 0},
    {G::col_hud_titles_deciding_first_move, 255, 255, 255},
    {G::col_hud_titles_removing_blocks, 255, 255, 255},
    {G::col_hud_titles_level_over, 255, 255, 255},
    {G::col_hud_titles_green_outline, 40, 83, 0},
    {G::col_hud_titles_red_outline, 83, 0, 0},
    {G::col_hud_titles_yellow_outline, 92, 52, 0},
    // power bars (their edges follow below)
    {G::col_progress_bar_green, 62, 108, 0},
    {G::col_progress_bar_red, 112, 0, 0},
    {G::col_hud_green_bar_bg, 47, 61, 1},
    {G::col_hud_green_bar_alert, 192, 41, 41},
    {G::col_hud_red_bar_bg, 64, 0, 0},
    {G::col_hud_red_bar_alert, 192, 41, 41},
    // particles: first, second and third colour of each effect
    {G::col_particle_stone_block_1, 183, 183, 183},
    {G::col_particle_stone_block_2, 218, 218, 218},
    {G::col_particle_stone_block_3, 255, 255, 255},
    {G::col_particle_bonus_tile_1, 194, 141, 0},
    {G::col_particle_bonus_tile_2, 224, 171, 30},
    {G::col_particle_bonus_tile_3, 255, 223, 0},
    {G::col_particle_ball_red_1, 81, 0, 0},
    {G::col_particle_ball_red_2, 166, 0, 0},
    {G::col_particle_ball_red_3, 255, 0, 0},
    {G::col_particle_ball_green_1, 59, 117, 0},
    {G::col_particle_ball_green_2, 90, 178, 0},
    {G::col_particle_ball_green_3, 129, 255, 0},
    {G::col_particle_arrow_blue_1, 0, 97, 162},
    {G::col_particle_arrow_blue_2, 0, 174, 239},
    {G::col_particle_arrow_blue_3, 125, 213, 246},
    {G::col_particle_arrow_pink_1, 162, 65, 156},
    {G::col_particle_arrow_pink_2, 239, 65, 225},
    {G::col_particle_arrow_pink_3, 246, 125, 213},
    {G::col_particle_arrow_black_1, 0, 0, 0},
    {G::col_particle_arrow_black_2, 0, 0, 0},
    {G::col_particle_arrow_black_3, 0, 0, 0},
    {G::col_particle_mega3_1, 255, 128, 64},
    {G::col_particle_mega3_2, 255, 150, 45},
    {G::col_particle_mega3_3, 255, 128, 128},
    {G::col_particle_mega5_1, 255, 255, 0},
    {G::col_particle_mega5_2, 255, 150, 45},
    {G::col_particle_mega5_3, 255, 255, 170},
};

// Bar edges and ends that take the value of a score colour.
struct Copy {
    G to, from;
};
constexpr Copy kCopies[] = {
    {G::col_hud_green_bar_left, G::col_hud_score_green2},  {G::col_hud_green_bar_border, G::col_hud_score_green2},
    {G::col_hud_green_bar_right, G::col_hud_score_green1}, {G::col_hud_green_bar_border2, G::col_hud_score_green1},
    {G::col_hud_red_bar_left, G::col_hud_score_red2},      {G::col_hud_red_bar_border, G::col_hud_score_red2},
    {G::col_hud_red_bar_right, G::col_hud_score_red1},     {G::col_hud_red_bar_border2, G::col_hud_score_red1},
};

}  // namespace

void script_config_colors(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kFrame, self, other);
    f.Line(1);
    for (const Colour& c : kColours) ksl::Set(f.Global(c.global), ksl::MakeColourRgb(c.red, c.green, c.blue));
    f.Line(2);
    for (const Copy& copy : kCopies) ksl::Set(f.Global(copy.to), f.Global(copy.from));
}

std::span<const Binding> ColourSetBindings() {
    static const Binding bindings[] = {Script(kFrame, script_config_colors)};
    return bindings;
}

}  // namespace game
