// The one place where the audio layer reaches the shell: it registers its
// functions in the shell's seams. (These turn into direct calls once the
// shell calls the audio layer by name.)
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
#include "app/Runner_Hooks.h"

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

bool SystemInit() {
    g_AudioEngineFlag = g_GameOptions.audioEngine;
    return Sound_SystemInit();
}

void Tick() {
    ProfileSection section("Sound_Tick");
    Sound_Tick();
}

void SystemQuit() {
    Sound_SystemQuit();
    Sound_Quit();
}

template <typename Hook, typename Function>
void Register(Hook& hook, Function function) {
    if (!hook.IsSet()) hook.Set(function);
}

}  // namespace

void Audio_InstallHooks() {
    g_AudioHost.frameRate = FrameRate;
    Register(g_HookSound_Clear, Sound_Clear);
    Register(g_HookSound_SystemInit, SystemInit);
    Register(g_HookSound_Prepare, Sound_Prepare);
    Register(g_HookAudio_PrepareSounds, Audio_PrepareSounds);
    Register(g_HookSound_Tick, Tick);
    Register(g_HookSound_SystemQuit, SystemQuit);
    Register(g_HookAudio_StopAll, [] { Audio_StopAll(true); });
    Chunk_RegisterReader("SOND", ReadSOND);
    Chunk_RegisterReader("AGRP", ReadAGRP);
    Chunk_RegisterReader("AUDO", ReadAUDO);
}
