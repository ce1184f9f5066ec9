// The older sound layer: it plays the SOND chunk's sounds when the game does
// not select the audio engine. Effects play from OpenAL buffers, each with
// four sources so up to four copies overlap; MP3 and MIDI music would play
// through the Windows MCI string service, which Linux does not have: its
// commands fail and are logged, so music never starts. Volume changes are
// fades counted in frames.
//
// Whichever layer plays, this one owns the start and end of the sound system:
// Sound_SystemInit opens the OpenAL device and starts the engine, Sound_Tick
// runs this layer's fades and then the engine's tick, and Sound_SystemQuit
// shuts the engine down before closing the device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Chunk_Context.h"

struct CLegacySound {
    int32_t kind = -1;  // 0 normal, 1 background music, 2 three-dimensional, 3 multimedia player
    std::string extension;
    std::string fileName;
    std::vector<uint8_t> stream;  // bytes of a sound added from a file
    bool haveStream = false;
    bool preload = true;
    int32_t effects = 0;
    double volume = 1.0;
    double pan = 0.0;
    int32_t slot = -1;
    const uint8_t* audioData = nullptr;  // the AUDO record's bytes (length checked)
    uint32_t audioLength = 0;
    int32_t audioIndex = -1;

    void Clear();
    bool LoadFromFile(const char* file, int32_t kind, bool preload);
    void LoadToHardware();
    int32_t GetHardwareSlot();
    void Discard();
    void Restore();
};

struct HardwareSound {
    uint32_t buffer = 0;
    uint32_t sources[4] = {0, 0, 0, 0};
    int32_t next = 0;
    float gain = 1.0f;
    float fadeStep = 0.0f;
    int32_t fadeFrames = 0;
};

struct SoundSlot {
    bool inUse = false;
    int32_t kind = 0;
    HardwareSound* sound = nullptr;
};

// ---- The sound table ----------------------------------------------------------------

void Sound_Clear();
bool Sound_Init(const uint8_t* body, uint32_t size, const ChunkContext& context);
bool Wave_Init(const uint8_t* body, uint32_t size, const ChunkContext& context);
bool Sound_Prepare();
void Sound_Quit();
int32_t Sound_Number();
bool Sound_Exists(int32_t index);
const char* Sound_Name(int32_t index);  // "<undefined>" when the sound does not exist
int32_t Sound_Find(const char* name);
CLegacySound* Sound_Data(int32_t index);
int32_t Sound_Add(const char* file, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);
// Sound_Play, then the stored volume over one millisecond (the sound built-ins' play).
void Sound_PlayIndex(int32_t index, bool loop);

// ---- The back end -----------------------------------------------------------------

bool Sound_SystemInit();
void Sound_SystemQuit();
void Sound_Tick();
int32_t Sound_AllocSlot(int32_t kind);
int32_t Sound_LoadFromMemory(const uint8_t* data, uint32_t length, int32_t kind);
int32_t Sound_LoadFromStream(const std::vector<uint8_t>& stream, int32_t kind);
void Sound_Play(const char* name, int32_t slot, bool loop);
void Sound_Stop(const char* name, int32_t slot);
bool Sound_IsPlaying(const char* name, int32_t slot);
void Sound_StopAll();
void Sound_SetVolume(int32_t slot, double volume, int32_t milliseconds);
void Sound_SetMasterVolume(float volume);
const SoundSlot* Sound_GetSlot(int32_t slot);
// The music that is current (empty when none) and the MCI alias counter (0: no alias open).
const char* Sound_CurrentMusic();
int32_t Sound_MusicAlias();
