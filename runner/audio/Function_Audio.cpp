// The audio_* built-ins over the audio engine. With "-noaudio" each returns at
// once and leaves its result untouched.
#include "audio/Function_Audio.h"

#include "audio/Audio_Buffers.h"
#include "audio/Audio_Debug.h"
#include "audio/Audio_Engine.h"
#include "audio/Audio_Groups.h"
#include "audio/Audio_SyncGroup.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/RunSettings.h"

namespace {

// Shorthands for reading arguments, whose indexes count from 0. A built-in whose row in kRows
// names n arguments may read indexes 0 to n - 1, so a new read at a higher index needs the row
// changed with it.
int32_t I(TypedValue* args, int i) { return QBGetInt32(args, i); }
// Reads the argument as a double and narrows it here, whereas F leaves the conversion to
// QBGetFloat. Positions, velocities and the emitter and master gains come through R; the gain,
// pitch and track position of a sound come through F.
float R(TypedValue* args, int i) { return static_cast<float>(QBGetReal(args, i)); }
float F(TypedValue* args, int i) { return QBGetFloat(args, i); }

// Has to be the first statement of a built-in, before an argument is read or the engine is called.
// The macro ends without a semicolon, so the line that uses it supplies one. Its bare return works
// only in a function that returns void.
#define OFF_RETURNS \
    if (g_NoAudio) return

// ---- Playing and controlling ------------------------------------------------------------

BUILTIN_DEFINITION(audio_play_sound) {
    OFF_RETURNS;
    // The middle argument goes on as the double it was read as, without the narrowing that R would
    // apply. The number the engine returns becomes the script's result.
    Builtin_SetReal(result, Audio_PlaySimpleSound(I(args, 0), QBGetReal(args, 1), I(args, 2)));
}
BUILTIN_DEFINITION(audio_play_sound_on) {
    OFF_RETURNS;
    // Takes one more leading index than audio_play_sound, so the double sits at index 3 here and
    // not at 1.
    Builtin_SetReal(result, Audio_PlaySound(I(args, 0), I(args, 1), I(args, 2), QBGetReal(args, 3)));
}
BUILTIN_DEFINITION(audio_play_sound_at) {
    OFF_RETURNS;
    // The nine arguments are an integer, six floats, an integer and a double, in the same order as
    // the engine call takes them. A slip in one index would still compile, since neighbouring
    // parameters share a type.
    Builtin_SetReal(result, Audio_PlaySoundAt(I(args, 0), R(args, 1), R(args, 2), R(args, 3), R(args, 4), R(args, 5),
                                              R(args, 6), I(args, 7), QBGetReal(args, 8)));
}
BUILTIN_DEFINITION(audio_stop_sound) {
    OFF_RETURNS;
    Audio_StopSound(I(args, 0));
}
BUILTIN_DEFINITION(audio_stop_all) {
    OFF_RETURNS;
    // The flag is fixed at false; scripts have no argument with which to change it.
    Audio_StopAll(false);
}
BUILTIN_DEFINITION(audio_pause_sound) {
    OFF_RETURNS;
    Audio_PauseSound(I(args, 0));
}
BUILTIN_DEFINITION(audio_resume_sound) {
    OFF_RETURNS;
    Audio_ResumeSound(I(args, 0));
}
BUILTIN_DEFINITION(audio_pause_all) {
    OFF_RETURNS;
    Audio_PauseAll();
}
BUILTIN_DEFINITION(audio_resume_all) {
    OFF_RETURNS;
    Audio_ResumeAll();
}
BUILTIN_DEFINITION(audio_is_playing) {
    OFF_RETURNS;
    // Yes-or-no answers leave as the reals 1.0 and 0.0, here and in the other built-ins that wrap
    // a true or false engine call.
    Builtin_SetReal(result, Audio_IsPlaying(I(args, 0)) ? 1.0 : 0.0);
}
BUILTIN_DEFINITION(audio_is_paused) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_IsPaused(I(args, 0)) ? 1.0 : 0.0);
}
BUILTIN_DEFINITION(audio_exists) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_Exists(I(args, 0)) ? 1.0 : 0.0);
}
BUILTIN_DEFINITION(audio_get_type) {
    OFF_RETURNS;
    // The engine's number goes out unchanged, not reduced to 0 or 1 as in the three built-ins
    // above.
    Builtin_SetReal(result, Audio_GetType(I(args, 0)));
}
BUILTIN_DEFINITION(audio_get_name) {
    OFF_RETURNS;
    // Releases what the result held before the string is stored in it. Built-ins with a numeric
    // answer hand the result to Builtin_SetReal instead and have no such step. With audio off the
    // early return comes first, so the old value is not released either.
    TypedValue_Free(result);
    TypedValue_SetString(result, Audio_GetName(I(args, 0)));
}
BUILTIN_DEFINITION(audio_sound_gain) {
    OFF_RETURNS;
    // The gain is a float and the last argument an integer, the same layout as
    // audio_group_set_gain, which names a group where this names a sound.
    Audio_SetSoundGain(I(args, 0), F(args, 1), I(args, 2));
}
BUILTIN_DEFINITION(audio_sound_get_gain) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_GetSoundGain(I(args, 0)));
}
BUILTIN_DEFINITION(audio_sound_pitch) {
    OFF_RETURNS;
    Audio_SetSoundPitch(I(args, 0), F(args, 1));
}
BUILTIN_DEFINITION(audio_sound_get_pitch) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_GetSoundPitch(I(args, 0)));
}
BUILTIN_DEFINITION(audio_sound_length) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_GetSoundLength(I(args, 0)));
}
BUILTIN_DEFINITION(audio_sound_set_track_position) {
    OFF_RETURNS;
    Audio_SetTrackPos(I(args, 0), F(args, 1));
}
BUILTIN_DEFINITION(audio_sound_get_track_position) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_GetTrackPos(I(args, 0)));
}
BUILTIN_DEFINITION(audio_channel_num) {
    OFF_RETURNS;
    Audio_SetChannelCount(I(args, 0));
}
BUILTIN_DEFINITION(audio_system) {
    OFF_RETURNS;
    // Reports the switch itself and asks nothing of the engine. It is the same flag that LayerOff
    // in Function_Sound.cpp tests, so when this answers 1 the sound_play family does nothing.
    Builtin_SetReal(result, g_AudioEngineFlag ? 1.0 : 0.0);
}

