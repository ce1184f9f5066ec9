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
#include "app/App_Audio.h"
#include "app/Game_OptionsRead.h"
#include "app/Runner_Layers.h"
#include "app/Window_Main.h"
#include "asset/Background_Main.h"
#include "asset/Font_Main.h"
#include "asset/Path_Main.h"
#include "asset/Script_Main.h"
#include "asset/Sprite_Main.h"
#include "audio/Audio_Engine.h"
#include "audio/Sound_Main.h"
#include "draw/Draw_VirtualKeys.h"
#include "draw/Graphics_Text.h"
#include "gfx/Graphics_Device.h"
#include "gfx/TexturePage.h"
#include "input/IO_Main.h"
#include "world/Extension_Main.h"
#include "world/Room_Main.h"
#include "world/Timeline_Main.h"

// True while the main window is the active window (the freeze option).
extern Hook<bool()> g_HookWindow_IsActive;
extern Hook<void()> g_HookJoystick_DispatchEvents;

extern Hook<void()> g_HookStart_Frame;
extern Hook<void(bool present)> g_HookEnd_Frame;
// The pending-reset counter's two actions (counter above 1, counter at 1).
extern Hook<void()> g_HookDisplay_ApplyWindowSize;
extern Hook<void()> g_HookDisplay_ResetAndRestore;
extern Hook<void()> g_HookParticle_CreateTextures;
extern Hook<void()> g_HookParticleSystem_UpdateAll;
extern Hook<void()> g_HookDrawRoom;


// Rooms, game start and end.
extern Hook<void()> g_HookGame_Start;
extern Hook<void()> g_HookGame_End;
extern Hook<void(int32_t room)> g_HookSwitchRoom;
extern Hook<void()> g_HookUpdateLayerAnimation;   // CRoom::UpdateLayerAnimation of the current room
extern Hook<void()> g_HookScrollBackgrounds;      // CRoom::ScrollBackgrounds of the current room
extern Hook<void()> g_HookExecuteQueuedGameLoad;
extern Hook<void()> g_HookGamepad_AnnounceAll;


// Stages of the step owned by other subsystems.
extern Hook<void()> g_HookObjectGC_Collect;
extern Hook<void()> g_HookServices_Tick;
extern Hook<void()> g_HookNetwork_Process;
extern Hook<void()> g_HookSteam_Process;
extern Hook<void()> g_HookProcessAsyncEvents;
extern Hook<void()> g_HookHandleCollision;

// Newer containers: CCameraManager::Reset and Camera_CreateInternal.
extern Hook<void()> g_HookCamera_Reset;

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
