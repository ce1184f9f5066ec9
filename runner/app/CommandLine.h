// The command line: its tokens and the run settings it sets (core/RunSettings.h).
#pragma once

#include <string>
#include <vector>

// Reads one token of a command line from position pos into token (NUL
// terminated, at most tokenSize - 1 bytes kept); double quotes group blanks
// and are dropped. Returns the position after the token.
const char* ReadCommandLineToken(const char* pos, char* token, int tokenSize);

// Applies the options of a command line given as its tokens (the process's
// arguments as it was given them, each whole: blanks and double quotes inside
// one are its own) to the settings above; every token also joins the argument
// list.
void ParseCommandArguments(const std::vector<std::string>& tokens);
// The same for a command line given as one text, split by ReadCommandLineToken.
void ParseCommandLine(const char* text);
