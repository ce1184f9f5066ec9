// A small game read from a writer-made container through the real chunk
// readers: sprites, objects, paths, scripts, a timeline and two rooms, the
// first with views and backgrounds. The tests of the built-in variables and
// of the look-up by name run over it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/ConsoleCapture.h"
#include "asset/Background_Main.h"
#include "asset/Path_Main.h"
#include "asset/Script_Main.h"
#include "asset/Sprite_Main.h"
#include "core/Code_CompiledFlag.h"
#include "core/Code_Unit.h"
#include "core/Code_Variable.h"
#include "data/File_Area.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/SampleGame.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Timeline_Main.h"
#include "world/Variable_BuiltIn.h"
#include "services/Services_Variables.h"
#include "core/Game_Header.h"
#include "app/Game_Load.h"
#include "app/Run_Game.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "world/Run_Room.h"
#include "support/WrittenGame.h"
#include "world/World_Seams.h"
#include "world/Variable_Access.h"

namespace vargame {

inline void NoCode(CInstance*, CInstance*) {}
// What the "no more lives" and "no more health" handlers saw: one entry per
// instance and event.
inline std::vector<std::string> g_Ran;
inline void NoMoreLives(CInstance* self, CInstance*) { g_Ran.push_back("lives " + std::to_string(self->id)); }
inline void NoMoreHealth(CInstance* self, CInstance*) { g_Ran.push_back("health " + std::to_string(self->id)); }
// What scr_move does when it runs (nothing unless a test says).
inline std::function<void()> g_ScriptBody;
inline void ScriptBody(CInstance*, CInstance*) {
    if (g_ScriptBody) g_ScriptBody();
}
inline const ScriptTable kTable[] = {
    {"scr_move", ScriptBody}, {"scr_other", NoCode}, {"no_more_lives", NoMoreLives}, {"no_more_health", NoMoreHealth}};
constexpr int32_t kCodeCount = 4;

// Sprites: 0 spr_ball (32 x 16, origin 16, 8), 1 "both" (also an object's
// name). Objects: 0 obj_ball (sprite 0, handlers for "no more lives" and "no
// more health"), 1 "both". Room 0 "rm_level" holds
// two balls (ids 100001 at depth 0, 100002 at depth 5), views 0 and 3 set and
// background 2 showing background 0 "bg_sky" (48 x 24); room 1 "rm_next" is
// empty.
inline gamedata::GameData SmallGame() {
    gamedata::GameData game;
    game.header.gameName = "vargame";
    game.header.roomOrder = {0, 1};
    game.header.lastInstanceId = 100002;
    gamedata::Sprite ball;
    ball.name = "spr_ball";
    ball.width = 32;
    ball.height = 16;
    ball.originX = 16;
    ball.originY = 8;
    ball.bboxRight = 31;
    ball.bboxBottom = 15;
    gamedata::Sprite both = ball;
    both.name = "both";
    game.sprites = {ball, both};
    gamedata::Background sky;
    sky.name = "bg_sky";
    sky.image = gamedata::MakeTestImage(48, 24, 0xFF8040FFu);
    game.backgrounds = {sky};
    gamedata::Object o0;
    o0.name = "obj_ball";
    o0.sprite = 0;
    o0.events[7].push_back({6, 2});  // other: no more lives
    o0.events[7].push_back({9, 3});  // other: no more health
    gamedata::Object o1;
    o1.name = "both";
    o1.depth = 5;
    game.objects = {o0, o1};
    gamedata::Path path;
    path.name = "pth_loop";
    path.points = {{0, 0, 100}, {10, 0, 100}};
    game.paths = {path};
    game.scripts = {gamedata::Script{"scr_move", 0}, gamedata::Script{"scr_other", 1}};
    gamedata::Timeline timeline;
    timeline.name = "tl_intro";
    game.timelines = {timeline};
    gamedata::Room level;
    level.name = "rm_level";
    level.caption = "Level";
    level.width = 800;
    level.height = 600;
    level.speed = 30;
    level.colour = 0x00FF00;
    level.flags = 1;  // views enabled
    level.views[0].visible = true;
    level.views[0].viewX = 40;
    level.views[0].viewWidth = 320;
    level.views[3].viewX = 7;
    level.views[3].portWidth = 200;
    level.backgrounds[2].visible = true;
    level.backgrounds[2].x = 12;
    level.backgrounds[2].index = 0;
    level.instances.push_back({10, 20, 0, 100001, -1});
    level.instances.push_back({30, 40, 1, 100002, -1});
    gamedata::Room next;
    next.name = "rm_next";
    game.rooms = {level, next};
    return game;
}

inline bool ReadBackgrounds(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    return Background_Load(body, size, ChunkContext{context.base, context.size, false});
}

inline bool ReadSprites(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    return Sprite_Load(body, size, ChunkContext{context.base, context.size, false});
}

class GameTest : public written_game::WrittenGameTest {
protected:
    void Load(const gamedata::GameData& game) {
        LoadWritten(game, kTable, kCodeCount,
                    {{"SPRT", ReadSprites}, {"BGND", ReadBackgrounds}, {"PATH", Path_Load}, {"SCPT", Script_Load}});
    }
    // Loads the small game and enters its first room.
    void Start() {
        Load(SmallGame());
        Game_Start();
        ASSERT_NE(g_RunRoom, nullptr);
    }
    void SetUp() override {
        g_Headless = false;
        g_Ran.clear();
        g_ScriptBody = nullptr;
    }
};

// The built-in variable table filled as at start-up (with the services'
// rows), the run-state defaults, the consoles captured, and access to a row
// by name through the table's get and set operations.
class VariableTest : public GameTest {
protected:
    ConsoleCapture consoles;

