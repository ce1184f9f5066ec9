#include <gtest/gtest.h>

#include "asset/Sprite_Main.h"
#include "world/Instance_Class.h"
#include "world/Instance_Collision.h"
#include "world/RunState.h"

namespace {

// Sprites with their origin at the top-left corner, so an instance at (x, y)
// covers x .. x + width - 1.
int32_t AddSprite(int32_t w, int32_t h, uint8_t precise, std::vector<uint8_t> mask = {}) {
    auto* s = new CSprite();
    s->width = w;
    s->height = h;
    s->bbox = {0, 0, w - 1, h - 1};
    s->frameCount = 1;
    s->preciseMask = precise;
    if (!mask.empty()) s->masks.push_back(std::move(mask));
    return Sprite_Add(s);
}

// A 10 × 10 mask with only the top-left 3 × 3 corner set.
std::vector<uint8_t> CornerMask() {
    std::vector<uint8_t> m(100, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) m[static_cast<size_t>(y * 10 + x)] = 1;
    return m;
}

class CollisionTest : public ::testing::Test {
protected:
    std::vector<CInstance*> made;
    int32_t box10 = -1;     // 10 × 10, not precise
    int32_t corner10 = -1;  // 10 × 10, precise, only the top-left 3 × 3 set
    void SetUp() override {
        g_InstanceVariableCount = 4;
        box10 = AddSprite(10, 10, 0);
        corner10 = AddSprite(10, 10, 1, CornerMask());
    }
    void TearDown() override {
        for (CInstance* i : made) delete i;
        Sprite_FreeAll();
    }
    CInstance* Make(float x, float y, int32_t sprite) {
        auto* i = new CInstance(x, y, 100001 + static_cast<int32_t>(made.size()), -1, false);
        i->SetSpriteIndex(sprite);
        made.push_back(i);
        return i;
    }
};

TEST_F(CollisionTest, PointAgainstTheBox) {
    CInstance* a = Make(10, 10, box10);  // box 10..19 by 10..19
    EXPECT_TRUE(a->CollisionPoint(19.5f, 12, true));
    EXPECT_FALSE(a->CollisionPoint(20, 12, true));
    EXPECT_FALSE(a->CollisionPoint(9.99f, 12, true));
    EXPECT_TRUE(a->CollisionPoint(10, 10, false));
    EXPECT_FALSE(a->CollisionPoint(12, 20, false));
    a->markedDeleted = true;
    EXPECT_FALSE(a->CollisionPoint(12, 12, false));
}

TEST_F(CollisionTest, RectangleAndLineAgainstTheBox) {
    CInstance* a = Make(10, 10, box10);
    EXPECT_FALSE(a->CollisionRectangle(20, 0, 30, 30, false));
    EXPECT_TRUE(a->CollisionRectangle(19, 0, 30, 30, false));
    EXPECT_TRUE(a->CollisionRectangle(30, 30, 19, 19, false));  // corners in any order
    EXPECT_FALSE(a->CollisionRectangle(0, 0, 30, 9.5f, false));

    EXPECT_TRUE(a->CollisionLine(0, 15, 100, 15, false));
    EXPECT_FALSE(a->CollisionLine(0, 5, 100, 8, false));   // clipped y values both above the top
    EXPECT_TRUE(a->CollisionLine(100, 45, 0, 5, false));   // crosses the box diagonally, given backwards
    EXPECT_FALSE(a->CollisionLine(0, 0, 30, 60, false));   // passes beside the box's corner
    EXPECT_TRUE(a->CollisionLine(15, 0, 15, 30, false));   // vertical through it
    EXPECT_FALSE(a->CollisionLine(25, 0, 25, 30, false));
}

TEST_F(CollisionTest, EllipseAgainstTheBox) {
    CInstance* a = Make(10, 10, box10);
    // The ellipse of (0,0)-(12,12) has centre (6,6) and radius 6; the box corner
    // (10,10) lies 5.66 away from the centre, inside.
    EXPECT_TRUE(a->CollisionEllipse(0, 0, 12, 12, false));
    // The ellipse of (0,0)-(11,11): the box corner (10,10) is at 5.66 from
    // (5,5) with half-axes 5, so outside; the bounding rectangles overlap.
    EXPECT_FALSE(a->CollisionEllipse(0, 0, 11, 11, false));
    // Centre inside the box's columns: no corner test.
    EXPECT_TRUE(a->CollisionEllipse(12, 0, 16, 11, false));
    // Corners rounding to one x: tested as the rectangle.
    EXPECT_TRUE(a->CollisionEllipse(15.2f, 0, 14.9f, 30, false));
    EXPECT_FALSE(a->CollisionEllipse(25.2f, 0, 24.9f, 30, false));

    const int32_t e[4] = {0, 0, 10, 10};
    EXPECT_TRUE(Ellipse_ContainsPoint(e, 5, 0));
    EXPECT_FALSE(Ellipse_ContainsPoint(e, 9, 9));
    const int32_t flat[4] = {0, 5, 10, 5};  // half-axis 0 contains nothing
    EXPECT_FALSE(Ellipse_ContainsPoint(flat, 5, 5));
}

TEST_F(CollisionTest, InstancesMeetWhenBoxesOverlap) {
    CInstance* a = Make(0, 0, box10);   // 0..9
    CInstance* b = Make(10, 0, box10);  // 10..19
    EXPECT_FALSE(a->Collision_Instance(b, true));
    EXPECT_FALSE(b->Collision_Instance(a, true));
    b->SetImageXScale(1.1f);  // still 10..20
    a->SetImageXScale(1.1f);  // 0..10
    EXPECT_TRUE(a->Collision_Instance(b, true));
    EXPECT_TRUE(b->Collision_Instance(a, false));
    // Never with itself, nor with an instance marked deleted, nor without a mask sprite.
    EXPECT_FALSE(a->Collision_Instance(a, false));
    b->markedDeleted = true;
    EXPECT_FALSE(a->Collision_Instance(b, false));
    b->markedDeleted = false;
    b->SetSpriteIndex(-1);
    EXPECT_FALSE(a->Collision_Instance(b, false));
}

TEST_F(CollisionTest, PreciseMasksDecideOnlyWhenAskedFor) {
    CInstance* p = Make(0, 0, corner10);  // only 0..2 by 0..2 set
    p->GetBoundingBox();
    EXPECT_TRUE(p->preciseMask);
    EXPECT_TRUE(p->CollisionPoint(1, 1, true));
    EXPECT_FALSE(p->CollisionPoint(8, 8, true));
    EXPECT_TRUE(p->CollisionPoint(8, 8, false));  // the box alone
    EXPECT_FALSE(p->CollisionRectangle(5, 5, 9, 9, true));
    EXPECT_TRUE(p->CollisionRectangle(5, 5, 9, 9, false));
    EXPECT_TRUE(p->CollisionRectangle(2, 2, 9, 9, true));
    EXPECT_FALSE(p->CollisionLine(0, 9, 9, 9, true));
    EXPECT_FALSE(p->CollisionLine(0, 9, 9, 0, true));  // the other diagonal misses the set corner
    EXPECT_TRUE(p->CollisionLine(0, 9, 9, 0, false));
    EXPECT_TRUE(p->CollisionLine(9, 9, 0, 0, true));
    EXPECT_TRUE(p->CollisionEllipse(0, 0, 9, 9, false));
    EXPECT_FALSE(p->CollisionEllipse(4, 4, 9, 9, true));
    EXPECT_TRUE(p->CollisionEllipse(0, 0, 4, 4, true));
}

TEST_F(CollisionTest, PreciseInstanceAgainstInstance) {
    CInstance* p = Make(0, 0, corner10);
    CInstance* q = Make(6, 6, box10);  // boxes overlap at 6..9, outside the set corner
    EXPECT_TRUE(p->Collision_Instance(q, false));
    EXPECT_FALSE(p->Collision_Instance(q, true));
    EXPECT_FALSE(q->Collision_Instance(p, true));
    q->SetPosition(2, 2);  // now covers the corner pixel (2, 2)
    EXPECT_TRUE(p->Collision_Instance(q, true));
    EXPECT_TRUE(q->Collision_Instance(p, true));
    // A mirrored precise mask: the set corner moves to the right edge.
    p->SetImageXScale(-1);
    p->SetPosition(10, 0);  // covers 0..9 again, the set pixels now 7..9
    q->SetPosition(-5, 0);  // covers -5..4
    EXPECT_FALSE(p->Collision_Instance(q, true));
    q->SetPosition(0, 0);  // covers 0..9
    EXPECT_TRUE(p->Collision_Instance(q, true));
}

}  // namespace

