// Collision masks made at run time (alpha, rectangle, ellipse, diamond,
// accumulated frames) and the precise tests that the instance model calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asset/Sprite_Class.h"

namespace {

// A w × h sprite with frame bitmaps filled by `opaque(frame, x, y)`.
template <typename F>
std::unique_ptr<CSprite> BitmapSprite(int32_t w, int32_t h, int32_t frames, F opaque) {
    auto s = std::make_unique<CSprite>();
    s->Clear();
    s->width = w;
    s->height = h;
    s->frameCount = frames;
    for (int32_t f = 0; f < frames; ++f) {
        auto* pixels = new uint32_t[size_t(w * h)];
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) pixels[y * w + x] = opaque(f, x, y) ? 0xFF00FF00u : 0x0000FF00u;
        s->frameBitmaps.push_back(std::make_unique<CBitmap32>());
        s->frameBitmaps.back()->Adopt(pixels, w, h);
    }
    s->ownEntries = true;  // frames of its own, not container entries
    return s;
}

std::string Picture(const CSprite& s, int32_t frame) {
    std::string out;
    for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) out += s.masks[size_t(frame)][size_t(y * s.width + x)] ? '#' : '.';
        out += '\n';
    }
    return out;
}

const int32_t kRoomBox[4] = {-1000, -1000, 1000, 1000};

}  // namespace

TEST(SpriteMask, ShapesOverTheBoundingBox) {
    auto s = BitmapSprite(10, 10, 1, [](int, int, int) { return false; });
    s->SetCollisionMask(true, 0, {}, 2, 0);  // ellipse over the whole frame
    ASSERT_TRUE(s->masksBuilt);
    // Centre 4, radius 4.5: (0, 4) is solid ((4 / 4.5)² = 0.79), the corners are not.
    EXPECT_EQ(Picture(*s, 0),
              "..#####...\n"
              ".#######..\n"
              "#########.\n"
              "#########.\n"
              "#########.\n"
              "#########.\n"
              "#########.\n"
              ".#######..\n"
              "..#####...\n"
              "..........\n");

    s->SetCollisionMask(true, 2, {2, 1, 6, 5}, 3, 0);  // diamond in a manual box
    EXPECT_EQ(Picture(*s, 0),
              "..........\n"
              "....#.....\n"
              "...###....\n"
              "..#####...\n"
              "...###....\n"
              "....#.....\n"
              "..........\n"
              "..........\n"
              "..........\n"
              "..........\n");
    EXPECT_EQ(s->bboxMode, 2);

    s->SetCollisionMask(true, 2, {-5, 8, 20, 30}, 1, 0);  // rectangle, box clamped into the frame
    EXPECT_EQ(s->bbox.left, 0);
    EXPECT_EQ(s->bbox.right, 9);
    EXPECT_EQ(s->bbox.bottom, 9);
    EXPECT_EQ(Picture(*s, 0).substr(88), "##########\n##########\n");
    EXPECT_EQ(Picture(*s, 0).find('#'), 88u);

    s->SetCollisionMask(true, 1, {}, 7, 0);  // an unknown shape: nothing solid
    EXPECT_EQ(Picture(*s, 0).find('#'), std::string::npos);
}

