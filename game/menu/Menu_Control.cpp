// obj_menu_control: the main menu of room_menu as a small state machine on the global
// game_menu_mode. Its Create enters the main menu (or, on the statistics screen's request, one of
// the option screens); its Step rebuilds the buttons whenever a button's Alarm 0 has written a new
// state, so the same step's drawing shows it; its Draw puts up the state's title. obj_menu_graphics
// draws the logo while menu_draw_game_title is 1.
#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/menu/Menu_Code.h"

namespace game {

namespace {
// Each frame name is spelled once here: a handler opens its Frame with it, and MenuControlBindings
// pairs it with that same handler. Being constinit, they are initialised at compile time, so
// static initialisation elsewhere cannot meet them half built.
constinit ksl::Code kCreate{"ksl_Object_obj_menu_control_Create_0"};
constinit ksl::Code kStep{"ksl_Object_obj_menu_control_Step_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_menu_control_Draw_0"};
constinit ksl::Code kGraphicsCreate{"ksl_Object_obj_menu_graphics_Create_0"};
constinit ksl::Code kGraphicsStep{"ksl_Object_obj_menu_graphics_Step_0"};
constinit ksl::Code kGraphicsDraw{"ksl_Object_obj_menu_graphics_Draw_0"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

void CallScript(ksl::Frame& f, const char* name) { f.Call(ScriptByName(name)); }
double Global(ksl::Frame& f, G slot) { return ksl::Real(f.Global(slot)); }
double Own(ksl::Frame& f, I slot) { return ksl::Real(f.Self(slot)); }

// The six main-menu buttons in their three rows, each pair centred on x 960.
void BuildMainMenu(ksl::Frame& f) {
    // The rows are reached by adding to y on the way down, so these statements must keep their
    // order: with a top of 500 and gaps of 120 and 150, the rows stand at 500, 620 and 770. Create
    // and Step both run script_main_menu_coordinates just before calling this.
    f.Line(20);
    double y = Global(f, G::main_menu_top_y);
    ksl::Create(Own(f, I::text_x_quickgame), y, ksl::obj_menu_btn_game_quick);
    ksl::Create(Own(f, I::text_x_tournament), y, ksl::obj_menu_btn_game_tournament);
    y += Global(f, G::main_menu_delimiter);
    ksl::Create(Own(f, I::text_x_rules), y, ksl::obj_menu_btn_rules);
    ksl::Create(Own(f, I::text_x_settings), y, ksl::obj_menu_btn_settings);
    y += Global(f, G::main_menu_delimiter2);
    ksl::Create(Own(f, I::text_x_credits), y, ksl::obj_menu_btn_credits);
    ksl::Create(Own(f, I::text_x_exit), y, ksl::obj_menu_btn_exit);
}

// A game-options screen: the title bar, the value buttons, then back, start and statistics.
void BuildOptions(ksl::Frame& f, bool quick) {
    f.Line(40);
    // Step fills the caption slots before it calls this, so the texts are there to pass on. The
    // height is the same global that Draw uses for the option titles, which keeps the bar and its
    // caption together.
    f.Call(ScriptByName("script_draw_title_bar_create"),
           {960, ksl::Value::Of(f.Global(G::game_opt_title_y)),
            ksl::Value::Of(f.Self(quick ? I::lng_title_quickgame_settings : I::lng_title_tournament_settings)), 1, 1});
    // GraphicsDraw tests this for 1, so the logo disappears to make room for the title bar.
    ksl::Set(f.Global(G::menu_draw_game_title), 0);
    f.Line(42);
    // A quick game has no mode button, so its two value buttons stand at heights of their own
    // instead of sharing the tournament's three.
    if (quick) {
        ksl::Create(960, Global(f, G::game_opt_quick_balls_qty_y), ksl::obj_menu_btn_game_balls_qty);
        ksl::Create(960, Global(f, G::game_opt_quick_opponent_y), ksl::obj_menu_btn_game_opponent);
    } else {
        ksl::Create(960, Global(f, G::game_opt_balls_qty_y), ksl::obj_menu_btn_game_balls_qty);
        ksl::Create(960, Global(f, G::game_opt_mode_y), ksl::obj_menu_btn_game_mode);
        ksl::Create(960, Global(f, G::game_opt_opponent_y), ksl::obj_menu_btn_game_opponent);
    }
    f.Line(47);
    const double y = Global(f, G::game_opt_game_back_play_y);
    ksl::Create(320, y, ksl::obj_menu_btn_back_game_options);
    ksl::Create(1560, y, ksl::obj_menu_btn_game_start);
    ksl::Create(920, y, ksl::obj_menu_btn_statistics);
    f.Line(50);
    // The start button saves and leaves without choosing the kind of match, so the value must
    // already fit the screen being built.
    ksl::Set(f.Global(G::quick_game), quick ? 1 : 0);
}

void BuildSettings(ksl::Frame& f) {
    f.Line(60);
    f.Call(ScriptByName("script_draw_title_bar_create"),
           {960, ksl::Value::Of(f.Self(I::title_settings_y)), ksl::Value::Of(f.Self(I::lng_title_settings)), 1, 1});
    ksl::Set(f.Global(G::menu_draw_game_title), 0);
    f.Line(62);
    ksl::Create(960, 310, ksl::obj_menu_btn_set_lang);
    ksl::Create(960, 460, ksl::obj_menu_btn_set_sound);
    ksl::Create(960, 610, ksl::obj_menu_btn_set_music);
    f.Line(65);
    const ksl::Value os = f.Get(V::os_type);
    const bool desktop = ksl::Equal(os.v, ksl::os_windows) || ksl::Equal(os.v, ksl::os_linux) ||
                         ksl::Equal(os.v, ksl::os_macosx);
    // Windows, Linux and macOS get the full-screen toggle and any other system the touch toggle in
    // the same place, so every system sees four value buttons.
    ksl::Create(960, 760, desktop ? ksl::obj_menu_btn_set_fullscreen : ksl::obj_menu_btn_set_touch);
    f.Line(68);
    ksl::Create(960, 940, ksl::obj_menu_btn_back_save_settings);
}

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    f.Call(Fn::os_powersave_enable, {1});
    CallScript(f, "script_banner_show");
    ksl::Set(f.Global(G::ads_interstitial_shown), 0);
    f.Line(4);
    // GraphicsDraw places the logo at x 960 and front_logo_y, so the position given here does not
    // move it.
    ksl::Create(f.Get(V::x).Real(), f.Get(V::y).Real(), ksl::obj_menu_graphics);
    // BuildSettings and Draw both read this height, one for the bar and one for its caption, so
    // changing it moves the two together.
    ksl::Set(f.Self(I::title_settings_y), 140);
    f.Line(6);
    CallScript(f, "script_main_menu_coordinates");
    f.Line(8);
    // Only the statistics screen's two requests survive a return to the menu; every other value
    // (the empty one of start-up among them) opens the main menu.
    TypedValue& mode = f.Global(G::game_menu_mode);
    if (Holds(mode, MenuState::DirectTournamentGameSettings) || Holds(mode, MenuState::DirectQuickGameSettings)) {
        f.Line(9);
        // A request becomes an ordinary state, since Step and Draw test only for those:
        // DirectQuickGameSettings turns into QuickGameSettings. mode refers to the global itself,
        // and the test on the right is evaluated before Store overwrites it.
        Store(mode, Holds(mode, MenuState::DirectQuickGameSettings) ? MenuState::QuickGameSettings
                                                                    : MenuState::TournamentGameSettings);
        ksl::Set(f.Self(I::game_menu_mode), "");  // the first Step builds the options screen
        return;
    }
    f.Line(16);
    Store(mode, MenuState::MainMenu);
    ksl::Set(f.Global(G::menu_draw_game_title), 1);
    // With the controller's copy equal to the global, the first Step returns early; otherwise it
    // would tear down and rebuild the buttons made just below.
    ksl::Set(f.Self(I::game_menu_mode), mode);
    BuildMainMenu(f);
}

void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    // The copy holds the state the buttons were last built for, so a difference means that a
    // button has asked for another screen.
    if (Menu_Same(f.Self(I::game_menu_mode), f.Global(G::game_menu_mode))) return;
    f.Line(3);
    // The texts are read again at each change of state, because the settings screen may have
    // switched the language. They must be in place before BuildOptions and BuildSettings pass them
    // to the title bar.
    ksl::Set(f.Self(I::lng_title_tournament_settings), Menu_LangText(f, "game_opt_title_tournament"));
    ksl::Set(f.Self(I::lng_title_quickgame_settings), Menu_LangText(f, "game_opt_title_quick_game"));
    ksl::Set(f.Self(I::lng_title_settings), Menu_LangText(f, "settings_title"));
    ksl::Set(f.Self(I::lng_title_exit_question), Menu_LangText(f, "menu_btn_exit_question"));
    f.Line(8);
    // The old buttons go before the new ones are made; after the build, this would destroy the
    // fresh ones too. With on a parent object also visits its children, and inside it f.self is
    // the visited button, not the controller.
    ksl::With(f, ksl::obj_text_buttons_parent, [&] { ksl::Destroy(f.self); });
    f.Line(10);
    const TypedValue& mode = f.Global(G::game_menu_mode);
    if (Holds(mode, MenuState::MainMenu)) {
        ksl::Set(f.Global(G::menu_draw_game_title), 1);
        CallScript(f, "script_main_menu_coordinates");
        BuildMainMenu(f);
        // Buttons such as settings hide the banner on their way out, so coming back has to show it
        // again.
        CallScript(f, "script_banner_show");
    } else if (Holds(mode, MenuState::TournamentGameSettings)) {
        BuildOptions(f, false);
    } else if (Holds(mode, MenuState::QuickGameSettings)) {
        BuildOptions(f, true);
    } else if (Holds(mode, MenuState::Settings)) {
        BuildSettings(f);
    } else if (Holds(mode, MenuState::ExitConfirm)) {
        f.Line(80);
        // The exit question keeps the logo, unlike the option and settings screens, which clear
        // this flag.
        ksl::Set(f.Global(G::menu_draw_game_title), 1);
        const double y = Global(f, G::exit_scr_buttons_y);
        ksl::Create(610, y, ksl::obj_menu_btn_exit_yes);
        ksl::Create(1310, y, ksl::obj_menu_btn_exit_no);
    }
    f.Line(90);
    // Taken last and for every state: one without a branch above leaves the menu without buttons,
    // but still settles, and later Steps return early.
    ksl::Set(f.Self(I::game_menu_mode), f.Global(G::game_menu_mode));
}

// One state's title as Draw shows it: face and edge colour the bar, top and bottom shade the
// caption. Without a bar, face and edge are not read.
struct Title {
    MenuState state;
    bool onGlobal;  // the option screens are told by the global, the others by the controller's copy
    bool bar;
    double face[3], edge[3], top[3], bottom[3];
    I text;
    bool settingsRow;  // at title_settings_y, else at the global of its state
};

// The main menu has no row, so Draw shows no title for it.
const Title kTitles[] = {
    {MenuState::TournamentGameSettings, true, true, {100, 191, 0}, {255, 175, 0}, {252, 255, 0}, {255, 100, 0},
     I::lng_title_tournament_settings, false},
    {MenuState::QuickGameSettings, true, true, {255, 198, 0}, {81, 164, 0}, {126, 255, 0}, {55, 110, 0},
     I::lng_title_quickgame_settings, false},
    {MenuState::Settings, false, true, {0, 47, 94}, {111, 240, 255}, {0, 228, 255}, {111, 240, 255}, I::lng_title_settings,
     true},
    {MenuState::ExitConfirm, false, false, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}, {255, 255, 255},
     I::lng_title_exit_question, false},
};

