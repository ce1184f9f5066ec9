// The built-in function groups, registered in their fixed order. Each group's
// console text (where it has one) is written to the debug console, without a
// line end, before its registrar runs.
#include "app/Builtin_Order.h"

#include "asset/External_Call.h"
#include "asset/Function_Background.h"
#include "asset/Function_Sprite.h"
#include "asset/Function_Font.h"
#include "world/Function_Resource.h"
#include "audio/Function_Audio.h"
#include "core/Console.h"
#include "services/Function_Quib.h"
#include "core/Function_Math.h"
#include "data/Function_Base64.h"
#include "data/Buffer_Manager.h"
#include "data/Function_Data_Structures.h"
#include "data/Function_File.h"
#include "draw/Function_Action_Draw.h"
#include "draw/Function_Graphic.h"
#include "draw/Function_Layer.h"
#include "draw/Function_Particle.h"
#include "draw/Function_Skeleton.h"
#include "core/Game_Header.h"
#include "gfx/Function_BufferDevice.h"
#include "world/Function_Action.h"
#include "gfx/Function_Shader.h"
#include "gfx/Function_Vertex.h"
#include "world/Function_Event.h"
#include "world/Function_Game.h"
#include "world/Function_Interaction.h"
#include "world/Function_Window.h"
#include "world/Function_Sprite_Instance.h"
#include "input/Function_Input.h"
#include "net/Function_Network.h"
#include "physics/Function_Physics.h"
#include "services/Function_Services.h"
#include "services/Function_Stubs.h"
#include "services/Steam_Main.h"
#include "draw/Highscore_Draw.h"
#include "draw/MotionGrid_Draw.h"
#include "vm/JS_Operators.h"
#include "world/Run_Score.h"

// Runs the registrars straight through, with no test or early return between them. Inserting,
// removing or moving a registering call shifts the registry index of every built-in registered
// after it, so code that holds such an index would then reach a different function.
void InitKSLFunctions() {
    // Output takes a printf-style format, so a percent sign in one of these labels would have to
    // be doubled. The labels join into one line, "HighScore..Game..Math..", which stays open until
    // the last call.
    dbg_csol->Output("HighScore..");
    HighscoreLoad();
    dbg_csol->Output("Game..");
    // A label can cover several registrars: if start-up stops with "Game.." as the last text, the
    // cause may lie in this call or in either of the two below it.
    InitGameFunctions();
    InitMotionGridDrawFunctions();
    InitExternalFunctions();
    dbg_csol->Output("Math..");
    InitMathFunctions();
    dbg_csol->Output("Graphic..");
    InitGraphicFunctions();
    dbg_csol->Output("Action..");
    InitActionFunctions();
    InitActionDrawFunctions();
    dbg_csol->Output("File..");
    InitFileFunctions();
    InitBase64Functions();
    dbg_csol->Output("Resource..");
    InitResourceFunctions();
    InitSpriteInstanceFunctions();
    dbg_csol->Output("Interaction..");
    InitInteractionFunctions();
    InitHighscoreFunctions();
    InitHighscoreDrawFunctions();
    InitInteractionDialogFunctions();
    InitInteractionInputFunctions();
    InitInteractionDeviceFunctions();
    dbg_csol->Output("3D..");
    // The one registrar here that takes an argument: g_NewerLayout must already hold its value for
    // the loaded game when InitKSLFunctions is called.
    Init3DDrawFunctions(g_NewerLayout);
    dbg_csol->Output("Particle..");
    InitParticleFunctions();
    dbg_csol->Output("Misc..");
    InitMiscFunctions();
    InitServicesFunctions();
    InitDesktopFunctions();
    dbg_csol->Output("DS..");
    InitDSFunctions();
    // Called whatever the options say: "-noaudio" is not tested here, so the group keeps its place
    // in the order. The same holds for "-steam" and InitSteamFunctions further down.
    InitAudioFunctions();
    InitNetworkingFunctions();
    dbg_csol->Output("Physics..");
    InitPhysicsFunctions();
    dbg_csol->Output("Gamepad..");
    InitGamepadFunctions();
    dbg_csol->Output("Buffers..");
    InitBuffersFunctions();
    InitVertexBufferFunctions();
    InitBufferDeviceFunctions();
    InitDeviceMouseFunctions();
    InitWindowFunctions();
    dbg_csol->Output("Shaders..");
    InitShaderFunctions();
    InitVertexFormatFunctions();
    InitSteamFunctions();
    InitPushFunctions();
    dbg_csol->Output("Quib..");
    InitQuibFunctions();
    // The script object model's operators, in every game.
    InitJSOperatorFunctions();
    InitWin8Functions();
    InitLayerFunctions();
    InitSkeletonFunctions();
    // Holds the only line end of the sequence, so the next console output starts on a fresh line.
    dbg_csol->Output("Fini\n");
}
