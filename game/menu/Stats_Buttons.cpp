// The statistics screen's buttons: the difficulty selector steps the difficulty whose tournament
// results the table shows; back returns to the option screen the statistics were opened from;
// reset puts up a yes-or-no question, whose yes clears the statistics of the kind on show from
// stats.ini, and both answers start the screen afresh. Back and no answer Escape (and Backspace on
// Android). Two more children of the text button base stand in the object table, never created:
// their rows do nothing.
#include <vector>

#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/menu/Menu_Code.h"

namespace game {

namespace {

#define STATS_FRAME(object, event) "ksl_Object_" #object "_" event
constinit ksl::Code kDifficultyCreate{STATS_FRAME(obj_btn_stats_mode_difficulty, "Create_0")};
constinit ksl::Code kDifficultyAlarm{STATS_FRAME(obj_btn_stats_mode_difficulty, "Alarm_0")};
constinit ksl::Code kBackCreate{STATS_FRAME(obj_btn_stats_back, "Create_0")};
constinit ksl::Code kBackAlarm{STATS_FRAME(obj_btn_stats_back, "Alarm_0")};
constinit ksl::Code kBackBackspace{STATS_FRAME(obj_btn_stats_back, "KeyPress_8")};
constinit ksl::Code kBackEscape{STATS_FRAME(obj_btn_stats_back, "KeyPress_27")};
constinit ksl::Code kResetCreate{STATS_FRAME(obj_btn_stats_reset, "Create_0")};
constinit ksl::Code kResetAlarm{STATS_FRAME(obj_btn_stats_reset, "Alarm_0")};
constinit ksl::Code kYesCreate{STATS_FRAME(obj_btn_stats_reset_yes, "Create_0")};
constinit ksl::Code kYesAlarm{STATS_FRAME(obj_btn_stats_reset_yes, "Alarm_0")};
constinit ksl::Code kNoCreate{STATS_FRAME(obj_btn_stats_reset_no, "Create_0")};
constinit ksl::Code kNoAlarm{STATS_FRAME(obj_btn_stats_reset_no, "Alarm_0")};
constinit ksl::Code kNoBackspace{STATS_FRAME(obj_btn_stats_reset_no, "KeyPress_8")};
constinit ksl::Code kNoEscape{STATS_FRAME(obj_btn_stats_reset_no, "KeyPress_27")};
// The two buttons no room places and no code creates.
const ksl::Code kNeverCreated[] = {
    STATS_FRAME(x_obj_btn_stats_mode_ball_qty, "Create_0"), STATS_FRAME(x_obj_btn_stats_mode_ball_qty, "Alarm_0"),
    STATS_FRAME(x_obj_btn_stats_mode_ball_qty, "Step_0"),   STATS_FRAME(x_obj_btn_stats_mode_ball_qty, "Draw_73"),
    STATS_FRAME(x_obj_btn_stats_mode_length, "Create_0"),   STATS_FRAME(x_obj_btn_stats_mode_length, "Alarm_0"),
    STATS_FRAME(x_obj_btn_stats_mode_length, "Step_0"),
};
#undef STATS_FRAME

using ksl::Fn;
using ksl::G;
using ksl::I;

// The difficulties in the selector's order, each with its caption.
struct Difficulty {
    const char* name;
    const char* key;
};
constexpr Difficulty kDifficulties[] = {{"EASY", "stats_difficulty_easy"},
                                        {"NORMAL", "stats_difficulty_normal"},
                                        {"HARD", "stats_difficulty_hard"},
                                        {"EXTREME", "stats_difficulty_extreme"}};

// The place of the shown difficulty; any other value is shown as extreme.
int DifficultyIndex(ksl::Frame& f) {
    for (int i = 0; i < 3; ++i)
        if (ksl::Equal(f.Global(G::stats_show_difficulty), kDifficulties[i].name)) return i;
    return 3;
}

void DifficultyCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kDifficultyCreate, self, other);
    Menu_ButtonCreate(f, Menu_LangText(f, kDifficulties[DifficultyIndex(f)].key), 0, 233, 229, 229);
}

// The next difficulty, extreme wrapping round to easy (an unknown value becomes extreme). The
// screen refreshes its table in the same step's Step; the base runs last to fit the new caption.
void DifficultyAlarm(CInstance* self, CInstance* other) {
    ksl::Frame f(kDifficultyAlarm, self, other);
    f.Line(1);
    TypedValue& shown = f.Global(G::stats_show_difficulty);
    int next = 3;  // HARD and any value but the other three become EXTREME
    if (ksl::Equal(shown, "EXTREME")) next = 0;
    else if (ksl::Equal(shown, "EASY")) next = 1;
    else if (ksl::Equal(shown, "NORMAL")) next = 2;
    ksl::Set(shown, kDifficulties[next].name);
    ksl::Set(f.Self(I::button_title), Menu_LangText(f, kDifficulties[next].key));
    f.Line(14);
    ksl::Set(f.Global(G::stats_show_switch), 1);
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(Fn::event_inherited);
}

void BackCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kBackCreate, self, other);
    Menu_ButtonCreate(f, Menu_LangText(f, "stats_back"), 1, 196, 255, 0);
}

// The main menu opens straight on the option screen of the kind of game shown.
void BackAlarm(CInstance* self, CInstance* other) {
    ksl::Frame f(kBackAlarm, self, other);
    f.Line(1);
    f.Call(Fn::event_inherited);
    f.Line(2);
    Store(f.Global(G::game_menu_mode), ksl::Equal(f.Global(G::quick_game), 0) ? MenuState::DirectTournamentGameSettings
                                                                               : MenuState::DirectQuickGameSettings);
    f.Line(6);
    f.Call(Fn::room_goto, {ksl::room_menu});
}

void ResetCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kResetCreate, self, other);
    Menu_ButtonCreate(f, Menu_LangText(f, "stats_reset"), 1, 220, 0, 0);
}

// The question replaces the table; only its two answers stay.
void ResetAlarm(CInstance* self, CInstance* other) {
    ksl::Frame f(kResetAlarm, self, other);
    f.Line(1);
    f.Call(Fn::event_inherited);
    ksl::Set(f.Global(G::show_stats_reset_dialog), 1);
    f.Line(3);
    const double y = ksl::Real(f.Global(G::exit_scr_buttons_y));
    ksl::Create(610, y, ksl::obj_btn_stats_reset_yes);
    ksl::Create(1310, y, ksl::obj_btn_stats_reset_no);
    f.Line(5);
    ksl::With(f, ksl::obj_btn_stats_back, [&] { ksl::Destroy(f.self); });
    ksl::With(f, ksl::obj_btn_stats_mode_difficulty, [&] { ksl::Destroy(f.self); });
    f.Line(7);
    ksl::Destroy(f.self);
}

void YesCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kYesCreate, self, other);
    Menu_ButtonCreate(f, Menu_LangText(f, "menu_btn_exit_yes"), 1, 255, 0, 0);
}

void YesAlarm(CInstance* self, CInstance* other) {
    ksl::Frame f(kYesAlarm, self, other);
    f.Line(1);
    f.Call(Fn::event_inherited);
    f.Call(ScriptByName("script_statistics_reset"));
    f.Line(3);
    f.Call(Fn::room_restart);
}

void NoCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kNoCreate, self, other);
    Menu_ButtonCreate(f, Menu_LangText(f, "menu_btn_exit_no"), 1, 186, 255, 0);
}

void NoAlarm(CInstance* self, CInstance* other) {
    ksl::Frame f(kNoAlarm, self, other);
    f.Line(1);
    f.Call(Fn::event_inherited);
    f.Call(Fn::room_restart);
}

template <const ksl::Code& Name, bool AndroidOnly>
void Shortcut(CInstance* self, CInstance* other) {
    ksl::Frame f(Name, self, other);
    Menu_ShortcutKey(f, AndroidOnly);
}

template <int N>
void NeverCreated(CInstance* self, CInstance* other) {
    ksl::Frame f(kNeverCreated[N], self, other);
}

}  // namespace

std::span<const Binding> StatsButtonBindings() {
    static const Binding bindings[] = {
        Handler(kNeverCreated[0], NeverCreated<0>),
        Handler(kNeverCreated[1], NeverCreated<1>),
        Handler(kNeverCreated[2], NeverCreated<2>),
        Handler(kNeverCreated[3], NeverCreated<3>),
        Handler(kNeverCreated[4], NeverCreated<4>),
        Handler(kNeverCreated[5], NeverCreated<5>),
        Handler(kNeverCreated[6], NeverCreated<6>),
        Handler(kDifficultyCreate, DifficultyCreate),
        Handler(kDifficultyAlarm, DifficultyAlarm),
        Handler(kBackCreate, BackCreate),
        Handler(kBackAlarm, BackAlarm),
        Handler(kBackBackspace, Shortcut<kBackBackspace, true>),
        Handler(kBackEscape, Shortcut<kBackEscape, false>),
        Handler(kResetCreate, ResetCreate),
        Handler(kResetAlarm, ResetAlarm),
        Handler(kYesCreate, YesCreate),
        Handler(kYesAlarm, YesAlarm),
        Handler(kNoCreate, NoCreate),
        Handler(kNoAlarm, NoAlarm),
        Handler(kNoBackspace, Shortcut<kNoBackspace, true>),
        Handler(kNoEscape, Shortcut<kNoEscape, false>),
    };
    return bindings;
}

}  // namespace game
