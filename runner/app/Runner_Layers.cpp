// The wiring of the layers at start-up: the seams through which lower layers
// reach up (App_InstallSeams), the few registrations that remain, and the
// program's own steps that join several layers (the main window, the graphics
// device with the command line's settings, the objects' and constants'
// preparation, freeing the rooms). The chunk readers are one table of their
// own (app/Chunk_Table.h); the frame and the step call their stages directly
// (app/Run_Frame.cpp, app/Run_Step.cpp). A seam already installed (by a test program, say) is kept.
#include <cstdlib>
#include <string>
#include <type_traits>

#include "world/Extension_Main.h"
#include "app/App_Audio.h"
#include "asset/Font_Main.h"
#include "asset/External_Call.h"
#include "world/Function_Resource.h"
#include "asset/Path_Main.h"
#include "asset/Asset_Seams.h"
#include "data/Data_Seams.h"
#include "core/Core_Seams.h"
#include "asset/Script_Main.h"
#include "asset/Background_Main.h"
#include "asset/Sprite_Main.h"
#include "core/Code_Unit.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Timing.h"
#include "data/DS_Value.h"
#include "asset/Skeleton_Instance.h"
#include "core/FrameTimer.h"
#include "draw/Skeleton_Draw.h"
#include "draw/Graphics_Text.h"
#include "gfx/Image_Embedded.h"
#include "net/DebugOverlay.h"
#include "net/Debug_Link.h"
#include "net/Profiler_Main.h"
#include "physics/Physics_Main.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/GPUTexture.h"
#include "gfx/TexturePage.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/VertexBatch.h"
#include "core/Code_Constant.h"
#include "world/Variable_BuiltIn.h"
#include "world/Async_Stage.h"
#include "world/Collision_Events.h"
#include "world/Event_Dispatch.h"
#include "world/Function_Action.h"
#include "world/Function_Event.h"
#include "world/Function_Game.h"
#include "world/Instance_Base.h"
#include "world/Object_Lists.h"
#include "world/Object_Main.h"
#include "world/Timeline_Main.h"
#include "services/Services_Variables.h"
#include "services/Services_Main.h"
#include "app/App_Seams.h"
#include "app/Runner_Layers.h"
#include "app/Run_Game.h"
#include "app/Error_Dialog.h"
#include "core/Error_Report.h"
#include "input/Function_Input.h"
#include "core/Game_Header.h"
#include "app/Game_Load.h"
#include "app/Game_OptionsRead.h"
#include "app/Runner_Entry.h"
#include "gfx/Graphics_Window.h"
#include "gfx/Window_MessageBox.h"
#include "input/IO_Main.h"
#include "draw/Draw_VirtualKeys.h"
#include "input/IO_VirtualKeys.h"
#include "input/Joystick_Events.h"
#include "world/Joystick_Stage.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "world/Run_Commands.h"
#include "world/Run_Room.h"
#include "world/Run_SaveGame.h"
#include "world/Run_Score.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "app/Run_Step.h"
#include "core/Profiler.h"
#include "app/Window_Main.h"
#include "core/TypedValue_Convert.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Object.h"
#include "vm/JS_ObjectModel.h"
#include "platform/window/Platform_Window.h"
#include "app/Code_Chunks.h"
#include "vm/ObjectGC.h"
#include "vm/VM_Debug.h"
#include "vm/VM_Exec.h"
#include "vm/VM_CodeUnits.h"
#include "world/World_Seams.h"
#include "app/Run_Stages.h"
#include "app/Run_Frame.h"

namespace {

// The one way a slot is installed: a slot already installed (by a test
// program, say) is kept, so installing again at a restart changes nothing.
template <typename Hook, typename Function>
void Register(Hook& hook, Function function) {
    if (!hook.IsSet()) hook.Set(function);
}
// A service object's pointer in a seam (null means none), kept the same way.
template <typename Service>
void Register(Service*& slot, std::type_identity_t<Service>* object) {
    if (slot == nullptr) slot = object;
}

// A quit request taken by the pump ends the main loop after this frame.
bool PumpWindowMessages() {
    if (Window_PumpMessages()) return true;
    g_Running = false;
    return false;
}

// The error dialog's box: where none can be shown the dialog answers Ignore
// and the report's own console line is the display (no second copy of it).
int32_t ErrorDialogBox(const char* caption, const char* text, const char* const* buttons, int32_t count) {
    int chosen = -1;
    return PlatformWindow_MessageBoxButtons(caption, text, buttons, count, &chosen) ? chosen : -1;
}

// Set when the runner's layers are up: only then has the dialog a window to open over.
bool s_ErrorDialogsShown = false;

// The world's exit (a headless run ends after the first room's creation
// code): the run is ended and everything shut down as at a normal end (the
// high-score table saved, files closed), then the process exits with the code.
[[noreturn]] void ExitProcess(int code) { Runner_Exit(code); }

// Fades and skeleton animations count frames at the game-speed rate with the newer layout, else at
// the room's speed (30 without a room).
int32_t FrameRate() {
    if (g_NewerLayout) return int32_t(g_GameSpeedTimer.GetFps());
    return g_RunRoom != nullptr ? g_RunRoom->speed : 30;
}

// The world's one seam: everything it reaches above itself.
void InstallWorldSeam() {
    WorldUpSeam& world = g_WorldSeam;
    Register(world.physics, &Physics_RigidBodies());
    Register(world.runExit, ExitProcess);
}

}  // namespace

