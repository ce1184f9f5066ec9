#include "app/Runner_Entry.h"


#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Process_Exit.h"
#include "core/Timing.h"
#include "data/File_Area.h"
#include "platform/system/Platform_Crash.h"
#include "platform/system/Platform_Heap.h"
#include "platform/system/Platform_Signals.h"
#include "platform/window/Platform_Window.h"
#include "core/Error_Report.h"
#include "input/IO_Main.h"
#include "input/IO_VirtualKeys.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "app/Run_Frame.h"
#include "app/Runner_Layers.h"
#include "app/Runner_StartUp.h"
#include "app/Window_Main.h"
#include "app/Run_Stages.h"
#include "app/Run_Game.h"
#include "app/CommandLine.h"
#include "services/Services_Main.h"
#include "world/Function_Game.h"

int g_RunnerExitCode = 0;
bool g_RunnerRestart = false;
bool g_RunnerLoadFailed = false;
GameSwitchRequest g_GameSwitch = {nullptr, nullptr, nullptr};
char* g_SwitchReturnGame = nullptr;
std::vector<std::string> g_CommandArguments;

namespace {

char* CopyText(const char* text) {
    size_t len = std::strlen(text);
    auto* copy = static_cast<char*>(MEMORY_ALLOC(len + 1));
    std::memcpy(copy, text, len + 1);
    return copy;
}

void FreeText(char*& text) {
    if (text != nullptr) MemoryManager::Free(text);
    text = nullptr;
}

// The next run's game and game to return to, as values (the rebuilt command
// line feeds the argument list).
char* g_NextGameFile = nullptr;
char* g_NextExitFile = nullptr;


bool Readable(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

}  // namespace


void Runner_SetGameFile(const char* path) {
    FreeText(g_GameFile);
    if (path != nullptr) g_GameFile = CopyText(path);
}

void Runner_FatalExit(int status) {
    if (g_ErrorChildGame) {
        GameEndDirect();
        g_RunnerLoadFailed = true;
        return;
    }
    Process_Exit(status);
}

void Runner_Exit(int status) {
    g_Running = false;
    Runner_EndRun();
    Window_PostQuit();
    Runner_ShutDown();
    Run_FreeGlobals();
    g_CommandArguments.clear();
    FreeText(g_SwitchReturnGame);
    RunSettings_Free();
    Process_Exit(status);
}

void Runner_SwitchGame() {
    // The next command line is kept as its tokens, each path whole whatever
    // it holds (blanks, double quotes); the line printed is only for people.
    if (g_GameSwitch.gameFile != nullptr) {
        if (g_GameSwitch.returnGame != nullptr) {
            std::printf("-game \"%s\" -exit \"%s\"\n", g_GameSwitch.gameFile, g_GameSwitch.returnGame);
            g_CommandArguments = {"-game", g_GameSwitch.gameFile, "-exit", g_GameSwitch.returnGame};
            g_ErrorChildGame = true;
            g_NextExitFile = CopyText(g_GameSwitch.returnGame);
        } else {
            g_CommandArguments = {"-game", g_GameSwitch.gameFile};
        }
        g_NextGameFile = CopyText(g_GameSwitch.gameFile);
        g_RunnerRestart = true;
        // The next game saves where the request said, whatever its name.
        const char* folder = g_GameSwitch.saveFolder;
        FileArea_SetSaveFolder(folder != nullptr && folder[0] != '\0' ? folder : nullptr);
        FreeText(g_GameSwitch.gameFile);
        FreeText(g_GameSwitch.returnGame);
        FreeText(g_GameSwitch.saveFolder);
    } else if (g_ExitGameFile != nullptr) {
        g_ErrorFatalLatch = false;
        g_CommandArguments = {"-game", g_ExitGameFile};
        g_NextGameFile = CopyText(g_ExitGameFile);
        g_ErrorChildGame = false;
        g_RunnerRestart = true;
        FreeText(g_ExitGameFile);
        // The returning game's save folder follows its name again.
        FileArea_SetSaveFolder(nullptr);
        FileArea_SetGameName("");
    }
    g_GameSwitchRequested = false;
}

const char* Runner_RequestGameSwitch(const char* gameFile, const char* saveFolder) {
    if (gameFile == nullptr || gameFile[0] == '\0') return nullptr;
    // Only a container of the program area may be started.
    std::error_code fileError, folderError;
    auto full = std::filesystem::weakly_canonical(gameFile, fileError);
    auto program = std::filesystem::weakly_canonical(GetProgramFolder(), folderError);
    if (!program.has_filename()) program = program.parent_path();
    auto inside = std::mismatch(program.begin(), program.end(), full.begin(), full.end());
    if (fileError || folderError || inside.first != program.end() || full == program) {
        dbg_csol->Output("Game switch refused: %s is not in the program folder\n", gameFile);
        return nullptr;
    }
    FreeText(g_GameSwitch.gameFile);
    FreeText(g_GameSwitch.saveFolder);
    FreeText(g_GameSwitch.returnGame);
    g_GameSwitch.gameFile = CopyText(full.string().c_str());
    if (saveFolder != nullptr) g_GameSwitch.saveFolder = CopyText(saveFolder);
    if (g_SwitchReturnGame != nullptr) g_GameSwitch.returnGame = CopyText(g_SwitchReturnGame);
    g_GameSwitchRequested = true;
    return g_GameSwitch.returnGame;
}

void Runner_NoteReturnGame(const char* gameFile) {
    if (g_SwitchReturnGame == nullptr && gameFile != nullptr) g_SwitchReturnGame = CopyText(gameFile);
}

int Runner_Main(const std::vector<std::string>& arguments, FillCompiledCodeDescriptorFn fill) {
    // Before anything else allocates: a failed allocation ends the process with the out-of-memory
    // report, and "-memlog FILE" records every block from the first one on.
    Memory_InstallHandlers();
    g_RunnerExitCode = 0;
    g_CommandArguments = arguments;
    if (PlatformWindow_NoDisplay()) {
        // Nothing would be seen: the game would run in an invisible window until killed.
        std::fputs("No display found: DISPLAY and WAYLAND_DISPLAY are not set "
                   "(SDL_VIDEODRIVER=offscreen runs without one).\n", stderr);
        g_CommandArguments.clear();
        return 1;
    }
    // Until the first frame is shown (Run_Frame ends it).
    Platform_HeapLargePagesAtStart(true);
    Platform_InstallStopSignals();
    Runner_RegisterLayers();
    bool filesMoved = false;
    do {
        g_RunnerRestart = false;
        g_RunnerLoadFailed = false;
        std::string beside = std::filesystem::path(GetExecutablePath()).parent_path().string() + "/data.win";
        if (Readable(beside)) Runner_SetGameFile(beside.c_str());
        ParseCommandArguments(g_CommandArguments);
        if (g_NextGameFile != nullptr) {
            Runner_SetGameFile(g_NextGameFile);
            FreeText(g_ExitGameFile);
            g_ExitGameFile = g_NextExitFile;
            g_NextExitFile = nullptr;
            FreeText(g_NextGameFile);
        }
        // A crash of a headless run is one line and status 1, never a desktop report.
        if (g_Headless) Platform_InstallCrashHandler("Exception detected during the unit tests!\n");
        if (g_GameFile != nullptr && g_GameFile[0] != '\0') {
            std::error_code error;
            auto full = std::filesystem::absolute(g_GameFile, error);
            if (!error) Runner_SetGameFile(full.lexically_normal().string().c_str());
        }
        if (!filesMoved) {
            // Once per process, in the first game's program area: the folder
            // of its container, else the program's own (data.win beside it,
            // or a game built into the program).
            filesMoved = true;
            std::string area = GetProgramFolder();
            if (g_GameFile != nullptr && g_GameFile[0] != '\0') {
                const std::filesystem::path folder = std::filesystem::path(g_GameFile).parent_path();
                if (!folder.empty()) area = folder.string();
            }
            MoveAtNamedFiles(area.c_str());
        }
        Runner_InitSubsystems();
        StartUpResult started = Runner_StartUp(fill);
        if (started == StartUpResult::NoGame && !g_ErrorChildGame) {
            // Nothing was started: only the loaded data is given back.
            g_RunnerExitCode = 1;
            IO_FreeVirtualKeys();  // options.ini may have made its buttons
            FreeGameData();
            Run_FreeGlobals();
            break;
        }
        // A game started by another whose data could not be used (or named what the runner does not
        // have) ends as any such game does, none of its code run: its parent runs again and the
        // process's status is the parent's. Its run ends as a failed start-up's does.
        // A window closed from outside while the start-up made its device is a close request, not a failure.
        if (started == StartUpResult::Failed) g_RunnerExitCode = PlatformWindow_DestroyedFromOutside() ? 0 : 1;
        while (g_Running) {
            IO_CopyPointerTables();
            Run_Frame();
            PumpMessages();
        }
        if (Platform_StopSignal() != 0) {
            // Ended by Ctrl+C or SIGTERM: shut down as a quit does, no restart.
            g_RunnerExitCode = 128 + Platform_StopSignal();
            g_GameSwitchRequested = false;
        }
        if (started == StartUpResult::Started) Run_Stage({RunStage::GameEnd}, Game_End);
        Runner_EndRun();
        Window_PostQuit();
        Runner_ShutDown();
        Runner_SwitchGame();
        Run_FreeGlobals();
        g_PlayerRestarted = false;
    } while (g_RunnerRestart && Platform_StopSignal() == 0);
    g_CommandArguments.clear();
    FreeText(g_SwitchReturnGame);
    FreeText(g_NextGameFile);
    FreeText(g_NextExitFile);
    return g_RunnerExitCode;
}
