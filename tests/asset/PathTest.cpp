#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "asset/Path_Main.h"

namespace {

struct PathTableTest : ::testing::Test {
    void SetUp() override { Path_Init(); }
    void TearDown() override { Path_FreeAll(); }
};

void ExpectPosition(const CPath& path, float fraction, float x, float y, float speed) {
    float px, py, ps;
    path.GetPosition(fraction, &px, &py, &ps);
    EXPECT_NEAR(px, x, 1e-3f) << "fraction " << fraction;
    EXPECT_NEAR(py, y, 1e-3f) << "fraction " << fraction;
    EXPECT_NEAR(ps, speed, 1e-3f) << "fraction " << fraction;
}

}  // namespace

TEST(PathTest, StraightClosedAndOpenLengthTimeAndPosition) {
    CPath path;  // new paths are closed, straight, precision 4
    EXPECT_TRUE(path.GetClosed());
    EXPECT_EQ(path.GetKind(), 0);
    EXPECT_EQ(path.GetPrecision(), 4);
    EXPECT_EQ(path.AddPoint(0, 0, 100), 0);
    EXPECT_EQ(path.AddPoint(100, 0, 100), 1);
    ASSERT_EQ(path.InternalPoints().size(), 3u);
    EXPECT_FLOAT_EQ(path.InternalPoints()[2].x, 0.0f);
    EXPECT_FLOAT_EQ(path.GetLength(), 200.0f);
    EXPECT_FLOAT_EQ(path.GetTime(), 200.0f);
    ExpectPosition(path, 0.5f, 100, 0, 100);
    ExpectPosition(path, 0.75f, 50, 0, 100);

    path.SetClosed(false);
    EXPECT_FLOAT_EQ(path.GetLength(), 100.0f);
    EXPECT_FLOAT_EQ(path.GetTime(), 100.0f);
    ExpectPosition(path, 0.5f, 50, 0, 100);
    ExpectPosition(path, -1.0f, 0, 0, 100);
    ExpectPosition(path, 2.0f, 100, 0, 100);
}

TEST(PathTest, SpeedPointsSetTheTimeAndInterpolate) {
    CPath path;
    path.SetClosed(false);
    path.AddPoint(0, 0, 100);
    path.AddPoint(100, 0, 50);
    EXPECT_NEAR(path.GetTime(), 100.0f / 0.75f, 1e-3f);
    EXPECT_NEAR(path.GetSpeed(0.5f), 75.0f, 1e-4f);
    // Speeds adding up to zero add no time instead of an infinite one.
    CPath still;
    still.SetClosed(false);
    still.AddPoint(0, 0, 0);
    still.AddPoint(10, 0, 0);
    EXPECT_FLOAT_EQ(still.GetTime(), 0.0f);
}

TEST(PathTest, EmptyAndSinglePointPaths) {
    CPath path;
    ExpectPosition(path, 0.5f, 0, 0, 100);
    EXPECT_FLOAT_EQ(path.GetLength(), 0.0f);
    path.AddPoint(7, 9, 30);
    ExpectPosition(path, 0.5f, 7, 9, 30);
    const SPathPoint outside = path.GetPoint(-1);
    EXPECT_EQ(outside.x, 0.0f);
    EXPECT_EQ(outside.speed, 1.0f);
}

