// obj_player_parent and its children obj_player_green and obj_player_red: the figure of each side on
// the strip above the creator row. On its side's turn the figure runs after the keyboard cursor,
// then to the chosen creator, and pushes it; the third push frame hands the move to the match
// ("SELECTING_BALL_END"). Its picture: a body with six running and four pushing frames, an idle sway
// while it stands, a head that watches the falling ball or bobs as it runs, and the dust and power
// streams it raises. Figures move only sideways, by the runner's speed and direction.
#include <cmath>

#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/players/Players_Code.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_player_parent_Create_0"};
constinit ksl::Code kAlarm1{"ksl_Object_obj_player_parent_Alarm_1"};
constinit ksl::Code kStep{"ksl_Object_obj_player_parent_Step_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_player_parent_Draw_0"};
constinit ksl::Code kGreenCreate{"ksl_Object_obj_player_green_Create_0"};
constinit ksl::Code kRedCreate{"ksl_Object_obj_player_red_Create_0"};
constinit ksl::Code kWalkAfterKb{"ksl_Script_script_selector_walk_after_kb"};
constinit ksl::Code kGoToBase{"ksl_Script_script_player_go_to_base"};
constinit ksl::Code kShowGreen{"ksl_Script_script_show_green_player"};
constinit ksl::Code kShowRed{"ksl_Script_script_show_red_player"};
constinit ksl::Code kShowBoth{"ksl_Script_script_show_both_players"};
constinit ksl::Code kShowNone{"ksl_Script_script_show_none_players"};
constinit ksl::Code kSwap{"ksl_Script_script_selector_swap_sprites"};
constinit ksl::Code kHead{"ksl_Script_script_player_smooth_head_movement"};
constinit ksl::Code kHead2{"ksl_Script_script_player_smooth_head_movement2"};
constinit ksl::Code kPowerStream{"ksl_Script_script_player_stream_powerball_particles"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

// Reads the slot as a number, so callers can do plain arithmetic. The result is a copy; a change
// has to be written back with Set or Add.
double Global(ksl::Frame& f, G slot) { return ksl::Real(f.Global(slot)); }
double Own(ksl::Frame& f, I slot) { return ksl::Real(f.Self(slot)); }
void Add(TypedValue& slot, double amount) { ksl::Set(slot, ksl::Real(slot) + amount); }

// Counted from 0 here, while the animation counts its frames from 1. The first five are the
// running pictures, the sixth to the ninth the pushing ones, and the ninth is also the standing
// picture.
constexpr I kBodyFrames[] = {I::var_player_spr_01, I::var_player_spr_02, I::var_player_spr_03,
                             I::var_player_spr_04, I::var_player_spr_05, I::var_player_spr_06,
                             I::var_player_spr_07, I::var_player_spr_08, I::var_player_spr_09};

// The walk to a creator and the keyboard walk brake above this speed near the target.
constexpr double kBrakeSpeed = 7;
// Speed is compared with this before a step is added, so the last step may end a little above it.
constexpr double kTopSpeed = 17;

// The side's sprites: nine body frames and the head, in asset order.
void TakeSprites(ksl::Frame& f, int32_t firstFrame) {
    // Relies on ten consecutive asset numbers: body frame i is firstFrame + i and the head is
    // firstFrame + 9. Inserting a sprite between them would shift the pictures.
    for (int i = 0; i < 9; ++i) ksl::Set(f.Self(kBodyFrames[i]), firstFrame + i);
    ksl::Set(f.Self(I::var_player_spr_head), firstFrame + 9);
}

// Expects player_color to be set already, because the starting x, the sprites and the base
// position are chosen by it. It ends by starting the animation, which from then on keeps itself
// going through alarm 1.
void ParentCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::powerbonus_particles_emitting), 0);
    ksl::Set(f.Self(I::current_sprite), 1);
    ksl::Set(f.Self(I::current_direction), "");
    Store(f.Self(I::sprite_mode), FigureMode::Stand);
    ksl::Set(f.Self(I::prev_sprite_mode), "");
    f.Line(2);
    // In Sway, 0 turns the body towards positive angles, 1 towards negative ones, and 2 is a
    // pause.
    ksl::Set(f.Self(I::stand_mode), ksl::Choose({0, 1, 2}));
    // The pause is counted in steps and only its random part scales with delta: a draw of 12 gives
    // 22 steps at delta 1 and 34 at delta 2.
    ksl::Set(f.Self(I::stand_delay), 10 + ksl::IRandom(20) * Global(f, G::delta));
    ksl::Set(f.Self(I::stand_delay_counter), 0);
    // This is the highest turning rate of the sway, not an angle to reach. At delta 1 the rate
    // climbs by 0.005 a step, so it takes about eight steps from 0 to 0.04, and 3 degrees at full
    // rate take about 75 steps.
    ksl::Set(f.Self(I::stand_turn_angle), 0.04);
    ksl::Set(f.Self(I::stand_instant_turn_angle), 0);
    ksl::Set(f.Self(I::stand_turn_angle_increase), 0.005);
    ksl::Set(f.Self(I::stand_stopping_switch), 0);
    ksl::Set(f.Self(I::stand_max_angle), 3);
    ksl::Set(f.Self(I::body_image_angle), 0);
    f.Line(3);
    for (I slot : {I::head_move_angle, I::speed_decay, I::increase_speed, I::prev_speed, I::ball_push_allowed})
        ksl::Set(f.Self(slot), 0);
    // The head has its own y so that the first push frame can lower it without moving the body.
    ksl::Set(f.Self(I::head_y), f.Get(V::y));
    for (I slot : {I::head_direction, I::head_direction_calc, I::var_player_return_to_base}) ksl::Set(f.Self(slot), 0);
    // An active figure fades in and comes to the front; Step does both from this flag.
    ksl::Set(f.Self(I::var_player_active), 1);
    f.Line(4);
    // The green side's position is held in the slots named blue. The start position is copied into
    // the instance, where Step reads it when the figure is sent back to its base.
    const TypedValue& side = f.Self(I::player_color);
    if (Holds(side, TurnColour::Green)) {
        f.Set(V::x, Global(f, G::selector_x_blue));
        TakeSprites(f, ksl::spr_player_green_01);
        ksl::Set(f.Self(I::var_selector_x_start_pos), f.Global(G::selector_x_blue_start_pos));
    } else if (Holds(side, TurnColour::Red)) {
        f.Set(V::x, Global(f, G::selector_x_red));
        TakeSprites(f, ksl::spr_player_red_01);
        ksl::Set(f.Self(I::var_selector_x_start_pos), f.Global(G::selector_x_red_start_pos));
    }
    f.Line(5);
    // Has to come after the sprites are taken: this call copies one of them into var_spr_player,
    // which Draw shows, and arms alarm 1 for the next frame.
    f.Call(script_selector_swap_sprites);
}

