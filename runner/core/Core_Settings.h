// Settings of the run that the core reads. The program fills them from the
// command line, options.ini and the game data; they live here so that the
// core needs nothing from the layers above it.
#pragma once

#include <cstdint>

extern bool g_Headless;        // "-headless": no standard output, no dialogs
extern bool g_Trace;           // "-trace": script tracing lines
extern bool g_ShowErrors;      // cleared by "-noerrors": no error dialog
extern bool g_CodeRunFlag;     // set by every parse, cleared by "-oldexec": no code unit runs

// Files that the consoles append to: the debug console to "-output", the
// error console to "-debugoutput".
extern bool g_OutputFileGiven;
extern char g_OutputFileName[4096];
extern bool g_DebugOutputFileGiven;
extern char g_DebugOutputFileName[4096];

// The loaded game data container: its first byte (the "F" of "FORM", the base
// of every offset inside it) and its length.
extern const uint8_t* g_GameDataBase;
extern uint64_t g_GameDataSize;

// What the game data says about its code.
extern bool g_HasCodeChunk;              // the container holds a CODE chunk
extern int32_t g_CodeCount;              // code entries of the game
extern int32_t g_GlobalVariableCount;    // numbered global slots of the compiled code
extern int32_t g_InstanceVariableCount;  // numbered instance slots of the compiled code
