// The Steam layer: started when the game header names an app id, its
// callbacks pumped once per step. While it is off every Steam built-in
// answers a fixed value and reads no argument.
#pragma once

#include <string>

// Reads the header's app id and starts Steam when it is not 0 (once per run).
void Steam_Init();
bool SteamIsInitialised();
// The step's Steam poll.
void Steam_Poll();
void Steam_Shutdown();

// Starts Steam, then registers the 82 Steam built-ins.
void InitSteamFunctions();

// The folder the library and "steam_appid.txt" are looked for in: empty for
// the program's own folder (tests name theirs).
extern std::string g_SteamLibraryFolder;
// Shuts Steam down and forgets a failed start, so that a test can start again.
void Steam_ResetForTests();