template <bool Green>
void SideCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(Green ? kGreenCreate : kRedCreate, self, other);
    f.Line(1);
    // Must come before the inherited Create, which chooses the position and the sprites by this
    // colour.
    Store(f.Self(I::player_color), Green ? TurnColour::Green : TurnColour::Red);
    f.Line(2);
    ParentCreate(self, other);  // the inherited Create
}

// The animation clock. The call shows the next frame and arms this same alarm again, so the loop
// runs without help from Step.
void Alarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm1, self, other);
    f.Line(1);
    f.Call(script_selector_swap_sprites);
}

// Switches the animation to a mode (restarting its frames) unless it runs it already.
void EnterMode(ksl::Frame& f, FigureMode mode) {
    // Callers ask for their mode on each step. Without this test the swap would run each time,
    // advancing a frame per step and resetting the alarm, whatever the animation delay says.
    if (Holds(f.Self(I::sprite_mode), mode)) return;
    // The mode is stored first because the swap compares it with prev_sprite_mode to restart at
    // frame 1. The direct call shows the new picture at once instead of at the next alarm.
    Store(f.Self(I::sprite_mode), mode);
    f.Call(script_selector_swap_sprites);
}

// One step of the walking speed law: builds up from the accumulated term and the previous speed.
void Accelerate(ksl::Frame& f, double delta) {
    // The caller must have put the current speed in prev_speed and 3% of it in speed_decay. From
    // rest at delta 1 the term becomes 0.7 and the speed 0.35; on the next step the term is 1.3895
    // and the speed about 0.87. At speed 17 the term still grows by 0.19 a step.
    Add(f.Self(I::increase_speed), 0.7 - Own(f, I::speed_decay));
    f.Set(V::speed, (Own(f, I::increase_speed) + Own(f, I::prev_speed)) * 0.5 * delta);
}

// Facing the walking direction: 180 and -90 to the left, 0 and 90 to the right.
void Face(ksl::Frame& f, bool left) {
    // The angle turns the picture while direction steers the movement, so both have to change
    // together. current_direction is what the cursor walk compares to notice a reversal.
    f.Set(V::direction, left ? 180 : 0);
    ksl::Set(f.Self(I::current_direction), left ? "LEFT" : "RIGHT");
    f.Set(V::image_angle, left ? -90 : 90);
}

