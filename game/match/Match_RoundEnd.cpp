// The end of a round: the top row cleared, the stone blocks removed one by one, every ball that
// can still fall let go one at a time, and the decision whether the match is over. Otherwise the
// balls left on the board become bonus tiles by their depth and the next round's board is dealt
// over what remains of the last one.
//
// Alarm 0 runs the three cell scans: each tick tests cells until it has acted on one or passed the
// last, so empty cells cost no time and the board is worked through at one action per 0.1 s.
#include "game/Game_Values.h"
#include "game/board/Board_Code.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/match/Match_Code.h"
#include "game/match/Match_Control.h"

namespace game::match {

namespace {

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

double Number(ksl::Frame& f, G global) { return ksl::Real(f.Global(global)); }


void PlaySound(ksl::Frame& f, int32_t sound) {
    if (GlobalIs(f, G::sound_fx, 1)) f.Call(Fn::audio_play_sound, {sound, 10, 0});
}

void ScanAt(ksl::Frame& f, G x, G y) {
    ksl::Set(f.Self(I::check_x), f.Global(x));
    ksl::Set(f.Self(I::check_y), f.Global(y));
}

void ScanOver(ksl::Frame& f) {
    ksl::Set(f.Self(I::check_x), 0);
    ksl::Set(f.Self(I::check_y), 0);
}

// The instance that the controller's one-cell mask meets at the scan position, or noone.
double FoundAt(ksl::Frame& f, double x, double y, int32_t object) {
    return f.Call(Fn::instance_place, {x, y, object}).Real();
}

// Stone blocks, from the bottom right to the top left, row by row. True when the scan has ended.
bool StoneBlockCell(ksl::Frame& f, bool& acted) {
    TypedValue& x = f.Self(I::check_x);
    TypedValue& y = f.Self(I::check_y);
    if (ksl::PlaceMeeting(f, ksl::Real(x), ksl::Real(y), ksl::obj_block)) {
        // The block shakes the board and goes on its next step.
        ksl::With(f, static_cast<int32_t>(FoundAt(f, ksl::Real(x), ksl::Real(y), ksl::obj_block)),
                  [&] { f.Set(V::alarm, 1, 0); });
        acted = true;
        PlaySound(f, ksl::snd_stone_tap);
    }
    const double tile = Number(f, G::ball_tile_size);
    if (!ksl::Greater(x, Number(f, G::check_x_first))) {
        ksl::Set(x, f.Global(G::check_x_last));
        ksl::Set(y, ksl::Real(y) - tile);
        if (ksl::Less(y, Number(f, G::check_y_first))) {
            ScanOver(f);
            SetState(f, MatchState::BallsFalling);
            return true;
        }
    } else {
        ksl::Set(x, ksl::Real(x) - tile);
    }
    return false;
}

// Balls that can still fall, in the same order; one is let go and waited for. After column 0 a
// row also tests the cell left of the board (the wrap test is strict), so the tick that lets a
// ball go never ends the scan.
bool FallingBallCell(ksl::Frame& f, bool& acted) {
    TypedValue& x = f.Self(I::check_x);
    TypedValue& y = f.Self(I::check_y);
    const double cx = ksl::Real(x), cy = ksl::Real(y);
    if (ksl::PlaceMeeting(f, cx, cy, ksl::obj_ball_main) &&
        ksl::Equal(f.Call(script_gamespace_unblocked, {cx, cy + 56}).v, 1)) {
        ksl::With(f, static_cast<int32_t>(FoundAt(f, cx, cy, ksl::obj_ball_main)),
                  [&] { ksl::Set(f.Self(I::ball_activated), 1); });
        SetState(f, MatchState::BallsFallingProcessingWaiting);
        ksl::Set(f.Global(G::green_arrow_lights_mode), 1);
        ksl::Set(f.Global(G::red_arrow_lights_mode), 1);
        acted = true;
    }
    if (ksl::Less(x, Number(f, G::check_x_first))) {
        ksl::Set(x, f.Global(G::check_x_last));
        ksl::Set(y, ksl::Real(y) - 56);
        if (ksl::Less(y, Number(f, G::check_y_first))) {
            ScanOver(f);
            Delay(f, MatchState::Blank, MatchState::LevelIsOver, 1);
            return true;
        }
    } else {
        ksl::Set(x, ksl::Real(x) - 56);
    }
    return false;
}

// The bonus tile that a ball left in a row becomes.
int32_t BonusForRow(double row) {
    if (row >= 1 && row <= 4) return ksl::obj_bonus_1;
    if (row >= 5 && row <= 7) return ksl::obj_bonus_2;
    if (row >= 8 && row <= 10) return ksl::obj_bonus_3;
    if (row >= 11 && row <= 13) return ksl::obj_bonus_4;
    return ksl::obj_bonus_5;
}

// Balls into bonus tiles, column by column from the left, top to bottom within a column.
bool BallToBonusCell(ksl::Frame& f, bool& acted) {
    TypedValue& x = f.Self(I::check_x);
    TypedValue& y = f.Self(I::check_y);
    const double cx = ksl::Real(x), cy = ksl::Real(y);
    if (ksl::PlaceMeeting(f, cx, cy, ksl::obj_ball_main)) {
        ksl::With(f, static_cast<int32_t>(FoundAt(f, cx, cy, ksl::obj_ball_main)), [&] {
            const double ballX = f.Get(V::x).Real(), ballY = f.Get(V::y).Real();
            const double row = f.Call(script_ai_check_row, {ballY - 28}).Real();
            ksl::Create(ballX - 28, ballY - 28, BonusForRow(row));
            CallScript(f, "script_ball_creates_particle");
            ksl::Destroy(f.self);
        });
        acted = true;
        PlaySound(f, ksl::snd_ball_to_bonus_pop);
    }
    const double tile = Number(f, G::ball_tile_size);
    if (ksl::Less(y, Number(f, G::check_y_last))) {
        ksl::Set(y, ksl::Real(y) + tile);
    } else {
        ksl::Set(y, f.Global(G::check_y_first));
        ksl::Set(x, ksl::Real(x) + tile);
        if (ksl::Greater(x, Number(f, G::check_x_last))) {
            ScanOver(f);
            SetState(f, MatchState::NextRoundBeginDelayed);
            return true;
        }
    }
    return false;
}

}  // namespace

void ScanTick(ksl::Frame& f) {
    bool (*cell)(ksl::Frame&, bool&) = nullptr;
    if (StateIs(f, MatchState::RemoveBlocksProcessing)) {
        cell = StoneBlockCell;
    } else if (StateIs(f, MatchState::BallsFallingProcessing)) {
        f.Line(2);
        CallScript(f, "script_show_both_players");
        ksl::With(f, ksl::obj_ball_main, [&] { f.Set(V::depth, -20); });
        cell = FallingBallCell;
    } else if (StateIs(f, MatchState::BallsToBonusesProcessing)) {
        cell = BallToBonusCell;
    }
    if (cell == nullptr) return;
    f.Line(3);
    bool acted = false;
    while (!cell(f, acted) && !acted) {
    }
    f.Line(4);
    SetAlarm(f, 0, 0.1);
}

void EndContinuesBlock(ksl::Frame& f) {
    f.Line(40);
    CallScript(f, "script_show_none_players");
    ksl::With(f, ksl::obj_player_parent, [&] { ksl::Set(f.Self(I::var_player_return_to_base), 1); });
    f.Line(41);
    for (int32_t object : {ksl::obj_ball_blocked_blue, ksl::obj_ball_blocked_blue_fake, ksl::obj_ball_blocked_red,
                           ksl::obj_ball_blocked_red_fake}) {
        f.Call(Fn::instance_activate_object, {object});
        ksl::With(f, object, [&] { ksl::Destroy(f.self); });
    }
    f.Line(42);
    ksl::Set(f.Global(G::selector_show), 0);
    ksl::Set(f.Global(G::selector_x_red), f.Global(G::selector_x_red_start_pos));
    ksl::Set(f.Global(G::selector_x_blue), f.Global(G::selector_x_blue_start_pos));
    f.Line(43);
    Title(f, MatchState::TitleNoMoreMoves, MatchState::RemoveBlocks, 3);
    Store(f.Global(G::turns_check_status), TurnsCheck::Inactive);
}

void RemoveBlocksBlock(ksl::Frame& f) {
    f.Line(44);
    Title(f, MatchState::TitleRemoveBlocks, MatchState::RemoveBlocksBegin, TitleDelay(f));
    CallScript(f, "script_destroy_touch_buttons");
}

void ScanFromBottomRightBlock(ksl::Frame& f, MatchState processing) {
    f.Line(45);
    ScanAt(f, G::check_x_last, G::check_y_last);
    SetState(f, processing);
    SetAlarm(f, 0, 0.5);
}

void BallsToBonusesBlock(ksl::Frame& f) {
    f.Line(46);
    ScanAt(f, G::check_x_first, G::check_y_first);
    SetState(f, MatchState::BallsToBonusesProcessing);
    SetAlarm(f, 0, 0.5);
}

void LevelIsOverBlock(ksl::Frame& f) {
    f.Line(50);
    CallScript(f, "script_show_none_players");
    ksl::Set(f.Global(G::green_arrow_lights_mode), 0);
    ksl::Set(f.Global(G::red_arrow_lights_mode), 0);
    f.Line(51);
    TypedValue& level = f.Global(G::game_level);
    auto nextRound = [&](MatchState title, double newLevel) {
        Title(f, title, MatchState::BallsToBonuses, TitleDelay(f));
        ksl::Set(level, newLevel);
    };
    bool over = false;
    if (Holds(f.Global(G::game_mode), MatchLength::Short) || GlobalIs(f, G::quick_game, 1)) {
        over = true;
    } else if (Holds(f.Global(G::game_mode), MatchLength::Medium)) {
        if (ksl::Equal(level, 1)) nextRound(MatchState::TitleLevel1Over, 2);
        else if (ksl::Equal(level, 2)) {
            over = true;
            ksl::Set(level, 3);
        }
    } else if (Holds(f.Global(G::game_mode), MatchLength::Long)) {
        if (ksl::Equal(level, 1)) nextRound(MatchState::TitleLevel1Over, 2);
        else if (ksl::Equal(level, 2)) nextRound(MatchState::TitleLevel2Over, 3);
        else if (ksl::Equal(level, 3)) {
            over = true;
            ksl::Set(level, 4);
        }
    }
    if (!over) return;
    f.Line(52);
    CallScript(f, "script_show_both_players");
    Delay(f, MatchState::GameOverWaiting, MatchState::GameOverBegin, 1);
}

void NextRoundBeginDelayedBlock(ksl::Frame& f) {
    f.Line(60);
    if (Holds(f.Global(G::game_balls_mode), BallsMode::Half)) {
        // The halves of the top row change places: the old metal blocks fade out.
        ksl::With(f, ksl::obj_top_metal_block, [&] { Store(f.Self(I::block_status), BlockStatus::Destroy); });
        f.Call(script_change_half_game_creator_positions);
        f.Call(script_deploy_half_game_top_blocks);
    }
    f.Line(61);
    SetAlarm(f, 5, 1);
    SetState(f, MatchState::NextRoundBeginDelayedWaiting);
}

void NextRoundBeginBlock(ksl::Frame& f) {
    f.Line(70);
    f.Call(script_reset_vars);
    f.Line(71);
    f.Call(script_deploy_arrows_pattern, {ksl::Value::Of(f.Global(G::arrows_destroyed))});
    ksl::Set(f.Global(G::arrows_destroyed), 0);
    f.Line(72);
    TypedValue& level = f.Global(G::game_level);
    if (ksl::Equal(level, 3)) f.Call(script_deploy_black_arrows_pattern, {ksl::Value::Of(f.Global(G::num_black_arrows))});
    f.Line(73);
    f.Call(script_deploy_gray_blocks_ext, {ksl::Value::Of(f.Global(G::num_blocks))});
    f.Line(74);
    // The side that moved second in the last round moves first in this one.
    if (GlobalIs(f, G::first_turn, 0)) {
        ksl::Set(f.Global(G::first_turn), 1);
        Store(f.Global(G::current_turn), TurnColour::Green);
        ksl::Set(f.Global(G::first_turn_check), 1);
        ksl::Set(f.Global(G::creators_appear_x), 224);
    } else if (GlobalIs(f, G::first_turn, 1)) {
        ksl::Set(f.Global(G::first_turn), 0);
        Store(f.Global(G::current_turn), TurnColour::Red);
        ksl::Set(f.Global(G::first_turn_check), 1);
        ksl::Set(f.Global(G::creators_appear_x), 1904);
    }
    f.Line(75);
    ksl::Set(f.Global(G::end_turn), 0);
    f.Call(script_change_random_arrow_directions);
    f.Call(script_deploy_ball_creators);
    f.Call(script_deactivate_non_player_balls, {0});
    f.Line(76);
    const bool green = Holds(f.Global(G::current_turn), TurnColour::Green);
    if (ksl::Equal(level, 2)) {
        f.Call(script_arrows_to_pink_ext, {ksl::Value::Of(f.Global(G::num_pink_arrows)), 0});
        Title(f, green ? MatchState::TitleRoundTwoGreen : MatchState::TitleRoundTwoRed, MatchState::NewRoundBeginNext,
              TitleDelay(f));
    } else if (ksl::Equal(level, 3)) {
        f.Call(script_arrows_to_pink_ext, {ksl::Value::Of(f.Global(G::arrows_destroyed_variable)), 0});
        ksl::Set(f.Global(G::arrows_destroyed_variable), 0);
        Title(f, green ? MatchState::TitleRoundThreeGreen : MatchState::TitleRoundThreeRed,
              MatchState::NewRoundBeginNext, TitleDelay(f));
    }
}

void NewRoundBeginNextBlock(ksl::Frame& f) {
    f.Line(80);
    if (GlobalIs(f, G::ads_enabled, 1) && GlobalIs(f, G::ads_interstitial_shown, 0))
        ksl::Create(f.Get(V::x).Real(), f.Get(V::y).Real(), ksl::obj_ads_show_ingame);
    SetState(f, MatchState::Play);
}

}  // namespace game::match