// ---- Emitters, listener and falloff -------------------------------------------------------

BUILTIN_DEFINITION(audio_emitter_create) {
    OFF_RETURNS;
    // The number returned here is what the other emitter built-ins expect as argument 0.
    Builtin_SetReal(result, Audio_CreateEmitter());
}
BUILTIN_DEFINITION(audio_emitter_free) {
    OFF_RETURNS;
    Audio_FreeEmitter(I(args, 0));
}
BUILTIN_DEFINITION(audio_emitter_exists) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_EmitterExists(I(args, 0)) ? 1.0 : 0.0);
}
BUILTIN_DEFINITION(audio_emitter_position) {
    OFF_RETURNS;
    Audio_SetEmitterPosition(I(args, 0), R(args, 1), R(args, 2), R(args, 3));
}
BUILTIN_DEFINITION(audio_emitter_velocity) {
    OFF_RETURNS;
    Audio_SetEmitterVelocity(I(args, 0), R(args, 1), R(args, 2), R(args, 3));
}

// A value of an active emitter, or `invalid`.
template <typename Get>
void EmitterValue(TypedValue& result, TypedValue* args, double invalid, Get get) {
    // The lookup runs only while the engine is active; otherwise the pointer is null without
    // Audio_GetEmitter being called. An inactive engine and an emitter that is not found therefore
    // give the script the same answer, `invalid`.
    const AudioEmitter* e = Audio_IsActive() ? Audio_GetEmitter(I(args, 0)) : nullptr;
    // `get` runs only on a non-null emitter, so the getters need no check of their own. The cast
    // brings float fields and the listener mask to the one type the result takes.
    Builtin_SetReal(result, e != nullptr ? double(get(*e)) : invalid);
}

// Defines a whole built-in that reads one emitter field. `expression` is pasted into the lambda,
// so it must name the emitter `e`, and the lambda captures nothing. A new getter also needs its
// row in kRows, with one argument.
#define EMITTER_GETTER(name, invalid, expression)                                            \
    BUILTIN_DEFINITION(name) {                                                               \
        OFF_RETURNS;                                                                         \
        EmitterValue(result, args, invalid, [](const AudioEmitter& e) { return expression; }); \
    }

