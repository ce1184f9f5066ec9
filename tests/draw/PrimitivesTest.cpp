// The primitives' pixels and rules on a real device: rectangle coverage,
// circle precision, health-bar colours, free primitives.
#include "DrawWorld.h"

namespace {

class Primitives : public DrawWorld {
protected:
    void SetUp() override {
        DrawWorld::SetUp();
        ASSERT_NO_FATAL_FAILURE(BeginDeviceFrame());
        Do("draw_clear", {0.0});
    }
    void TearDown() override {
        if (g_Display.device != nullptr) End_Frame(false);
        DrawWorld::TearDown();
    }
};

TEST_F(Primitives, RectanglesCoverBothCornersAndOutlinesLightTheirCorners) {
    Do("draw_set_colour", {double(0xFFFFFF)});
    Do("draw_rectangle", {0.0, 0.0, 9.0, 9.0, 0.0});
    Do("draw_rectangle", {59.0, 29.0, 20.0, 20.0, 1.0});  // corners given reversed
    const drawworld::Picture p = BackBuffer();
    EXPECT_EQ(p.At(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(p.At(9, 9), 0xFFFFFFFFu);
    EXPECT_EQ(p.At(10, 10), 0xFF000000u);
    for (auto [x, y] : {std::pair{20, 20}, {59, 20}, {59, 29}, {20, 29}, {40, 20}, {20, 25}})
        EXPECT_EQ(p.At(x, y), 0xFFFFFFFFu) << x << "," << y;
    EXPECT_EQ(p.At(40, 25), 0xFF000000u);
}

TEST_F(Primitives, CirclePrecisionIsAMultipleOfFourWithinItsRange) {
    for (auto [asked, kept] : {std::pair{30, 28}, {2, 4}, {100, 64}, {63, 60}, {24, 24}}) {
        Do("draw_set_circle_precision", {double(asked)});
        EXPECT_EQ(GetCirclePrecision(), kept) << asked;
    }
}

TEST_F(Primitives, HealthBarsFillByAmountAndDirectionInMergedColours) {
    struct Case {
        double amount;
        double direction;
        int x, y;       // a pixel inside the filled part
        uint32_t argb;  // its colour
        int emptyX;     // a pixel that stays in the back colour
    } cases[] = {
        {50, 0, 10, 5, 0xFF808000u, 60},  // middle colour: red and green merged by half
        {150, 7, 95, 5, 0xFF00FF00u, -1},  // clamped to full, in the max colour; 7 fills from the left
        {25, 1, 95, 5, 0xFFC04000u, 5},    // from the right
    };
    for (const Case& c : cases) {
        Do("draw_clear", {0.0});
        Do("draw_healthbar", {0.0, 0.0, 99.0, 9.0, c.amount, double(0x202020), double(0x0000FF), double(0x00FF00),
                              c.direction, 1.0, 0.0});
        const drawworld::Picture p = BackBuffer();
        EXPECT_EQ(p.At(c.x, c.y), c.argb) << c.amount;
        if (c.emptyX >= 0) {
            EXPECT_EQ(p.At(c.emptyX, 5), 0xFF202020u) << c.amount;
        }
    }
}

TEST_F(Primitives, FreePrimitivesDrawWholePrimitivesOnlyAndKeepTheirVertices) {
    Do("draw_primitive_begin", {4.0});
    Do("draw_vertex_colour", {0.0, 0.0, double(0x0000FF), 1.0});
    Do("draw_vertex_colour", {40.0, 0.0, double(0x0000FF), 1.0});
    Do("draw_primitive_end", {});
    EXPECT_EQ(BackBuffer().At(5, 1), 0xFF000000u);  // two vertices make no triangle
    Do("draw_vertex_colour", {0.0, 40.0, double(0x0000FF), 1.0});
    for (int i = 0; i < 2; ++i) Do("draw_vertex", {100.0, 100.0});  // a fifth vertex is left over
    Do("draw_primitive_end", {});
    const drawworld::Picture p = BackBuffer();
    EXPECT_EQ(p.At(5, 5), 0xFFFF0000u);
    EXPECT_EQ(p.At(35, 35), 0xFF000000u);
    // Past the store's size further vertices are dropped, not written.
    Do("draw_primitive_begin", {1.0});
    for (int i = 0; i < kPrimitiveMaxVertices + 5; ++i) Do("draw_vertex", {200.0, 200.0});
    Do("draw_primitive_end", {});
}

}  // namespace
