// The GPU state cache: dirtiness against the device's values, the flush, the
// stack and its limits, and the operations behind the state built-ins.
#include "GfxFixture.h"
#include "core/TypedValue.h"
#include "data/IBuffer.h"

namespace {

// The first flush brings the device level with the cache, so the counters reset after it see this
// test's changes alone. Culling switched on and off again ends at the value the device already
// has, which leaves blending as the one difference to send.
TEST_F(GfxTest, OnlyStatesThatDifferFromTheDeviceAreSentInOneFlush) {
    GPUState_Flush();
    Device()->ResetStats();
    GPUState_SetBlendMode(1);  // additive: destination blend 2
    GPUState_SetCulling(true);
    GPUState_SetCulling(false);
    EXPECT_NE(g_GPUState.dirty, 0u);
    GPUState_Flush();
    // Destination blend only; the separate-alpha copies have no device state.
    EXPECT_EQ(Device()->GetStats().renderStateCalls, 1u);
    EXPECT_EQ(Device()->GetRenderState(gpu::RS_DESTBLEND), 2u);
    // The cache still answers for a state the device was never sent, and the flush leaves no dirty
    // bit behind for it.
    EXPECT_EQ(GPUState_GetRenderState(RS_AlphaDestBlend), 2u);
    EXPECT_EQ(g_GPUState.dirty, 0u);
}

TEST_F(GfxTest, ValuesAreMappedToTheDevice) {
    // A row gives the cached state, the value set, and the device state with the value expected
    // there. Values out of range fall back, as source blend 18 and cull mode 7 both arrive as 1,
    // while write mask 0x1F arrives as 0xF.
    struct Case {
        int index;
        uint32_t value;
        uint32_t deviceState;
        uint32_t deviceValue;
    } cases[] = {
        {RS_SrcBlend, 0, gpu::RS_SRCBLEND, 1},          {RS_SrcBlend, 17, gpu::RS_SRCBLEND, 17},
        {RS_SrcBlend, 18, gpu::RS_SRCBLEND, 1},         {RS_CullMode, 1, gpu::RS_CULLMODE, 2},
        {RS_CullMode, 2, gpu::RS_CULLMODE, 3},          {RS_CullMode, 7, gpu::RS_CULLMODE, 1},
        {RS_FillMode, 2, gpu::RS_FILLMODE, 2},          {RS_FillMode, 9, gpu::RS_FILLMODE, 3},
        {RS_DepthFunc, 0, gpu::RS_ZFUNC, 8},            {RS_DepthFunc, 7, gpu::RS_ZFUNC, 7},
        {RS_TableFogMode, 2, gpu::RS_FOGTABLEMODE, 2},  {RS_TableFogMode, 5, gpu::RS_FOGTABLEMODE, 3},
        {RS_StencilFail, 9, gpu::RS_STENCILFAIL, 1},    {RS_StencilPass, 8, gpu::RS_STENCILPASS, 8},
        {RS_ColourWriteMask, 0x1F, gpu::RS_COLORWRITEENABLE, 0xF},
    };
    // The rows share one device, so a fallback must replace the row before it: source blend 17 is
    // on the device when 18 has to bring back 1.
    for (const Case& c : cases) {
        GPUState_SetRenderState(c.index, c.value);
        GPUState_Flush();
        EXPECT_EQ(Device()->GetRenderState(c.deviceState), c.deviceValue) << c.index << " " << c.value;
    }
}

TEST_F(GfxTest, StackOverflowAndUnderflowAreLoggedAndBounded) {
    GPUState_SetBlendMode(1);
    // One push more than the stack holds: the 33rd is logged and the depth stays at 32.
    for (int i = 0; i < 33; ++i) GPUState_Push();
    EXPECT_EQ(g_GPUState.depth, 32);
    EXPECT_NE(DebugLog().find("GPU state stack has run out of space\n"), std::string::npos);
    // Changed after the pushes, so the 2 read below has to come from the stored entry.
    GPUState_SetBlendMode(0);
    GPUState_Pop();
    EXPECT_EQ(GPUState_GetRenderState(RS_DestBlend), 2u);
    while (g_GPUState.depth > 0) GPUState_Pop();
    // The pops down to depth 0 match stored pushes and stay quiet; the one after them is logged.
    EXPECT_EQ(DebugLog().find("Attempting to drop below bottom of GPU state stack\n"), std::string::npos);
    GPUState_Pop();
    EXPECT_NE(DebugLog().find("Attempting to drop below bottom of GPU state stack\n"), std::string::npos);
    EXPECT_EQ(g_GPUState.depth, 0);
    // The bottom entry holds what the first push stored.
    EXPECT_EQ(GPUState_GetRenderState(RS_DestBlend), 2u);
}

// Nothing was ever pushed here, so there is no stored entry to restore. Loading an empty one would
// zero the colour write mask, and later drawing would leave no pixels.
TEST_F(GfxTest, PopBelowAnUnusedStackChangesNothingAndLaterDrawingStillShows) {
    GPUState_SetRenderState(RS_AlphaBlend, 1);
    GPUState_Pop();
    EXPECT_NE(DebugLog().find("Attempting to drop below bottom of GPU state stack\n"), std::string::npos);
    EXPECT_EQ(GPUState_GetRenderState(RS_AlphaBlend), 1u);
    EXPECT_EQ(GPUState_GetRenderState(RS_ColourWriteMask), 0xFu);
    GPUState_Flush();
    EXPECT_EQ(Device()->GetRenderState(gpu::RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(Device()->GetRenderState(gpu::RS_COLORWRITEENABLE), 0xFu);
    Display_Clear(0xFF000000u, 1.0f, 0, 1);
    Strip(10, 10, 30, 30, 0xFF00FF00u);
    EXPECT_EQ(Pixel(20, 20), 0xFF00FF00u);
}

TEST_F(GfxTest, SamplerStatesFollowInterpolationAndRepeat) {
    GPUState_SetInterpolation(true);
    GPUState_SetRepeatStage(3, true);
    GPUState_SetRepeatStage(9, true);  // no such stage: nothing
    GPUState_Flush();
    EXPECT_TRUE(GPUState_GetInterpolation());
    // Repeat set on stage 3 alone does not make the general query true, and its neighbour, stage
    // 2, keeps address value 1.
    EXPECT_FALSE(GPUState_GetRepeat());
    EXPECT_EQ(GPUState_GetSamplerState(3, SS_AddressU), 0u);
    EXPECT_EQ(GPUState_GetSamplerState(2, SS_AddressU), 1u);
    EXPECT_EQ(GPUState_GetSamplerState(0, SS_MinFilter), 0u);
    // Stage 8 and render state 36 are each just past the last valid index and read as 0.
    EXPECT_EQ(GPUState_GetSamplerState(8, 0), 0u);
    EXPECT_EQ(GPUState_GetRenderState(36), 0u);
}

// With no raster capability bits, the request must leave both the render state and the side flag
// off, so the two agree.
TEST_F(GfxTest, FogWithoutDeviceSupportEndsDisabled) {
    g_Display.caps.rasterCaps = 0;
    GPUState_SetFog(true, 0x00FF00u, 10, 100);
    EXPECT_EQ(GPUState_GetRenderState(RS_Fog), 0u);
    EXPECT_FALSE(g_GPUStateSide.fogEnable);
}

TEST_F(GfxTest, OrthographicFogWorksOnTheDepthRange) {
    GPUState_SetFog(true, 0x0000FFu, 1, 32000);  // red
    EXPECT_EQ(GPUState_GetRenderState(RS_Fog), 1u);
    EXPECT_EQ(GPUState_GetRenderState(RS_TableFogMode), 3u);
    // The colour goes in as blue-green-red and is held as opaque ARGB, so 0x0000FF becomes
    // 0xFFFF0000.
    EXPECT_EQ(GPUState_GetRenderState(RS_FogColour), 0xFFFF0000u);
    float start, end;
    uint32_t s = GPUState_GetRenderState(RS_FogStart), e = GPUState_GetRenderState(RS_FogEnd);
    // Fog distances are kept as the bits of a float in a 32-bit state, so they are copied out, not
    // converted. The range 1 to 32000 becomes 0 to 1.
    std::memcpy(&start, &s, 4);
    std::memcpy(&end, &e, 4);
    EXPECT_FLOAT_EQ(start, 0.0f);
    EXPECT_FLOAT_EQ(end, 1.0f);
    // A reset keeps the fog colour.
    End_Frame(false);
    ASSERT_TRUE(Display_ResetAndRestore());
    // Asked of the device, not the cache, so the colour must have been sent again after the reset.
    EXPECT_EQ(Device()->GetRenderState(gpu::RS_FOGCOLOR), 0xFFFF0000u);
    Start_Frame();
}

TEST_F(GfxTest, SerialiseWritesRenderStatesOneToThirtyFive) {
    IBuffer buffer(4, BUFFER_GROW, 1);
    EXPECT_EQ(GPUState_Serialise(&buffer), 35);
    // Writing moved the position on, so reading has to start again from the beginning. State 1
    // comes first, as index 0 is not written.
    buffer.Seek(0, 0);
    TypedValue v;
    buffer.Read(BUFFER_U32, &v);
    EXPECT_EQ(v.real, 0.0);  // depth test
    buffer.Read(BUFFER_U32, &v);
    EXPECT_EQ(v.real, 3.0);  // fill mode
}

}  // namespace
