// The runner executables on containers written with the container writer:
// the start-up log, the frames of a compiled test game, its end with status
// 0, and status 1 with a clear line for missing or damaged game data.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "E2ESupport.h"
#include "world/Run_Score.h"

namespace {

using e2e::InOrder;
using e2e::Lines;

TEST(RunnerE2E, TestGameStartsRunsThreeStepsAndEndsWithZero) {
    e2e::TempFolder folder;
    gamedata::GameData game = e2e::CounterGame();
    std::vector<uint8_t> bytes = gamedata::WriteContainer(game);
    ASSERT_TRUE(e2e::Write(folder.File("t.win"), bytes));
    e2e::Run run = e2e::Execute("testgame", "-game \"" + folder.File("t.win") + "\" -headless", folder.File("log.txt"));
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.out, "");  // headless: nothing on standard output

    std::vector<std::string> log = Lines(run.log);
    EXPECT_TRUE(InOrder(log, {"RunnerLoadGame: " + folder.File("t.win"), "Reading File " + folder.File("t.win"),
                              "Loaded File " + folder.File("t.win") + "(" + std::to_string(bytes.size()) + ")",
                              "Get Resolution", "Get Header Information", "InitKSLFunctions"}))
        << run.log;
    // The group names run together on one line that ends with "Fini", in the
    // registration order (groups not built yet are absent).
    std::string groupLine;
    for (const std::string& line : log)
        if (line.ends_with("..Fini")) groupLine = line;
    ASSERT_FALSE(groupLine.empty()) << run.log;
    // The push-notification registrar writes its own text between the groups.
    const size_t push = groupLine.find("InitPushFunctions...");
    ASSERT_NE(push, std::string::npos) << groupLine;
    groupLine.erase(push, std::strlen("InitPushFunctions..."));
    std::vector<std::string> groups;
    for (size_t at = 0; at < groupLine.size() - 4;) {
        size_t end = groupLine.find("..", at);
        groups.push_back(groupLine.substr(at, end - at));
        at = end + 2;
    }
    EXPECT_TRUE(InOrder({"HighScore", "Game", "Math", "Graphic", "Action", "File", "Resource", "Interaction", "3D",
                         "Particle", "Misc", "DS", "Sound", "Physics", "Gamepad", "Buffers", "Networking", "Shaders",
                         "Quib"},
                        groups))
        << groupLine;
    EXPECT_NE(std::find(groups.begin(), groups.end(), "Math"), groups.end());
    std::vector<std::string> startUp = {"Create Window", "Init Graphics", "GR_D3D_Init()", "IO Init",
                                        "Process Messages", "Splash!", "Start Frame", "Part Create Textures",
                                        "Debug Init Remote Interface", "VM Init", "Create Score Form",
                                        "Create Load Form", "Create Error Form", "Do The Work", "LoadGameData()",
                                        "initialise everything!"};
    for (const std::string& tag : game.chunkOrder) {
        uint32_t size = 0;
        for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + size) {
            std::memcpy(&size, bytes.data() + at + 4, 4);
            if (std::memcmp(bytes.data() + at, tag.data(), 4) == 0) break;
        }
        startUp.push_back("Process Chunk: " + tag + "   " + std::to_string(size));
    }
    for (const char* line : {"PrepareGame()", "Extension_Prepare() ", "Code_Constant_Prepare() ", "Script_Prepare() ",
                             "TimeLine_Prepare() ", "Object_Prepare() ", "Room_Prepare() ", "Sound_Prepare() ",
                             "InitGraphics() ", "Finished PrepareGame() ", "Run_Start", "testgame: create",
                             "Entering main loop.", "testgame: begin step 1", "testgame: step 1",
                             "testgame: begin step 2", "testgame: step 2", "testgame: begin step 3",
                             "testgame: step 3", "testgame: game end after 3 steps"})
        startUp.push_back(line);
    EXPECT_TRUE(InOrder(log, startUp)) << run.log;
    // The compiled game's names were bound after the chunks.
    EXPECT_NE(run.log.find("no_such_function=-1"), std::string::npos);
    EXPECT_EQ(run.log.find("unknown Chunk"), std::string::npos);
    // Every seam a lower layer calls up through is installed (the room's start sizes the window, the
    // input stage lays the virtual keys out in the GUI transform).
    EXPECT_EQ(run.log.find("Hook not registered"), std::string::npos) << run.log;
}

