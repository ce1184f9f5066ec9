// The sound_* built-ins of the older sound layer, and the cd_* built-ins and
// MCI_command. The sound built-ins do nothing while the audio engine is in use
// or audio is off. The CD built-ins drive the command layer of Audio_CdAudio.h,
// which has no drive behind it on this system: they answer as a machine
// without a disc, and MCI_command answers an empty reply.
#include "audio/Audio_CdAudio.h"
#include "audio/Audio_Engine.h"
#include "audio/Function_Audio.h"
#include "audio/Sound_Main.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/RunSettings.h"

namespace {

// One flag is enough to turn the layer off. The built-ins test this before they look up a sound,
// so a missing sound raises no error while the layer is off.
bool LayerOff() { return g_AudioEngineFlag || g_NoAudio; }

// The sound an argument names; a missing one raises the (non-fatal) runtime error.
CLegacySound* SoundArg(TypedValue* args) {
    // The sound is always argument 0. After the error is reported the null still comes back, so
    // callers have to test it.
    CLegacySound* sound = Sound_Data(QBGetInt32(args, 0));
    if (sound == nullptr) Error_Report("Sound does not exist.", false);
    return sound;
}

BUILTIN_DEFINITION(sound_play) {
    // The order of the two tests matters: with the layer off, SoundArg does not run and cannot
    // raise its error. Here it serves only as the existence check, since Sound_PlayIndex wants the
    // index and not the record.
    if (LayerOff() || SoundArg(args) == nullptr) return;
    Sound_PlayIndex(QBGetInt32(args, 0), false);
}
BUILTIN_DEFINITION(sound_loop) {
    if (LayerOff() || SoundArg(args) == nullptr) return;
    Sound_PlayIndex(QBGetInt32(args, 0), true);
}
BUILTIN_DEFINITION(sound_stop) {
    if (LayerOff()) return;
    // Stopping goes by file name and hardware slot together, both taken from the record, where
    // playing goes by index.
    if (CLegacySound* sound = SoundArg(args)) Sound_Stop(sound->fileName.c_str(), sound->GetHardwareSlot());
}
BUILTIN_DEFINITION(sound_stop_all) {
    if (!LayerOff()) Sound_StopAll();
}
BUILTIN_DEFINITION(sound_isplaying) {
    if (LayerOff()) return;
    // Uses Sound_Data directly, not SoundArg, so asking about a missing sound answers 0 without an
    // error. The null test has to stay first in the condition below, which reads the record.
    CLegacySound* sound = Sound_Data(QBGetInt32(args, 0));
    const bool playing = sound != nullptr && Sound_IsPlaying(sound->fileName.c_str(), sound->GetHardwareSlot());
    Builtin_SetReal(result, playing ? 1.0 : 0.0);
}
BUILTIN_DEFINITION(sound_volume) {
    if (LayerOff()) return;
    if (CLegacySound* sound = SoundArg(args)) {
        // The volume is stored in the record as well as sent to the hardware slot.
        sound->volume = QBGetReal(args, 1);
        Sound_SetVolume(sound->GetHardwareSlot(), sound->volume, 1);
    }
}
BUILTIN_DEFINITION(sound_fade) {
    if (LayerOff()) return;
    // Unlike sound_volume, a fade leaves the stored volume alone: after volume 0.8 and a fade to
    // 0.2 the record still says 0.8. The last value comes from the script, where sound_volume
    // passes a fixed 1.
    if (CLegacySound* sound = SoundArg(args))
        Sound_SetVolume(sound->GetHardwareSlot(), QBGetReal(args, 1), QBGetInt32(args, 2));
}
BUILTIN_DEFINITION(sound_global_volume) {
    if (!LayerOff()) Sound_SetMasterVolume(QBGetFloat(args, 0));
}
// Panning, tempo, effects, 3D and the search folder are accepted and change nothing.
BUILTIN_DEFINITION(sound_takes_slot) {
    // Serves many rows with 2 to 8 arguments, which works because it reads only argument 0. A
    // missing sound still raises the error; the slot number is dropped.
    if (LayerOff()) return;
    if (CLegacySound* sound = SoundArg(args)) sound->GetHardwareSlot();
}
// The 3D velocity, distance and cone built-ins test only the audio-off flag.
BUILTIN_DEFINITION(sound_3d_takes_slot) {
    // With the engine in use and audio on, this still looks the sound up and can raise the error,
    // where sound_takes_slot would have returned.
    if (g_NoAudio) return;
    if (CLegacySound* sound = SoundArg(args)) sound->GetHardwareSlot();
}
// Not even the sound is looked up, so no error can arise and the result stays as it was.
BUILTIN_DEFINITION(sound_accepts_nothing) {}

// ---- CD audio --------------------------------------------------------------------------------

BUILTIN_DEFINITION(cd_init) { CdAudioReopen(); }
// The CD built-ins test neither the engine switch nor the audio-off flag; they go straight to the
// command layer.
BUILTIN_DEFINITION(cd_present) { Builtin_SetReal(result, CdAudioPresent() ? 1.0 : 0.0); }
BUILTIN_DEFINITION(cd_number) { Builtin_SetReal(result, CdAudioTrackCount()); }
BUILTIN_DEFINITION(cd_playing) { Builtin_SetReal(result, CdAudioIsPlaying() ? 1.0 : 0.0); }
BUILTIN_DEFINITION(cd_paused) { Builtin_SetReal(result, CdAudioIsPaused() ? 1.0 : 0.0); }
BUILTIN_DEFINITION(cd_track) { Builtin_SetReal(result, CdAudioCurrentTrack()); }
BUILTIN_DEFINITION(cd_length) { Builtin_SetReal(result, CdAudioLength()); }
BUILTIN_DEFINITION(cd_track_length) { Builtin_SetReal(result, CdAudioTrackLength(QBGetInt32(args, 0))); }
BUILTIN_DEFINITION(cd_position) { Builtin_SetReal(result, CdAudioPosition()); }
BUILTIN_DEFINITION(cd_track_position) { Builtin_SetReal(result, CdAudioTrackPosition()); }
// Both arguments go on as integers, unchecked here, and the script gets no answer.
BUILTIN_DEFINITION(cd_play) { CdAudioPlay(QBGetInt32(args, 0), QBGetInt32(args, 1)); }
BUILTIN_DEFINITION(cd_stop) { CdAudioStop(); }
BUILTIN_DEFINITION(cd_pause) { CdAudioPause(); }
BUILTIN_DEFINITION(cd_resume) { CdAudioResume(); }
BUILTIN_DEFINITION(cd_set_position) { CdAudioSetPosition(QBGetInt32(args, 0)); }
BUILTIN_DEFINITION(cd_set_track_position) { CdAudioSetTrackPosition(QBGetInt32(args, 0)); }
BUILTIN_DEFINITION(cd_open_door) { CdAudioOpenDoor(); }
BUILTIN_DEFINITION(cd_close_door) { CdAudioCloseDoor(); }
BUILTIN_DEFINITION(MCI_command) {
    // The command runs, and its argument is read, before the old result is released. Keeping the
    // reply in a local string also keeps its characters alive while the result is set from them.
    const std::string reply = Mci_Command(QBGetString(args, 0));
    TypedValue_Free(result);
    TypedValue_SetString(result, reply.c_str());
}

}  // namespace

