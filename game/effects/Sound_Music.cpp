// The impact sound, the game music and the two objects that own the music: obj_audio_control in
// the match room (the five tracks one after another, the fade-out at game over, the footstep loop)
// and the persistent obj_menu_music_control (the menu music from six seconds after the start, and
// again after a match's music has faded out).
#include "game/Game_Values.h"
#include "game/effects/Effects_Code.h"
#include "game/ksl/Ksl_Assets.h"

namespace game {

namespace {

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;
using ksl::Value;
using effects::Held;

bool On(ksl::Frame& f, G setting) { return ksl::Equal(f.Global(setting), 1); }
bool Playing(ksl::Frame& f, const Value& sound) { return f.Call(Fn::audio_is_playing, {sound}).Real() != 0; }

// At most one impact sounds at a time.
constinit ksl::Code kScriptSndPlayImpact{"ksl_Script_script_snd_play_impact"};

void script_snd_play_impact(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptSndPlayImpact, self, other);
    f.Line(1);
    if (On(f, G::sound_fx) && !Playing(f, ksl::snd_impact))
        f.Call(Fn::audio_play_sound, {ksl::snd_impact, 10, 0});
}

// The track before the first one, drawn at random (the caller advances it before each start).
constinit ksl::Code kScriptMusicStart{"ksl_Script_script_music_start"};

void script_music_start(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptMusicStart, self, other);
    f.Line(1);
    if (Holds(f.Global(G::game_status), MatchState::GameOverBegin)) return;
    f.Line(2);
    ksl::Set(f.Self(I::music_select), ksl::IRandom(4));
}

// Starts track music_select once through, silent at first and fading in over two seconds.
constinit ksl::Code kScriptSoundPlayMusic{"ksl_Script_script_sound_play_music"};

void script_sound_play_music(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptSoundPlayMusic, self, other);
    constexpr double kTracks[] = {ksl::snd_music_track_01, ksl::snd_music_track_02, ksl::snd_music_track_03,
                                  ksl::snd_music_track_04, ksl::snd_music_track_05};
    f.Line(1);
    const double select = ksl::Real(f.Self(I::music_select));
    if (select >= 0 && select < 5) ksl::Set(f.Self(I::var_current_music), kTracks[static_cast<int32_t>(select)]);
    f.Line(2);
    ksl::Set(f.Global(G::current_music_track), f.Self(I::var_current_music));
    f.Line(3);
    if (!On(f, G::music_fx)) return;
    ksl::Set(f.Global(G::snd_music_index), f.Call(Fn::audio_play_sound, {Held(f, I::var_current_music), 10, 0}));
    f.Line(4);
    f.Call(Fn::audio_sound_gain, {Held(f, G::snd_music_index), 0, 0});
    f.Line(5);
    f.Call(Fn::audio_sound_gain, {Held(f, G::snd_music_index), Held(f, G::snd_music_volume), 2000});
}

// Every voice of the game's effect sounds, then the music voice, whatever the settings.
constinit ksl::Code kScriptStopAllSounds{"ksl_Script_script_stop_all_sounds"};

void script_stop_all_sounds(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptStopAllSounds, self, other);
    constexpr double kEffects[] = {ksl::snd_arrow,   ksl::snd_powerbonus, ksl::snd_ball_stop,
                                   ksl::snd_ball_wins, ksl::snd_bonus,    ksl::snd_pushing,
                                   ksl::snd_teleport, ksl::snd_walking,   ksl::snd_stone_tap,
                                   ksl::snd_ball_to_bonus_pop, ksl::snd_impact, ksl::snd_power_pickup,
                                   ksl::snd_power_bar};
    f.Line(1);
    for (double sound : kEffects) f.Call(Fn::audio_stop_sound, {sound});
    f.Line(2);
    f.Call(Fn::audio_stop_sound, {Held(f, G::snd_music_index)});
}

constinit ksl::Code kAudioControlCreate{"ksl_Object_obj_audio_control_Create_0"};

void AudioControlCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kAudioControlCreate, self, other);
    // A control made while the game is already over draws no track: it then starts with track 01.
    ksl::Set(f.Self(I::music_select), 4);
    ksl::Set(f.Self(I::music_faded_out), 0);
    f.Line(1);
    f.Call(&script_stop_all_sounds);
    f.Line(2);
    f.Call(&script_music_start);
}

constinit ksl::Code kAudioControlStep{"ksl_Object_obj_audio_control_Step_0"};

void AudioControlStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kAudioControlStep, self, other);
    f.Line(1);
    if (On(f, G::sound_fx)) {
        TypedValue& walking = f.Global(G::snd_walking_play);
        if (ksl::Equal(walking, 1)) {
            ksl::Set(f.Self(I::snd_walking_index), f.Call(Fn::audio_play_sound, {ksl::snd_walking, 10, 1}));
            ksl::Set(f.Global(G::snd_walking_play), 2);
        } else if (ksl::Equal(walking, 3)) {
            f.Call(Fn::audio_stop_sound, {Held(f, I::snd_walking_index)});
            ksl::Set(f.Global(G::snd_walking_play), 0);
        }
    }
    f.Line(2);
    if (!On(f, G::music_fx)) return;
    if (ksl::Equal(f.Global(G::music_gameover_off), 1)) {
        // One fade-out per game over: once the menu music has taken over (and cleared the switch)
        // it is not faded out in its turn.
        if (ksl::Equal(f.Global(G::music_off_switch), 0) && !ksl::Equal(f.Self(I::music_faded_out), 1)) {
            f.Call(Fn::audio_sound_gain, {Held(f, G::snd_music_index), 0, 2000});
            ksl::Set(f.Global(G::music_off_switch), 1);
            ksl::Set(f.Self(I::music_faded_out), 1);
        }
        return;
    }
    f.Line(3);
    if (Playing(f, Held(f, G::snd_music_index))) return;
    TypedValue& select = f.Self(I::music_select);
    ksl::Set(select, ksl::Real(select) + 1);
    if (ksl::Equal(select, 5)) ksl::Set(select, 0);
    f.Line(4);
    f.Call(&script_sound_play_music);
}

// The menu music, looped, fading in from silence over the given milliseconds.
void StartMenuMusic(ksl::Frame& f, double fadeMillis) {
    ksl::Set(f.Global(G::snd_music_index), f.Call(Fn::audio_play_sound, {ksl::snd_music_menu, 10, 1}));
    f.Call(Fn::audio_sound_gain, {Held(f, G::snd_music_index), 0, 0});
    f.Call(Fn::audio_sound_gain, {Held(f, G::snd_music_index), Held(f, G::snd_music_volume), fadeMillis});
}

constinit ksl::Code kMenuMusicCreate{"ksl_Object_obj_menu_music_control_Create_0"};

void MenuMusicCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kMenuMusicCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::play_allowed), 0);
    f.Line(2);
    f.Set(V::alarm, f.Get(V::room_speed).Real() * 6 / effects::Delta(f), 0);
}

constinit ksl::Code kMenuMusicDestroy{"ksl_Object_obj_menu_music_control_Destroy_0"};

void MenuMusicDestroy(CInstance* self, CInstance* other) {
    ksl::Frame f(kMenuMusicDestroy, self, other);
}

constinit ksl::Code kMenuMusicAlarm0{"ksl_Object_obj_menu_music_control_Alarm_0"};

void MenuMusicAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kMenuMusicAlarm0, self, other);
    f.Line(1);
    if (On(f, G::music_fx)) StartMenuMusic(f, 15000 * effects::Delta(f));
    f.Line(2);
    f.Set(V::alarm, 1, 1);
}

constinit ksl::Code kMenuMusicAlarm1{"ksl_Object_obj_menu_music_control_Alarm_1"};

void MenuMusicAlarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kMenuMusicAlarm1, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::play_allowed), 1);
}

constinit ksl::Code kMenuMusicStep{"ksl_Object_obj_menu_music_control_Step_0"};

void MenuMusicStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kMenuMusicStep, self, other);
    f.Line(1);
    if (!On(f, G::music_fx) || !ksl::Equal(f.Self(I::play_allowed), 1)) return;
    f.Line(2);
    // The match music has faded out: the menu music takes over, still in the match room.
    if (f.Call(Fn::audio_sound_get_gain, {Held(f, G::snd_music_index)}).Real() == 0 &&
        ksl::Equal(f.Global(G::music_off_switch), 1)) {
        f.Call(Fn::audio_stop_sound, {Held(f, G::snd_music_index)});
        ksl::Set(f.Global(G::music_off_switch), 0);
        StartMenuMusic(f, 10000 * effects::Delta(f));
    }
    f.Line(3);
    const double room = f.Get(V::room).Real();
    const bool matchRoom = room == double(ksl::room_game) || room == double(ksl::room_interstitial);
    if (!matchRoom && !Playing(f, Held(f, G::snd_music_index))) StartMenuMusic(f, 2000);
}

}  // namespace

std::span<const Binding> SoundScriptBindings() {
    static const Binding rows[] = {
        Script(kScriptSndPlayImpact, &script_snd_play_impact),
        Script(kScriptMusicStart, &script_music_start),
        Script(kScriptSoundPlayMusic, &script_sound_play_music),
        Script(kScriptStopAllSounds, &script_stop_all_sounds),
        Handler(kAudioControlCreate, &AudioControlCreate),
        Handler(kAudioControlStep, &AudioControlStep),
        Handler(kMenuMusicCreate, &MenuMusicCreate),
        Handler(kMenuMusicDestroy, &MenuMusicDestroy),
        Handler(kMenuMusicAlarm0, &MenuMusicAlarm0),
        Handler(kMenuMusicAlarm1, &MenuMusicAlarm1),
        Handler(kMenuMusicStep, &MenuMusicStep),
    };
    return rows;
}

}  // namespace game
