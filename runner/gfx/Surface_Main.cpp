#include "gfx/Surface_Main.h"

#include <cmath>
#include <cstring>
#include <map>

#include "core/Error_Report.h"
#include "core/Game_Header.h"
#include "core/MemoryManager.h"
#include "gfx/Camera_Main.h"
#include "gfx/GPUTexture.h"
#include "gfx/GUI_Transform.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/GPUState.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Shader_Main.h"
#include "gfx/TexturePage.h"
#include "gfx/TexturePage_Tiled.h"
#include "gfx/TBitmap.h"
#include "gfx/VertexBatch.h"

AppSurfaceState g_AppSurface;
int32_t g_ApplicationSurface = kApplicationSurfaceNotMade;
SurfaceKeptTarget g_SurfaceKeptTarget;

namespace {

// Ordered by id: releasing every surface walks them oldest first.
std::map<int32_t, SurfaceRecord> g_Surfaces;
int32_t g_NextSurfaceId = 0;
int32_t g_SurfaceSlots[kSurfaceSlots] = {-1, -1, -1, -1};

struct SurfaceTargetState {
    int32_t viewport[4];
    int32_t view[4];  // the view's x, y, width and height, truncated
    float angle;
    bool noCulling;
    int32_t slots[kSurfaceSlots];
};
SurfaceTargetState g_SurfaceStack[kSurfaceStackDepth];
int32_t g_SurfaceStackDepth = 0;

constexpr double kSurfPi = 3.1415927410125732;
float SurfRadians(float degrees) { return static_cast<float>(degrees * kSurfPi / 180.0); }

int32_t SurfaceMake(int32_t width, int32_t height, int32_t id, bool special, int32_t kind) {
    SurfaceRecord* record;
    if (id < 0) {
        while (Surface_Get(g_NextSurfaceId) != nullptr) ++g_NextSurfaceId;
        id = g_NextSurfaceId++;
        record = &g_Surfaces[id];
        record->id = id;
    } else {
        record = Surface_Get(id);
        if (record == nullptr) return -1;
    }
    // A surface needs at least one texel each way; the device refuses less.
    const int32_t page =
        width > 0 && height > 0 ? TexturePage_CreateBlank(width, height, true, special, special ? kind : 0) : -1;
    if (page < 0 || TexturePage_GetTexture(page) == nullptr) {
        if (page >= 0) TexturePage_Free(page);
        if (id == g_AppSurface.id) g_AppSurface.width = g_AppSurface.height = 1;
        g_Surfaces.erase(id);
        return -1;
    }
    record->texture = page;
    record->width = width;
    record->height = height;
    if (id == g_AppSurface.id) {
        g_AppSurface.width = width;
        g_AppSurface.height = height;
    }
    return id;
}

// Drops the surface's texture, resetting any slot it is bound to first, so
// that no slot is ever left on a freed texture.
SurfaceRecord* SurfaceRelease(int32_t id) {
    SurfaceRecord* record = Surface_Get(id);
    if (record == nullptr) return nullptr;
    bool bound = false;
    for (int32_t slot = 0; slot < kSurfaceSlots; ++slot) bound = bound || g_SurfaceSlots[slot] == id;
    if (bound) SurfaceResetTargetDirect();
    for (int32_t slot = 1; slot < kSurfaceSlots; ++slot) {
        if (g_SurfaceSlots[slot] != id) continue;
        RenderTarget_Set(slot, nullptr);
        g_SurfaceSlots[slot] = -1;
    }
    // Saved states that would bring the surface back on a slot forget it.
    for (int32_t i = 0; i < g_SurfaceStackDepth; ++i)
        for (int32_t& saved : g_SurfaceStack[i].slots)
            if (saved == id) saved = -1;
    if (g_SurfaceSlots[0] == id) g_SurfaceSlots[0] = -1;
    TexturePage_Free(record->texture);
    record->texture = -1;
    return record;
}

GPUTexture* SurfaceTexture(int32_t id) {
    SurfaceRecord* record = Surface_Get(id);
    return record != nullptr ? TexturePage_GetTexture(record->texture) : nullptr;
}

// Newer-layout games point the internal camera at the target.
void SurfaceApplyView(int32_t x, int32_t y, int32_t width, int32_t height, float angle) {
    if (g_NewerLayout && Camera_Get(g_DefaultCameraID) != nullptr)
        Camera_SetupInternalView(float(x), float(y), float(width), float(height), angle);
    else
        Graphics_SetViewProjection(float(x), float(y), float(width), float(height), angle);
}

}  // namespace

