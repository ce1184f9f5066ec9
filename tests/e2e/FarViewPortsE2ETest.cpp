// A game that puts its view's port anywhere in the integer range through view_xport, view_wport,
// view_yport and view_hport, played by the real runner: the frames draw, the mouse maps through the
// view, and the room entered again sizes the window from the ports' far corner without overflow,
// within the desktop.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "core/Code_Variable.h"
#include "world/Variable_BuiltIn.h"

namespace {

// Sets a built-in variable of the running room's view 0 to a number.
std::string SetPort(const char* variable, double value) {
    return "push.d " + std::to_string(value) + "\nconv.d.v\npop.v.v self b:" + variable + "\n";
}

// Shows the text of a value the code before it pushed.
const char* kShowTop = "call string 1\ncall show_debug_message 1\npopz.v\n";

TEST(FarViewPortsE2E, PortsAtTheIntegerRangesEndsDrawMapTheMouseAndSizeTheWindowWithinTheDesktop) {
    if (BuiltinVariable_Find("view_xport") < 0) BuiltInVariables_Init();
    gamedata::GameData game = e2e::NamedGame("e2eports", "Far ports");
    game.header.roomOrder = {0, 1};
    game.header.lastInstanceId = 100002;
    std::map<std::string, gamedata::Function> functions;
    // Create: the port's left edge at the range's end and its width as large, so that the right edge
    // lies past it; its top and height as a damaged saved game held them, the bottom edge below it.
    const std::string create = SetPort("view_xport", 2147483647.0) + SetPort("view_wport", 2147483647.0) +
                               SetPort("view_yport", -2147483648.0) + SetPort("view_hport", -2147483585.0) +
                               "pushi 0\nconv.i.v\nret.v";
    // Step (x counts the steps): at 3 to the next room, which comes straight back; at 40, once the
    // window has taken its size, the sizes, the mouse and the ports are shown and the game ends.
    const std::string step =
        "push.v self b:x\npushi 1\nconv.i.v\nadd.v.v\npop.v.v self b:x\n"
        "push.v self b:x\npushi 3\nconv.i.v\nset.v.v eq\nbf later\ncall room_goto_next 0\npopz.v\n"
        "later:\npush.v self b:x\npushi 40\nconv.i.v\nset.v.v eq\nbf done\n"
        "call window_get_width 0\n" + std::string(kShowTop) + "call window_get_height 0\n" + kShowTop +
        "call display_get_width 0\n" + kShowTop + "call display_get_height 0\n" + kShowTop +
        "push.v self b:mouse_x\n" + kShowTop + "push.v self b:view_xport\n" + kShowTop +
        "push.v self b:view_hport\n" + kShowTop +
        "call game_end 0\npopz.v\n"
        "done:\npushi 0\nconv.i.v\nret.v";
    const std::string back = "call room_goto_previous 0\npopz.v\npushi 0\nconv.i.v\nret.v";
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_ports_Create_0", create, 0, functions));
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_ports_Step_0", step, 1, functions));
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_back_Create_0", back, 2, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object ports, goBack;
    ports.name = "obj_ports";
    ports.events[0].push_back({0, 0});
    ports.events[3].push_back({0, 1});
    goBack.name = "obj_back";
    goBack.events[0].push_back({0, 2});
    game.objects = {ports, goBack};
    // The first room keeps what its view was given while the game is in the second.
    gamedata::Room first;
    first.name = "rm_ports";
    first.speed = 60;
    first.persistent = true;
    first.flags = 1;  // views on
    first.views[0].visible = true;
    first.instances.push_back({0, 0, 0, 100001, -1});
    gamedata::Room second;
    second.name = "rm_back";
    second.speed = 60;
    second.instances.push_back({0, 0, 1, 100002, -1});
    game.rooms = {first, second};

    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("ports.win"), gamedata::WriteContainer(game)));
    const std::string debug = folder.File("debug.txt");
    const e2e::Run run = e2e::Execute("runner", "-headless -noaudio -debugoutput \"" + debug + "\" -game \"" +
                                                    folder.File("ports.win") + "\"",
                                      folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    const std::vector<std::string> shown = e2e::Lines(e2e::ReadFile(debug));
    const std::string all = run.out + "\n--- log\n" + run.log + "\n--- shown\n" + e2e::ReadFile(debug);
    ASSERT_EQ(run.status, 0) << all;
    ASSERT_EQ(shown.size(), 7u) << all;
    // The right edge past the range: the desktop's width; the bottom edge below it: the least height.
    EXPECT_EQ(shown[0], shown[2]) << all;
    EXPECT_EQ(shown[1], "8") << all;
    EXPECT_EQ(shown[5], "2147483647") << all;
    EXPECT_EQ(shown[6], "-2147483585") << all;
}

}  // namespace
