// Saved games: a save and a queued load bring back the run state, globals,
// rooms, instances and tiles; saving twice gives the same bytes; a damaged
// or foreign saved game is refused and the running game is left as it was.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "RoomsFixture.h"
#include "core/TypedValue_Convert.h"
#include "data/Buffer_Manager.h"
#include "data/File_Area.h"
#include "data/IBuffer.h"
#include "world/Function_Instance.h"
#include "world/Object_Class.h"
#include "world/Run_SaveGame.h"
#include "support/ConsoleCapture.h"

namespace rooms {
namespace {

class SaveGameTest : public RoomsTest {
protected:
    void StartGame(int32_t globals) {
        g_GlobalVariableCount = globals;
        GlobalObject_Create();
        Load(TwoRoomGame());
        Game_Start();
    }
    void TearDown() override {
        RoomsTest::TearDown();
        g_GlobalVariableCount = 0;
    }
    std::vector<uint8_t> SaveBytes() {
        int32_t index = CreateBuffer(1024, BUFFER_GROW, 1);
        EXPECT_TRUE(SaveGameToBuffer(index));
        IBuffer* buffer = GetBufferFromIndex(index);
        std::vector<uint8_t> bytes(buffer->data, buffer->data + buffer->cursor);
        FreeBuffer(index);
        return bytes;
    }
    // Queues the bytes as a load and runs it as the step would.
    bool LoadBytes(const std::vector<uint8_t>& bytes) {
        int32_t index = CreateBuffer(static_cast<int32_t>(bytes.size()) + 1, BUFFER_GROW, 1);
        IBuffer* buffer = GetBufferFromIndex(index);
        if (!bytes.empty()) std::memcpy(buffer->data, bytes.data(), bytes.size());
        buffer->usedSize = static_cast<int32_t>(bytes.size());
        buffer->cursor = 0;
        EXPECT_TRUE(QueueGameLoad(index));
        bool ok = ExecuteQueuedGameLoad();
        FreeBuffer(index);
        return ok;
    }
};

TEST_F(SaveGameTest, SaveThenLoadRestoresRunStateGlobalsRoomsInstancesAndTiles) {
    StartGame(3);
    SwitchRoom(1);  // room 1 holds a tile and the carried persistent instance
    g_Score = 1234;
    g_Health = 42.5;
    TypedValue_SetString(*g_pGlobal->GetVariableSlot(1), "kept");
    *g_pGlobal->GetVariableSlot(2) = TypedValue_FromReal(7.25);
    CInstance* p = Instance_Lookup(100001);
    ASSERT_NE(p, nullptr);
    p->x = 123.0f;
    p->SetAlarm(3, 9);
    g_RunRoom->views[0].x = 10.75f;
    int32_t tileId = g_RunRoom->tiles[0].id;
    int32_t lastTile = g_LastTileId;
    std::vector<uint8_t> saved = SaveBytes();
    EXPECT_EQ(SaveBytes(), saved);  // saving twice gives the same bytes

    // Change everything, then load.
    g_Score = 0;
    g_Health = 1.0;
    TypedValue_SetString(*g_pGlobal->GetVariableSlot(1), "changed");
    SwitchRoom(0);
    Instance_Lookup(100001)->x = 0.0f;
    ASSERT_TRUE(LoadBytes(saved));

    EXPECT_EQ(g_Score, 1234);
    EXPECT_EQ(g_Health, 42.5);
    EXPECT_EQ(g_RunRoomIndex, 1);
    ASSERT_NE(g_RunRoom, nullptr);
    EXPECT_EQ(g_RunRoom, RunRoom_Get(1));
    EXPECT_EQ(RunRoom_Get(0), nullptr);
    ASSERT_EQ(g_pGlobal->GetVariableSlot(1)->Kind(), VALUE_STRING);
    EXPECT_STREQ(g_pGlobal->GetVariableSlot(1)->str->text, "kept");
    EXPECT_EQ(g_pGlobal->GetVariableSlot(2)->real, 7.25);
    CInstance* back = Instance_Lookup(100001);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->x, 123.0f);
    EXPECT_EQ(back->GetAlarm(3), 9);
    EXPECT_EQ(Instance_Lookup(100002), nullptr);
    EXPECT_EQ(g_RunRoom->active.count, 1);
    EXPECT_EQ(g_RunRoom->views[0].x, 10.0f);  // views are saved as whole numbers
    ASSERT_EQ(g_RunRoom->tileCount, 1);
    EXPECT_EQ(g_RunRoom->tiles[0].id, tileId);
    EXPECT_EQ(g_LastTileId, lastTile);
    EXPECT_EQ(SaveBytes(), saved);  // nothing was lost on the way
}

TEST_F(SaveGameTest, DamagedOrForeignSavesAreRefusedAndChangeNothing) {
    StartGame(2);
    std::vector<uint8_t> saved = SaveBytes();
    g_Score = 55;
    CInstance* n = Instance_Lookup(100002);
    ASSERT_NE(n, nullptr);
    n->x = 99.0f;
    std::vector<uint8_t> before = SaveBytes();

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"truncated in the rooms", std::vector<uint8_t>(saved.begin(), saved.end() - 200)});
    cases.push_back({"input section cut", std::vector<uint8_t>(saved.begin(), saved.end() - 1)});
    std::vector<uint8_t> version = saved;
    version[0] = 0x54;  // 852
    cases.push_back({"wrong version", version});
    // The room count of the room section (after run state and globals) made huge.
    std::vector<uint8_t> count = saved;
    size_t rooms = saved.size() - 8 - 4 * 128 * 11 - 1;
    for (size_t at = 0; at + 12 < saved.size(); ++at) {
        int32_t n0, last, tile;
        std::memcpy(&n0, saved.data() + at, 4);
        std::memcpy(&last, saved.data() + at + 4, 4);
        std::memcpy(&tile, saved.data() + at + 8, 4);
        if (n0 == 2 && last == g_LastInstanceId && tile == g_LastTileId) {
            rooms = at;
            break;
        }
    }
    ASSERT_LT(rooms, saved.size());
    int32_t huge = 0x7FFFFFF0;
    std::memcpy(count.data() + rooms, &huge, 4);
    cases.push_back({"room count past the end", count});
    std::vector<uint8_t> object = saved;
    // The first instance's object index (slot present flag, then the room record before it).
    int32_t bogus = 1000;
    size_t firstInstance = 0;
    for (size_t at = rooms; at + 12 < saved.size(); ++at) {
        int32_t id, deact, obj;
        std::memcpy(&id, saved.data() + at, 4);
        std::memcpy(&deact, saved.data() + at + 4, 4);
        std::memcpy(&obj, saved.data() + at + 8, 4);
        if (id == 100001 && deact == 0 && obj == 0) {
            firstInstance = at;
            break;
        }
    }
    ASSERT_NE(firstInstance, 0u);
    std::memcpy(object.data() + firstInstance + 8, &bogus, 4);
    cases.push_back({"unknown object", object});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadBytes(c.bytes));
        EXPECT_EQ(SaveBytes(), before);
    }
    EXPECT_EQ(g_Score, 55);
    EXPECT_EQ(Instance_Lookup(100002), n);
    EXPECT_TRUE(LoadBytes(saved));  // the untouched save still loads
    EXPECT_EQ(g_Score, 0);
}