    void SetUp() override {
        GameTest::SetUp();
        Run_InitGlobals();
        BuiltInVariables_Init();
        Services_AddVariables();
        VariableFlags_Init();
        consoles.Start();
    }
    void TearDown() override {
        consoles.Stop();
        DeleteTempDirectory();  // made when a test reads temp_directory
        BuiltinVariable_Clear();
        GameTest::TearDown();
        Run_FreeGlobals();
        Run_InitGlobals();
    }
    std::string Errors() const { return consoles.Errors(); }
    std::string DebugLog() const { return consoles.DebugLog(); }

    static int32_t Id(const char* name) {
        const int32_t id = BuiltinVariable_Find(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }
    // The value a row reads (kind and payload), released by the caller.
    static TypedValue Read(const char* name, CInstance* self = nullptr, int32_t index = ARRAY_INDEX_NO_INDEX) {
        TypedValue v = TypedValue_FromReal(-12345.0);
        EXPECT_TRUE(Variable_GetById(self, Id(name), index, &v)) << name;
        return v;
    }
    static double Get(const char* name, CInstance* self = nullptr, int32_t index = ARRAY_INDEX_NO_INDEX) {
        TypedValue v = Read(name, self, index);
        const double d = v.Kind() == VALUE_REAL ? v.real : -99999.0;
        EXPECT_EQ(v.Kind(), VALUE_REAL) << name;
        TypedValue_Free(v);
        return d;
    }
    static std::string GetText(const char* name, CInstance* self = nullptr) {
        TypedValue v = Read(name, self);
        EXPECT_EQ(v.Kind(), VALUE_STRING) << name;
        const char* text = TypedValue_StringText(v);
        std::string s = text != nullptr ? text : "";
        TypedValue_Free(v);
        return s;
    }
    static bool Set(const char* name, double d, CInstance* self = nullptr, int32_t index = ARRAY_INDEX_NO_INDEX) {
        TypedValue v = TypedValue_FromReal(d);
        return Variable_SetById(self, Id(name), index, &v);
    }
    static bool SetText(const char* name, const char* text, CInstance* self = nullptr) {
        TypedValue v = TypedValue_Undefined();
        TypedValue_SetString(v, text);
        const bool ok = Variable_SetById(self, Id(name), ARRAY_INDEX_NO_INDEX, &v);
        TypedValue_Free(v);
        return ok;
    }
};

// A started game with its first instance (the ball, id 100001) at hand.
class RunningGameTest : public VariableTest {
protected:
    CInstance* ball = nullptr;
    void SetUp() override {
        VariableTest::SetUp();
        Start();
        ball = Instance_Lookup(100001);
        ASSERT_NE(ball, nullptr);
    }
};

}  // namespace vargame
