// Room layers: the id maps, the order of layers and merging, instances kept
// on layers, the layer and tilemap built-ins, and a room written with layers
// drawn as a picture.
#include <gtest/gtest.h>

#include <algorithm>

#include "DrawWorld.h"

#include "asset/Background_Class.h"
#include "asset/Background_Main.h"
#include "core/Game_Header.h"
#include "draw/Function_Layer.h"
#include "draw/Layer_Draw.h"
#include "world/Particle_Main.h"
#include "world/Room_Layers.h"
#include "gfx/Graphics_Transform.h"
#include "world/Room_Main.h"
#include "world/Script_Instances.h"
#include "world/World_Seams.h"

namespace {

TEST(LayerIdMap, GrowsWhenAnInsertFinds103EntriesAndKeepsEveryEntry) {
    IdMap map;
    int values[300];
    for (int32_t i = 0; i < 103; ++i) map.Insert(i * 7, &values[i]);
    EXPECT_EQ(map.Size(), 128);
    EXPECT_EQ(map.Count(), 103);
    map.Insert(103 * 7, &values[103]);
    EXPECT_EQ(map.Size(), 256);
    for (int32_t i = 0; i <= 103; ++i) EXPECT_EQ(map.Find(i * 7), &values[i]) << i;
    EXPECT_EQ(map.Find(5), nullptr);
    EXPECT_EQ(map.Find(-1), nullptr);  // -1 is never stored
}

TEST(LayerIdMap, RemovingKeepsDisplacedNeighboursFindableAndOverwriteCountsOnce) {
    IdMap map;
    int a, b, c, d;
    // 0, 128 and 256 share a home slot; 1 is displaced by them.
    map.Insert(0, &a);
    map.Insert(128, &b);
    map.Insert(1, &d);
    map.Insert(256, &c);
    map.Remove(0);
    EXPECT_EQ(map.Find(0), nullptr);
    EXPECT_EQ(map.Find(128), &b);
    EXPECT_EQ(map.Find(256), &c);
    EXPECT_EQ(map.Find(1), &d);
    map.Insert(128, &a);
    EXPECT_EQ(map.Find(128), &a);
    EXPECT_EQ(map.Count(), 3);
    map.Remove(999);  // absent: nothing
    EXPECT_EQ(map.Count(), 3);
}

}  // namespace

class LayerWorld : public DrawWorld {
protected:
    bool newerLayout = false;

    void SetUp() override {
        DrawWorld::SetUp();
        int32_t id;
        if (!Function_Find("layer_get_id", &id)) InitLayerFunctions();
        newerLayout = g_NewerLayout;
        g_NewerLayout = true;
        g_LayerTargetRoom = -1;
        g_ForceDrawDepth = false;
        g_MaxRoomLayerID = 0;
        g_LastLayerID = 0;
        Layers_Init();
    }
    void TearDown() override {
        // A room's end frees the blank instance its layers' scripts run on; a test that started the room's layers
        // ends them the same way, else the next test finds that instance already there.
        LayerScript_FreeInstance();
        DrawWorld::TearDown();
        g_NewerLayout = newerLayout;
    }

    std::vector<int32_t> Depths() {
        std::vector<int32_t> d;
        if (room->layers != nullptr)
            for (CLayer* l = room->layers->first; l != nullptr; l = l->next) d.push_back(l->depth);
        return d;
    }
    std::vector<CLayer*> Layers() {
        std::vector<CLayer*> v;
        if (room->layers != nullptr)
            for (CLayer* l = room->layers->first; l != nullptr; l = l->next) v.push_back(l);
        return v;
    }
    void Destroy(CInstance* i) {
        i->markedDeleted = true;
        room->RemoveDeleted();
    }
};