// The bytes of a saved game found by fuzzing the loader (made by this
// fixture's game with three globals).
std::vector<uint8_t> Reproducer(const char* name) {
    const std::filesystem::path path = std::filesystem::path(SWAPEM_SOURCE_DIR) / "tests/fuzz/corpus/SaveGame" / name;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    std::vector<uint8_t> bytes;
    if (file == nullptr) return bytes;
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}

// Every instance of the current room is in the instance-id map once, and the map holds nothing else.
void ExpectOneMapEntryPerInstance() {
    int32_t instances = 0;
    if (g_RunRoom != nullptr) {
        for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next, ++instances)
            EXPECT_EQ(Instance_Lookup(i->id), i) << i->id;
        for (CInstance* i = g_RunRoom->deactivated.first; i != nullptr; i = i->next, ++instances)
            EXPECT_EQ(Instance_Lookup(i->id), i) << i->id;
    }
    EXPECT_EQ(InstanceMap_Count(), instances);
}

TEST_F(SaveGameTest, LoadingTheSameSaveTwiceKeepsOneMapEntryPerInstance) {
    StartGame(3);
    const std::vector<uint8_t> saved = SaveBytes();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(LoadBytes(saved));
        ExpectOneMapEntryPerInstance();
    }
    // The reproducer holds an instance with id -1, which no lookup finds: it
    // was entered in the map a second time, and the next load deleted it twice.
    const std::vector<uint8_t> negative = Reproducer("S1-savegame-load-twice-double-delete.bin");
    ASSERT_FALSE(negative.empty());
    EXPECT_FALSE(LoadBytes(negative));
    EXPECT_FALSE(LoadBytes(negative));
    ExpectOneMapEntryPerInstance();
    EXPECT_TRUE(LoadBytes(saved));
    ExpectOneMapEntryPerInstance();
}

