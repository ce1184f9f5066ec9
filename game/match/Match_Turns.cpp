// The moves of a round: the first-move animation, the first turn of a round, the end of a turn with
// the side change, the check whether the side to move can move at all, the computer's thinking and
// choice, and the release of the chosen ball.
#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/match/Match_Code.h"
#include "game/match/Match_Control.h"

namespace game::match {

namespace {

using ksl::G;
using ksl::I;
using ksl::V;


// The computer plays RED when the match is against it; its thinking starts at once.
void RedPlayer(ksl::Frame& f) {
    if (Holds(f.Global(G::game_opponent), Player::Cpu)) {
        Store(f.Global(G::current_player), Player::Cpu);
        SetState(f, MatchState::CpuPlay);
        Store(f.Global(G::cpu_status), CpuStatus::Ready);
    } else {
        Store(f.Global(G::current_player), Player::Human);
    }
}

// The first turn of a round starts one step after "PLAY" is first entered, without the check.
void FirstTurn(ksl::Frame& f) {
    f.Line(1);
    if (GlobalIs(f, G::first_turn_check, 1)) {
        f.Call(script_deactivate_non_player_balls, {0});
        ksl::Set(f.Self(I::first_turn_delay), 1);
        ksl::Set(f.Self(I::allow_first_turn), 0);
        ksl::Set(f.Global(G::first_turn_check), 0);
        ksl::Set(f.Global(G::selector_show), 1);
    }
    f.Line(2);
    if (ksl::Equal(f.Self(I::allow_first_turn), 1)) {
        ksl::Set(f.Global(G::selector_activate_switch), 1);
        if (Holds(f.Global(G::current_turn), TurnColour::Red)) {
            ksl::Set(f.Global(G::red_arrow_lights_mode), 1);
            CallScript(f, "script_show_red_player");
            RedPlayer(f);
            f.Call(script_creator_flare_red);
        } else {
            ksl::Set(f.Global(G::green_arrow_lights_mode), 1);
            CallScript(f, "script_show_green_player");
            Store(f.Global(G::current_player), Player::Human);
            f.Call(script_creator_flare_green);
        }
        CallScript(f, "script_place_touch_buttons");
        CallScript(f, "script_show_touch_controls");
        ksl::Set(f.Self(I::first_turn_delay), 0);
        ksl::Set(f.Self(I::allow_first_turn), 0);
    }
    f.Line(3);
    if (ksl::Equal(f.Self(I::first_turn_delay), 1)) ksl::Set(f.Self(I::allow_first_turn), 1);
}

// The move is over: the turn passes to the other side, whose creators report once more.
void EndOfTurn(ksl::Frame& f) {
    f.Line(10);
    ksl::With(f, ksl::obj_ball_main, [&] { f.Set(V::depth, -20); });
    f.Line(11);
    CallScript(f, "script_show_none_players");
    ksl::Set(f.Global(G::chosen_ball), 0);
    f.Line(12);
    // A pink arrow turns with even odds, unless a ball rests on it.
    ksl::With(f, ksl::obj_arrow, [&] {
        if (ksl::PlaceMeeting(f, f.Get(V::x).Real(), f.Get(V::y).Real() - 56, ksl::obj_ball_main)) return;
        if (!ksl::Equal(f.Self(I::arrow_variable), 1)) return;
        ksl::Set(f.Self(I::arrow_variable_chance), ksl::IRandom(1));
        if (ksl::Equal(f.Self(I::arrow_variable_chance), 1)) ksl::Set(f.Self(I::arrow_change_state), 1);
    });
    f.Line(13);
    if (Holds(f.Global(G::current_turn), TurnColour::Green)) {
        Store(f.Global(G::current_turn), TurnColour::Red);
        ksl::Set(f.Global(G::turns_check_number), f.Global(G::turns_red));
    } else if (Holds(f.Global(G::current_turn), TurnColour::Red)) {
        Store(f.Global(G::current_turn), TurnColour::Green);
        ksl::Set(f.Global(G::turns_check_number), f.Global(G::turns_blue));
    }
    f.Line(14);
    ksl::Set(f.Global(G::turns_check_counter), 0);
    Store(f.Global(G::turns_check_status), TurnsCheck::Begin);
    f.Line(15);
    f.Call(script_deactivate_non_player_balls, {1});
    f.Line(16);
    if (GlobalIs(f, G::turns_blue, 0) && GlobalIs(f, G::turns_red, 0))
        Store(f.Global(G::turns_check_status), TurnsCheck::End);
    f.Line(17);
    ksl::Set(f.Global(G::turn_is_running), 0);
    ksl::Set(f.Global(G::end_turn), 0);
}

// The side to move has no usable creator: it passes when the other side has one, else the round
// ends.
void CannotMove(ksl::Frame& f, G otherCount, MatchState title) {
    if (ksl::Greater(f.Global(otherCount), 0)) {
        Title(f, title, MatchState::Play, TitleDelay(f));
        ksl::Set(f.Global(G::end_turn), 1);
    } else {
        Delay(f, MatchState::Blank, MatchState::EndContinues, 1);
    }
}

// Once every creator of the side to move has reported, its turn starts (or passes).
void TurnCheck(ksl::Frame& f) {
    f.Line(20);
    const TypedValue& status = f.Global(G::turns_check_status);
    if (Holds(status, TurnsCheck::Begin) &&
        ksl::Equal(f.Global(G::turns_check_counter), ksl::Real(f.Global(G::turns_check_number)))) {
        f.Line(21);
        if (Holds(f.Global(G::current_turn), TurnColour::Green)) {
            Store(f.Global(G::current_player), Player::Human);
            if (GlobalIs(f, G::turns_blue, 0)) {
                CannotMove(f, G::turns_red, MatchState::TitleBlueCannot);
            } else {
                CallScript(f, "script_show_green_player");
                ksl::Set(f.Global(G::enable_controls), 1);
                ksl::Set(f.Global(G::green_arrow_lights_mode), 1);
            }
            f.Call(script_creator_flare_green);
        } else if (Holds(f.Global(G::current_turn), TurnColour::Red)) {
            if (GlobalIs(f, G::turns_red, 0)) {
                CannotMove(f, G::turns_blue, MatchState::TitleRedCannot);
            } else {
                CallScript(f, "script_show_red_player");
                ksl::Set(f.Global(G::enable_controls), 1);
                ksl::Set(f.Global(G::red_arrow_lights_mode), 1);
                RedPlayer(f);
            }
            f.Call(script_creator_flare_red);
        }
        f.Line(22);
        Store(f.Global(G::turns_check_status), TurnsCheck::Inactive);
    } else if (Holds(status, TurnsCheck::End)) {
        f.Line(23);
        Delay(f, MatchState::Blank, MatchState::EndContinues, 1);
    }
}

}  // namespace

void PlayBlock(ksl::Frame& f) {
    FirstTurn(f);
    if (GlobalIs(f, G::end_turn, 1)) EndOfTurn(f);
    TurnCheck(f);
}

void CpuPlayBlock(ksl::Frame& f) {
    f.Line(30);
    const TypedValue& status = f.Global(G::cpu_status);
    if (Holds(status, CpuStatus::Ready)) {
        CallScript(f, "script_cpu_ai_init");
        Store(f.Global(G::cpu_status), CpuStatus::Think);
        CallScript(f, "script_cpu_ai");
    } else if (Holds(status, CpuStatus::Think)) {
        CallScript(f, "script_cpu_ai");
    } else if (Holds(status, CpuStatus::Completed)) {
        CallScript(f, "script_cpu_ai_finish");
        SetState(f, MatchState::PreChoosingBall);
    }
}

void ChoosingBallBlock(ksl::Frame& f) {
    f.Line(31);
    CallScript(f, "script_cpu_ball_select");
    SetState(f, MatchState::PreSelectingBall);
}

// The computer's figure walks to the chosen creator; its push ends the wait.
void SelectingBallBlock(ksl::Frame& f) {
    f.Line(32);
    ksl::Set(f.Global(G::chosen_ball), 1);
    ksl::Set(f.Global(G::chosen_ball_selected), 0);
    SetState(f, MatchState::SelectingBallWaiting);
}

void SelectingBallEndBlock(ksl::Frame& f) {
    f.Line(33);
    const ksl::ScriptFn activate = ScriptByName("script_ball_creator_activate");
    ksl::With(f, static_cast<int32_t>(ksl::Real(f.Global(G::cpu_selected))), [&] { f.Call(activate); });
    SetState(f, MatchState::Play);
}

void FirstMoveTick(ksl::Frame& f) {
    const I icons[3] = {I::first_icon1, I::first_icon2, I::first_icon3};
    const G sprites[3] = {G::move_first_icon1, G::move_first_icon2, G::move_first_icon3};
    f.Line(1);
    // A triple never all of one colour, drawn until every icon differs from the last one.
    double drawn[3];
    do {
        drawn[0] = ksl::IRandom(1);
        drawn[1] = ksl::IRandom(1);
        drawn[2] = drawn[0] != drawn[1] ? ksl::IRandom(1) : 1 - drawn[0];
    } while (ksl::Equal(f.Self(icons[0]), drawn[0]) || ksl::Equal(f.Self(icons[1]), drawn[1]) ||
             ksl::Equal(f.Self(icons[2]), drawn[2]));
    f.Line(2);
    for (int k = 0; k < 3; ++k) {
        ksl::Set(f.Self(icons[k]), drawn[k]);
        ksl::Set(f.Global(sprites[k]), drawn[k] == 0 ? ksl::spr_ball_red_large : ksl::spr_ball_green_large);
    }
    f.Line(3);
    TypedValue& counter = f.Self(I::move_first_counter);
    ksl::Set(counter, ksl::Real(counter) - 1);
    if (ksl::Greater(counter, 0)) {
        SetAlarm(f, 2, 1.0 / 6);
        return;
    }
    f.Line(4);
    // The last tick shows the first mover's colour three times.
    const double winner = ksl::Equal(f.Global(G::first_turn), 0) ? ksl::spr_ball_red_large : ksl::spr_ball_green_large;
    for (G sprite : sprites) ksl::Set(f.Global(sprite), winner);
}

}  // namespace game::match
