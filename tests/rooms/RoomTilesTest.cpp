// The tiles of a run-time room: finding a tile under a point, the operations
// on a tile layer (every tile of one depth), adding, deleting and sorting,
// tile definitions of a template becoming tiles, and the layer animation.
#include <gtest/gtest.h>

#include <vector>

#include "core/Game_Header.h"
#include "world/Room_Class.h"
#include "world/Room_Layers.h"

namespace {

// Fields not passed here, such as the background and blend, keep RoomTile's own defaults. The id
// is handed out later, when AddTile stores the tile.
RoomTile Tile(float x, float y, int32_t w, int32_t h, float depth, float xscale = 1.0f, float yscale = 1.0f) {
    RoomTile t;
    t.x = x;
    t.y = y;
    t.width = w;
    t.height = h;
    t.depth = depth;
    t.xscale = xscale;
    t.yscale = yscale;
    return t;
}

// Reads the tiles in array order, so one comparison checks both which tiles are left and how they
// are arranged.
std::vector<float> Depths(const CRoom& room) {
    std::vector<float> d;
    for (int32_t i = 0; i < room.tileCount; ++i) d.push_back(room.tiles[i].depth);
    return d;
}

TEST(RoomTiles, FindTileAtTakesTheNearestCentreOfTheDepthUnderThePoint) {
    CRoom room;
    room.AddTile(Tile(0, 0, 40, 40, 10));         // 0: centre (20, 20)
    room.AddTile(Tile(10, 10, 20, 20, 10));       // 1: centre (20, 20), same distance: 0 stays
    room.AddTile(Tile(25, 25, 10, 10, 10));       // 2: centre (30, 30)
    room.AddTile(Tile(28, 28, 4, 4, 5));          // 3: nearer, but another depth
    room.AddTile(Tile(100, 0, 10, 10, 10, 3.0f));  // 4: scaled to 30 wide
    struct Case {
        float x, y;
        int32_t tile;
    };
    // At (26, 26) tiles 0, 1 and 2 all cover the point: centre (30, 30) is about 5.7 away and (20,
    // 20) about 8.5, so tile 2 wins. At (24, 24) tile 2, which starts at 25, no longer covers it.
    // Tile 4 spans 100 to 130 once scaled, so 125 hits and 131 misses.
    const Case cases[] = {
        {20, 20, 0}, {29, 29, 2}, {26, 26, 2}, {24, 24, 0}, {39.9f, 1, 0}, {40, 1, -1},  // right edge is outside
        {125, 5, 4}, {131, 5, -1}, {-1, 5, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(room.FindTileAt(10, c.x, c.y), c.tile) << c.x << "," << c.y;
    EXPECT_EQ(room.FindTileAt(5, 30, 30), 3);
    EXPECT_EQ(room.FindTileAt(7, 30, 30), -1);
}

TEST(RoomTiles, LayerOperationsTouchOnlyTheirDepth) {
    CRoom room;
    // The tiles of depth 1 sit between the others, so deleting that layer has to close several
    // gaps instead of cutting off one end.
    for (float depth : {1.0f, 2.0f, 1.0f, 3.0f, 1.0f}) room.AddTile(Tile(0, 0, 10, 10, depth));
    room.HideTileLayer(1);
    room.OffsetTileLayer(1, 5, -2);
    for (int32_t i = 0; i < room.tileCount; ++i) {
        bool layer = room.tiles[i].depth == 1.0f;
        EXPECT_EQ(room.tiles[i].visible, !layer) << i;
        EXPECT_EQ(room.tiles[i].x, layer ? 5.0f : 0.0f) << i;
        EXPECT_EQ(room.tiles[i].y, layer ? -2.0f : 0.0f) << i;
    }
    room.ShowTileLayer(1);
    EXPECT_TRUE(room.tiles[0].visible);
    // Depth 3 merges into depth 2 where it stands; changing a depth does not move the tile in the
    // array.
    room.SetTileLayerDepth(3, 2);
    EXPECT_EQ(Depths(room), (std::vector<float>{1, 2, 1, 2, 1}));

    // Taken before the delete, because this tile moves from index 1 to index 0.
    int32_t firstOfTwo = room.tiles[1].id;
    room.DeleteTileLayer(1);
    EXPECT_EQ(Depths(room), (std::vector<float>{2, 2}));
    EXPECT_EQ(room.tiles[0].id, firstOfTwo);  // the others keep their order
    room.DeleteTilesAt(2, 50, 50);          // covers nothing
    EXPECT_EQ(room.tileCount, 2);
    // Both remaining tiles cover (5, 5) and both go in one call, whereas FindTileAt would pick
    // just one of them.
    room.DeleteTilesAt(2, 5, 5);
    EXPECT_EQ(room.tileCount, 0);
    EXPECT_EQ(room.tiles, nullptr);  // the array goes with the last tile
    // AddTile returns the index, not the id, so it starts from 0 again once the array is gone.
    EXPECT_EQ(room.AddTile(Tile(0, 0, 1, 1, 0)), 0);
}

TEST(RoomTiles, AddingGrowsByTenSortingKeepsEqualDepthsInOrder) {
    CRoom room;
    // The id counter is shared by every room, so the ids below are checked relative to its value
    // here.
    int32_t last = g_LastTileId;
    for (int i = 0; i < 10; ++i) room.AddTile(Tile(0, 0, 1, 1, 0));
    EXPECT_EQ(room.tileCapacity, 10);
    EXPECT_EQ(room.AddTile(Tile(0, 0, 1, 1, 0)), 10);
    EXPECT_EQ(room.tileCapacity, 20);
    EXPECT_EQ(room.tiles[10].id, last + 11);
    EXPECT_EQ(room.FindTile(last + 4), 3);

    CRoom sorted;
    for (float depth : {10.0f, 20.0f, 20.0f, 5.0f}) sorted.AddTile(Tile(0, 0, 1, 1, depth));
    // Equal depths look the same in the sorted list; only the ids show that the two tiles of depth
    // 20 were not swapped.
    int32_t a = sorted.tiles[1].id, b = sorted.tiles[2].id;
    sorted.SortTiles();
    EXPECT_EQ(Depths(sorted), (std::vector<float>{20, 20, 10, 5}));
    EXPECT_EQ(sorted.tiles[0].id, a);
    EXPECT_EQ(sorted.tiles[1].id, b);
}

TEST(RoomTiles, TileDefinitionsOfATemplateBecomeTilesOfItsCopy) {
    CRoom templ;
    templ.hasSource = true;
    // The top byte of the colour becomes the alpha (0x80 is 128, giving 128/255) and the low three
    // bytes become the blend, 0xFF0000.
    int32_t first = templ.AddTileDefinition(3, 1, 2, 16, 8, 40, 50, 100, 2.0f, 0.5f, 0x80FF0000u);
    int32_t second = templ.AddTileDefinition(4, 0, 0, 4, 4, 0, 0, -5, 1.0f, 1.0f, 0xFFFFFFFFu);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(g_LastTileId, second);
    ASSERT_EQ(templ.tileDefCount, 2);

    CRoom copy;
    copy.CopyFrom(&templ, true);
    ASSERT_EQ(copy.tileCount, 2);
    const RoomTile& t = copy.tiles[0];
    EXPECT_EQ(t.id, first);
    EXPECT_EQ(t.background, 3);
    EXPECT_EQ(t.x, 40.0f);
    EXPECT_EQ(t.depth, 100.0f);
    EXPECT_EQ(t.xscale, 2.0f);
    EXPECT_EQ(t.blend, 0xFF0000);
    EXPECT_FLOAT_EQ(t.alpha, 128.0f / 255.0f);
    // 16 x 8 scaled by 2 and 0.5 covers x 40 to 72 and y 50 to 54, so the point is just inside.
    // Unscaled, the tile would end at x 56 and miss it.
    EXPECT_EQ(copy.FindTileAt(100, 71, 53), 0);  // 32 x 4 after scaling

    templ.ClearTileDefinitions();
    EXPECT_EQ(templ.tileDefCount, 0);
}

TEST(RoomTiles, LayersAnimateInTheNewerLayoutOnly) {
    CRoom room;
    CLayer* layer = Layer_Create(&room, 0);
    ASSERT_NE(layer, nullptr);
    layer->hspeed = 3.0f;
    g_NewerLayout = false;
    room.UpdateLayerAnimation();
    EXPECT_EQ(layer->x, 0.0f);
    g_NewerLayout = true;
    room.UpdateLayerAnimation();
    // The flag is global, so it is put back before other tests run.
    g_NewerLayout = false;
    EXPECT_EQ(layer->x, 3.0f);
}

}  // namespace
