// Game switching played by `runner` itself: containers whose bytecode calls
// qbg_player_run switch to a second container of the program folder, which
// ends and hands the run back to the first through "-exit"; and "-exit" given
// on the command line returns to its game when the started one ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace {

// The game's one object, "obj_<label>", running `create` when made and `step` at each step, and its one
// room, "rm_<label>", holding one instance of it.
void AddObjectAndRoom(gamedata::GameData& game, const std::string& label, const std::string& create,
                      const std::string& step) {
    std::map<std::string, gamedata::Function> functions;
    game.bytecode.code.push_back(e2e::BytecodeEntry(("gml_Object_obj_" + label + "_Create_0").c_str(), create, 0, functions));
    game.bytecode.code.push_back(e2e::BytecodeEntry(("gml_Object_obj_" + label + "_Step_0").c_str(), step, 1, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object object;
    object.name = "obj_" + label;
    object.events[0].push_back({0, 0});
    object.events[3].push_back({0, 1});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_" + label);
}

// A game whose only instance says "<label> restarted=R" when it is made
// (R: qbg_player_restarted), writes "<label>.txt" into its save area, and says
// "<label> step" at its first step, after which it ends the game. With
// `switchTo`, its create event first asks, in the first run of the process
// only, to switch to that container (saving into the folder "child").
gamedata::GameData SwitchingGame(const std::string& label, const std::string& switchTo) {
    gamedata::GameData game = e2e::NamedGame("e2e" + label, "Switch " + label);
    game.strings = {label + " restarted=", switchTo, "child", label + " step", label + ".txt"};
    std::string create;
    if (!switchTo.empty())
        create += "call qbg_player_restarted 0\npushi 0\nconv.i.v\nset.v.v eq\nbf said\n"
                  "pushi 0\nconv.i.v\npushi 0\nconv.i.v\npush.s 2\nconv.s.v\npush.s 1\nconv.s.v\n"
                  "call qbg_player_run 4\npopz.v\nsaid:\n";
    create += "push.s 0\nconv.s.v\ncall qbg_player_restarted 0\ncall string 1\nadd.v.v\n"
              "call show_debug_message 1\npopz.v\n"
              "push.s 4\nconv.s.v\ncall file_text_open_write 1\ncall file_text_close 1\npopz.v\npushi 0\nconv.i.v\nret.v";
    const std::string step = "push.s 3\nconv.s.v\ncall show_debug_message 1\npopz.v\n"
                             "call game_end 0\npopz.v\npushi 0\nconv.i.v\nret.v";
    AddObjectAndRoom(game, label, create, step);
    return game;
}

// Code that says the label (string `label`) followed by the value `value`
// leaves on the stack, as text.
std::string SayValue(int label, const std::string& value) {
    return "push.s " + std::to_string(label) + "\nconv.s.v\n" + value +
           "call string 1\nadd.v.v\ncall show_debug_message 1\npopz.v\n";
}

// The rest of a test game whose instance runs `create` when made: with `switches`, the first run of
// the process then switches to the game named by string 0 (string 1 its exit file); the game ends at
// the instance's first step. One object and one room.
void FinishSwitchGame(gamedata::GameData& game, const std::string& label, std::string create, bool switches) {
    auto number = [](int n) { return "pushi " + std::to_string(n) + "\nconv.i.v\n"; };
    if (switches)
        create += "call qbg_player_restarted 0\npushi 0\nconv.i.v\nset.v.v eq\nbf said\n" + number(0) + number(0) +
                  "push.s 1\nconv.s.v\npush.s 0\nconv.s.v\ncall qbg_player_run 4\npopz.v\nsaid:\n";
    create += "pushi 0\nconv.i.v\nret.v";
    AddObjectAndRoom(game, label, create, "call game_end 0\npopz.v\npushi 0\nconv.i.v\nret.v");
}

// A game whose instance, when made, says its command line ("<label> count=N",
// then "<label> arg0=" .. "<label> arg3=" for the first four tokens and
// "<label> third from last=" for that one), whether
// map 0 exists, and the numbers it gets for a new map, list, motion grid,
// vertex format, vertex buffer and 3D model ("<label> map=N", ...); then ends
// the game at its first step. (A vertex format's number is 0x1000000 plus its
// place in the table.) With `switchTo` it switches there in the first
// run of the process, after making all of those.
gamedata::GameData HoldingGame(const std::string& label, const std::string& switchTo) {
    gamedata::GameData game = e2e::NamedGame("e2e" + label, "Holding " + label);
    game.strings = {switchTo, "child"};
    auto text = [&](const std::string& t) {
        game.strings.push_back(label + " " + t);
        return static_cast<int>(game.strings.size() - 1);
    };
    auto number = [](int n) { return "pushi " + std::to_string(n) + "\nconv.i.v\n"; };
    std::string create = SayValue(text("count="), "call parameter_count 0\n");
    for (int i = 0; i < 4; ++i)
        create += SayValue(text("arg" + std::to_string(i) + "="), number(i) + "call parameter_string 1\n");
    create += SayValue(text("third from last="),
                       "call parameter_count 0\n" + number(3) + "sub.v.v\ncall parameter_string 1\n");
    create += SayValue(text("map0 exists="), number(1) + number(0) + "call ds_exists 2\n");
    create += SayValue(text("map="), "call ds_map_create 0\n");
    create += SayValue(text("list="), "call ds_list_create 0\n");
    create += SayValue(text("grid="), number(16) + number(16) + number(4) + number(4) + number(0) + number(0) +
                                          "call mp_grid_create 6\n");
    create += SayValue(text("format="), "call vertex_format_begin 0\npopz.v\ncall vertex_format_add_position 0\n"
                                        "popz.v\ncall vertex_format_end 0\n");
    create += SayValue(text("buffer="), "call vertex_create_buffer 0\n");
    create += SayValue(text("model="), "call d3d_model_create 0\n");
    FinishSwitchGame(game, label, create, !switchTo.empty());
    return game;
}

struct SwitchRun {
    e2e::Run run;
    std::vector<std::string> messages;  // show_debug_message lines, all runs of the process
    std::string all;                    // everything said, for a failure's message
};

// `runner` copied into the folder (the program folder is the one switches may
// reach) and run headless with the arguments.
SwitchRun RunCopiedRunner(const e2e::TempFolder& folder, const std::string& arguments) {
    SwitchRun r;
    const std::string debug = folder.File("debug.txt");
    r.run = e2e::Execute(folder.File("runner"), "-headless -noaudio -debugoutput \"" + debug + "\" " + arguments,
                         folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    const std::string said = e2e::ReadFile(debug);
    r.messages = e2e::Lines(said);
    r.all = r.run.out + "\n--- log\n" + r.run.log + "\n--- debug\n" + said;
    return r;
}

class GameSwitchE2E : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(std::string(SWAPEM_BIN_DIR) + "/runner", folder.File("runner"));
        first = folder.File("first.win");
        second = folder.File("second.win");
        ASSERT_TRUE(e2e::Write(first, gamedata::WriteContainer(SwitchingGame("A", "second.win"))));
        ASSERT_TRUE(e2e::Write(second, gamedata::WriteContainer(SwitchingGame("B", ""))));
    }
    e2e::TempFolder folder;
    std::string first, second;
};

TEST_F(GameSwitchE2E, QbgPlayerRunSwitchesToTheSecondContainerAndExitReturnsToTheFirst) {
    const SwitchRun r = RunCopiedRunner(folder, "-game \"" + first + "\"");
    EXPECT_EQ(r.run.status, 0) << r.all;
    // The switch restarts the runner on the second game with the first as its "-exit" game.
    EXPECT_NE(r.run.out.find("-game \"" + second + "\" -exit \"" + first + "\""), std::string::npos) << r.all;
    // The first game's first run ends with its first frame: the switch, asked for in that frame, wins
    // over the game_end of the same frame.
    EXPECT_EQ(r.messages, (std::vector<std::string>{"A restarted=0", "A step", "B restarted=1", "B step",
                                                    "A restarted=1", "A step"}))
        << r.all;
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(r.run.log),
                             {"RunnerLoadGame: " + first, "RunnerLoadGame: " + second, "RunnerLoadGame: " + first}))
        << r.all;
    // The second game saved where the request said (the first's save folder's "child"); the first
    // saves in its own folder again after the return.
    EXPECT_TRUE(std::filesystem::exists(folder.File("data/e2eA/child/B.txt"))) << r.all;
    EXPECT_TRUE(std::filesystem::exists(folder.File("data/e2eA/A.txt"))) << r.all;
    EXPECT_FALSE(std::filesystem::exists(folder.File("data/e2eB"))) << r.all;
}

