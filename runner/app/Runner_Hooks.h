// The seams of the runner shell: services of layers that the start-up, the
// frame driver and the step call by the names their owners give them. Each
// owning layer registers its functions in Runner_RegisterLayers
// (Runner_Layers.cpp) at start-up; a hook still missing when it is called
// writes "Hook not registered: NAME" to the debug console once and answers
// its default (false, 0 or nothing).
#pragma once

#include <cstdint>

#include "core/Hook.h"
#include "core/Profiler.h"

// Window and input (platform/window, shell IO).
extern Hook<bool(int32_t width, int32_t height, uint32_t infoFlags)> g_HookWindow_CreateMain;
extern Hook<void()> g_HookWindow_Destroy;
extern Hook<void()> g_HookIO_Init;
extern Hook<void()> g_HookIO_End;
extern Hook<void()> g_HookIO_DrawVirtualKeys;
// True while the main window is the active window (the freeze option).
extern Hook<bool()> g_HookWindow_IsActive;
extern Hook<void()> g_HookJoystick_DispatchEvents;
// A message box with the main window's caption; unset, the text goes to the
// error console.
extern Hook<void(const char* text)> g_HookShowMessageBoxUTF8;

// Graphics device and drawing.
extern Hook<bool(int32_t width, int32_t height, uint32_t infoFlags)> g_HookGR_D3D_Init;
extern Hook<void()> g_HookDisplay_Shutdown;
extern Hook<void()> g_HookBackground_InitTextures;
extern Hook<void()> g_HookSprite_InitTextures;
extern Hook<void()> g_HookFont_InitTextures;
extern Hook<void()> g_HookStart_Frame;
extern Hook<void(bool present)> g_HookEnd_Frame;
// The pending-reset counter's two actions (counter above 1, counter at 1).
extern Hook<void()> g_HookDisplay_ApplyWindowSize;
extern Hook<void()> g_HookDisplay_ResetAndRestore;
// A texture page from an encoded image of the TXTR chunk; its page id.
extern Hook<int32_t(const uint8_t* data, uint32_t size, bool flag)> g_HookTexturePage_CreateFromChunk;
extern Hook<void()> g_HookTexturePage_Shutdown;
extern Hook<void()> g_HookParticle_CreateTextures;
extern Hook<void()> g_HookParticleSystem_UpdateAll;

// Audio.
extern Hook<bool()> g_HookSound_SystemInit;
extern Hook<bool()> g_HookSound_Prepare;
extern Hook<void()> g_HookAudio_PrepareSounds;
extern Hook<void()> g_HookSound_Tick;
extern Hook<void()> g_HookSound_SystemQuit;

// Rooms, game start and end.
extern Hook<void()> g_HookGame_Start;
extern Hook<void()> g_HookGame_End;
extern Hook<void(int32_t room)> g_HookSwitchRoom;
extern Hook<void()> g_HookRoom_Prepare;
extern Hook<void()> g_HookRoom_Free;
extern Hook<void()> g_HookUpdateLayerAnimation;   // CRoom::UpdateLayerAnimation of the current room
extern Hook<void()> g_HookScrollBackgrounds;      // CRoom::ScrollBackgrounds of the current room
extern Hook<void()> g_HookExecuteQueuedGameLoad;
extern Hook<void()> g_HookGamepad_AnnounceAll;

// Preparation steps owned by the asset and instance layers.
extern Hook<bool()> g_HookExtension_Prepare;
extern Hook<bool()> g_HookCode_Constant_Prepare;
extern Hook<bool()> g_HookScript_Prepare;
extern Hook<bool()> g_HookTimeLine_Prepare;
extern Hook<bool()> g_HookObject_Prepare;

// Stages of the step owned by other subsystems.
extern Hook<void()> g_HookObjectGC_Collect;
// Text drawing and the font table: reset at game end, freed at shut-down.
extern Hook<void()> g_HookText_InitState;
extern Hook<void()> g_HookText_ResetState;
extern Hook<void()> g_HookFont_Free;
extern Hook<void()> g_HookServices_Tick;
extern Hook<void()> g_HookNetwork_Process;
extern Hook<void()> g_HookSteam_Process;
extern Hook<void()> g_HookProcessAsyncEvents;
extern Hook<void()> g_HookHandleCollision;

// Emptying the asset managers before the chunks are read, in this order.
extern Hook<void()> g_HookSound_Clear;
extern Hook<void()> g_HookSprite_Init;
extern Hook<void()> g_HookBackground_Init;
extern Hook<void()> g_HookPath_Init;
extern Hook<void()> g_HookScript_Init;
extern Hook<void()> g_HookFont_Init;
extern Hook<void()> g_HookRoom_Init;
// Newer containers: CCameraManager::Reset and Camera_CreateInternal.
extern Hook<void()> g_HookCamera_Reset;
// options.ini beside the game: parse it and apply its keys (ReadOptionsIni
// of Game_Options.h applies them through the ini reader's lookup).
extern Hook<void(const char* path)> g_HookReadOptionsIni;

// The remote debugger's start-up hook (its service once per frame is
// g_HookDebug_Poll of vm/VM_Debug.h).
extern Hook<void()> g_HookDebug_Init;
// The interpreter's start-up: breakpoints cleared, instruction counter reset.
extern Hook<void()> g_HookVM_Init;
// Minimum, maximum and average frames per second written to the log at shut-down.
extern Hook<void()> g_HookDisplay_DumpFrameStats;

// Script-object mode: the built-in objects of the script object model.
extern Hook<void()> g_HookJSInitBuiltinObjects;

// The place where every layer registers its hooks and chunk readers; called
// once by the start-up before anything else.
void Runner_RegisterLayers();

// Forgets every registration (tests).
void RunnerHooks_ResetAll();
