/*
 * Keeps a cached copy of the device's render and sampler states, so that changing one costs a
 * device call only when its value really differs. Setters store a wanted value and set or clear a
 * dirty bit against the applied value; GPUState_Flush then translates the dirty slots to device
 * values and sends them. A stack saves and restores wanted values, and a side record keeps
 * settings such as fog and hidden surface in their original form, so they can be worked out again.
 * GPUState_Init has to run before the setters, and texture stage states and normal normalising
 * skip the cache and go straight to the device.
 */
#include "gfx/GPUState.h"

#include "gfx/Light_State.h"

#include <cstring>

#include "core/Console.h"
#include "core/TypedValue.h"
#include "data/IBuffer.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/VertexBatch.h"

GPUStateCache g_GPUState;
// Settings that can't be read back from the cached slots, because the slot value also depends on
// something else, such as 3D mode or the projection.
GPUStateSide g_GPUStateSide;

namespace {

constexpr uint32_t kFloatOne = 0x3F800000u;

// Indexed by render state, in the same order as kDeviceStates. The values are the ones from before
// mapping: slot 8 holds 0 for culling, which RenderState_MapCull turns into device value 1.
const uint32_t kRenderDefaults[kRenderStateCount] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, 0, kFloatOne, 0,
    0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6,
};

using Mapper = uint32_t (*)(uint32_t);
uint32_t Unchanged(uint32_t v) { return v; }
// Drops everything above the four channel bits, so 0xFF reaches the device as 15.
uint32_t ColourMask(uint32_t v) { return v & 0xF; }

// Pairs a device state with the function that turns a cached value into the device's own
// numbering.
struct DeviceRenderState {
    uint32_t state;  // 0: none
    Mapper map;
};

// The position in this table is the render state index, so entries must not be moved or removed.
// An entry with state 0 is still cached, pushed and serialised, but never reaches the device.
const DeviceRenderState kDeviceStates[kRenderStateCount] = {
    {0, nullptr},
    {gpu::RS_ZENABLE, Unchanged},
    {gpu::RS_FILLMODE, RenderState_MapFill},
    {gpu::RS_SHADEMODE, RenderState_MapShade},
    {gpu::RS_ZWRITEENABLE, Unchanged},
    {gpu::RS_ALPHATESTENABLE, Unchanged},
    {gpu::RS_SRCBLEND, RenderState_MapBlend},
    {gpu::RS_DESTBLEND, RenderState_MapBlend},
    {gpu::RS_CULLMODE, RenderState_MapCull},
    {gpu::RS_ZFUNC, RenderState_MapCompare},
    {gpu::RS_ALPHAREF, Unchanged},
    {gpu::RS_ALPHAFUNC, RenderState_MapCompare},
    {gpu::RS_ALPHABLENDENABLE, Unchanged},
    {gpu::RS_FOGENABLE, Unchanged},
    {0, nullptr},
    {gpu::RS_FOGCOLOR, Unchanged},
    {gpu::RS_FOGTABLEMODE, RenderState_MapFog},
    {gpu::RS_FOGSTART, Unchanged},
    {gpu::RS_FOGEND, Unchanged},
    {0, nullptr},
    {gpu::RS_RANGEFOGENABLE, Unchanged},
    {gpu::RS_LIGHTING, Unchanged},
    {0, nullptr},
    {gpu::RS_FOGVERTEXMODE, RenderState_MapFog},
    {gpu::RS_COLORWRITEENABLE, ColourMask},
    {gpu::RS_STENCILENABLE, Unchanged},
    {gpu::RS_STENCILFAIL, RenderState_MapStencilOp},
    {gpu::RS_STENCILZFAIL, RenderState_MapStencilOp},
    {gpu::RS_STENCILPASS, RenderState_MapStencilOp},
    {gpu::RS_STENCILFUNC, RenderState_MapCompare},
    {gpu::RS_STENCILREF, Unchanged},
    {gpu::RS_STENCILMASK, Unchanged},
    {gpu::RS_STENCILWRITEMASK, Unchanged},
    {0, nullptr},
    {0, nullptr},
    {0, nullptr},
};