TEST_F(GameSwitchE2E, ExitOnTheCommandLineReturnsToItsGameWhenTheStartedOneEnds) {
    const SwitchRun r = RunCopiedRunner(folder, "-game \"" + second + "\" -exit \"" + first + "\"");
    EXPECT_EQ(r.run.status, 0) << r.all;
    // The first game, started as the exit game, is a restarted run: it does not switch again.
    EXPECT_EQ(r.messages, (std::vector<std::string>{"B restarted=0", "B step", "A restarted=1", "A step"})) << r.all;
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(r.run.log), {"RunnerLoadGame: " + second, "RunnerLoadGame: " + first})) << r.all;
}

TEST(GameSwitchHoldingE2E, TheGameSwitchedToReadsItsOwnCommandLineAndStartsWithNothingOfTheFirst) {
    e2e::TempFolder folder;
    std::filesystem::copy_file(std::string(SWAPEM_BIN_DIR) + "/runner", folder.File("runner"));
    const std::string first = folder.File("first.win"), second = folder.File("second.win");
    ASSERT_TRUE(e2e::Write(first, gamedata::WriteContainer(HoldingGame("A", "second.win"))));
    ASSERT_TRUE(e2e::Write(second, gamedata::WriteContainer(HoldingGame("B", ""))));
    // Tokens no option names (one of them not ASCII) are the game's to read.
    const SwitchRun r = RunCopiedRunner(folder, "-game \"" + first + "\" -level \"zwei wörter\"");
    ASSERT_EQ(r.run.status, 0) << r.all;
    auto said = [&](const std::string& line) {
        return std::find(r.messages.begin(), r.messages.end(), line) != r.messages.end();
    };
    // The first game sees the process's command line: the program, "-headless", "-noaudio",
    // "-debugoutput" and its file, "-game" and its file, "-level", one quoted token and "-output"
    // with its file.
    EXPECT_TRUE(said("A count=11")) << r.all;
    EXPECT_TRUE(said("A arg0=" + folder.File("runner"))) << r.all;
    EXPECT_TRUE(said("A arg1=-headless")) << r.all;
    EXPECT_TRUE(said("A arg2=-noaudio")) << r.all;
    EXPECT_TRUE(said("A third from last=zwei wörter")) << r.all;
    // The second one sees only the command line of the switch.
    const std::vector<std::string> second_run{"B count=4", "B arg0=-game", "B arg1=" + second, "B arg2=-exit",
                                              "B arg3=" + first, "B third from last=" + second, "B map0 exists=0", "B map=0", "B list=0",
                                              "B grid=0", "B format=16777216", "B buffer=0", "B model=0"};
    EXPECT_TRUE(e2e::InOrder(r.messages, second_run)) << r.all;
    // The first game made all of them (the first of each) before it switched: the second one got
    // fresh tables, not the first game's numbering carried on.
    EXPECT_TRUE(e2e::InOrder(r.messages, {"A map0 exists=0", "A map=0", "A list=0", "A grid=0", "A format=16777216",
                                          "A buffer=0", "A model=0", "B count=4"}))
        << r.all;
    // And the game returned to reads the command line "-game FIRST" alone.
    EXPECT_TRUE(e2e::InOrder(r.messages, {"B model=0", "A count=2", "A arg0=-game", "A arg1=" + first, "A arg2="}))
        << r.all;
}

}  // namespace

