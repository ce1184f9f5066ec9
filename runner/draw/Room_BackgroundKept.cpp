#include "draw/Room_BackgroundKept.h"

#include <array>

#include "asset/Background_Main.h"
#include "draw/Draw_Room.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Shader_Main.h"
#include "gfx/Surface_Main.h"
#include "gfx/VertexBatch.h"
#include "world/Room_Class.h"

namespace {

// Everything the clear and the backgrounds are drawn from. Compared as a whole: a NaN anywhere
// never compares equal, so such a picture is simply never kept.
struct KeptBackgroundInputs {
    struct Layer {
        const CBackground* background = nullptr;
        int32_t index = -1;
        float x = 0, y = 0, xscale = 1, yscale = 1, alpha = 1;
        bool tileH = false, tileV = false;
        int32_t blend = 0;
        int32_t width = 0, height = 0, texture = -1;
        const void* entry = nullptr;
        bool operator==(const Layer&) const = default;
    };
    uint32_t clearColour = 0;
    std::array<Layer, ROOM_BACKGROUND_COUNT> layers{};
    int32_t layerCount = 0;
    uint64_t pictures = 0;  // changes of any background's image
    std::array<float, 48> matrices{};
    std::array<int32_t, 4> viewport{}, bounds{};
    bool halfTexel = true;
    float depth = 0;
    std::array<uint32_t, kRenderStateCount> render{};
    std::array<uint32_t, kSamplerSlotCount> sampler{};
    bool operator==(const KeptBackgroundInputs&) const = default;
};

// The texture is kept with the surfaces (g_SurfaceKeptTarget), which free it with theirs.
struct KeptBackground {
    KeptBackgroundInputs inputs;  // what the texture holds
    bool holds = false;
    KeptBackgroundInputs previous;  // the last frame's, kept or not
    bool hadPrevious = false;
    uint64_t builds = 0;
    uint64_t seenFreed = 0;  // the surfaces' count of freeing the texture, as last seen
};
KeptBackground g_Kept;
GPUTexture*& g_KeptTexture = g_SurfaceKeptTarget.texture;

void KeptFreeTexture() {
    if (g_KeptTexture != nullptr) GPUTexture_Free(g_KeptTexture);
    g_KeptTexture = nullptr;
    g_Kept.holds = false;
}

// The inputs of this pass, false when it cannot be kept: 3D, a depth or stencil test, a shader,
// a colour write mask (the clear ignores it, the quads do not), no background to draw.
bool KeptGather(const CRoom* room, uint32_t clearColour, KeptBackgroundInputs* in) {
    const TransformState& t = g_Transform;
    if (t.mode3D || GPUState_GetRenderState(RS_DepthTest) != 0 || GPUState_GetRenderState(RS_StencilTest) != 0 ||
        GPUState_GetRenderState(RS_ColourWriteMask) != 0xF || Shader_IsDirty() || Shader_Committed() != nullptr)
        return false;
    in->clearColour = clearColour;
    for (const RoomBackground& b : room->backgrounds) {
        if (!b.visible || b.foreground) continue;
        const CBackground* background = Background_Data(b.index);
        if (background == nullptr) continue;
        KeptBackgroundInputs::Layer& l = in->layers[size_t(in->layerCount++)];
        l = {background, b.index, b.x,   b.y,   b.xscale, b.yscale, b.alpha, b.tileH, b.tileV, b.blend,
             background->width, background->height, background->texture, background->entry};
    }
    if (in->layerCount == 0) return false;
    in->pictures = Background_PictureChanges();
    for (int m = 0; m < 3; ++m)
        for (int k = 0; k < 16; ++k) in->matrices[size_t(m * 16 + k)] = t.matrices[m][k];
    in->viewport = {t.viewportX, t.viewportY, t.viewportWidth, t.viewportHeight};
    in->bounds = {t.viewBounds[0], t.viewBounds[1], t.viewBounds[2], t.viewBounds[3]};
    in->halfTexel = t.halfTexel;
    in->depth = t.depth2D;
    for (int s = 0; s < kRenderStateCount; ++s) in->render[size_t(s)] = GPUState_GetRenderState(s);
    for (int s = 0; s < kSamplerSlotCount; ++s)
        in->sampler[size_t(s)] = GPUState_GetSamplerState(s / kSamplerStatesPerStage, s % kSamplerStatesPerStage);
    return true;
}

// The clear and the backgrounds drawn into the kept texture, through the same transform and
// states, with the viewport moved to its corner.
bool KeptBuild(const KeptBackgroundInputs& in, void (*drawBackgrounds)()) {
    const int32_t vx = in.viewport[0], vy = in.viewport[1], w = in.viewport[2], h = in.viewport[3];
    if (g_KeptTexture != nullptr && (g_KeptTexture->texture == nullptr || GPUTexture_Width(g_KeptTexture) != w ||
                                      GPUTexture_Height(g_KeptTexture) != h))
        KeptFreeTexture();
    if (g_KeptTexture == nullptr) g_KeptTexture = GPUTexture_Create(w, h, kTextureRenderTarget, 6);
    g_Kept.holds = false;
    if (g_KeptTexture == nullptr) return false;
    GraphicsFlush();
    if (!RenderTarget_Push()) return false;
    if (!RenderTarget_Set(0, g_KeptTexture)) {
        RenderTarget_Pop();
        KeptFreeTexture();
        return false;
    }
    Display_SetViewport(0, 0, w, h);
    Display_Clear(in.clearColour, 1.0f, 0, kClearColour);
    drawBackgrounds();
    GraphicsFlush();
    const bool back = RenderTarget_Pop();
    Display_SetViewport(vx, vy, w, h);
    if (!back) return false;
    g_Kept.inputs = in;
    g_Kept.holds = true;
    ++g_Kept.builds;
    return true;
}

}  // namespace

