// obj_intro_conrol and obj_googleplay_link: the intro. A caption fades in, the logo zooms in from ten
// times its size while fading in, the store badge fades in under it, a stream of sparkles sweeps the
// screen once the logo has its size, then the logo rises to where the main menu shows it, the badge
// fades out and the game goes to the menu. One global state string drives both objects; Escape
// skips to the menu on desktop systems.
#include <cmath>

#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/screens/Screens_Code.h"

namespace game {

namespace {
// The number ending each name is the alarm's index or the key's code: Alarm_2 answers alarm[2],
// KeyPress_27 answers Escape. Each Code is used twice, by the handler's own Frame and by its entry
// in IntroBindings, and the two must agree.
constinit ksl::Code kCreate{"ksl_Object_obj_intro_conrol_Create_0"};
constinit ksl::Code kAlarm0{"ksl_Object_obj_intro_conrol_Alarm_0"};
constinit ksl::Code kAlarm1{"ksl_Object_obj_intro_conrol_Alarm_1"};
constinit ksl::Code kAlarm2{"ksl_Object_obj_intro_conrol_Alarm_2"};
constinit ksl::Code kStep{"ksl_Object_obj_intro_conrol_Step_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_intro_conrol_Draw_0"};
constinit ksl::Code kEscape{"ksl_Object_obj_intro_conrol_KeyPress_27"};
constinit ksl::Code kLinkCreate{"ksl_Object_obj_googleplay_link_Create_0"};
constinit ksl::Code kLinkAlarm0{"ksl_Object_obj_googleplay_link_Alarm_0"};
constinit ksl::Code kLinkStep{"ksl_Object_obj_googleplay_link_Step_0"};
constinit ksl::Code kLinkPressed{"ksl_Object_obj_googleplay_link_Mouse_4"};
constinit ksl::Code kLinkDraw{"ksl_Object_obj_googleplay_link_Draw_0"};

// The game's page in the store, opened by the badge.
constexpr const char kStorePage[] = "https://play.google.com/store/apps/details?id=com.swapemfrenzy.game";

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

double Own(ksl::Frame& f, I slot) { return ksl::Real(f.Self(slot)); }
// The frame factor. Amounts added a step are multiplied by it and the long alarms, counted in
// steps, are divided by it, so both take the same time at any factor: at 2 a fade of 0.02 a step
// moves by 0.04 and an alarm of 240 steps becomes 120.
double Delta(ksl::Frame& f) { return ksl::Real(f.Global(G::delta)); }
bool State(ksl::Frame& f, IntroState state) { return Holds(f.Global(G::game_intro_state), state); }
// The states follow one another, each left by one place: Begin and TitleAppearing by Step and
// Logo, LinkCreated by LinkStep, LinkVisible by LinkAlarm0, TitleMoving by Logo, TitleArrived by
// Alarm0, LinkDisappearing by LinkStep, which ends in GoingToMenu. A state that no code leaves
// would halt the intro.
void SetState(ksl::Frame& f, IntroState state) { Store(f.Global(G::game_intro_state), state); }

bool Desktop(ksl::Frame& f) {
    const TypedValue& os = f.Get(V::os_type).v;
    return ksl::Equal(os, ksl::os_windows) || ksl::Equal(os, ksl::os_linux) || ksl::Equal(os, ksl::os_macosx);
}

// cos as the runtime answers it: a result within 0.00001 of zero is zero.
double Cosine(double radians) {
    const double c = std::cos(radians);
    return std::fabs(c) < 0.00001 ? 0 : c;
}

// Sets only the instance's own fields. The global state is not reset here, so it must already hold
// Begin when the steps start, or the caption's fade in is passed over.
void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::logo_scale), 10);
    // 10.5 is 10 * 1.05, the ratio Step keeps between the halo and the logo.
    ksl::Set(f.Self(I::logo_bg_scale), 10.5);
    ksl::Set(f.Self(I::logo_bg_alpha), 0);
    ksl::Set(f.Self(I::logo_scale_factor), 0.05);
    ksl::Set(f.Self(I::logo_y), 510);
    ksl::Set(f.Self(I::logo_alpha), 0);
    ksl::Set(f.Self(I::description_alpha), 0);
    f.Line(8);
    ksl::Set(f.Self(I::sparkle_x), 90);
    ksl::Set(f.Self(I::sparkle_y), 520);
    ksl::Set(f.Self(I::sparkle_sound_played), 0);
    f.Line(11);
    ksl::Set(f.Self(I::str_intro), Screens_LangText(f, "str_intro_presents"));
    f.Line(12);
    // The value comes first and the index last: alarm[1] is set to 5 steps, after which Alarm1
    // plays the whoosh.
    f.Set(V::alarm, 5, 1);
}

