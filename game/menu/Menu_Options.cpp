// The main menu's game buttons: quick game and tournament open their option screens; on those
// screens the balls, length and opponent buttons step their option and show the new value at once,
// back saves the options and returns to the main menu, and start saves them and leaves for the
// match (on Android by way of the interstitial room a few steps later).
#include <utility>

#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/menu/Menu_Code.h"

namespace game {

namespace {

// The # turns the object's name into text and adjacent literals join, so
// MENU_FRAME(obj_menu_btn_game_quick, "Create_0") gives
// "ksl_Object_obj_menu_btn_game_quick_Create_0".
#define MENU_FRAME(object, event) "ksl_Object_" #object "_" event
constinit ksl::Code kQuickCreate{MENU_FRAME(obj_menu_btn_game_quick, "Create_0")};
constinit ksl::Code kQuickAlarm{MENU_FRAME(obj_menu_btn_game_quick, "Alarm_0")};
constinit ksl::Code kTournamentCreate{MENU_FRAME(obj_menu_btn_game_tournament, "Create_0")};
constinit ksl::Code kTournamentAlarm{MENU_FRAME(obj_menu_btn_game_tournament, "Alarm_0")};
constinit ksl::Code kStartCreate{MENU_FRAME(obj_menu_btn_game_start, "Create_0")};
constinit ksl::Code kStartAlarm{MENU_FRAME(obj_menu_btn_game_start, "Alarm_0")};
// The second stage of start, reached only when StartAlarm sets alarm 1.
constinit ksl::Code kStartAlarm1{MENU_FRAME(obj_menu_btn_game_start, "Alarm_1")};
constinit ksl::Code kModeCreate{MENU_FRAME(obj_menu_btn_game_mode, "Create_0")};
constinit ksl::Code kModeAlarm{MENU_FRAME(obj_menu_btn_game_mode, "Alarm_0")};
constinit ksl::Code kBallsCreate{MENU_FRAME(obj_menu_btn_game_balls_qty, "Create_0")};
constinit ksl::Code kBallsAlarm{MENU_FRAME(obj_menu_btn_game_balls_qty, "Alarm_0")};
constinit ksl::Code kOpponentCreate{MENU_FRAME(obj_menu_btn_game_opponent, "Create_0")};
constinit ksl::Code kOpponentAlarm{MENU_FRAME(obj_menu_btn_game_opponent, "Alarm_0")};
constinit ksl::Code kBackCreate{MENU_FRAME(obj_menu_btn_back_game_options, "Create_0")};
constinit ksl::Code kBackAlarm{MENU_FRAME(obj_menu_btn_back_game_options, "Alarm_0")};
// The numbers in the two key events are key codes: 8 is Backspace and 27 is Escape.
constinit ksl::Code kBackBackspace{MENU_FRAME(obj_menu_btn_back_game_options, "KeyPress_8")};
constinit ksl::Code kBackEscape{MENU_FRAME(obj_menu_btn_back_game_options, "KeyPress_27")};
#undef MENU_FRAME

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

void CallScript(ksl::Frame& f, const char* name) { f.Call(ScriptByName(name)); }
ksl::Value Own(ksl::Frame& f, I slot) { return ksl::Value::Of(f.Self(slot)); }

// The value buttons show their caption alone, in light grey.
void ValueButtonCreate(ksl::Frame& f, I caption) {
    // The caption slot must be filled before this is called, as its text is read here and handed
    // to the base. The 0 leaves out the panel that the other buttons here ask for with 1.
    f.Line(10);
    Menu_ButtonCreate(f, Own(f, caption), 0, 233, 229, 229);
}

// A value button's new caption is measured in the menu font by the base's Alarm 0, run last.
void ValueButtonRelease(ksl::Frame& f) {
    f.Line(20);
    // The font has to be set before the inherited event measures with it, and callers must have
    // put the new text in button_title by then; otherwise the hit area would fit the old caption.
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(Fn::event_inherited);
}

void QuickCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kQuickCreate, self, other);
    Menu_ButtonCreate(f, Menu_LangText(f, "menu_btn_game_quick"), 1, 128, 255, 0);
}