// Arrived at the chosen creator: the push; its third frame hands the move to the match.
void Push(ksl::Frame& f) {
    f.Line(20);
    // Runs again on the steps after arrival: x is on the target and the speed is 0, so the
    // distance test in WalkToCreator still holds. EnterMode restarts the push only on the first of
    // them.
    EnterMode(f, FigureMode::Push);
    ksl::Set(f.Global(G::chosen_selector_show), 0);
    ksl::Set(f.Global(G::kb_selector_active), 0);
    // Only 2 is moved on to 3, so the repeated push steps leave the value alone afterwards.
    if (ksl::Equal(f.Global(G::snd_walking_play), 2)) ksl::Set(f.Global(G::snd_walking_play), 3);
    f.Line(21);
    // The figure is at most one step away, so it is put exactly on the target. With x 498, target
    // 505 and speed 9, another step would have carried it past, to 507.
    f.Set(V::x, Global(f, G::chosen_ball_x));
    ksl::Set(f.Self(I::current_direction), "DOWN");
    f.Set(V::speed, 0);
    ksl::Set(f.Self(I::prev_speed), 0);
    ksl::Set(f.Self(I::increase_speed), 0);
    f.Set(V::image_angle, 0);
    ksl::Set(f.Self(I::body_image_angle), 0);
    f.Line(22);
    // The third push frame opens this gate in the sprite swap, and it is closed here so that one
    // push hands over one move. Clearing selector_active stops Step from coming back, which lets
    // the fourth frame return the figure to standing without the push starting over.
    if (ksl::Equal(f.Self(I::ball_push_allowed), 1)) {
        Store(f.Global(G::game_status), MatchState::SelectingBallEnd);
        ksl::Set(f.Global(G::selector_active), 0);
        ksl::Set(f.Self(I::ball_push_allowed), 0);
    }
    f.Line(23);
    const TypedValue& turn = f.Global(G::current_turn);
    // Remembers where the side's figure stopped; Create reads the same slots as the starting x.
    // Green again uses the slot named blue.
    if (Holds(turn, TurnColour::Green)) ksl::Set(f.Global(G::selector_x_blue), f.Get(V::x));
    else if (Holds(turn, TurnColour::Red)) ksl::Set(f.Global(G::selector_x_red), f.Get(V::x));
}

// The walk to the chosen creator and, on arrival, the push.
void WalkToCreator(ksl::Frame& f) {
    f.Line(10);
    ksl::Set(f.Global(G::kb_selector_show), 0);
    ksl::Set(f.Global(G::kb_selector_active), 0);
    ksl::Set(f.Global(G::touch_show), 0);
    const double x = ksl::X(f.self), target = Global(f, G::chosen_ball_x), tile = Global(f, G::ball_tile_size);
    const double distance = std::fabs(x - target);
    const double speed = f.Get(V::speed).Real(), delta = Global(f, G::delta);
    // Speed is the distance covered in one step, so a gap no larger than it counts as arrival. The
    // test comes before any movement is set up, since a later one could let the figure run past
    // the creator.
    if (cmp::Le(distance, speed)) return Push(f);

    f.Line(11);
    EnterMode(f, FigureMode::Run);
    const TypedValue& player = f.Global(G::current_player);
    // A human's choice is marked as soon as the walk starts, the computer's only within ten tiles
    // of the creator.
    if (Holds(player, Player::Human)) {
        ksl::Set(f.Global(G::chosen_selector_show), 1);
    } else if (Holds(player, Player::Cpu) && cmp::Lt(distance, 10 * tile)) {
        // The computer's creator lights up only once the figure is near it.
        if (CInstance* creator = ksl::InstanceById(Global(f, G::cpu_selected)))
            ksl::Set(ksl::Var(creator, I::creator_sprite), ksl::Var(creator, I::creator_active_sprite));
        // Shown even when the lookup above finds no instance; only the sprite change depends on
        // it.
        ksl::Set(f.Global(G::chosen_selector_show), 1);
    }
    f.Line(12);
    if (ksl::Equal(f.Global(G::sound_fx), 1) && ksl::Equal(f.Global(G::snd_walking_play), 0))
        ksl::Set(f.Global(G::snd_walking_play), 1);
    // Both values are taken before this step changes the speed, as Accelerate expects. At speed 10
    // the decay is 0.3, so the build-up grows by 0.4 instead of 0.7.
    ksl::Set(f.Self(I::speed_decay), speed * 0.03);
    ksl::Set(f.Self(I::prev_speed), speed);
    f.Line(13);
    const bool left = cmp::Gt(x, target);
    Face(f, left);
    // Walking left the caps follow the frame factor; walking right they do not.
    const double cap = left ? kTopSpeed * delta : kTopSpeed;
    // Further than three tiles away the figure speeds up to the cap. Nearer, it loses 5% a step
    // while above 7, then may speed up again, so it arrives briskly rather than creeping. Braking
    // from 17 takes 18 steps to get below 7.
    if (cmp::Gt(distance, 3 * tile)) {
        if (cmp::Lt(speed, cap)) Accelerate(f, delta);
    } else if (cmp::Gt(speed, kBrakeSpeed)) {
        // Braking does not touch increase_speed, so a later Accelerate still averages in the
        // build-up from before.
        f.Set(V::speed, speed * 0.95);
    } else if (cmp::Lt(speed, cap)) {
        Accelerate(f, delta);
    }
}

