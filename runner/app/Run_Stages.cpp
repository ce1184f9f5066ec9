/*
 * Holds the stage observer's slot and a dispatcher that finds a stage's service from the RunStage
 * value alone, where the template in the header is handed the service by its caller. The observer
 * gets the call first, and the switch runs the matching service when it answers false. Data
 * travels in the call record: room and present go in, answer comes out.
 */
#include "app/Run_Stages.h"

#include "app/Run_Game.h"
#include "core/Not_Built.h"
#include "draw/Draw_Room.h"
#include "world/Particle_Main.h"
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

Hook<bool(RunStageCall&)> g_RunStageObserver{"RunStage_Observer", false, false};

void Run_StageReal(RunStageCall& call) {
    switch (call.stage) {
        case RunStage::StartFrame: Start_Frame(); break;
        case RunStage::EndFrame: End_Frame(call.present); break;
        case RunStage::ApplyWindowSize: Display_ApplyWindowSize(); break;
        case RunStage::ResetAndRestore: Display_ResetAndRestore(); break;
        case RunStage::SwitchRoom: SwitchRoom(call.room); break;
        case RunStage::GameStart: Game_Start(); break;
        case RunStage::GameEnd: Game_End(); break;
        case RunStage::CollectGarbage: ObjectGC_Collect(nullptr); break;
        case RunStage::RunQueuedGameLoad: ExecuteQueuedGameLoad(); break;
        case RunStage::ServicesTick: Services_Tick(); break;
        case RunStage::WindowIsActive: call.answer = Window_HasFocus(); break;
        case RunStage::UpdateLayerAnimation:
            // Between a game's end and the next room there is no running room, and the stage then
            // does nothing.
            if (g_RunRoom != nullptr) g_RunRoom->UpdateLayerAnimation();
            break;
        case RunStage::NetworkProcess: Network_Process(); break;
        case RunStage::SteamProcess: Steam_Process(); break;
        case RunStage::JoystickEvents: Joystick_DispatchEvents(); break;
        case RunStage::AsyncEvents: ProcessAsyncEvents(); break;
        case RunStage::Collisions: HandleCollision(); break;
        case RunStage::Particles: ParticleSystem_UpdateAll(); break;
        case RunStage::DrawRoom: DrawRoom(); break;
        case RunStage::ScrollBackgrounds:
            if (g_RunRoom != nullptr) g_RunRoom->ScrollBackgrounds();
            break;
    }
}

// The call is a private copy, so what the observer or the service writes into answer reaches the
// caller only as the return value. It starts as true, and WindowIsActive is the one case here that
// sets it.
bool Run_Stage(RunStageCall call) {
    if (!g_RunStageObserver(call)) Run_StageReal(call);
    return call.answer;
}

void RunStages_Reset() { g_RunStageObserver.Reset(); }
