#include "app/Runner_StartUp.h"

#include <cstdio>
#include <cstdlib>

#include "services/Services_Main.h"
#include "physics/Physics_Main.h"
#include "services/Steam_Main.h"
#include "asset/Background_Main.h"
#include "asset/Script_Main.h"
#include "asset/Sprite_Main.h"
#include "core/Profiler.h"
#include "core/Code_Unit.h"
#include "core/Code_Variable.h"
#include "core/Common_Hash.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/RefArray_Cycles.h"
#include "core/TypedValue.h"
#include "core/Timing.h"
#include "data/Buffer_Manager.h"
#include "data/DS_Tables.h"
#include "data/File_Area.h"
#include "data/Function_File.h"
#include "core/Code_Constant.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/MotionGrid_Main.h"
#include "world/Object_Lists.h"
#include "gfx/VertexBuffer_Main.h"
#include "gfx/VertexFormat_Main.h"
#include "draw/Model3D.h"
#include "world/Object_Main.h"
#include "world/Timeline_Main.h"
#include "world/Variable_BuiltIn.h"
#include "core/Error_Report.h"
#include "core/Game_Header.h"
#include "app/Game_Load.h"
#include "app/Game_OptionsRead.h"
#include "input/IO_Main.h"
#include "net/Debug_Link.h"
#include "net/Net_Main.h"
#include "world/Room_Class.h"
#include "world/Run_SaveGame.h"
#include "world/Run_Score.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "app/Run_Frame.h"
#include "app/Runner_Entry.h"
#include "gfx/Window_MessageBox.h"
#include "app/App_Audio.h"
#include "app/Runner_Layers.h"
#include "app/Window_Main.h"
#include "asset/Font_Main.h"
#include "audio/Audio_Engine.h"
#include "audio/Sound_Main.h"
#include "gfx/Surface_Main.h"
#include "draw/Graphics_Text.h"
#include "gfx/Graphics_Device.h"
#include "gfx/TexturePage.h"
#include "world/Extension_Main.h"
#include "world/Room_Main.h"
#include "gfx/Camera_Main.h"
#include "draw/Function_Camera.h"
#include "world/Script_Instances.h"
#include "draw/Particle_Draw.h"
#include "world/Particle_Main.h"
#include "net/DebugOverlay.h"
#include "services/Services_Variables.h"
#include "vm/VM_Debug.h"
#include "script/JS_Main.h"
#include "app/Run_Stages.h"
#include "gfx/Graphics_Frame.h"
#include "services/Services_Main.h"
#include "physics/Physics_Main.h"

namespace {

// One preparation step: its line, its operation and the message when it fails.
struct PrepareStep {
    const char* line;
    bool (*step)();
    const char* failure;
};

}  // namespace

bool Runner_InitSubsystems() {
    Timing_Init();
    Particle_Init();
    Run_InitGlobals();
    BuiltInVariables_Init();
    // The platform services' read-only rows (os_type, os_device, ...) come after the world's.
    Services_AddVariables();
    VariableFlags_Init();
    HighscoreInit();
    InitCameraFunctions();
    Services_Reset();
    PumpMessages();
    return true;
}

StartUpResult Runner_StartUp(FillCompiledCodeDescriptorFn fill) {
    g_MemoryTagThread = true;
    if (!RunnerLoadGame(fill)) return StartUpResult::NoGame;
    dbg_csol->Output("Get Resolution\n");
    const char* damage = "its variable table does not fit its chunk";
    const bool sound = ScanHeaderChunks(g_GameDataBase, static_cast<size_t>(g_GameDataSize), &damage);
    // A name that binds nothing was reported already (a child game's: the process would have ended).
    if (g_RunnerLoadFailed) return StartUpResult::NoGame;
    if (!sound) {
        char message[4400];
        std::snprintf(message, sizeof message, "The game data %s is damaged: %s", g_GameFile, damage);
        ShowMessageBoxUTF8(message);
        return StartUpResult::NoGame;
    }
    // The save folder is known from the header on: a save cut off by a kill
    // left its temporary file there.
    SaveFile_SweepStaleTemporaries();
    // And a run that crashed left its temporary folder behind.
    Temp_SweepStaleFolders();
    App_SoundOpenAhead();
    dbg_csol->Output("Create Window\n");
    App_CreateMainWindow(static_cast<int32_t>(g_GameHeader.windowWidth),
                            static_cast<int32_t>(g_GameHeader.windowHeight), g_GameHeader.infoFlags);
    dbg_csol->Output("Init Graphics\n");
    if (!InitGraphicsAndTextures()) return StartUpResult::Failed;
    dbg_csol->Output("IO Init\n");
    IO_Init();
    dbg_csol->Output("Process Messages\n");
    PumpMessages();
    dbg_csol->Output("Splash!\n");
    dbg_csol->Output("Start Frame\n");
    Run_Stage({RunStage::StartFrame}, Start_Frame);
    dbg_csol->Output("Part Create Textures\n");
    Particle_CreateTextures();
    dbg_csol->Output("Debug Init Remote Interface\n");
    Debug_Init();
    dbg_csol->Output("VM Init\n");
    vm::VM_Init();
    dbg_csol->Output("Create Score Form\n");
    dbg_csol->Output("Create Load Form\n");
    dbg_csol->Output("Create Error Form\n");
    dbg_csol->Output("Do The Work\n");
    if (PrepareGame()) return StartUpResult::Started;
    return g_RunnerLoadFailed ? StartUpResult::NoGame : StartUpResult::Failed;
}

