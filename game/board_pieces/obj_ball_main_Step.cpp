// The Step of obj_ball_main: the falling ball's movement, one cell at a time. A state in ball_state
// has entry actions, done once in the step after ball_change_state was raised, and actions done on
// every step in it. The ball moves by the runner's motion, which follows the step events: a test
// "y + speed >= the row's centre" asks whether this step's motion would reach the centre.
//
// "DOWN" falls, accelerating, and decides at each row what lies below; "STOP" waits on a cell
// centre for an alarm; "STEP_SIDE" moves one column aside after an arrow; the three teleport states
// shrink the ball into a teleport, move it to another and grow it there; "END_MOVE" pays the move
// and hands it back to the match; "BALL_WINS" runs the winner along the bottom row and off.
#include "game/Game_Values.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/board_pieces/Pieces_Common.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/match/Match_Code.h"
#include "world/Instance_Class.h"

namespace game {

namespace {
constinit ksl::Code kStep{"ksl_Object_obj_ball_main_Step_0"};

pieces::OtherScript script_create_light_cell_down{"script_create_light_cell_down"};
pieces::OtherScript script_create_light_cell_side{"script_create_light_cell_side"};
pieces::OtherScript script_check_collision_with_trans_objects{"script_check_collision_with_trans_objects"};
pieces::OtherScript script_create_points{"script_create_points"};
pieces::OtherScript script_snd_play_impact{"script_snd_play_impact"};
pieces::OtherScript script_part_power_spinner_place{"script_part_power_spinner_place"};
pieces::OtherScript script_part_ball_winner_create_object{"script_part_ball_winner_create_object"};
pieces::OtherScript script_ball_creates_particle{"script_ball_creates_particle"};
pieces::OtherScript script_ball_creates_particle_win{"script_ball_creates_particle_win"};
pieces::OtherScript script_part_powerball_stream_green{"script_part_powerball_stream_green"};
pieces::OtherScript script_part_powerball_stream_red{"script_part_powerball_stream_red"};

// The centre y of the bottom row.
constexpr double kBottomRowY = 1036;
// Speeds in pixels a step at the room speed: the fall's cap, the side step, the winner's run.
constexpr double kFallCap = 18, kSideSpeed = 7, kWinnerSpeed = 28;

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;
using pieces::AtLeast;
using pieces::Delta;
using pieces::RoomSpeed;
using pieces::SetAlarm;

double Speed(ksl::Frame& f) { return f.Get(V::speed).Real(); }
double SelfReal(ksl::Frame& f, I slot) { return ksl::Real(f.Self(slot)); }
bool IsGreen(ksl::Frame& f) { return Holds(f.Self(I::ball_color), TurnColour::Green); }
bool IsRed(ksl::Frame& f) { return Holds(f.Self(I::ball_color), TurnColour::Red); }

void GoTo(ksl::Frame& f, BallState state) {
    Store(f.Self(I::ball_state), state);
    ksl::Set(f.Self(I::ball_change_state), 1);
}

// Standing still on the cell: waits for an alarm of `seconds`.
void StopFor(ksl::Frame& f, int32_t alarm, double seconds) {
    Store(f.Self(I::ball_state), BallState::Stop);
    f.Set(V::speed, 0);
    ksl::Set(f.Self(I::ball_change_state), 1);
    f.Set(V::alarm, RoomSpeed(f) * seconds / Delta(), alarm);
}

// ---- entry actions ----

void EnterStepSide(ksl::Frame& f) {
    f.Call(Fn::move_towards_point, {SelfReal(f, I::target_x), f.Get(V::y), kSideSpeed * Delta()});
    // The ball has not moved yet: the arrow below is the one it stood on, which lights and turns.
    const double x = f.Get(V::x).Real(), below = SelfReal(f, I::next_row_y);
    if (ksl::PlaceMeeting(f, x, below, ksl::obj_arrow)) {
        CInstance* arrow = pieces::InstancePlace(f, x, below, ksl::obj_arrow);
        if (arrow != nullptr) {
            ksl::Set(ksl::Var(arrow, I::arrow_box_lighten), 1);
            SetAlarm(arrow, 0, RoomSpeed(f) / 6 / Delta());
        }
    }
    if (ksl::PlaceMeeting(f, x, below, ksl::obj_arrow_black)) {
        CInstance* arrow = pieces::InstancePlace(f, x, below, ksl::obj_arrow_black);
        if (arrow != nullptr) {
            ksl::Set(ksl::Var(arrow, I::arrow_box_lighten), 1);
            SetAlarm(arrow, 0, RoomSpeed(f) / 3 / Delta());
        }
    }
}

// The ball has come to rest: the move scores 5 x (row + 1), and 25 more of power while in play.
void EnterEndMove(ksl::Frame& f) {
    f.Set(V::speed, 0);
    f.Set(V::y, SelfReal(f, I::ball_row_y));
    ksl::Set(f.Global(G::ball_in_game), 0);
    pieces::PlayEffect(f, ksl::snd_ball_stop, true);
    const double points = 5 * (SelfReal(f, I::ball_row) + 1);
    const bool green = IsGreen(f);
    if (green || IsRed(f)) {
        ksl::Set(f.Global(green ? G::green_arrow_lights_mode : G::red_arrow_lights_mode), 0);
        TypedValue& score = f.Global(green ? G::score_green : G::score_red);
        ksl::Set(score, ksl::Real(score) + points);
        ksl::Create(f.Get(V::x).Real(), f.Get(V::y).Real(),
                    green ? ksl::obj_endmove_flash_green : ksl::obj_endmove_flash_red);
        if (Holds(f.Global(G::game_status), MatchState::Play)) {
            TypedValue& power = f.Global(green ? G::wins_green : G::wins_red);
            ksl::Set(power, ksl::Real(power) + 25 + points);
            pieces::RecalculatePowerBars(f, green);
        }
    }
    f.Call(script_create_points(), {f.Get(V::x), f.Get(V::y), points, 1});
    if (pieces::ReportEndOfMove(f)) ksl::Set(f.Self(I::ball_end_turn_switch), 1);
}

void Enter(ksl::Frame& f) {
    const TypedValue& state = f.Self(I::ball_state);
    if (Holds(state, BallState::Down)) {
        f.Set(V::direction, 270);
        f.Set(V::speed, 0);
        ksl::Set(f.Self(I::prev_speed), 0);
        ksl::Set(f.Self(I::increase_speed), 0);
    } else if (Holds(state, BallState::Stop)) {
        f.Set(V::speed, 0);
        f.Set(V::y, SelfReal(f, I::ball_row_y));
    } else if (Holds(state, BallState::StepSide)) {
        EnterStepSide(f);
    } else if (Holds(state, BallState::EndMove)) {
        EnterEndMove(f);
    } else if (Holds(state, BallState::BallWins)) {
        f.Set(V::speed, kWinnerSpeed * Delta());
        ksl::Set(f.Self(I::ball_powerbonus), 0);
    }
}

// ---- the fall ----

// Falling into an open teleport: the ball stops on its centre and starts to shrink.
void TeleportEntry(ksl::Frame& f) {
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    CInstance* teleport = pieces::InstancePlace(f, x, y, ksl::obj_teleport);
    if (teleport == nullptr || !ksl::Equal(ksl::Var(teleport, I::teleport_enabled), 1)) return;
    const double cx = ksl::X(teleport) + 28, cy = ksl::Y(teleport) + 28;
    if (!pieces::AtMost(ksl::PointDistance(f, x, y, cx, cy), Speed(f))) return;
    f.Set(V::speed, 0);
    f.Set(V::y, cy);
    ksl::Set(f.Self(I::ball_teleport_counter), 0);
    GoTo(f, BallState::TeleportBegin);
}

// The bottom row: the winner stops there, half a second before its points.
void ReachBottom(ksl::Frame& f) {
    pieces::PlayEffect(f, ksl::snd_ball_wins, true);
    ksl::Set(f.Self(I::ball_wins), 1);
    ksl::Set(f.Self(I::active_ball_image_alpha), f.Get(V::image_alpha));
    f.Set(V::speed, 0);
    GoTo(f, BallState::Stop);
    if (IsGreen(f)) {
        f.Set(V::direction, 0);
        ksl::Set(f.Global(G::green_arrow_lights_mode), 2);
    } else if (IsRed(f)) {
        f.Set(V::direction, 180);
        ksl::Set(f.Global(G::red_arrow_lights_mode), 2);
    }
    f.Set(V::alarm, RoomSpeed(f) * 0.5 / Delta(), 1);
    f.Call(script_part_ball_winner_create_object(), {f.Get(V::x), SelfReal(f, I::ball_row_y)});
}

// A power hit: the piece below goes, and the ball falls on 0.7 seconds later.
void PowerHit(ksl::Frame& f) {
    f.Call(script_part_power_spinner_place(), {f.Get(V::x), SelfReal(f, I::next_row_y)});
    StopFor(f, 4, 0.7);
}

// What lies in the cell below, met when the ball is about to reach the centre of its own row.
void CellBelow(ksl::Frame& f) {
    const double x = f.Get(V::x).Real(), below = SelfReal(f, I::next_row_y);
    const bool arriving = AtLeast(f.Get(V::y).Real() + Speed(f), SelfReal(f, I::ball_row_y));
    const bool powered = ksl::Equal(f.Self(I::ball_powerbonus), 1);
    const double halfSecond = RoomSpeed(f) * 0.5 / Delta();
    if (ksl::PlaceMeeting(f, x, below, ksl::obj_arrow)) {
        if (!arriving) return;
        CInstance* arrow = pieces::InstancePlace(f, x, below, ksl::obj_arrow);
        if (!powered) {
            if (arrow != nullptr) ksl::Set(f.Self(I::ball_side_direction), ksl::Var(arrow, I::arrow_direction));
            StopFor(f, 0, 1.0 / 6);
            return;
        }
        f.Call(script_snd_play_impact());
        if (arrow != nullptr) {
            ksl::Create(ksl::X(arrow), ksl::Y(arrow), ksl::obj_grill_cell);
            SetAlarm(arrow, 3, halfSecond);
        }
        PowerHit(f);
    } else if (ksl::PlaceMeeting(f, x, below, ksl::obj_arrow_black)) {
        if (!arriving) return;
        CInstance* arrow = pieces::InstancePlace(f, x, below, ksl::obj_arrow_black);
        if (!powered) {
            if (arrow != nullptr) ksl::Set(f.Self(I::ball_side_direction), ksl::Var(arrow, I::arrow_direction));
            StopFor(f, 0, 1.0 / 6);
            return;
        }
        f.Call(script_snd_play_impact());
        if (arrow != nullptr) {
            ksl::Set(ksl::Var(arrow, I::destroy_shake), 1);
            ksl::Set(ksl::Var(arrow, I::explode_sound), 0);
            SetAlarm(arrow, 0, halfSecond);
        }
        PowerHit(f);
    } else if (ksl::PlaceMeeting(f, x, below, ksl::obj_block)) {
        if (!arriving) return;
        if (!powered) {
            f.Set(V::speed, 0);
            GoTo(f, BallState::EndMove);
            return;
        }
        f.Call(script_snd_play_impact());
        SetAlarm(pieces::InstancePlace(f, x, below, ksl::obj_block), 0, halfSecond);
        PowerHit(f);
    } else if (ksl::PlaceMeeting(f, x, below, ksl::obj_ball_main)) {
        if (!arriving) return;
        ksl::Set(f.Self(I::ball_powerbonus), 0);  // power still carried is lost on a ball
        GoTo(f, BallState::EndMove);
        f.Set(V::speed, 0);
    }
}

void Fall(ksl::Frame& f) {
    const double delta = Delta();
    if (pieces::Below(Speed(f), kFallCap * delta)) {
        TypedValue& increase = f.Self(I::increase_speed);
        ksl::Set(increase, ksl::Real(increase) + 0.5);
        const double speed = (ksl::Real(increase) + SelfReal(f, I::prev_speed)) * 0.5 * delta;
        f.Set(V::speed, speed);
        ksl::Set(f.Self(I::prev_speed), speed);
    }
    f.Call(script_create_light_cell_down());
    f.Call(script_check_collision_with_trans_objects());
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    if (ksl::PlaceMeeting(f, x, y, ksl::obj_teleport)) {
        TeleportEntry(f);
    } else if (pieces::Above(SelfReal(f, I::next_row_y), kBottomRowY) &&
               AtLeast(y + Speed(f), SelfReal(f, I::ball_row_y))) {
        ReachBottom(f);
    } else {
        CellBelow(f);
    }
}

// ---- the side step and the winner's run ----

void StepSide(ksl::Frame& f) {
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real(), target = SelfReal(f, I::target_x);
    if (!pieces::Below(ksl::PointDistance(f, x, y, target, y), Speed(f))) return;
    f.Set(V::speed, 0);
    f.Set(V::x, target);
    if (ksl::PlaceMeeting(f, target, y, ksl::obj_teleport)) {
        GoTo(f, BallState::Down);  // the fall's teleport entry takes the ball in
    } else if (ksl::PlaceMeeting(f, target, SelfReal(f, I::next_row_y), ksl::obj_ball_main)) {
        // On top of a resting ball: take what lies here, and roll on in the same direction.
        Store(f.Self(I::ball_state), BallState::Stop);
        f.Call(script_check_collision_with_trans_objects());
        ksl::Set(f.Self(I::ball_change_state), 1);
        f.Set(V::alarm, RoomSpeed(f) * 0.5 / Delta(), 0);
    } else {
        GoTo(f, BallState::Down);
    }
    f.Call(script_create_light_cell_side());
}

void RunOff(ksl::Frame& f) {
    f.Call(script_create_light_cell_side());
    const double x = f.Get(V::x).Real();
    const bool gone = IsGreen(f) ? AtLeast(x + 28, ksl::Real(f.Global(G::tiles_end_x)))
                                 : pieces::AtMost(x - 28, ksl::Real(f.Global(G::tiles_start_x)));
    if (!gone) return;
    pieces::ReportEndOfMove(f);
    f.Call(script_ball_creates_particle_win());
    pieces::PlayEffect(f, ksl::snd_ball_to_bonus_pop, false);
    ksl::Destroy(f.self);
}

// ---- the teleport passage ----

// The exit: any teleport but the one the ball stands in, each with equal chance.
CInstance* DrawExit(ksl::Frame& f) {
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    const int32_t count = ksl::InstanceNumber(f, ksl::obj_teleport);
    // Drawing again until another teleport comes up needs one to exist: without it the ball comes
    // out where it went in.
    bool another = false;
    for (int32_t n = 0; n < count && !another; ++n) {
        CInstance* teleport = ksl::InstanceById(ksl::InstanceFind(f, ksl::obj_teleport, n));
        another = teleport != nullptr &&
                  pieces::Above(ksl::PointDistance(f, ksl::X(teleport) + 28, ksl::Y(teleport) + 28, x, y), 10);
    }
    if (!another) return nullptr;
    for (;;) {
        CInstance* teleport = ksl::InstanceById(ksl::InstanceFind(f, ksl::obj_teleport, ksl::IRandom(count - 1)));
        if (teleport == nullptr) continue;
        ksl::Set(f.Self(I::random_id), teleport->id);
        ksl::Set(f.Self(I::tel_y), ksl::Y(teleport) + 28);
        if (pieces::Above(ksl::PointDistance(f, ksl::X(teleport) + 28, ksl::Y(teleport) + 28, x, y), 10))
            return teleport;
    }
}

void TeleportBegin(ksl::Frame& f) {
    pieces::PlayEffect(f, ksl::snd_teleport, true);
    const double step = 0.05 * Delta();
    if (ksl::Greater(f.Get(V::image_xscale).v, 0.05)) {
        f.Set(V::image_xscale, f.Get(V::image_xscale).Real() - step);
        f.Set(V::image_yscale, f.Get(V::image_yscale).Real() - step);
        return;
    }
    if (CInstance* exit = DrawExit(f)) {
        f.Set(V::x, ksl::X(exit) + 28);
        f.Set(V::y, SelfReal(f, I::tel_y));
    }
    Store(f.Self(I::ball_state), BallState::Teleport);
    TypedValue& counter = f.Self(I::ball_teleport_counter);
    ksl::Set(counter, ksl::Real(counter) + 1);
}

void TeleportExit(ksl::Frame& f) {
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    // The exit stays closed while the ball is in it, so that the ball can fall out of it.
    if (CInstance* exit = pieces::InstancePlace(f, x, y, ksl::obj_teleport))
        ksl::Set(ksl::Var(exit, I::teleport_enabled), 0);
    if (ksl::Less(f.Get(V::image_xscale).v, 1)) {
        const double step = 0.05 * Delta();
        f.Set(V::image_xscale, f.Get(V::image_xscale).Real() + step);
        f.Set(V::image_yscale, f.Get(V::image_yscale).Real() + step);
        return;
    }
    f.Set(V::image_xscale, 1);
    f.Set(V::image_yscale, 1);
    if (!pieces::Below(SelfReal(f, I::ball_teleport_counter), ksl::Real(f.Global(G::num_teleport_destroys_ball)))) {
        Store(f.Self(I::ball_state), BallState::TeleportBallDestroy);
        return;
    }
    bool blocked = false;
    for (int32_t object : {ksl::obj_ball_main, ksl::obj_block, ksl::obj_arrow})
        if (!blocked && ksl::PlaceMeeting(f, x, y + 29, object)) blocked = true;
    if (blocked) {
        GoTo(f, BallState::TeleportBegin);  // through again, from the exit
    } else {
        GoTo(f, BallState::Down);
        ksl::Set(f.Self(I::prev_row), -1);  // the fall lights the exit's row at once
    }
}

void TeleportDestroy(ksl::Frame& f) {
    f.Call(script_ball_creates_particle());
    pieces::ReportEndOfMove(f);
    pieces::PlayEffect(f, ksl::snd_ball_to_bonus_pop, false);
    ksl::Destroy(f.self);
}

void PerStep(ksl::Frame& f) {
    const TypedValue& state = f.Self(I::ball_state);
    if (Holds(state, BallState::Down)) Fall(f);
    else if (Holds(state, BallState::StepSide)) StepSide(f);
    else if (Holds(state, BallState::BallWins)) RunOff(f);
    else if (Holds(state, BallState::TeleportBegin)) TeleportBegin(f);
    else if (Holds(state, BallState::Teleport)) TeleportExit(f);
    else if (Holds(state, BallState::TeleportBallDestroy)) TeleportDestroy(f);
}

void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    if (ksl::Equal(f.Self(I::ball_activated), 1)) {
        // A new ball, or a resting one the match makes fall again: the fall starts in this step.
        f.Set(V::depth, -20000);
        GoTo(f, BallState::Down);
        ksl::Set(f.Self(I::ball_in_game), 1);
        ksl::Set(f.Global(G::ball_in_game), 1);
        ksl::Set(f.Self(I::ball_activated), 0);
        ksl::Set(f.Self(I::ball_end_turn_switch), 0);
        ksl::Set(f.Self(I::prev_row), f.Call(script_check_row).Real() - 1);
        ksl::Set(f.Self(I::prev_column), f.Call(script_check_column));
    }
    f.Line(2);
    if (ksl::Equal(f.Self(I::ball_end_turn_switch), 1)) {
        // Resting: the highlight fades by a fixed amount a step.
        TypedValue& highlight = f.Self(I::active_ball_image_alpha);
        if (ksl::Greater(highlight, 0)) ksl::Set(highlight, ksl::Real(highlight) - 0.01);
    } else {
        f.Line(3);
        const double row = f.Call(script_check_row).Real();
        ksl::Set(f.Self(I::ball_row), row);
        ksl::Set(f.Self(I::ball_column), f.Call(script_check_column));
        ksl::Set(f.Self(I::ball_row_y), f.Call(script_get_row_y, {row}));
        ksl::Set(f.Self(I::next_row_y), f.Call(script_get_row_y, {row + 1}));
        TypedValue& highlight = f.Self(I::active_ball_image_alpha);
        if (ksl::Less(highlight, 1)) ksl::Set(highlight, ksl::Real(highlight) + 0.1);
        ksl::Set(f.Global(G::ball_x), f.Get(V::x));
        ksl::Set(f.Global(G::ball_y), f.Get(V::y));
        f.Line(4);
        if (ksl::Equal(f.Self(I::ball_change_state), 1)) {
            Enter(f);
            ksl::Set(f.Self(I::ball_change_state), 0);
        }
        f.Line(5);
        PerStep(f);
    }
    f.Line(6);
    const bool green = IsGreen(f);
    if (ksl::Equal(f.Self(I::ball_powerbonus), 1))
        f.Call(green ? script_part_powerball_stream_green() : script_part_powerball_stream_red(), {5});
    else if (ksl::Equal(f.Self(I::ball_wins), 1))
        f.Call(green ? script_part_powerball_stream_green() : script_part_powerball_stream_red(), {6});
}

}  // namespace

std::span<const Binding> BallStepBindings() {
    static const Binding bindings[] = {Handler(kStep, Step)};
    return bindings;
}

}  // namespace game
