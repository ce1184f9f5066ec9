// obj_main_control: the match controller, one per start of room_game. Its create event sets the
// match up; from then on its step event runs the block of the current state (a string in
// `game_status`) and its alarms do the timed work. Titles and plain waits are states of their own,
// ended by alarm 1, which applies `game_status_next`.
#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/match/Match_Bindings.h"
#include "game/match/Match_Control.h"

namespace game {

namespace match {

using ksl::G;
using ksl::I;
using ksl::V;

// The length is divided by delta, so a slow game waits fewer steps for the same real time: at a
// room speed of 60, half a second is 30 steps with delta 1 and 15 with delta 2. Delta is read only
// here, so a countdown already running is not rescaled when it changes, and it must not be zero.
double Steps(ksl::Frame& f, double seconds) {
    return f.Get(V::room_speed).Real() * seconds / ksl::Real(f.Global(G::delta));
}

// Writes to the frame's current instance and replaces a countdown already running there, so inside
// a ksl::With it would set the alarm of the visited instance, not the controller's.
void SetAlarm(ksl::Frame& f, int32_t alarm, double seconds) { f.Set(V::alarm, Steps(f, seconds), alarm); }

ksl::Value CallScript(ksl::Frame& f, const char* name, std::initializer_list<ksl::Value> arguments) {
    return f.Call(ScriptByName(name), arguments);
}

// Both states travel as their texts, in the order shown state, following state, length; Delay uses
// the same order.
void Title(ksl::Frame& f, MatchState title, MatchState next, const ksl::Value& seconds) {
    CallScript(f, "script_create_title", {TextOf(title), TextOf(next), seconds});
}

void Delay(ksl::Frame& f, MatchState state, MatchState next, double seconds) {
    CallScript(f, "script_create_delay", {TextOf(state), TextOf(next), seconds});
}

ksl::Value TitleDelay(ksl::Frame& f) { return ksl::Value::Of(f.Global(G::title_delay)); }

// Takes effect through the table lookup in Step, which runs one block per step, so a state set by
// a block gets its own block in the next step at the earliest.
void SetState(ksl::Frame& f, MatchState state) { Store(f.Global(G::game_status), state); }
bool StateIs(ksl::Frame& f, MatchState state) { return Holds(f.Global(G::game_status), state); }

}  // namespace match

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_main_control_Create_0"};
// The index is the alarm number that SetAlarm takes, so entry 4 names the event armed by
// SetAlarm(f, 4, ...).
constinit ksl::Code kAlarm[7] = {
    "ksl_Object_obj_main_control_Alarm_0", "ksl_Object_obj_main_control_Alarm_1",
    "ksl_Object_obj_main_control_Alarm_2", "ksl_Object_obj_main_control_Alarm_3",
    "ksl_Object_obj_main_control_Alarm_4", "ksl_Object_obj_main_control_Alarm_5",
    "ksl_Object_obj_main_control_Alarm_6",
};
constinit ksl::Code kStep{"ksl_Object_obj_main_control_Step_0"};
constinit ksl::Code kAnyKey{"ksl_Object_obj_main_control_Keyboard_1"};
constinit ksl::Code kGlobalLeftRelease{"ksl_Object_obj_main_control_Mouse_56"};
constinit ksl::Code kGlobalRightRelease{"ksl_Object_obj_main_control_Mouse_57"};
constinit ksl::Code kGlobalMiddleRelease{"ksl_Object_obj_main_control_Mouse_58"};
constinit ksl::Code kDraw{"ksl_Object_obj_main_control_Draw_0"};
constinit ksl::Code kPreDraw{"ksl_Object_obj_main_control_Draw_76"};
constinit ksl::Code kPostDraw{"ksl_Object_obj_main_control_Draw_77"};
constinit ksl::Code kReleaseT{"ksl_Object_obj_main_control_KeyRelease_84"};
constinit ksl::Code kReleaseV{"ksl_Object_obj_main_control_KeyRelease_86"};
constinit ksl::Code kReleaseX{"ksl_Object_obj_main_control_KeyRelease_88"};
constinit ksl::Code kReleaseZ{"ksl_Object_obj_main_control_KeyRelease_90"};

using ksl::G;
using ksl::I;
using namespace match;

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    SetUpMatch(f);
}

// ---- the step: the controls check, then the block of the current state ----

void PlayDelayed(ksl::Frame& f) {
    // Alarm 3 brings back Play after two seconds. The move to a state without a block is needed as
    // well: if the state stayed, every step would run this block again and restart the alarm
    // before it could fire.
    SetAlarm(f, 3, 2);
    SetState(f, MatchState::PlayDelayedWaiting);
}

void PreDecideFirstMove(ksl::Frame& f) { Delay(f, MatchState::Blank, MatchState::DecideFirstMove, 1); }

