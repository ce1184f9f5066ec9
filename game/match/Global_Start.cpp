// script_init_vars: every global of the game gets its start value, once per process, before any
// other game code reads it. It also seeds the random numbers, loads the saved settings over their
// defaults, reads the language file and sets the colours.
#include "game/Game_Values.h"
#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/match/Match_Bindings.h"
#include "game/match/Match_Code.h"
#include "game/ui/Ui_Code.h"

namespace game {

namespace {
// Fills the globals in a fixed order, mostly from tables of number pairs, with separate lines for
// texts, states and values that depend on the system. The order matters where one step feeds
// another: the defaults are in place before script_load_settings runs, and the board limits are
// computed from geometry that the match table has just written. The language and colour scripts
// come last.
constinit ksl::Code kFrame{"ksl_Script_script_init_vars"};

using ksl::Fn;
using ksl::G;
using ksl::V;

// Holds numbers only; globals that start as text or as a state are set one by one in
// script_init_vars.
struct Start {
    G global;
    double value;
};

// Advertising, screens, surfaces and the interface (after the frame timing).
constexpr Start kInterface[] = {
    {G::ads_interstitial_shown, 0}, {G::ads_banner_initiated, 0},  {G::ads_banner_show_status, 0},
    {G::ads_banner_width, 0},       {G::ads_banner_height, 0},     {G::ads_banner_x, 0},
    {G::ads_banner_y, 0},           {G::ads_banner_type, 0},       {G::screen_width, 1920},
    {G::screen_height, 1080},       {G::surf_hud, -4},             {G::surf_bg, -4},
    {G::buttons_deactivated, 0},    {G::pauseon, 0},               {G::menu_draw_game_title, 1},
    {G::move_first_icon1, 5},       {G::move_first_icon2, 5},      {G::move_first_icon3, 5},
    {G::pause_options_prev_sound, -1}, {G::pause_options_prev_music, -1}, {G::pause_options_prev_touch, -1},
    {G::pause_options_prev_fullscreen, -1},
};

// The defaults of settings.ini's keys (language and touch follow the system).
constexpr Start kSettingsDefaults[] = {
    {G::default_loaded_graphic_fx, 1},     {G::default_loaded_sound_fx, 1},
    {G::default_loaded_music_fx, 1},       {G::default_loaded_fullscreen, 1},
    {G::default_loaded_ai_difficulty, 25}, {G::default_loaded_game_mode, 0},
    {G::default_loaded_game_balls_mode, 0},
};

// Match state, board geometry, board contents, buttons, music and touch, in this order.
constexpr Start kMatch[] = {
    {G::game_over, 0}, {G::quick_game, 1}, {G::powerbonus_qty, 0}, {G::total_arrows, 0},
    // board geometry
    {G::ball_tile_size, 56}, {G::tiles_start_y, 112}, {G::tiles_start_x, 224}, {G::tiles_end_x, 1904},
    {G::deploy_start_y, 224}, {G::deploy_columns, 29}, {G::deploy_lines, 13}, {G::ball_start_x, 252},
    {G::ball_start_y, 140},
    // board contents
    {G::num_pink_arrows, 15}, {G::num_black_arrows, 15}, {G::num_arrow_figures_min, 4},
    {G::num_arrow_figures_max, 6}, {G::num_arrow_figures_small, 2}, {G::num_arrows, 80}, {G::num_blocks, 20},
    {G::num_bonuses, 25}, {G::num_teleports, 5}, {G::ball_quantity, 30}, {G::ball_quantity_half, 15},
    {G::dark_cells_qty, 30}, {G::num_teleport_destroys_ball, 6}, {G::num_pink_arrows_quickgame_min, 8},
    {G::num_pink_arrows_quickgame_rnd, 4}, {G::num_pink_arrows_quickgame_add, 2},
    {G::num_black_arrows_quickgame_min, 8}, {G::num_black_arrows_quickgame_rnd, 6},
    {G::num_black_arrows_quickgame_min_half_game, 7}, {G::num_black_arrows_quickgame_rnd_half_game, 3},
    // buttons
    {G::disabled_game_button_alpha, 0.4}, {G::clicked_game_button_scale, 1.15},
    // music
    {G::snd_music_index, -1}, {G::snd_music_volume, 0.45}, {G::music_off_switch, 0},
    // touch
    {G::touch_left_pressed, 0}, {G::touch_right_pressed, 0}, {G::touch_down_pressed, 0},
    {G::touch_objects_created, 0},
};

}  // namespace

void script_init_vars(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kFrame, self, other);
    // Generic because each table is an array of its own length. Entries are written in order, so a
    // later write to the same global wins.
    auto set = [&](auto& table) {
        for (const Start& s : table) ksl::Set(f.Global(s.global), s.value);
    };