TEST(SpriteMask, AlphaMasksWithToleranceAndSharedFrameZero) {
    // Frame f is solid in column f only; alpha 0x7F in column 3 of every frame.
    auto s = BitmapSprite(4, 1, 3, [](int f, int x, int) { return x == f; });
    for (auto& b : s->frameBitmaps) b->Pixels()[3] = 0x7F000000u;
    s->SetCollisionMask(false, 0, {}, 0, 0);
    EXPECT_EQ(Picture(*s, 0), "#..#\n");
    // Without separate masks a later frame adds frame 0's mask, not frame 1's.
    EXPECT_EQ(Picture(*s, 2), "#.##\n");
    EXPECT_EQ(Picture(*s, 1), "##.#\n");
    // The tolerance is compared with the alpha bits in place (alpha × 2^24),
    // so every tolerance up to 255 keeps any non-zero alpha solid.
    s->SetCollisionMask(true, 0, {}, 0, 255);
    EXPECT_EQ(Picture(*s, 0), "#..#\n");
    s->SetCollisionMask(true, 0, {}, 0, 0x7F000000);
    EXPECT_EQ(Picture(*s, 0), "#...\n");
    // Automatic masks: only for precise, transparent sprites with frames of their own.
    s->preciseMask = 1;
    s->transparent = true;
    s->BuildPreciseMasks();
    ASSERT_TRUE(s->masksBuilt);
    EXPECT_EQ(Picture(*s, 1), ".#.#\n");
    s->SetPrecise(false);
    EXPECT_FALSE(s->masksBuilt);
    s->SetPrecise(true);
    EXPECT_TRUE(s->masksBuilt);
    s->transparent = false;
    s->BuildPreciseMasks();
    EXPECT_FALSE(s->masksBuilt);
}

TEST(SpriteMask, ShapeTestsMapRoomPixelsIntoTheFrame) {
    // A 4 × 4 sprite, origin (1, 1), solid only at frame pixel (3, 0).
    auto s = BitmapSprite(4, 4, 1, [](int, int x, int y) { return x == 3 && y == 0; });
    s->xOrigin = s->yOrigin = 1;
    s->preciseMask = 1;
    s->BuildPreciseMasks();
    ASSERT_TRUE(s->masksBuilt);
    // Unscaled at (10, 10): frame pixel (3, 0) is room pixel (12, 9).
    EXPECT_TRUE(s->CollidePoint(0, kRoomBox, 10, 10, 1, 1, 0, 12, 9));
    EXPECT_FALSE(s->CollidePoint(0, kRoomBox, 10, 10, 1, 1, 0, 11, 9));
    // Scaled by 2: room pixels 14 and 15 (and rows 8 and 9) land on it.
    for (int32_t px : {14, 15}) EXPECT_TRUE(s->CollidePoint(0, kRoomBox, 10, 10, 2, 2, 0, px, 8)) << px;
    EXPECT_FALSE(s->CollidePoint(0, kRoomBox, 10, 10, 2, 2, 0, 13, 8));
    // Mirrored: the pixel lies left of the origin.
    EXPECT_TRUE(s->CollidePoint(0, kRoomBox, 10, 10, -1, 1, 0, 8, 9));
    // Turned 90° counter-clockwise: right of the origin becomes above it.
    EXPECT_TRUE(s->CollidePoint(0, kRoomBox, 10, 10, 1, 1, 90, 9, 8));
    EXPECT_FALSE(s->CollidePoint(0, kRoomBox, 10, 10, 1, 1, 90, 12, 9));

    const int32_t hit[4] = {12, 9, 20, 20}, miss[4] = {0, 0, 11, 20};
    EXPECT_TRUE(s->CollideRectangle(0, kRoomBox, 10, 10, 1, 1, 0, hit));
    EXPECT_FALSE(s->CollideRectangle(0, kRoomBox, 10, 10, 1, 1, 0, miss));
    // The rectangle walk stays inside the instance's box.
    const int32_t box[4] = {9, 10, 12, 12};
    EXPECT_FALSE(s->CollideRectangle(0, box, 10, 10, 1, 1, 0, hit));
    // Ellipse filling (10, 7)-(14, 11): centre (12, 9) is in, corner (10, 7) is out.
    const int32_t ellipse[4] = {10, 7, 14, 11}, corner[4] = {12, 9, 16, 13};
    EXPECT_TRUE(s->CollideEllipse(0, kRoomBox, 10, 10, 1, 1, 0, ellipse));
    EXPECT_FALSE(s->CollideEllipse(0, kRoomBox, 10, 10, 1, 1, 0, corner));  // (12, 9) is its corner
    // Segments: through (12, 9) shallow and steep, horizontal, and one passing by.
    EXPECT_TRUE(s->CollideLine(0, kRoomBox, 10, 10, 1, 1, 0, 0, 3, 24, 15));
    EXPECT_TRUE(s->CollideLine(0, kRoomBox, 10, 10, 1, 1, 0, 10, 1, 14, 17));
    EXPECT_TRUE(s->CollideLine(0, kRoomBox, 10, 10, 1, 1, 0, 0, 9, 30, 9));
    EXPECT_FALSE(s->CollideLine(0, kRoomBox, 10, 10, 1, 1, 0, 0, 4, 24, 16));
}

