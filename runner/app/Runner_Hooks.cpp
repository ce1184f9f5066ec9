#include "app/Runner_Hooks.h"

#include "vm/VM_Debug.h"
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

#define RUNNER_HOOK(name, signature) Hook<signature> g_Hook##name(#name)
// A missing layer means there is nothing of its kind to prepare or to stop for.
#define RUNNER_HOOK_OR(name, signature, fallback) Hook<signature> g_Hook##name(#name, fallback)

RUNNER_HOOK_OR(Window_IsActive, bool(), true);
RUNNER_HOOK(Joystick_DispatchEvents, void());
RUNNER_HOOK(Start_Frame, void());
RUNNER_HOOK(End_Frame, void(bool));
RUNNER_HOOK(Display_ApplyWindowSize, void());
RUNNER_HOOK(Display_ResetAndRestore, void());
RUNNER_HOOK(Particle_CreateTextures, void());
RUNNER_HOOK(ParticleSystem_UpdateAll, void());
RUNNER_HOOK(DrawRoom, void());
RUNNER_HOOK(SwitchRoom, void(int32_t));
RUNNER_HOOK(UpdateLayerAnimation, void());
RUNNER_HOOK(ScrollBackgrounds, void());
RUNNER_HOOK(ExecuteQueuedGameLoad, void());
RUNNER_HOOK(Gamepad_AnnounceAll, void());
RUNNER_HOOK(ObjectGC_Collect, void());
RUNNER_HOOK(Services_Tick, void());
RUNNER_HOOK(Network_Process, void());
RUNNER_HOOK(Steam_Process, void());
RUNNER_HOOK(ProcessAsyncEvents, void());
RUNNER_HOOK(HandleCollision, void());
RUNNER_HOOK(JSInitBuiltinObjects, void());
RUNNER_HOOK(Game_Start, void());
RUNNER_HOOK(Game_End, void());
RUNNER_HOOK(Camera_Reset, void());
RUNNER_HOOK(VM_Init, void());
RUNNER_HOOK(Display_DumpFrameStats, void());

void RunnerHooks_ResetAll() {
    for (auto* hook : {&g_HookJoystick_DispatchEvents, &g_HookStart_Frame,
                       &g_HookDisplay_ApplyWindowSize, &g_HookDisplay_ResetAndRestore, &g_HookParticle_CreateTextures, &g_HookParticleSystem_UpdateAll, &g_HookDrawRoom,
                       &g_HookGame_Start,
                       &g_HookGame_End, &g_HookUpdateLayerAnimation,
                       &g_HookScrollBackgrounds, &g_HookExecuteQueuedGameLoad, &g_HookGamepad_AnnounceAll,
                       &g_HookObjectGC_Collect, &g_HookServices_Tick, &g_HookNetwork_Process, &g_HookSteam_Process,
                       &g_HookProcessAsyncEvents, &g_HookHandleCollision, &g_HookJSInitBuiltinObjects,
                       &g_HookCamera_Reset,
                       &g_ProfilerSeam.beginFrame, &g_ProfilerSeam.endFrame, &g_ProfilerSeam.end,
                       &g_ProfilerSeam.dump, &g_ProfilerSeam.free, &g_ProfilerSeam.endMarker, &g_DebuggerSeam.init,
                       &g_DebuggerSeam.poll, &g_HookVM_Init, &g_HookDisplay_DumpFrameStats})
        hook->Reset();
    g_ProfilerSeam.init.Reset();
    g_ProfilerSeam.begin.Reset();
    g_ProfilerSeam.frameOverhead.Reset();
    g_ProfilerSeam.beginMarker.Reset();
    for (auto* hook : {&g_HookWindow_IsActive})
        hook->Reset();
    g_HookEnd_Frame.Reset();
    g_HookSwitchRoom.Reset();
}
