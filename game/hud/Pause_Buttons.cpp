// The pause menu's text buttons. The main page: resume, options, restart and exit; the options page:
// music, sound, full screen (desktop) or touch controls (elsewhere), and back, which writes
// settings.ini when a setting differs from its value at the start of the pause. Each button removes
// itself in its Step once its page is no longer shown. The text button base gives them the press,
// the release (which arms Alarm 0) and the caption.
#include <utility>
#include <vector>

#include "game/hud/Hud_Code.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {

using ksl::Fn;
using ksl::G;
using ksl::I;

enum class Page { Main, Options, OptionsToggle };

struct Button {
    ksl::Code create;
    ksl::Code alarm;
    ksl::Code step;
    const char* key;      // the caption, or a toggle's "_on" key
    const char* offKey;   // a toggle's "_off" key, else null
    G setting;            // a toggle's setting
    double background, red, green, blue;
    Page page;
};

#define PAUSE_BUTTON_FRAMES(name) \
    "ksl_Object_" #name "_Create_0", "ksl_Object_" #name "_Alarm_0", "ksl_Object_" #name "_Step_0"

enum Which { kPlay, kOptions, kRestart, kExit, kMusic, kSound, kFullscreen, kTouch, kBack, kCount };

const Button kButtons[kCount] = {
    {PAUSE_BUTTON_FRAMES(obj_pause_btn_play), "game_pause_menu_resume_game", nullptr, G::pauseon, 1, 197, 254, 0, Page::Main},
    {PAUSE_BUTTON_FRAMES(obj_pause_btn_options), "game_pause_menu_options", nullptr, G::pauseon, 1, 255, 251, 0, Page::Main},
    {PAUSE_BUTTON_FRAMES(obj_pause_btn_restart), "game_pause_menu_restart", nullptr, G::pauseon, 1, 254, 179, 9, Page::Main},
    {PAUSE_BUTTON_FRAMES(obj_pause_btn_exit), "game_pause_menu_quit_game", nullptr, G::pauseon, 1, 255, 77, 0, Page::Main},
    {PAUSE_BUTTON_FRAMES(obj_pause_btn_opt_music), "settings_music_on", "settings_music_off", G::music_fx, 0, 233, 229, 229,
     Page::OptionsToggle},
    {PAUSE_BUTTON_FRAMES(obj_pause_btn_opt_sound), "settings_sfx_on", "settings_sfx_off", G::sound_fx, 0, 233, 229, 229,
     Page::OptionsToggle},
    {PAUSE_BUTTON_FRAMES(obj_pause_btn_set_fullscreen), "settings_fullscreen_on", "settings_fullscreen_off", G::fullscreen, 0,
     233, 229, 229, Page::OptionsToggle},
    {PAUSE_BUTTON_FRAMES(obj_pause_btn_opt_touch), "settings_touch_on", "settings_touch_off", G::touch_screen, 0, 233, 229,
     229, Page::OptionsToggle},
    {PAUSE_BUTTON_FRAMES(obj_pause_btn_opt_back_save_settings), "settings_back", nullptr, G::pauseon, 1, 254, 179, 9,
     Page::Options},
};
#undef PAUSE_BUTTON_FRAMES

void CallScript(ksl::Frame& f, const char* name) { f.Call(ScriptByName(name)); }

// A toggle's caption for the setting's current value.
const char* CaptionKey(ksl::Frame& f, const Button& b) {
    if (b.offKey == nullptr) return b.key;
    return ksl::Equal(f.Global(b.setting), 1) ? b.key : b.offKey;
}

template <Which W>
void Create(CInstance* self, CInstance* other) {
    const Button& b = kButtons[W];
    ksl::Frame f(b.create, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::button_title), Hud_LangText(f, CaptionKey(f, b)));
    ksl::Set(f.Self(I::button_background), b.background);
    ksl::Set(f.Self(I::button_color), f.Call(Fn::make_colour_rgb, {b.red, b.green, b.blue}));
    ksl::Set(f.Self(I::button_size), 1);
    f.Line(5);
    f.Call(Fn::event_inherited);
}

