// Running the runner executables on containers written with the container
// writer, in a temporary folder of the test's own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/writer/ContainerWriter.h"
#include "support/CommandRun.h"
#include "support/TextFile.h"

namespace e2e {

struct Run {
    std::string out;  // standard output
    std::string log;  // the "-output" file
    int status = -1;
};

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/swapem_e2e_XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
    }
    ~TempFolder() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

using test_text::Lines;
using test_text::ReadFile;

// Objects of the test game, by index.
enum TestObject { kCounter, kSwitcher, kReport, kTemp };

// A minimal game: header, options, the test game's objects (their handlers
// are its code ids: 0 create, 1 step, 2 begin step of the counter, 4 the
// switcher's create, 5 the reporter's create) and one room at speed 60 with
// a counter in it.
inline gamedata::GameData CounterGame() {
    gamedata::GameData game;
    game.header.gameName = "e2e";
    game.header.displayName = "End to end";
    game.header.roomOrder = {0};
    game.header.lastInstanceId = 100010;
    gamedata::Object counter;
    counter.name = "obj_counter";
    counter.events[0].push_back({0, 0});  // create
    counter.events[3].push_back({0, 1});  // step
    counter.events[3].push_back({1, 2});  // begin step
    gamedata::Object switcher;
    switcher.name = "obj_switcher";
    switcher.events[0].push_back({0, 4});
    gamedata::Object report;
    report.name = "obj_report";
    report.events[0].push_back({0, 5});
    gamedata::Object temp;
    temp.name = "obj_temp";
    temp.events[0].push_back({0, 6});
    game.objects = {counter, switcher, report, temp};
    gamedata::Room room;
    room.name = "rm_first";
    room.speed = 60;
    room.instances.push_back({0, 0, kCounter, 100001, -1});
    game.rooms.push_back(room);
    return game;
}

// A game of this name whose first room (room 0) is the one the run starts in; its instances are
// numbered from 100001.
inline gamedata::GameData NamedGame(const std::string& name, const std::string& displayName) {
    gamedata::GameData game;
    game.header.gameName = name;
    game.header.displayName = displayName;
    game.header.roomOrder = {0};
    game.header.lastInstanceId = 100001;
    return game;
}

// Puts one more instance of an object into the game's first room.
inline void AddInstance(gamedata::GameData& game, TestObject object) {
    int32_t id = 100001 + static_cast<int32_t>(game.rooms[0]->instances.size());
    game.rooms[0]->instances.push_back({0, 0, object, id, -1});
}

inline bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    return gamedata::WriteBytesToFile(path, bytes);
}

constexpr int kRunLimitSeconds = 600;

// Runs an executable of the build folder with arguments (already quoted) and
// collects its standard output, its "-output" file (when logPath is given)
// and its exit status; `environment` holds further NAME=value settings.
inline Run Execute(const std::string& program, const std::string& arguments, const std::string& logPath = "",
                   const std::string& environment = "") {
    // A program given by its full path runs from there, else from the build folder.
    std::string path = program.front() == '/' ? program : std::string(SWAPEM_BIN_DIR) + "/" + program;
    // A run that never ends (a container without game_end, a hang) is ended after ten minutes, far
    // beyond any test's own run, so that a fault shows as a failure and not as a suite that never ends.
    std::string command = "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null " + environment + " timeout -k 10 " +
                          std::to_string(kRunLimitSeconds) + " " + path + " " + arguments;
    if (!logPath.empty()) command += " -output \"" + logPath + "\"";
    command += " 2>&1";
    const CommandRun ran = RunCommand(command);
    Run run;
    run.out = ran.out;
    run.status = ran.status;
    if (run.status == 124) run.out += "\n(the run was ended by the tests' time limit of " + std::to_string(kRunLimitSeconds) + " s)\n";
    if (!logPath.empty()) run.log = ReadFile(logPath);
    return run;
}