void DecideFirstMove(ksl::Frame& f) {
    Title(f, MatchState::TitleDecideFirstMove, MatchState::DecideFirstMoveAnimation, TitleDelay(f));
}

void DecideFirstMoveAnimation(ksl::Frame& f) {
    // Only the first tick is armed here, 10 steps ahead at room speed 60 and delta 1.
    // FirstMoveTick arms the later ones itself until its counter runs out, independently of the
    // title's own time.
    SetAlarm(f, 2, 1.0 / 6);
    Title(f, MatchState::TitleDecideFirstMoveAnimation, MatchState::WhoMovesFirst, TitleDelay(f));
}

// 0 is red and 1 the other side, which state names call Blue and TurnColour calls Green. With a
// different value no title starts, the state stays, and this block is tried again in the next
// step.
void WhoMovesFirst(ksl::Frame& f) {
    const TypedValue& first = f.Global(G::first_turn);
    if (ksl::Equal(first, 0)) Title(f, MatchState::TitleRedMovesFirst, MatchState::Play, TitleDelay(f));
    else if (ksl::Equal(first, 1)) Title(f, MatchState::TitleBlueMovesFirst, MatchState::Play, TitleDelay(f));
}

// Shares alarm 4 with PreSelectingBall; the waiting state stored here is what tells Alarm4 which
// of the two pauses has ended.
void PreChoosingBall(ksl::Frame& f) {
    SetAlarm(f, 4, 0.5);
    SetState(f, MatchState::ChoosingBallWaiting);
}

// The same waiting state is entered twice. Here alarm 4 ends it and leads to SelectingBall;
// SelectingBallBlock then enters it again without arming the alarm, so that second wait lasts
// until something else changes the state. Arming alarm 4 there would lead back to SelectingBall
// over and over.
void PreSelectingBall(ksl::Frame& f) {
    SetAlarm(f, 4, 0.5);
    SetState(f, MatchState::SelectingBallWaiting);
}

void RemoveBlocksBegin(ksl::Frame& f) { ScanFromBottomRightBlock(f, MatchState::RemoveBlocksProcessing); }
void BallsFalling(ksl::Frame& f) { ScanFromBottomRightBlock(f, MatchState::BallsFallingProcessing); }

void BallsFallingRepeat(ksl::Frame& f) {
    // Goes back to the processing state through alarm 0, whose ScanTick carries on half a second
    // later, without calling ScanFromBottomRightBlock again.
    SetAlarm(f, 0, 0.5);
    SetState(f, MatchState::BallsFallingProcessing);
}

// The states with a block, in the order the step tests them. Waiting states, titles and "BLANK"
// have none: their alarm or another object ends them.
struct StateBlock {
    MatchState state;
    void (*block)(ksl::Frame&);
};
// A state missing from this table makes Step do nothing, so a new state needs either an entry or
// something else that ends it. The position also sets the line number reported by Step, so
// inserting an entry shifts the numbers after it.
constexpr StateBlock kBlocks[] = {
    {MatchState::Play, PlayBlock},
    {MatchState::PlayDelayed, PlayDelayed},
    {MatchState::EndContinues, EndContinuesBlock},
    {MatchState::PreDecideFirstMove, PreDecideFirstMove},
    {MatchState::DecideFirstMove, DecideFirstMove},
    {MatchState::DecideFirstMoveAnimation, DecideFirstMoveAnimation},
    {MatchState::WhoMovesFirst, WhoMovesFirst},
    {MatchState::CpuPlay, CpuPlayBlock},
    {MatchState::PreChoosingBall, PreChoosingBall},
    {MatchState::ChoosingBall, ChoosingBallBlock},
    {MatchState::PreSelectingBall, PreSelectingBall},
    {MatchState::SelectingBall, SelectingBallBlock},
    {MatchState::SelectingBallEnd, SelectingBallEndBlock},
    {MatchState::RemoveBlocks, RemoveBlocksBlock},
    {MatchState::RemoveBlocksBegin, RemoveBlocksBegin},
    {MatchState::BallsFalling, BallsFalling},
    {MatchState::BallsFallingProcessingRepeat, BallsFallingRepeat},
    {MatchState::LevelIsOver, LevelIsOverBlock},
    {MatchState::BallsToBonuses, BallsToBonusesBlock},
    {MatchState::NextRoundBeginDelayed, NextRoundBeginDelayedBlock},
    {MatchState::NextRoundBegin, NextRoundBeginBlock},
    {MatchState::NewRoundBeginNext, NewRoundBeginNextBlock},
    {MatchState::GameOverBegin, GameOverBeginBlock},
    {MatchState::GameOverScreenshot, GameOverScreenshotBlock},
};