TEST(RunnerE2E, NoGameDataEndsWithOneAndSaysSo) {
    e2e::TempFolder folder;
    e2e::Run run = e2e::Execute("runner", "", folder.File("log.txt"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("Unable to find game!!"), std::string::npos) << run.out;
    e2e::Run missing = e2e::Execute("runner", "-headless -game \"" + folder.File("none.win") + "\"", folder.File("m.txt"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.log.find("FAILED to load File " + folder.File("none.win")), std::string::npos) << missing.log;
    EXPECT_NE(missing.log.find("Unable to find game!!: " + folder.File("none.win")), std::string::npos);
}

// Started from a text console or over ssh, with no display and no off-screen driver asked for, the
// game says so and ends at once instead of running unseen until killed.
TEST(RunnerE2E, WithoutADisplayTheGameSaysSoAndEndsWithOne) {
    e2e::TempFolder folder;
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER";
    for (const char* program : {"swapem", "runner"}) {
        SCOPED_TRACE(program);
        const e2e::Run run = e2e::Execute(program, "", folder.File(std::string(program) + ".txt"), noDisplay);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find("No display found"), std::string::npos) << run.out;
        EXPECT_EQ(run.log.find("Create Window"), std::string::npos) << "nothing was started";
    }
}

TEST(RunnerE2E, DamagedContainersEndWithOneAndAClearLine) {
    e2e::TempFolder folder;
    gamedata::GameData game = e2e::CounterGame();
    std::vector<uint8_t> good = gamedata::WriteContainer(game);

    gamedata::GameData unknown = game;
    unknown.chunkOrder.insert(unknown.chunkOrder.begin() + 2, "QQQQ");
    unknown.extraChunks.push_back({"QQQQ", {0, 0, 0, 0}});
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<uint8_t> past = good;
    uint32_t huge = 0x7FFFFFF0;
    std::memcpy(past.data() + 12, &huge, 4);  // the first chunk's size

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string line;
    };
    const Case cases[] = {
        {"unknown tag", gamedata::WriteContainer(unknown), "unknown Chunk QQQQ:" + std::to_string(0x51515151)},
        {"truncated", truncated, "truncated or damaged"},
        {"chunk past the end", past, "chunk GEN8 at offset 8 declares"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = folder.File(std::string(c.name) + ".win");
        ASSERT_TRUE(e2e::Write(file, c.bytes));
        e2e::Run run = e2e::Execute("runner", "-headless -game \"" + file + "\"", file + ".log");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.log.find(c.line), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("Entering main loop."), std::string::npos);
    }
}

TEST(RunnerE2E, ContainersFoundByFuzzingEndWithoutHarm) {
    // Whole containers whose counts or floats the readers once used as they
    // stood; each ends (no run of its own scripts is possible here) with
    // status 1, and the variable table that does not fit its chunk is named.
    // Under the sanitizers any undefined cast or bad read aborts the run.
    struct Case {
        const char* file;
        const char* line;  // in the log, or nullptr
    } cases[] = {
        {"G1-container-room-gravity-float-to-int.bin", "ROOM: room 0 is damaged"},
        {"G2-container-vari-names-null-deref.bin", "its variable table does not fit its chunk"},
        {"G2b-container-vari-count-2GiB-zeroed.bin", "its variable table does not fit its chunk"},
        {"G3-container-sprite-origin-float-to-int.bin", nullptr},
    };
    e2e::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = std::string(SWAPEM_SOURCE_DIR) + "/tests/fuzz/corpus/LoadGame/" + c.file;
        const std::string debug = folder.File(std::string(c.file) + ".debug");
        e2e::Run run = e2e::Execute("runner", "-headless -debugoutput \"" + debug + "\" -game \"" + file + "\"",
                                    folder.File(std::string(c.file) + ".log"));
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << run.out;
        const std::string all = run.out + run.log + e2e::ReadFile(debug);
        if (c.line != nullptr) {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(all.find(c.line), std::string::npos) << all;
        }
    }
}