// The middle value is the answer for a missing emitter: 0 for position, velocity and gain, 1 for
// pitch and listener mask. For example, a freed emitter that is no longer found gives gain 0 and
// pitch 1. Since a real emitter can hold those values too, a script that must tell the cases apart
// has to ask audio_emitter_exists.
EMITTER_GETTER(audio_emitter_get_x, 0.0, e.x)
EMITTER_GETTER(audio_emitter_get_y, 0.0, e.y)
EMITTER_GETTER(audio_emitter_get_z, 0.0, e.z)
EMITTER_GETTER(audio_emitter_get_vx, 0.0, e.vx)
EMITTER_GETTER(audio_emitter_get_vy, 0.0, e.vy)
EMITTER_GETTER(audio_emitter_get_vz, 0.0, e.vz)
EMITTER_GETTER(audio_emitter_get_gain, 0.0, e.gain)
EMITTER_GETTER(audio_emitter_get_pitch, 1.0, e.pitch)
EMITTER_GETTER(audio_emitter_get_listener_mask, 1.0, e.listenerMask)

BUILTIN_DEFINITION(audio_emitter_gain) {
    OFF_RETURNS;
    // The setters pass the index straight to the engine, without the activity test and lookup that
    // EmitterValue makes for the getters.
    Audio_SetEmitterGain(I(args, 0), R(args, 1));
}
BUILTIN_DEFINITION(audio_emitter_pitch) {
    OFF_RETURNS;
    Audio_SetEmitterPitch(I(args, 0), R(args, 1));
}
BUILTIN_DEFINITION(audio_emitter_falloff) {
    OFF_RETURNS;
    Audio_SetEmitterFalloff(I(args, 0), R(args, 1), R(args, 2), R(args, 3));
}
BUILTIN_DEFINITION(audio_emitter_set_listener_mask) {
    OFF_RETURNS;
    // The mask travels as a signed 32-bit integer, so a mask with its top bit set has to arrive as
    // a value that QBGetInt32 can deliver.
    Audio_SetEmitterListenerMask(I(args, 0), I(args, 1));
}
BUILTIN_DEFINITION(audio_sound_get_listener_mask) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_GetSoundListenerMask(I(args, 0)));
}
BUILTIN_DEFINITION(audio_sound_set_listener_mask) {
    OFF_RETURNS;
    Audio_SetSoundListenerMask(I(args, 0), I(args, 1));
}
BUILTIN_DEFINITION(audio_get_listener_mask) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_GetListenerMask());
}
BUILTIN_DEFINITION(audio_set_listener_mask) {
    OFF_RETURNS;
    Audio_SetListenerMask(I(args, 0));
}
BUILTIN_DEFINITION(audio_falloff_set_model) {
    OFF_RETURNS;
    Audio_SetFalloffModel(I(args, 0));
}
BUILTIN_DEFINITION(audio_listener_position) {
    OFF_RETURNS;
    // The short form has no listener argument and always means listener 0, so its coordinates
    // start at index 0. In audio_listener_set_position the listener takes index 0 and the
    // coordinates move up to 1 to 3. Both end in the same engine call.
    Audio_ListenerSetPosition(0, R(args, 0), R(args, 1), R(args, 2));
}
BUILTIN_DEFINITION(audio_listener_velocity) {
    OFF_RETURNS;
    Audio_ListenerSetVelocity(0, R(args, 0), R(args, 1), R(args, 2));
}
BUILTIN_DEFINITION(audio_listener_orientation) {
    OFF_RETURNS;
    // Six floats for listener 0, passed on in the order the script gave them;
    // audio_listener_set_orientation takes the same six one index later.
    Audio_ListenerSetOrientation(0, R(args, 0), R(args, 1), R(args, 2), R(args, 3), R(args, 4), R(args, 5));
}
BUILTIN_DEFINITION(audio_listener_set_position) {
    OFF_RETURNS;
    Audio_ListenerSetPosition(I(args, 0), R(args, 1), R(args, 2), R(args, 3));
}
BUILTIN_DEFINITION(audio_listener_set_velocity) {
    OFF_RETURNS;
    Audio_ListenerSetVelocity(I(args, 0), R(args, 1), R(args, 2), R(args, 3));
}
BUILTIN_DEFINITION(audio_listener_set_orientation) {
    OFF_RETURNS;
    Audio_ListenerSetOrientation(I(args, 0), R(args, 1), R(args, 2), R(args, 3), R(args, 4), R(args, 5), R(args, 6));
}
BUILTIN_DEFINITION(audio_listener_get_data) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_ListenerGetData(I(args, 0)));
}
BUILTIN_DEFINITION(audio_master_gain) {
    OFF_RETURNS;
    // As with the listener built-ins, the short form stands for listener 0: audio_master_gain(0.5)
    // makes the same engine call as audio_set_master_gain(0, 0.5).
    Audio_SetMasterGain(0, R(args, 0));
}
BUILTIN_DEFINITION(audio_set_master_gain) {
    OFF_RETURNS;
    Audio_SetMasterGain(I(args, 0), R(args, 1));
}
BUILTIN_DEFINITION(audio_get_master_gain) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_GetMasterGain(I(args, 0)));
}
BUILTIN_DEFINITION(audio_get_listener_info) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_GetListenerInfo(I(args, 0)));
}
BUILTIN_DEFINITION(audio_get_listener_count) {
    OFF_RETURNS;
    // A constant, not a question to the engine. It agrees with the short forms above, which
    // address listener 0 alone.
    Builtin_SetReal(result, 1.0);
}

