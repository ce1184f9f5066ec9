// Opening and closing the in-game pause and laying out its pages. Opening freezes the board (every
// instance but self and a few service objects deactivated, particle systems stopped, audio paused)
// and makes a darkened, blurred copy of the screen for the pause menu to draw; closing undoes it and
// applies what the options page changed. Each page's buttons remove themselves when their page goes.
#include "game/Game_Values.h"
#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/ksl/Ksl_World.h"
#include "game/ui/Ui_Code.h"

namespace game {

namespace {
// Moves the match between three states held in two globals: running (pauseon 0), menu page
// (pauseon 1, pause_options 0) and options page (both 1). script_pause_button picks the step from
// these two values and calls the other scripts in an order that matters, since opening deactivates
// instances and the page buttons must be created after that. The page buttons watch the same
// globals through the two selfdestroy scripts, so changing a global is what clears a page. The
// option values saved on opening are compared on closing, and only a difference has an effect.
constinit ksl::Code kButton{"ksl_Script_script_pause_button"};
constinit ksl::Code kOn{"ksl_Script_script_pause_on"};
constinit ksl::Code kOff{"ksl_Script_script_pause_off"};
constinit ksl::Code kMenuButtons{"ksl_Script_script_pause_place_menu_buttons"};
constinit ksl::Code kOptionButtons{"ksl_Script_script_pause_place_options_buttons"};
constinit ksl::Code kSelfDestroy{"ksl_Script_script_pause_selfdestroy"};
constinit ksl::Code kOptionsSelfDestroy{"ksl_Script_script_pause_options_selfdestroy"};
constinit ksl::Code kFigure{"ksl_Script_script_set_pause_title_figure"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

ksl::Value Global(ksl::Frame& f, G g) { return ksl::Value::Of(f.Global(g)); }

// The text is looked up when the script runs, so a title keeps the wording the language map held
// when the pause opened.
ksl::Value LangText(ksl::Frame& f, const char* key) {
    return f.Call(Fn::ds_map_find_value, {Global(f, G::lang_ds_map), key});
}

// Windows, Linux and macOS: a mouse and a window, hence the full-screen switch.
bool Desktop(ksl::Frame& f) {
    // Decides two things here: which helper instances stay awake during the pause, and whether the
    // options page offers the full-screen or the touch button.
    const ksl::Value os = f.Get(V::os_type);
    return ksl::Equal(os.v, ksl::os_windows) || ksl::Equal(os.v, ksl::os_linux) || ksl::Equal(os.v, ksl::os_macosx);
}

// The four global particle systems in their order, then every explosion's.
void ParticlesAutomatic(ksl::Frame& f, int on) {
    // With 0 the systems stand still, with 1 they advance by themselves again. Explosions are
    // reached by looping over their instances, which skips deactivated ones, so this must run
    // before instance_deactivate_all when opening and after instance_activate_all when closing.
    for (G system : {G::particle_sys_teleport, G::particle_sys_running, G::particle_sys_powerball, G::ps_mega})
        f.Call(Fn::part_system_automatic_update, {Global(f, system), on});
    ksl::With(f, ksl::obj_particle_explode, [&] {
        f.Call(Fn::part_system_automatic_update, {ksl::Value::Of(f.Self(I::particle_sys_explode)), on});
    });
}

// obj_pause_menu.<variable> as compiled code reads it: the first pause menu's.
CInstance* PauseMenu(ksl::Frame& f) { return ksl::InstanceById(ksl::InstanceFind(f, ksl::obj_pause_menu, 0)); }

// The three lines of the pause title: opponent, ball count, round.
void PauseTitles(ksl::Frame& f) {
    f.Line(40);
    // Cleared first because a level outside its match length sets no round text below; the title
    // then stays empty instead of showing an old one.
    ksl::Set(f.Self(I::title_round), "");
    f.Line(41);
    if (Holds(f.Global(G::game_opponent), Player::Human)) {
        ksl::Set(f.Self(I::title_opponent), LangText(f, "game_pause_top_human"));
    } else {
        // A lower number is a harder opponent. Only exact values match: 25 gives the hard text,
        // while 30 would leave title_opponent as it was.
        static const struct {
            double difficulty;
            const char* key;
        } kLevels[] = {{1, "game_pause_top_extreme"},
                       {25, "game_pause_top_hard"},
                       {50, "game_pause_top_normal"},
                       {95, "game_pause_top_easy"}};
        for (const auto& level : kLevels)
            if (ksl::Equal(f.Global(G::ai_opponent_cfg), level.difficulty))
                ksl::Set(f.Self(I::title_opponent), LangText(f, level.key));
    }
    f.Line(50);
    if (Holds(f.Global(G::game_balls_mode), BallsMode::Half))
        ksl::Set(f.Self(I::title_game_mode), LangText(f, "game_pause_top_15_balls"));
    else if (Holds(f.Global(G::game_balls_mode), BallsMode::Full))
        ksl::Set(f.Self(I::title_game_mode), LangText(f, "game_pause_top_30_balls"));
    f.Line(53);
    // A quick game has no round count, so its text takes the place of the round and the level is
    // not looked at.
    if (ksl::Equal(f.Global(G::quick_game), 1)) {
        ksl::Set(f.Self(I::title_round), LangText(f, "game_pause_top_quick_game"));
        return;
    }
    const TypedValue& level = f.Global(G::game_level);
    // The suffix reads level, then rounds in the match: Medium at level 2 gives " 2-2", while
    // Medium at level 3 matches nothing and stays null.
    const char* suffix = nullptr;
    if (Holds(f.Global(G::game_mode), MatchLength::Short)) {
        if (ksl::Equal(level, 1)) suffix = " 1-1";
    } else if (Holds(f.Global(G::game_mode), MatchLength::Medium)) {
        if (ksl::Equal(level, 1)) suffix = " 1-2";
        else if (ksl::Equal(level, 2)) suffix = " 2-2";
    } else {
        if (ksl::Equal(level, 1)) suffix = " 1-3";
        else if (ksl::Equal(level, 2)) suffix = " 2-3";
        else if (ksl::Equal(level, 3)) suffix = " 3-3";
    }
    // A missing text counts as the empty text when joined.
    if (suffix != nullptr) ksl::Set(f.Self(I::title_round), (LangText(f, "game_pause_top_round").Text() + suffix).c_str());
}

}  // namespace

// The order is strict: particles are stopped and the screen is copied while everything is still
// active, and only then are the instances deactivated. The surface and the titles are stored in
// self, which the deactivation spares.
void script_pause_on(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kOn, self, other);
    f.Line(1);
    f.Call(ScriptByName("script_banner_show"));
    f.Line(2);
    ParticlesAutomatic(f, 0);
    f.Line(8);
    f.Call(Fn::os_powersave_enable, {1});
    f.Line(9);
    ksl::Set(f.Global(G::pauseon), 1);
    f.Line(10);
    f.Call(Fn::draw_enable_drawevent, {1});
    f.Line(11);
    const ksl::Value screen = f.Get(V::application_surface);
    // Created at the application surface's current size, so the copy matches it pixel for pixel.
    // The handle is kept in a variable because script_pause_off has to free the surface.
    ksl::Set(f.Self(I::pause_surface),
             f.Call(Fn::surface_create, {f.Call(Fn::surface_get_width, {screen}), f.Call(Fn::surface_get_height, {screen})}));
    f.Call(Fn::surface_set_target, {ksl::Value::Of(f.Self(I::pause_surface))});
    f.Line(13);
    const ksl::Value vx = f.Get(V::view_xview, 0), vy = f.Get(V::view_yview, 0);
    f.Call(ScriptByName("draw_surface_blur"), {vx, vy, screen, 2, 5});
    f.Line(14);
    // Black at 0.7 leaves 30 percent of the blurred colour: a channel of 200 becomes 60.
    f.Call(Fn::draw_set_alpha, {0.7});
    f.Call(Fn::draw_set_colour, {0});
    f.Call(Fn::draw_rectangle, {vx, vy, f.Get(V::view_wview, 0), f.Get(V::view_hview, 0), 0});
    f.Call(Fn::draw_set_alpha, {1});
    f.Line(18);
    // The copy's alpha made opaque, its colours kept.
    f.Call(Fn::draw_set_colour_write_enable, {0, 0, 0, 1});
    // The 0.7 rectangle was blended into the alpha channel too: over an opaque pixel that gives
    // 0.7 x 0.7 + 1 x 0.3 = 0.79, and the copy would let what lies behind it show through. This
    // second rectangle writes alpha 1 only.
    f.Call(Fn::draw_set_alpha, {1});
    f.Call(Fn::draw_rectangle,
           {vx, vy, f.Call(Fn::surface_get_width, {screen}), f.Call(Fn::surface_get_height, {screen}), 0});
    // All four channels must be written again, or later drawing would change alpha and no colours.
    f.Call(Fn::draw_set_colour_write_enable, {1, 1, 1, 1});
    f.Line(22);
    f.Call(Fn::surface_reset_target);
    f.Line(23);
    // The 1 leaves the calling instance active. Instances created after this line are active as
    // well, which is why the page buttons are placed after this script.
    f.Call(Fn::instance_deactivate_all, {1});
    f.Call(Fn::instance_activate_object, {ksl::obj_global_click_control});
    if (Desktop(f)) {
        f.Line(26);
        f.Call(Fn::instance_activate_object, {ksl::obj_mouse});
        f.Call(Fn::instance_activate_object, {ksl::obj_black_bars_fix});
    }
    f.Line(30);
    f.Set(V::alarm, 1, 0);
    f.Line(31);
    // Paused, not stopped, so that audio_resume_all can carry on from the same positions.
    f.Call(Fn::audio_pause_all);
    f.Line(32);
    f.Call(Fn::application_surface_draw_enable, {1});
    PauseTitles(f);
    f.Line(70);
    // The values before the options page can touch them. script_pause_off compares sound, music
    // and touch with these; it does not compare the full-screen value.
    ksl::Set(f.Global(G::pause_options_prev_sound), f.Global(G::sound_fx));
    ksl::Set(f.Global(G::pause_options_prev_music), f.Global(G::music_fx));
    ksl::Set(f.Global(G::pause_options_prev_touch), f.Global(G::touch_screen));
    ksl::Set(f.Global(G::pause_options_prev_fullscreen), f.Global(G::fullscreen));
}

// Frees the pause picture, wakes the instances, then the particles and the audio, and applies the
// changed options last, when the sounds and instances they act on are running again.
void script_pause_off(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kOff, self, other);
    f.Line(1);
    f.Call(Fn::os_powersave_enable, {0});
    f.Call(ScriptByName("script_banner_hide"));
    f.Line(3);
    // The handles are read from the pause menu rather than self, so the caller need not be the
    // menu. Without a menu there is nothing to free.
    if (CInstance* menu = PauseMenu(f)) {
        const ksl::Value surface = ksl::Value::Of(ksl::Var(menu, I::pause_surface));
        // A surface lives in video memory and can vanish by itself, so its handle is checked
        // before it is freed.
        if (f.Call(Fn::surface_exists, {surface}).Real() > 0.5) f.Call(Fn::surface_free, {surface});
        const ksl::Value sprite = ksl::Value::Of(ksl::Var(menu, I::spr_pause_surface));
        if (f.Call(Fn::sprite_exists, {sprite}).Real() > 0.5) f.Call(Fn::sprite_delete, {sprite});
    }
    f.Line(7);
    // Has to come before ParticlesAutomatic, whose loop over the explosions would miss those still
    // deactivated.
    f.Call(Fn::instance_activate_all);
    f.Line(8);
    ParticlesAutomatic(f, 1);
    f.Line(14);
    f.Call(Fn::application_surface_draw_enable, {0});
    f.Line(15);
    ksl::Set(f.Global(G::pauseon), 0);
    if (CInstance* menu = PauseMenu(f)) ksl::Set(ksl::Var(menu, I::LOC_pauseon), 0);
    f.Line(17);
    // Activating everything also wakes balls that were meant to be inactive before the pause, so
    // one of these scripts puts them away again, chosen by selector_show.
    if (ksl::Equal(f.Global(G::selector_show), 1))
        f.Call(ScriptByName("script_deactivate_non_player_balls"), {0});
    else
        f.Call(ScriptByName("script_deactivate_both_player_balls"));
    f.Line(21);
    f.Call(Fn::audio_resume_all);
    f.Line(22);
    const ksl::Value music = Global(f, G::snd_music_index);
    // True only for a switch from on to off during this pause: 1 to 0 passes, while 0 to 0 and 0
    // to 1 do not.
    if (!ksl::Equal(f.Global(G::sound_fx), ksl::Real(f.Global(G::pause_options_prev_sound))) &&
        ksl::Equal(f.Global(G::sound_fx), 0)) {
        // Effects switched off: every sound stops, but playing music goes on where it was.
        f.Line(23);
        if (ksl::Equal(f.Global(G::music_fx), 0)) {
            f.Call(Fn::audio_stop_all);
        } else if (f.Call(Fn::audio_is_playing, {music}).Real() > 0.5) {
            f.Line(26);
            // The position must be read before audio_stop_all ends the music. The restarted track
            // gets a new handle, which replaces the old one in snd_music_index, and volume and
            // position are then set on that new handle. Music stopped at 42.5 seconds goes on from
            // 42.5.
            const ksl::Value position = f.Call(Fn::audio_sound_get_track_position, {music});
            f.Call(Fn::audio_stop_all);
            ksl::Set(f.Global(G::snd_music_index),
                     f.Call(Fn::audio_play_sound, {Global(f, G::current_music_track), 10, 0}));
            f.Call(Fn::audio_sound_gain, {Global(f, G::snd_music_index), Global(f, G::snd_music_volume), 0});
            f.Call(Fn::audio_sound_set_track_position, {Global(f, G::snd_music_index), position});
        } else {
            f.Call(Fn::audio_stop_all);
        }
    }
    f.Line(36);
    // Serves music switched off while effects stay as they were. If both were switched off,
    // audio_stop_all has already silenced it.
    if (!ksl::Equal(f.Global(G::music_fx), ksl::Real(f.Global(G::pause_options_prev_music))) &&
        ksl::Equal(f.Global(G::music_fx), 0))
        f.Call(Fn::audio_stop_sound, {Global(f, G::snd_music_index)});
    f.Line(38);
    // Acts on a change only, so touch buttons that were there before the pause are not placed a
    // second time.
    if (!ksl::Equal(f.Global(G::touch_screen), ksl::Real(f.Global(G::pause_options_prev_touch)))) {
        if (ksl::Equal(f.Global(G::touch_screen), 1)) {
            // Drops a press remembered from before, so the new buttons start unpressed.
            ksl::Set(f.Global(G::touch_pressed), 0);
            f.Call(ScriptByName("script_place_touch_buttons"));
        } else {
            f.Call(ScriptByName("script_touch_switch_off"));
        }
    }
}