    f.Line(1);
    // Without a fresh seed the runtime would produce the same random sequence on every run.
    f.Call(Fn::randomize);
    f.Line(2);
    f.Call(Fn::os_powersave_enable, {1});

    f.Line(3);
    // This one test decides both ads_enabled and, further down, the default for the touch setting.
    const bool android = ksl::Equal(f.Get(V::os_type).v, ksl::os_android);
    ksl::Set(f.Global(G::delta), 1);
    // A factor relative to 30 steps a second: a room speed of 30 gives 1, and 60 gives 2.
    ksl::Set(f.Global(G::RSM), f.Get(V::room_speed).Real() / 30);
    // The start-up object reads this straight after this script to choose its alarms, and the
    // position script reads it to choose a column.
    ksl::Set(f.Global(G::ads_enabled), android ? 1 : 0);
    set(kInterface);
    Store(f.Global(G::game_intro_state), IntroState::Begin);
    ksl::Set(f.Global(G::game_menu_mode), "");

    f.Line(4);
    const ksl::Value systemLanguage = f.Call(Fn::os_get_language);
    // Only an exact "ru" selects Russian; any other system language, such as "de", falls back to
    // "en".
    ksl::Set(f.Global(G::default_loaded_language), ksl::Equal(systemLanguage.v, "ru") ? "ru" : "en");
    f.Line(5);
    set(kSettingsDefaults);
    ksl::Set(f.Global(G::default_loaded_touch_screen), android ? 1 : 0);
    f.Line(6);
    // These two are set ahead of the load, so a value the load gives them is not overwritten here.
    ksl::Set(f.Global(G::cpu_stupidity_factor), 0);
    ksl::Set(f.Global(G::ai_opponent_cfg), 0);
    f.Line(7);
    // Must follow all the default_loaded_ globals, which supply the values for settings that have
    // not been saved.
    f.Call(script_load_settings);
    f.Line(8);
    // Written after the load, so it is 0 at this point whatever the settings hold.
    ksl::Set(f.Global(G::ai_choose_num), 0);

    f.Line(9);
    Store(f.Global(G::game_status), MatchState::Play);
    ksl::Set(f.Global(G::game_status_next), "");
    set(kMatch);
    // Read back from the globals that the match table has just filled (224 and 112), so these
    // lines cannot move above that step.
    const double left = ksl::Real(f.Global(G::tiles_start_x));
    const double top = ksl::Real(f.Global(G::tiles_start_y));
    // The limits are the top left corners of cells 56 pixels wide. In x they run from 224 to 224 +
    // 29 x 56 = 1848, the first to the last of the 30 columns. In y they run from 112 + 56 = 168
    // to 112 + 15 x 56 = 952, which leaves out the top and bottom rows of the 17. A change of cell
    // size or board corner has to be carried into these offsets too.
    ksl::Set(f.Global(G::check_x_first), left);
    ksl::Set(f.Global(G::check_y_first), top + 56);
    ksl::Set(f.Global(G::check_x_last), left + 1624);
    ksl::Set(f.Global(G::check_y_last), top + 840);

    f.Line(10);
    // Comes after both the language default and the loaded settings are in place.
    f.Call(script_set_language);
    f.Line(11);
    // Writes fixed colours and copies among them, and reads nothing set above, so its place in the
    // order is free as long as it runs before anything draws with those colours.
    f.Call(script_config_colors);
}

std::span<const Binding> GlobalStartBindings() {
    // The array is static so that the span handed back stays valid for the caller.
    static const Binding bindings[] = {Script(kFrame, script_init_vars)};
    return bindings;
}

}  // namespace game