// ---- Deprecated music built-ins: they only say so ------------------------------------------

#define DEPRECATED(name)                                         \
    BUILTIN_DEFINITION(name) {                                   \
        OFF_RETURNS;                                             \
        dbg_csol->Output(#name " :: deprecated function\n");     \
    }

// The macro turns the name into text as well as into the function, so this one prints
// "audio_play_music :: deprecated function". Arguments are neither read nor checked, and the
// result is left as it was.
DEPRECATED(audio_play_music)
DEPRECATED(audio_stop_music)
DEPRECATED(audio_pause_music)
DEPRECATED(audio_resume_music)
DEPRECATED(audio_music_gain)

BUILTIN_DEFINITION(audio_music_is_playing) {
    OFF_RETURNS;
    // Written out instead of using the macro because a caller expects an answer: it prints the
    // same message and then reports 0, not playing.
    dbg_csol->Output("audio_music_is_playing :: deprecated function\n");
    Builtin_SetReal(result, 0.0);
}

// ---- Audio groups ----------------------------------------------------------------------------

BUILTIN_DEFINITION(audio_group_load) {
    OFF_RETURNS;
    // The answer is whether the call was accepted or refused, as AudioGroupLoad reports it;
    // progress and completion have their own built-ins below.
    Builtin_SetReal(result, AudioGroupLoad(I(args, 0)) ? 1.0 : 0.0);
}
BUILTIN_DEFINITION(audio_group_unload) {
    OFF_RETURNS;
    Builtin_SetReal(result, AudioGroupUnload(I(args, 0)) ? 1.0 : 0.0);
}
BUILTIN_DEFINITION(audio_group_is_loaded) {
    OFF_RETURNS;
    Builtin_SetReal(result, AudioGroupIsLoaded(I(args, 0)) ? 1.0 : 0.0);
}
BUILTIN_DEFINITION(audio_group_load_progress) {
    OFF_RETURNS;
    // Goes out as the number the group code gives, with no scaling or clamping here.
    Builtin_SetReal(result, AudioGroupLoadProgress(I(args, 0)));
}
BUILTIN_DEFINITION(audio_group_name) {
    OFF_RETURNS;
    // Same order as in audio_get_name: release the old result, then store the string.
    TypedValue_Free(result);
    TypedValue_SetString(result, AudioGroupName(I(args, 0)));
}
BUILTIN_DEFINITION(audio_group_stop_all) {
    OFF_RETURNS;
    // Stopping a group and setting its gain go to Audio_ calls, while loading, names and progress
    // go to the AudioGroup ones.
    Audio_StopGroup(I(args, 0));
}
BUILTIN_DEFINITION(audio_group_set_gain) {
    OFF_RETURNS;
    Audio_SetGroupGain(I(args, 0), F(args, 1), I(args, 2));
}

// ---- Buffer sounds, play queues, streams and recording -----------------------------------------

BUILTIN_DEFINITION(audio_create_buffer_sound) {
    OFF_RETURNS;
    // All six arguments are read as 32-bit integers, so nothing beyond that range can reach the
    // engine. The returned number is the script's only handle on the new sound, and
    // audio_free_buffer_sound takes it as its one argument.
    Builtin_SetReal(result, Audio_CreateBufferSound(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4),
                                                    I(args, 5)));
}
BUILTIN_DEFINITION(audio_free_buffer_sound) {
    OFF_RETURNS;
    // Freeing passes the engine's number back to the script, unlike audio_emitter_free, which
    // reports nothing.
    Builtin_SetReal(result, Audio_FreeBufferSound(I(args, 0)));
}
BUILTIN_DEFINITION(audio_create_play_queue) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_CreatePlayQueue(I(args, 0), I(args, 1), I(args, 2)));
}
BUILTIN_DEFINITION(audio_queue_sound) {
    OFF_RETURNS;
    // Four integers go through in script order, and the engine's number comes back as the answer.
    // Nothing is checked here, so the engine call has to judge the queue and the range.
    Builtin_SetReal(result, Audio_QueueSound(I(args, 0), I(args, 1), I(args, 2), I(args, 3)));
}
BUILTIN_DEFINITION(audio_free_play_queue) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_FreePlayQueue(I(args, 0)));
}
BUILTIN_DEFINITION(audio_create_stream) {
    OFF_RETURNS;
    // The one built-in here that reads a string argument; the pointer goes straight to the engine
    // call.
    Builtin_SetReal(result, Audio_CreateStream(QBGetString(args, 0)));
}
BUILTIN_DEFINITION(audio_destroy_stream) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_DestroyStream(I(args, 0)));
}
BUILTIN_DEFINITION(audio_get_recorder_count) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_GetRecorderCount());
}
BUILTIN_DEFINITION(audio_get_recorder_info) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_GetRecorderInfo(I(args, 0)));
}
BUILTIN_DEFINITION(audio_start_recording) {
    OFF_RETURNS;
    // Start tests the audio-off flag but stop does not, so the two must not be folded into one
    // macro or helper that tests it for both.
    Builtin_SetReal(result, Audio_StartRecording(I(args, 0)));
}
// Runs even with audio off, so a recorder can always be stopped.
BUILTIN_DEFINITION(audio_stop_recording) { Builtin_SetReal(result, Audio_StopRecording(I(args, 0))); }