TEST(PathTest, SmoothPathsFollowTheCurve) {
    CPath path;
    path.SetClosed(false);
    path.SetKind(1);
    path.SetPrecision(0);
    path.AddPoint(0, 0, 100);
    path.AddPoint(100, 0, 100);
    path.AddPoint(100, 100, 100);
    ASSERT_EQ(path.InternalPoints().size(), 2u);  // precision 0: the ends only
    EXPECT_FLOAT_EQ(path.InternalPoints()[1].y, 100.0f);

    path.SetPrecision(1);  // one halving: the curve's midpoint between the leg midpoints
    const auto& points = path.InternalPoints();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_FLOAT_EQ(points[1].x, 87.5f);  // (50 + 2*100 + 100) / 4
    EXPECT_FLOAT_EQ(points[1].y, 12.5f);

    // Closed smooth path with precision 0 has no internal points at all.
    path.SetClosed(true);
    path.SetPrecision(0);
    EXPECT_TRUE(path.InternalPoints().empty());
    EXPECT_FLOAT_EQ(path.GetLength(), 0.0f);

    // A closed smooth square returns to its start and is shorter than its sides.
    CPath square;
    square.SetKind(1);
    for (auto [x, y] : {std::pair{0, 0}, {100, 0}, {100, 100}, {0, 100}}) square.AddPoint(x, y, 100);
    const auto& ring = square.InternalPoints();
    ASSERT_GT(ring.size(), 8u);
    EXPECT_FLOAT_EQ(ring.front().x, ring.back().x);
    EXPECT_FLOAT_EQ(ring.front().y, ring.back().y);
    EXPECT_GT(square.GetLength(), 4 * 50.0f * 1.41f);
    EXPECT_LT(square.GetLength(), 400.0f);
}

TEST(PathTest, SettersClampAndPointEditsRecompute) {
    CPath path;
    path.SetPrecision(12);
    EXPECT_EQ(path.GetPrecision(), 8);
    path.SetPrecision(-3);
    EXPECT_EQ(path.GetPrecision(), 0);
    path.SetKind(5);
    EXPECT_EQ(path.GetKind(), 0);
    path.SetKind(-1);
    EXPECT_EQ(path.GetKind(), 0);

    path.SetClosed(false);
    path.AddPoint(0, 0, 100);
    path.AddPoint(10, 0, 100);
    path.InsertPoint(1, 5, 5, 100);
    path.InsertPoint(9, 1, 1, 1);  // outside: nothing
    path.ChangePoint(2, 10, 10, 100);
    path.DeletePoint(-1);
    EXPECT_EQ(path.GetNumber(), 3);
    EXPECT_NEAR(path.GetLength(), 2 * std::sqrt(50.0f), 1e-4f);
    path.DeletePoint(0);
    EXPECT_NEAR(path.GetLength(), std::sqrt(50.0f), 1e-4f);
}

TEST(PathTest, GeometryAroundTheCentre) {
    CPath path;
    path.SetClosed(false);
    path.AddPoint(0, 0, 100);
    path.AddPoint(100, 50, 100);
    float cx, cy;
    path.GetCentre(&cx, &cy);
    EXPECT_FLOAT_EQ(cx, 50.0f);
    EXPECT_FLOAT_EQ(cy, 25.0f);
    path.Mirror();
    EXPECT_FLOAT_EQ(path.GetPoint(0).x, 100.0f);
    path.Flip();
    EXPECT_FLOAT_EQ(path.GetPoint(0).y, 50.0f);
    path.Rescale(2, 1);
    EXPECT_FLOAT_EQ(path.GetPoint(0).x, 150.0f);
    path.Rotate(90);  // x' = y, y' = -x about the centre (50, 25)
    EXPECT_NEAR(path.GetPoint(0).x, 75.0f, 1e-3f);
    EXPECT_NEAR(path.GetPoint(0).y, -75.0f, 1e-3f);
    path.Translate(1, 2);
    EXPECT_NEAR(path.GetPoint(0).x, 76.0f, 1e-3f);
    path.Append(&path);
    EXPECT_EQ(path.GetNumber(), 4);
    path.Reverse();
    EXPECT_NEAR(path.GetPoint(3).x, 76.0f, 1e-3f);
    CPath empty;
    empty.GetCentre(&cx, &cy);
    EXPECT_EQ(cx, 0.0f);
    EXPECT_EQ(cy, 0.0f);
}

TEST(PathTest, LongPathsBuildAndWalkConsistently) {
    // Built point by point, then read: positions match the piecewise line.
    CPath path;
    path.SetClosed(false);
    const int n = 20000;
    for (int i = 0; i < n; ++i) path.AddPoint(static_cast<float>(i), 0, 100);
    EXPECT_FLOAT_EQ(path.GetLength(), static_cast<float>(n - 1));
    EXPECT_NEAR(path.GetX(0.25f), (n - 1) * 0.25f, 0.01f);
    path.ChangePoint(n - 1, static_cast<float>(n - 2), 10, 100);
    EXPECT_FLOAT_EQ(path.GetLength(), static_cast<float>(n - 2 + 10));
}

