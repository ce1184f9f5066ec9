// Emitters (points that voices follow), the one listener, falloff models and
// listener masks. With a single listener the masks are only kept and reported.
#include <cstdint>

#include "audio/Audio_Engine.h"
#include "core/Console.h"
#include "data/DS_Map.h"
#include "platform/audio/Platform_Audio.h"
#include "core/RunSettings.h"

namespace {

// An emitter's index here is the number the game holds. The list owns the records and stores
// pointers, so growing it moves no record and the `emitter` pointers held by voices stay valid.
// Entries may be null until first used.
std::vector<AudioEmitter*> g_Emitters;
AudioListener g_Listener;
// Copied into emitters when they are reset and into voices when they are made; changing it later
// leaves those copies alone.
int32_t g_DefaultListenerMask = 1;

AudioEmitter* Active(int32_t index) {
    AudioEmitter* emitter = Audio_GetEmitter(index);
    return emitter != nullptr && emitter->active ? emitter : nullptr;
}

// An active streamed voice counts as playing without a look at its source. For a buffered voice
// the source decides, and a paused one still counts, so pausing does not detach it from its
// emitter.
bool VoiceOnSourcePlaying(const AudioVoice* voice) {
    if (!voice->active) return false;
    if (voice->streams) return true;
    SourceState state = PlatformAudio_SourceState(Audio_SourceName(voice->sourceIndex));
    return state == SourceState::Playing || state == SourceState::Paused;
}

}  // namespace

// ---- Emitter records ------------------------------------------------------------

void AudioEmitter::Reset() {
    *this = AudioEmitter{};
    listenerMask = g_DefaultListenerMask;
}

void AudioEmitter::AddVoice(AudioVoice* voice) {
    // The voice takes a copy of the emitter's mask here. A later Audio_SetEmitterListenerMask
    // therefore reaches only voices added after it.
    voice->emitter = this;
    voice->listenerMask = listenerMask;
    for (AudioVoice*& slot : voices)
        if (slot == nullptr || !slot->active) {
            slot = voice;
            return;
        }
    voices.push_back(voice);
}

void AudioEmitter::RemoveVoice(AudioVoice* voice) {
    // The entry is set to null and not erased, so the list keeps its size and order while someone
    // walks it; AddVoice fills such gaps again.
    for (AudioVoice*& slot : voices)
        if (slot == voice) slot = nullptr;
    voice->emitter = nullptr;
}

AudioEmitter* Audio_GetEmitter(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_Emitters.size()) return nullptr;
    return g_Emitters[static_cast<size_t>(index)];
}

int32_t Audio_CreateEmitter() {
    if (!Audio_IsActive()) return -1;
    // The lowest index that is null or inactive is taken, so the number of a freed emitter is
    // handed out again.
    for (size_t i = 0; i < g_Emitters.size(); ++i) {
        if (g_Emitters[i] == nullptr) {
            g_Emitters[i] = new AudioEmitter;
            g_Emitters[i]->Reset();
        }
        if (!g_Emitters[i]->active) {
            g_Emitters[i]->active = true;
            return static_cast<int32_t>(i);
        }
    }
    const size_t index = g_Emitters.size();
    // Grows by eight entries but builds only the one needed. With eight active emitters the new
    // one gets index 8, and 9 to 15 stay null until a later call reaches them.
    g_Emitters.resize(index + 8, nullptr);
    g_Emitters[index] = new AudioEmitter;
    g_Emitters[index]->Reset();
    g_Emitters[index]->active = true;
    return static_cast<int32_t>(index);
}

void Audio_FreeEmitter(int32_t index) {
    if (!Audio_IsActive()) return;
    AudioEmitter* emitter = Audio_GetEmitter(index);
    if (emitter == nullptr) return;
    // These are soft stops: the voices fall silent now and are freed by a later Audio_Tick. The
    // record itself stays allocated because those voices still point at it.
    for (AudioVoice* voice : emitter->voices)
        if (voice != nullptr && voice->active && voice->stopCountdown == 0 && voice->sourceIndex >= 0)
            Audio_StopVoice(voice, false);
    emitter->active = false;
}

bool Audio_EmitterExists(int32_t index) { return Audio_IsActive() && Active(index) != nullptr; }

void Audio_SetEmitterPosition(int32_t index, float x, float y, float z) {
    // Only stores the position. Audio_EmittersTick passes it to the sources, so several moves
    // within one tick cost a single update.
    if (AudioEmitter* e = Audio_IsActive() ? Audio_GetEmitter(index) : nullptr) {
        e->x = x;
        e->y = y;
        e->z = z;
    }
}

