// The program entry and its restart loop, and the small process-wide
// services that belong to it: the executable's path, the message box of the
// start-up, the fatal exit of the loader and the game switch.
#pragma once

#include "platform/system/Platform_Executable.h"

#include <cstdint>
#include <string>
#include <vector>

#include "app/Game_Load.h"

// Runs the runner loop over the process's arguments (the program path
// first, as argv has them; each kept whole) and answers the process exit
// status. `fill` is the compiled game's FillCompiledCodeDescriptor, or null
// for a runner without a game of its own. A program's main hands the status to
// Process_Exit (core/Process_Exit.h) rather than returning it.
int Runner_Main(const std::vector<std::string>& arguments, FillCompiledCodeDescriptorFn fill);

// The exit status the runner loop answers: 0, or 1 after a failed start-up.
extern int g_RunnerExitCode;
// Set by Runner_SwitchGame when another run must follow.
extern bool g_RunnerRestart;

// A game switch recorded by the player-run built-in: the game to run next,
// the save folder it uses and the game to return to (each a memory-manager
// text or null; all null when no switch is requested).
struct GameSwitchRequest {
    char* gameFile;
    char* saveFolder;
    char* returnGame;
};
extern GameSwitchRequest g_GameSwitch;
// The game a switched-to game returns to: the first game file of the process.
extern char* g_SwitchReturnGame;
// Records a game switch (the player-run built-in's back end): the game file
// (a container inside the program folder; others are refused with a debug
// line and null is answered), the save folder the next game uses (null: the
// one its name gives) and, as the game to return to, the first game of the
// process, whose copy is answered. The run stops at the end of the frame.
const char* Runner_RequestGameSwitch(const char* gameFile, const char* saveFolder);
// Notes the game file to return to after a switch, once per process.
void Runner_NoteReturnGame(const char* gameFile);
// The command line of the next run, as its tokens.
extern std::vector<std::string> g_CommandArguments;

// Replaces the game file by a copy of path.
void Runner_SetGameFile(const char* path);
// Ends the process with a status after a fatal load error; a child game ends
// its game instead and the call returns (g_RunnerLoadFailed then holds: the
// start-up runs none of the game's code and its parent runs again).
void Runner_FatalExit(int status);
// A fatal load error of this run's game was met (a child game's); cleared as
// each run starts.
extern bool g_RunnerLoadFailed;
// Moves every file of the folder whose name holds at-signs into the folders
// the name encodes ("a@b@f" becomes "a/b/f"); read-only and hidden files,
// names with "." or ".." parts and files whose target exists stay where they
// are. Run once per process over the program folder.
void MoveAtNamedFiles(const char* folder);
// One file of the folder; true when it was moved.
bool MoveAtNamedFile(const char* folder, const char* name);
// Ends the process with a status from inside a run: the run's end and the
// shut-down first, as when the main loop ends.
[[noreturn]] void Runner_Exit(int status);
// Builds the next run's command line when a switch was requested or this
// game was started with a game to return to.
void Runner_SwitchGame();