SurfaceRecord* Surface_Get(int32_t id) {
    auto it = g_Surfaces.find(id);
    return it != g_Surfaces.end() ? &it->second : nullptr;
}

bool SurfaceExistsDirect(int32_t id) { return Surface_Get(id) != nullptr; }

int32_t SurfaceCreateDirect(int32_t width, int32_t height, int32_t id) {
    return SurfaceMake(width, height, id, false, 0);
}

int32_t SurfaceCreateSpecialDirect(int32_t width, int32_t height, int32_t id, int32_t kind) {
    return SurfaceMake(width, height, id, true, kind);
}

void SurfaceFreeDirect(int32_t id, bool force) {
    if (!force && id == g_AppSurface.id) return;
    GraphicsFlush();
    if (SurfaceRelease(id) != nullptr) g_Surfaces.erase(id);
}

bool SurfaceResizeDirect(int32_t id, int32_t width, int32_t height) {
    GraphicsFlush();
    SurfaceRecord* record = SurfaceRelease(id);
    if (record == nullptr) return false;
    record->width = record->height = 0;
    if (id == g_AppSurface.id) g_AppSurface.width = g_AppSurface.height = 1;
    return SurfaceMake(width, height, id, false, 0) == id;
}

int32_t SurfaceGetWidthDirect(int32_t id) {
    if (id == g_AppSurface.id) return g_AppSurface.width;
    const SurfaceRecord* record = Surface_Get(id);
    return record != nullptr ? record->width : -1;
}

int32_t SurfaceGetHeightDirect(int32_t id) {
    if (id == g_AppSurface.id) return g_AppSurface.height;
    const SurfaceRecord* record = Surface_Get(id);
    return record != nullptr ? record->height : -1;
}

int32_t SurfaceGetTextureDirect(int32_t id) {
    const SurfaceRecord* record = Surface_Get(id);
    return record != nullptr ? record->texture : -1;
}

bool SurfaceSetTargetExtDirect(int32_t slot, int32_t id) {
    if (slot < 0 || slot >= kSurfaceSlots || g_Display.device == nullptr) return false;
    GraphicsFlush();
    const SurfaceRecord* record = Surface_Get(id);
    GPUTexture* texture = SurfaceTexture(id);
    if (record == nullptr || texture == nullptr) return false;
    if (slot != 0) {
        // The slot names the surface only once the device holds it there.
        const bool set = RenderTarget_Set(slot, texture);
        if (set) g_SurfaceSlots[slot] = id;
        return set;
    }
    if (RenderTarget_Depth() >= kRenderTargetStackDepth || g_SurfaceStackDepth >= kSurfaceStackDepth) {
        Error_Show("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
                   false);
        return false;
    }
    if (!RenderTarget_Push()) return false;
    const TransformState& t = g_Transform;
    SurfaceTargetState& saved = g_SurfaceStack[g_SurfaceStackDepth++];
    saved = SurfaceTargetState{{t.viewportX, t.viewportY, t.viewportWidth, t.viewportHeight},
                               {int32_t(t.lastView[0]), int32_t(t.lastView[1]), int32_t(t.lastView[2]),
                                int32_t(t.lastView[3])},
                               t.lastView[4],
                               t.noCulling,
                               {g_SurfaceSlots[0], g_SurfaceSlots[1], g_SurfaceSlots[2], g_SurfaceSlots[3]}};
    if (!RenderTarget_Set(0, texture)) {
        // Both stacks go back as they were: a failed set leaves nothing to reset.
        --g_SurfaceStackDepth;
        RenderTarget_Pop();
        return false;
    }
    Display_SetViewport(0, 0, record->width, record->height);
    SurfaceApplyView(0, 0, record->width, record->height, 0.0f);
    g_SurfaceSlots[0] = id;
    Graphics_MarkWorldChanged();
    return true;
}