// The combined mask is only good for a zero or non-zero test: render and sampler slots share bit
// positions, so a set bit doesn't tell which kind is pending.
void RecomputeCombined() { g_GPUState.dirty = g_GPUState.renderDirty | g_GPUState.samplerDirty; }

// Fog distances travel through uint32_t states as raw float bits. Copying the bytes keeps the
// pattern, so 1.0f gives 0x3F800000, where a cast would give 1.
uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Makes a value wanted, dirty only when it differs from what the device holds.
inline void Want(uint32_t* wanted, const uint32_t* applied, uint64_t* mask, int slot, uint32_t value) {
    uint64_t bit = uint64_t{1} << slot;
    // Going back to the applied value clears the bit. With 5 applied, wanting 2 marks the slot and
    // wanting 5 again before a flush unmarks it, so nothing is sent.
    if (value != applied[slot]) *mask |= bit;
    else *mask &= ~bit;
    wanted[slot] = value;
}

}  // namespace

// These mappers accept any input: a value outside the known range falls back to a fixed valid one,
// here 1, so a bad argument can't put an undefined number on the device.
uint32_t RenderState_MapBlend(uint32_t v) { return v >= 2 && v <= 17 ? v : 1; }
// Shifts the numbering by one: 0 becomes 1, 1 becomes 2 and 2 becomes 3, with other values treated
// like 0.
uint32_t RenderState_MapCull(uint32_t v) { return v == 1 ? 2 : v == 2 ? 3 : 1; }
uint32_t RenderState_MapFill(uint32_t v) { return v == 1 ? 1 : v == 2 ? 2 : 3; }
uint32_t RenderState_MapShade(uint32_t v) { return v == 1 ? 1 : 2; }
uint32_t RenderState_MapFog(uint32_t v) { return v <= 2 ? v : 3; }
uint32_t RenderState_MapCompare(uint32_t v) { return v >= 1 && v <= 7 ? v : 8; }
uint32_t RenderState_MapStencilOp(uint32_t v) { return v >= 2 && v <= 8 ? v : 1; }

void GPUState_Init() {
    g_GPUStateSide = GPUStateSide{};
    GPUStateCache& c = g_GPUState;
    // Slot 0 stands for no state, so the defaults start at 1.
    for (int i = 1; i < kRenderStateCount; ++i) c.appliedRender[i] = kRenderDefaults[i];
    std::memcpy(c.wantedRender, c.appliedRender, sizeof c.wantedRender);
    std::memset(c.appliedSampler, 0, sizeof c.appliedSampler);
    std::memset(c.wantedSampler, 0, sizeof c.wantedSampler);
    // The applied values are only assumed at this point, since nothing has been sent. Marking
    // every render slot makes the next flush deliver the defaults.
    c.renderDirty = (uint64_t{1} << kRenderStateCount) - 1;
    c.samplerDirty = 0;
    RecomputeCombined();
    c.depth = 0;
}

void GPUState_SetRenderState(int index, uint32_t value) {
    GPUStateCache& c = g_GPUState;
    // An unchanged value must return here and not reach Want. After GPUState_Init wanted equals
    // applied while the bit is still set, and Want would clear that bit before the default was
    // sent.
    if (index < 0 || index >= kRenderStateCount || c.wantedRender[index] == value) return;
    Want(c.wantedRender, c.appliedRender, &c.renderDirty, index, value);
    RecomputeCombined();
}

// Returns the wanted value, which may not have been flushed yet; an index out of range gives 0.
uint32_t GPUState_GetRenderState(int index) {
    return index >= 0 && index < kRenderStateCount ? g_GPUState.wantedRender[index] : 0;
}