TEST_F(LayerWorld, LayersKeepDepthOrderMoveAroundEqualDepthsAndMergeOnlyManagedOnesMovedDeeper) {
    CLayer* a = Layer_CreateNamed(room, 20, "A");
    CLayer* b = Layer_CreateNamed(room, 10, "B");
    CLayer* c = Layer_CreateNamed(room, 20, "C");  // after A, its equal
    EXPECT_EQ(Layers(), (std::vector<CLayer*>{b, a, c}));
    // Layer ids: after the room data's largest id (5 here), 6, 7, ...
    g_MaxRoomLayerID = 5;
    g_LastLayerID = 0;
    CLayer* d = Layer_CreateNamed(room, 30, "D");
    CLayer* e = Layer_Create(room, 30);
    EXPECT_EQ(d->id, 6);
    EXPECT_EQ(e->id, 7);
    Layer_SetDepth(room, d, 20, false);  // shallower: before the depth-20 layers
    EXPECT_EQ(Layers(), (std::vector<CLayer*>{b, d, a, c, e}));
    Layer_SetDepth(room, b, 20, false);  // deeper: after them
    EXPECT_EQ(Layers(), (std::vector<CLayer*>{d, a, c, b, e}));

    // Two managed layers: moving one to the other's greater depth merges them.
    CLayer* m1 = Layer_Create(room, 40);
    CLayer* m2 = Layer_Create(room, 50);
    auto* s1 = LayerElement_New(kElementSprite);
    auto* s2 = LayerElement_New(kElementSprite);
    const int32_t id1 = Layer_AddElement(room, m1, s1, true);
    const int32_t id2 = Layer_AddElement(room, m2, s2, true);
    const int32_t m1id = m1->id, m2id = m2->id;
    Layer_SetDepth(room, m2, 40, true);  // to a smaller depth: no merge
    EXPECT_EQ(Layer_FindById(room, m2->id), m2);
    Layer_SetDepth(room, m2, 50, false);
    Layer_SetDepth(room, m1, 50, false);  // merging not allowed: both stay
    EXPECT_EQ(Layer_FindById(room, m1id), m1);
    Layer_SetDepth(room, m1, 40, false);
    Layer_SetDepth(room, m1, 50, true);
    EXPECT_EQ(Layer_FindById(room, m1id), nullptr);
    ASSERT_EQ(m2->count, 2);
    EXPECT_EQ(m2->first, s2);  // the target's elements first
    EXPECT_EQ(m2->last, s1);
    CLayer* where = nullptr;
    EXPECT_EQ(Room_FindElement(room, id1, &where), s1);
    EXPECT_EQ(where, m2);
    // The cached element is forgotten with the element.
    Room_DeleteElement(room, id2, true);
    EXPECT_EQ(Room_FindElement(room, id2), nullptr);
    Room_DeleteElement(room, id1, true);  // the managed layer goes with its last element
    EXPECT_EQ(Layer_FindById(room, m2id), nullptr);
    EXPECT_EQ(Depths(), (std::vector<int32_t>{20, 20, 20, 20, 30}));
}

TEST_F(LayerWorld, LayerLookupsByNameIgnoreCaseAndDigitsAreNames) {
    CLayer* deep = Layer_CreateNamed(room, 100, "Shared");
    CLayer* shallow = Layer_CreateNamed(room, -5, "shared");
    CLayer* digits = Layer_CreateNamed(room, 0, "7");
    EXPECT_EQ(Real("layer_get_id", {std::string("SHARED")}), shallow->id);
    EXPECT_EQ(Real("layer_get_id", {std::string("nothing")}), -1);
    EXPECT_EQ(Real("layer_get_depth", {std::string("7")}), 0);  // found by name, not as id 7
    EXPECT_EQ(Real("layer_get_depth", {double(deep->id)}), 100);
    EXPECT_EQ(Real("layer_exists", {double(digits->id + 1000)}), 0);
    const int32_t unnamed = int32_t(Real("layer_create", {50.0}));
    EXPECT_EQ(builtincall::Text("layer_get_name", {double(unnamed)}), "");
    // layer_depth moves the layer and every instance on it.
    const int32_t obj = AddObject("obj", {});
    Load();
    CInstance* i = room->CreateInstance(0, 0, obj, unnamed);
    EXPECT_EQ(i->depth, 50.0f);
    Do("layer_depth", {double(unnamed), -20.0});
    EXPECT_EQ(i->depth, -20.0f);
    EXPECT_EQ(Real("layer_has_instance", {double(unnamed), double(i->id)}), 1);
    EXPECT_EQ(Real("layer_has_instance", {double(deep->id), double(i->id)}), -1);
    // layer_get_all lists the unmanaged layers only, in depth order.
    Make(obj)->depth = 0;  // on a managed layer of depth 50 (its depth at creation)
    TypedValue all = TypedValue_Undefined();
    builtincall::Call(all, "layer_get_all", nullptr, nullptr, {});
    ASSERT_EQ(all.Kind(), uint32_t(VALUE_ARRAY));
    std::vector<double> ids;
    for (int32_t k = 0; k < 4; ++k) {
        TypedValue v = TypedValue_Undefined();
        TypedValue_GetIndexed(v, all, k);
        ids.push_back(v.real);
    }
    TypedValue_Free(all);
    EXPECT_EQ(ids, (std::vector<double>{double(unnamed), double(shallow->id), double(digits->id), double(deep->id)}));
}

