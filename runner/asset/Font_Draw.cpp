// Drawing one line of text with a font: six vertices per glyph straight into
// the vertex batch for fonts drawn from a texture, one sprite frame per glyph
// for sprite fonts. Characters without a glyph are skipped and do not move
// the pen.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "asset/Font_Class.h"
#include "asset/Sprite_Main.h"
#include "gfx/Colour_Convert.h"
#include "gfx/TexturePage.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// Whether a glyph of the texture drawn from (ox, oy) lands on no pixel: it
// lies within twice its scaled sides of that corner, however turned or
// trimmed (a sprite font's frames cull themselves).
bool GlyphOff(const QuadCull& cull, const FontGlyph& g, float ox, float oy, float sx, float sy) {
    const float reach = 2 * (g.width * std::max(std::fabs(sx), 1.0f) + g.height * std::max(std::fabs(sy), 1.0f)) + 1;
    const float around[8] = {ox - reach, oy - reach, ox + reach, oy - reach,
                             ox + reach, oy + reach, ox - reach, oy + reach};
    return TexturePage_QuadOff(cull, around);
}

}  // namespace

GPUTexture* CFontKS::Texture() const {
    return TexturePage_GetTexture(entry != nullptr ? entry->page : ownTexture);
}

float CFontKS::TexelWidth() const {
    const TexturePage* p = TexturePage_Get(entry != nullptr ? entry->page : ownTexture);
    return p != nullptr ? p->texelWidth : 1.0f;
}

float CFontKS::TexelHeight() const {
    const TexturePage* p = TexturePage_Get(entry != nullptr ? entry->page : ownTexture);
    return p != nullptr ? p->texelHeight : 1.0f;
}

void CFontKS::EmitQuads(float x, float y, const uint16_t* text, float sx, float sy, float angle, uint32_t colour,
                        float alpha, bool transformed) {
    if (text == nullptr) return;
    const bool turn = transformed && std::fabs(angle) >= 0.001f;
    const float theta = angle * kDegreesToRadians;
    const float c = turn ? std::cos(theta) : 1.0f, s = turn ? std::sin(theta) : 0.0f;
    const uint32_t argb = Colour_ToARGB(colour, alpha);
    const uint32_t colours[4] = {argb, argb, argb, argb};

    if (spriteIndex >= 0) {
        CSprite* sprite = Sprite_Data(spriteIndex);
        if (sprite == nullptr) return;
        for (; *text != 0; ++text) {
            const FontGlyph* g = GetGlyph(*text);
            if (g == nullptr) continue;
            if (g->character != ' ')
                sprite->Draw(g->width, x + g->offset * sx * c, y - g->offset * sx * s, sx, sy, turn ? angle : 0.0f,
                             colour, alpha);
            x += g->advance * sx * c;
            y -= g->advance * sx * s;
        }
        return;
    }

    const float t = texelOffset;
    float ex = 0, ey = 0;
    if (entry != nullptr) {
        TexturePageEntry e;
        std::memcpy(&e, entry, sizeof e);
        ex = e.sourceX;
        ey = e.sourceY;
    }
    GPUTexture* texture = Texture();
    if (texture == nullptr) return;  // the page is gone or was never made
    const QuadCull cull = TexturePage_QuadCull();
    // Looking glyphs up may fill a font file's cache, which never changes the page.
    for (; *text != 0; ++text) {
        const FontGlyph* g = GetGlyph(*text);
        if (g == nullptr) continue;
        // A font-file glyph that found no cell (a cache too small for one) has no image: only the pen moves.
        if (!slots.empty() && g->x < 0) {
            x += g->advance * sx * c;
            y -= g->advance * sx * s;
            continue;
        }
        const float w = g->width, h = g->height;
        float corners[8];
        if (!turn) {
            const float left = x + g->offset * sx, right = left + w * sx, top = y, bottom = y + h * sy;
            const float quad[8] = {left - t, top - t, right + t, top - t, right + t, bottom + t, left - t, bottom + t};
            std::memcpy(corners, quad, sizeof quad);
        } else {
            const float ox = x + g->offset * sx * c, oy = y - g->offset * sx * s;
            const float quad[8] = {ox - t,
                                   oy - t,
                                   ox + w * sx * c - t,
                                   oy - w * sx * s - t,
                                   ox + w * sx * c + h * sy * s + t,
                                   oy - w * sx * s + h * sy * c + t,
                                   ox + h * sy * s + t,
                                   oy + h * sy * c + t};
            std::memcpy(corners, quad, sizeof quad);
        }
        const float tw = TexelWidth(), th = TexelHeight();
        float u0, v0, u1, v1;
        if (entry != nullptr) {
            u0 = (ex + g->x - t) * tw;
            u1 = (ex + g->x + w + t) * tw;
            v0 = (ey + g->y - t) * th;
            v1 = (ey + g->y + h + t) * th;
        } else {
            u0 = g->x * tw;
            u1 = (g->x + w) * tw;
            v0 = g->y * th;
            v1 = (g->y + h) * th;
        }
        if (!TexturePage_QuadOff(cull, corners) && !TexturePage_AddQuad(texture, corners, u0, v0, u1, v1, colours))
            return;
        x += g->advance * sx * c;
        y -= g->advance * sx * s;
    }
}

