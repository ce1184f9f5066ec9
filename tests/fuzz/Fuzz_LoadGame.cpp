// The whole container loader as the runner runs it: the frame check, the
// header pre-scan (header, CODE, STRG, VARI) and every chunk reader of the
// chunk pass (options, languages, extensions, sounds, sprites, backgrounds,
// paths, scripts, shaders, fonts, timelines, objects, rooms, texture pages,
// code and functions), then the shut-down that frees what they made. Texture
// pages are decoded without a device. A pre-scan that refuses the container
// ends the load as the start-up does.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/App_Audio.h"
#include "audio/Sound_Main.h"
#include "FuzzTargets.h"
#include "app/Game_Load.h"
#include "app/Runner_Layers.h"
#include "app/Runner_StartUp.h"
#include "core/Code_Variable.h"
#include "core/Error.h"
#include "core/Game_Header.h"
#include "core/RunSettings.h"
#include "world/Room_Main.h"
#include "world/RunState.h"
#include "world/Variable_BuiltIn.h"
#include "services/Services_Variables.h"

int Fuzz_LoadGame(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        // Header names pick the save folder: keep it in a folder of the run's own.
        const std::string folder = "/tmp/fuzz-loadgame-" + std::to_string(getpid());
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        Runner_RegisterLayers();
        return true;
    }();
    (void)registered;
    std::vector<uint8_t> container(data, data + size);
    char why[256];
    if (!Container_Check(container.data(), container.size(), why, sizeof why)) return 0;
    // Load errors that end a run end only the game here (as in a child game), and no message box opens. Both
    // are put back afterwards: the targets share one process, and a headless run left behind makes a later
    // room start end the whole process.
    const bool wasChildGame = g_ErrorChildGame;
    const bool wasHeadless = g_Headless;
    g_ErrorChildGame = true;
    g_Headless = true;
    Run_InitGlobals();
    BuiltInVariables_Init();
    Services_AddVariables();
    VariableFlags_Init();
    g_GameDataBase = container.data();
    g_GameDataSize = container.size();
    if (ScanHeaderChunks(container.data(), container.size())) {
        ProcessChunks(container.data(), container.size());
        FuzzCheck(g_GlobalVariableCount <= int64_t(size) && g_InstanceVariableCount <= int64_t(size) + 2,
                  "variable counts larger than the container");
        // Each local name takes eight bytes of its chunk: more is a count taken from outside it.
        int64_t localNames = 0;
        for (int32_t i = 0; i < Variable_LocalListCount(); ++i) localNames += Variable_LocalListLength(i);
        FuzzCheck(localNames <= int64_t(size) / 8, "more local names than the container could hold");
        for (int32_t i = 0; i < Room_Count(); ++i) (void)Room_Name(i);
    }
    g_GameDataBase = nullptr;
    g_GameDataSize = 0;
    App_SoundSystemQuit();
    Sound_Clear();
    Runner_ShutDown();
    Run_FreeGlobals();
    Header_Reset();
    g_ErrorChildGame = wasChildGame;
    g_Headless = wasHeadless;
    return 0;
}
