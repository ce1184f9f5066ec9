// GPU state cache: render and sampler states kept as wanted and applied values.
// Setters only mark a state dirty when it differs from what the device holds;
// the vertex batch's flush sends the dirty ones after drawing what was reserved
// under the old values. Also the stack of saved state sets and the operations
// behind the blend, colour-write, culling, fog, alpha-test and texture built-ins.
#pragma once

#include <cstdint>

class IBuffer;

constexpr int kRenderStateCount = 36;
constexpr int kSamplerStageCount = 8;
constexpr int kSamplerStatesPerStage = 4;
constexpr int kSamplerSlotCount = kSamplerStageCount * kSamplerStatesPerStage;
constexpr int kGPUStateStackSize = 32;

// Render state indices.
enum : int {
    RS_None = 0,
    RS_DepthTest = 1,
    RS_FillMode = 2,
    RS_ShadeMode = 3,
    RS_DepthWrite = 4,
    RS_AlphaTest = 5,
    RS_SrcBlend = 6,
    RS_DestBlend = 7,
    RS_CullMode = 8,
    RS_DepthFunc = 9,
    RS_AlphaRef = 10,
    RS_AlphaFunc = 11,
    RS_AlphaBlend = 12,
    RS_Fog = 13,
    RS_FogColour = 15,
    RS_TableFogMode = 16,
    RS_FogStart = 17,
    RS_FogEnd = 18,
    RS_RangeFog = 20,
    RS_Lighting = 21,
    RS_VertexFogMode = 23,
    RS_ColourWriteMask = 24,
    RS_StencilTest = 25,
    RS_StencilFail = 26,
    RS_StencilDepthFail = 27,
    RS_StencilPass = 28,
    RS_StencilFunc = 29,
    RS_StencilRef = 30,
    RS_StencilReadMask = 31,
    RS_StencilWriteMask = 32,
    RS_SeparateAlphaBlend = 33,
    RS_AlphaSrcBlend = 34,
    RS_AlphaDestBlend = 35,
};

// Sampler states of a stage.
enum : int { SS_MagFilter = 0, SS_MinFilter = 1, SS_AddressU = 2, SS_AddressV = 3 };

struct GPUStateEntry {
    uint32_t render[kRenderStateCount];
    uint32_t sampler[kSamplerSlotCount];
};

struct GPUStateCache {
    uint64_t renderDirty = 0;
    uint64_t samplerDirty = 0;
    uint32_t appliedRender[kRenderStateCount] = {};
    uint32_t appliedSampler[kSamplerSlotCount] = {};
    uint32_t wantedRender[kRenderStateCount] = {};
    uint32_t wantedSampler[kSamplerSlotCount] = {};
    uint64_t dirty = 0;
    GPUStateEntry stack[kGPUStateStackSize] = {};
    int32_t depth = 0;
};
extern GPUStateCache g_GPUState;

// Side values of the cache.
struct GPUStateSide {
    uint8_t interpolation[kSamplerStageCount] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t repeat[kSamplerStageCount] = {};
    bool fogEnable = false;
    uint32_t fogColour = 0;  // ARGB
    float fogStart = 0.0f;
    float fogEnd = 1.0f;
    bool hiddenSurface = true;
    bool perspective = true;
};
extern GPUStateSide g_GPUStateSide;

void GPUState_Init();
void GPUState_SetRenderState(int index, uint32_t value);
uint32_t GPUState_GetRenderState(int index);
void GPUState_SetSamplerState(int stage, int state, uint32_t value);
uint32_t GPUState_GetSamplerState(int stage, int state);
void GPUState_Flush();
void GPUState_MarkAllDirty();
void GPUState_Push();
void GPUState_Pop();
int32_t GPUState_Serialise(IBuffer* buffer);
void GPUState_SetBlend(uint32_t source, uint32_t destination);
void GPUState_SetBlendMode(int mode);
void GPUState_SetColourWrite(bool red, bool green, bool blue, bool alpha);
void GPUState_SetCulling(bool on);
void GPUState_SetHiddenSurface(bool on);
void GPUState_SetLighting(bool on);
void GPUState_SetShading(bool smooth);
void GPUState_SetFog(bool enable, uint32_t colour, int16_t start, int16_t end);
void GPUState_ApplyFog();
void GPUState_SetZWrite(bool on);
void GPUState_SetAlphaTest(bool on);
bool GPUState_GetAlphaTest();
void GPUState_SetAlphaRef(uint32_t value);
uint32_t GPUState_GetAlphaRef();
void GPUState_SetInterpolation(bool on);
void GPUState_SetInterpolationStage(int stage, bool on);
bool GPUState_GetInterpolation();
void GPUState_SetRepeat(bool on);
void GPUState_SetRepeatStage(int stage, bool on);
bool GPUState_GetRepeat();
void GPUState_SetTextureBlending(bool on);
void GPUState_SetStageBlending(bool on);
void Graphics_SetPerspectiveFlag(bool on);
void GPUState_ApplyDefaults();
void GPUState_EnableNormalizeNormals();
void ApplyRenderState(int index, uint32_t value);
void ApplySamplerState(int stage, int state, uint32_t value);

uint32_t RenderState_MapBlend(uint32_t value);
uint32_t RenderState_MapCull(uint32_t value);
uint32_t RenderState_MapFill(uint32_t value);
uint32_t RenderState_MapShade(uint32_t value);
uint32_t RenderState_MapFog(uint32_t value);
uint32_t RenderState_MapCompare(uint32_t value);
uint32_t RenderState_MapStencilOp(uint32_t value);

// A blue-green-red colour as 0xAARRGGBB with the given alpha byte.
inline uint32_t Colour_ToARGBWithAlpha(uint32_t colour, uint32_t alpha) {
    return ((colour * 65536u) & 0xFFFFFFu) | ((colour >> 16) & 0xFFu) | (colour & 0xFF00u) | (alpha << 24);
}