void CFontKS::EmitGradient(float x, float y, const uint16_t* text, float sx, float sy, float angle,
                           const uint32_t* colours, float alpha, bool transformed) {
    if (text == nullptr) return;
    const float theta = transformed ? angle * kDegreesToRadians : 0.0f;
    const float c = transformed ? std::cos(theta) : 1.0f, s = transformed ? std::sin(theta) : 0.0f;
    const int32_t total = TextWidth(text);
    // A text of no width has no gradient to spread: every glyph takes the
    // left-hand colours.
    const float width = total != 0 ? static_cast<float>(total) : 1.0f;
    CSprite* sprite = spriteIndex >= 0 ? Sprite_Data(spriteIndex) : nullptr;
    if (spriteIndex >= 0 && sprite == nullptr) return;
    const QuadCull cull = TexturePage_QuadCull();
    int32_t p = 0;
    for (; *text != 0; ++text) {
        const FontGlyph* g = GetGlyph(*text);
        if (g == nullptr) continue;
        const float f0 = total != 0 ? p / width : 0.0f, f1 = total != 0 ? (p + g->advance) / width : 0.0f;
        const uint32_t tl = Colour_Merge(colours[0], colours[1], f0), tr = Colour_Merge(colours[0], colours[1], f1);
        const uint32_t br = Colour_Merge(colours[3], colours[2], f1), bl = Colour_Merge(colours[3], colours[2], f0);
        const float ox = transformed ? x + g->offset * sx * c : x + g->offset * sx;
        const float oy = transformed ? y - g->offset * sx * s : y;
        if (sprite != nullptr) {
            if (g->character != ' ')
                sprite->DrawGeneral(g->width, 0, 0, static_cast<float>(sprite->width),
                                    static_cast<float>(sprite->height), ox, oy, sx, sy, transformed ? angle : 0.0f, tl,
                                    tr, br, bl, alpha);
        } else if (GlyphOff(cull, *g, ox, oy, sx, sy)) {
            // lands on no pixel of the target
        } else if (entry != nullptr) {
            TexturePageEntry_DrawGeneral(entry, g->x, g->y, g->width, g->height, ox, oy, sx, sy, theta, tl, tr, br,
                                         bl, alpha);
        } else if (slots.empty() || g->x >= 0) {
            // The own texture is drawn at its size: the caller's scales when
            // transformed, else 1.
            const float ux = transformed ? sx : 1.0f, uy = transformed ? sy : 1.0f;
            TexturePage_DrawGeneral(ownTexture, g->x, g->y, g->width, g->height, ox, oy, ux, uy, theta, tl, tr, br,
                                    bl, alpha);
        }
        p += g->advance;
        x += g->advance * sx * c;
        y -= g->advance * sx * s;
    }
}

void CFontKS::Draw(float x, float y, const uint16_t* text, uint32_t colour, float alpha) {
    EmitQuads(x, y, text, scaleX, scaleY, 0.0f, colour, alpha, false);
}

void CFontKS::DrawTransformed(float x, float y, const uint16_t* text, float xScale, float yScale, float angle,
                              uint32_t colour, float alpha) {
    EmitQuads(x, y, text, xScale, yScale, angle, colour, alpha, true);
}

void CFontKS::DrawColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) {
    const uint32_t colours[4] = {c1, c2, c3, c4};
    EmitGradient(x, y, text, scaleX, scaleY, 0.0f, colours, alpha, false);
}

void CFontKS::DrawTransformedColour(float x, float y, const uint16_t* text, float xScale, float yScale, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    const uint32_t colours[4] = {c1, c2, c3, c4};
    EmitGradient(x, y, text, xScale, yScale, angle, colours, alpha, true);
}