bool SurfaceResetTargetDirect() {
    if (g_Display.device == nullptr) return false;
    GraphicsFlush();
    if (!RenderTarget_Pop()) return false;
    if (g_SurfaceStackDepth == 0) {
        g_SurfaceSlots[0] = -1;
        return false;
    }
    // Back on the frame's own target, what was drawn into the surfaces goes to the rasteriser now:
    // the driver would hold it until the next draw, which outside the drawing pass (a surface made
    // in a step or a creation) is the next frame's, so the rasteriser shades it while the program
    // runs its events instead of inside that frame. Inside the drawing pass a draw follows at once
    // and the hand-over is the same.
    if (g_SurfaceStackDepth == 1) g_Display.device->Flush();
    const SurfaceTargetState saved = g_SurfaceStack[--g_SurfaceStackDepth];
    for (int32_t slot = 0; slot < kSurfaceSlots; ++slot) g_SurfaceSlots[slot] = saved.slots[slot];
    g_Transform.noCulling = saved.noCulling;
    if (GUI_Drawing()) {
        GUI_BeginDraw();
    } else {
        Display_SetViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
        SurfaceApplyView(saved.view[0], saved.view[1], saved.view[2], saved.view[3], saved.angle);
    }
    Graphics_MarkWorldChanged();
    return true;
}

int32_t Surface_StackDepth() { return g_SurfaceStackDepth; }

int32_t Surface_SlotId(int32_t slot) { return slot >= 0 && slot < kSurfaceSlots ? g_SurfaceSlots[slot] : -1; }

int32_t Surface_Count() { return static_cast<int32_t>(g_Surfaces.size()); }

std::vector<int32_t> Surface_Ids() {
    std::vector<int32_t> ids;
    ids.reserve(g_Surfaces.size());
    for (const auto& entry : g_Surfaces) ids.push_back(entry.first);
    return ids;
}

void Surface_FreeAll() {
    // The room's kept background picture is drawn on the device as surfaces are: it goes with them.
    if (g_SurfaceKeptTarget.texture != nullptr) GPUTexture_Free(g_SurfaceKeptTarget.texture);
    g_SurfaceKeptTarget.texture = nullptr;
    ++g_SurfaceKeptTarget.freed;
    for (auto& [id, record] : g_Surfaces) SurfaceRelease(id);
    g_Surfaces.clear();
    // Nothing can stay bound: the textures are gone.
    g_SurfaceStackDepth = 0;
    for (int32_t& slot : g_SurfaceSlots) slot = -1;
}

void Surface_Reset() {
    Surface_FreeAll();
    g_NextSurfaceId = 0;
    g_AppSurface = AppSurfaceState{};
    // The next game makes its own application surface with its first frame; until then no number
    // (surface 0 above all, its own first surface's) names it.
    g_ApplicationSurface = kApplicationSurfaceNotMade;
}

void DrawSurfaceDirect(int32_t id, float x, float y) {
    if (const SurfaceRecord* record = Surface_Get(id)) TexturePage_Draw(record->texture, x, y);
}

void DrawSurfaceExtDirect(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                          float alpha) {
    if (const SurfaceRecord* record = Surface_Get(id))
        TexturePage_DrawExt(record->texture, 0, 0, x, y, xScale, yScale, SurfRadians(angle), colour, alpha);
}

namespace {

// A surface drawn at its own size, untinted and opaque, with blending, the alpha test, fog, lighting,
// the depth and stencil tests, culling and every shader off and all channels written, onto pixels it
// covers texel for texel, gives the target exactly its texels: it is copied instead (a copy the
// device does as a block move, where the quad is a full pass of the rasteriser). False when any
// of that does not hold or the device cannot copy it; then nothing was drawn.
// `statesOff`: the caller has switched those states off on the device itself (the game's own
// settings, which the quad would not use, are not looked at).
bool CopySurfaceInsteadOfQuad(const SurfaceRecord* record, float x, float y, float width, float height,
                              uint32_t colour, float alpha, bool statesOff) {
    if (colour != 0xFFFFFF || alpha != 1.0f || width != float(record->width) || height != float(record->height))
        return false;
    if (!statesOff)
        for (int state : {RS_AlphaBlend, RS_AlphaTest, RS_Fog, RS_Lighting, RS_DepthTest, RS_StencilTest, RS_CullMode})
            if (GPUState_GetRenderState(state) != 0) return false;
    if (GPUState_GetRenderState(RS_ColourWriteMask) != 0xF || Shader_IsDirty() || Shader_Committed() != nullptr)
        return false;
    // An orthographic transform without turning: where the corner lands in the target's pixels
    // (the half pixel the projection carries for texel centres taken back out, as the copy has none).
    const TransformState& t = g_Transform;
    const float* m = t.worldViewProjection;
    if (m[1] != 0 || m[4] != 0 || m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1 || m[0] <= 0 || m[5] >= 0)
        return false;
    const double vw = t.viewportWidth, vh = t.viewportHeight;
    const double half = t.halfTexel ? 0.5 : 0.0;
    auto pixelX = [&](double gx) { return t.viewportX + (gx * m[0] + m[12] + 1.0) * vw / 2 + half; };
    auto pixelY = [&](double gy) { return t.viewportY + (1.0 - (gy * m[5] + m[13])) * vh / 2 + half; };
    const double left = pixelX(x), top = pixelY(y), right = pixelX(double(x) + width), bottom = pixelY(double(y) + height);
    const double px = std::round(left), py = std::round(top);
    constexpr double kExact = 1.0 / 4096;
    if (std::fabs(left - px) > kExact || std::fabs(top - py) > kExact ||
        std::fabs(right - (px + record->width)) > kExact || std::fabs(bottom - (py + record->height)) > kExact)
        return false;
    if (px < t.viewportX || py < t.viewportY || px + record->width > t.viewportX + vw ||
        py + record->height > t.viewportY + vh)
        return false;
    if (!GPUTexture_CopyToTarget(TexturePage_GetTexture(record->texture), int32_t(px), int32_t(py))) return false;
    GPUState_MarkAllDirty();
    return true;
}

}  // namespace

