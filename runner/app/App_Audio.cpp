// The program's side of the audio layer: its start with the options' engine
// flag, its tick inside a profiler section, and its end.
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
#include "core/RunSettings.h"
#include "platform/audio/Platform_Audio.h"

void App_SoundOpenAhead() {
    if (!g_NoAudio) PlatformAudio_OpenDefaultAhead();
}

bool App_SoundSystemInit() {
    g_AudioEngineFlag = g_GameOptions.audioEngine;
    return Sound_SystemInit();
}

void App_SoundTick() {
    ProfileScope section(PROFILE_SECTION_SOUND_TICK);
    Sound_Tick();
}

void App_SoundSystemQuit() {
    Sound_SystemQuit();
    Sound_Quit();
}

