// Running the runner executables on containers written with the container
// writer, in a temporary folder of the test's own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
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

// Whether `wanted` appears in `lines` in this order (other lines between them allowed).
inline bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    size_t w = 0;
    for (const std::string& line : lines)
        if (w < wanted.size() && line == wanted[w]) ++w;
    return w == wanted.size();
}

}  // namespace e2e