void DrawSurfaceStretchedDirect(int32_t id, float x, float y, float width, float height, uint32_t colour,
                                float alpha) {
    const SurfaceRecord* record = Surface_Get(id);
    if (record == nullptr || !(width > 0) || !(height > 0) || record->width <= 0 || record->height <= 0) return;
    if (CopySurfaceInsteadOfQuad(record, x, y, width, height, colour, alpha, false)) return;
    TexturePage_DrawExt(record->texture, 0, 0, x, y, width / float(record->width), height / float(record->height), 0,
                        colour, alpha);
}

bool Surface_CopyAtOwnSize(int32_t id, float x, float y, bool statesOff) {
    const SurfaceRecord* record = Surface_Get(id);
    if (record == nullptr || record->width <= 0 || record->height <= 0) return false;
    return CopySurfaceInsteadOfQuad(record, x, y, float(record->width), float(record->height), 0xFFFFFF, 1.0f,
                                    statesOff);
}

bool DrawSurfacePartDirect(int32_t id, float left, float top, float width, float height, float x, float y,
                           float xScale, float yScale, uint32_t colour, float alpha) {
    const SurfaceRecord* record = Surface_Get(id);
    if (record == nullptr) {
        Error_Report("Trying to use non-existing surface.", false);
        return false;
    }
    return TexturePage_DrawPart(record->texture, left, top, width, height, x, y, xScale, yScale, 0, colour, alpha);
}

void DrawSurfaceGeneralDirect(int32_t id, float left, float top, float width, float height, float x, float y,
                              float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                              uint32_t c4, float alpha) {
    if (const SurfaceRecord* record = Surface_Get(id))
        TexturePage_DrawGeneral(record->texture, left, top, width, height, x, y, xScale, yScale, SurfRadians(angle),
                                c1, c2, c3, c4, alpha);
}

void DrawSurfaceTiledDirect(int32_t id, float x, float y, float xScale, float yScale, bool tileX, bool tileY,
                            float left, float top, float width, float height, uint32_t colour, float alpha) {
    if (const SurfaceRecord* record = Surface_Get(id))
        TexturePage_DrawTiled(record->texture, 0, 0, x, y, xScale, yScale, tileX, tileY, left, top, width, height,
                              colour, alpha);
}

TBitmap* Surface_ReadBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!SurfaceExistsDirect(id) || width < 1 || height < 1) return nullptr;
    GPUTexture* texture = TexturePage_GetTexture(SurfaceGetTextureDirect(id));
    uint8_t* pixels = texture != nullptr ? GPUTexture_ReadPixels(texture, x, y, width, height) : nullptr;
    if (pixels == nullptr) return nullptr;
    auto* bitmap = new TBitmap();
    bitmap->SetPixelFormat(7);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    void* lock = bitmap->Lock(0, &row, &pitch);
    for (int32_t i = 0; i < height && row != nullptr; ++i, row += pitch)
        std::memcpy(row, pixels + size_t(i) * size_t(width) * 4, size_t(width) * 4);
    bitmap->Unlock(lock);
    MemoryManager::Free(pixels);
    return bitmap;
}
