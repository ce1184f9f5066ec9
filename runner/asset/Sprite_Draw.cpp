// The drawing forms of a sprite: frame choice, culling against the view and
// the quad emitters of the texture-page table; vector frames and posed
// skeletons for the other two kinds.
#include <cmath>
#include <cstdio>

#include "asset/Asset_Seams.h"
#include "asset/Sprite_Class.h"
#include "core/Console.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/TexturePage.h"
#include "gfx/TexturePage_Tiled.h"
#include "core/Profiler.h"

namespace {

constexpr double kPi = 3.1415927410125732;

// Only the texture-page calls take radians; vector frames and skeletons are handed the angle in
// degrees as it came.
float Radians(float degrees) { return static_cast<float>(degrees * kPi / 180.0); }

void DrawError(const CSprite* s) {
    dbg_csol->Output("Error attempting to draw sprite %s\n", s->name != nullptr ? s->name : "<undefined>");
}

// True when the sprite at (x, y) with these reaches lies outside the view.
bool Culled(const CSprite* s, float x, float y, double reachX, double reachY, bool in3DCulls) {
    if (g_Transform.noCulling) return false;
    // The rectangle is brought up to date before it is read below; otherwise a changed world
    // transform would be culled against the old view.
    if (g_Transform.worldChanged) Graphics_UpdateCullRect();
    if (s->kind == SPRITE_KIND_SKELETON || g_Transform.projectionKind == 0) return false;
    // In 3D mode the caller decides: DrawSimple and DrawGeneral still cull, Draw does not.
    if (g_Transform.mode3D && !in3DCulls) return false;
    const int32_t* r = g_Transform.cullRect;
    // The rectangle is ordered left, top, right, bottom. With a left edge of 0 and x = -50, a
    // reach of 40 is culled (40 < 50) while a reach of 50, just touching, is drawn.
    return reachY < r[1] - double(y) || reachY < double(y) - r[3] || reachX < r[0] - double(x) ||
           reachX < double(x) - r[2];
}

}  // namespace

TexturePageEntry* CSprite::FrameEntry(int32_t frame) const {
    if (frameEntries.empty()) return nullptr;
    // The entry is used in place and not copied, so a write through the returned pointer would
    // change the stored entry itself.
    const uint8_t* at = frameEntries[size_t(WrapFrame(frame))];
    return reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(at));
}

int32_t CSprite::FrameTexture(int32_t frame) const {
    if (frameTextures.empty()) return -1;
    // The second remainder keeps the index inside the list when there are fewer textures than
    // frames.
    return frameTextures[size_t(WrapFrame(frame) % int32_t(frameTextures.size()))];
}

void CSprite::DrawSkeleton(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                           float alpha) {
    // The drawing goes through the seam table, so this code does not depend on the skeleton code
    // directly.
    g_AssetSeam.drawSkeleton(this, frame, x, y, xscale, yscale, angle, colour, alpha);
}