TEST(RunnerE2E, DataWinBesideTheProgramIsPlayedUnlessGameNamesAnother) {
    e2e::TempFolder folder;
    std::filesystem::copy_file(std::string(SWAPEM_BIN_DIR) + "/testgame", folder.File("testgame"));
    ASSERT_TRUE(e2e::Write(folder.File("data.win"), gamedata::WriteContainer(e2e::CounterGame())));
    ASSERT_TRUE(e2e::Write(folder.File("options.ini"), {'[', 'W', ']', '\n', 'k', '=', '1', '\n'}));
    ASSERT_TRUE(e2e::Write(folder.File("notes@first.txt"), {'x'}));
    e2e::Run beside = e2e::Execute(folder.File("testgame"), "-headless", folder.File("a.txt"));
    EXPECT_EQ(beside.status, 0) << beside.log;
    EXPECT_NE(beside.log.find("RunnerLoadGame: " + folder.File("data.win")), std::string::npos) << beside.log;
    EXPECT_NE(beside.log.find("testgame: step 3"), std::string::npos);
    // options.ini beside the game is read, and at-named files moved into their folders.
    EXPECT_TRUE(InOrder(Lines(beside.log), {"Checking if INIFile " + folder.File("options.ini") + " Exists",
                                            folder.File("options.ini") + " file contents: [W]", "k=1",
                                            "Get Resolution"}))
        << beside.log;
    EXPECT_TRUE(std::filesystem::exists(folder.File("notes/first.txt")));
    // "-game" is read after data.win was taken, so the option wins.
    e2e::Run option =
        e2e::Execute(folder.File("testgame"), "-headless -game \"" + folder.File("other.win") + "\"", folder.File("b.txt"));
    EXPECT_EQ(option.status, 1);
    EXPECT_NE(option.log.find("Reading File " + folder.File("other.win")), std::string::npos) << option.log;
}

TEST(RunnerE2E, HeadlessRunEndsAfterTheFirstRoomsCreationCode) {
    e2e::TempFolder folder;
    gamedata::GameData game = e2e::CounterGame();
    game.rooms[0]->creationCode = 3;
    ASSERT_TRUE(e2e::Write(folder.File("t.win"), gamedata::WriteContainer(game)));
    e2e::Run run = e2e::Execute("testgame", "-headless -game \"" + folder.File("t.win") + "\"", folder.File("log.txt"));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(InOrder(Lines(run.log), {"Run_Start", "testgame: create", "testgame: room code"})) << run.log;
    // The process ended there: no main loop, no step.
    EXPECT_EQ(run.log.find("Entering main loop."), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("testgame: begin step"), std::string::npos);
}

