/*
 * Runs the line through popen and reads to end of file before pclose, which could otherwise cut
 * off a command still writing.
 */
#include "support/CommandRun.h"

#include <sys/wait.h>

#include <cstdio>

CommandRun RunCommand(const std::string& commandLine) {
    CommandRun run;
    FILE* p = popen(commandLine.c_str(), "r");
    if (p == nullptr) return run;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
    int raw = pclose(p);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}