// Runs about a second after the logo has arrived and hands over to LinkStep, which fades the badge
// out.
void Alarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm0, self, other);
    f.Line(1);
    SetState(f, IntroState::LinkDisappearing);
}

void Alarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm1, self, other);
    f.Line(1);
    if (ksl::Equal(f.Global(G::sound_fx), 1)) f.Call(Fn::audio_play_sound, {ksl::snd_intro_whoosh, 10, 0});
}

// Needs no test of sound_fx, because Zoom sets this alarm only when the sound is on.
void Alarm2(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm2, self, other);
    f.Line(1);
    f.Call(Fn::audio_play_sound, {ksl::snd_sparkle, 10, 0});
}

// The zoom, then once the logo has its size the sparkle sweep (the sound is scheduled once).
void Zoom(ksl::Frame& f) {
    const double delta = Delta(f);
    TypedValue& scale = f.Self(I::logo_scale);
    f.Line(10);
    if (ksl::Greater(scale, 1)) {
        // Close to its final size the logo brakes. The factor loses 0.001 a step, not scaled by
        // delta: at delta 1 the scale goes 1.15, 1.101, 1.053, 1.006, 0.96. The floor of 0.02
        // keeps the zoom moving when a small delta stretches the braking over more than 30 steps.
        if (ksl::Less(scale, 1.2)) {
            TypedValue& factor = f.Self(I::logo_scale_factor);
            ksl::Set(factor, ksl::Real(factor) - 0.001);
            if (ksl::Less(factor, 0.02)) ksl::Set(factor, 0.02);
        }
        ksl::Set(scale, ksl::Real(scale) - Own(f, I::logo_scale_factor) * delta);
        return;
    }
    f.Line(18);
    // The last step may pass 1, as 0.96 does, so the size is put back exactly. The sweep below
    // waits for the next step.
    if (ksl::Less(scale, 1)) {
        ksl::Set(scale, 1);
        return;
    }
    f.Line(21);
    // With the sound off the flag stays 0, so the test is made again on later steps and the sound
    // can still be scheduled if it is switched on.
    if (ksl::Equal(f.Self(I::sparkle_sound_played), 0) && ksl::Equal(f.Global(G::sound_fx), 1)) {
        f.Set(V::alarm, 5, 2);
        ksl::Set(f.Self(I::sparkle_sound_played), 1);
    }
    f.Line(25);
    // The emitter moves 20 pixels a step at delta 1, so the way from 90 to 1800 takes 86 steps.
    // sparkle_y stays the middle line at 520 and the cosine swings 100 pixels to either side of
    // it: at x = 90, cos(0.45) puts the stream near y = 610.
    if (ksl::Less(f.Self(I::sparkle_x), 1800)) {
        const double x = Own(f, I::sparkle_x);
        const double y = Own(f, I::sparkle_y) + Cosine(x / 200) * 100;
        f.Call(ScriptByName("script_part_megapower_large_stream_xy"), {x, y, 180, 7});
        ksl::Set(f.Self(I::sparkle_x), x + 20 * delta);
    }
}