void GPUState_SetSamplerState(int stage, int state, uint32_t value) {
    GPUStateCache& c = g_GPUState;
    if (stage < 0 || stage >= kSamplerStageCount || state < 0 || state >= kSamplerStatesPerStage) return;
    // Stages lie one after another in a flat array. With four states per stage, stage 1 state 2 is
    // slot 6, and GPUState_Flush undoes this with a division and a remainder.
    int slot = stage * kSamplerStatesPerStage + state;
    if (c.wantedSampler[slot] == value) return;
    Want(c.wantedSampler, c.appliedSampler, &c.samplerDirty, slot, value);
    RecomputeCombined();
}

uint32_t GPUState_GetSamplerState(int stage, int state) {
    if (stage < 0 || stage >= kSamplerStageCount || state < 0 || state >= kSamplerStatesPerStage) return 0;
    return g_GPUState.wantedSampler[stage * kSamplerStatesPerStage + state];
}

// Sends the pending slots in ascending order, render states before sampler states, and records
// each as applied.
void GPUState_Flush() {
    GPUStateCache& c = g_GPUState;
    // Each pass clears the lowest set bit, so only dirty slots are visited: mask 1010 in binary
    // handles slot 1, becomes 1000, handles slot 3 and ends.
    for (uint64_t mask = c.renderDirty; mask != 0; mask &= mask - 1) {
        int i = __builtin_ctzll(mask);
        ApplyRenderState(i, c.wantedRender[i]);
        c.appliedRender[i] = c.wantedRender[i];
    }
    c.renderDirty = 0;
    for (uint64_t mask = c.samplerDirty; mask != 0; mask &= mask - 1) {
        int slot = __builtin_ctzll(mask);
        ApplySamplerState(slot / kSamplerStatesPerStage, slot % kSamplerStatesPerStage, c.wantedSampler[slot]);
        c.appliedSampler[slot] = c.wantedSampler[slot];
    }
    c.samplerDirty = 0;
    c.dirty = 0;
}

// Sends every slot even where wanted equals applied, for when the device's real state can't be
// assumed to match the cache. It flushes at once as well as marking. The shifts need both slot
// counts to stay below 64.
void GPUState_MarkAllDirty() {
    GPUStateCache& c = g_GPUState;
    c.renderDirty = (uint64_t{1} << kRenderStateCount) - 1;
    c.samplerDirty = (uint64_t{1} << kSamplerSlotCount) - 1;
    RecomputeCombined();
    GPUState_Flush();
}

// Saves wanted values and not applied ones, so changes still waiting for a flush are part of the
// saved state. On a full stack nothing is stored and the depth stays as it was.
void GPUState_Push() {
    GPUStateCache& c = g_GPUState;
    if (c.depth >= kGPUStateStackSize) {
        dbg_csol->Output("GPU state stack has run out of space\n");
        return;
    }
    std::memcpy(c.stack[c.depth].render, c.wantedRender, sizeof c.wantedRender);
    std::memcpy(c.stack[c.depth].sampler, c.wantedSampler, sizeof c.wantedSampler);
    ++c.depth;
}

void GPUState_Pop() {
    GPUStateCache& c = g_GPUState;
    // Below the bottom nothing was saved: the states in effect stay (restoring
    // the unused bottom entry would turn blending off and mask every colour).
    if (c.depth == 0) {
        dbg_csol->Output("Attempting to drop below bottom of GPU state stack\n");
        return;
    }
    // Depth is the index of the next free entry, so it is lowered before the read.
    --c.depth;
    const GPUStateEntry& e = c.stack[c.depth];
    // Only the wanted values change here; the device sees the restored states at the next flush.
    // Slots that already match are skipped so that their dirty bits survive.
    for (int i = 0; i < kRenderStateCount; ++i)
        if (e.render[i] != c.wantedRender[i]) Want(c.wantedRender, c.appliedRender, &c.renderDirty, i, e.render[i]);
    for (int i = 0; i < kSamplerSlotCount; ++i)
        if (e.sampler[i] != c.wantedSampler[i])
            Want(c.wantedSampler, c.appliedSampler, &c.samplerDirty, i, e.sampler[i]);
    RecomputeCombined();
}

