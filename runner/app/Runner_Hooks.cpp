#include "app/Runner_Hooks.h"

#include "vm/VM_Debug.h"

#define RUNNER_HOOK(name, signature) Hook<signature> g_Hook##name(#name)
// A missing layer means there is nothing of its kind to prepare or to stop for.
#define RUNNER_HOOK_OR(name, signature, fallback) Hook<signature> g_Hook##name(#name, fallback)

RUNNER_HOOK_OR(Window_CreateMain, bool(int32_t, int32_t, uint32_t), true);
RUNNER_HOOK(Window_Destroy, void());
RUNNER_HOOK(IO_Init, void());
RUNNER_HOOK(IO_End, void());
RUNNER_HOOK(IO_DrawVirtualKeys, void());
RUNNER_HOOK_OR(Window_IsActive, bool(), true);
RUNNER_HOOK(Joystick_DispatchEvents, void());
RUNNER_HOOK(ShowMessageBoxUTF8, void(const char*));
RUNNER_HOOK_OR(GR_D3D_Init, bool(int32_t, int32_t, uint32_t), true);
RUNNER_HOOK(Display_Shutdown, void());
RUNNER_HOOK(Background_InitTextures, void());
RUNNER_HOOK(Sprite_InitTextures, void());
RUNNER_HOOK(Font_InitTextures, void());
RUNNER_HOOK(Start_Frame, void());
RUNNER_HOOK(End_Frame, void(bool));
RUNNER_HOOK(Display_ApplyWindowSize, void());
RUNNER_HOOK(Display_ResetAndRestore, void());
RUNNER_HOOK_OR(TexturePage_CreateFromChunk, int32_t(const uint8_t*, uint32_t, bool), -1);
RUNNER_HOOK(TexturePage_Shutdown, void());
RUNNER_HOOK(Particle_CreateTextures, void());
RUNNER_HOOK(ParticleSystem_UpdateAll, void());
RUNNER_HOOK_OR(Sound_SystemInit, bool(), true);
RUNNER_HOOK_OR(Sound_Prepare, bool(), true);
RUNNER_HOOK(Audio_PrepareSounds, void());
RUNNER_HOOK(Sound_Tick, void());
RUNNER_HOOK(Sound_SystemQuit, void());
RUNNER_HOOK(SwitchRoom, void(int32_t));
RUNNER_HOOK(Room_Prepare, void());
RUNNER_HOOK(Room_Free, void());
RUNNER_HOOK(UpdateLayerAnimation, void());
RUNNER_HOOK(ScrollBackgrounds, void());
RUNNER_HOOK(ExecuteQueuedGameLoad, void());
RUNNER_HOOK(Gamepad_AnnounceAll, void());
RUNNER_HOOK_OR(Extension_Prepare, bool(), true);
RUNNER_HOOK_OR(Code_Constant_Prepare, bool(), true);
RUNNER_HOOK_OR(Script_Prepare, bool(), true);
RUNNER_HOOK_OR(TimeLine_Prepare, bool(), true);
RUNNER_HOOK_OR(Object_Prepare, bool(), true);
RUNNER_HOOK(ObjectGC_Collect, void());
RUNNER_HOOK(Text_InitState, void());
RUNNER_HOOK(Text_ResetState, void());
RUNNER_HOOK(Font_Free, void());
RUNNER_HOOK(Services_Tick, void());
RUNNER_HOOK(Network_Process, void());
RUNNER_HOOK(Steam_Process, void());
RUNNER_HOOK(ProcessAsyncEvents, void());
RUNNER_HOOK(HandleCollision, void());
RUNNER_HOOK(JSInitBuiltinObjects, void());
RUNNER_HOOK(Sound_Clear, void());
RUNNER_HOOK(Sprite_Init, void());
RUNNER_HOOK(Background_Init, void());
RUNNER_HOOK(Path_Init, void());
RUNNER_HOOK(Script_Init, void());
RUNNER_HOOK(Font_Init, void());
RUNNER_HOOK(Room_Init, void());
RUNNER_HOOK(Game_Start, void());
RUNNER_HOOK(Game_End, void());
RUNNER_HOOK(Camera_Reset, void());
RUNNER_HOOK(ReadOptionsIni, void(const char*));
RUNNER_HOOK(Debug_Init, void());
RUNNER_HOOK(VM_Init, void());
RUNNER_HOOK(Display_DumpFrameStats, void());

void RunnerHooks_ResetAll() {
    for (auto* hook : {&g_HookIO_Init, &g_HookIO_End, &g_HookIO_DrawVirtualKeys, &g_HookWindow_Destroy,
                       &g_HookJoystick_DispatchEvents, &g_HookDisplay_Shutdown, &g_HookBackground_InitTextures,
                       &g_HookSprite_InitTextures, &g_HookFont_InitTextures, &g_HookStart_Frame,
                       &g_HookDisplay_ApplyWindowSize, &g_HookDisplay_ResetAndRestore, &g_HookTexturePage_Shutdown,
                       &g_HookParticle_CreateTextures, &g_HookParticleSystem_UpdateAll,
                       &g_HookAudio_PrepareSounds, &g_HookSound_Tick, &g_HookSound_SystemQuit, &g_HookGame_Start,
                       &g_HookGame_End, &g_HookRoom_Prepare, &g_HookRoom_Free, &g_HookUpdateLayerAnimation,
                       &g_HookScrollBackgrounds, &g_HookExecuteQueuedGameLoad, &g_HookGamepad_AnnounceAll,
                       &g_HookObjectGC_Collect, &g_HookText_InitState, &g_HookText_ResetState, &g_HookFont_Free,
                       &g_HookServices_Tick, &g_HookNetwork_Process, &g_HookSteam_Process,
                       &g_HookProcessAsyncEvents, &g_HookHandleCollision, &g_HookJSInitBuiltinObjects,
                       &g_HookSound_Clear, &g_HookSprite_Init, &g_HookBackground_Init, &g_HookPath_Init,
                       &g_HookScript_Init, &g_HookFont_Init, &g_HookRoom_Init, &g_HookCamera_Reset,
                       &g_HookProfiler_BeginFrame, &g_HookProfiler_EndFrame, &g_HookProfiler_End,
                       &g_HookProfiler_Dump, &g_HookProfiler_Free, &g_HookDebugOverlay_EndMarker, &g_HookDebug_Init,
                       &g_HookDebug_Poll, &g_HookVM_Init, &g_HookDisplay_DumpFrameStats})
        hook->Reset();
    g_HookProfiler_Init.Reset();
    g_HookProfiler_Begin.Reset();
    g_HookProfiler_FrameOverhead.Reset();
    g_HookDebugOverlay_BeginMarker.Reset();
    for (auto* hook : {&g_HookWindow_IsActive, &g_HookSound_SystemInit, &g_HookSound_Prepare,
                       &g_HookExtension_Prepare, &g_HookCode_Constant_Prepare, &g_HookScript_Prepare,
                       &g_HookTimeLine_Prepare, &g_HookObject_Prepare})
        hook->Reset();
    g_HookWindow_CreateMain.Reset();
    g_HookGR_D3D_Init.Reset();
    g_HookEnd_Frame.Reset();
    g_HookTexturePage_CreateFromChunk.Reset();
    g_HookSwitchRoom.Reset();
    g_HookShowMessageBoxUTF8.Reset();
    g_HookReadOptionsIni.Reset();
}
