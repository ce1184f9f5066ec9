/*
 * Plays the game's sounds on a fixed pool of device sources. Audio_Load builds the sound records
 * and Audio_WAVs points them at their bytes; after Audio_Init has made the sources,
 * Audio_PrepareSounds makes the records playable. A play takes a voice from Audio_AllocVoice, sets
 * up its source and starts it from a buffer or through the streamer. Audio_Tick then advances
 * fades, finishes soft stops and updates gains. Ids at or above AUDIO_VOICE_ID_BASE name one
 * playing voice and lower ids name a sound, so many calls here act on one voice or on every voice
 * of a sound.
 */
#include "audio/Audio_Engine.h"
#include "core/Core_Seams.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/Audio_Buffers.h"
#include "audio/Audio_Groups.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_OggWeigher.h"
#include "audio/Audio_SyncGroup.h"
#include "audio/Audio_Wave.h"
#include "audio/Sound_Main.h"
#include "core/Console.h"
#include "core/Container_View.h"
#include "data/File_Area.h"
#include "platform/audio/Platform_Audio.h"
#include "core/RunSettings.h"

bool g_AudioEngineFlag = false;

namespace {

// Limits for Audio_SetSoundPitch; the lower one keeps a pitch of zero or less from reaching the
// device.
constexpr float kPitchMin = 0.0039f;
constexpr float kPitchMax = 256.0f;
// Far below ordinary priorities, so a voice in a soft stop is the first to be replaced when
// Audio_AllocVoice runs out of free ones.
constexpr double kSoftStopPriority = -1e9;

// `sounds` and `names` run in parallel, and an index into them is the sound's id; a null sound
// marks an unused id. `voices[i]` uses `sources[i]`, which lets a voice's sourceIndex double as
// its place in the search kept by scanFrom. Voices are made on demand and deleted only together
// with the sources.
struct AudioEngine {
    bool started = false;
    std::vector<uint32_t> sources;
    int32_t voiceLimit = AUDIO_DEFAULT_SOURCES - 1;
    std::vector<CSoundAsset*> sounds;
    std::vector<std::string> names;
    std::vector<AudioVoice*> voices;
    int32_t nextVoiceId = AUDIO_FIRST_VOICE_ID;
    int32_t groupCount = 0;  // audio groups the data file defines
    uint32_t tick = 1;       // counts ticks; 0 is never current
    // Every voice below scanFrom was seen busy in tick scanTick and stays so until the next tick or
    // until one of them is freed: a search for a free voice starts there, not at the first voice.
    size_t scanFrom = 0;
    uint32_t scanTick = 0;
    COggAudio streamer;
};

AudioEngine g_Engine;

// Does not check the index, so it is only for voices made by this engine, whose sourceIndex
// matches an existing source. Audio_SourceName is the checked form.
uint32_t SourceOf(const AudioVoice* voice) { return g_Engine.sources[static_cast<size_t>(voice->sourceIndex)]; }

// Started alone is not enough: the engine must also be enabled and sound not switched off. Most
// public calls test this first and do nothing otherwise.
bool On() { return !g_NoAudio && g_AudioEngineFlag && g_Engine.started; }

bool IsVoiceId(int32_t id) { return id >= AUDIO_VOICE_ID_BASE; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

int32_t FadeFrames(int32_t milliseconds) {
    int32_t rate = g_CoreSeam.frameRate();
    if (rate < 1) rate = 1;
    // Whole milliseconds per frame, at least 1. At 60 frames a second this is 16, so a fade of 500
    // ms takes 31 ticks. The result is at least 1, which keeps the callers' division by the frame
    // count valid.
    int32_t frameTime = std::max(1, 1000 / rate);
    return std::max(1, milliseconds / frameTime);
}

float EmitterGain(const AudioVoice* voice) { return voice->emitter != nullptr ? voice->emitter->gain : 1.0f; }
float EmitterPitch(const AudioVoice* voice) { return voice->emitter != nullptr ? voice->emitter->pitch : 1.0f; }

bool SourcePlayingOrPaused(const AudioVoice* voice) {
    SourceState state = PlatformAudio_SourceState(SourceOf(voice));
    return state == SourceState::Playing || state == SourceState::Paused;
}

bool VoicePlaying(const AudioVoice* voice) {
    // The active flag alone does not prove that sound is playing. A buffered voice whose source
    // ran out stays active until Audio_AllocVoice reclaims it or its emitter lets it go, so the
    // source is asked as well.
    return voice->active && (voice->streams || SourcePlayingOrPaused(voice));
}

// Calls f on the voice an id names, or on every active voice of the sound it names.
template <typename F>
void ForEachVoiceOf(int32_t id, bool skipCountdown, F f) {
    // A voice id reaches at most one voice, and Audio_FindVoice hides voices that are stopping. An
    // id that matches nothing simply makes no call.
    if (IsVoiceId(id)) {
        if (AudioVoice* voice = Audio_FindVoice(id)) f(voice);
        return;
    }
    for (AudioVoice* voice : g_Engine.voices)
        if (voice->active && voice->soundId == id && !(skipCountdown && voice->stopCountdown != 0)) f(voice);
}

}  // namespace

// Finds a voice in four steps: the queue's own voice, an existing voice that is free or finished,
// a new voice while the pool has room, and last a voice of lower priority. Null means that none
// could be had. The result still carries the data of its last play, so the caller must run
// SetupVoice on it and start it.
AudioVoice* Audio_AllocVoice(int32_t soundId, double priority) {
    const CSoundAsset* sound = Audio_GetSoundAsset(soundId);
    const bool newStreams = sound != nullptr && sound->Streams();
    // A queue keeps to one voice, even one not started yet, because that voice's source holds the
    // queued buffers.
    if (Audio_IsQueueId(soundId))
        for (AudioVoice* voice : g_Engine.voices)
            if (voice->stopCountdown == 0 && voice->soundId == soundId) return voice;
    // Asking each voice's source for its state made a frame's plays quadratic in
    // the voices: a source seen busy (or just started) in this tick counts as
    // busy until the next tick, as if the look had been taken a moment earlier.
    if (g_Engine.scanTick != g_Engine.tick) {
        g_Engine.scanTick = g_Engine.tick;
        g_Engine.scanFrom = 0;
    }
    // The prefix of voices skipped only for being busy in this tick grows as they are passed.
    bool prefix = true;
    // Only an unbroken run of busy voices from the start may move scanFrom forward. Once a voice
    // is passed for another reason, `prefix` stays false, because that voice could become free
    // again within the tick.
    for (size_t i = g_Engine.scanFrom; i < g_Engine.voices.size(); ++i) {
        AudioVoice* voice = g_Engine.voices[i];
        // A queue's voice keeps its source while buffers wait on it, played or not.
        if (Audio_IsQueueId(voice->soundId) && PlatformAudio_SourceQueued(SourceOf(voice)) > 0) {
            prefix = false;
            continue;
        }
        // An inactive voice is ready at once, without a device query.
        if (!voice->active) return voice;
        if (!voice->streams) {
            // Known to be busy in this tick, either from an earlier look or because it was just
            // started. Voices with an emitter do not extend the skipped stretch, since
            // Audio_EmittersTick can release them without lowering scanFrom.
            if (voice->busyTick == g_Engine.tick) {
                if (prefix && voice->emitter == nullptr) g_Engine.scanFrom = i + 1;
                else prefix = false;
                continue;
            }
            // A source that has stopped, or never played, means the sound is over although the
            // voice is still marked active. Audio_FreeVoice clears the old play first, including
            // its emitter entry and attached buffer.
            SourceState state = PlatformAudio_SourceState(SourceOf(voice));
            if (state == SourceState::Stopped || state == SourceState::Initial) {
                Audio_FreeVoice(voice);
                return voice;
            }
            voice->busyTick = g_Engine.tick;
            if (prefix && voice->emitter == nullptr) g_Engine.scanFrom = i + 1;
            else prefix = false;
        } else if (voice->stopping && voice->stopCountdown == 0 && newStreams) {
            // This voice's stream has already been told to stop, and only another streamed sound
            // may take it over. It has not gone through Audio_FreeVoice, so its emitter must be
            // told here.
            if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
            return voice;
        } else {
            prefix = false;
        }
    }
    if (static_cast<int32_t>(g_Engine.voices.size()) < g_Engine.voiceLimit) {
        auto* voice = new AudioVoice;
        // The new voice takes the source with the same index as its place in the list, which keeps
        // the pairing of voices and sources.
        voice->sourceIndex = static_cast<int32_t>(g_Engine.voices.size());
        voice->listenerMask = Audio_GetListenerMask();
        g_Engine.voices.push_back(voice);
        return voice;
    }
    AudioVoice* victim = nullptr;
    for (AudioVoice* voice : g_Engine.voices) {
        // A buffered sound cannot replace a stream, because stopping a stream only asks the
        // streamer to end it and does not free the source at once.
        if (voice->streams && !newStreams) continue;
        // Strictly lower priority is needed, and the lowest wins, the first one on a tie. With
        // voices at 5, 2 and 2 a request at 3 takes the first 2, while a request at 2 gets
        // nothing.
        if (voice->priority < priority && (victim == nullptr || voice->priority < victim->priority)) victim = voice;
    }
    if (victim != nullptr) Audio_StopVoice(victim, true);
    return victim;
}

// Ids only count up until Audio_Quit resets the counter, so an id kept from an earlier play does
// not find a later one.
int32_t Audio_TakeVoiceId() { return g_Engine.nextVoiceId++; }

namespace {

// Fills the fields every play sets; the caller sets the source and starts it.
void SetupVoice(AudioVoice* voice, int32_t soundId, int32_t loop, double priority) {
    // A new id for each play cuts the old one off: a game still holding the previous id of this
    // voice no longer reaches it. The active and stopping flags are left for StartVoice.
    voice->voiceId = Audio_TakeVoiceId();
    voice->soundId = soundId;
    voice->loop = loop > 0;
    voice->priority = priority;
    voice->gain = 1.0f;
    voice->pitch = 1.0f;
    voice->fadeStep = 0.0f;
    voice->fadeFrames = 0;
    voice->stopCountdown = 0;
}

// A sound played from its own buffer from the start: the usual effect. Its start is
// checked with one error query after all its calls (CheckBufferedStart); other
// starts query around each step as they go.
bool PlainBufferedStart(const CSoundAsset* sound) {
    return !sound->isQueue && !sound->Streams() && sound->alBuffer > 0 && sound->startPosition <= 0.0f;
}

// `checked`: the caller makes one error query after the whole start and sorts out
// which call failed only then (CheckBufferedStart); else the buffer is checked here.
void StartVoice(CSoundAsset* sound, AudioVoice* voice, bool checked = false) {
    // Stays false when the stream does not start or the sound has neither stream nor buffer; the
    // voice's flags are then left as they were.
    bool started = false;
    const uint32_t source = SourceOf(voice);
    if (sound->isQueue) {
        PlatformAudio_SourcePlay(source);
        // Marks the source as busy for the rest of this tick, so the next Audio_AllocVoice passes
        // it without asking the device.
        voice->busyTick = g_Engine.tick;
        started = true;
    } else if (sound->Streams()) {
        // Prepare empties the path of a streamed sound, so its file is looked up at the first play
        // and the result is kept for later ones.
        if (sound->streamed && sound->path.empty()) Audio_ResolveStreamPath(sound);
        started = g_Engine.streamer.PlaySound(voice->sourceIndex, sound, voice->loop, sound->startPosition) != -1;
    } else if (sound->alBuffer > 0) {
        PlatformAudio_SourceBuffer(source, static_cast<uint32_t>(sound->alBuffer));
        if (!checked && PlatformAudio_GetError() != 0) dbg_csol->Output("Error setting sample buffer\n");
        PlatformAudio_SourceLooping(source, voice->loop);
        // Set after the buffer is attached, because the offset applies to the buffer the source
        // holds, and before the play, so that nothing is heard from the beginning.
        if (sound->startPosition > 0.0f) {
            PlatformAudio_SourceSetSeconds(source, sound->startPosition);
            Audio_CheckALError("set track position offset failed");
        }
        PlatformAudio_SourcePlay(source);
        voice->busyTick = g_Engine.tick;
        started = true;
    }
    if (started) {
        voice->stopping = false;
        // Remembered on the voice because pausing, stopping and position calls choose between the
        // streamer and the source by this flag.
        voice->streams = sound->Streams();
        voice->active = true;
    }
}

// The checks common to every play: the sound, when it may play; else the answer in `result`.
CSoundAsset* PlayableSound(int32_t soundId, int32_t notLoadedResult, int32_t* result) {
    CSoundAsset* sound = Audio_GetSoundAsset(soundId);
    if (sound == nullptr) {
        dbg_csol->Output("Error: no sound exists for soundid %d\n", soundId);
        *result = 0;
        return nullptr;
    }
    // The answer for an unloaded group depends on the caller: Audio_PlaySimpleSound passes -1, the
    // two positional plays pass 0. A sound that does not exist answers 0 for all three.
    if (!AudioGroupIsLoaded(sound->group)) {
        dbg_csol->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
        *result = notLoadedResult;
        return nullptr;
    }
    return sound;
}

void LogPendingError(const char* format, int32_t value) {
    // Reading the error also clears it, so each message covers only the calls made since the last
    // query.
    if (PlatformAudio_GetError() != 0) dbg_csol->Output(format, value);
}

// The one error query after a plain buffered start (PlainBufferedStart). An error
// is rare, so only then are the source's buffer and state read to tell which call
// raised it, and the message is the one a query after that call would have logged:
// a source without the sound's buffer failed at the buffer ("Error setting sample
// buffer"), one holding it but not playing failed at the play (`afterFormat`); a
// source that holds its buffer and plays started well, so the error was pending
// before the start (`beforeFormat`; null when the caller queried before it, and so
// the error came from the source's settings, which the play's message covers).
void CheckBufferedStart(const CSoundAsset* sound, const AudioVoice* voice, const char* beforeFormat,
                        const char* afterFormat, int32_t value) {
    if (PlatformAudio_GetError() == 0) return;
    const uint32_t source = SourceOf(voice);
    const bool holdsBuffer = PlatformAudio_SourceGetBuffer(source) == static_cast<uint32_t>(sound->alBuffer);
    const SourceState state = PlatformAudio_SourceState(source);
    PlatformAudio_GetError();  // what the look itself raised (a source name refused again)
    if (!holdsBuffer) dbg_csol->Output("Error setting sample buffer\n");
    else if (state != SourceState::Playing && state != SourceState::Paused) dbg_csol->Output(afterFormat, value);
    else dbg_csol->Output(beforeFormat != nullptr ? beforeFormat : afterFormat, value);
}

void FreeTables() {
    // Deleting a record also releases its device buffer, and every CSoundAsset pointer from this
    // table is invalid afterwards. Names go in the same step because both tables are read with one
    // index.
    for (CSoundAsset* sound : g_Engine.sounds) delete sound;
    g_Engine.sounds.clear();
    g_Engine.names.clear();
}

}  // namespace

// ---- Sound records ------------------------------------------------------------------

CSoundAsset::~CSoundAsset() {
    // A weighing made ahead of the record's use waits for it no more.
    Audio_DropWeighingAhead(this);
    // Buffers belong to the open device, so with the device closed there is nothing left to
    // delete.
    if (alBuffer > 0 && PlatformAudio_IsOpen()) {
        uint32_t name = static_cast<uint32_t>(alBuffer);
        PlatformAudio_DeleteBuffers(1, &name);
    }
}

void CSoundAsset::Prepare(int32_t forGroup, std::string* log) {
    if (g_NoAudio || data == nullptr) return;
    // A data file without audio groups has everything in group 0, whatever the record says.
    // Otherwise only records of the requested group are prepared, so loading one group leaves the
    // others untouched.
    if (g_Engine.groupCount == 0) group = 0;
    else if (group != forGroup) return;
    if (streamed) {
        // A streamed sound needs no buffer. Clearing the path makes StartVoice look the file up
        // again at the next play.
        path.clear();
        return;
    }
    // New bytes: what a weighing found of the old ones is no answer for them.
    oggWeighing->Forget();
    if (decompressOnLoad) {
        // The record points at the container's bytes and does not copy them, so that memory must
        // stay valid as long as the sound can be used.
        compressedBytes = data;
        compressedLength = static_cast<int32_t>(dataLength);
        alBuffer = static_cast<int32_t>(DecompressOgg(this, log));
        return;
    }
    if (compressed) {
        // Stays compressed and gets no device buffer; the streamer decodes these bytes during
        // play.
        compressedBytes = data;
        compressedLength = static_cast<int32_t>(dataLength);
        return;
    }
    WaveData wave;
    const char* why = nullptr;
    if (!Wave_Parse(data, dataLength, &wave, &why)) {
        Audio_Log(log, "Sound %s refused: damaged WAVE data (%s)\n", fileName.c_str(), why);
        return;
    }
    uint32_t buffer = 0;
    if (!PlatformAudio_GenBuffers(1, &buffer)) {
        Audio_CheckALError("alGenBuffers", log);
        return;
    }
    PlatformAudio_BufferData(buffer, wave.channels, wave.bits, wave.samples, static_cast<int32_t>(wave.bytes),
                             wave.rate);
    // The buffer name is stored in the record only after the upload succeeded. On failure it is
    // deleted here, since nothing else would know it, and the sound is left without a buffer.
    int32_t error = PlatformAudio_GetError();
    if (error != 0) {
        Audio_Log(log, "OpenAL error: %d (%s)\n", error, "alBufferData");
        PlatformAudio_DeleteBuffers(1, &buffer);
        return;
    }
    alBuffer = static_cast<int32_t>(buffer);
}

// ---- Chunks -------------------------------------------------------------------------

bool Audio_ReadSOND(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    // The engine flag decides which of the two sound systems reads the chunk. It must have its
    // final value before the chunks arrive, or the sounds and their data would land in different
    // systems.
    return g_AudioEngineFlag ? Audio_Load(body, size, context) : Sound_Init(body, size, context);
}

bool Audio_ReadAUDO(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    return g_AudioEngineFlag ? Audio_WAVs(body, size, context, 0) : Wave_Init(body, size, context);
}

bool Audio_ReadAGRP(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    if (!AudioGroup_Load(body, size, context)) return false;
    // Prepare and Audio_WAVs test this count to decide whether a record's group number means
    // anything, so it has to be known before the audio data is assigned.
    g_Engine.groupCount = AudioGroup_Count();
    return true;
}

// The offset table of a chunk ({u32 count, count × u32}) when it fits in the body.
static bool OffsetTable(const uint8_t* body, uint32_t size, uint32_t* count, const char* tag) {
    if (size < 4) return false;
    std::memcpy(count, body, 4);
    // Dividing the space avoids an overflow of count * 4 for a damaged count. A body of 20 bytes
    // has room for (20 - 4) / 4 = 4 entries.
    if (*count > (size - 4) / 4) {
        dbg_csol->Output("%s: %u entries do not fit in %u bytes\n", tag, *count, size);
        return false;
    }
    return true;
}

bool Audio_Load(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    dbg_csol->Output("Audio_Load()\n");
    // The old records go first, so after a failed read the tables are empty and do not mix two
    // files.
    FreeTables();
    uint32_t count = 0;
    if (!OffsetTable(body, size, &count, "SOND")) return false;
    SContainerView view{context.base, context.size};
    // Sized for every entry at once, so a skipped or refused entry leaves a null sound and an
    // empty name and the ids of the others do not shift.
    g_Engine.sounds.assign(count, nullptr);
    g_Engine.names.assign(count, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        // Copied bytewise because the table need not be aligned. The offset counts from the start
        // of the container, not of this chunk, and 0 marks an unused id.
        std::memcpy(&offset, body + 4 + 4 * i, 4);
        if (offset == 0) continue;
        // The view remembers a failed read, so the mark is cleared for each entry; otherwise one
        // damaged sound would refuse all those after it.
        view.bad = false;
        const char* name = view.Text(view.U32(offset));
        const int32_t kind = view.I32(offset + 4);
        const char* file = view.Text(view.U32(offset + 12));
        const float volume = view.F32(offset + 20);
        const int32_t group = view.I32(offset + 28);
        const int32_t audioIndex = view.I32(offset + 32);
        if (view.bad || name == nullptr) {
            dbg_csol->Output("Audio_Load: sound %u refused: its entry does not fit in the container\n", i);
            continue;
        }
        auto* sound = new CSoundAsset;
        sound->fileName = file != nullptr ? file : "";
        sound->gain = volume;
        sound->audioIndex = audioIndex;
        sound->group = group;
        sound->alBuffer = 0;
        // Kinds from 100 up are exact values: 100 is streamed and compressed, 102 compressed in
        // memory, 103 decompressed on load, and others such as 101 set no flag. Below 100, any
        // kind above 0 is both streamed and compressed.
        if (kind >= 100) {
            sound->streamed = kind == 100;
            sound->compressed = kind == 100 || kind == 102;
            sound->decompressOnLoad = kind == 103;
        } else {
            sound->streamed = sound->compressed = kind > 0;
        }
        g_Engine.sounds[i] = sound;
        g_Engine.names[i] = name;
    }
    return true;
}

// Gives each record of one group its bytes. The records must already exist, so Audio_Load has to
// run first. This only stores where the bytes are; Prepare later turns them into something
// playable.
bool Audio_WAVs(const uint8_t* body, uint32_t size, const ChunkContext& context, int32_t group) {
    dbg_csol->Output("Audio_WAVs()\n");
    uint32_t count = 0;
    if (!OffsetTable(body, size, &count, "AUDO")) return false;
    for (size_t i = 0; i < g_Engine.sounds.size(); ++i) {
        CSoundAsset* sound = g_Engine.sounds[i];
        if (sound == nullptr) continue;
        if (g_Engine.groupCount == 0) sound->group = 0;
        if (sound->group != group) continue;
        Audio_FindRecord(body, count, sound->audioIndex, context, g_Engine.names[i].c_str(), &sound->data,
                         &sound->dataLength);
    }
    return true;
}

// Finds one audio record, a 32-bit length followed by that many bytes, and returns a pointer into
// the container. The outputs are cleared first, so on failure they read null and 0. The caller
// must already have checked that `count` entries fit in the body, because the table is read here
// without another test.
bool Audio_FindRecord(const uint8_t* body, uint32_t count, int32_t index, const ChunkContext& context,
                      const char* soundName, const uint8_t** data, uint32_t* length) {
    *data = nullptr;
    *length = 0;
    if (index < 0 || static_cast<uint32_t>(index) >= count) return false;
    uint32_t offset;
    std::memcpy(&offset, body + 4 + 4 * static_cast<size_t>(index), 4);
    if (offset == 0) return false;
    SContainerView view{context.base, context.size};
    const uint32_t recordLength = view.U32(offset);
    // The order matters: only when the length itself could be read is offset + 4 within the
    // container, so the subtraction does not wrap. In a container of 1000 bytes a record at 900
    // may hold at most 96.
    if (view.bad || recordLength > context.size - offset - 4) {
        dbg_csol->Output("Sound %s refused: its audio record does not fit in the container\n", soundName);
        return false;
    }
    *data = context.base + offset + 4;
    *length = recordLength;
    return true;
}

void Audio_ClearSounds() {
    // Frees the data file's sounds only; those made at run time are freed through
    // Audio_FreeRuntimeSounds.
    FreeTables();
    AudioGroup_FreeAll();
    g_Engine.groupCount = 0;
}

// ---- Life cycle ---------------------------------------------------------------------

void Audio_Log(std::string* log, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // With a log the text is collected for the caller, and without one it goes to the console.
    // Passing it through "%s" keeps a percent sign in a sound name from being read as a format.
    // Messages are cut at 1023 characters.
    if (log != nullptr) *log += text;
    else dbg_csol->Output("%s", text);
}

std::string Audio_Text(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

void Audio_CheckALError(const char* context, std::string* log) {
    // Clears the error as it reads it, so calling this before a step also discards whatever was
    // pending, after logging it.
    int32_t error = PlatformAudio_GetError();
    if (error == 0) return;
    if (context != nullptr) Audio_Log(log, "OpenAL error: %d (%s)\n", error, context);
    else Audio_Log(log, "OpenAL error: %d\n", error);
}

static void CreateSources(int32_t count) {
    g_Engine.voiceLimit = count - 1;
    g_Engine.sources.assign(static_cast<size_t>(count), 0);
    if (!PlatformAudio_GenSources(count, g_Engine.sources.data()))
        dbg_csol->Output("Error creating audio sources %d\n", count);
    g_Engine.streamer.Init(4, count);
    // Ends with one voice allowed per source, which Audio_AllocVoice relies on when it gives a new
    // voice the next source index.
    g_Engine.voiceLimit = count;
    Audio_CheckALError("Audio_CreateSources");
}

static void DeleteSources() {
    // Sources let go of their buffers before anything is deleted, because OpenAL refuses to delete
    // a buffer that is still attached to a source.
    for (uint32_t source : g_Engine.sources) PlatformAudio_SourceBuffer(source, 0);
    if (!g_Engine.sources.empty())
        PlatformAudio_DeleteSources(static_cast<int32_t>(g_Engine.sources.size()), g_Engine.sources.data());
    g_Engine.sources.clear();
    // Voices go together with their sources since their indices would mean nothing afterwards. Any
    // AudioVoice pointer held elsewhere, such as in an emitter's list, must be dropped before
    // this.
    for (AudioVoice* voice : g_Engine.voices) delete voice;
    g_Engine.voices.clear();
    g_Engine.scanFrom = 0;
}

void Audio_Init() {
    if (g_NoAudio) {
        g_AudioEngineFlag = false;
        return;
    }
    // A second call does nothing, so the sources are made once until Audio_Quit clears `started`.
    if (!g_AudioEngineFlag || g_Engine.started) return;
    *Audio_Listener() = AudioListener{};
    // The limit starts one below the source count, so adding 1 gives AUDIO_DEFAULT_SOURCES.
    // CreateSources then raises the limit to that full count.
    CreateSources(g_Engine.voiceLimit + 1);
    PlatformAudio_DistanceModel(0xD001);
    // These only store the listener's place at the origin, facing along positive z with y up. The
    // first Audio_Tick sends them to the device.
    Audio_ListenerSetPosition(0, 0, 0, 0);
    Audio_ListenerSetOrientation(0, 0, 0, 1, 0, 1, 0);
    g_Engine.started = true;
    Audio_CheckALError("Audio_Init");
}

bool Audio_IsActive() { return On(); }

void Audio_PrepareSounds() {
    if (!On()) return;
    // Runs before the loop so that the sounds are assigned to their groups when Prepare looks at
    // them. Only group 0 is prepared here.
    AudioGroup_AssignSounds(g_Engine.sounds);
    for (CSoundAsset* sound : g_Engine.sounds) {
        if (sound == nullptr) continue;
        sound->Prepare(0);
        // A streamed file is weighed now, off this thread, so that neither its first play nor a question
        // for its length waits for the whole file to be read.
        char mapped[1024];
        if (sound->streamed && BundleFile_MapPath(mapped, sizeof mapped, sound->fileName.c_str()) &&
            LoadSave_FileExists(mapped))
            Audio_WeighStreamAhead(sound, mapped);
    }
}

void Audio_Quit() {
    // A group's thread polls its own source on the device: it ends here, before the device closes,
    // whether or not the engine started (a game without it still makes groups).
    Audio_FreeSyncGroups();
    if (g_Engine.started) {
        // Needs `started` to be still true, because Audio_StopAll does nothing on an inactive
        // engine; the flag is therefore cleared only at the end. The streamer ends before the
        // sources it plays on are deleted, and the sources go before the sound records whose
        // buffers they hold.
        Audio_StopAll(true);
        g_Engine.streamer.Quit();
        AudioGroup_FreeAll();
        Audio_FreeEmitters();
        DeleteSources();
        Audio_FreeRuntimeSounds();
        Audio_FreeRecorders();
        g_Engine.started = false;
        // Back to the value Audio_Init expects, which adds 1 again. A channel count set by the
        // game does not outlive the engine.
        g_Engine.voiceLimit = AUDIO_DEFAULT_SOURCES - 1;
        g_Engine.nextVoiceId = AUDIO_FIRST_VOICE_ID;
    } else {
        // Without a device (-noaudio, or none found) a game still makes records (streams, buffer sounds,
        // queues) that no thread holds: they go with the rest.
        Audio_FreeRuntimeSounds();
    }
    FreeTables();
}

void Audio_SetChannelCount(int32_t count) {
    if (!On()) return;
    count = std::max(count, 2);
    // Rounds up to a multiple of 4 after a minimum of 2, so 1 becomes 4, 5 becomes 8 and 130
    // becomes 132. If the result equals the current count, nothing is interrupted.
    count = (count + 3) / 4 * 4;
    if (count == static_cast<int32_t>(g_Engine.sources.size())) return;
    dbg_csol->Output("Audio setting channel count to %d\n", count);
    Audio_StopAll(true);
    g_Engine.streamer.Quit();
    // DeleteSources is about to delete the voices, so emitters must forget them first. Streamed
    // voices in particular are still attached, as a hard stop does not free them.
    for (AudioVoice* voice : g_Engine.voices)
        if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
    DeleteSources();
    CreateSources(count);
}

// ---- Look-ups -----------------------------------------------------------------------

CSoundAsset* Audio_GetSoundAsset(int32_t id) {
    // Sounds of the data file come first, and ids past their table belong to sounds made at run
    // time. Voice ids are refused, so callers must translate them beforehand. An id within the
    // table can still give null.
    if (id < 0 || id >= AUDIO_VOICE_ID_BASE) return nullptr;
    if (static_cast<size_t>(id) < g_Engine.sounds.size()) return g_Engine.sounds[static_cast<size_t>(id)];
    return Audio_GetRuntimeSound(id);
}

AudioVoice* Audio_FindVoice(int32_t voiceId) {
    // Skips voices in a soft or hard stop. To the game a stopped voice is gone at once, although
    // its source may be in use for another tick or longer.
    for (AudioVoice* voice : g_Engine.voices)
        if (voice->active && voice->stopCountdown == 0 && !voice->stopping && voice->voiceId == voiceId) return voice;
    return nullptr;
}

int32_t Audio_GetSoundCount() { return static_cast<int32_t>(g_Engine.names.size()); }

const char* Audio_GetSoundNameAt(int32_t index) {
    // Null also for an id the data file leaves unused, so a caller walking all indices must expect
    // gaps.
    if (index < 0 || index >= Audio_GetSoundCount() || g_Engine.sounds[static_cast<size_t>(index)] == nullptr)
        return nullptr;
    return g_Engine.names[static_cast<size_t>(index)].c_str();
}

int32_t Audio_FindSoundByName(const char* name) {
    int32_t found = -1;
    // The search goes on after a match, so when two sounds share a name the later one wins. The
    // comparison is case-sensitive.
    for (size_t i = 0; i < g_Engine.names.size(); ++i)
        if (g_Engine.sounds[i] != nullptr && g_Engine.names[i] == name) found = static_cast<int32_t>(i);
    return found;
}

const std::vector<AudioVoice*>& Audio_Voices() { return g_Engine.voices; }

std::vector<const CSoundAsset*> Audio_HeldSounds() {
    std::vector<const CSoundAsset*> held;
    g_Engine.streamer.CollectHeld(held);
    Audio_SyncGroupsCollectHeld(held);
    // Sorted because Audio_IsHeld uses a binary search; a list built in another way must be sorted
    // before it is passed there. It is a snapshot and does not follow later starts and stops.
    std::sort(held.begin(), held.end());
    return held;
}

bool Audio_IsHeld(const std::vector<const CSoundAsset*>& held, const CSoundAsset* sound) {
    return std::binary_search(held.begin(), held.end(), sound);
}

uint32_t Audio_SourceName(int32_t sourceIndex) {
    // An index without a source gives 0 instead of reading outside the table.
    if (sourceIndex < 0 || static_cast<size_t>(sourceIndex) >= g_Engine.sources.size()) return 0;
    return g_Engine.sources[static_cast<size_t>(sourceIndex)];
}

int32_t Audio_SourceCount() { return static_cast<int32_t>(g_Engine.sources.size()); }

COggAudio& Audio_Streamer() { return g_Engine.streamer; }

// ---- Playing ------------------------------------------------------------------------

int32_t Audio_PlaySimpleSound(int32_t soundId, double priority, int32_t loop) {
    if (!On()) return -1;
    int32_t result = 0;
    CSoundAsset* sound = PlayableSound(soundId, -1, &result);
    if (sound == nullptr) return result;
    // A queue that is already playing is not started a second time; the answer is -1 and the
    // running play goes on.
    if (sound->isQueue) {
        const AudioVoice* queueVoice = Audio_QueueVoice(sound, soundId);
        if (queueVoice != nullptr && PlatformAudio_SourceState(SourceOf(queueVoice)) == SourceState::Playing) return -1;
    }
    // A plain buffered start needs only one error query at the end. In the other cases a pending
    // error is logged now, so that it is not blamed on this play.
    const bool oneQuery = PlainBufferedStart(sound);
    if (!oneQuery) LogPendingError("Error before playing sample %d\n", soundId);
    AudioVoice* voice = Audio_AllocVoice(soundId, priority);
    if (voice == nullptr) return -1;
    SetupVoice(voice, soundId, loop, priority);
    // Set on every play because a reused voice may still carry the mask of an emitter it belonged
    // to.
    voice->listenerMask = Audio_GetListenerMask();
    const uint32_t source = SourceOf(voice);
    // Placing the source at zero relative to the listener means it follows the listener, so
    // neither distance nor direction changes this sound.
    PlatformAudio_SourceRelative(source, true);
    PlatformAudio_SourcePosition(source, 0, 0, 0);
    PlatformAudio_SourceVelocity(source, 0, 0, 0);
    PlatformAudio_SourceGain(source, sound->gain);
    PlatformAudio_SourcePitch(source, sound->pitch);
    PlatformAudio_SourceMaxDistance(source, 100000.0f);
    StartVoice(sound, voice, oneQuery);
    if (oneQuery)
        CheckBufferedStart(sound, voice, "Error before playing sample %d\n", "Error playing simple sound %d\n", soundId);
    else
        LogPendingError("Error playing simple sound %d\n", soundId);
    return voice->voiceId;
}

int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float referenceDistance, float maxDistance,
                          float falloffFactor, int32_t loop, double priority) {
    if (!On()) return -1;
    int32_t result = 0;
    CSoundAsset* sound = PlayableSound(soundId, 0, &result);
    if (sound == nullptr) return result;
    // Clears older errors before the start, which is why CheckBufferedStart below gets no message
    // for an earlier one.
    if (PlatformAudio_GetError() != 0) dbg_csol->Output("Error prior to playing sample\n");
    AudioVoice* voice = Audio_AllocVoice(soundId, priority);
    if (voice == nullptr) return -1;
    SetupVoice(voice, soundId, loop, priority);
    const uint32_t source = SourceOf(voice);
    // Fixed in the world and tied to no emitter, so the tick does not move this voice after it has
    // started.
    PlatformAudio_SourceRelative(source, false);
    PlatformAudio_SourcePosition(source, x, y, z);
    PlatformAudio_SourceVelocity(source, 0, 0, 0);
    PlatformAudio_SourceGain(source, sound->gain);
    PlatformAudio_SourcePitch(source, sound->pitch);
    PlatformAudio_SourceReferenceDistance(source, referenceDistance);
    PlatformAudio_SourceMaxDistance(source, maxDistance);
    PlatformAudio_SourceRolloff(source, falloffFactor);
    if (PlatformAudio_GetError() != 0) dbg_csol->Output("Error updating sample position\n");
    const bool oneQuery = PlainBufferedStart(sound);
    StartVoice(sound, voice, oneQuery);
    if (oneQuery) CheckBufferedStart(sound, voice, nullptr, "Error playing sample\n", 0);
    else if (PlatformAudio_GetError() != 0) dbg_csol->Output("Error playing sample\n");
    return voice->voiceId;
}

int32_t Audio_PlaySound(int32_t emitterIndex, int32_t soundId, int32_t loop, double priority) {
    if (!On()) return -1;
    AudioEmitter* emitter = Audio_GetEmitter(emitterIndex);
    // A freed emitter keeps its record, so a non-null pointer is not enough and its active flag is
    // tested too.
    if (emitter == nullptr || !emitter->active) {
        dbg_csol->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterIndex);
        return -1;
    }
    int32_t result = 0;
    CSoundAsset* sound = PlayableSound(soundId, 0, &result);
    if (sound == nullptr) return result;
    LogPendingError("Error prior to playing sample 2 %d\n", soundId);
    AudioVoice* voice = Audio_AllocVoice(soundId, priority);
    if (voice == nullptr) return -1;
    SetupVoice(voice, soundId, loop, priority);
    // Links the voice to its emitter before the start. Audio_EmittersTick then moves the source
    // along, and Audio_PushVoiceGain finds the emitter's gain through this link.
    emitter->AddVoice(voice);
    LogPendingError("Error prior to playing sample %d\n", soundId);
    const uint32_t source = SourceOf(voice);
    PlatformAudio_SourceRelative(source, false);
    PlatformAudio_SourcePosition(source, emitter->x, emitter->y, emitter->z);
    PlatformAudio_SourceVelocity(source, emitter->vx, emitter->vy, emitter->vz);
    // The same product the tick computes later, with the voice's own gain at 1, so the volume does
    // not jump at the first tick.
    PlatformAudio_SourceGain(source, sound->gain * emitter->gain);
    PlatformAudio_SourcePitch(source, sound->pitch * emitter->pitch);
    PlatformAudio_SourceReferenceDistance(source, emitter->referenceDistance);
    PlatformAudio_SourceMaxDistance(source, emitter->maxDistance);
    PlatformAudio_SourceRolloff(source, emitter->falloffFactor);
    const bool oneQuery = PlainBufferedStart(sound);
    StartVoice(sound, voice, oneQuery);
    if (oneQuery) CheckBufferedStart(sound, voice, nullptr, "Error playing sample %d\n", soundId);
    else LogPendingError("Error playing sample %d\n", soundId);
    return voice->voiceId;
}

