// A small game read from a writer-made container through the real chunk
// readers: sprites, objects, paths, scripts, a timeline and two rooms, the
// first with views and backgrounds. The tests of the built-in variables and
// of the look-up by name run over it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asset/Path_Main.h"
#include "asset/Script_Main.h"
#include "asset/Sprite_Main.h"
#include "core/Code_CompiledFlag.h"
#include "core/Code_Unit.h"
#include "gamedata/writer/ContainerWriter.h"
#include "instance/Instance_Base.h"
#include "instance/Instance_Class.h"
#include "instance/Object_Main.h"
#include "instance/Timeline_Main.h"
#include "shell/Game_Header.h"
#include "shell/Game_Load.h"
#include "shell/RunSettings.h"
#include "shell/RunState.h"
#include "shell/Room_Class.h"
#include "shell/Room_Main.h"
#include "shell/Run_Room.h"

namespace vargame {

inline void NoCode(CInstance*, CInstance*) {}
inline const ScriptTable kTable[] = {{"scr_move", NoCode}, {"scr_other", NoCode}};

// Sprites: 0 spr_ball (32 x 16, origin 16, 8), 1 "both" (also an object's
// name). Objects: 0 obj_ball (sprite 0), 1 "both". Room 0 "rm_level" holds
// two balls (ids 100001 at depth 0, 100002 at depth 5), views 0 and 3 and
// background 2 set; room 1 "rm_next" is empty.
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
    gamedata::Object o0;
    o0.name = "obj_ball";
    o0.sprite = 0;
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
    level.instances.push_back({10, 20, 0, 100001, -1});
    level.instances.push_back({30, 40, 1, 100002, -1});
    gamedata::Room next;
    next.name = "rm_next";
    game.rooms = {level, next};
    return game;
}

inline bool ReadSprites(const uint8_t* body, uint32_t size, const uint8_t* base) {
    return Sprite_Load(body, size, base, static_cast<size_t>(g_GameDataSize), false);
}

class GameTest : public testing::Test {
protected:
    std::vector<uint8_t> bytes;

    void Load(const gamedata::GameData& game) {
        bytes = gamedata::WriteContainer(game);
        g_GameDataBase = bytes.data();
        g_GameDataSize = bytes.size();
        g_CodeIsCompiled = true;
        g_ScriptTable = kTable;
        g_ScriptTableCount = 2;
        g_CodeCount = 2;
        Chunk_RegisterReader("ROOM", Room_Load);
        Chunk_RegisterReader("SPRT", ReadSprites);
        Chunk_RegisterReader("PATH", Path_Load);
        Chunk_RegisterReader("SCPT", Script_Load);
        ASSERT_TRUE(ProcessChunks(bytes.data(), bytes.size()));
        ASSERT_EQ(Room_Count(), static_cast<int32_t>(game.rooms.size()));
    }
    // Loads the small game and enters its first room.
    void Start() {
        Load(SmallGame());
        Game_Start();
        ASSERT_NE(g_RunRoom, nullptr);
    }
    void SetUp() override { g_Headless = false; }
    void TearDown() override {
        Run_FreeRooms();
        Run_FreeCarriedInstances();
        Room_Free();
        Chunk_ClearReaders();
        Object_Free();
        TimeLine_Free();
        Sprite_Init();
        Path_FreeAll();
        Script_Init();
        GlobalObject_Free();
        Code_FreeTable();
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        Header_Reset();
        g_PendingRoom = -1;
    }
};

}  // namespace vargame