void QuickAlarm(CInstance* self, CInstance* other) {
    ksl::Frame f(kQuickAlarm, self, other);
    f.Line(1);
    f.Call(Fn::event_inherited);
    // Writing the state is all it takes to change the screen: the controller's Step finds that it
    // differs from its own copy, destroys this button with the others and builds the option
    // screen.
    Store(f.Global(G::game_menu_mode), MenuState::QuickGameSettings);
}

void TournamentCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kTournamentCreate, self, other);
    Menu_ButtonCreate(f, Menu_LangText(f, "menu_btn_game_tournament"), 1, 216, 255, 0);
}

void TournamentAlarm(CInstance* self, CInstance* other) {
    ksl::Frame f(kTournamentAlarm, self, other);
    f.Line(1);
    f.Call(Fn::event_inherited);
    // Handled like the quick game, but BuildOptions then adds the mode button and sets quick_game
    // to 0.
    Store(f.Global(G::game_menu_mode), MenuState::TournamentGameSettings);
}

void StartCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kStartCreate, self, other);
    Menu_ButtonCreate(f, Menu_LangText(f, "game_opt_start"), 1, 167, 254, 10);
}

// The kind of match is already in quick_game (the options screen set it) and the options in their
// globals: start only saves them and leaves.
void StartAlarm(CInstance* self, CInstance* other) {
    ksl::Frame f(kStartAlarm, self, other);
    f.Line(1);
    f.Call(Fn::event_inherited);
    CallScript(f, "script_banner_hide");
    // Saved before the branch, so both ways out have the options stored, and StartAlarm1 need not
    // save again.
    CallScript(f, "script_save_game_options");
    f.Line(4);
    if (ksl::Equal(f.Get(V::os_type).v, ksl::os_android)) {
        // Dividing by delta turns 5 units into a number of steps: a delta of 1 waits 5 steps and a
        // delta of 0.5 waits 10. delta has to be above zero for the wait to make sense.
        f.Set(V::alarm, 5 / ksl::Real(f.Global(G::delta)), 1);
    } else {
        f.Line(7);
        f.Call(Fn::room_goto, {ksl::room_game});
    }
}

void StartAlarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kStartAlarm1, self, other);
    f.Line(1);
    // Only the change of room is left to do here; the base's event, the banner and the saving were
    // dealt with in StartAlarm.
    f.Call(Fn::room_goto, {ksl::room_interstitial});
}

void ModeCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kModeCreate, self, other);
    f.Line(1);
    // All three captions are loaded now, because ModeAlarm only copies one of these slots to the
    // button and looks up no text itself.
    ksl::Set(f.Self(I::lng_title_length_1), Menu_LangText(f, "game_opt_length_1"));
    ksl::Set(f.Self(I::lng_title_length_2), Menu_LangText(f, "game_opt_length_2"));
    ksl::Set(f.Self(I::lng_title_length_3), Menu_LangText(f, "game_opt_length_3"));
    const TypedValue& mode = f.Global(G::game_mode);
    // A length that is neither SHORT nor MEDIUM is shown as LONG. That agrees with ModeAlarm,
    // where such a value moves on to SHORT just as LONG does.
    ValueButtonCreate(f, Holds(mode, MatchLength::Short)    ? I::lng_title_length_1
                         : Holds(mode, MatchLength::Medium) ? I::lng_title_length_2
                                                      : I::lng_title_length_3);
}

// SHORT, MEDIUM, LONG and round again; any other length starts the round at SHORT.
void ModeAlarm(CInstance* self, CInstance* other) {
    ksl::Frame f(kModeAlarm, self, other);
    f.Line(1);
    TypedValue& mode = f.Global(G::game_mode);
    // Preset for the last branch, which goes to SHORT and sets no caption of its own.
    I caption = I::lng_title_length_1;
    if (Holds(mode, MatchLength::Short)) {
        Store(mode, MatchLength::Medium);
        caption = I::lng_title_length_2;
    } else if (Holds(mode, MatchLength::Medium)) {
        Store(mode, MatchLength::Long);
        caption = I::lng_title_length_3;
    } else {
        Store(mode, MatchLength::Short);
    }
    // The title has to change before the release, since the base measures what it finds there.
    // From SHORT, for example, the global becomes MEDIUM, the title the second caption, and then
    // the hit area is fitted.
    ksl::Set(f.Self(I::button_title), f.Self(caption));
    ValueButtonRelease(f);
}

void BallsCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kBallsCreate, self, other);
    f.Line(1);
    // Both captions are kept on the button, so that BallsAlarm can swap them without a lookup.
    ksl::Set(f.Self(I::lng_title_mode_15), Menu_LangText(f, "game_opt_mode_15"));
    ksl::Set(f.Self(I::lng_title_mode_30), Menu_LangText(f, "game_opt_mode_30"));
    // Only HALF shows the 15 caption; every other value shows the 30 one.
    ValueButtonCreate(
        f, Holds(f.Global(G::game_balls_mode), BallsMode::Half) ? I::lng_title_mode_15 : I::lng_title_mode_30);
}

// HALF and FULL swap; any other value is left as it is.
void BallsAlarm(CInstance* self, CInstance* other) {
    ksl::Frame f(kBallsAlarm, self, other);
    f.Line(1);
    // A reference to the global, so Store changes the option itself. The second test must stay an
    // else: as a separate if, it would see the FULL just stored and turn it straight back to HALF.
    TypedValue& balls = f.Global(G::game_balls_mode);
    if (Holds(balls, BallsMode::Half)) {
        Store(balls, BallsMode::Full);
        ksl::Set(f.Self(I::button_title), f.Self(I::lng_title_mode_30));
    } else if (Holds(balls, BallsMode::Full)) {
        Store(balls, BallsMode::Half);
        ksl::Set(f.Self(I::button_title), f.Self(I::lng_title_mode_15));
    }
    // Runs even when neither value matched, so the base's Alarm 0 still handles the click.
    ValueButtonRelease(f);
}

void OpponentCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kOpponentCreate, self, other);
    f.Line(1);
    const std::pair<I, const char*> captions[] = {
        {I::lng_title_opponent_human, "game_opt_opponent_human"},
        {I::lng_title_opponent_easy, "game_opt_opponent_easy"},
        {I::lng_title_opponent_normal, "game_opt_opponent_normal"},
        {I::lng_title_opponent_hard, "game_opt_opponent_hard"},
        {I::lng_title_opponent_extreme, "game_opt_opponent_extreme"},
    };
    // Every caption is loaded up front, as each click in OpponentAlarm shows another of them.
    for (const auto& [caption, key] : captions) ksl::Set(f.Self(caption), Menu_LangText(f, key));
    f.Line(7);
    const TypedValue& level = f.Global(G::ai_opponent_cfg);
    // A computer opponent at a difficulty none of the four (only from a negative value in
    // settings.ini) is shown as the difficulty its first click gives it: hard.
    I caption = I::lng_title_opponent_hard;
    // The human test comes first because the level means something only for a computer opponent. A
    // lower level is a stronger one: with the computer playing, 95 shows easy, 50 normal, 25 hard
    // and 1 extreme.
    if (Holds(f.Global(G::game_opponent), Player::Human)) caption = I::lng_title_opponent_human;
    else if (ksl::Equal(level, 1)) caption = I::lng_title_opponent_extreme;
    else if (ksl::Equal(level, 25)) caption = I::lng_title_opponent_hard;
    else if (ksl::Equal(level, 50)) caption = I::lng_title_opponent_normal;
    else if (ksl::Equal(level, 95)) caption = I::lng_title_opponent_easy;
    ValueButtonCreate(f, caption);
}

