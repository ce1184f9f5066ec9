// obj_hud_bar_parent and its green and red children: a side's power bar. While it is awake
// (allow_bar_calc, set by whoever changes the side's power value) the fill glides towards the value,
// 4 pixels a step up and 5 down (times the frame factor); from 96 % of the maximum the bar counts as
// full: the power is marked ready, and once the fill reaches the end a sound plays, a particle sweep
// runs along the bar and the power-ready text fades in. The HUD display draws the bar.
#include "game/Game_Values.h"
#include "game/hud/Hud_Code.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_hud_bar_parent_Create_0"};
constinit ksl::Code kStep{"ksl_Object_obj_hud_bar_parent_Step_0"};
constinit ksl::Code kGreenCreate{"ksl_Object_obj_hud_green_bar_Create_0"};
constinit ksl::Code kRedCreate{"ksl_Object_obj_hud_red_bar_Create_0"};

using ksl::Fn;
using ksl::G;
using ksl::I;

// The length of a full bar in pixels. Create stores it as bar_width, so bar_x_end - bar_x_start is
// also 296, and Follow takes a shown fill of exactly this length as the end of the glide.
constexpr double kFull = 296;

double Own(ksl::Frame& f, I slot) { return ksl::Real(f.Self(slot)); }

bool Green(ksl::Frame& f) { return Holds(f.Self(I::bar_color), TurnColour::Green); }
bool Red(ksl::Frame& f) { return Holds(f.Self(I::bar_color), TurnColour::Red); }

// The side's power value; 0 for a bar of neither side.
ksl::Value SideValue(ksl::Frame& f) {
    if (Green(f)) return ksl::Value::Of(f.Global(G::wins_green));
    if (Red(f)) return ksl::Value::Of(f.Global(G::wins_red));
    return ksl::Value::Of(f.Self(I::bar_value));
}

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    for (I variable : {I::bar_power_percent, I::bar_text_alpha, I::bar_text_allowed, I::allow_bar_calc})
        ksl::Set(f.Self(variable), 0);
    f.Line(5);
    ksl::Set(f.Self(I::str_power_ready), Hud_LangText(f, "game_hud_bar_power_ready"));
    ksl::Set(f.Self(I::bar_max_value), f.Global(G::powerbonus_qty));
    f.Line(7);
    // bar_color must already be set at this point; the green and red Creates store it before they
    // call this one.
    if (Green(f)) {
        ksl::Set(f.Self(I::bar_value), f.Global(G::wins_green));
        ksl::Set(f.Self(I::var_bar_sprite), ksl::spr_progress_bar_green);
        ksl::Set(f.Self(I::var_bar_end_sprite), ksl::spr_progress_bar_green_end);
        ksl::Set(f.Self(I::var_bar_text_color), f.Global(G::col_progress_bar_green));
    } else if (Red(f)) {
        ksl::Set(f.Self(I::bar_value), f.Global(G::wins_red));
        ksl::Set(f.Self(I::var_bar_sprite), ksl::spr_progress_bar_red);
        ksl::Set(f.Self(I::var_bar_end_sprite), ksl::spr_progress_bar_red_end);
        ksl::Set(f.Self(I::var_bar_text_color), f.Global(G::col_progress_bar_red));
    }
    f.Line(20);
    ksl::Set(f.Self(I::var_bar_bg_sprite), ksl::spr_progress_bar_bg);
    ksl::Set(f.Self(I::bar_width), kFull);
    for (I variable : {I::bar_filled_switch, I::bar_activated, I::bar_flash, I::bar_flash_x, I::bar_flash_switch})
        ksl::Set(f.Self(variable), 0);
    f.Line(27);
    const double x = ksl::X(self);
    ksl::Set(f.Self(I::bar_x_start), x);
    ksl::Set(f.Self(I::bar_x_end), x + Own(f, I::bar_width));
    const double total = Own(f, I::bar_x_end) - Own(f, I::bar_x_start);
    const double max = Own(f, I::bar_max_value), value = Own(f, I::bar_value);
    ksl::Set(f.Self(I::bar_total), total);
    // Pixels per unit of power times the power: with a maximum of 50 and a value of 25 this is 296
    // / 50 * 25 = 148.
    ksl::Set(f.Self(I::bar_progress), total / max * value);
    // The shown fill starts on its target, so a bar created with some power in it does not grow
    // from zero.
    ksl::Set(f.Self(I::bar_progress_show), f.Self(I::bar_progress));
    ksl::Set(f.Self(I::bar_power_percent), 100 / max * value);
}