// The logo fades in, and once it is whole rises to the menu's place when the badge says so.
void Logo(ksl::Frame& f) {
    const double delta = Delta(f);
    TypedValue& alpha = f.Self(I::logo_alpha);
    f.Line(31);
    // At delta 1 the logo is whole after about 100 steps while the zoom needs over 180, so the
    // badge is created with the logo still shrinking.
    if (ksl::Equal(alpha, 1)) {
        const double target = ksl::Real(f.Global(G::front_logo_y));
        if (ksl::Greater(f.Self(I::logo_y), target)) {
            if (State(f, IntroState::TitleMoving)) {
                ksl::Set(f.Self(I::logo_y), Own(f, I::logo_y) - 5 * delta);
                TypedValue& caption = f.Self(I::description_alpha);
                // The caption fades only while the logo is on its way up. It needs 20 steps of
                // 0.05 and the logo covers 5 pixels in each, so a rise of at least 100 pixels is
                // what lets it fade completely.
                if (ksl::Greater(caption, 0)) ksl::Set(caption, ksl::Real(caption) - 0.05 * delta);
                else ksl::Set(caption, 0);
            }
        } else if (State(f, IntroState::TitleMoving)) {
            // An overshoot snaps back.
            ksl::Set(f.Self(I::logo_y), target);
            SetState(f, IntroState::TitleArrived);
            // Leaves the finished picture standing for about a second before Alarm0 lets the badge
            // go.
            f.Set(V::alarm, f.Get(V::room_speed).Real() / delta, 0);
        }
        f.Line(45);
        // The change of state in the same step is what keeps a second badge from being created.
        // ksl::Create needs its qualifier here, since plain Create is the event handler above.
        if (State(f, IntroState::TitleAppearing)) {
            ksl::Create(960, 925, ksl::obj_googleplay_link);
            SetState(f, IntroState::LinkCreated);
        }
        return;
    }
    f.Line(50);
    if (ksl::Less(alpha, 1) && State(f, IntroState::TitleAppearing)) ksl::Set(alpha, ksl::Real(alpha) + 0.01 * delta);
    // A sum that overshoots, such as 1.005, is cut to 1, or the test for a whole logo above would
    // not be met.
    if (ksl::Greater(alpha, 1)) ksl::Set(alpha, 1);
}

// Each section reads the state as the sections before it left it.
void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    // Zoom waits until the step after the caption is full, but Logo runs in every state and
    // already starts its fade in the step that sets TitleAppearing.
    if (State(f, IntroState::Begin)) {
        TypedValue& caption = f.Self(I::description_alpha);
        if (ksl::Less(caption, 1)) {
            ksl::Set(caption, ksl::Real(caption) + 0.02 * Delta(f));
        } else {
            ksl::Set(caption, 1);
            SetState(f, IntroState::TitleAppearing);
        }
    } else {
        Zoom(f);
    }
    Logo(f);
    f.Line(60);
    // Taken after Zoom and Logo, so the halo follows this step's size and alpha: 5 percent larger
    // and at most 0.3 opaque.
    ksl::Set(f.Self(I::logo_bg_scale), Own(f, I::logo_scale) * 1.05);
    ksl::Set(f.Self(I::logo_bg_alpha), Own(f, I::logo_alpha) * 0.3);
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    const double y = Own(f, I::logo_y);
    f.Line(1);
    const double halo = Own(f, I::logo_bg_scale), scale = Own(f, I::logo_scale);
    // The halo is the same sprite drawn first, so that the logo covers it and only its rim shows
    // around the edge.
    f.Call(Fn::draw_sprite_ext,
           {screens::spr_menu_logo_front, 0, 960, y, halo, halo, 0, ksl::c_white, ksl::Value::Of(f.Self(I::logo_bg_alpha))});
    f.Call(Fn::draw_sprite_ext,
           {screens::spr_menu_logo_front, 0, 960, y, scale, scale, 0, ksl::c_white, ksl::Value::Of(f.Self(I::logo_alpha))});
    f.Line(3);
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    f.Call(Fn::draw_set_alpha, {ksl::Value::Of(f.Self(I::description_alpha))});
    f.Call(ScriptByName("draw_text_transformed_outline2"),
           {960, 200, ksl::Value::Of(f.Self(I::str_intro)), 0.8, 0.8, 0, ksl::c_white, 0, 2});
    // The draw alpha is shared by all drawing, so it is put back to 1 or later objects would fade
    // with the caption.
    f.Call(Fn::draw_set_alpha, {1});
}