namespace {

TEST_F(CollisionTest, RotatedPreciseMaskFollowsTheBox) {
    CInstance* p = Make(20, 20, corner10);
    p->SetImageAngle(90);  // box 20..29 by 10..19; the set corner is now at 20..22 by 17..19
    const int32_t* box = p->GetBoundingBox();
    EXPECT_EQ(box[0], 20);
    EXPECT_EQ(box[1], 10);
    EXPECT_EQ(box[2], 29);
    EXPECT_EQ(box[3], 19);
    EXPECT_TRUE(p->CollisionPoint(21, 18, true));
    EXPECT_FALSE(p->CollisionPoint(21, 12, true));
    EXPECT_FALSE(p->CollisionPoint(27, 18, true));
    EXPECT_TRUE(p->CollisionPoint(27, 12, false));
}

}  // namespace

namespace {

TEST_F(CollisionTest, LongPreciseSegmentsAreWalkedOnlyInsideTheBox) {
    CInstance* p = Make(0, 0, corner10);
    EXPECT_TRUE(p->CollisionLine(1, -2000000000.0f, 1, 2000000000.0f, true));
    EXPECT_FALSE(p->CollisionLine(6, -2000000000.0f, 6, 2000000000.0f, true));
    EXPECT_TRUE(p->CollisionLine(-1000000, -1000000, 1000000, 1000000, true));
}

}  // namespace

namespace {

TEST_F(CollisionTest, FarCoordinatesStayWithinTheIntegerRange) {
    CInstance* far = Make(3e12f, -3e12f, box10);
    const int32_t* box = far->GetBoundingBox();
    EXPECT_GT(box[0], 2000000000);
    EXPECT_LT(box[1], -2000000000);
    EXPECT_FALSE(far->CollisionPoint(5, 5, true));
    CInstance* p = Make(0, 0, corner10);
    EXPECT_TRUE(p->CollisionRectangle(-1e12f, -1e12f, 1e12f, 1e12f, true));
    EXPECT_TRUE(p->CollisionEllipse(-1e12f, -1e12f, 1e12f, 1e12f, true));
    p->imageIndex = 1e20f;
    EXPECT_TRUE(p->CollisionPoint(1, 1, true));
    EXPECT_FALSE(p->Collision_Instance(far, true));
}

}  // namespace