// The shown fill one step nearer the target: up by at most 4d, down by at most 5d, snapped when
// nearer than d.
double Glide(double shown, double target, double d) {
    // Tries the largest step first and takes the first that does not pass the target. With d = 1,
    // a fill of 100 and a target of 110 it gives 104, 108 and then 110.
    for (double k = 4; k >= 1; --k)
        if (cmp::Le(shown, target - k * d)) return shown + k * d;
    for (double k = 5; k >= 1; --k)
        if (cmp::Ge(shown, target + k * d)) return shown - k * d;
    // Returning the target itself, not a value close to it, is what lets Follow's equality tests
    // on the shown fill come true.
    return target;
}

void Follow(ksl::Frame& f, double d) {
    f.Line(2);
    // The bar has no drawing of its own: the HUD display paints it with the strip, so every step
    // awake has to ask for a redraw.
    ksl::Set(f.Global(G::hud_redraw), 1);
    ksl::Set(f.Self(I::bar_value), SideValue(f));
    // An empty bar drops its full state and hides the text, which lets the next filling set the
    // power flag and play the sound again.
    if (ksl::Equal(f.Self(I::bar_value), 0)) {
        for (I variable : {I::bar_filled_switch, I::bar_activated, I::bar_text_alpha}) ksl::Set(f.Self(variable), 0);
    }
    f.Line(10);
    const double max = Own(f, I::bar_max_value);
    ksl::Set(f.Self(I::bar_power_percent), 100 / max * Own(f, I::bar_value));
    // With a maximum of 50, a value of 48 is 96 % and is raised to 50, while 47 is 94 % and stays.
    // Only the bar's own copy is raised; the side's global keeps its value and is read afresh on
    // the next step awake.
    if (cmp::Ge(Own(f, I::bar_power_percent), 96)) ksl::Set(f.Self(I::bar_value), max);
    f.Line(13);
    const double total = Own(f, I::bar_x_end) - Own(f, I::bar_x_start);
    ksl::Set(f.Self(I::bar_total), total);
    // Rounded to a whole pixel: a value of 20 out of 50 gives 118.4, so the target is 118.
    double progress = f.Call(Fn::round, {total / max * Own(f, I::bar_value)}).Real();
    if (cmp::Gt(progress, kFull)) progress = kFull;
    ksl::Set(f.Self(I::bar_progress), progress);
    f.Line(17);
    ksl::Set(f.Self(I::bar_progress_show), Glide(Own(f, I::bar_progress_show), progress, d));
    f.Line(40);
    if (cmp::Ge(Own(f, I::bar_value), max)) {
        ksl::Set(f.Self(I::bar_activated), 1);
        // The switch lets this run once per filling; otherwise each further step awake would mark
        // the power ready again. The mark is set as soon as the value is full, while the fill may
        // still be gliding.
        if (ksl::Equal(f.Self(I::bar_filled_switch), 0)) {
            if (Green(f)) ksl::Set(f.Global(G::powerbonus_green), 1);
            else if (Red(f)) ksl::Set(f.Global(G::powerbonus_red), 1);
            ksl::Set(f.Self(I::bar_filled_switch), 1);
            ksl::Set(f.Self(I::bar_flash_switch), 1);
            ksl::Set(f.Self(I::bar_text_allowed), 0);
        }
    }
    f.Line(52);
    // The sound, the sweep and the text wait for the fill the player sees, not for the value.
    if (ksl::Equal(f.Self(I::bar_progress_show), kFull)) {
        // Armed by the filling above and cleared here, so the sound and the sweep start once. With
        // the sound off the sweep still runs.
        if (ksl::Equal(f.Self(I::bar_flash_switch), 1)) {
            if (ksl::Equal(f.Global(G::sound_fx), 1)) f.Call(Fn::audio_play_sound, {ksl::snd_power_bar, 10, 0});
            ksl::Set(f.Self(I::bar_flash), 1);
            ksl::Set(f.Self(I::bar_flash_switch), 0);
        }
        // Step allows the text when the sweep ends. Until then neither branch clears
        // allow_bar_calc, so a full bar stays awake although its fill is at rest. The text then
        // gains 0.1 * d a step, about ten steps with d = 1, and the bar goes to sleep.
        if (ksl::Equal(f.Self(I::bar_text_allowed), 1)) {
            if (ksl::Less(f.Self(I::bar_text_alpha), 1)) ksl::Set(f.Self(I::bar_text_alpha), Own(f, I::bar_text_alpha) + 0.1 * d);
            else ksl::Set(f.Self(I::allow_bar_calc), 0);
        }
    } else if (ksl::Equal(f.Self(I::bar_progress_show), Own(f, I::bar_progress))) {
        // Arrived short of full: nothing is left to move, so the bar sleeps until allow_bar_calc
        // is set again.
        ksl::Set(f.Self(I::allow_bar_calc), 0);
    }
}

