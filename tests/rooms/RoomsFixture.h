// A small two-room game loaded from a container written with the container
// writer, whose compiled handlers append what ran to a log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Code_CompiledFlag.h"
#include "core/Code_Unit.h"
#include "core/Code_Variable.h"
#include "gamedata/writer/ContainerWriter.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Timeline_Main.h"
#include "core/Game_Header.h"
#include "app/Game_Load.h"
#include "app/Run_Game.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "world/Run_Room.h"
#include "support/WrittenGame.h"

namespace rooms {

// One log for the whole test program, since the handlers are plain functions with no fixture to
// write to. Tests clear it between steps to compare only what the last step ran.
inline std::vector<std::string> g_Log;

// Read when the handler runs, so a room end event logs the room being left and a room start event
// the one entered.
inline std::string Where() { return std::to_string(g_RunRoomIndex); }

// Code ids of the handlers.
enum Code {
    // Each value is the handler's position in kTable, so the two must keep the same order.
    // kCodeCount stays last because it sizes the table.
    kPCreate, kNCreate, kPGameStart, kPRoomStart, kPRoomEnd, kPCode, kRoom0Code, kRoom1Code, kNCode, kNRoomStart,
    kPGameEnd, kCodeCount
};

inline void PCreate(CInstance*, CInstance*) { g_Log.push_back("P create"); }
inline void NCreate(CInstance*, CInstance*) { g_Log.push_back("N create"); }
inline void PGameStart(CInstance*, CInstance*) { g_Log.push_back("P game start"); }
inline void PRoomStart(CInstance*, CInstance*) { g_Log.push_back("P room start " + Where()); }
inline void PRoomEnd(CInstance*, CInstance*) { g_Log.push_back("P room end " + Where()); }
inline void PCode(CInstance*, CInstance*) { g_Log.push_back("P creation code"); }
inline void Room0Code(CInstance*, CInstance*) { g_Log.push_back("room 0 code"); }
inline void Room1Code(CInstance*, CInstance*) { g_Log.push_back("room 1 code"); }
inline void NCode(CInstance*, CInstance*) { g_Log.push_back("N creation code"); }
inline void NRoomStart(CInstance*, CInstance*) { g_Log.push_back("N room start " + Where()); }
inline void PGameEnd(CInstance*, CInstance*) { g_Log.push_back("P game end"); }

// An entry out of step with the enum would run another handler's code for an event, and the logs
// would name the wrong one.
inline const ScriptTable kTable[kCodeCount] = {
    {"p_create", PCreate},     {"n_create", NCreate},       {"p_game_start", PGameStart}, {"p_room_start", PRoomStart},
    {"p_room_end", PRoomEnd},  {"p_code", PCode},           {"room0_code", Room0Code},   {"room1_code", Room1Code},
    {"n_code", NCode},         {"n_room_start", NRoomStart}, {"p_game_end", PGameEnd},
};

// Object 0 (persistent) and object 1; room 0 holds one of each (ids 100001
// and 100002, each with creation code), room 1 none; both rooms have
// creation code.
inline gamedata::GameData TwoRoomGame() {
    gamedata::GameData game;
    game.header.gameName = "rooms";
    game.header.roomOrder = {0, 1};
    // The highest id placed below. The next instance created at run time gets 100003, which tests
    // rely on.
    game.header.lastInstanceId = 100002;
    gamedata::Object p;
    p.name = "obj_p";
    p.persistent = true;
    p.events[0].push_back({0, kPCreate});
    // Under event 7 the handlers tell the numbers apart: 2 is game start, 3 game end, 4 room start
    // and 5 room end.
    p.events[7].push_back({2, kPGameStart});
    p.events[7].push_back({3, kPGameEnd});
    p.events[7].push_back({4, kPRoomStart});
    p.events[7].push_back({5, kPRoomEnd});
    gamedata::Object n;
    n.name = "obj_n";
    n.depth = 10;
    n.events[0].push_back({0, kNCreate});
    // This object has no room end handler, so leaving room 0 logs a line for obj_p alone.
    n.events[7].push_back({4, kNRoomStart});
    game.objects = {p, n};
    gamedata::Room r0;
    r0.name = "rm_first";
    r0.speed = 30;
    r0.creationCode = kRoom0Code;
    // The values are x, y, object index, instance id and creation code.
    r0.instances.push_back({10, 20, 0, 100001, kPCode});
    r0.instances.push_back({30, 40, 1, 100002, kNCode});
    gamedata::Room r1;
    r1.name = "rm_second";
    // With no instances of its own, this room shows clearly what was carried in: one active
    // instance after the change is the persistent one.
    r1.creationCode = kRoom1Code;
    // A single default tile, enough for a test to see that the running room received this room's
    // tiles.
    r1.tiles.push_back({});
    game.rooms = {r0, r1};
    return game;
}

class RoomsTest : public written_game::WrittenGameTest {
protected:
    // The table goes in with the data because the code ids in the game are indexes into it.
    void Load(const gamedata::GameData& game) { LoadWritten(game, kTable, kCodeCount); }
    void SetUp() override {
        // The log and the headless flag are globals that outlive a test, so each test starts by
        // resetting them.
        g_Log.clear();
        g_Headless = false;
    }
};

}  // namespace rooms