// The ids of a room list, in order.
std::vector<int32_t> SavedListIds(const InstanceList& list) {
    std::vector<int32_t> ids;
    for (CInstance* i = list.first; i != nullptr; i = i->next) ids.push_back(i->id);
    return ids;
}

// A save taken in the step of an activation and a deactivation, before the stage moves the two
// between the lists, holds what the save taken after the stage holds.
TEST_F(SaveGameTest, ASaveTakenBeforeTheStageAppliesActivationsHoldsTheListsTheFlagsName) {
    StartGame(2);
    CInstance* p = Instance_Lookup(100001);
    CInstance* n = Instance_Lookup(100002);
    ASSERT_TRUE(p != nullptr && n != nullptr);
    Instance_Deactivate(n);
    UpdateActiveLists();
    Instance_Activate(n);
    Instance_Deactivate(p);
    ASSERT_EQ(SavedListIds(g_RunRoom->active), std::vector<int32_t>{100001});  // not yet moved
    const std::vector<uint8_t> midStep = SaveBytes();
    UpdateActiveLists();
    ASSERT_EQ(SavedListIds(g_RunRoom->active), std::vector<int32_t>{100002});
    EXPECT_EQ(midStep, SaveBytes());
}

// Whichever list a saved instance was written in, it comes back in the one its flag names, and in
// its object's lists accordingly: once activated it joins them.
TEST_F(SaveGameTest, ASavedInstanceComesBackInTheListItsFlagNames) {
    StartGame(2);
    std::vector<uint8_t> bytes = SaveBytes();
    // obj_n's instance written in the active list with its flag saying deactivated, as a save taken
    // in the step that deactivated it was written: its record starts with its id, the flag, object 1.
    const int32_t record[3] = {100002, 0, 1};
    auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const uint8_t*>(record),
                          reinterpret_cast<const uint8_t*>(record) + sizeof record);
    ASSERT_NE(at, bytes.end());
    const int32_t flag = 1;
    std::memcpy(&*at + 4, &flag, 4);
    ASSERT_TRUE(LoadBytes(bytes));
    EXPECT_EQ(SavedListIds(g_RunRoom->active), std::vector<int32_t>{100001});
    EXPECT_EQ(SavedListIds(g_RunRoom->deactivated), std::vector<int32_t>{100002});
    CObjectType* type = Object_Lookup(1);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->instances.count, 0);
    ExpectOneMapEntryPerInstance();

    CInstance* n = Instance_Lookup(100002);
    ASSERT_NE(n, nullptr);
    Instance_Activate(n);
    UpdateActiveLists();
    EXPECT_EQ(SavedListIds(g_RunRoom->deactivated), std::vector<int32_t>{});
    EXPECT_EQ(g_RunRoom->active.count, 2);
    EXPECT_TRUE(type->instances.Contains(n));
}

TEST_F(SaveGameTest, AViewPastTheIntegerRangeIsSavedAgainAtItsEdge) {
    StartGame(3);
    // The reproducer's view size loads as 2^31 (as a float), one past the
    // largest integer; saving it again must not cast it as it stands.
    ASSERT_TRUE(LoadBytes(Reproducer("S2-savegame-view-float-to-int-on-resave.bin")));
    std::vector<uint8_t> again = SaveBytes();
    EXPECT_TRUE(LoadBytes(again));
    EXPECT_EQ(SaveBytes(), again);
    g_RunRoom->views[1].width = std::nanf("");
    g_RunRoom->views[1].height = -1e30f;
    again = SaveBytes();
    ASSERT_TRUE(LoadBytes(again));
    EXPECT_EQ(g_RunRoom->views[1].width, 0.0f);
    EXPECT_EQ(g_RunRoom->views[1].height, static_cast<float>(INT32_MIN));
}

