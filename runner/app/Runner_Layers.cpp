// Where every layer wires itself into the runner at start-up: its hooks
// (Runner_Hooks.h, core/Timing.h, core/Error.h, shell/Error_Report.h,
// instance/Event_Dispatch.h, shell/Run_Step.h) and its chunk readers
// (Chunk_RegisterReader, Game_Load.h). A layer adds its registrations here;
// one already registered (by a test program, say) is kept.
#include <cstdlib>

#include "world/Extension_Main.h"
#include "app/App_Audio.h"
#include "asset/Font_Main.h"
#include "asset/External_Call.h"
#include "world/Function_Resource.h"
#include "asset/Path_Main.h"
#include "asset/Script_Main.h"
#include "asset/Background_Main.h"
#include "asset/Sprite_Main.h"
#include "core/Code_Unit.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Timing.h"
#include "data/DS_Value.h"
#include "draw/Graphics_Text.h"
#include "draw/Surface_Main.h"
#include "gfx/Image_Embedded.h"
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
#include "world/Function_Event.h"
#include "world/Function_Game.h"
#include "world/Instance_Base.h"
#include "world/Object_Lists.h"
#include "world/Object_Main.h"
#include "world/Timeline_Main.h"
#include "services/Services_Variables.h"
#include "app/App_Seams.h"
#include "app/Run_Game.h"
#include "app/Error_Dialog.h"
#include "core/Error_Report.h"
#include "input/Function_Input.h"
#include "core/Game_Header.h"
#include "app/Game_Load.h"
#include "app/Game_OptionsRead.h"
#include "app/Runner_Entry.h"
#include "gfx/Graphics_Window.h"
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
#include "app/Runner_Hooks.h"
#include "app/Window_Main.h"
#include "platform/window/Platform_Window.h"
#include "app/Code_Chunks.h"
#include "vm/ObjectGC.h"
#include "vm/VM_Debug.h"
#include "vm/VM_Exec.h"

