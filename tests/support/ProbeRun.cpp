/*
 * Runs the probe as a child process with files for its input and output, then picks result lines
 * out of what it wrote. Files rather than pipes mean neither side can block on a full pipe while
 * the parent just waits. A run that never started keeps the defaults of ProbeRun.
 */
#include "support/ProbeRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

ProbeRun RunProbe(const std::vector<std::string>& arguments, const std::string& input) {
    char dir[] = "/tmp/probe_test_XXXXXX";
    if (mkdtemp(dir) == nullptr) return {};
    std::string inPath = std::string(dir) + "/in", outPath = std::string(dir) + "/out";
    // The temporary stream closes at the end of this statement, so the input is on disk before the
    // child opens it.
    std::ofstream(inPath) << input;

    std::string program = std::string(SWAPEM_BIN_DIR) + "/probe";
    std::vector<char*> argv{program.data()};
    // argv needs writable pointers, and these copies must outlive the spawn call.
    std::vector<std::string> copies(arguments);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Standard error duplicates descriptor 1 after it is opened, so both share one file offset and
    // neither overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    ProbeRun run;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakKiB = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::stringstream text;
    text << std::ifstream(outPath).rdbuf();
    run.output = text.str();
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
    rmdir(dir);
    return run;
}

std::vector<std::string> ResultLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("= ", 0) == 0) lines.push_back(line);
    return lines;
}