TEST_F(LayerWorld, InstancesShareManagedLayersFollowDepthAndTheLayerGoesWithTheLast) {
    const int32_t obj = AddObject("obj", {});
    Load();
    CInstance* a = room->CreateInstanceDepth(0, 0, obj, 50.0f);
    CInstance* b = room->CreateInstanceDepth(0, 0, obj, 50.9f);
    ASSERT_TRUE(a->onLayer && b->onLayer);
    EXPECT_EQ(a->layer, b->layer);
    const int32_t shared = a->layer;
    EXPECT_TRUE(Layer_FindById(room, shared)->managed);
    Destroy(a);
    EXPECT_NE(Layer_FindById(room, shared), nullptr);
    Destroy(b);
    EXPECT_EQ(Layer_FindById(room, shared), nullptr);
    EXPECT_TRUE(Depths().empty());

    // One of two moves to a layer of its own; the only one takes its layer along.
    CInstance* c = room->CreateInstanceDepth(0, 0, obj, 20.0f);
    CInstance* d = room->CreateInstanceDepth(0, 0, obj, 20.0f);
    const int32_t twenty = c->layer;
    d->depth = 50.0f;
    Layer_UpdateInstanceDepth(room, d);
    EXPECT_NE(d->layer, twenty);
    EXPECT_EQ(c->layer, twenty);
    const int32_t fifty = d->layer;
    d->depth = 10.0f;
    Layer_UpdateInstanceDepth(room, d);  // the only one: the layer moves, same id
    EXPECT_EQ(d->layer, fifty);
    EXPECT_EQ(Layer_FindById(room, fifty)->depth, 10);
    d->depth = 20.0f;
    Layer_UpdateInstanceDepth(room, d);  // deeper onto another managed layer: merged
    EXPECT_EQ(Layer_FindById(room, fifty), nullptr);
    EXPECT_EQ(d->layer, twenty);
    EXPECT_EQ(Layer_FindById(room, twenty)->count, 2);
    CInstance* e = room->CreateInstanceDepth(0, 0, obj, -0.9f);  // truncated to 0
    EXPECT_EQ(Layer_FindById(room, e->layer)->depth, 0);
}

// While a walk holds the layers, a layer merged away and an element dropped are unlinked at once but
// kept, in memory, until the last walk (of two, one inside the other) ends; without a walk they go at once.
TEST_F(LayerWorld, WhatAWalkMayHoldIsUnlinkedAtOnceAndFreedWhenTheLastWalkEnds) {
    const int32_t obj = AddObject("obj", {});
    Load();
    CInstance* a = room->CreateInstanceDepth(0, 0, obj, 10.0f);
    CInstance* b = room->CreateInstanceDepth(0, 0, obj, 20.0f);
    CLayer* layerA = Layer_FindById(room, a->layer);
    CLayer* layerB = Layer_FindById(room, b->layer);
    const int32_t idA = layerA->id;
    CLayerElement* elementB = layerB->first;
    {
        LayerWalk outer;
        {
            LayerWalk inner;
            a->depth = 20.0f;
            Layer_UpdateInstanceDepth(room, a);  // alone on its layer: merged into b's
            Layer_RemoveInstance(room, b);       // b's element dropped; the layer keeps a
        }
        EXPECT_EQ(Layers_RetiredCount(), 2);
        EXPECT_TRUE(layerA->retired);
        EXPECT_EQ(Layer_FindById(room, idA), nullptr);
        EXPECT_EQ(elementB->layer, nullptr);
        EXPECT_FALSE(b->onLayer);
        EXPECT_EQ(a->layer, layerB->id);
        EXPECT_EQ(layerB->count, 1);
    }
    EXPECT_EQ(Layers_RetiredCount(), 0);
    Layer_RemoveInstance(room, a);  // the managed layer left empty goes, and at once
    EXPECT_TRUE(Depths().empty());
    EXPECT_EQ(Layers_RetiredCount(), 0);
}