void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    // The selector shows once a turn has begun and the creator flare has swept the top row.
    if (ksl::Equal(f.Global(G::enable_controls), 1) && ksl::Equal(f.Global(G::enable_controls_ready), 1)) {
        ksl::Set(f.Global(G::selector_show), 1);
        ksl::Set(f.Global(G::selector_activate_switch), 1);
        // The selector is switched on for the computer's turn too, but the touch controls are only
        // for a human.
        if (Holds(f.Global(G::current_player), Player::Human)) CallScript(f, "script_show_touch_controls");
        // Clearing both flags makes this run once per turn; TurnCheck raises enable_controls again
        // when the next side can move.
        ksl::Set(f.Global(G::enable_controls_ready), 0);
        ksl::Set(f.Global(G::enable_controls), 0);
    }
    f.Line(2);
    // This is a reference to the live global, so it changes as soon as a block stores a new state.
    const TypedValue& state = f.Global(G::game_status);
    if (state.Kind() != VALUE_STRING) return;
    for (const StateBlock& entry : kBlocks)
        if (Holds(state, entry.state)) {
            f.Line(3 + static_cast<int32_t>(&entry - kBlocks));
            entry.block(f);
            // Leaving here keeps it to one block per step. Otherwise CpuPlayBlock could store
            // PreChoosingBall and the loop, reaching that next entry, would run it at once.
            return;
        }
}

// ---- the alarms ----

void Alarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm[0], self, other);
    f.Line(1);
    ScanTick(f);
}

void Alarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm[1], self, other);
    f.Line(1);
    // There is a single following state, so the last value stored before the alarm fires is the
    // one applied.
    ksl::Set(f.Global(G::game_status), f.Global(G::game_status_next));
    f.Line(2);
    ksl::Set(f.Global(G::title_show), 0);
}

void Alarm2(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm[2], self, other);
    f.Line(1);
    FirstMoveTick(f);
}

void Alarm3(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm[3], self, other);
    f.Line(1);
    // The current state is not checked, unlike in Alarm4: whatever it is when the alarm fires,
    // Play replaces it.
    SetState(f, MatchState::Play);
}

void Alarm4(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm[4], self, other);
    f.Line(1);
    if (StateIs(f, MatchState::SelectingBallWaiting)) SetState(f, MatchState::SelectingBall);
    else if (StateIs(f, MatchState::ChoosingBallWaiting)) SetState(f, MatchState::ChoosingBall);
}

void Alarm5(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm[5], self, other);
    f.Line(1);
    SetState(f, MatchState::NextRoundBegin);
}

void Alarm6(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm[6], self, other);
    f.Line(1);
    LeaveMatch(f);
}

// ---- input: a key or a button release skips a title that waits for one ----

template <const ksl::Code& Name>
void AnyKey(CInstance* self, CInstance* other) {
    // The code name is a template argument, so each of the four events gets its own plain function
    // with the fixed handler signature while sharing this body.
    ksl::Frame f(Name, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Self(I::anykey_title), 1)) return;
    f.Line(2);
    // The first 1 is the number of steps, the second the alarm. Shortening the countdown lets
    // Alarm1 end the title the usual way, applying the following state and hiding the title
    // together.
    f.Set(ksl::V::alarm, 1, 1);
    // Cleared so that further keys or releases do not set the alarm again.
    ksl::Set(f.Self(I::anykey_title), 0);
}

// The controller draws nothing (having a draw event, it is not drawn by default either), and the
// releases of T, V, X and Z do nothing.
void Nothing(CInstance*, CInstance*) {}

}  // namespace

std::span<const Binding> MainControlBindings() {
    // Static because the returned span only points at the array, which must outlive the call.
    static const Binding bindings[] = {
        Handler(kCreate, Create),
        Handler(kAlarm[0], Alarm0),
        Handler(kAlarm[1], Alarm1),
        Handler(kAlarm[2], Alarm2),
        Handler(kAlarm[3], Alarm3),
        Handler(kAlarm[4], Alarm4),
        Handler(kAlarm[5], Alarm5),
        Handler(kAlarm[6], Alarm6),
        Handler(kStep, Step),
        Handler(kAnyKey, AnyKey<kAnyKey>),
        Handler(kGlobalLeftRelease, AnyKey<kGlobalLeftRelease>),
        Handler(kGlobalRightRelease, AnyKey<kGlobalRightRelease>),
        Handler(kGlobalMiddleRelease, AnyKey<kGlobalMiddleRelease>),
        Handler(kDraw, Nothing),
        Handler(kPreDraw, Nothing),
        Handler(kPostDraw, Nothing),
        Handler(kReleaseT, Nothing),
        Handler(kReleaseV, Nothing),
        Handler(kReleaseX, Nothing),
        Handler(kReleaseZ, Nothing),
    };
    return bindings;
}

}  // namespace game
