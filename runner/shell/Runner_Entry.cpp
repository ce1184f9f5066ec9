/*
 * Runs games from a command line until no further one is to follow. Runner_Main finds the game
 * file, parses the options, starts the subsystems and runs frames while g_Running holds. After the
 * teardown Runner_SwitchGame may write a new command line and set g_RunnerRestart, which sends the
 * loop round again. The command line and game path set here are heap copies, made by CopyText and
 * released by FreeText.
 */
#include "shell/Runner_Entry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "data/File_Area.h"
#include "shell/Error_Report.h"
#include "shell/IO_Main.h"
#include "shell/RunSettings.h"
#include "shell/RunState.h"
#include "shell/Run_Frame.h"
#include "shell/Runner_Hooks.h"
#include "shell/Runner_StartUp.h"

int g_RunnerExitCode = 0;
bool g_PlayerRestarted = true;
bool g_RunnerRestart = false;
GameSwitchRequest g_GameSwitch = {nullptr, nullptr, nullptr};
char* g_CommandLine = nullptr;

namespace {

char* CopyText(const char* text) {
    size_t len = std::strlen(text);
    auto* copy = static_cast<char*>(MEMORY_ALLOC(len + 1));
    std::memcpy(copy, text, len + 1);
    return copy;
}

// Clears the caller's pointer as well, so a repeated call does nothing.
void FreeText(char*& text) {
    if (text != nullptr) MemoryManager::Free(text);
    text = nullptr;
}

void SetCommandLine(const char* text) {
    // Freed before the copy is made, so text must not point into the current g_CommandLine.
    FreeText(g_CommandLine);
    g_CommandLine = CopyText(text);
}

std::string g_ExecutablePath;

bool Readable(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

}  // namespace

const char* GetExecutablePath() {
    // A failed read leaves the text empty, so the next call tries again. The returned pointer
    // belongs to g_ExecutablePath.
    if (g_ExecutablePath.empty()) {
        std::error_code error;
        auto path = std::filesystem::read_symlink("/proc/self/exe", error);
        g_ExecutablePath = error ? std::string() : path.string();
    }
    return g_ExecutablePath.c_str();
}

void Runner_SetGameFile(const char* path) {
    // The old path goes first, so path must not be g_GameFile itself; a null path leaves no game
    // file set.
    FreeText(g_GameFile);
    if (path != nullptr) g_GameFile = CopyText(path);
}

void ShowMessageBoxUTF8(const char* text) {
    dbg_csol->Output("%s\n", text);
    // Headless runs get the console line only.
    if (!g_Headless && g_HookShowMessageBoxUTF8.IsSet()) g_HookShowMessageBoxUTF8(text);
}

void Runner_FatalExit(int status) {
    // For a child game this function returns instead of ending the process, so callers must be
    // ready to go on.
    if (g_ErrorChildGame) {
        g_HookGameEndDirect();
        return;
    }
    std::fflush(nullptr);
    std::exit(status);
}

char* Runner_BuildCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) line += ' ';
        std::string arg = argv[i];
        bool blank = arg.empty();
        // An empty argument, or one holding a blank or control character (below '!'), is quoted so
        // that it is read back as one token: my game.win becomes "my game.win".
        for (unsigned char c : arg) blank = blank || c < '!';
        if (blank) {
            line += '"';
            line += arg;
            line += '"';
        } else {
            line += arg;
        }
    }
    return CopyText(line.c_str());
}

void Runner_SwitchGame() {
    char buffer[4096];
    // A requested switch wins over a waiting exit game. Game a.win with return game b.win gives
    // -game "a.win" -exit "b.win". With neither set, nothing here asks for a restart.
    if (g_GameSwitch.gameFile != nullptr) {
        if (g_GameSwitch.returnGame != nullptr) {
            std::snprintf(buffer, sizeof buffer, "-game \"%s\" -exit \"%s\"", g_GameSwitch.gameFile,
                          g_GameSwitch.returnGame);
            std::printf("%s\n", buffer);
            g_ErrorChildGame = true;
        } else {
            std::snprintf(buffer, sizeof buffer, "-game \"%s\"", g_GameSwitch.gameFile);
        }
        SetCommandLine(buffer);
        g_RunnerRestart = true;
        // Freed only now, because the new command line was built from these texts.
        FreeText(g_GameSwitch.gameFile);
        FreeText(g_GameSwitch.returnGame);
        // The save area follows the game's name (set again from the next header).
        FreeText(g_GameSwitch.saveFolder);
    } else if (g_ExitGameFile != nullptr) {
        g_ErrorFatalLatch = false;
        std::snprintf(buffer, sizeof buffer, "-game \"%s\"", g_ExitGameFile);
        SetCommandLine(buffer);
        g_ErrorChildGame = false;
        g_RunnerRestart = true;
        // Cleared so that the exit game is not started again when it ends itself.
        FreeText(g_ExitGameFile);
        FileArea_SetGameName("");
    }
    g_GameSwitchRequested = false;
}

int Runner_Main(const char* commandLine, FillCompiledCodeDescriptorFn fill) {
    g_FillCompiledCodeDescriptor = fill;
    g_RunnerExitCode = 0;
    SetCommandLine(commandLine != nullptr ? commandLine : "");
    Runner_RegisterLayers();
    do {
        g_RunnerRestart = false;
        // A readable data.win beside the executable is set before the parse, so a -game option can
        // still replace it.
        std::string beside = std::filesystem::path(GetExecutablePath()).parent_path().string() + "/data.win";
        if (Readable(beside)) Runner_SetGameFile(beside.c_str());
        ParseCommandLine(g_CommandLine);
        if (g_GameFile != nullptr && g_GameFile[0] != '\0') {
            std::error_code error;
            // From here on the path no longer depends on the working directory.
            auto full = std::filesystem::absolute(g_GameFile, error);
            if (!error) Runner_SetGameFile(full.lexically_normal().string().c_str());
        }
        Runner_InitSubsystems();
        StartUpResult started = Runner_StartUp();
        if (started == StartUpResult::NoGame) {
            // Nothing was started: only the loaded data is given back.
            g_RunnerExitCode = 1;
            FreeGameData();
            Run_FreeGlobals();
            // Leaves the loop past the end-of-run calls and the game switch, so no restart
            // follows.
            break;
        }
        // Unlike NoGame, a failed start still goes through the shutdown below, only without
        // g_HookGame_End.
        if (started == StartUpResult::Failed) g_RunnerExitCode = 1;
        while (g_Running) {
            IO_CopyPointerTables();
            Run_Frame();
            PumpMessages();
        }
        if (started == StartUpResult::Started) g_HookGame_End();
        Runner_EndRun();
        g_HookPostQuitToMainWindow();
        Runner_ShutDown();
        // Must come before the loop condition, which tests the restart flag it sets.
        Runner_SwitchGame();
        Run_FreeGlobals();
        g_PlayerRestarted = false;
    } while (g_RunnerRestart);
    FreeText(g_CommandLine);
    return g_RunnerExitCode;
}
