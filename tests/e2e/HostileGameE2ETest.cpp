// The hostile game (HostileGame.h) played by the real runner for a bounded number of steps, over
// seeds drawn at each run and over seeds that once failed: every run must end as the game ends it,
// with status 0 and, in the sanitizer build, no report of the sanitizers.
//
// SWAPEM_HOSTILE_SEED=N plays that seed alone (a failure prints its seed), N-M the seeds from N to M; SWAPEM_HOSTILE_ACTIONS
// names the actions taken (names separated by commas, from HostileGame.cpp's Actions()) in place of
// all of them; SWAPEM_HOSTILE_FRAMES=N plays longer games; SWAPEM_HOSTILE_DUMP
// prints what each run said; SWAPEM_HOSTILE_KEEP=FOLDER keeps a copy of the run's folder and command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "E2ESupport.h"
#include "HostileGame.h"
#include "core/Code_Variable.h"
#include "world/Variable_BuiltIn.h"

namespace {

#ifdef SWAPEM_SANITIZED
constexpr int kDefaultFrames = 90;  // the first game's steps (run twice when it switches)
constexpr int kRandomSeeds = 3;
#else
constexpr int kDefaultFrames = 150;
constexpr int kRandomSeeds = 4;
#endif

// SWAPEM_HOSTILE_FRAMES=N plays longer games (the game switched to plays a third of it).
int Frames() {
    const char* asked = std::getenv("SWAPEM_HOSTILE_FRAMES");
    return asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : kDefaultFrames;
}

// The actions named by SWAPEM_HOSTILE_ACTIONS, else `fallback`, else all of them.
std::vector<std::string> ChosenActions(const std::vector<std::string>& fallback = {}) {
    std::vector<std::string> names;
    const char* asked = std::getenv("SWAPEM_HOSTILE_ACTIONS");
    if (asked != nullptr && std::string(asked) != "all") {
        std::stringstream in(asked);
        for (std::string name; std::getline(in, name, ',');)
            if (!name.empty()) names.push_back(name);
        return names;
    }
    if (!fallback.empty()) return fallback;
    for (const hostile::ActionInfo& info : hostile::Actions()) names.push_back(info.name);
    return names;
}

struct HostileRun {
    int status = -1;
    std::string all;  // what the run said, for a failure's message
    std::vector<std::string> games;  // the containers loaded, in order
    std::vector<std::string> ends;   // the games' own lines as they ended ("hostile LABEL: steps=N actions=M seen=...")
    std::vector<std::string> marks;  // what the digits of "seen=" name
};

// The names of the marks the line's "seen=" digits say ran.
std::vector<std::string> Seen(const HostileRun& run, const std::string& line) {
    std::vector<std::string> seen;
    const size_t at = line.find("seen=");
    if (at == std::string::npos) return seen;
    for (size_t k = 0; k < run.marks.size() && at + 5 + k < line.size(); ++k)
        if (line[at + 5 + k] == '1') seen.push_back(run.marks[k]);
    return seen;
}

// Lines of the sanitizers' reports (AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer).
bool SanitizerSpoke(const std::string& out) {
    return out.find("Sanitizer") != std::string::npos || out.find("runtime error:") != std::string::npos;
}

HostileRun Play(uint32_t seed, int frames, const std::vector<std::string>& actions, bool scriptObjects) {
    if (BuiltinVariable_Find("argument0") < 0) BuiltInVariables_Init();
    e2e::TempFolder folder;
    hostile::Settings settings;
    settings.actions = actions;
    settings.frames = frames;
    settings.scriptObjects = scriptObjects;
    settings.switchTo = "child.win";
    settings.httpPort = e2e::UnusedLoopbackPort();
    settings.netPort = e2e::UnusedLoopbackPort();
    settings.scratchPng = folder.File("skeleton.png");
    const std::string music = std::string(SWAPEM_BIN_DIR) + "/snd_music_menu.ogg";
    std::error_code error;
    if (std::filesystem::exists(music) &&
        std::filesystem::copy_file(music, folder.File("hostile.ogg"), error))
        settings.streamFile = "hostile.ogg";
    HostileRun run;
    EXPECT_TRUE(e2e::Write(folder.File("main.win"), gamedata::WriteContainer(hostile::Game(settings, &run.marks))));
    settings.switchTo.clear();
    settings.frames = frames / 3;
    settings.label = "child";
    EXPECT_TRUE(e2e::Write(folder.File("child.win"), gamedata::WriteContainer(hostile::Game(settings))));
    EXPECT_TRUE(e2e::Write(folder.File("input.rec"), hostile::Recording(seed, frames)));
    {
        std::ofstream file(folder.File("hostile_seed.txt"));
        file << seed << "\n";
    }
    const std::string debug = folder.File("debug.txt");
    const std::string log = folder.File("log.txt");
    // A run that does not end in a few minutes is a fault of its own; the limit keeps it from
    // holding the suite.
    const std::string command = "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null XDG_DATA_HOME=\"" + folder.File("data") +
                                "\" timeout -k 5 240 " + SWAPEM_BIN_DIR + "/runner -headless -game \"" +
                                folder.File("main.win") + "\" -playback \"" + folder.File("input.rec") +
                                "\" -debugoutput \"" + debug + "\" -output \"" + log + "\" 2>&1";
    if (const char* keep = std::getenv("SWAPEM_HOSTILE_KEEP")) {
        // The folder as it is before the run, and the command, to play the run again by hand.
        std::filesystem::create_directories(keep, error);
        std::filesystem::copy(folder.File(""), keep,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, error);
        std::ofstream(std::string(keep) + "/command.txt") << command << "\n";
    }
    const CommandRun ran = RunCommand(command);
    run.status = ran.status;
    const std::string logText = e2e::ReadFile(log);
    for (const std::string& line : e2e::Lines(logText))
        if (line.rfind("RunnerLoadGame: ", 0) == 0) run.games.push_back(line.substr(16));
    std::string said = e2e::ReadFile(debug);
    for (const std::string& line : e2e::Lines(said))
        if (line.rfind("hostile ", 0) == 0) run.ends.push_back(line);
    if (said.size() > 20000) said = said.substr(0, 10000) + "\n[...]\n" + said.substr(said.size() - 10000);
    run.all = "seed " + std::to_string(seed) + " (SWAPEM_HOSTILE_SEED=" + std::to_string(seed) + " replays it)\n" +
              ran.out + "\n--- log\n" + logText + "\n--- debug\n" + said;
    return run;
}

// What the game said it saw as it last ended (empty when it did not end).
std::vector<std::string> ExpectCleanEnd(uint32_t seed, int frames, bool scriptObjects = false) {
    // In script-object mode every action is taken too, those that hand callbacks to the object model
    // among them (whose callbacks take the actions on self and the room changes themselves), but the
    // game switch: that game ends itself in its last room's creation code, where a headless run ends,
    // so a game it switched to could not hand the run back.
    std::vector<std::string> actions = ChosenActions();
    if (scriptObjects) std::erase(actions, std::string("game_switch"));
    const HostileRun run = Play(seed, frames, actions, scriptObjects);
    for (const std::string& line : run.ends) {
        std::string unseen;
        const std::vector<std::string> seen = Seen(run, line);
        for (const std::string& mark : run.marks)
            if (std::find(seen.begin(), seen.end(), mark) == seen.end()) unseen += " " + mark;
        std::printf("  %s\n  (not run:%s)\n", line.substr(0, line.find(" seen=")).c_str(), unseen.c_str());
    }
    EXPECT_EQ(run.status, 0) << run.all;
    EXPECT_FALSE(SanitizerSpoke(run.all)) << run.all;
    EXPECT_EQ(run.all.find("hostile: a kept struct was lost"), std::string::npos) << run.all;
    // The game ran its steps and ended itself; when it switched, the game it switched to ran its own
    // and handed the run back, and the first ran again from its start.
    if (run.ends.empty()) {
        ADD_FAILURE() << "the game never ended itself\n" << run.all;
        return {};
    }
    const std::string mainEnd = "hostile main: steps=" + std::to_string(frames) + " actions=";
    EXPECT_EQ(run.ends.back().rfind(mainEnd, 0), 0u) << run.all;
    EXPECT_GT(std::atoi(run.ends.back().c_str() + mainEnd.size()), 0) << run.all;
    // The events every step performs ran.
    const std::vector<std::string> seen = Seen(run, run.ends.back());
    for (const char* always : {"create_0", "step_0", "step_1", "step_2", "draw_0", "draw_64", "draw_72", "draw_77", "alarm_0"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), always), seen.end()) << always << "\n" << run.all;
    const bool switched = run.games.size() > 1;
    if (switched) {
        EXPECT_EQ(run.games.size(), 3u) << run.all;
        EXPECT_EQ(run.ends.size(), 3u) << run.all;
        if (run.ends.size() == 3u) {
            EXPECT_EQ(run.ends[0].rfind("hostile main-switch: ", 0), 0u) << run.all;
            EXPECT_EQ(run.ends[1].rfind("hostile child: steps=" + std::to_string(frames / 3) + " ", 0), 0u) << run.all;
        }
    } else {
        EXPECT_EQ(run.ends.size(), 1u) << run.all;
    }
    if (std::getenv("SWAPEM_HOSTILE_DUMP") != nullptr) std::printf("%s\n", run.all.c_str());
    return seen;
}