void Audio_SetEmitterVelocity(int32_t index, float x, float y, float z) {
    if (AudioEmitter* e = Audio_IsActive() ? Audio_GetEmitter(index) : nullptr) {
        e->vx = x;
        e->vy = y;
        e->vz = z;
    }
}

void Audio_SetEmitterFalloff(int32_t index, float referenceDistance, float maxDistance, float falloffFactor) {
    AudioEmitter* e = Audio_IsActive() ? Audio_GetEmitter(index) : nullptr;
    if (e == nullptr) return;
    e->referenceDistance = referenceDistance;
    e->maxDistance = maxDistance;
    e->falloffFactor = falloffFactor;
    // The tick passes on position and velocity but not falloff, so voices already playing get the
    // new distances here. Later voices read them from the record when they start.
    for (AudioVoice* voice : e->voices) {
        if (voice == nullptr || !VoiceOnSourcePlaying(voice)) continue;
        const uint32_t source = Audio_SourceName(voice->sourceIndex);
        PlatformAudio_SourceMaxDistance(source, maxDistance);
        PlatformAudio_SourceReferenceDistance(source, referenceDistance);
        PlatformAudio_SourceRolloff(source, falloffFactor);
        if (PlatformAudio_GetError() != 0) dbg_csol->Output("Error updating emitter\n");
    }
}

void Audio_SetEmitterGain(int32_t index, float gain) {
    AudioEmitter* e = Audio_IsActive() ? Audio_GetEmitter(index) : nullptr;
    // A negative gain is ignored, not clamped. Playing voices pick up the new value when
    // Audio_Tick next pushes their gain.
    if (e != nullptr && gain >= 0.0f) e->gain = gain;
}

void Audio_SetEmitterPitch(int32_t index, float pitch) {
    AudioEmitter* e = Audio_IsActive() ? Audio_GetEmitter(index) : nullptr;
    if (e == nullptr || pitch < 0.0f) return;
    e->pitch = pitch;
    for (AudioVoice* voice : e->voices) {
        // Voices in a soft stop are left alone. The others get the product of both pitches at
        // once, since the tick does not push pitch: a sound at 1.5 on an emitter at 2 plays at 3.
        if (voice == nullptr || !voice->active || voice->stopCountdown != 0 || voice->sourceIndex < 0) continue;
        const CSoundAsset* sound = Audio_GetSoundAsset(voice->soundId);
        if (sound != nullptr) PlatformAudio_SourcePitch(Audio_SourceName(voice->sourceIndex), sound->pitch * pitch);
    }
}

void Audio_SetEmitterListenerMask(int32_t index, int32_t mask) {
    if (AudioEmitter* e = Audio_IsActive() ? Audio_GetEmitter(index) : nullptr) e->listenerMask = mask;
}

// Each tick: voices that still play follow their emitter; the others leave it.
void Audio_EmittersTick() {
    for (AudioEmitter* e : g_Emitters) {
        if (e == nullptr || !e->active) continue;
        // Taken by reference so that a finished voice's entry in the list can be set to null
        // below.
        for (AudioVoice*& voice : e->voices) {
            if (voice == nullptr) continue;
            if (VoiceOnSourcePlaying(voice)) {
                const uint32_t source = Audio_SourceName(voice->sourceIndex);
                PlatformAudio_SourcePosition(source, e->x, e->y, e->z);
                PlatformAudio_SourceVelocity(source, e->vx, e->vy, e->vz);
                if (PlatformAudio_GetError() != 0) dbg_csol->Output("Error updating emitter\n");
            } else {
                // Releases the voice without Audio_FreeVoice, so the engine's search position is
                // not lowered. Audio_AllocVoice allows for this by keeping voices with an emitter
                // out of the stretch it skips.
                voice->active = false;
                voice->stopCountdown = 0;
                voice->stopping = false;
                voice->emitter = nullptr;
                voice = nullptr;
            }
        }
    }
}

void Audio_FreeEmitters() {
    // Does not clear the `emitter` pointers of voices, so the voices must not be used with their
    // emitters afterwards. Audio_Quit deletes them right after this call.
    for (AudioEmitter* e : g_Emitters) delete e;
    g_Emitters.clear();
}

// ---- The listener ---------------------------------------------------------------

AudioListener* Audio_Listener() { return &g_Listener; }