void App_InstallSeams() {
    // The core: the window's pump, the interpreter, the asset and
    // world tables and the error report's display.
    CoreSeam& core = g_CoreSeam;
    Register(core.pumpMessages, PumpWindowMessages);
    Register(core.bytecode, &VM_BytecodeUnits());
    // The dialog is shown only once the runner's layers are up (a test that
    // installs the seams alone never opens a box).
    Register(core.showReport, [](const char* text, bool fatal) {
        return Error_ShowReport(text, fatal, s_ErrorDialogsShown ? ErrorDialogBox : nullptr);
    });
    Register(core.debugger, &Debug_Remote());
    Register(core.frameRate, FrameRate);
    // The data layer: the interpreter's collector marks the containers' values.
    Register(g_DataSeam.markValue, GC_MarkValue);
    // The asset layer: skeletons drawn posed.
    Register(g_AssetSeam.drawSkeleton, Skeleton_DrawSprite);
    Register(g_ServicesShellSeam.requestGameSwitch, Runner_RequestGameSwitch);
    Register(g_GraphicsSeam.overlay, &DebugOverlay_Object());
    Register(g_DebugLinkSeam.startGame, [] { Run_Stage({RunStage::GameStart}, Game_Start); });
    InstallWorldSeam();
    // The core converts objects through the script object model.
    Register(core.objectModel, &JS_ObjectModel());
}

// The objects' preparation as far as the world has it: the per-event
// object lists that the step's passes walk.
bool App_PrepareObjects() {
    ObjectLists_Rebuild();
    return true;
}
// The game data's constants, defined by name in list order.
bool App_PrepareConstants() {
    std::string failure;
    for (const GameOptions::Constant& constant : g_GameOptions.constants) {
        if (!Constant_Define(constant.name.c_str(), constant.value.c_str(), &failure)) {
            ShowMessageBoxUTF8(failure.c_str());
            return false;
        }
    }
    return true;
}
bool App_CreateMainWindow(int32_t width, int32_t height, uint32_t infoFlags) {
    const char* caption = g_GameHeader.displayName != nullptr ? g_GameHeader.displayName : "";
    return Window_CreateMain(width, height, infoFlags, caption);
}
// Shut-down: the run-time rooms, the carried copies, then the templates.
void App_FreeRooms() {
    Run_FreeRooms();
    Run_FreeCarriedInstances();
    Room_Free();
}
// The device on the main window, with the command line's and options.ini's
// graphics settings; the header's info flags are the creation flags.
bool App_InitGraphics(int32_t width, int32_t height, uint32_t infoFlags) {
    g_Display.softwareVertexProcessing = g_SoftwareVertexProcessing;
    g_Display.manualClears = g_Display.perBatchBuffer = g_IntelWorkarounds;
    g_Display.skipVendorCheck = g_VanillaGFX;
    g_Display.alternateSync = g_AlternateSync;
    g_VertexBatch.method = g_VertexBufferMethod;
    g_VertexBatch.methodFixed = g_VertexBufferMethodGiven;
    g_Transform.newerLayout = g_NewerLayout;
    g_Frame.showWindowOnePump = (infoFlags & 0x4000) != 0;
    EmbeddedImage_RegisterTable(EmbeddedImage_BuiltinTable());
    return GR_D3D_Init(static_cast<SDL_Window*>(PlatformWindow_Handle()), width, height, infoFlags);
}

void Runner_RegisterLayers() {
    App_InstallSeams();
    Chunk_UseTable();
    Asset_RegisterFinders();
    vm::VM_Init();
    s_ErrorDialogsShown = true;
}