// Human, easy, normal, hard, extreme and back to human; an unknown difficulty goes to hard.
void OpponentAlarm(CInstance* self, CInstance* other) {
    ksl::Frame f(kOpponentAlarm, self, other);
    f.Line(1);
    TypedValue& level = f.Global(G::ai_opponent_cfg);
    // Keeps the level, the factor and the caption in step, so that no branch can change one
    // without the others. A click at normal finds 50 and calls this with 25 and 0.25, which gives
    // hard. It leaves game_opponent alone, so the branch coming from a human stores Cpu itself.
    auto computer = [&](double difficulty, double stupidity, I caption) {
        ksl::Set(level, difficulty);
        ksl::Set(f.Global(G::cpu_stupidity_factor), stupidity);
        ksl::Set(f.Self(I::button_title), f.Self(caption));
    };
    // Tested before any level, since a human opponent goes with level 0, which none of the level
    // branches knows and the last one would turn into hard.
    if (Holds(f.Global(G::game_opponent), Player::Human)) {
        Store(f.Global(G::game_opponent), Player::Cpu);
        computer(95, 0.95, I::lng_title_opponent_easy);
    } else if (ksl::Equal(level, 95)) {
        computer(50, 0.5, I::lng_title_opponent_normal);
    } else if (ksl::Equal(level, 50)) {
        computer(25, 0.25, I::lng_title_opponent_hard);
    } else if (ksl::Equal(level, 25)) {
        computer(1, 0, I::lng_title_opponent_extreme);  // the strongest plays without mistakes
    } else if (ksl::Equal(level, 1)) {
        Store(f.Global(G::game_opponent), Player::Human);
        // Closes the round. cpu_stupidity_factor stays as it was, because the next click goes to
        // easy and sets both numbers again.
        ksl::Set(level, 0);
        ksl::Set(f.Self(I::button_title), f.Self(I::lng_title_opponent_human));
    } else {
        // A level of -5, say, matches no branch and lands here. OpponentCreate already showed it
        // as hard, so this first click keeps the caption and makes the level agree with it.
        computer(25, 0.25, I::lng_title_opponent_hard);
    }
    ValueButtonRelease(f);
}

void BackCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kBackCreate, self, other);
    Menu_ButtonCreate(f, Menu_LangText(f, "game_opt_back"), 1, 199, 6, 4);
}

void BackAlarm(CInstance* self, CInstance* other) {
    ksl::Frame f(kBackAlarm, self, other);
    f.Line(1);
    f.Call(Fn::event_inherited);
    // The value buttons change only the globals, so the options are stored here, on leaving the
    // screen, and not at each click.
    CallScript(f, "script_save_game_options");
    Store(f.Global(G::game_menu_mode), MenuState::MainMenu);
}

void BackBackspace(CInstance* self, CInstance* other) {
    ksl::Frame f(kBackBackspace, self, other);
    // true limits the key to Android, so Backspace does nothing on other systems. Where it counts,
    // the click it stands for arrives a step later and ends in BackAlarm, which saves and returns
    // as usual.
    Menu_ShortcutKey(f, true);
}

void BackEscape(CInstance* self, CInstance* other) {
    ksl::Frame f(kBackEscape, self, other);
    // false lets Escape work on every system, by the same delayed click.
    Menu_ShortcutKey(f, false);
}

}  // namespace

std::span<const Binding> MenuOptionBindings() {
    // Each row ties a frame name to its handler, so a new event needs a Code above, a function and
    // a row here. The array is static because the span returned refers to it after the call.
    static const Binding bindings[] = {
        Handler(kQuickCreate, QuickCreate),         Handler(kQuickAlarm, QuickAlarm),
        Handler(kTournamentCreate, TournamentCreate), Handler(kTournamentAlarm, TournamentAlarm),
        Handler(kStartCreate, StartCreate),         Handler(kStartAlarm, StartAlarm),
        Handler(kStartAlarm1, StartAlarm1),         Handler(kModeCreate, ModeCreate),
        Handler(kModeAlarm, ModeAlarm),             Handler(kBallsCreate, BallsCreate),
        Handler(kBallsAlarm, BallsAlarm),           Handler(kOpponentCreate, OpponentCreate),
        Handler(kOpponentAlarm, OpponentAlarm),     Handler(kBackCreate, BackCreate),
        Handler(kBackAlarm, BackAlarm),             Handler(kBackBackspace, BackBackspace),
        Handler(kBackEscape, BackEscape),
    };
    return bindings;
}

}  // namespace game
