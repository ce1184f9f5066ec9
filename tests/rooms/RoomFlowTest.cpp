// Moving between rooms: the order of create events, creation codes and room
// events; persistent instances carried without a second create; kept
// persistent rooms; the run commands that request changes; headless runs.
#include <cstdlib>
#include <cstring>

#include "RoomsFixture.h"
#include "world/Event_Dispatch.h"
#include "world/Function_Instance.h"
#include "world/Object_Class.h"
#include "world/Run_Commands.h"
#include "world/World_Seams.h"

namespace rooms {
namespace {

using Log = std::vector<std::string>;

TEST_F(RoomsTest, GameStartRoomChangesAndReturnRunEventsInOrder) {
    Load(TwoRoomGame());
    Game_Start();
    EXPECT_EQ(g_Log, (Log{"P create", "P creation code", "N create", "N creation code", "P game start", "room 0 code",
                          "P room start 0", "N room start 0"}));
    ASSERT_NE(g_RunRoom, nullptr);
    EXPECT_EQ(g_RunRoom->active.count, 2);

    CInstance* p = Instance_Lookup(100001);
    ASSERT_NE(p, nullptr);
    p->x = 77.0f;  // state the carried copy must keep
    g_Log.clear();
    SwitchRoom(1);
    EXPECT_EQ(g_Log, (Log{"P room end 0", "room 1 code", "P room start 1"}));
    EXPECT_EQ(g_RunRoomIndex, 1);
    EXPECT_EQ(g_RunRoom->active.count, 1);
    EXPECT_EQ(g_RunRoom->tileCount, 1);
    ASSERT_NE(Instance_Lookup(100001), nullptr);
    EXPECT_EQ(Instance_Lookup(100001)->x, 77.0f);
    EXPECT_EQ(Instance_Lookup(100002), nullptr);  // the non-persistent room was destroyed
    EXPECT_EQ(RunRoom_Get(0), nullptr);

    g_Log.clear();
    SwitchRoom(0);
    // Room 0 is not persistent: its instances and codes run again, but the
    // carried instance takes the place of its definition without a create.
    EXPECT_EQ(g_Log, (Log{"P room end 1", "N create", "N creation code", "room 0 code", "P room start 0",
                          "N room start 0"}));
    EXPECT_EQ(g_RunRoom->active.count, 2);
    EXPECT_EQ(Instance_Lookup(100001)->x, 77.0f);

    g_Log.clear();
    Game_End();
    EXPECT_EQ(g_Log, (Log{"P room end 0", "P game end"}));
    EXPECT_EQ(g_RunRoom, nullptr);
    EXPECT_EQ(RunRoom_Count(), 0);
}

TEST_F(RoomsTest, PersistentRoomIsKeptAndReenteredWithoutCreatesOrCode) {
    gamedata::GameData game = TwoRoomGame();
    game.rooms[0]->persistent = true;
    Load(game);
    Game_Start();
    CInstance* n = Instance_Lookup(100002);
    ASSERT_NE(n, nullptr);
    n->y = 5.0f;
    SwitchRoom(1);
    EXPECT_NE(RunRoom_Get(0), nullptr);
    EXPECT_EQ(Instance_Lookup(100002), nullptr);  // kept, but out of the id table while away
    g_Log.clear();
    SwitchRoom(0);
    EXPECT_EQ(g_Log, (Log{"P room end 1", "P room start 0", "N room start 0"}));
    ASSERT_EQ(Instance_Lookup(100002), n);
    EXPECT_EQ(n->y, 5.0f);
}

// Changes asked for as a kept room ends (an object change, a deactivation) are applied before it is
// kept: entering it again lists each instance once, and an instance destroyed after leaves no node.
// Its deactivated instances are out of the id table while it is away, as its other instances are.
TEST_F(RoomsTest, ChangesAskedForAsAKeptRoomEndsLeaveEachInstanceListedOnce) {
    gamedata::GameData game = TwoRoomGame();
    game.rooms[0]->persistent = true;
    gamedata::Object m;
    m.name = "obj_m";
    game.objects.push_back(m);
    game.rooms[0]->instances.push_back({50, 60, 2, 100003, -1});
    game.header.lastInstanceId = 100003;
    Load(game);
    Game_Start();
    CObjectType* n = Object_Lookup(1);
    CObjectType* mType = Object_Lookup(2);
    CInstance* changed = Instance_Lookup(100002);
    CInstance* resting = Instance_Lookup(100003);
    ASSERT_NE(changed, nullptr);
    ASSERT_NE(resting, nullptr);
    Command_ChangeInstance(changed, 2, false);
    Instance_Deactivate(resting);
    SwitchRoom(1);
    UpdateActiveLists();  // the next room's first step applies what is pending
    // Out of the id table while away, as the kept room's other instances: the next room may hold an
    // instance of the same id.
    EXPECT_EQ(Instance_Lookup(100003), nullptr);
    EXPECT_EQ(n->instances.count, 0);
    EXPECT_EQ(mType->instances.count, 0);
    SwitchRoom(0);
    ASSERT_EQ(Instance_Lookup(100002), changed);
    EXPECT_EQ(n->instances.count, 0);
    EXPECT_EQ(mType->instances.count, 1);
    EXPECT_TRUE(resting->deactivated);
    EXPECT_EQ(g_RunRoom->deactivated.count, 1);
    EXPECT_EQ(Instance_Lookup(100003), resting);
    Command_DestroyInstance(changed);
    g_RunRoom->RemoveDeleted();
    EXPECT_EQ(mType->instances.count, 0);
    EXPECT_EQ(mType->instances.first, nullptr);
}

// An object type deleted while a room holding its instances is kept for later: the type is freed at the
// next step's safe point, long before the room is entered again or freed at the game's end. Its
// instances there (active and deactivated) name no type from then on, as those of the running room do.
TEST_F(RoomsTest, AnObjectDeletedWhileARoomIsKeptLeavesItsInstancesThereOfNoType) {
    gamedata::GameData game = TwoRoomGame();
    game.rooms[0]->persistent = true;
    game.rooms[0]->instances.push_back({50, 60, 1, 100003, -1});
    game.header.lastInstanceId = 100003;
    Load(game);
    Game_Start();
    CInstance* kept = Instance_Lookup(100002);
    CInstance* resting = Instance_Lookup(100003);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(resting, nullptr);
    ASSERT_EQ(kept->objectIndex, 1);
    Instance_Deactivate(resting);
    SwitchRoom(1);
    UpdateActiveLists();
    ASSERT_TRUE(Object_Delete(1));
    UpdateActiveLists();  // the retired type is freed here
    EXPECT_EQ(kept->object, nullptr);
    EXPECT_EQ(resting->object, nullptr);
    SwitchRoom(0);
    ASSERT_EQ(Instance_Lookup(100002), kept);
    EXPECT_EQ(kept->object, nullptr);
    EXPECT_EQ(resting->object, nullptr);
    SwitchRoom(1);
    RunRoom_Reset(0);  // the game's end frees the kept room and its instances
}

TEST_F(RoomsTest, RoomTableQueriesFollowTheOrderAndNames) {
    Load(TwoRoomGame());
    EXPECT_EQ(Room_Find("rm_second"), 1);
    EXPECT_EQ(Room_Find("RM_SECOND"), -1);
    EXPECT_STREQ(Room_Name(1), "rm_second");
    EXPECT_STREQ(Room_Name(5), "<undefined>");
    EXPECT_EQ(Room_Previous(0), -1);
    EXPECT_EQ(Room_Next(0), 1);
    EXPECT_EQ(Room_Next(1), -1);
    int32_t added = Room_Add();
    EXPECT_EQ(added, 2);
    EXPECT_STREQ(Room_Name(added), "__newroom2");
    EXPECT_EQ(Room_Next(added), -1);
    EXPECT_EQ(Room_Previous(added), -1);
    EXPECT_EQ(Room_Duplicate(0), 3);
    EXPECT_EQ(Room_Data(3)->instanceDefCount, 2);
    EXPECT_EQ(Room_Duplicate(9), -1);
    EXPECT_TRUE(Room_Assign(2, 0));
    EXPECT_STREQ(Room_Name(2), "__newroom2");
    EXPECT_EQ(Room_Data(2)->instanceDefCount, 2);
    EXPECT_EQ(InstanceMap_Count(), 0);  // templates hold definitions, never live instances
}

// Where the ROOM chunk's body starts in a written container; 0 when it has none.
uint32_t RoomChunkBody(const std::vector<uint8_t>& bytes) {
    for (size_t at = 8; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "ROOM", 4) == 0) return static_cast<uint32_t>(at + 8);
        at += 8 + size;
    }
    return 0;
}