// Running after the keyboard cursor while no creator is chosen.
void FollowCursor(ksl::Frame& f) {
    f.Line(30);
    const double x = ksl::X(f.self), cursor = Global(f, G::kb_selector_x);
    // The figure stands only once x matches the cursor. The walk below puts x exactly on the
    // target at arrival, so the next step comes into the other branch.
    if (!cmp::Eq(cursor, x)) {
        ksl::Set(f.Global(G::kb_selector_show), 1);
        EnterMode(f, FigureMode::Run);
    } else {
        ksl::Set(f.Global(G::kb_selector_show), 0);
        // The reset belongs to the moment of stopping. Without this test the body angle would go
        // back to 0 on each step and the idle sway would never build up.
        if (!Holds(f.Self(I::sprite_mode), FigureMode::Stand)) {
            EnterMode(f, FigureMode::Stand);
            ksl::Set(f.Self(I::current_direction), "DOWN");
            f.Set(V::image_angle, 0);
            ksl::Set(f.Self(I::body_image_angle), 0);
        }
    }
    f.Line(31);
    // Called when the figure is already on the cursor too: the distance is then 0, and the arrival
    // branch keeps the speed at 0.
    f.Call(script_selector_walk_after_kb, {x, cursor});
}

// The sway of a standing body: speeds up to one side, slows down at the limit, turns or pauses.
void Sway(ksl::Frame& f) {
    f.Line(40);
    // A random early stop, so the swings differ in length. The draw is made during a pause as
    // well.
    if (cmp::Eq(ksl::IRandom(50), 1)) ksl::Set(f.Self(I::stand_stopping_switch), 1);
    const double delta = Global(f, G::delta), increase = Own(f, I::stand_turn_angle_increase);
    const double mode = Own(f, I::stand_mode);
    if (cmp::Eq(mode, 0) || cmp::Eq(mode, 1)) {
        const bool positive = cmp::Eq(mode, 0);
        TypedValue& rate = f.Self(I::stand_instant_turn_angle);
        if (ksl::Equal(f.Self(I::stand_stopping_switch), 0)) {
            // The rate is a size without a sign; the mode supplies the direction when it is added
            // to the body angle below.
            if (cmp::Lt(ksl::Real(rate), Own(f, I::stand_turn_angle))) Add(rate, increase * delta);
            const double body = Own(f, I::body_image_angle), limit = Own(f, I::stand_max_angle);
            // The limit starts the slowing down and is not a hard stop. At delta 1 a rate of 0.04
            // still adds 0.035, 0.03 and so on down to 0, about 0.14 degrees beyond it.
            if (positive ? cmp::Ge(body, limit) : cmp::Le(body, -limit)) ksl::Set(f.Self(I::stand_stopping_switch), 1);
        } else {
            Add(rate, -increase * delta);
            if (cmp::Le(ksl::Real(rate), 0)) {
                // The mode just finished is left out of the choice, so a swing is followed by the
                // opposite swing or a pause.
                ksl::Set(f.Self(I::stand_mode), positive ? ksl::Choose({1, 2}) : ksl::Choose({0, 2}));
                ksl::Set(f.Self(I::stand_stopping_switch), 0);
            }
        }
        Add(f.Self(I::body_image_angle), (positive ? 1 : -1) * ksl::Real(rate) * delta);
        return;
    }
    TypedValue& counter = f.Self(I::stand_delay_counter);
    // Counts steps, not time: it grows by 1 whatever delta is.
    Add(counter, 1);
    if (cmp::Ge(ksl::Real(counter), Own(f, I::stand_delay))) {
        ksl::Set(f.Self(I::stand_mode), ksl::Choose({0, 1}));
        ksl::Set(counter, 0);
        ksl::Set(f.Self(I::stand_delay), 10 + ksl::IRandom(20) * delta);
        // The random draw at the top may have set the switch during the pause. Left at 1, it would
        // make the new swing begin by slowing from a rate of 0 and end at once.
        ksl::Set(f.Self(I::stand_stopping_switch), 0);
        ksl::Set(f.Self(I::stand_instant_turn_angle), 0);
    }
}