// layer_add_instance and `layer` onto the layer the instance is already on: it moves to the end of the
// layer's elements, and a runner-made layer it is alone on stays (taking it off first destroyed it).
TEST_F(LayerWorld, AnInstanceAddedToItsOwnLayerStaysOnItAtTheEnd) {
    const int32_t obj = AddObject("obj", {});
    Load();
    CInstance* a = room->CreateInstanceDepth(0, 0, obj, 30.0f);
    const int32_t own = a->layer;
    Do("layer_add_instance", {double(own), double(a->id)});
    ASSERT_NE(Layer_FindById(room, own), nullptr);
    EXPECT_TRUE(a->onLayer);
    EXPECT_EQ(a->layer, own);
    EXPECT_EQ(Layer_FindById(room, own)->count, 1);
    Layer_PlaceInstance(room, Layer_FindById(room, own), a);
    EXPECT_EQ(Layer_FindById(room, own)->count, 1);

    CInstance* b = room->CreateInstanceDepth(0, 0, obj, 30.0f);
    ASSERT_EQ(b->layer, own);
    Do("layer_add_instance", {double(own), double(a->id)});
    CLayer* layer = Layer_FindById(room, own);
    ASSERT_EQ(layer->count, 2);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(layer->first)->instance, b);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(layer->last)->instance, a);
}

// An instance whose layer number names another layer than the one holding its element (what a copy of
// an instance on another layer once was) still leaves no element behind when it is taken off its layers.
TEST_F(LayerWorld, AnInstanceTakenOffItsLayersLeavesNoElementWhereverItsElementIs) {
    const int32_t obj = AddObject("obj", {});
    Load();
    CInstance* a = room->CreateInstanceDepth(0, 0, obj, 30.0f);
    CInstance* b = room->CreateInstanceDepth(0, 0, obj, 30.0f);
    CLayer* held = Layer_FindById(room, a->layer);
    ASSERT_NE(held, nullptr);
    const int32_t heldId = held->id;
    const int32_t other = Layer_CreateNamed(room, 90, "other")->id;
    a->layer = other;
    Layer_RemoveInstance(room, a);
    EXPECT_FALSE(a->onLayer);
    EXPECT_EQ(a->layer, -1);
    ASSERT_EQ(Layer_FindById(room, heldId), held);
    ASSERT_EQ(held->count, 1);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(held->first)->instance, b);
}

// An element unbound already (its room ended) and deleted later names by its id an instance that another
// element holds now: that instance stays on its layer, and leaves it whole when it goes.
TEST_F(LayerWorld, AnUnboundElementDeletedLaterLeavesTheInstanceItsIdNamesOnItsLayer) {
    const int32_t obj = AddObject("obj", {});
    Load();
    CLayer* first = Layer_CreateNamed(room, 10, "first");
    CLayer* second = Layer_CreateNamed(room, 20, "second");
    CInstance* a = room->CreateInstanceDepth(0, 0, obj, 30.0f);
    Layer_RemoveInstance(room, a);
    CLayerElement* old = Layer_AddInstanceElement(room, first, a);
    ASSERT_NE(old, nullptr);
    LayerElement_Unbind(old);  // as a room's end unbinds its elements
    EXPECT_FALSE(a->onLayer);
    ASSERT_NE(Layer_AddInstanceElement(room, second, a), nullptr);
    Layer_DeleteElement(room, first, old);
    EXPECT_TRUE(a->onLayer);
    EXPECT_EQ(a->layer, second->id);
    Layer_RemoveInstance(room, a);
    EXPECT_EQ(second->count, 0);
}

TEST_F(LayerWorld, TileWordsFollowTheirBitTable) {
    struct Case {
        const char* name;
        std::vector<builtincall::Arg> args;
        double expected;
    } cases[] = {
        {"tile_set_index", {double(0x10000005), 9.0}, double(0x10000009)},
        {"tile_set_index", {5.0, double(1 << 19)}, double((1 << 19) | 0)},
        {"tile_set_flip", {0.0, 0.5}, 0.0},
        {"tile_set_flip", {0.0, 0.51}, double(0x20000000)},
        {"tile_set_mirror", {double(0x10000000), 0.0}, 0.0},
        {"tile_set_rotate", {3.0, 1.0}, double(0x40000003)},
        {"tile_set_empty", {double(0x30000007)}, double(0x30000000)},
        {"tile_get_empty", {double(0x70000000)}, 1.0},
        {"tile_get_empty", {1.0}, 0.0},
        {"tile_get_index", {double(0x1007FFFF)}, double(0x7FFFF)},
        {"tile_get_flip", {double(0x20000000)}, 1.0},
        {"tile_get_mirror", {double(0x10000000)}, 1.0},
        {"tile_get_rotate", {double(0x40000000)}, 1.0},
    };
    for (const Case& c : cases) EXPECT_EQ(Real(c.name, c.args), c.expected) << c.name;
    Do("tile_get_index", {1.0, 2.0});
    EXPECT_NE(Errors().find("tilemap_tile_get_index() - wrong number of arguments"), std::string::npos);
}

