// The vertex batch over the real device: what merges into one draw call, what
// breaks a batch, storage growth, every storage method, and the pixels drawn.
#include "GfxFixture.h"

namespace {

class BatchTest : public GfxTest {
protected:
    GPUTexture* texture = nullptr;
    void SetUp() override {
        GfxTest::SetUp();
        // 2 x 2 texels, rows top first: white, red / green, half-transparent blue.
        const uint32_t texels[4] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0x800000FFu};
        texture = GPUTexture_CreateFromPixels(2, 2, texels);
        ASSERT_NE(texture, nullptr);
        Display_Clear(0xFF000000u, 1.0f, 0, kClearColour);
        GraphicsFlush();
    }
    void TearDown() override {
        GPUTexture_Free(texture);
        GfxTest::TearDown();
    }
};

TEST_F(BatchTest, EqualKeysMergeAndAStateChangeOrStripBreaks) {
    uint64_t start = DrawCalls();
    Quad(texture, 0, 0, 10, 10, 0xFFFFFFFFu);
    Quad(texture, 20, 0, 30, 10, 0xFFFFFFFFu);
    GraphicsFlush();
    EXPECT_EQ(DrawCalls(), start + 1);

    Quad(texture, 0, 0, 10, 10, 0xFFFFFFFFu);
    GPUState_SetBlendMode(1);
    Quad(texture, 20, 0, 30, 10, 0xFFFFFFFFu);
    GraphicsFlush();
    EXPECT_EQ(DrawCalls(), start + 3);

    Quad(texture, 0, 0, 10, 10, 0xFFFFFFFFu);
    Quad(nullptr, 20, 0, 30, 10, 0xFFFFFFFFu);  // another texture
    GraphicsFlush();
    EXPECT_EQ(DrawCalls(), start + 5);

    Strip(0, 0, 10, 10, 0xFFFFFFFFu);
    Strip(20, 0, 30, 10, 0xFFFFFFFFu);
    GraphicsFlush();
    EXPECT_EQ(DrawCalls(), start + 7);
    EXPECT_EQ(g_VertexBatch.drawCalls, static_cast<int32_t>(DrawCalls()));
}

TEST_F(BatchTest, AStateSetAndSetBackSendsNothingAndKeepsTheBatch) {
    GPUState_Flush();
    uint64_t draws = DrawCalls(), states = Device()->GetStats().renderStateCalls;
    Quad(texture, 0, 0, 10, 10, 0xFFFFFFFFu);
    GPUState_SetRenderState(RS_SrcBlend, 2);
    GPUState_SetRenderState(RS_SrcBlend, 5);
    GPUState_SetAlphaTest(true);
    GPUState_SetAlphaTest(false);
    EXPECT_EQ(g_GPUState.dirty, 0u);
    Quad(texture, 20, 0, 30, 10, 0xFFFFFFFFu);
    GraphicsFlush();
    EXPECT_EQ(DrawCalls(), draws + 1);
    EXPECT_EQ(Device()->GetStats().renderStateCalls, states);
}

TEST_F(BatchTest, TexturedQuadsLandOnWholePixelsWithColourTimesTexture) {
    GPUState_SetInterpolation(false);
    // 2 x 2 texels stretched over 20 x 20 pixels at (10, 10), vertex colour
    // grey: each texel covers a 10 x 10 block exactly.
    Quad(texture, 10, 10, 30, 30, 0xFF808080u);
    EXPECT_EQ(Pixel(10, 10), 0xFF808080u);
    EXPECT_EQ(Pixel(19, 19), 0xFF808080u);
    EXPECT_EQ(Pixel(20, 10), 0xFF800000u);
    EXPECT_EQ(Pixel(10, 20), 0xFF008000u);
    EXPECT_EQ(Pixel(9, 10), 0xFF000000u);
    EXPECT_EQ(Pixel(10, 9), 0xFF000000u);
    EXPECT_EQ(Pixel(30, 10), 0xFF000000u);
    EXPECT_EQ(Pixel(10, 30), 0xFF000000u);
    // The half-transparent blue texel blends over black: blue 0x80 x 0x80 / 255 ~ 0x40.
    uint32_t blended = Pixel(25, 25);
    EXPECT_EQ(blended >> 16 & 0xFF, 0u);
    EXPECT_NEAR(static_cast<int>(blended & 0xFF), 0x40, 1);
}

TEST_F(BatchTest, AlphaTestDropsTexelsAtOrBelowTheReference) {
    GPUState_SetInterpolation(false);
    GPUState_SetAlphaTest(true);
    GPUState_SetAlphaRef(0x90);
    Quad(texture, 10, 10, 30, 30, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(12, 12), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(25, 25), 0xFF000000u);  // alpha 0x80 fails "greater than 0x90"
}

TEST_F(BatchTest, FogBeyondItsEndGivesTheFogColour) {
    // 2D vertices lie half-way into the depth range, far beyond an end of 1.
    GPUState_SetFog(true, 0xFF0000u /* blue */, 0, 1);
    Strip(10, 10, 20, 20, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(15, 15), 0xFF0000FFu);
    GPUState_SetFog(false, 0, 0, 1);
    Strip(30, 10, 40, 20, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(35, 15), 0xFFFFFFFFu);
}

TEST_F(BatchTest, FlatShadingTakesEachTrianglesFirstVertexColour) {
    GPUState_SetShading(false);
    auto* v = static_cast<Vertex16*>(VertexBuffer_Allocate(5, nullptr, 16, 4));
    v[0] = Vertex16{10, 10, 0, 0xFFFF0000u};
    v[1] = Vertex16{30, 10, 0, 0xFF00FF00u};
    v[2] = Vertex16{10, 30, 0, 0xFF0000FFu};
    v[3] = Vertex16{30, 30, 0, 0xFFFFFFFFu};
    EXPECT_EQ(Pixel(12, 12), 0xFFFF0000u);  // first triangle: its first vertex is red
    EXPECT_EQ(Pixel(28, 28), 0xFF00FF00u);  // second triangle starts at the green vertex
    GPUState_SetShading(true);
    Strip(40, 10, 60, 30, 0xFF808080u);
    EXPECT_EQ(Pixel(50, 20), 0xFF808080u);
}

