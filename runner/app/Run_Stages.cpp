#include "app/Run_Stages.h"

#include "app/Run_Game.h"
#include "core/Not_Built.h"
#include "draw/Draw_Room.h"
#include "draw/Particle_Main.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/Graphics_Window.h"
#include "net/Net_Main.h"
#include "services/Services_Main.h"
#include "vm/ObjectGC.h"
#include "world/Async_Stage.h"
#include "world/Collision_Events.h"
#include "world/Joystick_Stage.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Run_Room.h"
#include "world/Run_SaveGame.h"

RunStages g_RunStages{
    Stage<void()>([] { Start_Frame(); }),
    Stage<void(bool)>([](bool present) { End_Frame(present); }),
    Stage<void()>(Display_ApplyWindowSize),
    Stage<void()>([] { Display_ResetAndRestore(); }),
    Stage<void(int32_t)>(SwitchRoom),
    Stage<void()>(Game_Start),
    Stage<void()>(Game_End),
    Stage<void()>([] { ObjectGC_Collect(nullptr); }),
    Stage<void()>([] { ExecuteQueuedGameLoad(); }),
    Stage<void()>(Services_Tick),
    Stage<bool()>(Window_HasFocus),
    Stage<void()>([] {
        if (g_RunRoom != nullptr) g_RunRoom->UpdateLayerAnimation();
    }),
    Stage<void()>(Network_Process),
    Stage<void()>(Steam_Process),
    Stage<void()>(Joystick_DispatchEvents),
    Stage<void()>(ProcessAsyncEvents),
    Stage<void()>(HandleCollision),
    Stage<void()>(ParticleSystem_UpdateAll),
    Stage<void()>(DrawRoom),
    Stage<void()>([] {
        if (g_RunRoom != nullptr) g_RunRoom->ScrollBackgrounds();
    }),
};

void RunStages_Reset() {
    RunStages& s = g_RunStages;
    s.startFrame.Reset();
    s.endFrame.Reset();
    s.applyWindowSize.Reset();
    s.resetAndRestore.Reset();
    s.switchRoom.Reset();
    s.gameStart.Reset();
    s.gameEnd.Reset();
    s.collectGarbage.Reset();
    s.runQueuedGameLoad.Reset();
    s.servicesTick.Reset();
    s.windowIsActive.Reset();
    s.updateLayerAnimation.Reset();
    s.networkProcess.Reset();
    s.steamProcess.Reset();
    s.joystickEvents.Reset();
    s.asyncEvents.Reset();
    s.collisions.Reset();
    s.particles.Reset();
    s.drawRoom.Reset();
    s.scrollBackgrounds.Reset();
}