TEST(LayerTilemapCells, AViewOf320By240Over16PixelTilesCoversColumns0To20AndRows0To15) {
    const int32_t view[4] = {0, 0, 320, 240};
    const TilemapCellRange r = Tilemap_VisibleCells(0, 0, 16, 16, 100, 100, view);
    EXPECT_EQ(r.c0, 0);
    EXPECT_EQ(r.c1, 21);
    EXPECT_EQ(r.r0, 0);
    EXPECT_EQ(r.r1, 16);
    // Moved 100 to the right: the cells under the view move left.
    const TilemapCellRange moved = Tilemap_VisibleCells(100, 0, 16, 16, 100, 100, view);
    EXPECT_EQ(moved.c1, 14);
    // A tilemap smaller than the view stops at its width; far away: nothing.
    EXPECT_EQ(Tilemap_VisibleCells(0, 0, 16, 16, 5, 5, view).c1, 5);
    const TilemapCellRange far = Tilemap_VisibleCells(1e20f, 0, 16, 16, 5, 5, view);
    EXPECT_GE(far.c0, far.c1);
}

class TilemapBuiltins : public LayerWorld {
protected:
    uint32_t frameTable[8] = {0, 1, 2, 3, 0, 0, 0, 0};
    int32_t tileset = -1;
    void MakeTileSet(int32_t count) {
        tileset = Background_AddEmpty();
        CBackground* set = Background_Data(tileset);
        set->tileWidth = set->tileHeight = 16;
        set->tileColumns = 2;
        set->framesPerTile = 1;
        set->tileCount = count;
        set->tileIds = reinterpret_cast<const uint8_t*>(frameTable);
    }
    void TearDown() override {
        if (tileset >= 0) {
            Background_Data(tileset)->tileIds = nullptr;
            Background_Delete(tileset);
        }
        LayerWorld::TearDown();
    }
};

TEST_F(TilemapBuiltins, CellsAreCheckedAgainstTheMapAndTheTileSet) {
    MakeTileSet(4);
    CLayer* l = Layer_CreateNamed(room, 0, "Tiles");
    l->x = 100;
    const double map = Real("layer_tilemap_create", {double(l->id), 0.0, 0.0, double(tileset), 4.0, 3.0});
    ASSERT_GE(map, 0);
    EXPECT_EQ(Real("tilemap_set", {map, 3.0, 4.0, 0.0}), -1);  // cx == width
    EXPECT_NE(debugText->text ? std::string(debugText->text).find(
                                    "tilemap_set() - x coordinate larger than tilemap width") : std::string::npos,
              std::string::npos);
    Do("tilemap_set", {map, 4.0, 1.0, 1.0});  // index == tile count
    EXPECT_NE(std::string(debugText->text).find("tilemap_set() - tile index outside tile set count"),
              std::string::npos);
    EXPECT_EQ(Real("tilemap_get", {map, 1.0, 1.0}), 0);
    Do("tilemap_set", {map, double(0x80000003u | 0), 1.0, 1.0});
    EXPECT_EQ(Real("tilemap_get", {map, 1.0, 1.0}), double(0x80000003u));  // unsigned
    // Pixels honour the layer offset; the right edge itself is outside.
    EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {map, 100.0 + 16 * 2 + 1, 5.0}), 2);
    EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {map, 100.0 + 64, 5.0}), -1);
    Do("tilemap_set_at_pixel", {map, 2.0, 100.0 + 63, 47.0});
    EXPECT_EQ(Real("tilemap_get", {map, 3.0, 2.0}), 2);
    // Clearing takes any word; a later switch to a smaller set keeps draws inside it.
    Do("tilemap_clear", {map, 9.0});
    EXPECT_EQ(Real("tilemap_get", {map, 0.0, 0.0}), 9);
    // A tilemap of no cells has no words: every cell built-in calls it corrupted.
    const double empty = Real("layer_tilemap_create", {double(l->id), 0.0, 0.0, double(tileset), 0.0, 3.0});
    Do("tilemap_get", {empty, 0.0, 0.0});
    EXPECT_NE(Errors().find("tilemap_get() - tilemap element corrupted"), std::string::npos);
    // Sizes whose words would not fit are refused the same way, nothing allocated.
    const double huge = Real("layer_tilemap_create", {double(l->id), 0.0, 0.0, double(tileset), 70000.0, 70000.0});
    EXPECT_EQ(Real("tilemap_get_width", {huge}), 70000);
    Do("tilemap_set", {huge, 1.0, 0.0, 0.0});
    EXPECT_NE(Errors().find("tilemap_set() - tilemap element corrupted"), std::string::npos);
    EXPECT_EQ(Real("layer_get_element_type", {map}), 5);
    Do("layer_tilemap_destroy", {map});
    EXPECT_EQ(Real("layer_tilemap_exists", {double(l->id), map}), 0);
}