// ---- Stopping, pausing --------------------------------------------------------------

void Audio_FreeVoice(AudioVoice* voice) {
    // A freed voice inside the skipped stretch pulls the search back to itself, so it can be found
    // again in the same tick. This works because sourceIndex equals the voice's place in the list.
    if (static_cast<size_t>(voice->sourceIndex) < g_Engine.scanFrom) g_Engine.scanFrom = static_cast<size_t>(voice->sourceIndex);
    voice->active = false;
    voice->busyTick = 0;
    voice->stopCountdown = 0;
    voice->stopping = false;
    if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
    // The queue is brought up to date before the next line detaches everything the source still
    // holds.
    if (Audio_IsQueueId(voice->soundId)) Audio_UpdatePlayQueue(voice, voice->soundId, true);
    // The source must not be playing here, since OpenAL does not accept a buffer change on a
    // playing source. StopHard stops it first, and Audio_AllocVoice frees only stopped or unused
    // ones. Detaching also lets the sound's buffer be deleted later.
    PlatformAudio_SourceBuffer(SourceOf(voice), 0);
}

// A hard stop without its error query: true when a source was stopped and the voice
// freed (the caller queries), false when a stream thread was asked to stop it.
static bool StopHard(AudioVoice* voice) {
    // Hides the voice from Audio_FindVoice at once. For a stream the flag stays set and marks the
    // voice as one a new stream may take over; for a buffered voice Audio_FreeVoice clears it
    // again.
    voice->stopping = true;
    if (voice->streams) {
        g_Engine.streamer.StopSound(voice->sourceIndex);
        return false;
    }
    PlatformAudio_SourceStop(SourceOf(voice));
    Audio_FreeVoice(voice);
    return true;
}