std::vector<uint32_t> SeedsOfThisRun() {
    std::vector<uint32_t> seeds;
    if (const char* asked = std::getenv("SWAPEM_HOSTILE_SEED")) {
        // N, or N-M for the seeds from N to M.
        char* rest = nullptr;
        const uint32_t first = static_cast<uint32_t>(std::strtoul(asked, &rest, 10));
        const uint32_t last = *rest == '-' ? static_cast<uint32_t>(std::strtoul(rest + 1, nullptr, 10)) : first;
        for (uint32_t seed = first; seed <= last; ++seed) seeds.push_back(seed);
    } else {
        std::random_device device;
        for (int i = 0; i < kRandomSeeds; ++i) seeds.push_back(device() % 1000000);
    }
    return seeds;
}

TEST(HostileGameE2E, GamesThatFreeWhatTheRunnerHoldsAtRandomEndCleanly) {
    for (uint32_t seed : SeedsOfThisRun()) {
        std::printf("hostile game: seed %u\n", seed);
        std::fflush(stdout);
        SCOPED_TRACE("seed " + std::to_string(seed));
        ExpectCleanEnd(seed, Frames());
    }
}

// Seeds that once found a fault, with the steps they were played for: each stays a case of its own.
// (The runs are not all alike from one time to the next, as sockets, requests and the clock play
// their part; the faults they found each have a test of their own beside the code that was mended.)
TEST(HostileGameE2E, SeedsThatOnceFailedEndCleanly) {
    struct Case {
        uint32_t seed;
        int frames;
        const char* found;
        bool scriptObjects = false;
    };
    const Case cases[] = {
        {301, 240, "a kept room's instance listed twice by its object after an object change at its end"},
        {800, 240, "a kept room's deactivated instance hiding the next room's instance of the same id"},
        {2, 120, "a copy naming its source's layer while its element stayed on another, left naming it once freed"},
        {5, 120, "a layer element of another type read as an instance's by the drawing pass"},
        {19, 120, "a skeleton sprite deleted under the states of instances carried to the next room"},
        {502, 120, "a pose event changing its own sprite under the state being posed"},
        {3, 120, "streams made without a sound device never freed"},
        {417708, 120, "an object type deleted while instances of a kept room still named it"},
        {688110, 120, "an unbound element deleted later taking the instance of its id off the layer holding it"},
        {482677, 150, "the game switched by an event run before the warden's in the step that ended the game"},
        {647106, 150, "the game switched by an event run before the warden's in the step that ended the game"},
        {79903, 150, "two events asking for the switch in one step, each reporting it"},
        {403424, 200, "an instance carried into a kept room holding its id deactivated, left in the id table when destroyed "
                      "and collected", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + ", " + std::to_string(c.frames) + " steps" +
                     (c.scriptObjects ? " in script-object mode: " : ": ") + c.found);
        ExpectCleanEnd(c.seed, c.frames, c.scriptObjects);
    }
}

