// The frame profiler on a game of bytecode played by `runner`: every stage the
// game runs opens its section, every script and event code it runs and every
// built-in it calls has its row, named as the game names them. A mover steps
// through a block (precise masks, a collision event) calling a script that
// calls another, which calls a built-in; the block is drawn scaled, the mover
// as it is. Read back from the "-profiledump" file and from the remote
// debugger's profile view (tools/debugger-client.py --profile).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "TestPython.h"
#include "gamedata/writer/SampleGame.h"
#include "world/Variable_BuiltIn.h"

namespace profiler_sections_e2e {
namespace {

constexpr int kSteps = 20;

gamedata::Sprite BoxSprite() {
    gamedata::Sprite s;
    s.name = "spr_box";
    s.width = s.height = 16;
    s.bboxRight = s.bboxBottom = 15;
    s.bboxMode = 1;
    s.precise = true;
    s.originX = s.originY = 8;
    s.frames.push_back(gamedata::MakeTestImage(16, 16, 0xFF2020FFu));
    s.masks.push_back(std::vector<uint8_t>(16 * 16, 1));
    return s;
}

gamedata::GameData SectionsGame(int steps = kSteps) {
    if (BuiltinVariable_Find("x") < 0) BuiltInVariables_Init();  // the assembler names x by its index
    gamedata::GameData game = e2e::NamedGame("e2eprofile", "Profiler sections");
    std::map<std::string, gamedata::Function> functions;
    const auto add = [&](const std::string& name, const std::string& text) {
        const auto index = static_cast<uint32_t>(game.bytecode.code.size());
        game.bytecode.code.push_back(e2e::BytecodeEntry(name.c_str(), text, index, functions));
        return index;
    };
    // scr_distance(): point_distance(1, 2, 3, 4); scr_outer(): scr_distance() twice, then exit.
    const uint32_t distance = add("gml_Script_scr_distance",
                                  e2e::Call("point_distance", {e2e::Num(1), e2e::Num(2), e2e::Num(3), e2e::Num(4)}) +
                                      "ret.v\n");
    const uint32_t outer =
        add("gml_Script_scr_outer", "call scr_distance 0\npopz.v\ncall scr_distance 0\npopz.v\nexit\n");
    game.scripts.push_back(gamedata::Script{"scr_distance", distance});
    game.scripts.push_back(gamedata::Script{"scr_outer", outer});
    // The mover's step: x += 1; scr_outer(); the game ends after `steps` steps.
    const std::string step = "push.v self b:x\n" + e2e::Num(1) + "add.v.v\npop.v.v self b:x\n" +
                             "call scr_outer 0\npopz.v\n" + "push.v self b:x\n" + e2e::Num(100 + steps) +
                             "set.v.v ge\nbf running\ncall game_end 0\npopz.v\nrunning:\npushi 0\nconv.i.v\nret.v\n";
    const uint32_t stepCode = add("gml_Object_obj_mover_Step_0", step);
    const uint32_t meet = add("gml_Object_obj_mover_Collision_obj_block", "pushi 0\nconv.i.v\nret.v\n");
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    game.sprites.push_back(BoxSprite());
    gamedata::Object mover;
    mover.name = "obj_mover";
    mover.sprite = 0;
    mover.events[3].push_back({0, int32_t(stepCode)});
    mover.events[4].push_back({1, int32_t(meet)});
    gamedata::Object block;
    block.name = "obj_block";
    block.sprite = 0;
    game.objects = {mover, block};
    gamedata::Room room;
    room.name = "rm_profile";
    room.speed = 60;
    room.instances.push_back({100, 100, 0, 100001, -1});
    gamedata::RoomInstance scaled{104, 100, 1, 100002, -1};
    scaled.scaleX = scaled.scaleY = 2.0f;  // drawn with its transformation
    room.instances.push_back(scaled);
    game.rooms.push_back(room);
    game.header.lastInstanceId = 100002;
    return game;
}

// The runner sections this game runs: every stage of a step and a frame, the collision work of the
// mover meeting the block, both ways of drawing a sprite.
const char* const kSections[] = {
    "[DoAStep]",           "[RoomSpeedSync]",         "[Start_Frame]",          "[End_Frame]",
    "[GraphicsFlush]",     "[DrawRoom]",              "[DrawTheRoom]",          "[SpriteDraw]",
    "[SpriteDrawSimple]",  "[HandleStep]",            "[HandleAlarm]",          "[HandleMouse]",
    "[HandleOther]",       "[HandleCollision]",       "[Collision_Instance]",   "[Compute_BoundingBox]",
    "[PreciseCollision]",  "[HandleInstanceMovement]", "[UpdateActiveLists]",   "[ParticleSystem_UpdateAll]",
    "[SoundTick]",
};

// The game written to the folder and played by `runner` with these options.
e2e::Run Play(const e2e::TempFolder& folder, int steps, const std::string& options) {
    if (!e2e::Write(folder.File("p.win"), gamedata::WriteContainer(SectionsGame(steps)))) return e2e::Run{};
    return e2e::Execute("runner", "-noaudio -game \"" + folder.File("p.win") + "\" " + options, folder.File("log.txt"),
                        "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
}

struct Row {
    double msPerFrame = 0, msPerCall = 0, callsPerFrame = 0;
};

// The dump's rows by name (the name is the line's first 50 characters, trimmed).
std::map<std::string, Row> DumpRows(const std::string& text, int* frames) {
    std::map<std::string, Row> rows;
    const std::vector<std::string> lines = e2e::Lines(text);
    if (lines.size() < 8) return rows;
    *frames = std::stoi(lines[2].substr(31));
    for (size_t i = 8; i < lines.size(); ++i) {
        if (lines[i].size() < 51) continue;
        std::string name = lines[i].substr(0, 50);
        name.erase(name.find_last_not_of(' ') + 1);
        Row row;
        if (std::sscanf(lines[i].c_str() + 51, "%lf %lf %lf", &row.msPerFrame, &row.msPerCall, &row.callsPerFrame) == 3)
            rows[name] = row;
    }
    return rows;
}

TEST(ProfilerSectionsE2E, TheDumpHoldsEverySectionTheGameRanItsScriptsEventCodeAndBuiltIns) {
    e2e::TempFolder folder;
    const std::string dump = folder.File("prof.txt");
    const e2e::Run run = Play(folder, kSteps, "-profiledump \"" + dump + "\" 0");
    ASSERT_EQ(run.status, 0) << run.out << run.log;
    const std::string text = e2e::ReadFile(dump);
    int frames = 0;
    const std::map<std::string, Row> rows = DumpRows(text, &frames);
    ASSERT_GE(frames, kSteps) << text;
    for (const char* section : kSections) EXPECT_TRUE(rows.count(section)) << section << "\n" << text;
    EXPECT_FALSE(rows.count("<?>")) << text;
    // One step a frame. Each runs the step event once, which runs scr_outer once, which runs
    // scr_distance twice, each calling point_distance once. The last step's event ends the game, so
    // that step stops after its normal step pass: it runs two of the three step passes, and no
    // collision pass (the mover meets the block in every other step).
    const auto calls = [&](const char* name) {
        return rows.count(name) ? static_cast<long>(rows.at(name).callsPerFrame * frames + 0.5) : -1L;
    };
    EXPECT_EQ(calls("[DoAStep]"), frames) << text;
    EXPECT_EQ(calls("[HandleStep]"), 3 * frames - 1) << text;
    EXPECT_EQ(calls("[HandleAlarm]"), frames) << text;
    EXPECT_EQ(calls("[HandleCollision]"), frames - 1) << text;
    EXPECT_EQ(calls("gml_Object_obj_mover_Step_0"), frames) << text;
    EXPECT_EQ(calls("gml_Script_scr_outer"), frames) << text;
    EXPECT_EQ(calls("gml_Script_scr_distance"), 2 * frames) << text;
    EXPECT_EQ(calls("point_distance"), 2 * frames) << text;
    EXPECT_EQ(calls("gml_Object_obj_mover_Collision_obj_block"), frames - 1) << text;
    EXPECT_EQ(calls("game_end"), 1) << text;
}

// The debugger's profile view of the same game, gathered over at least 60 frames of a longer run from
// the game state replies (the profile starts afresh after each): the rows the dump has, named alike
// (all but game_end, called in the last step only), and the nesting the dump merges away.
TEST(ProfilerSectionsE2E, TheDebuggersProfileViewShowsTheSameRowsAndTheirNesting) {
    e2e::TempFolder folder;
    const std::string dump = folder.File("prof.txt");
    const e2e::Run dumped = Play(folder, kSteps, "-profiledump \"" + dump + "\" 0");
    ASSERT_EQ(dumped.status, 0) << dumped.out << dumped.log;
    int frames = 0;
    const std::map<std::string, Row> dumpRows = DumpRows(e2e::ReadFile(dump), &frames);

    const int port = e2e::UnusedLoopbackPort();
    const std::string command = "timeout 60 " + TestPython() + " " + SWAPEM_SOURCE_DIR + "/tools/debugger-client.py " +
                                std::to_string(port) + " --profile 60 --until-closed 2>&1";
    FILE* client = popen(command.c_str(), "r");
    ASSERT_NE(client, nullptr);
    const e2e::Run run = Play(folder, 240, "-debugport " + std::to_string(port) + " -debugwait");
    std::string said;
    char line[1024];
    while (fgets(line, sizeof line, client)) said += line;
    const int clientStatus = pclose(client);
    const std::string all = said + "\n--- runner\n" + run.out + run.log;
    ASSERT_EQ(clientStatus, 0) << all;
    ASSERT_EQ(run.status, 0) << all;

    std::set<std::string> viewed;
    std::set<std::string> paths;
    int viewFrames = 0;
    for (const std::string& said_line : e2e::Lines(said)) {
        if (said_line.rfind("profile frames ", 0) == 0) viewFrames = std::stoi(said_line.substr(15));
        if (said_line.rfind("profile path ", 0) == 0) {
            paths.insert(said_line.substr(13, said_line.rfind(':') - 13));
        } else if (said_line.rfind("profile ", 0) == 0 && said_line.size() > 8 + 51 &&
                   said_line.rfind("profile frames ", 0) != 0 && said_line.rfind("profile CALL", 0) != 0) {
            std::string name = said_line.substr(8, 50);
            name.erase(name.find_last_not_of(' ') + 1);
            viewed.insert(name);
        }
    }
    ASSERT_GE(viewFrames, 60) << all;
    std::set<std::string> dumped_names;
    for (const auto& [name, row] : dumpRows)
        if (name != "game_end") dumped_names.insert(name);
    EXPECT_EQ(viewed, dumped_names) << all;
    for (const char* section : kSections) EXPECT_TRUE(viewed.count(section)) << section << "\n" << all;
    // Each built-in and piece of code under what called it, each stage under the step or the frame.
    const char* const nested[] = {
        "[DoAStep] > [HandleStep] > gml_Object_obj_mover_Step_0 > gml_Script_scr_outer > gml_Script_scr_distance > "
        "point_distance",
        "[DoAStep] > [HandleCollision] > [Collision_Instance] > [PreciseCollision]",
        "[DoAStep] > [HandleCollision] > gml_Object_obj_mover_Collision_obj_block",
        "[DoAStep] > [DrawRoom] > [DrawTheRoom] > [SpriteDraw]",
        "[DoAStep] > [DrawRoom] > [DrawTheRoom] > [SpriteDrawSimple]",
        "[DoAStep] > [HandleAlarm]",
        "[RoomSpeedSync]",
        "[End_Frame] > [GraphicsFlush]",
    };
    for (const char* path : nested) EXPECT_TRUE(paths.count(path)) << path << "\n" << all;
}

}  // namespace
}  // namespace profiler_sections_e2e