namespace {

// An empty argument ("" in a shell) is a token of its own: it neither ends the
// reading of the options after it nor drops out of the game's parameters.
TEST(CommandLineE2E, AnEmptyArgumentIsKeptAndTheOptionsAfterItStillCount) {
    e2e::TempFolder folder;
    std::filesystem::copy_file(std::string(SWAPEM_BIN_DIR) + "/runner", folder.File("runner"));
    const std::string game = folder.File("game.win");
    ASSERT_TRUE(e2e::Write(game, gamedata::WriteContainer(HoldingGame("E", ""))));
    const SwitchRun r = RunCopiedRunner(folder, "\"\" -game \"" + game + "\" -level \"\" -after");
    ASSERT_EQ(r.run.status, 0) << r.all;
    // The program, "-headless", "-noaudio", "-debugoutput" and its file, the empty one, "-game" and
    // its file, "-level", the second empty one, "-after", and "-output" with its file.
    auto said = [&](const std::string& line) {
        return std::find(r.messages.begin(), r.messages.end(), line) != r.messages.end();
    };
    EXPECT_TRUE(said("E count=13")) << r.all;
    EXPECT_TRUE(said("E third from last=-after")) << r.all;
}

// One argument for the shell whatever it holds.
std::string ShellWord(const std::string& text) {
    std::string word = "'";
    for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The arguments reach the game as the process was given them, each whole: a
// double quote inside one stays in it, and game files whose paths hold quotes
// and blanks load, switch and return, the switch's command line keeping each
// path whole too.
TEST(CommandLineE2E, QuotesAndBlanksInsideArgumentsStayInThem) {
    e2e::TempFolder folder;
    const std::string area = folder.File("the \"best\" games");
    std::filesystem::create_directory(area);
    std::filesystem::copy_file(std::string(SWAPEM_BIN_DIR) + "/runner", area + "/runner");
    const std::string first = area + "/first \"one\".win", second = area + "/se\"cond two.win";
    ASSERT_TRUE(e2e::Write(first, gamedata::WriteContainer(HoldingGame("A", "se\"cond two.win"))));
    ASSERT_TRUE(e2e::Write(second, gamedata::WriteContainer(HoldingGame("B", ""))));
    const std::string debug = folder.File("debug.txt");
    const e2e::Run run =
        e2e::Execute("/usr/bin/env", ShellWord(area + "/runner") + " " + ShellWord("he said \"hi\" twice") + " " +
                                         ShellWord("\"") + " -headless -noaudio -debugoutput " + ShellWord(debug) +
                                         " -game " + ShellWord(first),
                     folder.File("log.txt"), "XDG_DATA_HOME=" + ShellWord(folder.File("data")));
    const std::vector<std::string> messages = e2e::Lines(e2e::ReadFile(debug));
    const std::string all = run.out + "\n--- log\n" + run.log + "\n--- debug\n" + e2e::ReadFile(debug);
    ASSERT_EQ(run.status, 0) << all;
    EXPECT_TRUE(e2e::InOrder(messages, {"A count=11", "A arg0=" + area + "/runner", "A arg1=he said \"hi\" twice",
                                        "A arg2=\"", "A arg3=-headless", "A third from last=" + first,
                                        // The switch: "-game", the second game, "-exit", the first.
                                        "B count=4", "B arg0=-game", "B arg1=" + second, "B arg2=-exit",
                                        "B arg3=" + first,
                                        // And back: "-game", the first.
                                        "A count=2", "A arg0=-game", "A arg1=" + first}))
        << all;
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(run.log),
                             {"RunnerLoadGame: " + first, "RunnerLoadGame: " + second, "RunnerLoadGame: " + first}))
        << all;
}

}  // namespace

