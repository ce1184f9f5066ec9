// An instance whose sprite is a skeleton, played by the real runner: its image
// count is the current animation's length at the game's speed, and its image
// index wraps (with the animation-end event) where that animation ends.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "support/Skeleton_Fixture.h"
#include "core/Code_Variable.h"
#include "world/Variable_BuiltIn.h"

namespace {

// Shows "<label><value of a built-in variable of self>" (label: string `label`).
std::string SkShow(int label, const char* variable) {
    return "push.s " + std::to_string(label) + "\nconv.s.v\npush.v self b:" + variable +
           "\ncall string 1\nadd.v.v\ncall show_debug_message 1\npopz.v\n";
}

struct SkeletonGameSpeed {
    bool newerLayout;  // the game speed is the header's, else the room's
    int speed;
};

// The fixture's skeleton ("bend" 2 s, then "wave" 1 s) on the one instance. Create: the image count,
// "wave" set, the count again, image_index put two frames before the end (the first frame moves it
// one on before the first Step). Step: the index; the animation-end event: the index, and the game ends.
gamedata::GameData SkeletonGame(const e2e::TempFolder& folder, SkeletonGameSpeed speed) {
    if (BuiltinVariable_Find("image_index") < 0) BuiltInVariables_Init();
    gamedata::GameData game = e2e::NamedGame("e2eskeleton", "Skeleton images");
    if (speed.newerLayout) {
        game.header.majorVersion = 2;
        game.header.gameSpeed = float(speed.speed);
    }
    game.strings = {"count ", "wave", "step ", "end "};
    game.sprites.push_back(skeleton_fixture::Sprite("spr_skeleton", folder.File("skel.png")));
    // With the newer layout the index moves by the sprite's playback speed over the game speed: one a step.
    game.sprites.back()->playbackSpeed = float(speed.speed);
    std::map<std::string, gamedata::Function> functions;
    const std::string create = SkShow(0, "image_number") +
                               "push.s 1\nconv.s.v\ncall skeleton_animation_set 1\npopz.v\n" +
                               SkShow(0, "image_number") +
                               "push.v self b:image_number\npushi 2\nconv.i.v\nsub.v.v\npop.v.v self b:image_index\n";
    const std::string end = SkShow(3, "image_index") + "call game_end 0\npopz.v\n";
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_skeleton_Create_0", create, 0, functions));
    game.bytecode.code.push_back(
        e2e::BytecodeEntry("gml_Object_obj_skeleton_Step_0", SkShow(2, "image_index"), 1, functions));
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_skeleton_Other_7", end, 2, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object object;
    object.name = "obj_skeleton";
    object.sprite = 0;
    object.events[0].push_back({0, 0});  // create
    object.events[3].push_back({0, 1});  // step
    object.events[7].push_back({7, 2});  // other: animation end
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_skeleton", 100, 100);
    game.rooms[0]->speed = speed.newerLayout ? 60 : uint32_t(speed.speed);
    return game;
}

TEST(SkeletonImageE2E, ImageNumberFollowsTheCurrentAnimationAtTheGameSpeedAndTheIndexWrapsWhereItEnds) {
    const SkeletonGameSpeed cases[] = {{false, 60}, {false, 30}, {true, 40}};
    for (const SkeletonGameSpeed& c : cases) {
        SCOPED_TRACE(std::string(c.newerLayout ? "game speed " : "room speed ") + std::to_string(c.speed));
        e2e::TempFolder folder;
        ASSERT_TRUE(e2e::Write(folder.File("t.win"), gamedata::WriteContainer(SkeletonGame(folder, c))));
        const std::string debug = folder.File("debug.txt");
        const e2e::Run run =
            e2e::Execute("runner", "-noaudio -debugoutput \"" + debug + "\" -game \"" + folder.File("t.win") + "\"",
                         folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
        const std::string messages = e2e::ReadFile(debug);
        ASSERT_EQ(run.status, 0) << run.out << run.log << messages;
        const int bend = 2 * c.speed, wave = c.speed;
        EXPECT_EQ(e2e::Lines(messages),
                  (std::vector<std::string>{"count " + std::to_string(bend), "count " + std::to_string(wave),
                                            "step " + std::to_string(wave - 1), "end 0"}))
            << messages;
    }
}

}  // namespace