namespace {

template <typename Hook, typename Function>
void Register(Hook& hook, Function function) {
    if (!hook.IsSet()) hook.Set(function);
}

// ---- Instances ----------------------------------------------------------------

// The objects' preparation as far as the instance layer has it: the per-event
// object lists that the step's passes walk.
bool ObjectPrepare() {
    ObjectLists_Rebuild();
    return true;
}

// The game data's constants, defined by name in list order.
bool ConstantPrepare() {
    for (const GameOptions::Constant& constant : g_GameOptions.constants)
        if (!Constant_Define(constant.name.c_str(), constant.value.c_str())) return false;
    return true;
}

bool FindConstantReal(const char* name, double* value) {
    const TypedValue* found = Constant_Find(name);
    if (found == nullptr || found->Kind() != VALUE_REAL) return false;
    *value = found->real;
    return true;
}

// ---- Asset types -----------------------------------------------------------------

bool ReadExtensions(const uint8_t* body, uint32_t size, const uint8_t* base) {
    return Extension_Load(body, size, base, static_cast<size_t>(g_GameDataSize));
}

void CallExtensionForBytecode(int32_t id, int32_t argumentCount, TypedValue* arguments, TypedValue* result) {
    Extension_CallFunction(id, argumentCount, arguments, *result);
}

bool ReadSprites(const uint8_t* body, uint32_t size, const uint8_t* base) {
    return Sprite_Load(body, size, base, static_cast<size_t>(g_GameDataSize), g_NewerLayout);
}

bool ReadBackgrounds(const uint8_t* body, uint32_t size, const uint8_t* base) {
    return Background_Load(body, size, base, static_cast<size_t>(g_GameDataSize), g_NewerLayout);
}

// Timeline moments and other callers run scripts by index; a caller that
// wants no result gets it released here.
void PerformScript(int32_t index, CInstance* self, CInstance* other, int argumentCount, TypedValue* result,
                   TypedValue* arguments) {
    TypedValue ignored;
    Script_Perform(index, self, other, argumentCount, result != nullptr ? result : &ignored, arguments);
    if (result == nullptr) TypedValue_Free(ignored);
}

// ---- Window and input -----------------------------------------------------------

// A quit request taken by the pump ends the main loop after this frame.
// ---- Interpreter --------------------------------------------------------------

bool RunBytecode(CInstance* self, CInstance* other, CCode* unit, TypedValue* result) {
    return vm::VM_ExecScript(unit, self, other, result, 0, nullptr);
}

void PumpWindowMessages() {
    if (!Window_PumpMessages()) g_Running = false;
}

bool CreateMainWindow(int32_t width, int32_t height, uint32_t infoFlags) {
    const char* caption = g_GameHeader.displayName != nullptr ? g_GameHeader.displayName : "";
    return Window_CreateMain(width, height, infoFlags, caption);
}

void ShowMessageBox(const char* text) { Window_MessageBox(text); }
void SetClipboardText(const char* text) { PlatformWindow_SetClipboardText(text); }

// ---- Text -------------------------------------------------------------------------

// The high-score table is drawn one line of text at a time, unwrapped.
void DrawText(float x, float y, const char* text) { Text_Draw(x, y, text, -1, -1); }
float TextWidth(const char* text) { return static_cast<float>(Text_StringWidth(text, -1, -1)); }

// The error dialog's box: where none can be shown the dialog answers Ignore
// and the report's own console line is the display (no second copy of it).
int32_t ErrorDialogBox(const char* caption, const char* text, const char* const* buttons, int32_t count) {
    int chosen = -1;
    return PlatformWindow_MessageBoxButtons(caption, text, buttons, count, &chosen) ? chosen : -1;
}

// ---- Rooms ------------------------------------------------------------------------

void RoomPrepare() { Room_Prepare(); }

// Shut-down: the run-time rooms, the carried copies, then the templates.
void RoomsFree() {
    Run_FreeRooms();
    Run_FreeCarriedInstances();
    Room_Free();
}

void ScrollCurrentRoom() {
    if (g_RunRoom != nullptr) g_RunRoom->ScrollBackgrounds();
}

void AnimateCurrentRoom() {
    if (g_RunRoom != nullptr) g_RunRoom->UpdateLayerAnimation();
}

void RunQueuedGameLoad() { ExecuteQueuedGameLoad(); }
void SaveToFile(const char* file) { SaveGameToFile(file); }
void LoadFromFile(const char* file) { LoadGameFromFile(file); }
void SaveToBuffer(int32_t buffer) { SaveGameToBuffer(buffer); }
void QueueLoad(int32_t buffer) { QueueGameLoad(buffer); }

// A headless run ends after the first room's creation code: the run is ended
// and everything shut down as at a normal end (the high-score table saved,
// files closed), then the process exits with the code.
[[noreturn]] void ExitProcess(int code) { Runner_Exit(code); }
// ---- Graphics device ------------------------------------------------------------

// The device on the main window, with the command line's and options.ini's
// graphics settings; the header's info flags are the creation flags.
bool InitGraphics(int32_t width, int32_t height, uint32_t infoFlags) {
    g_Display.softwareVertexProcessing = g_SoftwareVertexProcessing;
    g_Display.manualClears = g_Display.perBatchBuffer = g_IntelWorkarounds;
    g_Display.skipVendorCheck = g_VanillaGFX;
    g_Display.alternateSync = g_AlternateSync;
    g_VertexBatch.method = g_VertexBufferMethod;
    g_VertexBatch.methodFixed = g_VertexBufferMethodGiven;
    g_Transform.newerLayout = g_NewerLayout;
    g_Frame.showWindowOnePump = (infoFlags & 0x4000) != 0;
    g_GraphicsHooks.messageBox = ShowMessageBox;
    g_GraphicsHooks.pumpMessages = [] { g_HookPumpMessages(); };
    g_GraphicsHooks.popAllRenderTargets = RenderTarget_PopAll;
    g_GraphicsHooks.freeAllSurfaces = Surface_FreeAll;
    g_GraphicsHooks.clearTexturePages = TexturePage_FreeTable;
    EmbeddedImage_RegisterTable(EmbeddedImage_BuiltinTable());
    return GR_D3D_Init(static_cast<SDL_Window*>(PlatformWindow_Handle()), width, height, infoFlags);
}

void StartFrame() { Start_Frame(); }
void EndFrame(bool present) { End_Frame(present); }
void ResetAndRestore() { Display_ResetAndRestore(); }

}  // namespace

void App_InstallSeams() {
    ErrorReportSeam& error = g_ErrorReportSeam;
    error.objectName = Object_Name;
    error.timelineName = TimeLine_Name;
    error.eventDescription = EventDescription;
    error.dialogReady = [] { return g_HookMessageBoxButtons.IsSet(); };
    error.showDialog = Error_ShowDialog;
    error.clearInput = IO_Clear;
    g_IOPumpMessages = Window_PumpMessages;
    DS_InstallCollectorMarkValue(GC_MarkValue);
}

