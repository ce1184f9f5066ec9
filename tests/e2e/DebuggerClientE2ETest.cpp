// The example debugger client of tools/ against `runner` started with
// "-debugport N -debugwait": it is greeted, reads the game's structure to its
// last byte and the game state while the first room is held (nothing of the
// game has run), lets the game run, and sees the link closed when the game
// ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "TestPython.h"

namespace {

gamedata::GameData HeldGame() {
    gamedata::GameData game = e2e::NamedGame("e2edebug", "Debugger client");
    game.strings = {"created", "stepped"};
    std::map<std::string, gamedata::Function> functions;
    const auto say = [](int text, const std::string& then) {
        return "push.s " + std::to_string(text) + "\nconv.s.v\ncall show_debug_message 1\npopz.v\n" + then +
               "pushi 0\nconv.i.v\nret.v";
    };
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_ender_Create_0", say(0, ""), 0, functions));
    game.bytecode.code.push_back(
        e2e::BytecodeEntry("gml_Object_obj_ender_Step_0", say(1, "call game_end 0\npopz.v\n"), 1, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    // Newer bytecode's variables, named by scope (named only: no code refers to them).
    game.bytecode.globalCount = 1;
    game.bytecode.instanceCount = 2;
    game.bytecode.variables = {{"score", -5, 0, {}}, {"speed", -1, 0, {}}, {"heading", -1, 1, {}}};
    gamedata::Object ender;
    ender.name = "obj_ender";
    ender.events[0].push_back({0, 0});
    ender.events[3].push_back({0, 1});
    game.objects = {ender};
    e2e::AddRoomWithOneInstance(game, "rm_held");
    return game;
}

TEST(DebuggerClientE2E, TheExampleClientReadsAHeldGameAndLetsItRun) {
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("held.win"), gamedata::WriteContainer(HeldGame())));
    const int port = e2e::UnusedLoopbackPort();
    // The client waits for the link to open; the runner waits for the client.
    const std::string command = "timeout 60 " + TestPython() + " " + SWAPEM_SOURCE_DIR + "/tools/debugger-client.py " +
                                std::to_string(port) + " --until-closed 2>&1";
    FILE* client = popen(command.c_str(), "r");
    ASSERT_NE(client, nullptr);
    const std::string debug = folder.File("debug.txt");
    const e2e::Run run = e2e::Execute("/usr/bin/timeout",
                                      "60 " + std::string(SWAPEM_BIN_DIR) + "/runner -headless -noaudio -debugport " +
                                          std::to_string(port) + " -debugwait -debugoutput \"" + debug + "\" -game \"" +
                                          folder.File("held.win") + "\"",
                                      folder.File("log.txt"));
    std::string said;
    char line[1024];
    while (fgets(line, sizeof line, client)) said += line;
    const int clientStatus = pclose(client);
    const std::string messages = e2e::ReadFile(debug);
    const std::string all = said + "\n--- runner\n" + run.out + run.log + "\n--- debug\n" + messages;

    EXPECT_EQ(clientStatus, 0) << all;
    EXPECT_EQ(run.status, 0) << all;
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(said), {"greeted", "protocol 4 platform 0", "object 0 obj_ender (2 events)",
                                                "room rm_held", "structure read to its end", "state: paused 1 echo 7",
                                                "resumed", "closed"}))
        << all;
    // The debugger lists the variables by the game's lists of each scope.
    EXPECT_NE(said.find(" built-in variables, 1 globals, 2 instance variables, "), std::string::npos) << all;
    // The code units, in the runner's order (not the container's).
    for (const char* unit : {"code 0 gml_Object_obj_ender_Create_0 (", "code 1 gml_Object_obj_ender_Step_0 ("})
        EXPECT_NE(said.find(unit), std::string::npos) << unit << "\n" << all;
    // The first room was held until the client let the game run: nothing of it had been said.
    EXPECT_EQ(said.find("console: created"), std::string::npos) << all;
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(messages), {"Debugger connected", "created", "stepped"})) << all;
}

}  // namespace