bool RoomBackground_DrawKept(const CRoom* room, uint32_t clearColour, void (*drawBackgrounds)()) {
    if (g_Kept.seenFreed != g_SurfaceKeptTarget.freed) {
        // The surfaces were freed, the picture with them: it is forgotten as RoomBackground_Forget does.
        g_Kept.seenFreed = g_SurfaceKeptTarget.freed;
        RoomBackground_Forget();
    }
    KeptBackgroundInputs in;
    const bool keepable = room != nullptr && g_Display.device != nullptr && KeptGather(room, clearColour, &in);
    const bool steady = keepable && g_Kept.hadPrevious && g_Kept.previous == in;
    g_Kept.hadPrevious = keepable;
    if (keepable) g_Kept.previous = in;
    if (!steady) {
        // Nothing to keep, or a picture that changes from frame to frame: drawn as it comes.
        KeptFreeTexture();
        return false;
    }
    // The copy covers the viewport, as the clear does; it must lie inside the target.
    const GPUTexture* target = RenderTarget_Current();
    const int32_t targetWidth = target != nullptr ? GPUTexture_Width(target) : Display_FrameWidth();
    const int32_t targetHeight = target != nullptr ? GPUTexture_Height(target) : Display_FrameHeight();
    const int32_t vx = in.viewport[0], vy = in.viewport[1], w = in.viewport[2], h = in.viewport[3];
    if (vx < 0 || vy < 0 || w <= 0 || h <= 0 || int64_t{vx} + w > targetWidth || int64_t{vy} + h > targetHeight)
        return false;
    const bool current = g_Kept.holds && g_KeptTexture != nullptr && g_KeptTexture->texture != nullptr &&
                         g_Kept.inputs == in;
    if (!current && !KeptBuild(in, drawBackgrounds)) return false;
    if (!GPUTexture_CopyToTarget(g_KeptTexture, vx, vy)) {
        KeptFreeTexture();
        return false;
    }
    GPUState_MarkAllDirty();
    return true;
}

void RoomBackground_Forget() {
    KeptFreeTexture();
    g_Kept.hadPrevious = false;
}

uint64_t RoomBackground_Builds() { return g_Kept.builds; }
