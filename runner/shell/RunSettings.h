// Settings of the run taken from the command line (and, later, options.ini),
// read by the runtime core.
#pragma once

#include <cstdint>

extern bool g_Headless;        // "-headless": no standard output, no dialogs
extern bool g_Trace;           // "-trace": script tracing lines
extern bool g_ShowErrors;      // cleared by "-noerrors": no error dialog
extern bool g_CodeRunFlag;     // set by every parse, cleared by "-oldexec": no code unit runs
extern bool g_SleepMarginGiven;  // "-sleepmargin" was given (options.ini is then not read)

// Files that the consoles append to: the debug console to "-debugoutput",
// the error console to "-output".
extern bool g_OutputFileGiven;
extern char g_OutputFileName[4096];
extern bool g_DebugOutputFileGiven;
extern char g_DebugOutputFileName[4096];

// Reads one token of a command line from position pos into token (NUL
// terminated, at most tokenSize - 1 bytes kept); double quotes group blanks
// and are dropped. Returns the position after the token.
const char* ReadCommandLineToken(const char* pos, char* token, int tokenSize);

// Applies the options of a command line to the settings above.
void ParseCommandLine(const char* text);