TEST_F(PathTableTest, AddDuplicateAssignDeleteAndNames) {
    const int32_t a = Path_Add();
    EXPECT_STREQ(Path_Name(a), "__newpath0");
    Path_Data(a)->AddPoint(0, 0, 100);
    Path_Data(a)->AddPoint(30, 40, 100);
    const int32_t b = Path_Duplicate(a);
    EXPECT_EQ(b, 1);
    EXPECT_STREQ(Path_Name(b), "__newpath1");
    EXPECT_FLOAT_EQ(Path_Data(b)->GetLength(), 100.0f);
    EXPECT_EQ(Path_Find("__newpath1"), 1);
    EXPECT_EQ(Path_Duplicate(7), -1);

    EXPECT_FALSE(Path_Assign(a, a));  // self-assignment is refused and changes nothing
    EXPECT_EQ(Path_Data(a)->GetNumber(), 2);

    EXPECT_TRUE(Path_Delete(a));
    EXPECT_FALSE(Path_Delete(a));
    EXPECT_FALSE(Path_Exists(a));
    EXPECT_STREQ(Path_Name(a), "<undefined>");
    EXPECT_TRUE(Path_Assign(a, b));  // an empty slot gets a new path
    EXPECT_EQ(Path_Data(a)->GetNumber(), 2);
    EXPECT_FALSE(Path_Assign(5, b));
}

TEST_F(PathTableTest, PathChunkLoadsAndRejectsDamage) {
    // Container: [FORM-relative] name text, a PATH body with one empty slot
    // and one path, all offsets from the base.
    std::vector<uint8_t> data(256, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&data[at], &v, 4); };
    auto putf = [&](size_t at, float v) { std::memcpy(&data[at], &v, 4); };
    put(8, 5);
    std::memcpy(&data[12], "route", 6);  // name at 12, length before it
    const size_t body = 32;
    put(body, 2);
    put(body + 4, 0);
    put(body + 8, 64);
    put(64, 12);      // name
    put(68, 0);       // straight
    put(72, 0);       // open
    put(76, 4);       // precision
    put(80, 2);       // points
    putf(84, 0), putf(88, 0), putf(92, 100);
    putf(96, 0), putf(100, 50), putf(104, 100);
    ASSERT_TRUE(Path_Load(&data[body], 256 - body, ChunkContext{data.data(), uint32_t(data.size()), false}));
    EXPECT_EQ(Path_Count(), 2);
    EXPECT_FALSE(Path_Exists(0));
    EXPECT_EQ(Path_Find("route"), 1);
    EXPECT_FLOAT_EQ(Path_Data(1)->GetLength(), 50.0f);

    // A stored precision is held to the setter's range 0..8 (each step
    // doubles a smooth path's points: 20 gave a million, 64 never ended).
    put(68, 1);  // smooth
    for (auto [stored, kept] : {std::pair{20, 8}, {64, 8}, {-3, 0}, {0x7FFFFFFF, 8}, {5, 5}}) {
        put(76, uint32_t(stored));
        ASSERT_TRUE(Path_Load(&data[body], 256 - body, ChunkContext{data.data(), uint32_t(data.size()), false}));
        ASSERT_TRUE(Path_Exists(1));
        EXPECT_EQ(Path_Data(1)->GetPrecision(), kept) << stored;
        EXPECT_LE(Path_Data(1)->InternalPoints().size(), 2u << 8) << stored;
    }
    put(68, 0);

    // A point count running past the chunk's end drops that path.
    put(80, 1000);
    ASSERT_TRUE(Path_Load(&data[body], 256 - body, ChunkContext{data.data(), uint32_t(data.size()), false}));
    EXPECT_FALSE(Path_Exists(1));
    // A slot count larger than the chunk is refused.
    put(body, 0x40000000);
    ASSERT_TRUE(Path_Load(&data[body], 256 - body, ChunkContext{data.data(), uint32_t(data.size()), false}));
    EXPECT_EQ(Path_Count(), 0);
}
