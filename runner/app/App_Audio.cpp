// The program's side of the audio layer: its start with the options' engine
// flag, its tick inside a profiler section, its end, the frame rate fades
// count in, and the SOND, AGRP and AUDO chunk readers.
#include "app/App_Audio.h"

#include "audio/Audio_Engine.h"
#include "audio/Sound_Main.h"
#include "core/Container_View.h"
#include "core/FrameTimer.h"
#include "core/Game_Header.h"
#include "app/Game_Load.h"
#include "app/Game_OptionsRead.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Run_Room.h"
#include "core/Profiler.h"

namespace {

// Fades count frames at the game-speed rate with the newer layout, else at the room's speed (30 without a room).
int32_t FrameRate() {
    if (g_NewerLayout) return static_cast<int32_t>(g_GameSpeedTimer.GetFps());
    return g_RunRoom != nullptr ? g_RunRoom->speed : 30;
}

ChunkContext Context(const uint8_t* body, uint32_t size, const uint8_t* base) {
    const size_t chunkEnd = static_cast<size_t>(body - base) + size;
    return ChunkContext{base, static_cast<uint32_t>(Container_NameLimit(base, chunkEnd)), g_NewerLayout};
}

bool ReadSOND(const uint8_t* body, uint32_t size, const uint8_t* base) {
    g_AudioEngineFlag = g_GameOptions.audioEngine;
    return Audio_ReadSOND(body, size, Context(body, size, base));
}
bool ReadAGRP(const uint8_t* body, uint32_t size, const uint8_t* base) {
    return Audio_ReadAGRP(body, size, Context(body, size, base));
}
bool ReadAUDO(const uint8_t* body, uint32_t size, const uint8_t* base) {
    g_AudioEngineFlag = g_GameOptions.audioEngine;
    return Audio_ReadAUDO(body, size, Context(body, size, base));
}

}  // namespace

bool App_SoundSystemInit() {
    g_AudioEngineFlag = g_GameOptions.audioEngine;
    return Sound_SystemInit();
}

void App_SoundTick() {
    ProfileSection section("Sound_Tick");
    Sound_Tick();
}

void App_SoundSystemQuit() {
    Sound_SystemQuit();
    Sound_Quit();
}

void Audio_InstallHooks() {
    g_AudioHost.frameRate = FrameRate;
    Chunk_RegisterReader("SOND", ReadSOND);
    Chunk_RegisterReader("AGRP", ReadAGRP);
    Chunk_RegisterReader("AUDO", ReadAUDO);
}