// Writes the wanted values from index 1 upwards as unsigned 32-bit numbers and returns how many
// were written. Passing through a double loses nothing, since it holds every 32-bit integer
// exactly.
int32_t GPUState_Serialise(IBuffer* buffer) {
    for (int i = 1; i < kRenderStateCount; ++i) {
        TypedValue v = TypedValue_FromReal(static_cast<double>(g_GPUState.wantedRender[i]));
        buffer->Write(BUFFER_U32, &v);
    }
    return kRenderStateCount - 1;
}

void GPUState_SetBlend(uint32_t source, uint32_t destination) {
    GPUState_SetRenderState(RS_SrcBlend, source);
    GPUState_SetRenderState(RS_AlphaSrcBlend, source);
    GPUState_SetRenderState(RS_DestBlend, destination);
    GPUState_SetRenderState(RS_AlphaDestBlend, destination);
}

// An unknown mode falls back to normal, whose 5 and 6 are also the source and destination defaults
// in kRenderDefaults.
void GPUState_SetBlendMode(int mode) {
    switch (mode) {
        case 1: GPUState_SetBlend(5, 2); break;  // additive
        case 2: GPUState_SetBlend(5, 4); break;  // max
        case 3: GPUState_SetBlend(1, 4); break;  // subtract
        default: GPUState_SetBlend(5, 6); break;  // normal
    }
}

// Packs the channels as red 1, green 2, blue 4 and alpha 8, so red with alpha gives 9 and all four
// give the default of 15.
void GPUState_SetColourWrite(bool red, bool green, bool blue, bool alpha) {
    GPUState_SetRenderState(RS_ColourWriteMask, (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) |
                                                    (alpha ? 8u : 0u));
}

// On wants 2, which RenderState_MapCull sends as 3; off wants 0, sent as 1.
void GPUState_SetCulling(bool on) { GPUState_SetRenderState(RS_CullMode, on ? 2 : 0); }

void GPUState_SetHiddenSurface(bool on) {
    // The request is kept apart from the depth test because the test is on only in 3D mode.
    // GPUState_ApplyDefaults combines the two again from this flag.
    g_GPUStateSide.hiddenSurface = on;
    GPUState_SetRenderState(RS_DepthTest, g_Transform.mode3D && on ? 1 : 0);
}

void GPUState_SetLighting(bool on) { GPUState_SetRenderState(RS_Lighting, on ? 1 : 0); }
void GPUState_SetShading(bool smooth) { GPUState_SetRenderState(RS_ShadeMode, smooth ? 2 : 1); }
void GPUState_SetZWrite(bool on) { GPUState_SetRenderState(RS_DepthWrite, on ? 1 : 0); }

void GPUState_SetFog(bool enable, uint32_t colour, int16_t start, int16_t end) {
    GPUStateSide& side = g_GPUStateSide;
    // The side record is filled in before any state is set, because GPUState_ApplyFog reads the
    // distances from it.
    side.fogEnable = enable;
    side.fogColour = Colour_ToARGBWithAlpha(colour, 255);
    side.fogStart = static_cast<float>(start);
    side.fogEnd = static_cast<float>(end);
    if (enable) {
        // The display's fog mode picks the method: 1 uses table fog, 2 uses vertex fog with range
        // fog, and anything else turns fog off and records it as off.
        int32_t kind = Display_GetFogMode();
        if (kind == 1) {
            GPUState_SetRenderState(RS_Fog, 1);
            GPUState_SetRenderState(RS_TableFogMode, 3);
        } else if (kind == 2) {
            GPUState_SetRenderState(RS_Fog, 1);
            GPUState_SetRenderState(RS_VertexFogMode, 3);
            GPUState_SetRenderState(RS_RangeFog, 1);
        } else {
            side.fogEnable = false;
            GPUState_SetRenderState(RS_Fog, 0);
            return;
        }
        GPUState_SetRenderState(RS_FogColour, side.fogColour);
        GPUState_ApplyFog();
        return;
    }
    // Turning fog off leaves the colour, mode and distance states as they are, since the enable
    // state alone decides.
    GPUState_SetRenderState(RS_Fog, 0);
}