void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    const double d = ksl::Real(f.Global(G::delta));
    f.Line(1);
    if (ksl::Equal(f.Self(I::allow_bar_calc), 1)) Follow(f, d);
    f.Line(70);
    // The sweep depends on bar_flash alone, not on allow_bar_calc. Follow runs first, so a sweep
    // it starts already moves in this step.
    if (!ksl::Equal(f.Self(I::bar_flash), 1)) return;
    ksl::Set(f.Self(I::bar_flash_x), Own(f, I::bar_flash_x) + 10 * d);
    const double x = ksl::X(self) + Own(f, I::bar_flash_x), y = ksl::Y(self) + 22;
    if (Green(f)) f.Call(ScriptByName("script_part_power_bar_stream_green_xy"), {x, y, 10});
    else if (Red(f)) f.Call(ScriptByName("script_part_power_bar_stream_red_xy"), {x, y, 10});
    f.Line(78);
    // At 10 pixels a step with d = 1 the end is passed on the 30th step, at 300. Resetting the
    // offset readies the next sweep.
    if (cmp::Ge(Own(f, I::bar_flash_x), kFull)) {
        ksl::Set(f.Self(I::bar_flash), 0);
        ksl::Set(f.Self(I::bar_flash_x), 0);
        ksl::Set(f.Self(I::bar_text_allowed), 1);
    }
}

void SideCreate(CInstance* self, CInstance* other, const ksl::Code& frame, TurnColour side) {
    ksl::Frame f(frame, self, other);
    f.Line(1);
    // Stored before the inherited Create, which picks the starting value, the sprites and the text
    // colour by it.
    Store(f.Self(I::bar_color), side);
    f.Line(2);
    f.Call(Fn::event_inherited);
}

void GreenCreate(CInstance* self, CInstance* other) { SideCreate(self, other, kGreenCreate, TurnColour::Green); }
void RedCreate(CInstance* self, CInstance* other) { SideCreate(self, other, kRedCreate, TurnColour::Red); }

}  // namespace

std::span<const Binding> PowerBarBindings() {
    static const Binding bindings[] = {Handler(kCreate, Create), Handler(kStep, Step), Handler(kGreenCreate, GreenCreate),
                                       Handler(kRedCreate, RedCreate)};
    return bindings;
}

}  // namespace game