// The setters below only store values; Audio_Tick calls this to send them. The error is read after
// each call so that the message names the call that raised it.
void AudioListener::Apply() const {
    if (!PlatformAudio_IsOpen()) return;
    PlatformAudio_ListenerPosition(x, y, z);
    if (int32_t error = PlatformAudio_GetError()) dbg_csol->Output("Error setting listener position %d\n", error);
    PlatformAudio_ListenerVelocity(vx, vy, vz);
    if (int32_t error = PlatformAudio_GetError()) dbg_csol->Output("Error setting listener velocity %d\n", error);
    PlatformAudio_ListenerOrientation(atX, atY, atZ, upX, upY, upZ);
    if (int32_t error = PlatformAudio_GetError()) dbg_csol->Output("Error setting listener orientation %d\n", error);
}

void Audio_ListenerSetPosition(int32_t index, float x, float y, float z) {
    // Only listener 0 exists: setters ignore any other index and getters answer -1 or 0.
    if (index != 0) return;
    g_Listener.x = x;
    g_Listener.y = y;
    g_Listener.z = z;
}

void Audio_ListenerSetVelocity(int32_t index, float x, float y, float z) {
    if (index != 0) return;
    g_Listener.vx = x;
    g_Listener.vy = y;
    g_Listener.vz = z;
}

void Audio_ListenerSetOrientation(int32_t index, float atX, float atY, float atZ, float upX, float upY, float upZ) {
    if (index != 0) return;
    g_Listener.atX = atX;
    g_Listener.atY = atY;
    g_Listener.atZ = atZ;
    g_Listener.upX = upX;
    g_Listener.upY = upY;
    g_Listener.upZ = upZ;
}

int32_t Audio_ListenerGetData(int32_t index) {
    if (index != 0) return -1;
    const AudioListener& l = g_Listener;
    // Each entry is a key, a number and a string, and the null string marks the entry as a number.
    // The 12 must match the count of entries that follow.
    return CreateDsMap(12, "x", double(l.x), nullptr, "y", double(l.y), nullptr, "z", double(l.z), nullptr, "vx",
                       double(l.vx), nullptr, "vy", double(l.vy), nullptr, "vz", double(l.vz), nullptr, "lookat_x",
                       double(l.atX), nullptr, "lookat_y", double(l.atY), nullptr, "lookat_z", double(l.atZ), nullptr,
                       "up_x", double(l.upX), nullptr, "up_y", double(l.upY), nullptr, "up_z", double(l.upZ), nullptr);
}

void Audio_SetMasterGain(int32_t index, float gain) {
    if (index != 0) return;
    // Negative gain becomes 0 and there is no upper limit. Unlike position and orientation, the
    // gain goes to the device at once because Apply does not send it.
    g_Listener.gain = gain < 0.0f ? 0.0f : gain;
    PlatformAudio_ListenerGain(g_Listener.gain);
}

float Audio_GetMasterGain(int32_t index) { return index == 0 ? g_Listener.gain : 0.0f; }

int32_t Audio_GetListenerMask() { return g_DefaultListenerMask; }
void Audio_SetListenerMask(int32_t mask) { g_DefaultListenerMask = mask; }

int32_t Audio_GetListenerInfo(int32_t index) {
    if (index != 0) return -1;
    return CreateDsMap(3, "name", 0.0, "default", "mask", 1.0, nullptr, "index", 0.0, nullptr);
}

void Audio_SetFalloffModel(int32_t model) {
    // The game's model number is an index into this table, so model 3 sends 0xD003. A number
    // outside 0 to 6 is reported and the current model stays.
    static const int32_t kModels[] = {0, 0xD001, 0xD002, 0xD003, 0xD004, 0xD005, 0xD006};
    if (model < 0 || model > 6) {
        dbg_csol->Output("Attempting to set audio falloff to unknown model\n");
        return;
    }
    PlatformAudio_DistanceModel(kModels[model]);
}

int32_t Audio_GetSoundListenerMask(int32_t id) {
    // Masks are kept per voice. A sound id, or a voice that has ended or is stopping, answers 1.
    const AudioVoice* voice = id >= AUDIO_VOICE_ID_BASE ? Audio_FindVoice(id) : nullptr;
    return voice != nullptr ? voice->listenerMask : 1;
}

void Audio_SetSoundListenerMask(int32_t id, int32_t mask) {
    AudioVoice* voice = id >= AUDIO_VOICE_ID_BASE ? Audio_FindVoice(id) : nullptr;
    if (voice != nullptr) voice->listenerMask = mask;
}