void GPUState_ApplyFog() {
    const GPUStateSide& side = g_GPUStateSide;
    const TransformState& t = g_Transform;
    float start = side.fogStart, end = side.fogEnd;
    if (t.projectionKind == 1) {
        // Orthographic fog works on the device depth, 0 at near and 1 at far.
        float range = t.projectionFar - t.projectionNear;
        start = (start - t.projectionNear) / range;
        end = (end - t.projectionNear) / range;
    }
    GPUState_SetRenderState(RS_FogStart, FloatBits(start));
    GPUState_SetRenderState(RS_FogEnd, FloatBits(end));
}

void GPUState_SetAlphaTest(bool on) {
    // Without a device the request is dropped, not cached for later.
    if (g_Display.device == nullptr) return;
    GPUState_SetRenderState(RS_AlphaTest, on ? 1 : 0);
}

bool GPUState_GetAlphaTest() { return g_GPUState.wantedRender[RS_AlphaTest] != 0; }
void GPUState_SetAlphaRef(uint32_t value) { GPUState_SetRenderState(RS_AlphaRef, value); }
uint32_t GPUState_GetAlphaRef() { return g_GPUState.wantedRender[RS_AlphaRef]; }

void GPUState_SetInterpolationStage(int stage, bool on) {
    if (stage < 0 || stage >= kSamplerStageCount) return;
    g_GPUStateSide.interpolation[stage] = on ? 1 : 0;
    // The sampler value is the reverse of the flag: 0 means linear and 1 means point, as
    // ApplySamplerState maps them.
    GPUState_SetSamplerState(stage, SS_MagFilter, on ? 0 : 1);
    GPUState_SetSamplerState(stage, SS_MinFilter, on ? 0 : 1);
}

void GPUState_SetInterpolation(bool on) {
    for (int stage = 0; stage < kSamplerStageCount; ++stage) GPUState_SetInterpolationStage(stage, on);
}

// Stage 0 answers for all stages, even if another was set on its own.
bool GPUState_GetInterpolation() { return g_GPUStateSide.interpolation[0] != 0; }

void GPUState_SetRepeatStage(int stage, bool on) {
    if (stage < 0 || stage >= kSamplerStageCount) return;
    g_GPUStateSide.repeat[stage] = on ? 1 : 0;
    // Reversed like the filters: 0 wraps and 1 clamps.
    GPUState_SetSamplerState(stage, SS_AddressU, on ? 0 : 1);
    GPUState_SetSamplerState(stage, SS_AddressV, on ? 0 : 1);
}

void GPUState_SetRepeat(bool on) {
    for (int stage = 0; stage < kSamplerStageCount; ++stage) GPUState_SetRepeatStage(stage, on);
}

bool GPUState_GetRepeat() { return g_GPUStateSide.repeat[0] != 0; }

void GPUState_SetTextureBlending(bool on) {
    // Texture stage states take effect at once and don't wait for GPUState_Flush, so the graphics
    // flush has to come before them.
    GraphicsFlush();
    GPUState_SetStageBlending(on);
}

// On multiplies texture by vertex colour, so 0.5 times 0.5 gives 0.25, and alpha likewise. Off
// takes the texture alone, and the second arguments need no setting because that operation ignores
// them. Callers flush the graphics first.
void GPUState_SetStageBlending(bool on) {
    gpu::Device* d = g_Display.device;
    if (d == nullptr) return;
    if (on) {
        d->SetTextureStageState(0, gpu::TSS_COLOROP, gpu::TOP_MODULATE);
        d->SetTextureStageState(0, gpu::TSS_COLORARG1, gpu::TA_TEXTURE);
        d->SetTextureStageState(0, gpu::TSS_COLORARG2, gpu::TA_DIFFUSE);
        d->SetTextureStageState(0, gpu::TSS_ALPHAOP, gpu::TOP_MODULATE);
        d->SetTextureStageState(0, gpu::TSS_ALPHAARG1, gpu::TA_TEXTURE);
        d->SetTextureStageState(0, gpu::TSS_ALPHAARG2, gpu::TA_DIFFUSE);
    } else {
        d->SetTextureStageState(0, gpu::TSS_COLOROP, gpu::TOP_SELECTARG1);
        d->SetTextureStageState(0, gpu::TSS_COLORARG1, gpu::TA_TEXTURE);
        d->SetTextureStageState(0, gpu::TSS_ALPHAOP, gpu::TOP_SELECTARG1);
        d->SetTextureStageState(0, gpu::TSS_ALPHAARG1, gpu::TA_TEXTURE);
    }
}