void CSprite::DrawSimple(int32_t frame, float x, float y) {
    ProfileScope section(PROFILE_SECTION_SPRITE_DRAW_SIMPLE);
    // Checked before anything wraps a frame number, as there is no frame to choose when the count
    // is 0.
    if (frameCount <= 0) return;
    if (Culled(this, x, y, rotationRadius, rotationRadius, true)) return;
    if (kind == SPRITE_KIND_VECTOR)
        return DrawVectorFrame(WrapFrame(frame), float(xOrigin), float(yOrigin), x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
    if (kind == SPRITE_KIND_SKELETON) return DrawSkeleton(WrapFrame(frame), x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
    // This form takes no origin, so the origin is subtracted here: a sprite at x 100 with origin
    // 16 is drawn from 84.
    const float dx = static_cast<float>(double(x) - xOrigin), dy = static_cast<float>(double(y) - yOrigin);
    // Texture-page entries come first; whole textures are used only when the sprite has no
    // entries. The other forms with both paths choose the same way.
    const bool drawn = frameEntries.empty() ? TexturePage_Draw(FrameTexture(frame), dx, dy)
                                            : TexturePageEntry_Draw(FrameEntry(frame), dx, dy);
    if (!drawn) DrawError(this);
}

void CSprite::Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) {
    ProfileScope section(PROFILE_SECTION_SPRITE_DRAW);
    if (frameCount <= 0) return;
    // Rotation can point the longer side anywhere, so the larger scaled radius serves both axes.
    // Absolute values cover mirrored sprites: radius 20 with scales -3 and 1 reaches 60.
    const double reach = std::max(std::fabs(double(rotationRadius) * xscale), std::fabs(double(rotationRadius) * yscale));
    if (Culled(this, x, y, reach, reach, false)) return;
    if (kind == SPRITE_KIND_VECTOR)
        return DrawVectorFrame(WrapFrame(frame), float(xOrigin), float(yOrigin), x, y, xscale, yscale, angle, colour,
                               alpha);
    if (kind == SPRITE_KIND_SKELETON) return DrawSkeleton(WrapFrame(frame), x, y, xscale, yscale, angle, colour, alpha);
    const float a = Radians(angle);
    const bool drawn =
        frameEntries.empty()
            ? TexturePage_DrawExt(FrameTexture(frame), float(xOrigin), float(yOrigin), x, y, xscale, yscale, a, colour,
                                  alpha)
            : TexturePageEntry_DrawExt(FrameEntry(frame), float(xOrigin), float(yOrigin), x, y, xscale, yscale, a,
                                       colour, alpha);
    if (!drawn) DrawError(this);
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) {
    // Written as !(w > 0) so that NaN is refused along with zero and negative sizes. The width and
    // height tests guard the divisions below.
    if (frameCount <= 0 || !(w > 0.0f) || !(h > 0.0f) || width < 1 || height < 1) return;
    if (kind == SPRITE_KIND_SKELETON) return;
    // The target size becomes a scale: a sprite 32 wide stretched to 80 gets 2.5. An origin of 0
    // is passed on, so (x, y) is the top left corner and the sprite's own origin plays no part.
    const float sx = static_cast<float>(double(w) / width), sy = static_cast<float>(double(h) / height);
    if (kind == SPRITE_KIND_VECTOR) return DrawVectorFrame(WrapFrame(frame), 0, 0, x, y, sx, sy, 0, colour, alpha);
    const bool drawn = frameEntries.empty()
                           ? TexturePage_DrawExt(FrameTexture(frame), 0, 0, x, y, sx, sy, 0, colour, alpha)
                           : TexturePageEntry_DrawExt(FrameEntry(frame), 0, 0, x, y, sx, sy, 0, colour, alpha);
    if (!drawn) DrawError(this);
}

void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) {
    // Vector and skeleton sprites draw nothing here and log no error, because a part is cut from a
    // bitmap's pixels.
    if (frameCount <= 0 || kind != SPRITE_KIND_BITMAP) return;
    const bool drawn =
        frameEntries.empty()
            ? TexturePage_DrawPart(FrameTexture(frame), left, top, w, h, x, y, xscale, yscale, 0, colour, alpha)
            : TexturePageEntry_DrawPart(FrameEntry(frame), left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
    if (!drawn) DrawError(this);
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    if (frameCount <= 0 || kind != SPRITE_KIND_BITMAP) return;
    // Each axis is culled by its own scaled radius here, where Draw uses the larger one for both.
    if (Culled(this, x, y, std::fabs(double(rotationRadius) * xscale), std::fabs(double(rotationRadius) * yscale), true))
        return;
    const float a = Radians(angle);
    const bool drawn = frameEntries.empty()
                           ? TexturePage_DrawGeneral(FrameTexture(frame), left, top, w, h, x, y, xscale, yscale, a, c1,
                                                     c2, c3, c4, alpha)
                           : TexturePageEntry_DrawGeneral(FrameEntry(frame), left, top, w, h, x, y, xscale, yscale, a,
                                                          c1, c2, c3, c4, alpha);
    if (!drawn) DrawError(this);
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
    // Free corners are drawn only from a texture-page entry; a sprite that has just whole textures
    // is left out silently.
    if (frameCount <= 0 || kind != SPRITE_KIND_BITMAP || frameEntries.empty()) return;
    if (!TexturePageEntry_DrawPos(FrameEntry(frame), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) DrawError(this);
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileX, bool tileY,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
    // No culling by position: the tiles repeat away from (x, y), so that point alone does not tell
    // whether one is in view.
    if (frameCount <= 0 || kind == SPRITE_KIND_SKELETON) return;
    if (kind == SPRITE_KIND_VECTOR)
        return DrawTiledVector(WrapFrame(frame), x, y, xscale, yscale, tileX, tileY, areaLeft, areaTop, areaWidth,
                               areaHeight, colour, alpha);
    const bool drawn =
        frameEntries.empty()
            ? TexturePage_DrawTiled(FrameTexture(frame), float(xOrigin), float(yOrigin), x, y, xscale, yscale, tileX,
                                    tileY, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha)
            : TexturePageEntry_DrawTiled(FrameEntry(frame), float(xOrigin), float(yOrigin), x, y, xscale, yscale,
                                         tileX, tileY, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
    if (!drawn) DrawError(this);
}
