/*
 * Gives tests one call that empties the stage observer's slot, by way of RunStages_Reset. The
 * seams installed by App_InstallSeams are not touched, so one that a test has set stays in place
 * after this call.
 */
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
#include "gfx/Camera_Main.h"
#include "world/Particle_Main.h"
#include "input/Gamepad_Main.h"
#include "script/JS_Main.h"
#include "app/Run_Stages.h"



void RunnerHooks_ResetAll() {
    RunStages_Reset();
}