void Graphics_SetPerspectiveFlag(bool on) { g_GPUStateSide.perspective = on; }

// Not one of the cached states, so push, pop and GPUState_MarkAllDirty don't cover it. It keeps
// lighting correct when a transform scales the normals.
void GPUState_EnableNormalizeNormals() {
    if (g_Display.device) g_Display.device->SetRenderState(gpu::RS_NORMALIZENORMALS, 1);
}

// Brings a device to the state the runner expects: direct device calls and wanted values first,
// then one full send at the end.
void GPUState_ApplyDefaults() {
    if (g_Display.device == nullptr) return;
    g_VertexBatch.baseTextureStage = 0;
    GPUState_EnableNormalizeNormals();
    Light_RestoreDevice();
    GPUState_SetRenderState(RS_AlphaBlend, 1);
    GPUState_SetRenderState(RS_DepthTest, g_Transform.mode3D && g_GPUStateSide.hiddenSurface ? 1 : 0);
    // The fog in effect again; its colour is held as ARGB, SetFog takes blue-green-red.
    const GPUStateSide side = g_GPUStateSide;
    // Swaps the red and blue bytes and drops alpha: 0xFF112233 becomes 0x332211.
    uint32_t bgr = ((side.fogColour >> 16) & 0xFFu) | (side.fogColour & 0xFF00u) | ((side.fogColour & 0xFFu) << 16);
    GPUState_SetFog(side.fogEnable, bgr, static_cast<int16_t>(side.fogStart), static_cast<int16_t>(side.fogEnd));
    GPUTexture_SetStage(0, nullptr);
    GPUState_SetInterpolation(g_Display.interpolation);
    GraphicsFlush();
    GPUState_SetStageBlending(true);
    // Stage 0's repeat setting is spread to every stage.
    GPUState_SetRepeat(g_GPUStateSide.repeat[0] != 0);
    // Has to come last, so that the values wanted above go out together with those the cache
    // believes are already applied.
    GPUState_MarkAllDirty();
}

void ApplyRenderState(int index, uint32_t value) {
    if (g_Display.device == nullptr || index < 1 || index > 32) return;
    const DeviceRenderState& d = kDeviceStates[index];
    // This test must precede the call below, because entries with state 0 have a null mapper.
    if (d.state == 0) return;
    g_Display.device->SetRenderState(d.state, d.map(value));
}

void ApplySamplerState(int stage, int state, uint32_t value) {
    if (g_Display.device == nullptr || stage < 0 || stage >= kSamplerStageCount) return;
    // The order fixes what each state number means: 0 and 1 are the filters, 2 and 3 the address
    // modes. The test for state below 2 relies on it.
    static const uint32_t kSamplerType[kSamplerStatesPerStage] = {gpu::SAMP_MAGFILTER, gpu::SAMP_MINFILTER,
                                                                  gpu::SAMP_ADDRESSU, gpu::SAMP_ADDRESSV};
    if (state < 0 || state >= kSamplerStatesPerStage) return;
    uint32_t deviceValue = state < 2 ? (value != 0 ? gpu::TEXF_POINT : gpu::TEXF_LINEAR)
                                     : (value != 0 ? gpu::TADDRESS_CLAMP : gpu::TADDRESS_WRAP);
    g_Display.device->SetSamplerState(static_cast<uint32_t>(stage), kSamplerType[state], deviceValue);
}
