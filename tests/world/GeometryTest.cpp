#include <gtest/gtest.h>

#include "asset/Sprite_Main.h"
#include "world/Instance_Class.h"
#include "world/RunState.h"

namespace {

class GeometryTest : public ::testing::Test {
protected:
    CInstance* inst = nullptr;
    int32_t square = -1;  // 32 × 32, box 0..31, origin (16, 16)
    void SetUp() override {
        g_InstanceVariableCount = 4;
        auto* s = new CSprite();
        s->width = s->height = 32;
        s->xOrigin = s->yOrigin = 16;
        s->bbox = {0, 0, 31, 31};
        s->frameCount = 1;
        square = Sprite_Add(s);
        inst = new CInstance(100.0f, 100.0f, 100001, -1, false);
    }
    void TearDown() override {
        delete inst;
        Sprite_FreeAll();
        g_OptionInstanceSpatialIndex = false;
    }
    void ExpectBox(int32_t l, int32_t t, int32_t r, int32_t b) {
        const int32_t* box = inst->GetBoundingBox();
        EXPECT_EQ(box[0], l);
        EXPECT_EQ(box[1], t);
        EXPECT_EQ(box[2], r);
        EXPECT_EQ(box[3], b);
    }
};

TEST_F(GeometryTest, WithoutSpriteTheBoxIsThePositionTruncated) {
    inst->SetPosition(10.7f, -3.2f);
    ExpectBox(10, -3, 10, -3);
    EXPECT_FALSE(inst->preciseMask);
}

struct BoxCase {
    float x, y, xscale, yscale, angle;
    int32_t l, t, r, b;
};

TEST_F(GeometryTest, BoxFromSpriteScaleAndAngle) {
    const BoxCase cases[] = {
        {100, 100, 1, 1, 0, 84, 84, 115, 115},
        {100, 100, -1, 1, 0, 84, 84, 115, 115},   // mirrored: the pair is swapped
        {100, 100, 2, 0.5f, 0, 68, 92, 131, 107},
        {100.5f, 99.5f, 1, 1, 0, 84, 84, 115, 115},  // 84.5 and 83.5 round to even
        {101.5f, 100, 1, 1, 0, 86, 84, 117, 115},    // 85.5 rounds up to 86
        {100, 100, 1, 1, 90, 84, 84, 115, 115},   // a centred square turned a quarter
        {100, 100, 1, 1, 45, 77, 77, 122, 122},   // half-diagonal 22.63 each way
        {100, 100, 2, 1, 90, 84, 68, 115, 131},   // the wide side now stands up
    };
    for (const BoxCase& c : cases) {
        inst->SetSpriteIndex(square);
        inst->SetPosition(c.x, c.y);
        inst->SetImageXScale(c.xscale);
        inst->SetImageYScale(c.yscale);
        inst->SetImageAngle(c.angle);
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " scale " << c.xscale << "," << c.yscale
                                        << " angle " << c.angle);
        ExpectBox(c.l, c.t, c.r, c.b);
    }
}

TEST_F(GeometryTest, OriginOffBoxAndMaskTakesPrecedence) {
    auto* s = new CSprite();
    s->width = 20;
    s->height = 10;
    s->xOrigin = 0;
    s->yOrigin = 0;
    s->bbox = {2, 3, 17, 8};
    s->frameCount = 1;
    s->preciseMask = 1;
    const int32_t mask = Sprite_Add(s);
    inst->SetSpriteIndex(square);
    inst->SetMaskIndex(mask);
    inst->SetPosition(10, 10);
    ExpectBox(12, 13, 27, 18);
    EXPECT_TRUE(inst->preciseMask);
    inst->SetMaskIndex(-1);  // back to the sprite
    ExpectBox(-6, -6, 25, 25);
    EXPECT_FALSE(inst->preciseMask);
}

TEST_F(GeometryTest, SpatialIndexOptionTruncates) {
    g_OptionInstanceSpatialIndex = true;
    inst->SetSpriteIndex(square);
    inst->SetPosition(101.7f, 100.0f);  // 85.7: truncated to 85, rounded would be 86
    ExpectBox(85, 84, 116, 115);
}

TEST_F(GeometryTest, EverySetterMarksTheBoxAndReadersRecompute) {
    inst->SetSpriteIndex(square);
    ExpectBox(84, 84, 115, 115);
    EXPECT_FALSE(inst->bboxDirty);

    // Each setter leaves the box dirty; the next reader sees the new box.
    inst->SetPosition(200, 100);
    EXPECT_TRUE(inst->bboxDirty);
    EXPECT_EQ(inst->bbox[0], 84);  // not recomputed yet
    ExpectBox(184, 84, 215, 115);

    inst->SetImageXScale(0.5f);
    EXPECT_TRUE(inst->bboxDirty);
    ExpectBox(192, 84, 207, 115);

    inst->SetImageYScale(2);
    EXPECT_TRUE(inst->bboxDirty);
    ExpectBox(192, 68, 207, 131);

    inst->SetImageAngle(90);  // the tall narrow box now lies wide
    EXPECT_TRUE(inst->bboxDirty);
    ExpectBox(168, 92, 231, 107);

    inst->SetSpriteIndex(-1);
    EXPECT_TRUE(inst->bboxDirty);
    ExpectBox(200, 100, 200, 100);

    inst->SetMaskIndex(square);
    EXPECT_TRUE(inst->bboxDirty);
    inst->SetImageAngle(0);
    inst->SetImageXScale(1);
    inst->SetImageYScale(1);
    ExpectBox(184, 84, 215, 115);

    // Motion setters mark it too.
    inst->SetSpeed(3);
    EXPECT_TRUE(inst->bboxDirty);
    inst->GetBoundingBox();
    inst->SetHSpeed(1);
    EXPECT_TRUE(inst->bboxDirty);
}

}  // namespace

namespace {

TEST_F(GeometryTest, SpriteChangeKeepsAnImageIndexBelowTheFrameCount) {
    auto* s = new CSprite();
    s->frameCount = 4;
    const int32_t four = Sprite_Add(s);
    inst->SetSpriteIndex(four);
    inst->imageIndex = 3.5f;
    inst->SetSpriteIndex(four);
    EXPECT_EQ(inst->imageIndex, 3.5f);
    EXPECT_EQ(inst->GetImageNumber(), 4);
    inst->SetSpriteIndex(square);  // one frame: 3 is past its end
    EXPECT_EQ(inst->imageIndex, 0.0f);
    // Values far past the int range are past the last frame too.
    for (float index : {6.5f, 4.0f, 3.0e9f, 1.0e20f}) {
        inst->imageIndex = index;
        inst->SetSpriteIndex(four);
        EXPECT_EQ(inst->imageIndex, 0.0f) << index;
    }
}

}  // namespace

namespace {

TEST_F(GeometryTest, RotationTurnsCounterClockwiseAboutTheOrigin) {
    auto* s = new CSprite();
    s->width = s->height = 32;
    s->bbox = {0, 0, 31, 31};
    s->frameCount = 1;
    inst->SetSpriteIndex(Sprite_Add(s));  // origin at the top-left corner
    inst->SetImageAngle(90);              // the sprite now extends up from (100, 100)
    ExpectBox(100, 68, 131, 99);
    inst->SetImageAngle(180);  // and to the left and up
    ExpectBox(68, 68, 99, 99);
    inst->SetImageAngle(270);  // down
    ExpectBox(68, 100, 99, 131);
}

}  // namespace