TEST(SpriteMask, MissingMasksFramesAndStoredMaskSharing) {
    CSprite bare;
    bare.Clear();
    bare.width = bare.height = 4;
    bare.frameCount = 1;
    EXPECT_TRUE(bare.CollidePoint(0, kRoomBox, 0, 0, 1, 1, 0, 100, 100));  // no masks: solid
    bare.masks.assign(1, std::vector<uint8_t>(16, 0));
    bare.frameCount = 0;
    EXPECT_FALSE(bare.CollidePoint(0, kRoomBox, 0, 0, 1, 1, 0, 0, 0));  // masks but no frames

    // One stored mask (2 bytes a row for 10 pixels) shared by 4 frames: frame 3 uses it.
    const uint8_t stored[2] = {0x00, 0x80};  // pixel 8 of the only row
    CSprite one;
    one.Clear();
    one.width = 10;
    one.height = 1;
    one.frameCount = 4;
    one.frameEntries.assign(4, nullptr);
    one.storedMaskCount = 1;
    one.storedMasks = stored;
    EXPECT_TRUE(one.CollidePoint(3, kRoomBox, 0, 0, 1, 1, 0, 8, 0));
    EXPECT_FALSE(one.CollidePoint(-1, kRoomBox, 0, 0, 1, 1, 0, 7, 0));
    EXPECT_TRUE(one.CollidePoint(0, kRoomBox, 0, 0, 1, 1, 0.00005f, 8, 0));  // below the turning threshold
}

TEST(SpriteMask, SpriteAgainstSpriteUsesBothMasks) {
    auto a = BitmapSprite(4, 1, 1, [](int, int x, int) { return x == 3; });
    auto b = BitmapSprite(1, 1, 1, [](int, int, int) { return true; });
    a->preciseMask = b->preciseMask = 1;
    a->BuildPreciseMasks();
    b->BuildPreciseMasks();
    // a at (0, 0) is solid at room pixel 3 only.
    for (int32_t bx = 0; bx < 6; ++bx) {
        const int32_t boxA[4] = {0, 0, 3, 0}, boxB[4] = {bx, 0, bx, 0};
        EXPECT_EQ(a->CollideSprite(0, boxA, 0, 0, 1, 1, 0, b.get(), 0, boxB, bx, 0, 1, 1, 0), bx == 3) << bx;
    }
    // xscale 2: room X = x + 3 maps to column trunc(1.5) = 1 (empty), X = x + 6 to column 3.
    const int32_t wide[4] = {0, 0, 7, 0};
    const int32_t at3[4] = {3, 0, 3, 0}, at6[4] = {6, 0, 6, 0};
    EXPECT_FALSE(a->CollideSprite(0, wide, 0, 0, 2, 1, 0, b.get(), 0, at3, 3, 0, 1, 1, 0));
    EXPECT_TRUE(a->CollideSprite(0, wide, 0, 0, 2, 1, 0, b.get(), 0, at6, 6, 0, 1, 1, 0));
    // A sprite that is not precise collides by its bounding box.
    b->preciseMask = 0;
    b->bbox = {0, 0, 0, 0};
    EXPECT_TRUE(a->CollideSprite(0, wide, 0, 0, 2, 1, 0, b.get(), 0, at6, 6, 0, 1, 1, 0));
    EXPECT_FALSE(a->CollideSprite(0, wide, 0, 0, 2, 1, 0, nullptr, 0, at6, 6, 0, 1, 1, 0));
}
