// obj_look_opponent and obj_ball_flare: the two controllers of the creator row. The look view lights
// the cells of the opponent's remaining creators while the look button is held (fading in, then
// slowly out after release). The flare is the sweep that opens a move: a particle stream runs along
// the creator row, one cell a step, and its place, creators_appear_x, reveals the moving side's
// creators as it passes; at the end of the sweep it lets the match enable the controls.
#include "game/Game_Values.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/players/Players_Code.h"

namespace game {

namespace {
constinit ksl::Code kLookCreate{"ksl_Object_obj_look_opponent_Create_0"};
constinit ksl::Code kLookAlarm0{"ksl_Object_obj_look_opponent_Alarm_0"};
constinit ksl::Code kLookStep{"ksl_Object_obj_look_opponent_Step_0"};
constinit ksl::Code kLookDraw{"ksl_Object_obj_look_opponent_Draw_0"};
constinit ksl::Code kFlareCreate{"ksl_Object_obj_ball_flare_Create_0"};
constinit ksl::Code kFlareStep{"ksl_Object_obj_ball_flare_Step_0"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

double Global(ksl::Frame& f, G slot) { return ksl::Real(f.Global(slot)); }
double Own(ksl::Frame& f, I slot) { return ksl::Real(f.Self(slot)); }

// Both ends of the creator row in room coordinates. They are 1680 apart, which is 30 steps of 56,
// so a full row has 31 positions counting both ends.
constexpr double kBoardLeft = 224, kBoardRight = 1904;

void LookCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kLookCreate, self, other);
    f.Line(1);
    for (I variable : {I::look_switch, I::look_enabled, I::look_decay}) ksl::Set(f.Self(variable), 0);
    f.Set(V::image_alpha, 0);
    f.Line(2);
    // The three values set the pace of the fade: 0.6 / 0.025 gives 24 steps up, and 0.6 / 0.0075
    // gives 80 steps down.
    ksl::Set(f.Self(I::max_alpha), 0.6);
    ksl::Set(f.Self(I::alpha_step_up), 0.025);
    ksl::Set(f.Self(I::alpha_step_down), 0.0075);
    f.Line(3);
    // Spacing and count are taken once, at creation. Half mode doubles the spacing from 56 to 112,
    // so its entries fall on every second cell.
    const TypedValue& mode = f.Global(G::game_balls_mode);
    if (Holds(mode, BallsMode::Full)) {
        ksl::Set(f.Self(I::var_balls_delimiter), 56);
        ksl::Set(f.Self(I::var_balls_qty), f.Global(G::ball_quantity));
    } else if (Holds(mode, BallsMode::Half)) {
        ksl::Set(f.Self(I::var_balls_delimiter), 112);
        ksl::Set(f.Self(I::var_balls_qty), f.Global(G::ball_quantity_half));
    }
}

// Twelve steps at 60 a second after the button was last held, the fade-out begins.
void LookAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kLookAlarm0, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::look_decay), 1);
}

// look_switch is a request that this step consumes. Each step that finds it raised restarts the
// alarm, so LookAlarm0 can fire only once the requests have stopped.
void LookStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kLookStep, self, other);
    f.Line(1);
    if (ksl::Equal(f.Self(I::look_switch), 1)) {
        ksl::Set(f.Self(I::look_enabled), 1);
        // Dividing by delta keeps the wait at a fifth of a second: room_speed 60 with delta 1
        // gives 12 steps, and with delta 0.5 it gives 24.
        f.Set(V::alarm, f.Get(V::room_speed).Real() / 5 / Global(f, G::delta), 0);
        ksl::Set(f.Self(I::look_switch), 0);
        // Cancels a fade-out already under way. image_alpha is not reset, so the light climbs
        // again from where it stood, without a jump.
        ksl::Set(f.Self(I::look_decay), 0);
        // Worked out anew at each request, since half_balls_order decides whether the row starts
        // at 224 or one ball_tile_size further right.
        const bool shifted =
            Holds(f.Global(G::game_balls_mode), BallsMode::Half) && !ksl::Equal(f.Global(G::half_balls_order), 0);
        ksl::Set(f.Self(I::var_look_start_x), shifted ? kBoardLeft + Global(f, G::ball_tile_size) : kBoardLeft);
    }
    f.Line(2);
    if (!ksl::Equal(f.Self(I::look_enabled), 1)) return;
    // Per step, not scaled by the frame factor.
    const double alpha = f.Get(V::image_alpha).Real(), top = Own(f, I::max_alpha);
    if (ksl::Equal(f.Self(I::look_decay), 0)) {
        // The last addition may land slightly above max_alpha; the next step then sets it back to
        // exactly that value.
        if (cmp::Lt(alpha, top)) f.Set(V::image_alpha, alpha + Own(f, I::alpha_step_up));
        else if (cmp::Gt(alpha, top)) f.Set(V::image_alpha, top);
    } else if (ksl::Equal(f.Self(I::look_decay), 1)) {
        if (cmp::Gt(alpha, 0)) {
            f.Set(V::image_alpha, alpha - Own(f, I::alpha_step_down));
        } else {
            // The view is switched off only on a step that finds alpha already at or below 0.
            // Clearing look_enabled stops both this fade and LookDraw until the next request, and
            // clearing look_decay lets that request fade in.
            ksl::Set(f.Self(I::look_enabled), 0);
            f.Set(V::image_alpha, 0);
            ksl::Set(f.Self(I::look_decay), 0);
        }
    }
}

void LookDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kLookDraw, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Self(I::look_enabled), 1)) return;
    // The blend mode outlasts this event, so every path from here has to reach the call at the end
    // that sets it back to 0.
    f.Call(Fn::draw_set_blend_mode, {1});
    f.Line(2);
    // The opponent of the side to move.
    const TypedValue& turn = f.Global(G::current_turn);
    // Green to move shows red's array and the reverse. Any other turn value leaves a null pointer,
    // which skips the drawing but not the blend reset.
    TypedValue* exists = Holds(turn, TurnColour::Green) ? &f.Global(G::creator_exist_num_red)
                         : Holds(turn, TurnColour::Red) ? &f.Global(G::creator_exist_num_green)
                                                   : nullptr;
    if (exists != nullptr) {
        f.Line(3);
        const double alpha = f.Get(V::image_alpha).Real(), start = Own(f, I::var_look_start_x);
        const double step = Own(f, I::var_balls_delimiter);
        // Entry i belongs to the cell at start + i * step: from 224, entry 3 is at 392 with a step
        // of 56, or at 560 with 112. A quantity of 0 draws nothing.
        for (int32_t i = static_cast<int32_t>(Own(f, I::var_balls_qty)) - 1; i >= 0; --i) {
            ksl::Value entry;
            // The kind is tested first, so a value that is not an array is never indexed. An entry
            // that can't be read counts as no creator, and its error flag is cleared so that the
            // failure does not outlive this loop.
            if (exists->Kind() != VALUE_ARRAY || !TypedValue_GetIndexed(entry.v, *exists, i)) {
                ArrayIndexError.failed = false;
                continue;
            }
            if (!ksl::Equal(entry.v, 1)) continue;
            const double x = start + i * step;
            // Three layers per creator, all following the fade: at alpha 0.6 they draw at 0.6,
            // 0.45 and 0.3. The third lies 56 lower, so the light spills into the row beneath.
            // 16777215 is white, which leaves the sprites untinted.
            f.Call(Fn::draw_sprite_ext, {ksl::spr_lighten_cell_hi, 1, x, 112, 1, 1, 0, 16777215, alpha});
            f.Call(Fn::draw_sprite_ext, {ksl::spr_lighten_cell_opponent_hi, 1, x, 112, 1, 1, 0, 16777215, alpha * 0.75});
            f.Call(Fn::draw_sprite_ext, {ksl::spr_lighten_cell_hi, 1, x, 168, 1, 1, 0, 16777215, alpha * 0.5});
        }
    }
    f.Line(4);
    f.Call(Fn::draw_set_blend_mode, {0});
}

void FlareCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kFlareCreate, self, other);
    f.Line(1);
    // 28 below the 112 at which LookDraw lights the creator row.
    ksl::Set(f.Self(I::flare_y), 140);
}

// "OFF" names neither side, so FlareStep goes idle afterwards. The controls are reported ready
// only if enable_controls was already 1 at this moment.
void EndSweep(ksl::Frame& f) {
    ksl::Set(f.Global(G::flare_mode), "OFF");
    if (ksl::Equal(f.Global(G::enable_controls), 1)) ksl::Set(f.Global(G::enable_controls_ready), 1);
}

// flare_mode holds the side whose sweep is running: green moves right and red moves left. The
// starting creators_appear_x is not set here, so it must be in place before flare_mode names a
// side.
void FlareStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kFlareStep, self, other);
    f.Line(1);
    const TypedValue& mode = f.Global(G::flare_mode);
    const double at = Global(f, G::creators_appear_x), delta = Global(f, G::delta);
    const ksl::Value y = ksl::Value::Of(f.Self(I::flare_y));
    if (Holds(mode, TurnColour::Green)) {
        f.Line(2);
        // The edge itself still gets its particles. A green sweep from 224 at delta 1 emits at 31
        // places up to 1904, then ends on the step that finds 1960.
        if (!cmp::Le(at, kBoardRight)) return EndSweep(f);
        f.Call(ScriptByName("script_part_powerball_stream_green_xy"), {at, y, 15});
        // Scaled by delta, unlike the look view's fades, so the sweep keeps its speed at other
        // frame rates: delta 0.5 moves it 28 a step.
        ksl::Set(f.Global(G::creators_appear_x), at + 56 * delta);
    } else if (Holds(mode, TurnColour::Red)) {
        f.Line(3);
        if (!cmp::Ge(at, kBoardLeft)) return EndSweep(f);
        f.Call(ScriptByName("script_part_powerball_stream_red_xy"), {at, y, 15});
        ksl::Set(f.Global(G::creators_appear_x), at - 56 * delta);
    }
}

}  // namespace

std::span<const Binding> LookAndFlareBindings() {
    // One table serves both objects; it is static because the caller receives only a view of it.
    static const Binding bindings[] = {
        Handler(kLookCreate, LookCreate), Handler(kLookAlarm0, LookAlarm0),   Handler(kLookStep, LookStep),
        Handler(kLookDraw, LookDraw),     Handler(kFlareCreate, FlareCreate), Handler(kFlareStep, FlareStep),
    };
    return bindings;
}

}  // namespace game