namespace {

// A loopback port nothing listens on right now.
// A game that says the numbers it gets for a new buffer, stack, queue,
// priority queue, particle system, path, surface, a sprite copied from its
// first one, camera, timeline, background, font, audio emitter, particle type
// and emitter, room, object, text file, physics fixture, physics joint (between
// the two physics bodies of its room) and HTTP request (to `url`, which need not
// answer), then switches (first run only) to `switchTo`, or ends.
gamedata::GameData NumberingGame(const std::string& label, const std::string& switchTo, const std::string& url) {
    gamedata::GameData game = e2e::NamedGame("e2e" + label, "Numbering " + label);
    game.strings = {switchTo, "child", url, label + ".txt"};
    gamedata::Sprite sprite;
    sprite.name = "spr_dot";
    sprite.width = sprite.height = 1;
    sprite.frames.push_back(gamedata::Image{1, 1, std::vector<uint8_t>{255, 255, 255, 255}});
    sprite.masks = gamedata::MasksFromAlpha(sprite);
    game.sprites.push_back(sprite);
    auto text = [&](const std::string& t) {
        game.strings.push_back(label + " " + t);
        return static_cast<int>(game.strings.size() - 1);
    };
    auto number = [](int n) { return "pushi " + std::to_string(n) + "\nconv.i.v\n"; };
    std::string create;
    create += SayValue(text("buffer="), number(1) + number(1) + number(16) + "call buffer_create 3\n");
    create += SayValue(text("stack="), "call ds_stack_create 0\n");
    create += SayValue(text("queue="), "call ds_queue_create 0\n");
    create += SayValue(text("priority="), "call ds_priority_create 0\n");
    create += SayValue(text("particles="), "call part_system_create 0\n");
    create += SayValue(text("path="), "call path_add 0\n");
    create += SayValue(text("surface="), number(8) + number(8) + "call surface_create 2\n");
    create += SayValue(text("sprite="), number(0) + "call sprite_duplicate 1\n");
    create += SayValue(text("camera="), "call camera_create 0\n");
    create += SayValue(text("timeline="), "call timeline_add 0\n");
    create += SayValue(text("background="), number(0) + number(8) + number(8) + "call background_create_colour 3\n");
    create += SayValue(text("font="), number(0) + number(0) + number(32) + number(0) +
                                          "call font_add_sprite 4\n");
    create += SayValue(text("emitter="), "call audio_emitter_create 0\n");
    create += SayValue(text("particle type="), "call part_type_create 0\n");
    create += SayValue(text("particle emitter="), "call part_system_create 0\ncall part_emitter_create 1\n");
    create += SayValue(text("room="), "call room_add 0\n");
    create += SayValue(text("object="), "call object_add 0\n");
    create += SayValue(text("text file="), "push.s 3\nconv.s.v\ncall file_text_open_write 1\n");
    create += SayValue(text("fixture="), "call physics_fixture_create 0\n");
    create += SayValue(text("fixture="), "call physics_fixture_create 0\n");
    create += SayValue(text("joint="), number(0) + number(0) + number(32) + number(0) + number(0) +
                                           "push.i 100003\nconv.i.v\npush.i 100002\nconv.i.v\n"
                                           "call physics_joint_distance_create 7\n");
    create += SayValue(text("request="), "push.s 2\nconv.s.v\ncall http_get 1\n");
    create += SayValue(text("request="), "push.s 2\nconv.s.v\ncall http_get 1\n");
    FinishSwitchGame(game, label, create, !switchTo.empty());
    // Two physics bodies (circles of radius 8 at the dot sprite) made before the instance that numbers,
    // in a room with a physics world.
    gamedata::Object body;
    body.name = "obj_body";
    body.sprite = 0;
    body.usesPhysics = true;
    body.collisionShape = 0;
    body.points = {{0, 0}, {8, 0}};
    game.objects.push_back(body);
    gamedata::Room& room = *game.rooms[0];
    room.physics = true;
    room.instances.insert(room.instances.begin(), {{0, 0, 1, 100002, -1}, {32, 0, 1, 100003, -1}});
    game.header.lastInstanceId = 100003;
    return game;
}

TEST(GameSwitchNumberingE2E, TheGameSwitchedToNumbersItsOwnResourcesFromTheStart) {
    e2e::TempFolder folder;
    std::filesystem::copy_file(std::string(SWAPEM_BIN_DIR) + "/runner", folder.File("runner"));
    const std::string first = folder.File("first.win"), second = folder.File("second.win");
    // Nothing listens there: the requests are refused, after their numbers were given.
    const std::string url = "http://127.0.0.1:" + std::to_string(e2e::UnusedLoopbackPort()) + "/";
    ASSERT_TRUE(e2e::Write(first, gamedata::WriteContainer(NumberingGame("A", "second.win", url))));
    ASSERT_TRUE(e2e::Write(second, gamedata::WriteContainer(NumberingGame("B", "", url))));
    const SwitchRun r = RunCopiedRunner(folder, "-game \"" + first + "\"");
    ASSERT_EQ(r.run.status, 0) << r.all;
    std::vector<std::string> a, b;
    for (const std::string& line : r.messages) {
        if (line.rfind("A ", 0) == 0) a.push_back(line.substr(2));
        if (line.rfind("B ", 0) == 0) b.push_back(line.substr(2));
    }
    const size_t said = 23;
    ASSERT_EQ(a.size(), 2 * said) << r.all;
    // Each number the second game got is the one the first game got for its first.
    EXPECT_EQ(a[0], "buffer=0") << r.all;
    EXPECT_EQ(b, std::vector<std::string>(a.begin(), a.begin() + said)) << r.all;
    // And the game returned to starts afresh too.
    EXPECT_EQ(std::vector<std::string>(a.begin() + said, a.end()), b) << r.all;
    // The ids given to game code count from their first in each game: the bodies' fixtures took 1 and
    // 2, the game's own come next; joints count from 1, requests from 0.
    const std::vector<std::string> counted(b.end() - 5, b.end());
    EXPECT_EQ(counted, (std::vector<std::string>{"fixture=3", "fixture=4", "joint=1", "request=0", "request=1"})) << r.all;
}


// A game that makes a server on the port and connects to it (the server's
// connect event fills the Networking event's map); with `keepsMap` it first
// makes a map of its own (its first) holding "kept", and says what the map
// holds after the event ("<label> kept=..."). With `switchTo` it switches
// there in the first run of the process.
gamedata::GameData NetworkingGame(const std::string& label, const std::string& switchTo, int port, bool keepsMap) {
    gamedata::GameData game = e2e::NamedGame("e2e" + label, "Networking " + label);
    game.strings = {switchTo, "child", "127.0.0.1", "kept", "yes", label + " kept="};
    auto number = [](int n) { return "pushi " + std::to_string(n) + "\nconv.i.v\n"; };
    std::string create;
    if (keepsMap)
        create += "call ds_map_create 0\npopz.v\npush.s 4\nconv.s.v\npush.s 3\nconv.s.v\n" + number(0) +
                  "call ds_map_add 3\npopz.v\n";
    // Server 0, socket 1: the table is the game's own.
    create += number(4) + "push.i " + std::to_string(port) + "\nconv.i.v\n" + number(0) +
              "call network_create_server 3\npopz.v\n" + number(0) + "call network_create_socket 1\npopz.v\n" +
              "push.i " + std::to_string(port) + "\nconv.i.v\npush.s 2\nconv.s.v\n" + number(1) +
              "call network_connect 3\npopz.v\n";
    if (keepsMap) create += SayValue(5, "push.s 3\nconv.s.v\n" + number(0) + "call ds_map_find_value 2\n");
    FinishSwitchGame(game, label, create, !switchTo.empty());
    return game;
}

// The Networking event's map is made by the first event of a game; a game
// switched to that has made a map of its own under that number keeps it whole.
TEST(GameSwitchNetworkingE2E, TheNetworkingEventOfTheGameSwitchedToLeavesItsMapsAlone) {
    e2e::TempFolder folder;
    std::filesystem::copy_file(std::string(SWAPEM_BIN_DIR) + "/runner", folder.File("runner"));
    const std::string first = folder.File("first.win"), second = folder.File("second.win");
    ASSERT_TRUE(e2e::Write(first, gamedata::WriteContainer(NetworkingGame("A", "second.win", e2e::UnusedLoopbackPort(), false))));
    ASSERT_TRUE(e2e::Write(second, gamedata::WriteContainer(NetworkingGame("B", "", e2e::UnusedLoopbackPort(), true))));
    const SwitchRun r = RunCopiedRunner(folder, "-game \"" + first + "\"");
    ASSERT_EQ(r.run.status, 0) << r.all;
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(r.run.log), {"RunnerLoadGame: " + second, "Client(2) Connected: 127.0.0.1"}))
        << r.all;
    EXPECT_EQ(r.messages, std::vector<std::string>{"B kept=yes"}) << r.all;
}