// Four buttons in a column centred on x 960. With pause_place_y 300 and delimiters 100 and 120
// they land at y 400, 520, 640 and 760.
void script_pause_place_menu_buttons(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kMenuButtons, self, other);
    f.Line(1);
    const double y = ksl::Real(f.Global(G::pause_place_y)) + ksl::Real(f.Global(G::pause_menu_delimiter1));
    const double d = ksl::Real(f.Global(G::pause_menu_delimiter2));
    f.Line(2);
    ksl::Create(960, y, ksl::obj_pause_btn_play);
    ksl::Create(960, y + d, ksl::obj_pause_btn_options);
    ksl::Create(960, y + 2 * d, ksl::obj_pause_btn_restart);
    ksl::Create(960, y + 3 * d, ksl::obj_pause_btn_exit);
}

void script_pause_place_options_buttons(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kOptionButtons, self, other);
    f.Line(1);
    const double y = ksl::Real(f.Global(G::pause_place_y)) + ksl::Real(f.Global(G::pause_settings_delimiter1));
    const double d = ksl::Real(f.Global(G::pause_settings_delimiter2));
    f.Line(2);
    ksl::Create(960, y, ksl::obj_pause_btn_opt_music);
    ksl::Create(960, y + d, ksl::obj_pause_btn_opt_sound);
    // Both kinds of button share the third slot, so the column keeps its length on every platform.
    ksl::Create(960, y + 2 * d, Desktop(f) ? ksl::obj_pause_btn_set_fullscreen : ksl::obj_pause_btn_opt_touch);
    // The extra 20 pixels set the back button apart from the three settings.
    ksl::Create(960, y + 3 * d + 20, ksl::obj_pause_btn_opt_back_save_settings);
}

