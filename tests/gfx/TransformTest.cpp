// Matrices, view projections, world transforms and their stack.
#include <cmath>

#include "GfxFixture.h"
#include "gfx/Matrix.h"

namespace {

// Goes on after a mismatch, so one run lists every wrong element with its index. The expected list
// needs at least sixteen values, as it is indexed without a check.
void ExpectMatrix(const float* actual, const std::vector<float>& expected, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[static_cast<size_t>(i)], 1e-5f) << what << " [" << i << "]";
}

const std::vector<float> kIdentityF = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(GfxMatrix, BuildersFollowTheLeftHandedFormulas) {
    float m[16];
    Matrix_BuildOrtho(m, 640, -480, 1, 32000);
    // Depth is scaled by 1 / (32000 - 1) and moved by 1 / (1 - 32000), so z = 1 lands on 0. The
    // negative height turns y over.
    ExpectMatrix(m, {2.0f / 640, 0, 0, 0, 0, -2.0f / 480, 0, 0, 0, 0, 1.0f / 31999, 0, 0, 0, 1.0f / (1 - 32000), 1}, "ortho");
    Matrix_BuildPerspective(m, 2, 4, 1, 11);
    // The x scale is 2 x near / width = 2 x 1 / 2 = 1, the y scale 2 x 1 / 4 = 0.5, and depth is
    // scaled by 11 / (11 - 1) = 1.1. Element 11 copies z into w for the divide.
    ExpectMatrix(m, {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0}, "perspective");
    Matrix_BuildPerspectiveFov(m, static_cast<float>(M_PI / 2), 2, 1, 11);
    ExpectMatrix(m, {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0}, "fov");
    Matrix_BuildRotationZ(m, 90);
    ExpectMatrix(m, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "rotation z");
    Matrix_BuildRotationX(m, 90);
    ExpectMatrix(m, {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "rotation x");
    Matrix_BuildRotationY(m, 90);
    ExpectMatrix(m, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}, "rotation y");
    float axis[3] = {0, 0, 5};
    Matrix_BuildRotationAxis(m, axis, 90);
    EXPECT_FLOAT_EQ(axis[2], 1.0f);  // normalised in place
    // The same 90 degrees turn the other way than in Matrix_BuildRotationZ: here (1, 0) goes to
    // (0, 1), there to (0, -1).
    ExpectMatrix(m, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "rotation axis");
    // Looking from (1, 2, -10) along +z with y up.
    float eye[3] = {1, 2, -10}, target[3] = {1, 2, 0}, up[3] = {0, 3, 0};
    Matrix_BuildLookAt(m, eye, target, up);
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, 10, 1}, "look-at");
}

// Each call has one argument that would lead to a division by zero: equal planes, no width, no
// height, no opening angle or no aspect.
TEST(GfxMatrix, DegenerateProjectionsGiveTheIdentity) {
    float m[16];
    Matrix_BuildOrtho(m, 640, 480, 5, 5);
    ExpectMatrix(m, kIdentityF, "ortho near = far");
    Matrix_BuildOrtho(m, 0, 480, 1, 5);
    ExpectMatrix(m, kIdentityF, "ortho width 0");
    Matrix_BuildPerspective(m, 2, 0, 1, 5);
    ExpectMatrix(m, kIdentityF, "perspective height 0");
    Matrix_BuildPerspectiveFov(m, 0, 1, 1, 5);
    ExpectMatrix(m, kIdentityF, "fov 0");
    Matrix_BuildPerspectiveFov(m, 1, 0, 1, 5);
    ExpectMatrix(m, kIdentityF, "aspect 0");
}

TEST(GfxMatrix, InverseUndoesAndRefusesASingularMatrix) {
    float m[16], r[16], inv[16];
    Matrix_BuildRotationZ(m, 30);
    m[12] = 5;
    m[13] = -7;
    std::memcpy(inv, m, sizeof m);
    // The inverse replaces its argument, so a copy is inverted and m is kept for the product.
    ASSERT_TRUE(MatrixInverse(inv));
    Matrix_Multiply(r, m, inv);
    ExpectMatrix(r, kIdentityF, "m x inverse");
    float singular[16] = {};
    EXPECT_FALSE(MatrixInverse(singular));
    EXPECT_EQ(singular[0], 0.0f);
}

TEST_F(GfxTest, ProjectionIsMovedByHalfAPixelOfTheViewport) {
    Display_SetViewport(0, 0, 640, 480);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    g_Transform.primitiveOffsetX = 0;
    Graphics_SetMatrix(kMatrixProjection, identity);
    float stored[16];
    Graphics_GetMatrix(kMatrixProjection, stored);
    // Clip space is 2 wide, so one of 640 pixels is 2 / 640 and half of it 1 / 640. The y shift
    // has the other sign because clip y points up.
    EXPECT_FLOAT_EQ(stored[12], -1.0f / 640);
    EXPECT_FLOAT_EQ(stored[13], 1.0f / 480);
    EXPECT_FLOAT_EQ(g_Transform.primitiveOffsetX, 1.0f);
    g_Transform.halfTexel = false;
    Graphics_SetMatrix(kMatrixProjection, identity);
    Graphics_GetMatrix(kMatrixProjection, stored);
    EXPECT_FLOAT_EQ(stored[12], 0.0f);
}