template <Which W>
void Step(CInstance* self, CInstance* other) {
    const Button& b = kButtons[W];
    ksl::Frame f(b.step, self, other);
    f.Line(1);
    if (b.page != Page::OptionsToggle) f.Call(Fn::event_inherited);
    f.Line(2);
    CallScript(f, b.page == Page::Main ? "script_pause_selfdestroy" : "script_pause_options_selfdestroy");
}

// A toggle flips its setting and caption, then lets the base fit the hit area to the new caption.
template <Which W>
void ToggleAlarm(CInstance* self, CInstance* other) {
    const Button& b = kButtons[W];
    ksl::Frame f(b.alarm, self, other);
    f.Line(1);
    const bool wasOn = ksl::Equal(f.Global(b.setting), 1);
    ksl::Set(f.Global(b.setting), wasOn ? 0 : 1);
    ksl::Set(f.Self(I::button_title), Hud_LangText(f, wasOn ? b.offKey : b.key));
    // A release click still waiting is heard although the sound has just been switched off.
    if (W == kSound && wasOn) ksl::Set(f.Global(G::click_temp_allow_sound), 1);
    if (W == kFullscreen) f.Call(Fn::window_set_fullscreen, {ksl::Value::Of(f.Global(G::fullscreen))});
    f.Line(12);
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(Fn::event_inherited);
}

template <Which W>
void Alarm(CInstance* self, CInstance* other) {
    const Button& b = kButtons[W];
    ksl::Frame f(b.alarm, self, other);
    f.Line(1);
    f.Call(Fn::event_inherited);
    f.Line(2);
    switch (W) {
        case kPlay:
            CallScript(f, "script_pause_off");
            break;
        case kOptions:
            ksl::Set(f.Global(G::pause_options), 1);
            CallScript(f, "script_pause_place_options_buttons");
            break;
        case kRestart:
            for (const char* script : {"script_pause_off", "script_particles_clean_screen", "script_destroy_touch_buttons",
                                       "script_stop_all_sounds", "script_free_game_surfaces"})
                CallScript(f, script);
            f.Call(Fn::room_restart);
            break;
        case kExit:
            for (const char* script : {"script_pause_off", "script_game_leave_clean", "script_stop_all_sounds"})
                CallScript(f, script);
            f.Call(Fn::room_goto, {ksl::room_menu});
            break;
        case kBack: {
            const std::pair<G, G> settings[] = {{G::sound_fx, G::pause_options_prev_sound},
                                                {G::music_fx, G::pause_options_prev_music},
                                                {G::touch_screen, G::pause_options_prev_touch},
                                                {G::fullscreen, G::pause_options_prev_fullscreen}};
            bool changed = false;
            for (const auto& [now, before] : settings)
                changed = changed || !ksl::Equal(f.Global(now), ksl::Real(f.Global(before)));
            if (changed) CallScript(f, "script_save_settings");
            ksl::Set(f.Global(G::pause_options), 0);
            CallScript(f, "script_pause_place_menu_buttons");
            break;
        }
        default:
            break;
    }
}

template <Which W>
constexpr TCompiledCode AlarmOf() {
    if constexpr (W == kMusic || W == kSound || W == kFullscreen || W == kTouch) return ToggleAlarm<W>;
    else return Alarm<W>;
}

template <Which W>
void Bind(std::vector<Binding>& rows) {
    rows.push_back(Handler(kButtons[W].create, Create<W>));
    rows.push_back(Handler(kButtons[W].alarm, AlarmOf<W>()));
    rows.push_back(Handler(kButtons[W].step, Step<W>));
}

}  // namespace

std::span<const Binding> PauseButtonBindings() {
    static const std::vector<Binding> rows = [] {
        std::vector<Binding> all;
        Bind<kPlay>(all);
        Bind<kOptions>(all);
        Bind<kRestart>(all);
        Bind<kExit>(all);
        Bind<kMusic>(all);
        Bind<kSound>(all);
        Bind<kFullscreen>(all);
        Bind<kTouch>(all);
        Bind<kBack>(all);
        return all;
    }();
    return rows;
}

}  // namespace game