// The runner's temporary folder is made under $TMPDIR on first use and is
// gone, with what the game put into it, when the process ends.
TEST(RunnerE2E, TemporaryFolderIsDeletedAtShutDown) {
    e2e::TempFolder folder;
    gamedata::GameData game = e2e::CounterGame();
    e2e::AddInstance(game, e2e::kTemp);
    ASSERT_TRUE(e2e::Write(folder.File("t.win"), gamedata::WriteContainer(game)));
    const std::string tmp = folder.File("tmp");
    std::filesystem::create_directory(tmp);
    e2e::Run run = e2e::Execute("testgame", "-headless -game \"" + folder.File("t.win") + "\"", folder.File("log.txt"),
                                "TMPDIR=\"" + tmp + "\"");
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("testgame: temp " + tmp + "/runner-"), std::string::npos) << run.log;
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// A run killed outright leaves its temporary folder; the next run deletes it,
// but not a folder of a like name that another program made (no runner's mark
// in it), though its process has gone too.
TEST(RunnerE2E, TheNextRunDeletesOnlyTheTemporaryFolderAKilledRunLeft) {
    e2e::TempFolder folder;
    gamedata::GameData endless = e2e::CounterGame();
    endless.rooms[0]->instances.clear();
    e2e::AddInstance(endless, e2e::kTemp);
    ASSERT_TRUE(e2e::Write(folder.File("endless.win"), gamedata::WriteContainer(endless)));
    gamedata::GameData ending = e2e::CounterGame();
    ASSERT_TRUE(e2e::Write(folder.File("ending.win"), gamedata::WriteContainer(ending)));
    const std::string tmp = folder.File("tmp");
    std::filesystem::create_directory(tmp);
    const std::string environment = "TMPDIR=\"" + tmp + "\"";

    // Killed outright once its game has put a file into its temporary folder.
    e2e::Started endlessRun("testgame", "-headless -game \"" + folder.File("endless.win") + "\"",
                            folder.File("killed-out.txt"), folder.File("killed.txt"), environment);
    const bool used = endlessRun.WaitFor([&] {
        const std::vector<std::filesystem::path> made = e2e::FoldersIn(tmp);
        return made.size() == 1 && std::filesystem::exists(made[0] / "t.txt");
    });
    e2e::Run killed = endlessRun.Stop(SIGKILL);
    ASSERT_TRUE(used) << "the run put nothing into its temporary folder\n" << killed.out << killed.log;
    EXPECT_EQ(killed.status, 137) << killed.out;
    const std::vector<std::filesystem::path> left = e2e::FoldersIn(tmp);
    ASSERT_EQ(left.size(), 1u) << "the killed run left no folder";

    // Another program's folder named like a runner's, of a process that has gone.
    int dead = 999999;
    while (kill(dead, 0) == 0 || errno == EPERM) --dead;
    const std::filesystem::path other = std::filesystem::path(tmp) / ("runner-" + std::to_string(dead) + "-xY12z9");
    std::filesystem::create_directory(other);
    std::filesystem::permissions(other, std::filesystem::perms::owner_all);
    std::ofstream(other / "work.txt") << "another program's";

    e2e::Run next = e2e::Execute("testgame", "-headless -game \"" + folder.File("ending.win") + "\"",
                                 folder.File("next.txt"), environment);
    EXPECT_EQ(next.status, 0) << next.out << next.log;
    EXPECT_FALSE(std::filesystem::exists(left[0])) << "the killed run's folder stayed";
    EXPECT_EQ(e2e::ReadFile((other / "work.txt").string()), "another program's");
    EXPECT_NE(next.log.find("Removed 1 temporary folders"), std::string::npos) << next.log;
}