// ---- Sync groups and the debug display ---------------------------------------------------------

BUILTIN_DEFINITION(audio_create_sync_group) {
    OFF_RETURNS;
    // Tests for greater than zero, not for nonzero: 1 gives true, while 0 and -1 both give false.
    Builtin_SetReal(result, Audio_CreateSyncGroup(I(args, 0) > 0));
}
BUILTIN_DEFINITION(audio_destroy_sync_group) {
    OFF_RETURNS;
    Audio_DestroySyncGroup(I(args, 0));
}
BUILTIN_DEFINITION(audio_play_in_sync_group) {
    OFF_RETURNS;
    // The row for this built-in is wrapped in TakesArguments(2, 4, ...). The body reads indexes 0
    // and 1 only, the two that the lower bound guarantees.
    Builtin_SetReal(result, Audio_PlayInSyncGroup(I(args, 0), I(args, 1)));
}
BUILTIN_DEFINITION(audio_start_sync_group) {
    OFF_RETURNS;
    Audio_StartSyncGroup(I(args, 0));
}
BUILTIN_DEFINITION(audio_stop_sync_group) {
    OFF_RETURNS;
    Audio_StopSyncGroup(I(args, 0));
}
BUILTIN_DEFINITION(audio_pause_sync_group) {
    OFF_RETURNS;
    Audio_PauseSyncGroup(I(args, 0));
}
BUILTIN_DEFINITION(audio_resume_sync_group) {
    OFF_RETURNS;
    Audio_ResumeSyncGroup(I(args, 0));
}
BUILTIN_DEFINITION(audio_sync_group_is_playing) {
    OFF_RETURNS;
    Builtin_SetReal(result, Audio_SyncGroupIsPlaying(I(args, 0)) ? 1.0 : 0.0);
}
BUILTIN_DEFINITION(audio_sync_group_get_track_pos) {
    OFF_RETURNS;
    // The position leaves as a plain number, whereas audio_sync_group_is_playing above turns its
    // answer into 1 or 0.
    Builtin_SetReal(result, Audio_SyncGroupGetTrackPos(I(args, 0)));
}
BUILTIN_DEFINITION(audio_sync_group_debug) {
    OFF_RETURNS;
    Audio_SyncGroupDebug(I(args, 0));
}
BUILTIN_DEFINITION(audio_debug) {
    OFF_RETURNS;
    // Same test as in audio_create_sync_group: zero and negative values switch the display off.
    Audio_DebugSources(I(args, 0) > 0);
}

}  // namespace