void Runner_RegisterLayers() {
    App_InstallSeams();
    Register(g_HookObject_Prepare, ObjectPrepare);
    Register(g_HookGameEndDirect, GameEndDirect);
    Register(g_HookProcessAsyncEvents, ProcessAsyncEvents);
    Register(g_HookHandleCollision, HandleCollision);
    Register(g_HookCode_Constant_Prepare, ConstantPrepare);
    Register(g_HookConstant_MessageBox, ShowMessageBoxUTF8);
    Register(g_HookConstant_Find, FindConstantReal);
    Register(g_HookServices_AddVariables, Services_AddVariables);

    Register(g_HookError_Report, Error_Report);

    Register(g_HookScript_Find, Script_Find);
    Register(g_HookExtension_FindFunction, Extension_FindFunction);
    Register(g_HookExtension_Prepare, Extension_Prepare);
    Register(g_HookExtension_CallFunction, CallExtensionForBytecode);
    Chunk_RegisterReader("EXTN", ReadExtensions);

    Register(g_HookGame_Start, Game_Start);
    Register(g_HookGame_End, Game_End);
    Register(g_HookSwitchRoom, SwitchRoom);
    Register(g_HookRoom_Init, Room_Init);
    Register(g_HookReadOptionsIni, OptionsIni_Load);
    Register(g_HookRoom_Prepare, RoomPrepare);
    Register(g_HookRoom_Free, RoomsFree);
    Register(g_HookScrollBackgrounds, ScrollCurrentRoom);
    Register(g_HookUpdateLayerAnimation, AnimateCurrentRoom);
    Register(g_HookRun_Exit, ExitProcess);
    Register(g_HookExecuteQueuedGameLoad, RunQueuedGameLoad);
    Register(g_HookCommand_GotoRoom, Command_GotoRoom);
    Register(g_HookCommand_GotoPreviousRoom, Command_GotoPreviousRoom);
    Register(g_HookCommand_GotoNextRoom, Command_GotoNextRoom);
    Register(g_HookCommand_RestartRoom, Command_RestartRoom);
    Register(g_HookRoom_Previous, Room_Previous);
    Register(g_HookRoom_Next, Room_Next);
    Register(g_HookSaveGameToFile, SaveToFile);
    Register(g_HookLoadGameFromFile, LoadFromFile);
    Register(g_HookSaveGameToBuffer, SaveToBuffer);
    Register(g_HookQueueGameLoad, QueueLoad);
    if (Chunk_FindReader("ROOM") == nullptr) Chunk_RegisterReader("ROOM", Room_Load);
    Register(g_HookScript_Perform, PerformScript);
    Register(g_HookScript_Init, Script_Init);
    Register(g_HookScript_Prepare, Script_Prepare);
    Register(g_HookPath_Init, Path_Init);
    Chunk_RegisterReader("SCPT", Script_Load);
    Chunk_RegisterReader("PATH", Path_Load);
    Chunk_RegisterReader("SPRT", ReadSprites);
    Chunk_RegisterReader("BGND", ReadBackgrounds);
    Register(g_HookSprite_Init, Sprite_Init);
    Register(g_HookBackground_Init, Background_Init);
    Register(g_HookSprite_InitTextures, Sprite_InitTextures);
    Register(g_HookBackground_InitTextures, Background_InitTextures);
    Chunk_RegisterReader("FONT", Font_Load);
    if (g_ExternalCallHook == nullptr)
        g_ExternalCallHook = [](int32_t id, int32_t argc, TypedValue* args, TypedValue& result) {
            DLL_Call(id, argc, args, result);
        };
    Asset_RegisterFinders();
    Register(g_HookFont_Init, Font_Init);
    Register(g_HookFont_InitTextures, Font_InitTextures);
    Register(g_HookFont_Free, Font_Free);
    Register(g_HookText_InitState, Text_InitState);
    Register(g_HookText_ResetState, Text_ResetState);

    Register(g_HookPumpMessages, PumpWindowMessages);
    Register(g_HookBytecodeExecute, RunBytecode);
    Register(g_HookCode_BindBytecode, Code_BindBytecode);
    Register(g_HookObjectGC_Collect, [] { ObjectGC_Collect(nullptr); });
    vm::VM_SetScriptLookup(Code_ScriptUnit);
    vm::VM_SetStringLookup(Code_GameString);
    vm::VM_Init();
    Register(g_HookWindow_CreateMain, CreateMainWindow);
    Register(g_HookWindow_Destroy, Window_Destroy);
    Register(g_HookPostQuitToMainWindow, Window_PostQuit);
    Register(g_HookShowMessageBoxUTF8, ShowMessageBox);
    Register(g_HookMessageBoxButtons, ErrorDialogBox);
    Register(g_HookClipboard_SetText, SetClipboardText);
    Register(g_HookText_Draw, DrawText);
    Register(g_HookText_StringWidth, TextWidth);
    Register(g_HookWindow_IsActive, Window_HasFocus);
    Register(g_HookIO_Init, IO_Init);
    Register(g_HookIO_End, IO_End);
    Register(g_HookIO_DrawVirtualKeys, IO_DrawVirtualKeys);
    Register(g_HookJoystick_DispatchEvents, Joystick_DispatchEvents);

    Register(g_HookGR_D3D_Init, InitGraphics);
    Register(g_HookDisplay_Shutdown, Display_Shutdown);
    Register(g_HookStart_Frame, StartFrame);
    Register(g_HookDisplay_ReadBackBuffer, Display_ReadWholeBackBuffer);
    Register(g_HookEnd_Frame, EndFrame);
    Register(g_HookDisplay_ApplyWindowSize, Display_ApplyWindowSize);
    Register(g_HookDisplay_ResetAndRestore, ResetAndRestore);
    Register(g_HookDisplay_ApplyPendingReset, Display_ApplyPendingReset);
    Register(g_HookTexturePage_CreateFromChunk, TexturePage_CreateFromChunk);
    Register(g_HookTexturePage_Shutdown, TexturePage_FreeAll);
    Audio_InstallHooks();

}