TEST_F(TilemapBuiltins, TileElementsAndElementGetters) {
    CLayer* l = Layer_CreateNamed(room, 0, "Assets");
    const double tile = Real("layer_tile_create", {double(l->id), 1.0, 2.0, 0.0, 0.0, 0.0, 8.0, 8.0});
    Do("layer_tile_visible", {tile, 0.3});
    EXPECT_EQ(Real("layer_tile_get_visible", {tile}), 1);
    Do("layer_tile_visible", {tile, 0.0});
    EXPECT_EQ(Real("layer_tile_get_visible", {tile}), 0);
    Do("layer_tile_blend", {tile, 255.9});
    EXPECT_EQ(Real("layer_tile_get_blend", {tile}), 255);
    EXPECT_EQ(Real("layer_tile_exists", {tile}), 1);
    EXPECT_EQ(Real("layer_tile_exists", {double(l->id), tile}), 1);
    const double sprite = Real("layer_sprite_create", {double(l->id), 0.0, 0.0, 0.0});
    EXPECT_EQ(Real("layer_tile_exists", {sprite}), 1);                  // any kind with one argument
    EXPECT_EQ(Real("layer_tile_exists", {double(l->id), sprite}), 0);  // a tile with two
    EXPECT_EQ(Real("layer_sprite_get_blend", {sprite}), 4294967295.0);
    EXPECT_EQ(Real("layer_background_get_visible", {12345.0}), 1);
    EXPECT_EQ(Real("layer_background_get_index", {12345.0}), -1);
    Do("layer_background_destroy", {sprite});  // deletes whatever kind the id names
    EXPECT_EQ(Real("layer_sprite_exists", {double(l->id), sprite}), 0);
    Do("layer_tile_x", {1.0});
    EXPECT_NE(Errors().find("\"layer_tile_x\"() - wrong number of arguments"), std::string::npos);
}

TEST_F(TilemapBuiltins, WritingATemplateTilemapCopiesItsWordsAndLeavesTheContainerAlone) {
    MakeTileSet(4);
    gamedata::Room r;
    r.name = "room_layers";
    r.formatNumber = 2;
    gamedata::RoomLayer tiles;
    tiles.name = "Tiles";
    tiles.id = 3;
    tiles.type = 4;
    tiles.tileSet = tileset;
    tiles.widthCells = 2;
    tiles.heightCells = 2;
    tiles.tileWords = {1, 2, 3, 0};
    r.layers.push_back(tiles);
    game.rooms.push_back(r);
    Load();
    auto [at, length] = eventworld::FindChunk(bytes, "ROOM");
    ASSERT_TRUE(Room_Load(bytes.data() + at, length, ChunkContext{bytes.data(), uint32_t(bytes.size()), true}));
    const std::vector<uint8_t> before = bytes;
    g_LayerTargetRoom = 0;
    const double map = Real("layer_tilemap_get_id", {std::string("tiles")});
    ASSERT_GE(map, 0);
    Do("tilemap_set", {map, 3.0, 0.0, 0.0});
    EXPECT_EQ(Real("tilemap_get", {map, 0.0, 0.0}), 3);
    EXPECT_EQ(bytes, before);
    g_LayerTargetRoom = -1;
    Room_Free();
}