static bool Stoppable(const AudioVoice* voice, bool hard) {
    return voice != nullptr && (voice->active || (hard && Audio_IsQueueId(voice->soundId)));
}

void Audio_StopVoice(AudioVoice* voice, bool hard) {
    // A queue's voice that has not been played yet can only be stopped hard
    // (its source holds the queued buffers); a soft stop needs the tick, which skips it.
    if (!Stoppable(voice, hard)) return;
    if (!hard) {
        // A second soft stop must not restart the countdown, or a game stopping a sound on every
        // frame would keep its voice from being freed.
        if (voice->stopCountdown != 0) return;
        // Silent from now on, while the source runs until the next tick raises the countdown to 2
        // and stops it hard. The tick pushes no gain for such a voice, so the 0 set here stays in
        // force.
        voice->stopCountdown = 1;
        voice->gain = 0.0f;
        voice->priority = kSoftStopPriority;
        PlatformAudio_SourceGain(SourceOf(voice), 0.0f);
        return;
    }
    // A stream is ended by the streamer and not by a device call made here, so there is no error
    // of this stop to read.
    if (!StopHard(voice)) return;
    int32_t error = PlatformAudio_GetError();
    if (error != 0) dbg_csol->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
}

void Audio_StopSound(int32_t id) {
    if (!On()) return;
    if (IsVoiceId(id)) {
        // Audio_FindVoice may answer null, which Audio_StopVoice accepts and ignores.
        Audio_StopVoice(Audio_FindVoice(id), false);
        return;
    }
    for (AudioVoice* voice : g_Engine.voices)
        if (voice->active && voice->soundId == id && !voice->stopping) Audio_StopVoice(voice, false);
}