TEST_F(SaveGameTest, RoomNumbersOfASaveMustNameItsRooms) {
    StartGame(3);
    SwitchRoom(1);  // the run-time table then holds room 1 only
    const std::vector<uint8_t> saved = SaveBytes();
    const std::vector<uint8_t> before = saved;
    struct Case {
        const char* name;
        size_t at;  // the run state: version, game id, current room, pending room
        int32_t value;
    } cases[] = {
        {"current room far past the table", 8, 1000000},
        {"current room negative", 8, -1},
        {"current room not saved", 8, 0},
        {"pending room far past the table", 12, 1000000},
        {"pending room an unknown code", 12, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = saved;
        std::memcpy(bytes.data() + c.at, &c.value, 4);
        EXPECT_FALSE(LoadBytes(bytes));
        EXPECT_EQ(SaveBytes(), before);
        EXPECT_EQ(RunRoom_Count(), 2);
    }
    std::vector<uint8_t> pending = saved;
    const int32_t room0 = 0;
    std::memcpy(pending.data() + 12, &room0, 4);
    EXPECT_TRUE(LoadBytes(pending));  // a pending change to a room that exists is kept
    EXPECT_EQ(g_PendingRoom, 0);
}

TEST_F(SaveGameTest, FileSaveAndQueuedFileLoadGoThroughTheSaveArea) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("rooms_save_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    FileArea_SetGameName("rooms_save_test");
    StartGame(1);
    g_Score = 321;
    ASSERT_TRUE(SaveGameToFile("slot1.sav"));
    g_Score = 0;
    EXPECT_TRUE(LoadGameFromFile("slot1.sav"));
    EXPECT_FALSE(LoadGameFromFile("slot1.sav"));  // one load at a time
    EXPECT_TRUE(ExecuteQueuedGameLoad());
    EXPECT_EQ(g_Score, 321);
    EXPECT_FALSE(ExecuteQueuedGameLoad());  // the queue is empty again
    EXPECT_FALSE(LoadGameFromFile("missing.sav"));
    EXPECT_FALSE(QueueGameLoad(98765));
    std::filesystem::remove_all(folder);
}

// A queued load names the buffer the game gave it: freed before the step runs
// the load, it leaves nothing to load, though a new buffer holding a save took
// its index (and a file load's own buffer is never freed in its place).
TEST_F(SaveGameTest, AQueuedLoadOfAFreedBufferLoadsNoBufferMadeSince) {
    StartGame(1);
    g_Score = 555;
    const std::vector<uint8_t> saved = SaveBytes();
    g_Score = 1;
    const int32_t queued = CreateBuffer(16, BUFFER_GROW, 1);
    ASSERT_TRUE(QueueGameLoad(queued));
    FreeBuffer(queued);
    const int32_t remade = CreateBuffer(static_cast<int32_t>(saved.size()), BUFFER_GROW, 1);
    ASSERT_EQ(remade, queued);
    std::memcpy(GetBufferFromIndex(remade)->data, saved.data(), saved.size());
    GetBufferFromIndex(remade)->usedSize = static_cast<int32_t>(saved.size());
    EXPECT_FALSE(ExecuteQueuedGameLoad());
    EXPECT_EQ(g_Score, 1);
    EXPECT_NE(GetBufferFromIndex(remade), nullptr);
    EXPECT_TRUE(QueueGameLoad(remade));  // the queue is free again, and the new buffer loads when named
    EXPECT_TRUE(ExecuteQueuedGameLoad());
    EXPECT_EQ(g_Score, 555);
    FreeBuffer(remade);
}

// A save folder of the test's own, and both consoles captured.
class SaveGameFileTest : public SaveGameTest {
protected:
    std::filesystem::path folder;
    std::filesystem::path SaveFolder() const { return folder / "rooms_save_test"; }
    void SetUp() override {
        SaveGameTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("rooms_bound_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        FileArea_SetGameName("rooms_save_test");
        consoles.Start();
    }
    void TearDown() override {
        consoles.Stop();
        g_FileHeldMostBytes = FILE_HELD_MOST_BYTES;
        FileArea_SetGameName(nullptr);
        std::filesystem::remove_all(folder);
        SaveGameTest::TearDown();
    }
    std::vector<uint8_t> FileBytes(const char* name) const {
        std::ifstream in(SaveFolder() / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    ConsoleCapture consoles;
};

// As found: game_save of globals holding texts of 1.0 GB and 1.2 GB wrote a 1 GB file without
// the second, and game_load then found the save damaged. A saved game past what the runner
// holds of a file (here a lowered bound) is not written: the save already there stays whole
// and loads.
TEST_F(SaveGameFileTest, ASaveTooLargeToHoldKeepsTheEarlierSaveWhole) {
    StartGame(3);
    const std::string first(100000, 'a'), second(120000, 'b');
    TypedValue_SetString(*g_pGlobal->GetVariableSlot(1), first.c_str());
    g_FileHeldMostBytes = int64_t(SaveBytes().size()) + 110000;  // the first text fits, not both
    ASSERT_TRUE(SaveGameToFile("slot.sav"));
    const std::vector<uint8_t> earlier = FileBytes("slot.sav");
    ASSERT_FALSE(earlier.empty());

    TypedValue_SetString(*g_pGlobal->GetVariableSlot(2), second.c_str());
    EXPECT_FALSE(SaveGameToFile("slot.sav"));
    EXPECT_NE(consoles.DebugLog().find("WARNING: Game save failed, the saved game is larger than the "), std::string::npos)
        << consoles.DebugLog();
    EXPECT_EQ(FileBytes("slot.sav"), earlier);
    EXPECT_EQ(std::filesystem::directory_iterator(SaveFolder())->path().filename(), "slot.sav");  // no temporary

    TypedValue_SetString(*g_pGlobal->GetVariableSlot(1), "changed");
    ASSERT_TRUE(LoadGameFromFile("slot.sav"));
    ASSERT_TRUE(ExecuteQueuedGameLoad());
    EXPECT_EQ(std::string(g_pGlobal->GetVariableSlot(1)->str->text), first);
}

// A buffer that cannot take the whole saved game (a fixed one too short) makes game_save_buffer
// fail out loud: a part of a save is no save.
TEST_F(SaveGameFileTest, ABufferThatTakesPartOfASaveFailsTheSave) {
    StartGame(2);
    const size_t whole = SaveBytes().size();
    const int32_t shortBuffer = CreateBuffer(static_cast<int32_t>(whole / 2), BUFFER_FIXED, 1);
    EXPECT_FALSE(SaveGameToBuffer(shortBuffer));
    EXPECT_NE(consoles.DebugLog().find("WARNING: Game save failed, buffer " + std::to_string(shortBuffer) +
                                       " could not hold the whole saved game"),
              std::string::npos)
        << consoles.DebugLog();
    const int32_t room = CreateBuffer(static_cast<int32_t>(whole), BUFFER_FIXED, 1);
    EXPECT_TRUE(SaveGameToBuffer(room));
    FreeBuffer(shortBuffer);
    FreeBuffer(room);
}

// A saved game too large to read is said to be that, not missing, and nothing is queued.
TEST_F(SaveGameFileTest, ALoadOfASaveTooLargeToReadSaysSo) {
    StartGame(1);
    std::filesystem::create_directories(SaveFolder());
    std::filesystem::path huge = SaveFolder() / "huge.sav";
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, uintmax_t(3) << 30);
    EXPECT_FALSE(LoadGameFromFile("huge.sav"));
    EXPECT_NE(consoles.DebugLog().find("WARNING: Game load failed, huge.sav cannot be read"), std::string::npos)
        << consoles.DebugLog();
    EXPECT_EQ(consoles.DebugLog().find("not found"), std::string::npos);
    EXPECT_FALSE(ExecuteQueuedGameLoad());
    EXPECT_EQ(std::filesystem::file_size(huge), uintmax_t(3) << 30);
}

}  // namespace
}  // namespace rooms