// A room written with a background layer, a tile layer and an instance layer,
// read through the room reader, started and drawn.
TEST_F(TilemapBuiltins, AWrittenRoomWithBackgroundTileAndInstanceLayersDraws) {
    MakeDevice(width, height);
    // The tile set: 2 x 2 tiles of 16 pixels; tile 1 green with a magenta
    // left strip (to show mirroring and turning), tile 2 blue, tile 3 white.
    const uint32_t colours[4] = {0xFF000000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    std::vector<uint32_t> pixels(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            pixels[size_t(y) * 32 + size_t(x)] = y < 16 && x >= 16 && x < 20 ? 0xFFFF00FFu : colours[(y / 16) * 2 + x / 16];
    MakeTileSet(4);
    frameTable[0] = 0;
    frameTable[1] = 1;
    frameTable[2] = 2;
    frameTable[3] = 3;
    CBackground* set = Background_Data(tileset);
    set->width = set->height = 32;
    set->texture = TexturePage_CreateFromPixels(32, 32, reinterpret_cast<const uint8_t*>(pixels.data()),
                                                uint32_t(pixels.size() * 4));
    const int32_t checker = MakeSprite(8, 8, 0xFF202060u, 0xFF404080u, 0xFF404080u, 0xFF202060u);
    const int32_t painter = AddObject("obj_painter", {{8, 0, 1}});
    eventworld::g_Actions[1] = [&](CInstance* self, CInstance*) {
        Do("draw_set_colour", {double(0x00FFFF)}, self);  // yellow
        Do("draw_rectangle", {self->x, self->y, self->x + 39.0, self->y + 29.0, 0.0}, self);
    };

    gamedata::Room r;
    r.name = "room_layers";
    r.width = uint32_t(width);
    r.height = uint32_t(height);
    r.formatNumber = 2;
    r.showColour = true;
    r.colour = 0x000000;
    gamedata::RoomInstance inst;
    inst.x = 140;
    inst.y = 100;
    inst.object = painter;
    inst.id = 100001;
    r.instances.push_back(inst);
    gamedata::RoomLayer background;
    background.name = "Background";
    background.id = 1;
    background.type = 1;
    background.depth = 200;
    background.sprite = checker;
    background.tileH = background.tileV = true;
    gamedata::RoomLayer tileLayer;
    tileLayer.name = "Tiles";
    tileLayer.id = 2;
    tileLayer.type = 4;
    tileLayer.depth = 100;
    tileLayer.x = 32;
    tileLayer.y = 32;
    tileLayer.tileSet = tileset;
    tileLayer.widthCells = 6;
    tileLayer.heightCells = 3;
    // Every tile, then mirrored (bit 28) and quarter-turned (bit 30), one empty cell.
    tileLayer.tileWords = {1, 2, 3, 1, 2, 3, 0x10000001, 0x40000001, 0x50000001, 0, 3, 2, 1, 1, 1, 1, 2, 3};
    gamedata::RoomLayer instances;
    instances.name = "Instances";
    instances.id = 3;
    instances.type = 2;
    instances.depth = 0;
    instances.instances = {100001};
    r.layers = {instances, tileLayer, background};
    game.rooms.push_back(r);
    Load();
    auto [at, length] = eventworld::FindChunk(bytes, "ROOM");
    ASSERT_TRUE(Room_Load(bytes.data() + at, length, ChunkContext{bytes.data(), uint32_t(bytes.size()), true}));
    g_Transform.newerLayout = true;
    room->CopyFrom(Room_Data(0), true);
    Room_StartLayers(room);
    CInstance* placed = Instance_Lookup(100001);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->layer, 3);
    EXPECT_EQ(Real("layer_get_element_type", {Real("layer_tilemap_get_id", {std::string("Tiles")})}), 5);

    const drawworld::Picture p = Frame();
    g_Transform.newerLayout = false;
    // Spot checks: the checker under everything, the tiles over it, the
    // instance's rectangle on top.
    EXPECT_EQ(p.At(2, 2), 0xFF202060u);
    const uint32_t green = 0xFF00FF00u, magenta = 0xFFFF00FFu;
    EXPECT_EQ(p.At(32 + 1, 32 + 8), magenta);  // tile 1 as it is
    EXPECT_EQ(p.At(32 + 8, 32 + 8), green);
    EXPECT_EQ(p.At(48 + 8, 32 + 8), 0xFF0000FFu);  // tile 2
    EXPECT_EQ(p.At(64 + 8, 32 + 8), 0xFFFFFFFFu);  // tile 3
    EXPECT_EQ(p.At(32 + 14, 48 + 8), magenta);  // mirrored: the strip on the right
    EXPECT_EQ(p.At(32 + 1, 48 + 8), green);
    EXPECT_EQ(p.At(48 + 8, 48 + 1), magenta);  // turned: the left strip on top
    EXPECT_EQ(p.At(48 + 8, 48 + 14), green);
    EXPECT_EQ(p.At(64 + 8, 48 + 14), magenta);  // mirrored, then turned: at the bottom
    EXPECT_EQ(p.At(64 + 8, 48 + 1), green);
    EXPECT_EQ(p.At(80 + 8, 48 + 8), 0xFF202060u);  // the empty cell shows the background
    EXPECT_EQ(p.At(150, 110), 0xFFFFFF00u);
    drawworld::ExpectMatchesGolden(p, "room_layers");
    Room_Free();
}

// A tilemap record whose cell counts overflow 32 bits (65536 x 65536 wraps to
// 0) or run past the data builds no layer; the room's other layers stand.
TEST_F(TilemapBuiltins, DamagedLayerRecordsAreSkipped) {
    gamedata::Room r;
    r.name = "room_damaged";
    r.formatNumber = 2;
    gamedata::RoomLayer tiles;
    tiles.name = "Tiles";
    tiles.id = 4;
    tiles.type = 4;
    tiles.tileSet = 12345;
    tiles.widthCells = 2;
    tiles.heightCells = 2;
    tiles.tileWords = {1, 2, 3, 4};
    gamedata::RoomLayer assets;
    assets.name = "Assets";
    assets.id = 5;
    assets.type = 3;
    r.layers = {tiles, assets};
    game.rooms.push_back(r);
    Load();
    const uint32_t pattern[3] = {12345, 2, 2};
    auto found = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const uint8_t*>(pattern),
                             reinterpret_cast<const uint8_t*>(pattern) + 12);
    ASSERT_NE(found, bytes.end());
    const uint32_t wraps[2] = {0x10000, 0x10000};
    std::memcpy(&*found + 4, wraps, 8);
    auto [at, length] = eventworld::FindChunk(bytes, "ROOM");
    ASSERT_TRUE(Room_Load(bytes.data() + at, length, ChunkContext{bytes.data(), uint32_t(bytes.size()), true}));
    g_LayerTargetRoom = 0;
    EXPECT_EQ(Real("layer_get_id", {std::string("Tiles")}), -1);
    EXPECT_EQ(Real("layer_get_id", {std::string("Assets")}), 5);
    g_LayerTargetRoom = -1;
    Room_Free();
}