// The head: it watches a falling ball, bobs while running fast, faces down when pushing, and
// otherwise turns back to the body's angle.
void Head(ksl::Frame& f) {
    f.Line(50);
    const double delta = Global(f, G::delta), imageAngle = f.Get(V::image_angle).Real();
    // Watching the ball comes before the running and pushing cases, so during a fall the head
    // follows the ball whatever the body does.
    if (ksl::Equal(f.Global(G::ball_in_game), 1)) {
        const double toBall = f.Call(Fn::point_direction, {ksl::X(f.self), ksl::Y(f.self), ksl::Value::Of(f.Global(G::ball_x)),
                                                           ksl::Value::Of(f.Global(G::ball_y))})
                                  .Real();
        // point_direction gives 270 for straight down, which is angle 0 for the head. A ball down
        // to the left at 225 gives -45, one down to the right at 315 gives 45.
        ksl::Set(f.Self(I::head_direction_calc), toBall - 270);
        f.Call(script_player_smooth_head_movement);
        return;
    }
    const double speed = f.Get(V::speed).Real();
    if (Holds(f.Self(I::sprite_mode), FigureMode::Run) && cmp::Gt(speed, kBrakeSpeed * delta)) {
        f.Line(51);
        // This still compares with the target of the previous step, as the new one is set below. A
        // head at 0 with an old target of 90 is 90 degrees off, so it jumps to the body's angle
        // instead of sweeping there in small steps.
        if (cmp::Gt(std::fabs(Own(f, I::head_direction_calc) - Own(f, I::head_direction)), 10))
            ksl::Set(f.Self(I::head_direction), imageAngle);
        // The bob comes from the current run frame; the swap writes head_move_angle.
        ksl::Set(f.Self(I::head_direction_calc), imageAngle + Own(f, I::head_move_angle));
        f.Call(script_player_smooth_head_movement2);
        // The flag is refreshed earlier in the same step when it is this side's turn. A figure
        // raising the power stream raises no dust.
        if (ksl::Equal(f.Self(I::var_player_active), 1) && ksl::Equal(f.Self(I::powerbonus_particles_emitting), 0)) {
            // The branch needs a speed above 7 * delta, so the amount starts at 0: at delta 1,
            // speed 7.2 rounds to 7 and gives 0, speed 17 gives 10.
            const double dust = f.Call(Fn::round, {speed / delta}).Real() - 7;
            f.Call(ScriptByName("script_part_running_stream"), {dust});
        }
        return;
    }
    if (Holds(f.Self(I::sprite_mode), FigureMode::Push)) {
        ksl::Set(f.Self(I::head_direction), imageAngle);
        return;
    }
    f.Line(52);
    ksl::Set(f.Self(I::head_direction_calc), imageAngle);
    const double head = Own(f, I::head_direction);
    // A head left at 90 or -90 by a run jumps straight to 0 when the body faces down; from other
    // angles, as after watching the ball, it turns back gradually. While the body faces sideways
    // the head simply takes its angle.
    if (cmp::Eq(imageAngle, 0) && !cmp::Eq(head, 90) && !cmp::Eq(head, -90))
        f.Call(script_player_smooth_head_movement);
    else
        ksl::Set(f.Self(I::head_direction), imageAngle);
}

// The order matters: the return to base may change the mode, then the body angle is worked out,
// then the turn's walk sets speed and angle, and the head comes last because it reads the results.
void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    const double alpha = f.Get(V::image_alpha).Real();
    if (ksl::Equal(f.Self(I::var_player_active), 1)) {
        if (cmp::Lt(alpha, 1)) f.Set(V::image_alpha, alpha + 0.1);
        f.Set(V::depth, -70000);
    } else {
        // An inactive figure stays visible as a shadow of about 0.2, and its larger depth puts it
        // behind the active one. From full opacity that takes about eight steps.
        if (cmp::Gt(alpha, 0.2)) f.Set(V::image_alpha, alpha - 0.1);
        f.Set(V::depth, -35000);
    }
    f.Line(2);
    // The script clears this flag itself on arrival; until then it runs on each step.
    if (ksl::Equal(f.Self(I::var_player_return_to_base), 1))
        f.Call(script_player_go_to_base, {ksl::Value::Of(f.Self(I::var_selector_x_start_pos))});
    f.Line(3);
    // Only a standing figure has a body angle of its own. In the other modes the body copies
    // image_angle, so leaving Stand drops the sway.
    if (Holds(f.Self(I::sprite_mode), FigureMode::Stand)) Sway(f);
    else ksl::Set(f.Self(I::body_image_angle), f.Get(V::image_angle));
    f.Line(4);
    const ksl::Value side = ksl::Value::Of(f.Self(I::player_color));
    // Only the figure whose colour has the turn may walk, and only while selector_active is 1;
    // Push clears that to end the walk.
    if (side.IsText() && ksl::Equal(f.Global(G::current_turn), side.Text().c_str()) &&
        ksl::Equal(f.Global(G::selector_active), 1)) {
        // Has to run before Head, which reads the flag set here to decide about the dust.
        f.Call(script_player_stream_powerball_particles);
        // A chosen creator takes precedence over the cursor, so the keyboard cannot pull the
        // figure away once the choice is made.
        if (ksl::Equal(f.Global(G::chosen_ball), 1)) WalkToCreator(f);
        else if (ksl::Equal(f.Global(G::kb_selector_active), 1)) FollowCursor(f);
        else ksl::Set(f.Global(G::kb_selector_show), 0);
    }
    f.Line(5);
    Head(f);
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    // Body and head share the frame, blend and alpha, so they fade as one figure. The head is
    // drawn second to lie over the body, with its own y and angle.
    const ksl::Value frame = f.Get(V::image_index), blend = f.Get(V::image_blend), alpha = f.Get(V::image_alpha);
    f.Call(Fn::draw_sprite_ext, {ksl::Value::Of(f.Self(I::var_spr_player)), frame, ksl::X(self), ksl::Y(self), 0.55,
                                 0.55, ksl::Value::Of(f.Self(I::body_image_angle)), blend, alpha});
    f.Line(2);
    f.Call(Fn::draw_sprite_ext, {ksl::Value::Of(f.Self(I::var_player_spr_head)), frame, ksl::X(self),
                                 ksl::Value::Of(f.Self(I::head_y)), 0.55, 0.55,
                                 ksl::Value::Of(f.Self(I::head_direction)), blend, alpha});
}