// Runs of other PID namespaces (containers) may share the temporary folder; a
// process id there names nothing this run can see. A run started while one of
// them goes on leaves its folder alone, and so does a run after it was killed:
// nothing here can tell that it ended (the folder goes after the next boot).
TEST(RunnerE2E, TheTemporaryFolderOfARunInAnotherPidNamespaceIsKept) {
    if (std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no new PID namespace can be made here";
    e2e::TempFolder folder;
    gamedata::GameData endless = e2e::CounterGame();
    endless.rooms[0]->instances.clear();
    e2e::AddInstance(endless, e2e::kTemp);
    ASSERT_TRUE(e2e::Write(folder.File("endless.win"), gamedata::WriteContainer(endless)));
    ASSERT_TRUE(e2e::Write(folder.File("ending.win"), gamedata::WriteContainer(e2e::CounterGame())));
    const std::string tmp = folder.File("tmp");
    std::filesystem::create_directory(tmp);
    const std::string environment = "TMPDIR=\"" + tmp + "\"";
    const std::string program = std::string(SWAPEM_BIN_DIR) + "/testgame";

    // The endless game in a PID namespace of its own, killed outright after a
    // while. Its process id there is made one that no process here has (as
    // many short programs run first as take the ids below it), so that this
    // namespace's view would call it ended.
    // It goes on until the test has made its run beside it and makes the file "stop" (or as long as
    // the test would wait for a program passes: that run may take minutes on a loaded machine), and
    // is then killed outright by the namespace's first process.
    int unused = 10;
    while (kill(unused, 0) == 0 || errno != ESRCH) ++unused;
    const std::string stop = folder.File("stop");
    e2e::Started live("/usr/bin/unshare",
                      "--pid --fork --mount-proc sh -c 'i=2; while [ $i -lt " + std::to_string(unused) +
                          " ]; do /bin/true; i=$((i+1)); done; " + program + " -headless -game \"" +
                          folder.File("endless.win") + "\" -output \"" + folder.File("contained.txt") +
                          "\" & i=0; while [ ! -e \"" + stop + "\" ] && [ $i -lt " + std::to_string(kProgramWaitSeconds * 20) +
                          " ]; do sleep 0.05; i=$((i+1)); "
                          "done; kill -9 $!; wait $!'",
                      folder.File("contained-out.txt"), "", environment);
    auto end = [&] {
        std::ofstream(stop) << "stop";
        e2e::Run ended = live.Finish();
        ended.log = e2e::ReadFile(folder.File("contained.txt"));
        return ended;
    };
    std::filesystem::path used;
    const bool madeFolder = live.WaitFor([&] {
        const std::vector<std::filesystem::path> made = e2e::FoldersIn(tmp);
        if (made.size() == 1 && std::filesystem::exists(made[0] / "t.txt")) used = made[0] / "t.txt";
        return !used.empty();
    });
    if (!madeFolder) {
        const e2e::Run contained = end();
        FAIL() << "the contained run put nothing into its temporary folder\n" << contained.out << contained.log;
    }
    EXPECT_EQ(used.parent_path().filename().string().rfind("runner-" + std::to_string(unused) + "-", 0), 0u) << used;

    e2e::Run during = e2e::Execute("testgame", "-headless -game \"" + folder.File("ending.win") + "\"",
                                   folder.File("during.txt"), environment);
    const bool keptDuring = std::filesystem::exists(used);
    const e2e::Run contained = end();
    EXPECT_EQ(during.status, 0) << during.out << during.log;
    EXPECT_TRUE(keptDuring) << "the folder of a live run was deleted";
    EXPECT_EQ(contained.status, 137) << contained.out << contained.log;
    EXPECT_EQ(during.log.find("Removed"), std::string::npos) << during.log;

    e2e::Run after = e2e::Execute("testgame", "-headless -game \"" + folder.File("ending.win") + "\"",
                                  folder.File("after.txt"), environment);
    EXPECT_EQ(after.status, 0) << after.out << after.log;
    EXPECT_TRUE(std::filesystem::exists(used));
}

// A game asks to switch to another container of the program folder: the
// runner restarts with it ("-game", "-exit"), the switched-to game saves into
// the folder named by the request, and when it ends the runner restarts once
// more with the first game.
TEST(RunnerE2E, InterruptAndTerminateEndTheRunCleanly) {
    // A game without the counter runs until it is told to stop; in a window
    // and headless, Ctrl+C (SIGINT) and SIGTERM end it through the shut-down
    // (which deletes the runner's temporary folder) with status 128 + signal.
    e2e::TempFolder folder;
    gamedata::GameData game = e2e::CounterGame();
    game.rooms[0]->instances.clear();
    e2e::AddInstance(game, e2e::kTemp);
    ASSERT_TRUE(e2e::Write(folder.File("t.win"), gamedata::WriteContainer(game)));
    struct Case {
        int signal;
        const char* name;
        const char* mode;
        int status;
    } cases[] = {{SIGINT, "INT", "", 130}, {SIGTERM, "TERM", "", 143}, {SIGINT, "INT", "-headless", 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.mode);
        const std::string tmp = folder.File(std::string("tmp-") + c.name + c.mode);
        std::filesystem::create_directory(tmp);
        // Signalled once its game has put a file into its temporary folder.
        e2e::Started started("testgame", std::string(c.mode) + " -game \"" + folder.File("t.win") + "\"",
                             folder.File("out.txt"), folder.File("log.txt"), "TMPDIR=\"" + tmp + "\"");
        const bool used = started.WaitFor([&] {
            const std::vector<std::filesystem::path> made = e2e::FoldersIn(tmp);
            return made.size() == 1 && std::filesystem::exists(made[0] / "t.txt");
        });
        e2e::Run run = started.Stop(c.signal);
        ASSERT_TRUE(used) << "the run put nothing into its temporary folder\n" << run.out << run.log;
        EXPECT_EQ(run.status, c.status) << run.out << run.log;
        EXPECT_NE(run.log.find("testgame: temp " + tmp + "/runner-"), std::string::npos) << run.log;
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the shut-down did not run";
    }
}

TEST(RunnerE2E, GameSwitchRunsTheOtherGameThenReturns) {
    e2e::TempFolder folder;
    std::filesystem::copy_file(std::string(SWAPEM_BIN_DIR) + "/testgame", folder.File("testgame"));
    gamedata::GameData first = e2e::CounterGame();
    first.header.gameName = "e2eA";
    e2e::AddInstance(first, e2e::kSwitcher);
    e2e::AddInstance(first, e2e::kReport);
    gamedata::GameData second = e2e::CounterGame();
    second.header.gameName = "e2eB";
    e2e::AddInstance(second, e2e::kReport);
    ASSERT_TRUE(e2e::Write(folder.File("first.win"), gamedata::WriteContainer(first)));
    ASSERT_TRUE(e2e::Write(folder.File("second.win"), gamedata::WriteContainer(second)));

    std::string data = folder.File("data");
    std::string game1 = folder.File("first.win"), game2 = folder.File("second.win");
    // The first game's high-score table, in its save folder.
    HighscoreInit();
    Highscore_Set(1, "Champion", 900);
    std::vector<uint8_t> table = HighscoreEncode();
    HighscoreFree();
    std::filesystem::create_directories(data + "/e2eA");
    ASSERT_TRUE(e2e::Write(data + "/e2eA/hiscore.dat", table));
    e2e::Run run = e2e::Execute(folder.File("testgame"), "-headless -game \"" + game1 + "\"", folder.File("log.txt"),
                                "XDG_DATA_HOME=\"" + data + "\"");
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.out.find("-game \"" + game2 + "\" -exit \"" + game1 + "\""), std::string::npos) << run.out;
    EXPECT_TRUE(InOrder(Lines(run.log),
                        {"RunnerLoadGame: " + game1, "testgame: switch requested, back to " + game1,
                         "testgame: run restarted=0 save=" + data + "/e2eA/ game=" + game1 + " best=Champion", "testgame: step 1",
                         "RunnerLoadGame: " + game2,
                         "testgame: run restarted=1 save=" + data + "/e2eA/child/ game=" + game2 + " best=<nobody>",
                         "testgame: step 3",
                         "RunnerLoadGame: " + game1,
                         "testgame: run restarted=1 save=" + data + "/e2eA/ game=" + game1 + " best=Champion",
                         "testgame: step 3"}))
        << run.log;
    // The first run stopped after its first frame: the switch ended it, not the counter.
    size_t firstRun = run.log.find("RunnerLoadGame: " + game2);
    ASSERT_NE(firstRun, std::string::npos);
    EXPECT_EQ(run.log.substr(0, firstRun).find("testgame: step 2"), std::string::npos);
}