TEST_F(RoomsTest, DamagedRoomRecordLeavesAnEmptySlot) {
    gamedata::GameData game = TwoRoomGame();
    Load(game);
    // Point room 1's instance list far past the end of the container.
    const uint32_t roomChunk = RoomChunkBody(bytes);
    ASSERT_NE(roomChunk, 0u);
    uint32_t record;
    std::memcpy(&record, bytes.data() + roomChunk + 8, 4);
    uint32_t bad = 0xFFFFFFF0u;
    std::memcpy(bytes.data() + record + 48, &bad, 4);
    Room_Free();
    Code_FreeTable();
    Room_Load(bytes.data() + roomChunk, 12, ChunkContext{bytes.data(), uint32_t(bytes.size()), false});
    EXPECT_TRUE(Room_Exists(0));
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_STREQ(Room_Name(1), "<undefined>");
}

// A damaged ROOM chunk whose 2,000 rooms all name one record of 2,000 instances would copy those
// instances once per name (four million from a file of some 80 KB): what the rooms copy stays within
// twice the file, and the rooms past that are damaged, left empty.
TEST_F(RoomsTest, RoomsNamingOneRecordAgainCopyNoMoreThanTheFileHolds) {
    gamedata::GameData game = TwoRoomGame();
    for (int32_t i = 0; i < 2000; ++i) game.rooms[0]->instances.push_back({i, i, 0, 100100 + i, -1});
    Load(game);
    const uint32_t roomChunk = RoomChunkBody(bytes);
    ASSERT_NE(roomChunk, 0u);
    uint32_t record;
    std::memcpy(&record, bytes.data() + roomChunk + 4, 4);
    constexpr uint32_t kRooms = 2000;
    std::vector<uint32_t> chunk{kRooms};
    chunk.insert(chunk.end(), kRooms, record);
    Room_Free();
    Code_FreeTable();
    Room_Load(reinterpret_cast<const uint8_t*>(chunk.data()), uint32_t(chunk.size() * 4),
              ChunkContext{bytes.data(), uint32_t(bytes.size()), false});
    ASSERT_TRUE(Room_Exists(0));
    EXPECT_EQ(Room_Data(0)->instanceDefCount, 2002);
    uint64_t copied = 0;
    for (int32_t i = 0; i < Room_Count(); ++i)
        if (Room_Exists(i)) copied += uint64_t(Room_Data(i)->instanceDefCount) * 36;
    EXPECT_LE(copied, 2 * bytes.size() + 65536);
    EXPECT_FALSE(Room_Exists(int32_t(kRooms) - 1));
}