// Sets the flags alone; the fading and the depth follow in each figure's own Step.
void ShowPlayers(ksl::Frame& f, double green, double red) {
    ksl::With(f, ksl::obj_player_green, [&] { ksl::Set(f.Self(I::var_player_active), green); });
    ksl::With(f, ksl::obj_player_red, [&] { ksl::Set(f.Self(I::var_player_active), red); });
}

// Turns the head towards head_direction_calc: by the largest step the gap allows (strictly
// above it, or at least it), else straight onto the target.
void TurnHead(ksl::Frame& f, std::initializer_list<double> steps, bool atLeast) {
    const double delta = Global(f, G::delta);
    const double head = Own(f, I::head_direction), target = Own(f, I::head_direction_calc);
    if (cmp::Eq(head, target)) return;
    // The angles are compared as plain numbers without wrapping at 360, so the turn goes from one
    // value to the other and not by the shorter way round.
    const double sign = cmp::Lt(head, target) ? 1 : -1;
    const double gap = sign * (target - head);
    // The steps must be listed from largest to smallest, as the first that fits is taken. With 5
    // and 1 at delta 1, a gap of 7 closes as 5, 1, then the last 1 by landing on the target; with
    // 3, 2, 1 and 0.5 it closes as 3, 3, 1.
    for (double step : steps)
        if (atLeast ? cmp::Ge(gap, step * delta) : cmp::Gt(gap, step * delta)) {
            ksl::Set(f.Self(I::head_direction), head + sign * step * delta);
            return;
        }
    ksl::Set(f.Self(I::head_direction), target);
}

}  // namespace

void script_selector_walk_after_kb(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kWalkAfterKb, self, other);
    f.Line(1);
    // Argument 0 decides the side to walk to, while the distance is measured from the figure's own
    // x. The caller passes that same x, so the two agree.
    const double from = ksl::Argument(argc, args, 0).Real(), target = ksl::Argument(argc, args, 1).Real();
    const double distance = std::fabs(ksl::X(self) - target);
    const double speed = f.Get(V::speed).Real(), delta = Global(f, G::delta), tile = Global(f, G::ball_tile_size);
    ksl::Set(f.Self(I::speed_decay), speed * 0.03);
    ksl::Set(f.Self(I::prev_speed), speed);
    f.Line(2);
    // Also the way out for a figure already on the target, since a distance of 0 passes at speed
    // 0.
    if (cmp::Le(distance, speed)) {
        f.Set(V::speed, 0);
        ksl::Set(f.Self(I::increase_speed), 0);
        f.Set(V::x, target);
        ksl::Set(f.Self(I::current_direction), "");
        if (ksl::Equal(f.Global(G::snd_walking_play), 2)) ksl::Set(f.Global(G::snd_walking_play), 3);
        return;
    }
    f.Line(3);
    if (ksl::Equal(f.Global(G::snd_walking_play), 0)) ksl::Set(f.Global(G::snd_walking_play), 1);
    if (!cmp::Gt(from, target) && !cmp::Lt(from, target)) return;
    const bool left = cmp::Gt(from, target);
    // A reversal or a fresh start begins from rest.
    if (!ksl::Equal(f.Self(I::current_direction), left ? "LEFT" : "RIGHT")) {
        // speed_decay keeps its value from before the stop. Reversing at speed 10 leaves 0.3, so
        // at delta 1 the first step is (0.7 - 0.3) * 0.5 = 0.2, against 0.35 from a true
        // standstill.
        f.Set(V::speed, 0);
        ksl::Set(f.Self(I::prev_speed), 0);
        ksl::Set(f.Self(I::increase_speed), 0);
    }
    Face(f, left);
    f.Line(4);
    // Read again because a reversal has just set it to 0; the earlier value would brake a figure
    // that is starting out.
    const double now = f.Get(V::speed).Real();
    if (cmp::Gt(distance, 3 * tile)) {
        if (cmp::Lt(now, kTopSpeed * delta)) Accelerate(f, delta);
    } else if (cmp::Gt(now, kBrakeSpeed * delta)) {
        f.Set(V::speed, now * 0.95);
    } else if (cmp::Lt(now, kTopSpeed)) {
        Accelerate(f, delta);
    }
}

