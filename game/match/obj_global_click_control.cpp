// obj_global_click_control: plays the text buttons' press and release clicks, one at a time, when
// the buttons raise click_sound_press or click_sound_release. Requests wait while sound effects are
// off, unless click_temp_allow_sound lets the click of the switch that turned them off through.
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/match/Match_Bindings.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_global_click_control_Create_0"};
constinit ksl::Code kStep{"ksl_Object_obj_global_click_control_Step_0"};

using ksl::Fn;
using ksl::G;

constexpr double kPriority = 10;

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    for (G flag : {G::click_sound_press, G::click_sound_release, G::click_temp_allow_sound})
        ksl::Set(f.Global(flag), 0);
}

void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    auto playing = [&](ksl::Sound sound) { return f.Call(Fn::audio_is_playing, {sound}).Real() >= 0.5; };

    f.Line(1);
    if (!ksl::Equal(f.Global(G::sound_fx), 1) && !ksl::Equal(f.Global(G::click_temp_allow_sound), 1)) return;
    f.Line(2);
    if (ksl::Equal(f.Global(G::click_sound_press), 1) && !playing(ksl::snd_click_press)) {
        f.Call(Fn::audio_play_sound, {ksl::snd_click_press, kPriority, 0});
        ksl::Set(f.Global(G::click_sound_press), 0);
    }
    f.Line(3);
    if (ksl::Equal(f.Global(G::click_sound_release), 1) && !playing(ksl::snd_click_press) &&
        !playing(ksl::snd_click_release)) {
        f.Call(Fn::audio_play_sound, {ksl::snd_click_release, kPriority, 0});
        ksl::Set(f.Global(G::click_sound_release), 0);
        ksl::Set(f.Global(G::click_temp_allow_sound), 0);
    }
}

}  // namespace

std::span<const Binding> ClickControlBindings() {
    static const Binding bindings[] = {Handler(kCreate, Create), Handler(kStep, Step)};
    return bindings;
}

}  // namespace game