// In the newer layout a particle system is drawn through its element on a
// managed layer of its depth, which follows the depth and goes with the system.
TEST_F(LayerWorld, ParticleSystemsLiveOnManagedLayersOfTheirDepth) {
    const int32_t ps = ParticleSystem_Create();
    CParticleSystem* s = ParticleSystem_Get(ps);
    ASSERT_NE(s, nullptr);
    CLayer* layer = nullptr;
    CLayerElement* e = Room_FindElement(room, s->layerElement, &layer);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, kElementParticle);
    EXPECT_EQ(layer->depth, 0);
    EXPECT_TRUE(layer->managed);
    ParticleSystem_Depth(ps, 40.7f);
    e = Room_FindElement(room, s->layerElement, &layer);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(layer->depth, 40);
    EXPECT_EQ(Depths(), (std::vector<int32_t>{40}));  // the emptied depth-0 layer went
    ParticleSystem_Destroy(ps);
    EXPECT_TRUE(Depths().empty());
}

// The room's end takes every system off its layers and its start puts each back at its depth: a cleared
// system at a new one's depth, a destroyed one nowhere.
TEST_F(LayerWorld, ParticleSystemsLeaveWithTheRoomAndComeBackAtTheirDepths) {
    const int32_t deep = ParticleSystem_Create(), cleared = ParticleSystem_Create(), gone = ParticleSystem_Create();
    ParticleSystem_Depth(deep, 30);
    ParticleSystem_Depth(cleared, -10);
    ParticleSystem_Depth(gone, 70);
    ParticleSystem_Clear(cleared);
    EXPECT_EQ(ParticleSystem_Get(cleared)->layerElement, -1);
    ParticleSystem_Destroy(gone);
    EXPECT_EQ(Depths(), (std::vector<int32_t>{30}));
    Room_UnbindLayers(room);
    EXPECT_EQ(ParticleSystem_Get(deep)->layerElement, -1);
    EXPECT_TRUE(Depths().empty());
    Room_StartLayers(room);
    EXPECT_EQ(Depths(), (std::vector<int32_t>{0, 30}));
    for (auto [ps, depth] : {std::pair{deep, 30}, std::pair{cleared, 0}}) {
        CLayer* layer = nullptr;
        CLayerElement* e = Room_FindElement(room, ParticleSystem_Get(ps)->layerElement, &layer);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(static_cast<CLayerParticleElement*>(e)->system, ps);
        EXPECT_EQ(layer->depth, depth);
    }
    EXPECT_EQ(ParticleSystem_Get(gone), nullptr);
    ParticleSystem_Destroy(deep);
    ParticleSystem_Destroy(cleared);
    EXPECT_TRUE(Depths().empty());
}