// A run of an executable started in the background, for a test that acts on
// it once it has seen the run reach a point (the run's own doing, not a time):
// the test waits for that (bounded), then signals the run or waits for its end.
// Its standard output goes to outPath; a run still going at the end is killed.
class Started {
public:
    Started(const std::string& program, const std::string& arguments, const std::string& outPath,
            const std::string& logPath = "", const std::string& environment = "")
        : outPath_(outPath), logPath_(logPath) {
        const std::string path = program.front() == '/' ? program : std::string(SWAPEM_BIN_DIR) + "/" + program;
        // Through exec, the process signalled is the program itself.
        std::string command = "exec env SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null " + environment + " " + path + " " +
                              arguments;
        if (!logPath.empty()) command += " -output \"" + logPath + "\"";
        command += " >\"" + outPath + "\" 2>&1";
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
    }
    ~Started() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    // Polls the condition until it holds (true), the run ends, or the seconds pass.
    template <typename Condition>
    bool WaitFor(Condition condition, int seconds = kProgramWaitSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!condition()) {
            if (pid_ <= 0 || Ended() || std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // Whether the run goes on (its status is kept once it has ended).
    bool Running() { return pid_ > 0 && !Ended(); }
    // Sends the signal, then waits for the end.
    Run Stop(int signal) {
        if (pid_ > 0 && !Ended()) kill(pid_, signal);
        return Finish();
    }
    // Waits for the end (at most the seconds, then the run is killed): its output, its log and its
    // status, 128 + the signal when a signal ended it, as a shell tells it.
    Run Finish(int seconds = kProgramWaitSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (pid_ > 0 && !Ended() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Run run;
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            run.out = "(the run did not end within " + std::to_string(seconds) + " s: killed)\n";
        }
        run.out = ReadFile(outPath_) + run.out;
        if (!logPath_.empty()) run.log = ReadFile(logPath_);
        run.status = status_;
        return run;
    }

private:
    bool Ended() {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        return true;
    }
    std::string outPath_, logPath_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// What the folder holds (a runner's temporary folders are named runner-PID-XXXXXX).
inline std::vector<std::filesystem::path> FoldersIn(const std::string& tmp) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) found.push_back(entry.path());
    return found;
}

// A loopback TCP port nothing listens on now (bound, read and let go).
inline int UnusedLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

// Runs `runner` headless and silent on the container, with the save area in the folder: its exit
// status, its peak resident size in KiB (of its own process, from wait4), its log and its error reports.
struct MeasuredRun {
    int status = -1;
    long peakKiB = -1;
    std::string log;
    std::string debug;
};

inline MeasuredRun RunMeasured(const TempFolder& folder, const std::string& container) {
    MeasuredRun r;
    const std::string runner = std::string(SWAPEM_BIN_DIR) + "/runner";
    const std::string log = folder.File("log.txt"), debug = folder.File("debug.txt"), save = folder.File("save");
    const pid_t child = fork();
    if (child == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("XDG_DATA_HOME", save.c_str(), 1);
        execl(runner.c_str(), runner.c_str(), "-headless", "-noaudio", "-game", container.c_str(), "-output",
              log.c_str(), "-debugoutput", debug.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) return r;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peakKiB = usage.ru_maxrss;
    r.log = ReadFile(log);
    r.debug = ReadFile(debug);
    return r;
}

// Whether `wanted` appears in `lines` in this order (other lines between them allowed).
inline bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    size_t w = 0;
    for (const std::string& line : lines)
        if (w < wanted.size() && line == wanted[w]) ++w;
    return w == wanted.size();
}

// A game played by `runner` through the offscreen video driver (not headless, which would end the run
// after the first creation code), in a folder of its own: the run, what the game said on its debug
// output (its messages and the error reports), and everything a sanitizer report may stand in.
struct PlayedGame {
    Run run;
    std::string messages;
    std::string all;
};
inline PlayedGame PlayGame(const gamedata::GameData& game) {
    TempFolder folder;
    PlayedGame played;
    if (!Write(folder.File("g.win"), gamedata::WriteContainer(game))) {
        played.all = "could not write the game";
        return played;
    }
    const std::string debug = folder.File("debug.txt");
    played.run = Execute("runner", "-noaudio -debugoutput \"" + debug + "\" -game \"" + folder.File("g.win") + "\"",
                         folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    played.messages = ReadFile(debug);
    played.all = played.run.out + played.run.log + played.messages;
    return played;
}

}  // namespace e2e
