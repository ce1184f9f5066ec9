// A timeline moment whose code deletes its own timeline and then fails, played by the runner: the
// error report still names the moment's code, which stays while the moment runs.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "core/Code_Variable.h"
#include "world/Variable_BuiltIn.h"

namespace {

TEST(TimelineMomentE2E, AMomentThatDeletesItsTimelineIsReportedByItsOwnCodeWhenItFails) {
    if (BuiltinVariable_Find("timeline_index") < 0) BuiltInVariables_Init();
    gamedata::GameData game = e2e::NamedGame("e2emoment", "Timeline moment");
    std::map<std::string, gamedata::Function> functions;
    // Create: timeline 0 runs from its start. The moment at 0 deletes timeline 0, then divides by 0.
    const std::string create = "pushi 0\nconv.i.v\npop.v.v self b:timeline_index\n"
                               "pushi 1\nconv.i.v\npop.v.v self b:timeline_running\npushi 0\nconv.i.v\nret.v";
    const std::string moment = "pushi 0\nconv.i.v\ncall timeline_delete 1\npopz.v\n"
                               "push.d 5\nconv.d.v\npushi 0\nconv.i.v\nmod.v.v\npopz.v\npushi 0\nconv.i.v\nret.v";
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_player_Create_0", create, 0, functions));
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Timeline_tl_doomed_0", moment, 1, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Timeline timeline;
    timeline.name = "tl_doomed";
    timeline.moments.push_back({0, 1});
    game.timelines.push_back(timeline);
    gamedata::Object player;
    player.name = "obj_player";
    player.events[0].push_back({0, 0});
    game.objects = {player};
    e2e::AddRoomWithOneInstance(game, "rm_moment");

    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("moment.win"), gamedata::WriteContainer(game)));
    const std::string debug = folder.File("debug.txt");
    const e2e::Run run = e2e::Execute("runner", "-headless -noaudio -debugoutput \"" + debug + "\" -game \"" +
                                                    folder.File("moment.win") + "\"",
                                      folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    const std::string all = run.out + run.log + e2e::ReadFile(debug);
    EXPECT_NE(all.find("DoMod :: Divide by zero"), std::string::npos) << all;
    EXPECT_NE(all.find("at gml_Timeline_tl_doomed_0"), std::string::npos) << all;
    // (A fatal error ends the run without its tidying up: the leaks the sanitizer reports then are not
    // this test's matter.)
    EXPECT_EQ(all.find("use-after-free"), std::string::npos) << all;
}

}  // namespace
