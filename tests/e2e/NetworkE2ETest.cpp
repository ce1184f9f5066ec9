// A game played by `runner` that connects without waiting
// (network_set_config(1, 1)) to a framed server, a Python peer from
// tests/net/peers, which sends its first packet right behind the
// acknowledgement of the greeting: the game is told the connect succeeded
// and then receives the packet.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "TestPython.h"
#include "core/Code_Variable.h"
#include "net/Net_Server.h"
#include "world/Variable_BuiltIn.h"

namespace {

using e2e::BytecodeEntry;

// Create: network_set_config(1, 1); network_connect(network_create_socket(0), "127.0.0.1", port).
// Networking event: show json_encode(async_load); on data, show the packet as text and end the game.
gamedata::GameData WelcomedClientGame(int port) {
    if (BuiltinVariable_Find("async_load") < 0) BuiltInVariables_Init();  // the assembler names async_load by its index
    gamedata::GameData game = e2e::NamedGame("e2enet", "Network client");
    game.strings = {"127.0.0.1", "type", "buffer", "packet: "};
    std::map<std::string, gamedata::Function> functions;
    const std::string create =
        "pushi 1\nconv.i.v\npushi 1\nconv.i.v\ncall network_set_config 2\npopz.v\n"
        "push.i " + std::to_string(port) + "\nconv.i.v\npush.s 0\nconv.s.v\n"
        "pushi 0\nconv.i.v\ncall network_create_socket 1\ncall network_connect 3\ncall show_debug_message 1\npopz.v\n"
        "pushi 0\nconv.i.v\nret.v";
    const std::string networking =
        "pushb b:async_load\ncall json_encode 1\ncall show_debug_message 1\npopz.v\n"
        "push.s 1\nconv.s.v\npushb b:async_load\ncall ds_map_find_value 2\npushi 3\nconv.i.v\nset.v.v eq\nbf done\n"
        "push.s 3\nconv.s.v\n"
        "pushi 11\nconv.i.v\npush.s 2\nconv.s.v\npushb b:async_load\ncall ds_map_find_value 2\ncall buffer_read 2\n"
        "add.v.v\ncall show_debug_message 1\npopz.v\ncall game_end 0\npopz.v\n"
        "done:\npushi 0\nconv.i.v\nret.v";
    game.bytecode.code.push_back(BytecodeEntry("gml_Object_obj_client_Create_0", create, 0, functions));
    game.bytecode.code.push_back(BytecodeEntry("gml_Object_obj_client_Other_68", networking, 1, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object object;
    object.name = "obj_client";
    object.events[0].push_back({0, 0});
    object.events[7].push_back({68, 1});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_client");
    return game;
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

TEST(NetworkE2E, ANonBlockingClientGetsTheServersWelcomeAfterItsConnectEvent) {
    e2e::TempFolder folder;
    const int port = e2e::UnusedLoopbackPort();
    ASSERT_TRUE(e2e::Write(folder.File("net.win"), gamedata::WriteContainer(WelcomedClientGame(port))));
    // The greeting and the four words, as the runner's server and client use them.
    const std::string peer = "timeout 30 " + TestPython() + " " + SWAPEM_SOURCE_DIR + "/tests/net/peers/framed_server.py " +
                             std::to_string(port) + " welcome " + NET_GREETING + " " + Hex(NET_CLIENT_WORD_1) + " " +
                             Hex(NET_CLIENT_WORD_2) + " " + Hex(NET_SERVER_WORD_1) + " " + Hex(NET_SERVER_WORD_2) + " 2>&1";
    FILE* server = popen(peer.c_str(), "r");
    ASSERT_NE(server, nullptr);
    std::string said;
    char line[512];
    while (said.find("READY") == std::string::npos && fgets(line, sizeof line, server)) said += line;
    ASSERT_NE(said.find("READY"), std::string::npos) << said;
    const std::string debug = folder.File("debug.txt");
    // A game that is never told of its packet would run on: a time limit ends it (status 124).
    const e2e::Run run = e2e::Execute("/usr/bin/timeout", "20 " + std::string(SWAPEM_BIN_DIR) + "/runner -headless -debugoutput \"" +
                                                              debug + "\" -game \"" + folder.File("net.win") + "\"",
                                      folder.File("log.txt"));
    while (fgets(line, sizeof line, server)) said += line;
    pclose(server);
    const std::string messages = e2e::ReadFile(debug);
    const std::string all = run.out + run.log + messages + said;
    EXPECT_EQ(run.status, 0) << all;
    EXPECT_NE(said.find("ANSWER OK"), std::string::npos) << all;
    const std::vector<std::string> lines = e2e::Lines(messages);
    ASSERT_GE(lines.size(), 4u) << all;
    EXPECT_EQ(lines[0], "0") << all;  // network_connect started
    EXPECT_NE(lines[1].find("\"type\": 4"), std::string::npos) << all;
    EXPECT_NE(lines[1].find("\"succeeded\": 1"), std::string::npos) << all;
    EXPECT_NE(lines[2].find("\"type\": 3"), std::string::npos) << all;
    EXPECT_NE(lines[2].find("\"size\": 7"), std::string::npos) << all;
    EXPECT_EQ(lines[3], "packet: welcome") << all;
}

}  // namespace
