// Settings of the run taken from the command line (and options.ini), read by
// the runtime core and the program.
#pragma once

#include <cstdint>

#include "core/Core_Settings.h"  // headless, trace, show errors, code run flag, console files

extern bool g_SleepMarginGiven;  // "-sleepmargin" was given (options.ini is then not read)
// The frame driver sleeps out the rest of each frame; a remote debugger turns it off.
extern bool g_FrameSleeping;


// The game data file (UTF-8 path, memory-manager block) or null: "data.win"
// beside the program, "-game", or what the loader chose.
extern char* g_GameFile;
// "-exit": the game to return to when this one ends, or null.
extern char* g_ExitGameFile;
// "-dir": kept; nothing reads it. ("-record", "-playback" and "-nodirectinput"
// set the input layer's settings: IO_Record.h, Joystick_Events.h.)
extern char* g_DirOption;
// "-profiledump FILE INTERVAL".
extern char* g_ProfileDumpFile;
extern int32_t g_ProfileDumpInterval;
// Launch arguments of a "ksplayer:" token, or null.
extern char* g_LaunchArgs;

extern bool g_DebugMode;             // "-debug" (or Debug in options.ini)
extern int32_t g_DebugOverlayFlags;  // 2: frame-rate line; 0x10: audio debug text
extern bool g_ExtCallsOff;           // "-ext": external calls return at once
extern bool g_NoAudio;               // "-noaudio"
extern bool g_InAWindow;             // "-inawindow"
extern bool g_SteamOff;              // "-steam": external-call built-ins withheld
extern bool g_SoftwareVertexProcessing;  // "-software"
extern bool g_IntelWorkarounds;      // "-intel"
extern bool g_NetworkDebug;          // "-networkdebug"
extern bool g_VanillaGFX;            // "-vanillaGFX"
extern bool g_CompressTextures;      // "-compresstextures"
extern bool g_AlternateSync;         // "-manualvsync" or AlternateSyncMethod
extern bool g_AlternateSyncGiven;    // "-manualvsync" given: options.ini is then not read
extern int32_t g_VertexBufferMethod; // 0 one buffer, 1 several, 2 none
extern bool g_VertexBufferMethodGiven;  // "-multivb" or "-novb" given
extern bool g_NoVertexBuffers;       // "-novb"

// The argument list that parameter_count and parameter_string read: every
// token of the last parsed command line, in order.
constexpr int COMMAND_LINE_MAX_ARGUMENTS = 100;
extern char* g_Arguments[COMMAND_LINE_MAX_ARGUMENTS];
extern int32_t g_ArgumentCount;


// The run-wide switch that turns calls into external libraries off: the game
// header asks for it (info flag 0x1000), the game was started by another
// game, or "-steam" was given. While it is on, the external-call built-ins
// and the constants dll_cdecl and dll_stdcall are not registered.
bool Run_ExternalCallsOff();

// Frees the strings the settings hold and the argument list (process end, tests).
void RunSettings_Free();