ksl::Value Rgb(ksl::Frame& f, const double (&c)[3]) { return f.Call(Fn::make_colour_rgb, {c[0], c[1], c[2]}); }

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    // In GameMaker 1 means centre for the horizontal and middle for the vertical alignment, so the
    // x of 960 and the y chosen below are the middle of the caption.
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    for (const Title& t : kTitles) {
        if (!Holds(t.onGlobal ? f.Global(G::game_menu_mode) : f.Self(I::game_menu_mode), t.state)) continue;
        f.Line(5);
        if (t.bar) f.Call(ScriptByName("script_draw_title_bar_draw"), {Rgb(f, t.face), Rgb(f, t.edge)});
        double y = 0;
        // Settings takes the controller's own 140, the two option screens have a bar and take
        // game_opt_title_y, and the exit question, with neither flag set, takes exit_scr_title_y.
        if (t.settingsRow) y = Own(f, I::title_settings_y);
        else if (t.bar) y = Global(f, G::game_opt_title_y);
        else y = Global(f, G::exit_scr_title_y);
        const ksl::Value c1 = Rgb(f, t.top), c2 = Rgb(f, t.bottom);
        f.Line(7);
        f.Call(ScriptByName("draw_text_ext_transformed_color_border"),
               {960, y, ksl::Value::Of(f.Self(t.text)), -1, -1, 1, 1, 0, c1, c1, c2, c2, 1, 0, 2});
        return;
    }
}

void GraphicsCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kGraphicsCreate, self, other);
}

void GraphicsStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kGraphicsStep, self, other);
}

// The logo with a faint halo a little larger behind it.
void GraphicsDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kGraphicsDraw, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Global(G::menu_draw_game_title), 1)) return;
    const ksl::Value y = ksl::Value::Of(f.Global(G::front_logo_y));
    f.Line(2);
    // The halo, 5% larger at 0.3 opacity, is drawn first because later drawing covers earlier; in
    // the other order it would veil the logo.
    f.Call(Fn::draw_sprite_ext, {ksl::spr_menu_logo_front, 0, 960, y, 1.05, 1.05, 0, ksl::c_white, 0.3});
    f.Line(3);
    f.Call(Fn::draw_sprite_ext, {ksl::spr_menu_logo_front, 0, 960, y, 1, 1, 0, ksl::c_white, 1});
}

}  // namespace

std::span<const Binding> MenuControlBindings() {
    // The returned span only points at these rows, so the array is static to outlive the call.
    static const Binding bindings[] = {
        Handler(kCreate, Create),
        Handler(kStep, Step),
        Handler(kDraw, Draw),
        Handler(kGraphicsCreate, GraphicsCreate),
        Handler(kGraphicsStep, GraphicsStep),
        Handler(kGraphicsDraw, GraphicsDraw),
    };
    return bindings;
}

}  // namespace game