TEST_F(GfxTest, TransformsComposeInOrderAndTheStackHoldsFiftyOne) {
    Transform_SetRotationZ(90);
    Transform_AddTranslation(10, 0, 0);
    float x = 1, y = 0, z = 0;
    // (1, 0, 0) is first turned to (0, -1, 0), then moved to (10, -1, 0). With the translation
    // first it would end at (0, -11, 0).
    Transform_Vertex(&x, &y, &z);
    EXPECT_NEAR(x, 10.0f, 1e-5f);
    EXPECT_NEAR(y, -1.0f, 1e-5f);
    EXPECT_NEAR(z, 0.0f, 1e-5f);

    EXPECT_TRUE(TransformStack_IsEmpty());
    EXPECT_FALSE(TransformStack_Pop());
    EXPECT_FALSE(TransformStack_Top());
    EXPECT_FALSE(TransformStack_Discard());
    // Every entry holds the same matrix, with 10 in element 12, so whichever copy comes back below
    // shows that value.
    for (int i = 0; i < 51; ++i) EXPECT_TRUE(TransformStack_Push()) << i;
    EXPECT_FALSE(TransformStack_Push());
    Transform_SetIdentity();
    EXPECT_TRUE(TransformStack_Top());
    float m[16];
    Graphics_GetMatrix(kMatrixWorld, m);
    EXPECT_FLOAT_EQ(m[12], 10.0f);
    EXPECT_TRUE(TransformStack_Discard());
    Transform_SetScaling(2, 3, 4);
    EXPECT_TRUE(TransformStack_Pop());
    Graphics_GetMatrix(kMatrixWorld, m);
    EXPECT_FLOAT_EQ(m[12], 10.0f);
    TransformStack_Clear();
    EXPECT_TRUE(TransformStack_IsEmpty());
}

TEST_F(GfxTest, AWorldChangeFlushesTheBatchAndMovesTheCullRectangle) {
    Quad(nullptr, 0, 0, 10, 10, 0xFFFFFFFFu);
    uint64_t draws = DrawCalls();
    // The waiting quad belongs to the old world matrix, so it has to be drawn before the new one
    // takes effect.
    Transform_SetTranslation(100, 50, 0);
    EXPECT_EQ(DrawCalls(), draws + 1);
    EXPECT_TRUE(g_Transform.worldChanged);
    Graphics_UpdateCullRect();
    EXPECT_FALSE(g_Transform.worldChanged);
    // The 640 x 480 view is moved back by the translation: 0 - 100 = -100 to 640 - 100 = 540
    // across, -50 to 480 - 50 = 430 down.
    EXPECT_EQ(g_Transform.cullRect[0], -100);
    EXPECT_EQ(g_Transform.cullRect[1], -50);
    EXPECT_EQ(g_Transform.cullRect[2], 540);
    EXPECT_EQ(g_Transform.cullRect[3], 430);
}

TEST(GfxTransform, ViewBoundsRoundOutwardsAndGrowWithTheAngle) {
    // The third box turns about its centre (50, 25). Its half width becomes 50 cos 30 + 25 sin 30
    // = 55.8 and its half height 50 sin 30 + 25 cos 30 = 46.65, so it spans -5.8 to 105.8 and
    // -21.65 to 71.65. The expected values there drop the fraction, while the unturned second box
    // widens 0.5 to 10.5 into 0 to 11.
    struct Case {
        float x, y, w, h, angle;
        int32_t l, t, r, b;
    } cases[] = {
        {0, 0, 640, 480, 0, 0, 0, 640, 480},
        {0.5f, 0.5f, 10, 10, 0, 0, 0, 11, 11},
        {0, 0, 100, 50, 30, -5, -21, 105, 71},
    };
    for (const Case& c : cases) {
        Graphics_SetViewBounds(c.x, c.y, c.w, c.h, c.angle);
        const int32_t* b = g_Transform.viewBounds;
        EXPECT_EQ(b[0], c.l);
        EXPECT_EQ(b[1], c.t);
        EXPECT_EQ(b[2], c.r);
        EXPECT_EQ(b[3], c.b);
    }
}

TEST_F(GfxTest, DepthAppliesOnlyIn3DAndIsClamped) {
    // In 2D mode the call leaves the depth at 0; the same value counts, cut to 16000, once 3D is
    // on.
    Graphics_SetDepth(20000);
    EXPECT_EQ(g_Transform.depth2D, 0.0f);
    EXPECT_TRUE(Graphics_Set3DMode(true));
    EXPECT_EQ(GPUState_GetRenderState(RS_DepthTest), 1u);
    Graphics_SetDepth(20000);
    EXPECT_EQ(g_Transform.depth2D, 16000.0f);
    Graphics_SetDepth(-20000);
    EXPECT_EQ(g_Transform.depth2D, -16000.0f);
    Graphics_SetViewProjection(0, 0, 640, 480, 0);
    EXPECT_EQ(g_Transform.projectionKind, 0);
    Graphics_Set3DMode(false);
    EXPECT_EQ(GPUState_GetRenderState(RS_DepthTest), 0u);
}

TEST_F(GfxTest, TwoDimensionalViewMapsRoomPixelsToTargetPixels) {
    Display_Clear(0xFF000000u, 1.0f, 0, kClearColour);
    // A view of the room from (100, 100): room (110, 120) is target (10, 20).
    Graphics_SetViewProjection(100, 100, 640, 480, 0);
    // The strip covers exactly one pixel, so a shift by a whole pixel in any direction would leave
    // (10, 20) black.
    Strip(110, 120, 111, 121, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(10, 20), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(11, 20), 0xFF000000u);
    EXPECT_EQ(Pixel(10, 21), 0xFF000000u);
    EXPECT_EQ(Pixel(9, 19), 0xFF000000u);
}

}  // namespace
