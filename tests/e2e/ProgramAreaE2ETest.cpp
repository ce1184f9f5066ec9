// The program area of a game run with "-game": the folder of its container,
// not the runner's, so files shipped beside the container are found by the
// game's file built-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace {

// A game whose instance says "beside=N" and "away=N" at its creation (whether
// "beside.txt" and "away.txt" exist for it), then ends the game.
gamedata::GameData AskingGame() {
    gamedata::GameData game = e2e::NamedGame("e2earea", "Program area");
    game.strings = {"beside.txt", "beside=", "away.txt", "away="};
    std::map<std::string, gamedata::Function> functions;
    const std::string create =
        "push.s 1\nconv.s.v\npush.s 0\nconv.s.v\ncall file_exists 1\ncall string 1\nadd.v.v\n"
        "call show_debug_message 1\npopz.v\n"
        "push.s 3\nconv.s.v\npush.s 2\nconv.s.v\ncall file_exists 1\ncall string 1\nadd.v.v\n"
        "call show_debug_message 1\npopz.v\ncall game_end 0\npopz.v\npushi 0\nconv.i.v\nret.v";
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_ask_Create_0", create, 0, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object object;
    object.name = "obj_ask";
    object.events[0].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_ask");
    return game;
}

TEST(ProgramAreaE2E, AGameRunWithGameFindsTheFilesBesideItsContainerAndNoOthers) {
    e2e::TempFolder folder;
    const std::filesystem::path gameFolder = folder.File("shipped/game");
    std::filesystem::create_directories(gameFolder);
    const std::string container = (gameFolder / "ask.win").string();
    ASSERT_TRUE(e2e::Write(container, gamedata::WriteContainer(AskingGame())));
    ASSERT_TRUE(e2e::Write((gameFolder / "beside.txt").string(), {'x'}));
    // One folder up is outside the game's area.
    ASSERT_TRUE(e2e::Write(folder.File("shipped/away.txt"), {'x'}));
    const std::string debug = folder.File("debug.txt");
    const e2e::Run run =
        e2e::Execute("runner", "-headless -debugoutput \"" + debug + "\" -game \"" + container + "\"",
                     folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("save") + "\"");
    const std::string messages = e2e::ReadFile(debug);
    EXPECT_EQ(run.status, 0) << run.out << run.log;
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(messages), {"beside=1", "away=0"})) << messages << run.log;
}

TEST(ProgramAreaE2E, AtNamedFilesMoveInTheGamesFolderNotTheRunners) {
    e2e::TempFolder folder;
    std::filesystem::copy_file(std::string(SWAPEM_BIN_DIR) + "/runner", folder.File("runner"));
    const std::filesystem::path gameFolder = folder.File("shipped/game");
    std::filesystem::create_directories(gameFolder);
    const std::string container = (gameFolder / "ask.win").string();
    ASSERT_TRUE(e2e::Write(container, gamedata::WriteContainer(AskingGame())));
    ASSERT_TRUE(e2e::Write((gameFolder / "levels@pack@one.txt").string(), {'x'}));
    ASSERT_TRUE(e2e::Write(folder.File("notes@runner.txt"), {'x'}));
    const e2e::Run run = e2e::Execute(folder.File("runner"), "-headless -game \"" + container + "\"",
                                      folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("save") + "\"");
    EXPECT_EQ(run.status, 0) << run.out << run.log;
    EXPECT_TRUE(std::filesystem::exists(gameFolder / "levels/pack/one.txt")) << run.log;
    EXPECT_FALSE(std::filesystem::exists(gameFolder / "levels@pack@one.txt"));
    // The runner's own folder is not the game's: what lies there stays as it is.
    EXPECT_TRUE(std::filesystem::exists(folder.File("notes@runner.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("notes")));
}

}  // namespace
