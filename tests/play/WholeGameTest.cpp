// The whole game played by the program a player runs: the intro, the main menu, a quick game with half
// the balls against the hard computer, game over, back to the menu and Exit → Yes. The first run
// takes its input from tests/play/whole_game.keys and records it ("-record"); the second plays the
// recording back ("-playback") in a fresh save area and must end the same in every respect.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/E2ESupport.h"
#include "support/Golden.h"
#include "support/Test_Picture.h"

extern char** environ;

namespace {

using e2e::ReadFile;
using e2e::TempFolder;
using test_picture::Picture;

// Steps at which pictures are taken (of the application surface and of the whole window): the main
// menu, the match just dealt, the game-over screen.
const std::map<int, std::string> kShots = {{655, "main_menu"}, {1099, "match"}, {13990, "game_over"}};
// The long middle of the match runs without drawing (as the game tests' matches do): under the
// software renderer each drawn frame costs tens of milliseconds. The first frames of the match
// (its background) and everything from the last balls on are drawn.
const char* const kNoDrawFrom = "1100";
const char* const kNoDrawTo = "13400";

struct PlayResult {
    int status = -1;
    std::string globals;  // every global as the game ended
    std::string stats;    // the statistics file left in the save area
    std::map<int, Picture> shots;
    std::map<int, Picture> windows;  // the same steps' whole window: the picture in its bands
    int steps = 0;
};

// Runs swapem-play in `folder` (its save area under it) with the recording option given.
PlayResult Play(const TempFolder& folder, const std::vector<std::string>& recording, bool script) {
    std::string shots;
    for (const auto& [step, name] : kShots) shots += (shots.empty() ? "" : ",") + std::to_string(step);
    std::vector<std::string> arguments = {SWAPEM_BIN_DIR "/swapem-play", "--nodraw", kNoDrawFrom, kNoDrawTo,
                                          "--shots", shots, "--shot-prefix", folder.File("shot_"),
                                          "--globals", folder.File("globals_"), "--steps-file", folder.File("steps.txt")};
    if (script) arguments.insert(arguments.end(), {"--script", SWAPEM_SOURCE_DIR "/tests/play/whole_game.keys"});
    arguments.push_back("--");
    arguments.insert(arguments.end(), recording.begin(), recording.end());
    // Without sound: the engine plays in real time on threads of its own while the game's clock runs as
    // fast as it can, and what the game reads back from it (a click still sounding, a music track
    // ending) would differ between two runs. The audio has tests of its own.
    arguments.insert(arguments.end(), {"-noaudio", "-output", folder.File("log.txt")});

    std::vector<std::string> environment = {"XDG_DATA_HOME=" + folder.File("save"), "SDL_VIDEODRIVER=offscreen",
                                            "ALSOFT_DRIVERS=null", "LANG=en_GB.UTF-8"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("LANG=", 0) != 0 && entry.rfind("LC_", 0) != 0)
            environment.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (std::string& a : arguments) argv.push_back(a.data());
    for (std::string& e : environment) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    PlayResult run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.globals = ReadFile(folder.File("globals_end.txt"));
    run.stats = ReadFile(folder.File("save/SwapemFrenzy/stats.ini"));
    run.steps = std::atoi(ReadFile(folder.File("steps.txt")).c_str());
    for (const auto& [step, name] : kShots) {
        test_picture::ReadPicture(folder.File("shot_" + std::to_string(step) + ".png"), &run.shots[step]);
        test_picture::ReadPicture(folder.File("shot_" + std::to_string(step) + "_window.png"), &run.windows[step]);
    }
    return run;
}

std::string Global(const std::string& globals, const std::string& name) {
    std::istringstream lines(globals);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + " = ", 0) == 0) return line.substr(name.size() + 3);
    return "(none)";
}

// Compared with tests/play/golden/<name>.png at half size (the mean of each 2 x 2 block): channels
// within 4 steps, at most 3 pixels in a thousand further off (see support/Golden.h).
void ExpectGolden(const Picture& picture, const std::string& name) {
    ASSERT_GT(picture.width, 0) << name << ": no picture was taken";
    const std::string path = SWAPEM_SOURCE_DIR "/tests/play/golden/" + name + ".png";
    test_picture::ExpectMatchesGoldenFile(test_picture::Reduced(picture, 2), path, {4, 3});
}

TEST(WholeGame, AMatchRecordedAndPlayedBackEndsTheSame) {
    TempFolder first, second;
    const PlayResult recorded = Play(first, {"-record", first.File("input.rec")}, true);
    ASSERT_EQ(recorded.status, 0) << ReadFile(first.File("log.txt")).substr(0, 4000);
    // Exit → Yes ends the program in the step after the release.
    EXPECT_GT(recorded.steps, 14400);
    EXPECT_LT(recorded.steps, 14420);

    // The match this input plays: the person loses to the hard computer, and the statistics say so.
    EXPECT_EQ(Global(recorded.globals, "score_green"), "1400");
    EXPECT_EQ(Global(recorded.globals, "score_red"), "2115");
    EXPECT_EQ(Global(recorded.globals, "game_balls_mode"), "\"HALF\"");
    EXPECT_EQ(Global(recorded.globals, "ai_opponent_cfg"), "25");
    EXPECT_NE(recorded.stats.find("[QUICK_HALF]"), std::string::npos) << recorded.stats;
    EXPECT_NE(recorded.stats.find("cpu_hard_lost=\"1.000000\""), std::string::npos) << recorded.stats;

    for (const auto& [step, name] : kShots) ExpectGolden(recorded.shots.at(step), name);
    // The window the player sees: 1024 x 768 (the rooms' size held to the display), the 16:9
    // picture 1024 x 576 whole between black bands above and below, the cursor where the mouse is.
    for (const auto& [step, name] : kShots) {
        const Picture& window = recorded.windows.at(step);
        ASSERT_EQ(window.width, 1024) << name;
        ASSERT_EQ(window.height, 768) << name;
        ExpectGolden(window, name + "_window");
    }

    // The recording alone plays the same game: live input is not taken.
    const PlayResult played = Play(second, {"-playback", first.File("input.rec")}, false);
    ASSERT_EQ(played.status, 0) << ReadFile(second.File("log.txt")).substr(0, 4000);
    EXPECT_EQ(played.steps, recorded.steps);
    EXPECT_EQ(played.globals, recorded.globals);
    EXPECT_EQ(played.stats, recorded.stats);
    for (const auto& [step, name] : kShots) {
        EXPECT_EQ(played.shots.at(step).pixels, recorded.shots.at(step).pixels) << name << " differs when played back";
        EXPECT_EQ(played.windows.at(step).pixels, recorded.windows.at(step).pixels) << name << "'s window differs";
    }
}

}  // namespace