// Run by a menu page button on itself: it goes when the pause ends or when the options page takes
// over.
void script_pause_selfdestroy(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kSelfDestroy, self, other);
    f.Line(1);
    if (ksl::Equal(f.Global(G::pauseon), 0) || ksl::Equal(f.Global(G::pause_options), 1)) ksl::Destroy(f.self);
}

// Looks at pause_options alone. That is enough for script_pause_button, which leads from the
// options page to the menu page first and never straight back to the match.
void script_pause_options_selfdestroy(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kOptionsSelfDestroy, self, other);
    f.Line(1);
    if (ksl::Equal(f.Global(G::pause_options), 0)) ksl::Destroy(f.self);
}

// An irregular four-sided figure 940 x 110 around (960, place_y + 100), each corner jittered anew.
void script_set_pause_title_figure(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kFigure, self, other);
    constexpr double w = 940 / 2, h = 110 / 2;
    f.Line(1);
    const double cy = ksl::Real(f.Self(I::place_y)) + 100;
    f.Line(4);
    // Corners run clockwise from the top left. The left edge is 960 - 470 - 20 plus the jitter, so
    // a draw of 0 gives 470 and a draw of 20 gives 490; the right edge starts at 1430 and moves
    // outward.
    ksl::Set(f.Self(I::var_bg_x1), 960 - (w - ksl::IRandom(20)) - 20);
    ksl::Set(f.Self(I::var_bg_y1), cy - (h - ksl::IRandom(10)));
    ksl::Set(f.Self(I::var_bg_x2), 960 + (w + ksl::IRandom(20)));
    ksl::Set(f.Self(I::var_bg_y2), cy - (h - ksl::IRandom(10)));
    ksl::Set(f.Self(I::var_bg_x3), 960 + (w + ksl::IRandom(20)));
    // The bottom corners are lifted by 7: a draw of 5 puts one at cy + 55 + 5 - 7 = cy + 53.
    ksl::Set(f.Self(I::var_bg_y3), cy + (h + ksl::IRandom(10)) - 7);
    ksl::Set(f.Self(I::var_bg_x4), 960 - (w - ksl::IRandom(20)) - 20);
    ksl::Set(f.Self(I::var_bg_y4), cy + (h + ksl::IRandom(10)) - 7);
}

