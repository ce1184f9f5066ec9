// The audio engine: the sounds of the SOND chunk with their data in the AUDO
// chunk, a pool of OpenAL sources, and voices (one playing instance of a
// sound on one source). Plain sounds play from an OpenAL buffer; streamed
// sounds (Ogg files beside the program) and compressed sounds (Ogg bytes in
// memory) are decoded by the stream threads (Audio_Ogg.h).
//
// Ids: 0 .. sound count - 1 name sounds; 400000 and above name voices, handed
// out from 400001 upward, one per play, never reused.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/Audio_OggWeighing.h"
#include "core/Hook.h"
#include "core/Chunk_Context.h"

constexpr int32_t AUDIO_VOICE_ID_BASE = 400000;
constexpr int32_t AUDIO_FIRST_VOICE_ID = 400001;
constexpr int32_t AUDIO_DEFAULT_SOURCES = 128;


// The options chunk selects the engine (else the older layer plays the sounds).
extern bool g_AudioEngineFlag;

struct AudioEmitter;
struct AudioVoice;

class CSoundAsset {
public:
    std::string fileName;
    // Written by the game's thread, read by the thread of a sync group that plays the sound.
    std::atomic<float> gain{1.0f};
    float pitch = 1.0f;
    const uint8_t* data = nullptr;  // the AUDO record's bytes (length checked), or null
    uint32_t dataLength = 0;
    int32_t audioIndex = -1;
    int32_t alBuffer = -1;
    float fadeStep = 0.0f;
    float fadeTarget = 1.0f;  // where a fade ends, exactly
    int32_t fadeFrames = 0;
    bool streamed = false;
    bool compressed = false;
    bool decompressOnLoad = false;
    const uint8_t* compressedBytes = nullptr;
    int32_t compressedLength = 0;
    std::string path;  // the resolved path of a streamed file, found on first play
    // The weighing of the sound's Ogg bytes, shared with the thread that weighs them (which may
    // outlive the record).
    std::shared_ptr<OggWeighing> oggWeighing = std::make_shared<OggWeighing>();
    float length = -1.0f;
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t samples = 0;
    float startPosition = 0.0f;
    int32_t group = 0;
    // Sounds made at run time (Audio_Buffers.h).
    int32_t bufferIndex = -1;    // the binary buffer a buffer sound was made from
    bool isQueue = false;        // a play queue: its voice plays the buffers queued on it
    int32_t queueFormat = 0;
    int32_t queueChannels = 0;
    // The source of the queue's voice (-1 none): the voice is looked up again at every use, since
    // the pool of voices is remade when the game changes the channel count.
    int32_t queueSource = -1;
    bool queued = false;         // a buffer sound waiting on a play queue's source
    // Given up by the game while something still holds it (a stream a channel or sync group plays,
    // a buffer sound on a queue's source): ids name nothing from then on, and the record is freed
    // once nothing holds it.
    bool destroyed = false;

    bool Streams() const { return streamed || compressed; }
    // Makes the sound playable. Off the main thread, `log` collects the lines
    // that would go to the debug console (which is the main thread's alone).
    void Prepare(int32_t group, std::string* log = nullptr);
    ~CSoundAsset();
};

struct AudioVoice {
    bool loop = false;
    bool active = false;
    int32_t stopCountdown = 0;
    bool streams = false;
    bool stopping = false;
    int32_t sourceIndex = -1;
    int32_t voiceId = 0;
    int32_t soundId = 0;
    double priority = 1.0;
    float pitch = 1.0f;
    float gain = 1.0f;
    float fadeStep = 0.0f;
    float fadeTarget = 1.0f;  // where a fade ends, exactly (the steps add up with rounding)
    int32_t fadeFrames = 0;
    int32_t listenerMask = 1;
    AudioEmitter* emitter = nullptr;
    // The tick in which the source was last seen busy (playing or paused): the
    // allocation need not ask OpenAL again before the next tick.
    uint32_t busyTick = 0;
};

struct AudioEmitter {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    bool active = false;
    float referenceDistance = 100.0f;
    float maxDistance = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    std::vector<AudioVoice*> voices;

    void Reset();
    void AddVoice(AudioVoice* voice);
    void RemoveVoice(AudioVoice* voice);
};

struct AudioListener {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float atX = 0, atY = 0, atZ = -1;
    float upX = 0, upY = 0, upZ = 1;
    float gain = 1.0f;
    void Apply() const;
};

// ---- Chunks and life cycle ------------------------------------------------------

// Readers of the container's chunks. SOND and AUDO go to this engine when
// the engine flag is set, else to the older layer (Sound_Main.h).
bool Audio_ReadSOND(const uint8_t* body, uint32_t size, const ChunkContext& context);
bool Audio_ReadAUDO(const uint8_t* body, uint32_t size, const ChunkContext& context);
// Only the number of audio groups the data file defines.
bool Audio_ReadAGRP(const uint8_t* body, uint32_t size, const ChunkContext& context);