bool InitGraphicsAndTextures() {
    dbg_csol->Output("GR_D3D_Init()\n");
    if (!App_InitGraphics(static_cast<int32_t>(g_GameHeader.windowWidth),
                           static_cast<int32_t>(g_GameHeader.windowHeight), g_GameHeader.infoFlags))
        return false;
    dbg_csol->Output("Background_InitTextures()\n");
    Background_InitTextures();
    dbg_csol->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    dbg_csol->Output("Font_InitTextures()\n");
    Font_InitTextures();
    return true;
}

bool PrepareGame() {
    std::srand(2101988);
    const bool loaded = LoadGameData();
    // No code of a game whose load failed runs: not its scripts' initialisation, not its rooms.
    if (!loaded || g_RunnerLoadFailed) {
        dbg_csol->Output("Failed to load the game\n");
        return false;
    }
    VariableFlags_Init();
    dbg_csol->Output("PrepareGame()\n");
    if (!PrepareResources()) return false;
    dbg_csol->Output("Run_Start\n");
    Run_Start();
    return true;
}

bool PrepareResources() {
    static const PrepareStep kSteps[] = {
        {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
        {"Code_Constant_Prepare() \n", App_PrepareConstants, "Failed to define the constants."},
        {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
        {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
        {"Object_Prepare() \n", App_PrepareObjects, "Failed to compile the actions in the objects."},
    };
    for (const PrepareStep& step : kSteps) {
        dbg_csol->Output("%s", step.line);
        if (!(*step.step)()) {
            ShowMessageBoxUTF8(step.failure);
            return false;
        }
    }
    dbg_csol->Output("Room_Prepare() \n");
    Room_Prepare();
    dbg_csol->Output("Sound_Prepare() \n");
    if (!App_SoundSystemInit() || !Sound_Prepare()) {
        ShowMessageBoxUTF8("Failed to prepare the sounds.");
        return false;
    }
    Audio_PrepareSounds();
    dbg_csol->Output("InitGraphics() \n");
    dbg_csol->Output("Finished PrepareGame() \n");
    return true;
}

void Runner_EndRun() {
    IO_End();
    App_SoundSystemQuit();
    // Only when "-profiledump" asked for it; the profiler knows whether it has data.
    if (g_ProfileDumpFile != nullptr && g_ProfileDumpFile[0] != '\0') Profiler_DumpIfAsked();
}

void Runner_ShutDown() {
    // Array records that hold themselves outlive the values given up below: they are kept aside
    // and freed at the end once nothing outside them holds them.
    RefArray_BeginGivingUp();
    Services_Shutdown();
    Network_DestroyAll();
    Steam_Shutdown();
    HighscoreSave();
    HighscoreFree();
    Constants_Free();
    Function_Clear();
    MotionGrid_FreeAll();
    App_FreeRooms();
    if (g_RunRoom != nullptr) {
        delete g_RunRoom;
        g_RunRoom = nullptr;
    }
    // Instances the rooms no longer held (made and never placed, kept by id).
    InstanceMap_DeleteAll();
    ObjectLists_FreeAll();
    Object_Free();
    Particle_Shutdown();
    Sprite_FreeAll();
    DeleteTempDirectory();
    // The game's buffers and models draw with the formats freed next; a game
    // switched to numbers its own from 0 again.
    VertexBuffer_FreeAll();
    Model3D_DestroyAll();
    VertexFormat_FreeAll();
    DebugOverlay_PrintFPSStats();
    Background_Free();
    TexturePage_FreeAll();
    Script_Free();
    BuiltinVariable_Clear();
    Font_Free();
    Text_ResetState();
    File_CloseAll();
    DS_FreeAll();
    SaveGame_ForgetQueuedLoad();
    Buffer_FreeAll();
    TimeLine_Free();
    Physics_FreeAll();
    FreeGameData();
    GlobalObject_Free();
    Code_FreeTable();
    Variable_FreeNames();
    g_Profiler.Free();
    Camera_Free();
    CameraScript_FreeInstance();
    // Nothing of the game holds a script object now: they go with it, its library among them (a
    // game switched to builds its own; one without script objects would never collect these).
    if (const int32_t left = JS_FreeBuiltinObjects(); left >= 0)
        dbg_csol->Output("Script objects left at the game's end = %d\n", static_cast<int>(left));
    Surface_Reset();
    Display_Shutdown();
    Window_Destroy();
    RefArray_EndGivingUp();
    // Pooled records stay reachable, so no leak check sees an array record that was never
    // freed: asked through the environment, the end says how many are left.
    if (const char* ask = std::getenv("RUNNER_LIVE_ARRAYS"); ask != nullptr && ask[0] != '\0')
        dbg_csol->Output("live array records: %lld\n", static_cast<long long>(RefArray_LiveCount()));
}