TEST_F(BatchTest, EveryStorageMethodDrawsTheSamePixels) {
    for (int method : {0, 1, 2}) {
        VertexBatch_SetMethod(method);
        Display_Clear(0xFF000000u, 1.0f, 0, kClearColour);
        uint64_t draws = DrawCalls();
        Strip(10, 10, 20, 20, 0xFFFF0000u);
        Quad(nullptr, 30, 10, 40, 20, 0xFF00FF00u);
        Quad(nullptr, 50, 10, 60, 20, 0xFF0000FFu);
        EXPECT_EQ(Pixel(15, 15), 0xFFFF0000u) << method;
        EXPECT_EQ(Pixel(35, 15), 0xFF00FF00u) << method;
        EXPECT_EQ(Pixel(55, 15), 0xFF0000FFu) << method;
        EXPECT_EQ(Pixel(45, 15), 0xFF000000u) << method;
        EXPECT_EQ(DrawCalls(), draws + 2) << method;
        // Next frame: pooled buffers are recycled, not piled up.
        End_Frame(false);
        Start_Frame();
    }
}

TEST_F(BatchTest, PooledBuffersRestForFourFramesAfterTheirLastUse) {
    VertexBatch_SetMethod(1);
    std::vector<PooledVertexBuffer*> used;
    for (int frame = 0; frame < 7; ++frame) {
        Quad(nullptr, 10, 10, 20, 20, 0xFFFFFFFFu);
        used.push_back(g_VertexBatch.current);
        End_Frame(false);
        Start_Frame();
    }
    // Frames 0 to 4 each need a buffer of their own; frame 5 takes frame 0's again.
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b) EXPECT_NE(used[a], used[b]) << a << " " << b;
    EXPECT_EQ(used[5], used[0]);
    EXPECT_EQ(used[6], used[1]);
    EXPECT_EQ(g_VertexBatch.buffersCreated, 5);
}

TEST_F(BatchTest, AReservationLargerThanTheBufferDoublesItsCapacity) {
    EXPECT_EQ(g_VertexBatch.singleCapacity, 0x48000u);
    uint32_t n = 0x48000 / 24 + 6;  // just over the first capacity
    n -= n % 3;
    auto* v = static_cast<Vertex24*>(VertexBuffer_Allocate(4, nullptr, 24, n));
    ASSERT_NE(v, nullptr);
    for (uint32_t i = 0; i < n; ++i) v[i] = Vertex24{-10, -10, 0, 0xFFFFFFFFu, 0, 0};
    v[0] = Vertex24{100, 100, 0, 0xFFFFFFFFu, 0, 0};
    v[1] = Vertex24{110, 100, 0, 0xFFFFFFFFu, 0, 0};
    v[2] = Vertex24{100, 110, 0, 0xFFFFFFFFu, 0, 0};
    EXPECT_EQ(g_VertexBatch.singleCapacity, 0x90000u);
    EXPECT_EQ(Pixel(101, 101), 0xFFFFFFFFu);
}

TEST_F(BatchTest, UnreservedAndShortPrimitivesDrawNothingButEndTheBatch) {
    uint64_t draws = DrawCalls();
    Quad(nullptr, 10, 10, 20, 20, 0xFFFFFFFFu);
    VertexBatch_Unreserve(6);
    GraphicsFlush();
    EXPECT_EQ(DrawCalls(), draws);
    EXPECT_EQ(Pixel(15, 15), 0xFF000000u);

    // One vertex of a line list is no primitive.
    auto* v = static_cast<Vertex16*>(VertexBuffer_Allocate(2, nullptr, 16, 1));
    v[0] = Vertex16{5, 5, 0, 0xFFFFFFFFu};
    GraphicsFlush();
    EXPECT_EQ(DrawCalls(), draws);
    EXPECT_EQ(g_VertexBatch.kind, -1);

    // Giving back part of a reservation draws the rest.
    Quad(nullptr, 10, 10, 20, 20, 0xFFFFFFFFu);
    Quad(nullptr, 30, 10, 40, 20, 0xFFFFFFFFu);
    VertexBatch_Unreserve(6);
    EXPECT_EQ(Pixel(15, 15), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(35, 15), 0xFF000000u);
}

TEST_F(BatchTest, PerBatchBufferFlagStartsEveryBatchAtTheBufferStart) {
    g_Display.perBatchBuffer = true;
    Quad(nullptr, 10, 10, 20, 20, 0xFFFF0000u);
    GraphicsFlush();
    Quad(nullptr, 30, 10, 40, 20, 0xFF00FF00u);
    EXPECT_EQ(g_VertexBatch.current->lockStart, 0u);
    EXPECT_EQ(Pixel(15, 15), 0xFFFF0000u);
    EXPECT_EQ(Pixel(35, 15), 0xFF00FF00u);
}

TEST_F(BatchTest, AFreedTextureLeavesThePendingBatchUntextured) {
    GPUTexture* doomed = GPUTexture_CreateFromPixels(1, 1, nullptr);
    Quad(doomed, 10, 10, 20, 20, 0xFF00FF00u);
    GPUTexture_Free(doomed);
    EXPECT_EQ(g_VertexBatch.texture, nullptr);
    EXPECT_EQ(Pixel(15, 15), 0xFF00FF00u);
}

}  // namespace