// Called on each step while the return flag is set. It has a speed law of its own, which uses
// neither delta nor increase_speed.
void script_player_go_to_base(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kGoToBase, self, other);
    f.Line(1);
    const double base = ksl::Argument(argc, args, 0).Real(), x = ksl::X(self);
    const double distance = std::fabs(x - base), speed = f.Get(V::speed).Real();
    const double decay = speed * 0.03;
    f.Line(2);
    if (cmp::Le(distance, speed)) {
        f.Set(V::x, base);
        ksl::Set(f.Self(I::current_direction), "DOWN");
        // The mode is written directly, so the standing picture is set by hand below. The next
        // alarm then sees the changed mode and restarts at frame 1.
        Store(f.Self(I::sprite_mode), FigureMode::Stand);
        f.Set(V::speed, 0);
        f.Set(V::image_angle, 0);
        ksl::Set(f.Self(I::body_image_angle), 0);
        ksl::Set(f.Self(I::var_spr_player), f.Self(I::var_player_spr_09));
        ksl::Set(f.Self(I::var_player_return_to_base), 0);
        return;
    }
    f.Line(3);
    EnterMode(f, FigureMode::Run);
    if (cmp::Gt(x, base)) Face(f, true);
    else if (cmp::Lt(x, base)) Face(f, false);
    const double now = f.Get(V::speed).Real();
    // Beyond two tiles the gain shrinks with speed: 0.5 from rest, 0.2 at speed 10, and none near
    // 16.7, just under the top speed. Nearer, 0.4 is taken off a step until 6, so slowing from 10
    // takes about ten steps.
    if (cmp::Gt(distance, 2 * Global(f, G::ball_tile_size))) {
        if (cmp::Lt(now, kTopSpeed)) f.Set(V::speed, now + (0.5 - decay));
    } else if (cmp::Gt(now, 6)) {
        f.Set(V::speed, now - 0.4);
    } else if (cmp::Lt(now, kTopSpeed)) {
        f.Set(V::speed, now + (0.5 - decay));
    }
}

void script_show_green_player(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kShowGreen, self, other);
    f.Line(1);
    ShowPlayers(f, 1, 0);
}

void script_show_red_player(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kShowRed, self, other);
    f.Line(1);
    ShowPlayers(f, 0, 1);
}

void script_show_both_players(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kShowBoth, self, other);
    f.Line(1);
    ShowPlayers(f, 1, 1);
}

void script_show_none_players(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kShowNone, self, other);
    f.Line(1);
    ShowPlayers(f, 0, 0);
}

