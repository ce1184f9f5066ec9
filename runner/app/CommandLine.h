// The command line: its tokens and the run settings it sets (core/RunSettings.h).
#pragma once

// Reads one token of a command line from position pos into token (NUL
// terminated, at most tokenSize - 1 bytes kept); double quotes group blanks
// and are dropped. Returns the position after the token.
const char* ReadCommandLineToken(const char* pos, char* token, int tokenSize);

// Applies the options of a command line to the settings above; every token
// also joins the argument list.
void ParseCommandLine(const char* text);