void Audio_StopAll(bool hard) {
    if (!On()) return;
    if (!hard) {
        for (AudioVoice* voice : g_Engine.voices) Audio_StopVoice(voice, false);
        return;
    }
    // One error query for all the stops. Stopping a source fails only for a source
    // the library does not know, which leaves it playing: only when the query finds
    // an error are the sources looked at, and a voice whose source still plays gets
    // the message; with none, the error was pending before the first stop, whose
    // query would have found it.
    const AudioVoice* first = nullptr;
    // The test for `first` stands last on purpose: placed earlier, it would end the condition
    // after one voice and leave the others playing.
    for (AudioVoice* voice : g_Engine.voices)
        if (Stoppable(voice, true) && StopHard(voice) && first == nullptr) first = voice;
    const int32_t error = first != nullptr ? PlatformAudio_GetError() : 0;
    if (error == 0) return;
    bool named = false;
    for (const AudioVoice* voice : g_Engine.voices) {
        if (voice->streams || !SourcePlayingOrPaused(voice)) continue;
        dbg_csol->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
        named = true;
    }
    // Drops any error raised by asking the sources for their state, so it is not reported by a
    // later query.
    PlatformAudio_GetError();
    if (!named) dbg_csol->Output("Error stopping sound %d error code %d\n", first->soundId, error);
}

