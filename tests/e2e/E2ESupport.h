// Running the runner executables on containers written with the container
// writer, in a temporary folder of the test's own.
#pragma once

#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gamedata/writer/ContainerWriter.h"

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

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A minimal game: header, options and one object whose handlers are the test
// game's code ids (0 create, 1 step, 2 begin step).
inline gamedata::GameData CounterGame() {
    gamedata::GameData game;
    game.header.gameName = "e2e";
    game.header.displayName = "End to end";
    game.header.roomOrder = {0};
    gamedata::Object counter;
    counter.name = "obj_counter";
    counter.events[0].push_back({0, 0});  // create
    counter.events[3].push_back({0, 1});  // step
    counter.events[3].push_back({1, 2});  // begin step
    game.objects.push_back(counter);
    return game;
}

inline bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    return gamedata::WriteBytesToFile(path, bytes);
}

// Runs an executable of the build folder with arguments (already quoted) and
// collects its standard output, its "-output" file (when logPath is given)
// and its exit status.
inline Run Execute(const std::string& program, const std::string& arguments, const std::string& logPath = "") {
    // A program given by its full path runs from there, else from the build folder.
    std::string path = program.front() == '/' ? program : std::string(SWAPEM_BIN_DIR) + "/" + program;
    std::string command = "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null " + path + " " + arguments;
    if (!logPath.empty()) command += " -output \"" + logPath + "\"";
    command += " 2>&1";
    Run run;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return run;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
    int raw = pclose(p);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (!logPath.empty()) run.log = ReadFile(logPath);
    return run;
}

// The lines of a text.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Whether `wanted` appears in `lines` in this order (other lines between them allowed).
inline bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    size_t w = 0;
    for (const std::string& line : lines)
        if (w < wanted.size() && line == wanted[w]) ++w;
    return w == wanted.size();
}

}  // namespace e2e