TEST_F(RoomsTest, RunCommandsSetThePendingRoomOrStopTheRun) {
    Load(TwoRoomGame());
    Game_Start();
    Command_GotoNextRoom();
    EXPECT_EQ(g_PendingRoom, 1);
    Command_GotoPreviousRoom();  // from room 0, the first
    EXPECT_EQ(g_PendingRoom, -400);
    g_PendingRoom = -1;
    Command_GotoRoom(7);
    EXPECT_EQ(g_PendingRoom, -400);
    Command_EndGame();
    EXPECT_EQ(g_PendingRoom, -100);
    Command_RestartGame();
    EXPECT_EQ(g_PendingRoom, -200);
    g_PendingRoom = -1;
    SwitchRoom(1);
    Command_GotoNextRoom();  // from the last room
    EXPECT_EQ(g_PendingRoom, -400);
    g_PendingRoom = -1;
    Command_RestartRoom();
    EXPECT_EQ(g_PendingRoom, 1);
    g_PendingRoom = -1;

    // Creating and destroying through the commands.
    g_Log.clear();
    EXPECT_EQ(Command_CreateInstance(9, 0, 0), nullptr);
    CInstance* made = Command_CreateInstance(1, 4, 4);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->id, 100003);
    EXPECT_EQ(g_Log, (Log{"N create"}));
    Command_DestroyInstance(made);
    Command_DestroyInstance(made);
    EXPECT_TRUE(made->markedDeleted);
    g_RunRoom->RemoveDeleted();
    EXPECT_EQ(Instance_Lookup(100003), nullptr);
}

TEST_F(RoomsTest, HeadlessEndsAfterTheFirstRoomsCreationCode) {
    Load(TwoRoomGame());
    g_WorldSeam.runExit.Set([](int code) {
        std::string seen;
        for (const std::string& line : g_Log) seen += line + ";";
        // Leave through the test's own channel: the log so far decides the status.
        std::_Exit(seen == "P create;P creation code;N create;N creation code;P game start;room 0 code;" ? 40 + code
                                                                                                      : 1);
    });
    g_Headless = true;
    EXPECT_EXIT(Game_Start(), testing::ExitedWithCode(40), "");
    g_Headless = false;
    g_WorldSeam.runExit.Reset();
}

}  // namespace
}  // namespace rooms