// The game files of a switch reach the next run as values: in a folder whose
// name holds double quotes (which would split a rebuilt command line and let
// "-debug" through) the game beside the program switches there and back.
TEST(RunnerE2E, GameSwitchThroughAFolderWithQuotesInItsName) {
    e2e::TempFolder folder;
    const std::string dir = folder.File("say \"hi\" -debug");
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(SWAPEM_BIN_DIR) + "/testgame", dir + "/testgame");
    // The shell that starts it sees a plain name; the runner sees its real folder.
    std::filesystem::create_symlink(dir + "/testgame", folder.File("tg"));
    gamedata::GameData first = e2e::CounterGame();
    first.header.gameName = "e2eQ";
    e2e::AddInstance(first, e2e::kSwitcher);
    gamedata::GameData second = e2e::CounterGame();
    second.header.gameName = "e2eR";
    const std::string game1 = dir + "/data.win", game2 = dir + "/second.win";
    ASSERT_TRUE(e2e::Write(game1, gamedata::WriteContainer(first)));
    ASSERT_TRUE(e2e::Write(game2, gamedata::WriteContainer(second)));
    e2e::Run run = e2e::Execute(folder.File("tg"), "-headless", folder.File("log.txt"),
                                "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(InOrder(Lines(run.log), {"RunnerLoadGame: " + game1, "testgame: switch requested, back to " + game1,
                                         "RunnerLoadGame: " + game2, "testgame: step 3", "RunnerLoadGame: " + game1}))
        << run.log;
}

}  // namespace