// Registers the whole group. A built-in exists for scripts only through its row here: the
// functions sit in an unnamed namespace, so nothing outside can reach them by name. The third
// value in a row is the argument count and has to cover the highest index the function reads;
// audio_play_sound_at reads index 8 and is registered with 9.
void InitAudioFunctions() {
    dbg_csol->Output("Sound..");
    // Registers the older sound_*, cd_* and MCI_command rows from Function_Sound.cpp, so a caller
    // of this function must not call it a second time.
    InitSoundFunctions();
    // Static storage keeps the rows valid after this function returns, whatever Function_AddTable
    // does with them.
    static constexpr BuiltinRow kRows[] = {
        {"audio_listener_position", F_audio_listener_position, 3, 0},
        {"audio_listener_velocity", F_audio_listener_velocity, 3, 0},
        {"audio_listener_orientation", F_audio_listener_orientation, 6, 0},
        {"audio_emitter_position", F_audio_emitter_position, 4, 0},
        {"audio_emitter_create", F_audio_emitter_create, 0, 0},
        {"audio_emitter_free", F_audio_emitter_free, 1, 0},
        {"audio_emitter_exists", F_audio_emitter_exists, 1, 0},
        {"audio_emitter_pitch", F_audio_emitter_pitch, 2, 0},
        {"audio_emitter_velocity", F_audio_emitter_velocity, 4, 0},
        {"audio_emitter_falloff", F_audio_emitter_falloff, 4, 0},
        {"audio_emitter_gain", F_audio_emitter_gain, 2, 0},
        {"audio_emitter_get_gain", F_audio_emitter_get_gain, 1, 0},
        {"audio_emitter_get_pitch", F_audio_emitter_get_pitch, 1, 0},
        {"audio_emitter_get_x", F_audio_emitter_get_x, 1, 0},
        {"audio_emitter_get_y", F_audio_emitter_get_y, 1, 0},
        {"audio_emitter_get_z", F_audio_emitter_get_z, 1, 0},
        {"audio_emitter_get_vx", F_audio_emitter_get_vx, 1, 0},
        {"audio_emitter_get_vy", F_audio_emitter_get_vy, 1, 0},
        {"audio_emitter_get_vz", F_audio_emitter_get_vz, 1, 0},
        {"audio_emitter_get_listener_mask", F_audio_emitter_get_listener_mask, 1, 0},
        {"audio_emitter_set_listener_mask", F_audio_emitter_set_listener_mask, 2, 0},
        {"audio_play_sound", F_audio_play_sound, 3, 0},
        {"audio_play_sound_on", F_audio_play_sound_on, 4, 0},
        {"audio_play_sound_at", F_audio_play_sound_at, 9, 0},
        {"audio_stop_sound", F_audio_stop_sound, 1, 0},
        {"audio_pause_sound", F_audio_pause_sound, 1, 0},
        {"audio_resume_sound", F_audio_resume_sound, 1, 0},
        {"audio_pause_all", F_audio_pause_all, 0, 0},
        {"audio_resume_all", F_audio_resume_all, 0, 0},
        {"audio_is_playing", F_audio_is_playing, 1, 0},
        {"audio_is_paused", F_audio_is_paused, 1, 0},
        {"audio_exists", F_audio_exists, 1, 0},
        {"audio_system", F_audio_system, 0, 0},
        {"audio_get_type", F_audio_get_type, 1, 0},
        {"audio_get_name", F_audio_get_name, 1, 0},
        {"audio_sound_gain", F_audio_sound_gain, 3, 0},
        {"audio_sound_pitch", F_audio_sound_pitch, 2, 0},
        {"audio_stop_all", F_audio_stop_all, 0, 0},
        {"audio_sound_length", F_audio_sound_length, 1, 0},
        {"audio_sound_get_gain", F_audio_sound_get_gain, 1, 0},
        {"audio_sound_get_pitch", F_audio_sound_get_pitch, 1, 0},
        {"audio_sound_get_listener_mask", F_audio_sound_get_listener_mask, 1, 0},
        {"audio_sound_set_listener_mask", F_audio_sound_set_listener_mask, 2, 0},
        {"audio_sound_set_track_position", F_audio_sound_set_track_position, 2, 0},
        {"audio_sound_get_track_position", F_audio_sound_get_track_position, 1, 0},
        {"audio_get_listener_mask", F_audio_get_listener_mask, 0, 0},
        {"audio_set_listener_mask", F_audio_set_listener_mask, 1, 0},
        {"audio_get_listener_count", F_audio_get_listener_count, 0, 0},
        {"audio_get_listener_info", F_audio_get_listener_info, 1, 0},
        {"audio_listener_get_data", F_audio_listener_get_data, 1, 0},
        {"audio_listener_set_position", F_audio_listener_set_position, 4, 0},
        {"audio_listener_set_velocity", F_audio_listener_set_velocity, 4, 0},
        {"audio_listener_set_orientation", F_audio_listener_set_orientation, 7, 0},
        {"audio_master_gain", F_audio_master_gain, 1, 0},
        {"audio_set_master_gain", F_audio_set_master_gain, 2, 0},
        {"audio_get_master_gain", F_audio_get_master_gain, 1, 0},
        {"audio_channel_num", F_audio_channel_num, 1, 0},
        {"audio_falloff_set_model", F_audio_falloff_set_model, 1, 0},
        {"audio_play_music", F_audio_play_music, 2, 0},
        {"audio_stop_music", F_audio_stop_music, 0, 0},
        {"audio_pause_music", F_audio_pause_music, 0, 0},
        {"audio_resume_music", F_audio_resume_music, 0, 0},
        {"audio_music_is_playing", F_audio_music_is_playing, 0, 0},
        {"audio_music_gain", F_audio_music_gain, 2, 0},
        {"audio_group_load", F_audio_group_load, 1, 0},
        {"audio_group_unload", F_audio_group_unload, 1, 0},
        {"audio_group_is_loaded", F_audio_group_is_loaded, 1, 0},
        {"audio_group_load_progress", F_audio_group_load_progress, 1, 0},
        {"audio_group_name", F_audio_group_name, 1, 0},
        {"audio_group_stop_all", F_audio_group_stop_all, 1, 0},
        {"audio_group_set_gain", F_audio_group_set_gain, 3, 0},
        {"audio_create_buffer_sound", F_audio_create_buffer_sound, 6, 0},
        {"audio_free_buffer_sound", F_audio_free_buffer_sound, 1, 0},
        {"audio_create_play_queue", F_audio_create_play_queue, 3, 0},
        {"audio_queue_sound", F_audio_queue_sound, 4, 0},
        {"audio_free_play_queue", F_audio_free_play_queue, 1, 0},
        {"audio_create_stream", F_audio_create_stream, 1, 0},
        {"audio_destroy_stream", F_audio_destroy_stream, 1, 0},
        {"audio_get_recorder_count", F_audio_get_recorder_count, 0, 0},
        {"audio_get_recorder_info", F_audio_get_recorder_info, 1, 0},
        {"audio_start_recording", F_audio_start_recording, 1, 0},
        {"audio_stop_recording", F_audio_stop_recording, 1, 0},
        {"audio_create_sync_group", F_audio_create_sync_group, 1, 0},
        {"audio_destroy_sync_group", F_audio_destroy_sync_group, 1, 0},
        TakesArguments(2, 4, {"audio_play_in_sync_group", F_audio_play_in_sync_group, 4, 0}),
        {"audio_start_sync_group", F_audio_start_sync_group, 1, 0},
        {"audio_stop_sync_group", F_audio_stop_sync_group, 1, 0},
        {"audio_pause_sync_group", F_audio_pause_sync_group, 1, 0},
        {"audio_resume_sync_group", F_audio_resume_sync_group, 1, 0},
        {"audio_sync_group_is_playing", F_audio_sync_group_is_playing, 1, 0},
        {"audio_sync_group_get_track_pos", F_audio_sync_group_get_track_pos, 1, 0},
        {"audio_sync_group_debug", F_audio_sync_group_debug, 1, 0},
        {"audio_debug", F_audio_debug, 1, 0},
    };
    // The array is passed without a separate count, so adding a row needs no other change here.
    Function_AddTable(kRows);
}