// The game in script-object mode: callbacks of the object model (sort comparisons, forEach, map,
// filter and reduce, getters and setters, toString met by a concatenation, call and apply, methods of
// plain objects) and the rooms' creation code run with a self that is no instance, and take the
// built-ins that act on self (destroying, changing and copying it, deactivating all but it, its user
// events, depth, collisions, motion) and room changes there.
TEST(HostileGameE2E, ScriptObjectGamesActingOnASelfThatIsNoInstanceEndCleanly) {
    for (uint32_t seed : SeedsOfThisRun()) {
        std::printf("hostile game in script-object mode: seed %u\n", seed);
        std::fflush(stdout);
        SCOPED_TRACE("script-object mode, seed " + std::to_string(seed));
        const std::vector<std::string> seen = ExpectCleanEnd(seed, Frames() * 2 / 3, true);
        if (seen.empty()) continue;
        EXPECT_NE(std::find(seen.begin(), seen.end(), "room_creation"), seen.end());
        // Each run hands the model callbacks of most kinds; none at all would leave the mode untried.
        const auto callbacks = std::count_if(seen.begin(), seen.end(),
                                             [](const std::string& mark) { return mark.rfind("callback_", 0) == 0; });
        EXPECT_GE(callbacks, 3) << "callbacks run: " << callbacks;
    }
}

}  // namespace