bool Audio_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
bool Audio_WAVs(const uint8_t* body, uint32_t size, const ChunkContext& context, int32_t group);
// The bytes of record `index` of an AUDO chunk whose offset table (already
// checked to fit in the chunk) holds `count` entries. False, with `data` null
// and `length` 0, for an index outside the table or an empty slot, and for a
// record whose length word or bytes do not fit in the container (that one
// reported under `soundName`). Both sound layers read their data through it.
bool Audio_FindRecord(const uint8_t* body, uint32_t count, int32_t index, const ChunkContext& context,
                      const char* soundName, const uint8_t** data, uint32_t* length);
void Audio_Init();
void Audio_PrepareSounds();
void Audio_Tick();
void Audio_Quit();
// Forgets the sound table (a new container is about to be read).
void Audio_ClearSounds();
bool Audio_IsActive();  // engine selected, audio on and started
void Audio_CheckALError(const char* context, std::string* log = nullptr);
// A line for the debug console, or appended to `log` when it is not null.
void Audio_Log(std::string* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A short formatted text (a line of an error, at most 255 bytes).
std::string Audio_Text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Sounds and voices ---------------------------------------------------------

CSoundAsset* Audio_GetSoundAsset(int32_t id);
AudioVoice* Audio_FindVoice(int32_t voiceId);
int32_t Audio_GetSoundCount();
const char* Audio_GetSoundNameAt(int32_t index);
int32_t Audio_FindSoundByName(const char* name);
const std::vector<AudioVoice*>& Audio_Voices();
// Every sound record a stream channel or a sync group member holds now, sorted: a record given up
// by the game, or the bytes of an audio group unloaded, are freed only when not among them.
std::vector<const CSoundAsset*> Audio_HeldSounds();
bool Audio_IsHeld(const std::vector<const CSoundAsset*>& held, const CSoundAsset* sound);
uint32_t Audio_SourceName(int32_t sourceIndex);
int32_t Audio_SourceCount();

int32_t Audio_PlaySimpleSound(int32_t sound, double priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t sound, float x, float y, float z, float referenceDistance, float maxDistance,
                          float falloffFactor, int32_t loop, double priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t sound, int32_t loop, double priority);

// A voice for a play of the sound (stealing one of lower priority when the
// pool is full), or null; and the next voice id.
AudioVoice* Audio_AllocVoice(int32_t soundId, double priority);
int32_t Audio_TakeVoiceId();

void Audio_StopVoice(AudioVoice* voice, bool hard);
void Audio_FreeVoice(AudioVoice* voice);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool hard);
// Stops softly every active voice whose sound belongs to the audio group.
void Audio_StopGroup(int32_t group);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds);
void Audio_SetSoundPitch(int32_t id, float pitch);
void Audio_SetTrackPos(int32_t id, float seconds);
void Audio_SetChannelCount(int32_t count);
// The gain OpenAL plays a voice at: voice × sound × emitter gain.
void Audio_PushVoiceGain(AudioVoice* voice);

bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
int32_t Audio_GetType(int32_t id);
const char* Audio_GetName(int32_t id);  // "<undefined>" when none
float Audio_GetSoundGain(int32_t id);
float Audio_GetSoundPitch(int32_t id);
float Audio_GetSoundLength(int32_t id);
float Audio_GetTrackPos(int32_t id);

// ---- Emitters, listener and falloff (Audio_Emitters.cpp) ----------------------

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t index);
bool Audio_EmitterExists(int32_t index);
AudioEmitter* Audio_GetEmitter(int32_t index);  // any slot with a record, active or not
void Audio_SetEmitterPosition(int32_t index, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t index, float x, float y, float z);
void Audio_SetEmitterFalloff(int32_t index, float referenceDistance, float maxDistance, float falloffFactor);
void Audio_SetEmitterGain(int32_t index, float gain);
void Audio_SetEmitterPitch(int32_t index, float pitch);
void Audio_SetEmitterListenerMask(int32_t index, int32_t mask);
void Audio_EmittersTick();
void Audio_FreeEmitters();

AudioListener* Audio_Listener();
void Audio_ListenerSetPosition(int32_t index, float x, float y, float z);
void Audio_ListenerSetVelocity(int32_t index, float x, float y, float z);
void Audio_ListenerSetOrientation(int32_t index, float atX, float atY, float atZ, float upX, float upY, float upZ);
int32_t Audio_ListenerGetData(int32_t index);
void Audio_SetMasterGain(int32_t index, float gain);
float Audio_GetMasterGain(int32_t index);
int32_t Audio_GetListenerMask();
void Audio_SetListenerMask(int32_t mask);
int32_t Audio_GetListenerInfo(int32_t index);
void Audio_SetFalloffModel(int32_t model);
int32_t Audio_GetSoundListenerMask(int32_t id);
void Audio_SetSoundListenerMask(int32_t id, int32_t mask);