// One tick of the animation: shows the picture of the current frame, moves on to the next and arms
// alarm 1 for it. EnterMode calls it for a change of mode and Alarm1 for the steady beat.
void script_selector_swap_sprites(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kSwap, self, other);
    f.Line(1);
    // Delays are in steps, and dividing by delta keeps their length in time. At room_speed 60 and
    // delta 1 they are 20 for standing, 6.6 for running and 6 for pushing; at delta 2 they are
    // halved.
    const double roomSpeed = f.Get(V::room_speed).Real(), delta = Global(f, G::delta);
    double delay = roomSpeed * 0.5 / delta;
    ksl::Set(f.Self(I::anim_delay_stand), roomSpeed / 3 / delta);
    ksl::Set(f.Self(I::anim_delay_run), roomSpeed * 0.11 / delta);
    ksl::Set(f.Self(I::animation_delay_push), roomSpeed * 0.1 / delta);
    f.Line(2);
    const ksl::Value mode = ksl::Value::Of(f.Self(I::sprite_mode));
    // A change of mode starts its frames from 1. Otherwise a push entered from run frame 4 would
    // begin at its last picture and skip the frame that releases the ball.
    if (mode.IsText() ? !ksl::Equal(f.Self(I::prev_sprite_mode), mode.Text().c_str()) : true) {
        ksl::Set(f.Self(I::prev_sprite_mode), mode);
        ksl::Set(f.Self(I::current_sprite), 1);
    }
    const double y = ksl::Y(self);
    auto show = [&](int frame) { ksl::Set(f.Self(I::var_spr_player), f.Self(kBodyFrames[frame - 1])); };
    TypedValue& current = f.Self(I::current_sprite);
    if (Holds(mode.v, FigureMode::Stand)) {
        f.Line(3);
        delay = Own(f, I::anim_delay_stand);
        show(9);
        ksl::Set(f.Self(I::head_y), y);
    } else if (Holds(mode.v, FigureMode::Run)) {
        f.Line(4);
        const double speed = f.Get(V::speed).Real();
        // The legs move faster with speed: at room_speed 60 and delta 1 the delay falls from 6.6
        // at rest to 4.56 at speed 17.
        delay = Own(f, I::anim_delay_run) - speed * 0.12 / (delta * delta);
        // Frame by frame: the body sprite and the head's bob.
        static constexpr int kRunBody[] = {2, 3, 1, 4, 5, 1};
        static constexpr int kRunBob[] = {0, -1, -1, 1, 1, 0};
        const int frame = static_cast<int>(std::lround(ksl::Real(current)));
        // Keeps the index inside the two tables. At speed 10 and delta 1 the bob is 3 degrees to
        // either side.
        if (frame >= 1 && frame <= 6) {
            show(kRunBody[frame - 1]);
            ksl::Set(f.Self(I::head_move_angle), kRunBob[frame - 1] * (speed * 0.3) / delta);
        }
        ksl::Set(f.Self(I::head_y), y);
        Add(current, 1);
        // Six run frames, so 7 goes back to 1.
        if (ksl::Equal(current, 7)) ksl::Set(current, 1);
    } else if (Holds(mode.v, FigureMode::Push)) {
        f.Line(5);
        delay = Own(f, I::animation_delay_push);
        const int frame = static_cast<int>(std::lround(ksl::Real(current)));
        if (frame >= 1 && frame <= 4) {
            // Push frames 1 to 4 show body pictures 6 to 9. The first lowers the head by 8, the
            // third lets Push hand over the move, and the fourth sets the mode to Stand, which the
            // next alarm picks up.
            show(5 + frame);
            ksl::Set(f.Self(I::head_y), frame == 1 ? y + 8 : y);
            if (frame == 3) ksl::Set(f.Self(I::ball_push_allowed), 1);
            if (frame == 4) Store(f.Self(I::sprite_mode), FigureMode::Stand);
        }
        Add(current, 1);
        if (ksl::Equal(current, 5)) ksl::Set(current, 1);
    }
    ksl::Set(f.Self(I::animation_delay), delay);
    f.Line(6);
    // Replaces whatever was left of the countdown, so a mode change never leaves two beats
    // running.
    f.Set(V::alarm, delay, 1);
}

void script_player_smooth_head_movement(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kHead, self, other);
    f.Line(1);
    // Coarse steps, for following the ball and for turning back afterwards.
    TurnHead(f, {5, 1}, false);
}

void script_player_smooth_head_movement2(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kHead2, self, other);
    f.Line(1);
    // Finer steps, for the small angles of the running bob.
    TurnHead(f, {3, 2, 1, 0.5}, true);
}

void script_player_stream_powerball_particles(CInstance* self, CInstance* other, TypedValue*, int32_t,
                                              TypedValue**) {
    ksl::Frame f(kPowerStream, self, other);
    f.Line(1);
    const TypedValue& side = f.Self(I::player_color);
    // Needs both the figure's colour and that side's bonus; in other cases the flag goes to 0, and
    // a fast run raises dust again.
    if (Holds(side, TurnColour::Green) && ksl::Equal(f.Global(G::powerbonus_green_activated), 1)) {
        f.Call(ScriptByName("script_part_powerball_stream_green"), {3});
        ksl::Set(f.Self(I::powerbonus_particles_emitting), 1);
    } else if (Holds(side, TurnColour::Red) && ksl::Equal(f.Global(G::powerbonus_red_activated), 1)) {
        f.Call(ScriptByName("script_part_powerball_stream_red"), {3});
        ksl::Set(f.Self(I::powerbonus_particles_emitting), 1);
    } else {
        ksl::Set(f.Self(I::powerbonus_particles_emitting), 0);
    }
}

std::span<const Binding> PlayerFigureBindings() {
    // Static, because the returned span points into this array and is used after the function has
    // returned.
    static const Binding bindings[] = {
        Handler(kCreate, ParentCreate),
        Handler(kAlarm1, Alarm1),
        Handler(kStep, Step),
        Handler(kDraw, Draw),
        Handler(kGreenCreate, SideCreate<true>),
        Handler(kRedCreate, SideCreate<false>),
        Script(kWalkAfterKb, script_selector_walk_after_kb),
        Script(kGoToBase, script_player_go_to_base),
        Script(kShowGreen, script_show_green_player),
        Script(kShowRed, script_show_red_player),
        Script(kShowBoth, script_show_both_players),
        Script(kShowNone, script_show_none_players),
        Script(kSwap, script_selector_swap_sprites),
        Script(kHead, script_player_smooth_head_movement),
        Script(kHead2, script_player_smooth_head_movement2),
        Script(kPowerStream, script_player_stream_powerball_particles),
    };
    return bindings;
}

}  // namespace game