void Audio_StopGroup(int32_t group) {
    if (!On()) return;
    for (AudioVoice* voice : g_Engine.voices) {
        // Inactive voices still carry the id of their last sound, so only active ones are matched.
        // These are soft stops, so a buffered voice is freed by the next tick.
        const CSoundAsset* sound = voice->active ? Audio_GetSoundAsset(voice->soundId) : nullptr;
        if (sound != nullptr && sound->group == group) Audio_StopVoice(voice, false);
    }
}

static void PauseVoice(AudioVoice* voice) {
    if (!voice->active) return;
    if (voice->streams) {
        g_Engine.streamer.PauseSound(voice->sourceIndex);
        return;
    }
    // Only a playing source is paused. One that has finished or is already paused is left as it
    // is.
    if (PlatformAudio_SourceState(SourceOf(voice)) != SourceState::Playing) return;
    PlatformAudio_SourcePause(SourceOf(voice));
    int32_t error = PlatformAudio_GetError();
    if (error != 0) dbg_csol->Output("Error pausing sound %d error code %d\n", voice->soundId, error);
}

static void ResumeVoice(AudioVoice* voice) {
    if (!voice->active) return;
    if (voice->streams) {
        g_Engine.streamer.ResumeSound(voice->sourceIndex);
        return;
    }
    // The state matters here: playing a paused source continues it, but in OpenAL playing one that
    // already runs starts it again from the beginning.
    if (PlatformAudio_SourceState(SourceOf(voice)) != SourceState::Paused) return;
    PlatformAudio_SourcePlay(SourceOf(voice));
    int32_t error = PlatformAudio_GetError();
    if (error != 0) dbg_csol->Output("Error resuming sound %d error code %d\n", voice->soundId, error);
}