TEST(RunnerE2E, ProfileDumpIsWrittenAtTheEndOfTheRun) {
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("t.win"), gamedata::WriteContainer(e2e::CounterGame())));
    std::string dump = folder.File("prof.txt");
    e2e::Run run = e2e::Execute("testgame", "-game \"" + folder.File("t.win") + "\" -profiledump \"" + dump + "\" 2",
                                folder.File("log.txt"));
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("Dumping profile data to " + dump), std::string::npos) << run.log;
    std::vector<std::string> lines = e2e::Lines(e2e::ReadFile(dump));
    ASSERT_GE(lines.size(), 9u) << run.log;
    EXPECT_EQ(lines[0], folder.File("t.win") + " (Win32)");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].substr(0, 12), "Frame Count:");
    EXPECT_GE(std::stoi(lines[2].substr(31)), 3);
    EXPECT_EQ(lines[7].substr(0, 4), "CALL");
    // Rows sorted by time, largest first: the per-frame column falls.
    double previous = 1e30;
    bool sawStep = false;
    for (size_t i = 8; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        double msPerFrame = std::stod(lines[i].substr(51, 12));
        EXPECT_LE(msPerFrame, previous) << lines[i];
        previous = msPerFrame;
        sawStep |= lines[i].starts_with("[DoAStep]");
    }
    EXPECT_TRUE(sawStep) << e2e::ReadFile(dump);
    // The frame-rate figures close the run.
    std::vector<std::string> log = e2e::Lines(run.log);
    EXPECT_TRUE(e2e::InOrder(log, {"---------------------------------------------------------------",
                                   "minFPS, maxFPS, avgFPS"}))
        << run.log;
}

TEST(RunnerE2E, DebuggerLinkListensOnlyWhenTheCommandLineAsks) {
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("t.win"), gamedata::WriteContainer(e2e::CounterGame())));
    const std::string game = "-game \"" + folder.File("t.win") + "\" -headless";
    e2e::Run plain = e2e::Execute("testgame", game, folder.File("plain.txt"));
    EXPECT_EQ(plain.status, 0) << plain.log;
    EXPECT_EQ(plain.log.find("Debugger:"), std::string::npos) << plain.log;
    // A port the test holds is refused cleanly; the game still runs.
    int held = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(held, 1), 0);
    socklen_t length = sizeof a;
    ::getsockname(held, reinterpret_cast<sockaddr*>(&a), &length);
    const int busy = ntohs(a.sin_port);
    e2e::Run refused = e2e::Execute("testgame", game + " -debugport " + std::to_string(busy), folder.File("busy.txt"));
    EXPECT_EQ(refused.status, 0) << refused.log;
    EXPECT_NE(refused.log.find("Debugger: cannot listen on 127.0.0.1:" + std::to_string(busy)), std::string::npos)
        << refused.log;
    ::close(held);
    e2e::Run linked = e2e::Execute("testgame", game + " -debugport " + std::to_string(busy), folder.File("link.txt"));
    EXPECT_EQ(linked.status, 0) << linked.log;
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(linked.log), {"Debug Init Remote Interface",
                                                      "Debugger: listening on 127.0.0.1:" + std::to_string(busy)}))
        << linked.log;
}

// The libraries for HTTP and for zip archives (and the TLS and crypto libraries under them) are loaded
// by the first request or archive, so a game that uses neither never maps them. The loader's own list
// of what a program maps at start (as ldd shows it) tells whether a link brought one back.
TEST(RunnerE2E, ProgramsMapNoNetworkOrArchiveLibraryAtStart) {
    for (const char* program : {"swapem", "runner"}) {
        const CommandRun listed =
            RunCommand("LD_TRACE_LOADED_OBJECTS=1 \"" + std::string(SWAPEM_BIN_DIR) + "/" + program + "\"");
        ASSERT_EQ(listed.status, 0) << program;
        EXPECT_NE(listed.out.find("libSDL2"), std::string::npos) << program << ":\n" << listed.out;
        for (const char* library : {"libzip.so", "libcurl", "libcrypto.so", "libssl.so", "libgnutls"})
            EXPECT_EQ(listed.out.find(library), std::string::npos) << program << " maps " << library << ":\n"
                                                                   << listed.out;
    }
}