// A game whose instance makes buffer 0 when made; with `switchTo`, its step queues a load of that buffer
// and switches there in the same step (first run of the process only), so the load never runs in it.
gamedata::GameData QueuingGame(const std::string& label, const std::string& switchTo) {
    gamedata::GameData game = e2e::NamedGame("e2e" + label, "Queuing " + label);
    game.strings = {switchTo, "child", label + " buffer="};
    auto number = [](int n) { return "pushi " + std::to_string(n) + "\nconv.i.v\n"; };
    const std::string create = SayValue(2, number(1) + number(1) + number(16) + "call buffer_create 3\n");
    if (switchTo.empty()) {
        FinishSwitchGame(game, label, create, false);
        return game;
    }
    const std::string step = "call qbg_player_restarted 0\n" + number(0) + "set.v.v eq\nbf ending\n" + number(0) +
                             "call game_load_buffer 1\npopz.v\n" + number(0) + number(0) +
                             "push.s 1\nconv.s.v\npush.s 0\nconv.s.v\ncall qbg_player_run 4\npopz.v\n" + number(0) +
                             "ret.v\nending:\ncall game_end 0\npopz.v\n" + number(0) + "ret.v";
    AddObjectAndRoom(game, label, create + number(0) + "ret.v", step);
    return game;
}

// A load queued in the step that switches games goes with the game that queued it: the game switched to
// has a buffer 0 of its own, which no load of the first game's reads as a saved game.
TEST(GameSwitchQueuedLoadE2E, ALoadQueuedBeforeASwitchIsNotRunInTheGameSwitchedTo) {
    e2e::TempFolder folder;
    std::filesystem::copy_file(std::string(SWAPEM_BIN_DIR) + "/runner", folder.File("runner"));
    const std::string first = folder.File("first.win"), second = folder.File("second.win");
    ASSERT_TRUE(e2e::Write(first, gamedata::WriteContainer(QueuingGame("A", "second.win"))));
    ASSERT_TRUE(e2e::Write(second, gamedata::WriteContainer(QueuingGame("B", ""))));
    const SwitchRun r = RunCopiedRunner(folder, "-game \"" + first + "\"");
    ASSERT_EQ(r.run.status, 0) << r.all;
    EXPECT_EQ(r.messages, (std::vector<std::string>{"A buffer=0", "B buffer=0", "A buffer=0"})) << r.all;
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(r.run.log), {"RunnerLoadGame: " + second})) << r.all;
    EXPECT_EQ(r.all.find("Game load failed"), std::string::npos) << r.all;
}

}  // namespace
