// mp_grid_draw in the running program: the drawing layer fills the world's placeholder, and every cell
// of the grid is drawn, red where forbidden and green 128 where free.
#include "DrawWorld.h"

#include "draw/MotionGrid_Draw.h"
#include "world/Function_Game.h"
#include "world/MotionGrid_Main.h"

namespace {

class MotionGridDraw : public DrawWorld {
protected:
    void SetUp() override {
        DrawWorld::SetUp();
        InitGameFunctions();
        InitMotionGridDrawFunctions();
        ASSERT_NO_FATAL_FAILURE(BeginDeviceFrame());
        builtincall::Real("draw_clear", nullptr, nullptr, {double(0x404040)});
    }
    void TearDown() override {
        MotionGrid_FreeAll();
        if (g_Display.device != nullptr) End_Frame(false);
        DrawWorld::TearDown();
    }
};

TEST_F(MotionGridDraw, TheBuiltinDrawsEveryCellInItsColour) {
    // Two columns of one 10x20 cell at (5, 7); the second forbidden.
    const int32_t grid = MotionGrid_Create(5, 7, 2, 1, 10, 20);
    MotionGrid_AddCell(grid, 1, 0);
    builtincall::Real("mp_grid_draw", nullptr, nullptr, {double(grid)});
    builtincall::Real("mp_grid_draw", nullptr, nullptr, {99.0});  // no such grid: nothing drawn
    const drawworld::Picture p = BackBuffer();
    EXPECT_EQ(p.At(10, 16), 0xFF008000u);
    EXPECT_EQ(p.At(20, 16), 0xFFFF0000u);
    EXPECT_EQ(p.At(3, 16), 0xFF404040u);
    EXPECT_EQ(p.At(27, 16), 0xFF404040u);
    EXPECT_EQ(p.At(10, 29), 0xFF404040u);
}

}  // namespace