// Escape or the menu button: running -> menu page, options page -> menu page, menu page -> running.
void script_pause_button(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kButton, self, other);
    f.Line(1);
    if (ksl::Equal(f.Global(G::pauseon), 0)) {
        f.Line(2);
        f.Call(script_set_pause_title_figure);
        f.Call(script_pause_on);
        // Must follow script_pause_on, whose instance_deactivate_all would otherwise put the fresh
        // buttons to sleep.
        f.Call(script_pause_place_menu_buttons);
    } else if (ksl::Equal(f.Global(G::pause_options), 1)) {
        f.Line(7);
        // Cleared before the menu buttons are made, because script_pause_selfdestroy removes them
        // while it is 1. The same change makes the options buttons remove themselves.
        ksl::Set(f.Global(G::pause_options), 0);
        f.Call(script_pause_place_menu_buttons);
    } else {
        f.Line(11);
        f.Call(script_pause_off);
    }
    f.Line(13);
    // Copied after the branches, so self holds the state just reached: 1 on either route to the
    // menu page, 0 once the match runs.
    ksl::Set(f.Self(I::LOC_pauseon), f.Global(G::pauseon));
}

std::span<const Binding> PauseBindings() {
    // Static, because the returned span only points at the array and must stay valid after the
    // call.
    static const Binding bindings[] = {
        Script(kButton, script_pause_button),
        Script(kOn, script_pause_on),
        Script(kOff, script_pause_off),
        Script(kMenuButtons, script_pause_place_menu_buttons),
        Script(kOptionButtons, script_pause_place_options_buttons),
        Script(kSelfDestroy, script_pause_selfdestroy),
        Script(kOptionsSelfDestroy, script_pause_options_selfdestroy),
        Script(kFigure, script_set_pause_title_figure),
    };
    return bindings;
}

}  // namespace game
