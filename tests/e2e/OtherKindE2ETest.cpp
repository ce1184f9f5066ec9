// The instances that built-ins are handed, played by `runner` in script-object mode: other, which
// is the same script object as self in a method and a room's creation code and the method's object
// inside a with-statement entered from it, and instance values, of a destroyed instance and of a
// live one. The nine joint builders, distance_to_object and the instance built-ins take other as
// no instance and a value as the id it names, and the game plays on.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "core/Code_Variable.h"
#include "core/Function.h"

namespace {

constexpr uint32_t kOtherKindScriptObjects = 0x8000;  // game header info flag

using OtherGame = e2e::BytecodeGame;

std::string Int(int value) {
    const bool small = value >= -32768 && value <= 32767;
    return (small ? "pushi " : "push.i ") + std::to_string(value) + "\nconv.i.v\n";
}

using e2e::Call;

// The nine joint builders with these two ends; the other arguments are zeros but the distance and
// rope anchors (the bodies' centres) and the ratios, which Box2D takes only when not zero.
std::vector<std::pair<std::string, std::string>> Joints(const std::string& first, const std::string& second) {
    auto zeros = [](int n) { return std::vector<std::string>(static_cast<size_t>(n), Int(0)); };
    auto with = [&](std::vector<std::string> rest) {
        rest.insert(rest.begin(), {first, second});
        return rest;
    };
    std::vector<std::string> pulley = zeros(10);
    pulley[8] = Int(1);  // ratio
    std::vector<std::string> wheel = zeros(10);
    wheel[2] = Int(1);  // axis
    return {
        {"physics_joint_distance_create", Call("physics_joint_distance_create", with({Int(0), Int(0), Int(32), Int(0), Int(0)}))},
        {"physics_joint_rope_create", Call("physics_joint_rope_create", with({Int(0), Int(0), Int(32), Int(0), Int(40), Int(0)}))},
        {"physics_joint_revolute_create", Call("physics_joint_revolute_create", with(zeros(9)))},
        {"physics_joint_prismatic_create", Call("physics_joint_prismatic_create", with(zeros(11)))},
        {"physics_joint_pulley_create", Call("physics_joint_pulley_create", with(pulley))},
        {"physics_joint_wheel_create", Call("physics_joint_wheel_create", with(wheel))},
        {"physics_joint_gear_create", Call("physics_joint_gear_create", with({Int(1), Int(2), Int(1)}))},
        {"physics_joint_weld_create", Call("physics_joint_weld_create", with(zeros(6)))},
        {"physics_joint_friction_create", Call("physics_joint_friction_create", with(zeros(5)))},
    };
}

constexpr int kBodyA = 100001, kBodyB = 100002;

// Script 0, scr_joints: each builder with other as its first end, then the distance builder with
// other as its second, each answer shown.
std::string JointsOfOther(OtherGame& g) {
    std::string text;
    for (const auto& [name, call] : Joints(Int(-2), Int(kBodyB))) text += g.Show(name + "=", call);
    return text + g.Show("second other=", Joints(Int(kBodyA), Int(-2))[0].second);
}

// Script 1, scr_with, run as a method: the joints of other, then (global.dead) an instance made and
// destroyed, (global.live) a physics body made at (32, 64), and with (body A), whose other is the
// method's object, the built-ins given other and the two values.
std::string MethodWithInstance(OtherGame& g) {
    const std::string dead = "push.v global 0\n", live = "push.v global 1\n";
    std::string text = "call scr_joints 0\npopz.v\n";
    text += Call("instance_create_depth", {Int(96), Int(0), Int(0), Int(2)}) + "pop.v.v global 0\n";
    text += dead + "pushenv.v dend\ndtop:\ncall instance_destroy 0\npopz.v\ndend:\npopenv dtop\n";
    text += Call("instance_create_depth", {Int(32), Int(64), Int(0), Int(1)}) + "pop.v.v global 1\n";
    std::string body;
    body += g.Show("other: distance=", Call("distance_to_object", {Int(-2)}));
    body += g.Show("other: exists=", Call("instance_exists", {Int(-2)}));
    body += g.Show("other: number=", Call("instance_number", {Int(-2)}));
    body += g.Show("other: joint=", Joints(Int(-2), Int(kBodyB))[0].second);
    body += g.Show("dead: exists=", Call("instance_exists", {dead}));
    body += g.Show("dead: number=", Call("instance_number", {dead}));
    body += g.Show("dead: distance=", Call("distance_to_object", {dead}));
    body += g.Show("dead: place=", Call("place_meeting", {Int(96), Int(0), dead}));
    body += g.Show("dead: joint=", Joints(dead, Int(kBodyB))[0].second);
    body += g.Show("live: exists=", Call("instance_exists", {live}));
    body += g.Show("live: distance=", Call("distance_to_object", {live}));
    body += g.Show("live: place=", Call("place_meeting", {Int(32), Int(64), live}));
    body += g.Show("live: weld=", Joints(Int(-1), live)[7].second);
    body += g.Show("self: distance joint=", Joints(Int(-1), Int(kBodyB))[0].second);
    return text + Int(kBodyA) + "conv.v.i\npushenv wend\nwtop:\n" + body + "wend:\npopenv wtop\n";
}

// Two physics bodies (circles of radius 8 at a one-pixel sprite, A at (0, 0), B at (32, 0)) and an
// instance of obj_caller (at (64, 0)) in a room with a physics world. The caller's create event calls
// scr_with as a method of a plain object; the room's creation code calls scr_joints on the global
// object; the caller's step event ends the game.
gamedata::GameData OtherKindGame() {
    OtherGame g;
    g.game = e2e::NamedGame("e2eother", "Other that is no instance");
    g.game.header.infoFlags = kOtherKindScriptObjects;
    gamedata::Sprite sprite;
    sprite.name = "spr_dot";
    sprite.width = sprite.height = 1;
    sprite.frames.push_back(gamedata::Image{1, 1, std::vector<uint8_t>{255, 255, 255, 255}});
    sprite.masks = gamedata::MasksFromAlpha(sprite);
    g.game.sprites.push_back(sprite);
    const int32_t joints = g.Code("gml_Script_scr_joints", JointsOfOther(g));
    const int32_t with = g.Code("gml_Script_scr_with", MethodWithInstance(g));
    g.game.scripts.push_back(gamedata::Script{"scr_joints", static_cast<uint32_t>(joints)});
    g.game.scripts.push_back(gamedata::Script{"scr_with", static_cast<uint32_t>(with)});
    const std::string create = g.Show("in ", g.PushText("method")) + "call @@NewObject@@ 0\npop.v.v global 2\n" +
                               "push.i " + std::to_string(FUNCTION_ID_SCRIPT_BASE + 1) +
                               "\nconv.i.v\ncall @@script_ref@@ 1\npop.v.v global 3\n" +
                               "push.v global 2\npush.v global 3\ncallv 0\npopz.v\n";
    const int32_t createCode = g.Code("gml_Object_obj_caller_Create_0", create);
    const int32_t stepCode =
        g.Code("gml_Object_obj_caller_Step_0", g.Show("step", g.PushText("")) + "call game_end 0\npopz.v\n");
    const int32_t roomCode = g.Code("gml_Room_rm_other_Create",
                                    g.Show("in ", g.PushText("room creation code")) + "call scr_joints 0\npopz.v\n");
    g.game.bytecode.variables = {{"dead", -5, 0, {}}, {"live", -5, 1, {}}, {"obj", -5, 2, {}}, {"fn", -5, 3, {}}};
    g.game.bytecode.globalCount = 4;
    gamedata::Object caller;
    caller.name = "obj_caller";
    caller.events[0].push_back({0, createCode});
    caller.events[3].push_back({0, stepCode});
    gamedata::Object body;
    body.name = "obj_body";
    body.sprite = 0;
    body.usesPhysics = true;
    body.collisionShape = 0;
    body.points = {{0, 0}, {8, 0}};
    gamedata::Object mark;
    mark.name = "obj_mark";
    mark.sprite = 0;
    g.game.objects = {caller, body, mark};
    gamedata::Room room;
    room.name = "rm_other";
    room.speed = 60;
    room.physics = true;
    room.instances = {{0, 0, 1, kBodyA, -1}, {32, 0, 1, kBodyB, -1}, {64, 0, 0, 100003, -1}};
    g.game.rooms.push_back(room);
    g.game.rooms[0]->creationCode = roomCode;
    g.game.header.lastInstanceId = 100003;
    return g.Finish();
}

struct OtherRun : e2e::PlayedGame {
    std::vector<std::string> lines;  // the game's own messages (the reports are there too, left out here)
};

OtherRun Play(const gamedata::GameData& game) {
    OtherRun played{e2e::PlayGame(game), {}};
    for (const std::string& line : e2e::Lines(played.messages))
        if (line.find('=') != std::string::npos || line.rfind("in ", 0) == 0 || line == "step")
            played.lines.push_back(line);
    return played;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Other is no instance in the method and the creation code, and inside the with-statement: every
// joint builder given it answers -1 and reports it not found, distance_to_object(other) is the far
// distance, and other neither exists nor counts. A value of a destroyed instance names that id,
// which is found not live; a value of a live body names that body, which the builders join.
TEST(OtherKindE2E, OtherAndInstanceValuesAreJudgedByTheirKindInScriptObjectMode) {
    const OtherRun p = Play(OtherKindGame());
    EXPECT_EQ(p.run.status, 0) << p.all;
    EXPECT_EQ(p.all.find("AddressSanitizer"), std::string::npos) << p.all;
    EXPECT_EQ(p.all.find("runtime error:"), std::string::npos) << p.all;
    std::vector<std::string> joints;
    for (const auto& [name, call] : Joints("", "")) joints.push_back(name + "=-1");
    joints.push_back("second other=-1");
    std::vector<std::string> expected{"in method"};
    expected.insert(expected.end(), joints.begin(), joints.end());
    const std::vector<std::string> inWith{
        "other: distance=1000000", "other: exists=0",  "other: number=0", "other: joint=-1",
        "dead: exists=0",          "dead: number=0",   "dead: distance=1000000",
        "dead: place=0",           "dead: joint=-1",   "live: exists=1",
        "live: distance=71.55",    "live: place=1",    "live: weld=1",    "self: distance joint=2"};
    expected.insert(expected.end(), inWith.begin(), inWith.end());
    expected.push_back("in room creation code");
    expected.insert(expected.end(), joints.begin(), joints.end());
    expected.push_back("step");
    EXPECT_EQ(p.lines, expected) << p.all;
    // Each builder that met other said so: ten from the method, one in the with-statement, ten from
    // the creation code; the value of the destroyed instance names its id.
    EXPECT_EQ(Count(p.messages, "Unable to find instance: -2\n"), 21u) << p.all;
    EXPECT_EQ(Count(p.messages, "Unable to find instance: 100004\n"), 1u) << p.all;
}

}  // namespace