// Desktop systems skip to the menu; the menu music then starts there without its first wait.
void Escape(CInstance* self, CInstance* other) {
    ksl::Frame f(kEscape, self, other);
    f.Line(1);
    if (!Desktop(f)) return;
    f.Line(2);
    SetState(f, IntroState::GoingToMenu);
    f.Call(Fn::audio_stop_all);
    f.Line(4);
    ksl::With(f, ksl::obj_menu_music_control, [&] {
        // Inside With the frame stands for the music controller, so this is its alarm 0, and -1
        // switches it off.
        f.Set(V::alarm, -1, 0);
        ksl::Set(f.Self(I::play_allowed), 1);
    });
    f.Line(8);
    f.Call(Fn::part_particles_clear, {ksl::Value::Of(f.Global(G::ps_mega))});
    f.Call(Fn::room_goto, {ksl::room_menu});
}

void LinkCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kLinkCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::str_description), Screens_LangText(f, "str_intro_available_on_android"));
    f.Set(V::image_alpha, 0);
    f.Line(3);
    if (ksl::Equal(f.Global(G::language), "ru")) f.Set(V::sprite_index, ksl::spr_google_play_rus);
    else f.Set(V::sprite_index, ksl::spr_google_play_eng);
}

// Runs about four seconds after the badge is fully visible and hands over to Logo, which then
// starts the rise.
void LinkAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kLinkAlarm0, self, other);
    f.Line(1);
    SetState(f, IntroState::TitleMoving);
}

void LinkStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kLinkStep, self, other);
    const double delta = Delta(f);
    // Read once for both sections; they cannot both run in one step, because the first leaves
    // LinkVisible and the second waits for LinkDisappearing.
    const double alpha = f.Get(V::image_alpha).Real();
    f.Line(1);
    if (State(f, IntroState::LinkCreated)) {
        if (cmp::Lt(alpha, 1)) {
            f.Set(V::image_alpha, alpha + 0.02 * delta);
        } else {
            f.Set(V::image_alpha, 1);
            SetState(f, IntroState::LinkVisible);
            f.Set(V::alarm, f.Get(V::room_speed).Real() * 4 / delta, 0);
        }
    }
    f.Line(10);
    if (State(f, IntroState::LinkDisappearing)) {
        if (cmp::Gt(alpha, 0)) {
            f.Set(V::image_alpha, alpha - 0.025 * delta);
        } else {
            f.Set(V::image_alpha, 0);
            SetState(f, IntroState::GoingToMenu);
            f.Call(Fn::room_goto, {ksl::room_menu});
        }
    }
}

// Works from the badge's creation on, seen or not.
void LinkPressed(CInstance* self, CInstance* other) {
    ksl::Frame f(kLinkPressed, self, other);
    f.Line(1);
    f.Call(Fn::url_open, {kStorePage});
}

void LinkDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kLinkDraw, self, other);
    f.Line(1);
    f.Call(Fn::draw_set_font, {ksl::font_info});
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    f.Call(Fn::draw_set_alpha, {f.Get(V::image_alpha)});
    f.Line(5);
    // Elsewhere neither badge nor text is drawn, yet LinkStep still runs the fade, because the
    // state sequence depends on it.
    if (Desktop(f)) {
        const ksl::Value x = f.Get(V::x), y = f.Get(V::y);
        f.Call(Fn::draw_sprite, {f.Get(V::sprite_index), 0, x, y});
        f.Call(ScriptByName("draw_text_transformed_outline2"),
               {x, y.Real() - 150, ksl::Value::Of(f.Self(I::str_description)), 1, 1, 0, ksl::c_white, 0, 2});
    }
    f.Line(9);
    f.Call(Fn::draw_set_alpha, {1});
}

}  // namespace

std::span<const Binding> IntroBindings() {
    // Static, because the returned span only points at the array and must stay valid after the
    // call.
    static const Binding bindings[] = {
        Handler(kCreate, Create),           Handler(kAlarm0, Alarm0),           Handler(kAlarm1, Alarm1),
        Handler(kAlarm2, Alarm2),           Handler(kStep, Step),               Handler(kDraw, Draw),
        Handler(kEscape, Escape),           Handler(kLinkCreate, LinkCreate),   Handler(kLinkAlarm0, LinkAlarm0),
        Handler(kLinkStep, LinkStep),       Handler(kLinkPressed, LinkPressed), Handler(kLinkDraw, LinkDraw),
    };
    return bindings;
}

}  // namespace game
