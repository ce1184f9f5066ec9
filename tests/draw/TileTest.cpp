// The older tile model's built-ins over the current room's tiles: ids from
// the global counter, lookups and their reports, layers of one depth, the
// tile under a point and the id lists.
#include "DrawWorld.h"
#include "asset/Background_Main.h"

namespace {

class Tiles : public DrawWorld {
protected:
    double background = -1;
    void SetUp() override {
        DrawWorld::SetUp();
        Background_Init();
        background = Background_AddEmpty();
    }
    void TearDown() override {
        Background_Free();
        DrawWorld::TearDown();
    }
    double Add(double left, double x, double y, double depth, double w = 10, double h = 10) {
        return Real("tile_add", {background, left, 0.0, w, h, x, y, depth});
    }
    // The elements of an array answer (NaN marks a non-array).
    std::vector<double> Ids(const char* name, std::vector<builtincall::Arg> args) {
        TypedValue result = TypedValue_Undefined();
        builtincall::Call(result, name, nullptr, nullptr, std::move(args));
        std::vector<double> out;
        if (result.Kind() != VALUE_ARRAY) {
            out.push_back(std::nan(""));
        } else if (result.arr != nullptr) {
            for (int32_t r = 0; r < result.arr->rowCount; ++r)
                for (int32_t i = 0; i < result.arr->rows[r].length; ++i) out.push_back(result.arr->rows[r].items[i].real);
        }
        TypedValue_Free(result);
        return out;
    }
};

TEST_F(Tiles, AddedTilesTakeRisingIdsAndMissingOnesAreReported) {
    const double first = Add(0, 10, 20, 5), second = Add(16, 30, 20, 5);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Real("tile_get_id", {0.0}), first);
    EXPECT_EQ(Real("tile_get_id", {2.0}), -1.0);
    EXPECT_EQ(Real("tile_get_count", {}), 2.0);
    EXPECT_EQ(Real("tile_get_x", {first}), 10.0);
    EXPECT_EQ(Real("tile_get_left", {second}), 16.0);
    EXPECT_EQ(Real("tile_get_blend", {first}), double(0xFFFFFF));
    EXPECT_EQ(Real("tile_get_visible", {first}), 1.0);
    Do("tile_set_scale", {first, 2.0, 3.0});
    EXPECT_EQ(Real("tile_get_yscale", {first}), 3.0);

    EXPECT_EQ(Real("tile_get_x", {first + 50}), 0.0);
    EXPECT_NE(Errors().find("Tile does not exist."), std::string::npos);
    EXPECT_EQ(Real("tile_exists", {first + 50}), 0.0);
    EXPECT_EQ(Real("tile_add", {background + 9, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0}), -1.0);
    EXPECT_NE(Errors().find("Background does not exist."), std::string::npos);

    Do("tile_delete", {first});
    EXPECT_EQ(Real("tile_exists", {first}), 0.0);
    EXPECT_EQ(Real("tile_get_id", {0.0}), second);  // later tiles moved down
}

TEST_F(Tiles, LayersOfOneDepthAreFoundShiftedHiddenAndDeletedTogether) {
    // Two overlapping tiles at depth 5: the one whose centre is nearer wins.
    const double wide = Add(0, 0, 0, 5, 100, 100), small = Add(0, 40, 40, 5, 10, 10);
    const double other = Add(0, 45, 45, 7);
    EXPECT_EQ(Real("tile_layer_find", {5.0, 44.0, 44.0}), small);
    EXPECT_EQ(Real("tile_layer_find", {5.0, 50.0, 50.0}), wide);  // the small one's right edge is outside
    EXPECT_EQ(Real("tile_layer_find", {5.0, 10.0, 10.0}), wide);
    EXPECT_EQ(Real("tile_layer_find", {5.0, 100.0, 10.0}), -1.0);  // the right edge is outside
    EXPECT_EQ(Real("tile_layer_find", {7.0, 50.0, 50.0}), other);

    Do("tile_layer_shift", {5.0, 3.0, -2.0});
    EXPECT_EQ(Real("tile_get_x", {small}), 43.0);
    EXPECT_EQ(Real("tile_get_y", {wide}), -2.0);
    EXPECT_EQ(Real("tile_get_x", {other}), 45.0);
    Do("tile_layer_hide", {5.0});
    EXPECT_EQ(Real("tile_get_visible", {wide}), 0.0);
    EXPECT_EQ(Real("tile_get_visible", {other}), 1.0);

    EXPECT_EQ(Ids("tile_get_ids_at_depth", {5.0}), (std::vector<double>{wide, small}));
    EXPECT_EQ(Ids("tile_get_ids", {}), (std::vector<double>{wide, small, other}));
    // No tile at the depth: an empty array, not one that holds the id 0.
    EXPECT_TRUE(Ids("tile_get_ids_at_depth", {6.0}).empty());

    Do("tile_layer_delete_at", {5.0, 46.0, 46.0});  // both cover the point
    EXPECT_EQ(Real("tile_get_count", {}), 1.0);
    Do("tile_layer_depth", {7.0, 9.0});
    EXPECT_EQ(Real("tile_get_depth", {other}), 9.0);
    Do("tile_layer_delete", {9.0});
    EXPECT_EQ(Real("tile_get_count", {}), 0.0);
}

}  // namespace
