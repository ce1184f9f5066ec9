// The main menu's settings and its ways out. Settings opens the settings screen, whose five toggles
// flip sound, music, full screen, touch controls and the language at once and show the new value;
// its back button reloads the texts in the chosen language, writes settings.ini and returns to the
// main menu. Rules, credits and statistics go to their rooms; exit asks the question, whose yes ends
// the program and whose no saves the game options and returns. Escape (and Backspace on Android)
// works the back, exit and no buttons.
#include <vector>

#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/menu/Menu_Code.h"

namespace game {

namespace {

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

void CallScript(ksl::Frame& f, const char* name) { f.Call(ScriptByName(name)); }

// ---- the five toggles ----

enum Toggle { kSound, kFullscreen, kLang, kMusic, kTouch, kToggleCount };

struct ToggleButton {
    ksl::Code create;
    ksl::Code alarm;
    G setting;
    const char* onKey;   // the caption for 1 (for the language: "ru")
    const char* offKey;  // the caption for 0 (for the language: any other value)
};

#define MENU_FRAMES(object) "ksl_Object_" #object "_Create_0", "ksl_Object_" #object "_Alarm_0"
const ToggleButton kToggles[kToggleCount] = {
    {MENU_FRAMES(obj_menu_btn_set_sound), G::sound_fx, "settings_sfx_on", "settings_sfx_off"},
    {MENU_FRAMES(obj_menu_btn_set_fullscreen), G::fullscreen, "settings_fullscreen_on", "settings_fullscreen_off"},
    {MENU_FRAMES(obj_menu_btn_set_lang), G::language, "settings_lang_russian", "settings_lang_english"},
    {MENU_FRAMES(obj_menu_btn_set_music), G::music_fx, "settings_music_on", "settings_music_off"},
    {MENU_FRAMES(obj_menu_btn_set_touch), G::touch_screen, "settings_touch_on", "settings_touch_off"},
};

bool IsOn(ksl::Frame& f, const ToggleButton& t) {
    return t.setting == G::language ? ksl::Equal(f.Global(t.setting), "ru") : ksl::Equal(f.Global(t.setting), 1);
}

template <Toggle T>
void ToggleCreate(CInstance* self, CInstance* other) {
    const ToggleButton& t = kToggles[T];
    ksl::Frame f(t.create, self, other);
    Menu_ButtonCreate(f, Menu_LangText(f, IsOn(f, t) ? t.onKey : t.offKey), 0, 233, 229, 229);
}

// The setting flips and the caption names its new value (in the texts of the language still
// loaded: a new language shows from the back button on); the base runs last, so that it fits the
// hit area to the new caption.
template <Toggle T>
void ToggleAlarm(CInstance* self, CInstance* other) {
    const ToggleButton& t = kToggles[T];
    ksl::Frame f(t.alarm, self, other);
    f.Line(1);
    TypedValue& setting = f.Global(t.setting);
    const bool wasOn = IsOn(f, t);
    if (t.setting == G::language) ksl::Set(setting, wasOn ? "en" : "ru");
    else ksl::Set(setting, wasOn ? 0 : 1);
    f.Line(3);
    if (T == kMusic && wasOn) f.Call(Fn::audio_stop_sound, {ksl::Value::Of(f.Global(G::snd_music_index))});
    ksl::Set(f.Self(I::button_title), Menu_LangText(f, wasOn ? t.offKey : t.onKey));
    // A release click still waiting is heard although the sound has just been switched off.
    if (T == kSound && wasOn) ksl::Set(f.Global(G::click_temp_allow_sound), 1);
    if (T == kFullscreen) f.Call(Fn::window_set_fullscreen, {ksl::Value::Of(setting)});
    f.Line(9);
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(Fn::event_inherited);
}

// ---- the buttons with one action ----

enum Action { kSettings, kBackSave, kRules, kCredits, kStatistics, kExit, kExitYes, kExitNo, kActionCount };

struct ActionButton {
    ksl::Code create;
    ksl::Code alarm;
    ksl::Code backspace;  // the key events of the buttons Escape works, else nameless
    ksl::Code escape;
    const char* key;
    double red, green, blue;
};

#define MENU_KEYS(object) "ksl_Object_" #object "_KeyPress_8", "ksl_Object_" #object "_KeyPress_27"
const ActionButton kActions[kActionCount] = {
    {MENU_FRAMES(obj_menu_btn_settings), nullptr, nullptr, "menu_btn_settings", 0, 228, 255},
    {MENU_FRAMES(obj_menu_btn_back_save_settings), MENU_KEYS(obj_menu_btn_back_save_settings), "settings_back", 196, 255, 0},
    {MENU_FRAMES(obj_menu_btn_rules), nullptr, nullptr, "menu_btn_rules", 255, 178, 0},
    {MENU_FRAMES(obj_menu_btn_credits), nullptr, nullptr, "menu_btn_credits", 168, 0, 181},
    {MENU_FRAMES(obj_menu_btn_statistics), nullptr, nullptr, "menu_btn_stats", 189, 70, 161},
    {MENU_FRAMES(obj_menu_btn_exit), MENU_KEYS(obj_menu_btn_exit), "menu_btn_exit", 220, 0, 0},
    {MENU_FRAMES(obj_menu_btn_exit_yes), nullptr, nullptr, "menu_btn_exit_yes", 255, 0, 0},
    {MENU_FRAMES(obj_menu_btn_exit_no), MENU_KEYS(obj_menu_btn_exit_no), "menu_btn_exit_no", 186, 255, 0},
};
#undef MENU_KEYS
#undef MENU_FRAMES

template <Action A>
void ActionCreate(CInstance* self, CInstance* other) {
    const ActionButton& b = kActions[A];
    ksl::Frame f(b.create, self, other);
    Menu_ButtonCreate(f, Menu_LangText(f, b.key), 1, b.red, b.green, b.blue);
}

template <Action A>
void ActionAlarm(CInstance* self, CInstance* other) {
    const ActionButton& b = kActions[A];
    ksl::Frame f(b.alarm, self, other);
    f.Line(1);
    f.Call(Fn::event_inherited);
    f.Line(2);
    switch (A) {
        case kSettings:
            CallScript(f, "script_banner_hide");
            Store(f.Global(G::game_menu_mode), MenuState::Settings);
            break;
        case kBackSave:
            // The texts of the chosen language, so that the main menu built next shows them.
            f.Call(Fn::ds_map_destroy, {ksl::Value::Of(f.Global(G::langDecoded))});
            CallScript(f, "script_set_language");
            CallScript(f, "script_save_settings");
            Store(f.Global(G::game_menu_mode), MenuState::MainMenu);
            break;
        case kRules:
        case kCredits:
        case kStatistics:
            CallScript(f, "script_banner_hide");
            f.Call(Fn::room_goto, {A == kRules ? ksl::room_rules : A == kCredits ? ksl::room_credits : ksl::room_stats});
            break;
        case kExit:
            Store(f.Global(G::game_menu_mode), MenuState::ExitConfirm);
            break;
        case kExitYes:
            CallScript(f, "script_particles_delete");
            f.Call(Fn::game_end);
            break;
        case kExitNo:
            CallScript(f, "script_save_game_options");
            Store(f.Global(G::game_menu_mode), MenuState::MainMenu);
            break;
        default:
            break;
    }
}

template <Action A>
void ActionBackspace(CInstance* self, CInstance* other) {
    ksl::Frame f(kActions[A].backspace, self, other);
    Menu_ShortcutKey(f, true);
}

template <Action A>
void ActionEscape(CInstance* self, CInstance* other) {
    ksl::Frame f(kActions[A].escape, self, other);
    Menu_ShortcutKey(f, false);
}

template <Toggle T>
void BindToggle(std::vector<Binding>& rows) {
    rows.push_back(Handler(kToggles[T].create, ToggleCreate<T>));
    rows.push_back(Handler(kToggles[T].alarm, ToggleAlarm<T>));
}

template <Action A>
void BindAction(std::vector<Binding>& rows) {
    rows.push_back(Handler(kActions[A].create, ActionCreate<A>));
    rows.push_back(Handler(kActions[A].alarm, ActionAlarm<A>));
    if (kActions[A].escape.name != nullptr) {
        rows.push_back(Handler(kActions[A].backspace, ActionBackspace<A>));
        rows.push_back(Handler(kActions[A].escape, ActionEscape<A>));
    }
}

}  // namespace

std::span<const Binding> MenuSettingsExitBindings() {
    static const std::vector<Binding> rows = [] {
        std::vector<Binding> all;
        BindToggle<kSound>(all);
        BindToggle<kFullscreen>(all);
        BindToggle<kLang>(all);
        BindToggle<kMusic>(all);
        BindToggle<kTouch>(all);
        BindAction<kSettings>(all);
        BindAction<kBackSave>(all);
        BindAction<kRules>(all);
        BindAction<kCredits>(all);
        BindAction<kStatistics>(all);
        BindAction<kExit>(all);
        BindAction<kExitYes>(all);
        BindAction<kExitNo>(all);
        return all;
    }();
    return rows;
}

}  // namespace game
