// Rooms of the newer layout: their layers built from the data, copied into
// the running room, instances kept on layers across room changes.
#include "RoomsFixture.h"
#include "core/Game_Header.h"
#include "vm/ObjectGC.h"
#include "world/Instance_Base.h"
#include "world/Script_Instances.h"
#include "world/Room_Layers.h"
#include "world/Run_Commands.h"
#include "world/World_Seams.h"

namespace rooms {
namespace {

class RoomLayersFlow : public RoomsTest {
protected:
    bool newerLayout = false;
    void SetUp() override {
        RoomsTest::SetUp();
        newerLayout = g_NewerLayout;
        g_NewerLayout = true;
        g_MaxRoomLayerID = 0;
        g_LastLayerID = 0;
    }
    void TearDown() override {
        RoomsTest::TearDown();
        g_NewerLayout = newerLayout;
    }
    static CLayerTilemapElement* Tilemap(CRoom* room) {
        CLayer* layer = Layer_FindByName(room, "Tiles");
        return layer != nullptr && layer->first != nullptr && layer->first->type == kElementTilemap
                   ? static_cast<CLayerTilemapElement*>(layer->first)
                   : nullptr;
    }
};

TEST_F(RoomLayersFlow, InstancesStayOnTheirLayersAndTheRunningCopyOwnsItsTiles) {
    gamedata::GameData game = TwoRoomGame();
    game.rooms[0]->formatNumber = 2;
    game.rooms[1]->formatNumber = 2;
    gamedata::RoomLayer instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.type = 2;
    instances.instances = {100001, 100002};
    gamedata::RoomLayer tiles;
    tiles.name = "Tiles";
    tiles.id = 2;
    tiles.type = 4;
    tiles.depth = 100;
    tiles.widthCells = tiles.heightCells = 1;
    tiles.tileWords = {5};
    game.rooms[0]->layers = {instances, tiles};
    Load(game);
    g_NewerLayout = true;  // as a header of the newer layout sets it
    EXPECT_EQ(g_MaxRoomLayerID, 2);
    Game_Start();
    CInstance* n = Instance_Lookup(100002);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->onLayer);
    EXPECT_EQ(n->layer, 1);
    // A new instance without a layer lands on a managed layer of its depth, id 3.
    CInstance* made = Command_CreateInstanceDepth(1, 0, 0, 7.0f);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->layer, 3);
    EXPECT_TRUE(Layer_FindById(g_RunRoom, 3)->managed);

    CLayerTilemapElement* running = Tilemap(g_RunRoom);
    ASSERT_NE(running, nullptr);
    const int32_t elementId = running->id;
    Tilemap_WritableTiles(running)[0] = 9;
    EXPECT_EQ(Tilemap(Room_Data(0))->tiles[0], 5u);  // the template is untouched

    SwitchRoom(1);
    CInstance* p = Instance_Lookup(100001);  // carried: on a managed layer of room 1
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->onLayer);
    EXPECT_TRUE(Layer_FindById(g_RunRoom, p->layer)->managed);

    SwitchRoom(0);
    running = Tilemap(g_RunRoom);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->id, elementId);  // copies keep element ids
    EXPECT_EQ(running->tiles[0], 5u);   // a fresh copy of the template
    p = Instance_Lookup(100001);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->onLayer);
    EXPECT_EQ(p->layer, 1);  // the carried instance takes its place on the instances layer
    EXPECT_EQ(Layer_FindById(g_RunRoom, 1)->count, 2);
    Game_End();
}

TEST_F(RoomLayersFlow, ScriptInstancesLiveWithTheRoomAndHoldTheirObjectsThroughACollection) {
    gamedata::GameData game = TwoRoomGame();
    game.rooms[0]->formatNumber = 2;
    game.rooms[1]->formatNumber = 2;
    Load(game);
    g_NewerLayout = true;
    Game_Start();
    ASSERT_NE(g_LayerScriptInstance, nullptr);
    ASSERT_NE(g_CameraScriptInstance, nullptr);

    // A script object stored only on the camera script's instance, another
    // only on the layer script's, a third held by nothing.
    const bool savedMode = g_ScriptObjectMode;
    g_ScriptObjectMode = true;
    auto hold = [](CInstance* holder, QBObjectBase* object) {
        TypedValue v = TypedValue_Undefined();
        v.obj = object;
        v.kind = VALUE_OBJECT;
        *holder->GetVariableSlot(0) = v;
    };
    QBObjectBase* byCamera = QBObjectBase_Alloc(2, VALUE_UNSET, false);
    QBObjectBase* byLayer = QBObjectBase_Alloc(2, VALUE_UNSET, false);
    QBObjectBase* loose = QBObjectBase_Alloc(2, VALUE_UNSET, false);
    hold(g_CameraScriptInstance, byCamera);
    hold(g_LayerScriptInstance, byLayer);
    EXPECT_FALSE(ObjectGC_Collect(nullptr));
    EXPECT_GE(byCamera->liveIndex, 0);
    EXPECT_GE(byLayer->liveIndex, 0);
    EXPECT_EQ(loose->liveIndex, -1);
    g_ScriptObjectMode = savedMode;

    // Leaving the room deletes both; the next room makes its own.
    SwitchRoom(1);
    ASSERT_NE(g_CameraScriptInstance, nullptr);
    ASSERT_NE(g_LayerScriptInstance, nullptr);
    Game_End();
    EXPECT_EQ(g_CameraScriptInstance, nullptr);
    EXPECT_EQ(g_LayerScriptInstance, nullptr);
}

}  // namespace
}  // namespace rooms