void Audio_PauseSound(int32_t id) {
    // A sound id pauses every active voice of the sound, including those in a soft stop; a voice
    // id pauses that voice alone.
    if (On()) ForEachVoiceOf(id, false, PauseVoice);
}
void Audio_ResumeSound(int32_t id) {
    if (On()) ForEachVoiceOf(id, false, ResumeVoice);
}
void Audio_PauseAll() {
    if (On())
        for (AudioVoice* voice : g_Engine.voices) PauseVoice(voice);
}
void Audio_ResumeAll() {
    if (On())
        for (AudioVoice* voice : g_Engine.voices) ResumeVoice(voice);
}

// ---- Gain, pitch, position ------------------------------------------------------------

void Audio_PushVoiceGain(AudioVoice* voice) {
    const CSoundAsset* sound = Audio_GetSoundAsset(voice->soundId);
    const float soundGain = sound != nullptr ? sound->gain.load() : 1.0f;
    // The volume heard is the product of three gains: a voice at 0.5, its sound at 0.8 and its
    // emitter at 0.5 give 0.2. A voice without an emitter, or whose sound is gone, counts that
    // factor as 1.
    PlatformAudio_SourceGain(SourceOf(voice), voice->gain * soundGain * EmitterGain(voice));
}

void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds) {
    if (!On()) return;
    // Negative gains become 0. A voice id changes that voice alone, while a sound id changes the
    // record and with it all present and later plays.
    gain = std::max(gain, 0.0f);
    if (IsVoiceId(id)) {
        AudioVoice* voice = Audio_FindVoice(id);
        if (voice == nullptr) return;
        if (milliseconds != 0) {
            const int32_t frames = FadeFrames(milliseconds);
            // The change is spread evenly over the ticks, which Audio_Tick applies. Going from 1
            // to 0 in 500 ms at 60 frames a second takes 31 steps of about -0.032.
            voice->fadeStep = (gain - voice->gain) / static_cast<float>(frames);
            voice->fadeFrames = frames;
            voice->fadeTarget = gain;
        } else if (voice->gain != gain || voice->fadeFrames > 0) {
            voice->gain = gain;
            // An immediate gain ends a fade in progress, which would otherwise go on overwriting
            // it at the next tick.
            voice->fadeFrames = 0;
            Audio_PushVoiceGain(voice);
        }
        return;
    }
    CSoundAsset* sound = Audio_GetSoundAsset(id);
    if (sound == nullptr) return;
    if (milliseconds != 0) {
        const int32_t frames = FadeFrames(milliseconds);
        sound->fadeStep = (gain - sound->gain) / static_cast<float>(frames);
        sound->fadeFrames = frames;
        sound->fadeTarget = gain;
    } else if (sound->gain != gain || sound->fadeFrames > 0) {
        sound->gain = gain;
        sound->fadeFrames = 0;
        for (AudioVoice* voice : g_Engine.voices)
            if (voice->active && voice->soundId == id && voice->stopCountdown == 0) Audio_PushVoiceGain(voice);
    }
}

