// A shell command line run to its end, for tests that run the build's programs.
#pragma once

#include <string>

struct CommandRun {
    std::string out;  // what the command line wrote to its standard output
    int status = -1;  // its exit status (-1 when it did not exit normally or did not start)
};

CommandRun RunCommand(const std::string& commandLine);
