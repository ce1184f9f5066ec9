// A shell command line run to its end, for tests that run the build's programs.
#pragma once

#include <string>

struct CommandRun {
    std::string out;  // what the command line wrote to its standard output
    int status = -1;  // its exit status (-1 when it did not exit normally or did not start)
};

CommandRun RunCommand(const std::string& commandLine);

// The most a test waits for a program it started to reach a point (a window shown, a file made) or
// to end. Generous, since on a loaded machine a program may take a minute or more to start: every
// such wait ends as soon as what it waits for happens, or the program ends, so only a run that
// hangs waits it out.
constexpr int kProgramWaitSeconds = 600;