// Several names share one function, so a row's name does not tell which code runs: the effect
// rows, sound_pan and sound_3d_set_sound_position all lead to sound_takes_slot. Giving one of them
// real behaviour means a new function and a changed row.
void InitSoundFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"sound_play", F_sound_play, 1, 0},
        {"sound_loop", F_sound_loop, 1, 0},
        {"sound_stop", F_sound_stop, 1, 0},
        {"sound_stop_all", F_sound_stop_all, 0, 0},
        {"sound_isplaying", F_sound_isplaying, 1, 0},
        {"sound_volume", F_sound_volume, 2, 0},
        {"sound_fade", F_sound_fade, 3, 0},
        {"sound_pan", F_sound_takes_slot, 2, 0},
        {"sound_background_tempo", F_sound_accepts_nothing, 1, 0},
        {"sound_global_volume", F_sound_global_volume, 1, 0},
        {"sound_set_search_directory", F_sound_accepts_nothing, 1, 0},
        {"sound_effect_set", F_sound_takes_slot, 2, 0},
        {"sound_effect_chorus", F_sound_takes_slot, 8, 0},
        {"sound_effect_compressor", F_sound_takes_slot, 7, 0},
        {"sound_effect_echo", F_sound_takes_slot, 6, 0},
        {"sound_effect_flanger", F_sound_takes_slot, 8, 0},
        {"sound_effect_gargle", F_sound_takes_slot, 3, 0},
        {"sound_effect_equalizer", F_sound_takes_slot, 4, 0},
        {"sound_effect_reverb", F_sound_takes_slot, 5, 0},
        {"sound_3d_set_sound_position", F_sound_takes_slot, 4, 0},
        {"sound_3d_set_sound_velocity", F_sound_3d_takes_slot, 4, 0},
        {"sound_3d_set_sound_distance", F_sound_3d_takes_slot, 3, 0},
        {"sound_3d_set_sound_cone", F_sound_3d_takes_slot, 7, 0},
        {"cd_init", F_cd_init, 0, 0},
        {"cd_present", F_cd_present, 0, 0},
        {"cd_number", F_cd_number, 0, 0},
        {"cd_playing", F_cd_playing, 0, 0},
        {"cd_paused", F_cd_paused, 0, 0},
        {"cd_track", F_cd_track, 0, 0},
        {"cd_length", F_cd_length, 0, 0},
        {"cd_track_length", F_cd_track_length, 1, 0},
        {"cd_position", F_cd_position, 0, 0},
        {"cd_track_position", F_cd_track_position, 0, 0},
        {"cd_play", F_cd_play, 2, 0},
        {"cd_stop", F_cd_stop, 0, 0},
        {"cd_pause", F_cd_pause, 0, 0},
        {"cd_resume", F_cd_resume, 0, 0},
        {"cd_set_position", F_cd_set_position, 1, 0},
        {"cd_set_track_position", F_cd_set_track_position, 1, 0},
        {"cd_open_door", F_cd_open_door, 0, 0},
        {"cd_close_door", F_cd_close_door, 0, 0},
        {"MCI_command", F_MCI_command, 1, 0},
    };
    Function_AddTable(kRows);
}