void Audio_SetSoundPitch(int32_t id, float pitch) {
    if (!On()) return;
    // Clamped before use, so 0 or a negative pitch becomes 0.0039.
    pitch = std::clamp(pitch, kPitchMin, kPitchMax);
    if (IsVoiceId(id)) {
        if (AudioVoice* voice = Audio_FindVoice(id)) {
            voice->pitch = pitch;
            PlatformAudio_SourcePitch(SourceOf(voice), pitch);
        }
        return;
    }
    CSoundAsset* sound = Audio_GetSoundAsset(id);
    if (sound == nullptr) return;
    // Kept on the record for later plays and sent now to the voices already playing, multiplied by
    // their emitter's pitch. A sound pitch of 0.5 on an emitter at 2 plays at 1.
    sound->pitch = pitch;
    for (AudioVoice* voice : g_Engine.voices)
        if (voice->active && voice->soundId == id && voice->stopCountdown == 0)
            PlatformAudio_SourcePitch(SourceOf(voice), pitch * EmitterPitch(voice));
}

void Audio_SetTrackPos(int32_t id, float seconds) {
    if (!On()) return;
    seconds = std::max(seconds, 0.0f);
    if (Audio_IsQueueId(id)) {
        dbg_csol->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (!IsVoiceId(id)) {
        CSoundAsset* sound = Audio_GetSoundAsset(id);
        // For a sound this is where later plays begin; running voices do not move. A position at
        // or past the end is ignored, and so is any position while the length is unknown, because
        // -1 is below every allowed value.
        if (sound != nullptr && seconds < Audio_GetSoundLength(id)) sound->startPosition = seconds;
        return;
    }
    AudioVoice* voice = Audio_FindVoice(id);
    if (voice == nullptr) return;
    // A stream is repositioned by the streamer. A buffered voice is moved on its source, but only
    // while that source plays or is paused.
    if (voice->streams) {
        g_Engine.streamer.SetPosition(voice->sourceIndex, seconds);
    } else if (VoicePlaying(voice)) {
        PlatformAudio_SourceSetSeconds(SourceOf(voice), seconds);
        Audio_CheckALError("Set track position failed");
    }
}

// ---- Queries ------------------------------------------------------------------------

bool Audio_IsPlaying(int32_t id) {
    if (!On()) return false;
    bool playing = false;
    // One playing voice of a sound is enough, and once it is found the remaining voices are no
    // longer asked. A paused voice counts as playing too.
    ForEachVoiceOf(id, false, [&](AudioVoice* voice) { playing = playing || VoicePlaying(voice); });
    return playing;
}

bool Audio_IsPaused(int32_t id) {
    if (!On()) return false;
    bool paused = false;
    ForEachVoiceOf(id, false, [&](AudioVoice* voice) {
        // A stream's pause is known to the streamer, so only buffered voices are judged by the
        // state of their source.
        paused = paused || (voice->streams ? g_Engine.streamer.IsPaused(voice->sourceIndex)
                                           : PlatformAudio_SourceState(SourceOf(voice)) == SourceState::Paused);
    });
    return paused;
}

bool Audio_Exists(int32_t id) {
    if (!On()) return false;
    if (IsVoiceId(id)) {
        AudioVoice* voice = Audio_FindVoice(id);
        return voice != nullptr && VoicePlaying(voice);
    }
    // A sound id counts only within the data file's table and only when its entry holds a record;
    // ids of sounds made at run time lie beyond it.
    return id >= 0 && id < static_cast<int32_t>(g_Engine.sounds.size()) && g_Engine.sounds[static_cast<size_t>(id)];
}

int32_t Audio_GetType(int32_t id) {
    if (!On()) return -1;
    const CSoundAsset* sound = Audio_GetSoundAsset(id);
    if (sound == nullptr) return -1;
    return sound->streamed ? 1 : 0;
}

const char* Audio_GetName(int32_t id) {
    if (IsVoiceId(id)) {
        AudioVoice* voice = On() ? Audio_FindVoice(id) : nullptr;
        // A voice is translated to its sound, and an ended one becomes -1, which gives
        // "<undefined>". The result is never null, so it can go straight into a message.
        id = voice != nullptr ? voice->soundId : -1;
    }
    const char* name = Audio_GetSoundNameAt(id);
    return name != nullptr ? name : "<undefined>";
}

float Audio_GetSoundGain(int32_t id) {
    if (!On()) return 0.0f;
    if (IsVoiceId(id)) {
        const AudioVoice* voice = Audio_FindVoice(id);
        // This is the voice's own gain, without the factors of its sound and emitter.
        return voice != nullptr ? voice->gain : 0.0f;
    }
    const CSoundAsset* sound = Audio_GetSoundAsset(id);
    return sound != nullptr ? sound->gain.load() : 0.0f;
}

float Audio_GetSoundPitch(int32_t id) {
    if (!On()) return 1.0f;
    if (IsVoiceId(id)) {
        const AudioVoice* voice = Audio_FindVoice(id);
        return voice != nullptr ? voice->pitch : 1.0f;
    }
    const CSoundAsset* sound = Audio_GetSoundAsset(id);
    return sound != nullptr ? sound->pitch : 1.0f;
}

float Audio_GetSoundLength(int32_t id) {
    if (!On()) return -1.0f;
    if (IsVoiceId(id)) {
        const AudioVoice* voice = Audio_FindVoice(id);
        id = voice != nullptr ? voice->soundId : -1;
    }
    CSoundAsset* sound = Audio_GetSoundAsset(id);
    if (sound == nullptr) return -1.0f;
    // A negative length means not worked out yet. Once known it is kept on the record, so repeated
    // questions cost no device call.
    if (sound->length >= 0.0f) return sound->length;
    if (sound->Streams()) {
        g_Engine.streamer.GetSoundInfo(sound);
        return sound->length;
    }
    int32_t bytes = 0, channels = 0, bits = 0, rate = 0;
    if (sound->alBuffer <= 0 ||
        !PlatformAudio_BufferInfo(static_cast<uint32_t>(sound->alBuffer), &bytes, &channels, &bits, &rate) ||
        channels < 1 || bits < 8 || rate < 1)
        return -1.0f;
    // Bytes per channel, per sample and per second: 176400 bytes of 16-bit stereo at 44100 Hz give
    // 1 second. The checks above rule out a division by zero, as 8 bits or more make at least one
    // byte.
    sound->length = static_cast<float>(bytes) / static_cast<float>(channels) / static_cast<float>(bits / 8) /
                    static_cast<float>(rate);
    return sound->length;
}

float Audio_GetTrackPos(int32_t id) {
    if (!On()) return 0.0f;
    if (Audio_IsQueueId(id)) {
        // The active flag is not tested, because a queue's voice exists and holds its source
        // before it is first played.
        for (AudioVoice* voice : g_Engine.voices)
            if (voice->soundId == id) return PlatformAudio_SourceSeconds(SourceOf(voice));
        return 0.0f;
    }
    if (!IsVoiceId(id)) {
        const CSoundAsset* sound = Audio_GetSoundAsset(id);
        // For a sound this is the start position set for later plays, not the progress of a
        // running one.
        return sound != nullptr ? sound->startPosition : 0.0f;
    }
    const AudioVoice* voice = Audio_FindVoice(id);
    if (voice == nullptr) return 0.0f;
    if (!voice->streams) return PlatformAudio_SourceSeconds(SourceOf(voice));
    CSoundAsset* sound = Audio_GetSoundAsset(voice->soundId);
    return sound != nullptr ? g_Engine.streamer.Position(*voice, sound) : 0.0f;
}

// ---- The tick -----------------------------------------------------------------------

void Audio_Tick() {
    if (!On()) return;
    // A new tick number makes all busyTick marks stale at once. On wrap-around 0 is skipped,
    // because freed voices use it to mean never busy.
    if (++g_Engine.tick == 0) g_Engine.tick = 1;
    AudioGroupPoll();
    Audio_Listener()->Apply();
    Audio_CheckALError("Audio_Tick Start");
    // Streams are handled before the loops over sounds and voices, so these work with what the
    // streamer has just brought up to date.
    g_Engine.streamer.Tick(g_Engine.voices);
    Audio_SyncGroupsTick();
    Audio_StreamsTick();
    for (CSoundAsset* sound : g_Engine.sounds) {
        if (sound == nullptr || sound->fadeFrames <= 0) continue;
        // The last step takes the target itself, so rounding in the steps does not add up. Each
        // result is held between 0 and 1. Sounds fade before the voices below, which therefore
        // push the new gain in this same tick.
        sound->gain = --sound->fadeFrames == 0 ? Clamp01(sound->fadeTarget) : Clamp01(sound->gain + sound->fadeStep);
    }
    Audio_RuntimeFadesTick();
    for (AudioVoice* voice : g_Engine.voices) {
        if (!voice->active) continue;
        // A soft stop set the countdown to 1, and this tick makes it 2 and stops the voice hard. A
        // buffered voice is then free. A stream still active a tick later reaches 3 and returns to
        // 0, and from then on Audio_AllocVoice may hand it to another stream.
        if (voice->stopCountdown != 0) {
            ++voice->stopCountdown;
            if (voice->stopCountdown == 2) Audio_StopVoice(voice, true);
            else if (voice->stopCountdown > 2) voice->stopCountdown = 0;
            continue;
        }
        if (voice->fadeFrames > 0) {
            voice->gain = --voice->fadeFrames == 0 ? Clamp01(voice->fadeTarget) : Clamp01(voice->gain + voice->fadeStep);
        }
        // Pushed on every tick and not only during a fade, because a change to the emitter's gain
        // is merely stored and reaches the source here.
        if (voice->sourceIndex >= 0) Audio_PushVoiceGain(voice);
    }
    // Runs after the voices so that one whose source was stopped above no longer follows its
    // emitter.
    Audio_EmittersTick();
    Audio_RecordersTick();
    Audio_PlayQueuesTick();
    Audio_CheckALError("Audio_Tick End");
}
