/*
 * Draws a room's layers and runs draw-type events on the instances they hold. DrawLayers and
 * Layers_PerformDrawEvent both build an LdPass, which notes the layers and elements present at the
 * start, and hand it to LdEachLayer, which puts the layer's shader and scripts around the caller's
 * body. Tilemaps and single tiles first ask TileSet_GetTexCoords for the layout of their set. Its
 * `direct` flag then picks between vertices written straight into the shared batch and the slower
 * part drawing for trimmed pages. View bounds and depth come from g_Transform, and game code run
 * by scripts or events can change layers in mid-pass.
 */
#include "draw/Layer_Draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "asset/Background_Class.h"
#include "asset/Background_Main.h"
#include "asset/Script_Main.h"
#include "asset/Sprite_Class.h"
#include "asset/Sprite_Main.h"
#include "draw/Draw_Room.h"
#include "draw/Particle_Draw.h"
#include "world/Room_Layers.h"
#include "gfx/Colour_Convert.h"
#include "gfx/GPUState.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Matrix.h"
#include "gfx/Shader_Main.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Object_Class.h"
#include "world/Room_Class.h"
#include "world/Script_Instances.h"
#include "world/Self_Kind.h"

namespace {

// 24 bytes: three floats, a colour and two more floats. The stride given to VertexBuffer_Allocate
// for tiles is written as 24, so the two must change together.
struct TileVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// 16 bytes, matching the stride of 16 in the colour fill of DrawBackgroundElement.
struct FillVertex {
    float x, y, z;
    uint32_t colour;
};
constexpr int32_t kLdTriangleList = 4, kLdTriangleStrip = 5;
// A tile takes two triangles of three vertices. The division rounds down, so a full reservation
// stays within VertexBatch_MaxVertices.
constexpr uint32_t kTilesPerReservation = VertexBatch_MaxVertices / 6;

struct ViewRect {
    int32_t left, top, right, bottom;
};
ViewRect LdView() {
    const int32_t* v = g_Transform.viewBounds;
    return {v[0], v[1], v[2], v[3]};
}

// A layer's begin or end script. While it runs, event_object names the layer
// and event_type and event_number the draw pass; all three are put back after.
void RunLayerScript(int32_t layerId, int32_t script, int32_t eventType, int32_t eventNumber) {
    if (script < 0) return;
    CInstance* self = g_ScriptObjectMode ? Self_FromObject(g_pGlobal) : g_LayerScriptInstance;
    if (self == nullptr) return;
    // The old values sit in locals, so when one layer script leads to another, each call puts back
    // what it found.
    const int32_t object = g_CurrentEventObject, type = g_CurrentEventType, number = g_CurrentEventNumber;
    g_CurrentEventObject = layerId;
    g_CurrentEventType = eventType;
    g_CurrentEventNumber = eventNumber;
    TypedValue result = TypedValue_Undefined();
    Script_Perform(script, self, self, 0, &result, nullptr);
    // The script's return value is not used, but whatever it holds still has to be released.
    TypedValue_Free(result);
    g_CurrentEventObject = object;
    g_CurrentEventType = type;
    g_CurrentEventNumber = number;
}

// Draws the sprite over the view rectangle, tiled as the flags say, or a plain colour when the
// sprite index names nothing.
void DrawBackgroundElement(const ViewRect& r, const CLayer* layer, const CLayerBackgroundElement* e) {
    const SLayerBackground* b = e->data;
    if (b == nullptr || !b->visible) return;
    if (CSprite* sprite = Sprite_Data(b->sprite)) {
        sprite->DrawTiled(int32_t(b->frame), layer->x, layer->y, b->xscale, b->yscale, b->htiled, b->vtiled,
                          float(r.left), float(r.top), float(r.right - r.left), float(r.bottom - r.top), b->blend,
                          b->alpha);
        return;
    }
    // No sprite: the colour fills the whole target, whatever the view.
    float world[16], view[16], projection[16], identity[16];
    // With the three matrices set to identity, the corners from -1 to 1 are already clip
    // coordinates and cover the target. The old matrices are kept to be put back below.
    Graphics_GetMatrix(kMatrixWorld, world);
    Graphics_GetMatrix(kMatrixView, view);
    Graphics_GetMatrix(kMatrixProjection, projection);
    Matrix_Identity(identity);
    for (int m : {kMatrixWorld, kMatrixView, kMatrixProjection}) Graphics_SetMatrix(m, identity);
    GPUState_Push();
    // Culling is off so that the quad shows whichever way its strip winds; GPUState_Pop brings the
    // old setting back.
    GPUState_SetRenderState(RS_CullMode, 0);
    const uint32_t colour = Colour_ToARGB(b->blend & 0xFFFFFFu, b->alpha);
    static const float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    // When no room can be had the quad is left out, but the matrices and the state are still
    // restored below.
    if (auto* v = static_cast<FillVertex*>(VertexBuffer_Allocate(kLdTriangleStrip, g_Display.whiteTexture, 16, 4)))
        for (int i = 0; i < 4; ++i) v[i] = {kCorners[i][0], kCorners[i][1], 1.0f, colour};
    // The quad waits in the batch until this flush. It must go out before the room's matrices
    // return, or it would be transformed by them.
    GraphicsFlush();
    Graphics_SetMatrix(kMatrixWorld, world);
    Graphics_SetMatrix(kMatrixView, view);
    Graphics_SetMatrix(kMatrixProjection, projection);
    GPUState_Pop();
}

void DrawInstanceElement(const CLayerInstanceElement* e) {
    CInstance* i = e->instance;
    // Read at the moment of drawing and not when the pass began: a draw event earlier in the pass
    // may have deleted, hidden or deactivated this instance.
    if (i == nullptr || i->markedDeleted || i->deactivated || !i->visible || i->object == nullptr) return;
    Draw_Instance(i);
}

void DrawSpriteElement(const CLayer* layer, const CLayerSpriteElement* e) {
    // The element's position is relative to its layer, so moving the layer moves the sprite. A
    // fractional frame is cut to its whole part.
    if (CSprite* sprite = Sprite_Data(e->sprite))
        sprite->Draw(int32_t(e->frame), e->x + layer->x, e->y + layer->y, e->xscale, e->yscale, e->angle, e->blend,
                     e->alpha);
}

// Whether the area from (x, y) of extent (w, h), either sign, meets the view.
bool LdMeetsView(const ViewRect& r, float x, float y, float w, float h) {
    // A negative extent comes from a mirrored scale. With x = 100 and w = -32 the swap gives the
    // span 68 to 100.
    float l = x, rt = x + w, t = y, b = y + h;
    if (l > rt) std::swap(l, rt);
    if (t > b) std::swap(t, b);
    // The tests include equality, so an area that just touches the view's edge is still drawn.
    return float(r.right) >= l && float(r.bottom) >= t && rt >= float(r.left) && b >= float(r.top);
}

void DrawTileElement(const ViewRect& r, const CLayer* layer, const CLayerTileElement* e) {
    if (!e->visible) return;
    CSprite* sprite = Sprite_Data(e->sprite);
    if (sprite == nullptr) return;
    const float x = e->x + layer->x, y = e->y + layer->y;
    // The culled area is the scaled size: a part 32 wide at xscale -2 reaches 64 to the left of x.
    if (!LdMeetsView(r, x, y, float(e->width) * e->xscale, float(e->height) * e->yscale)) return;
    sprite->DrawPart(0, float(e->left), float(e->top), float(e->width), float(e->height), x, y, e->xscale, e->yscale,
                     e->blend, e->alpha);
}

// Goes through the element's own array in stored order, so later tiles cover earlier ones. A tile
// that is hidden, lacks a sprite or lies outside the view is skipped without ending the loop.
void DrawLegacyTilesElement(const ViewRect& r, const CLayer* layer, const CLayerLegacyTilesElement* e) {
    for (int32_t i = 0; i < e->tileCount; ++i) {
        const RoomTile& t = e->tiles[i];
        // Despite the field's name, the index is looked up among the sprites.
        CSprite* sprite = Sprite_Data(t.background);
        if (!t.visible || sprite == nullptr) continue;
        const float x = t.x + layer->x, y = t.y + layer->y;
        if (!LdMeetsView(r, x, y, float(t.width) * t.xscale, float(t.height) * t.yscale)) continue;
        sprite->DrawPart(0, float(t.left), float(t.top), float(t.width), float(t.height), x, y, t.xscale, t.yscale,
                         uint32_t(t.blend), t.alpha);
    }
}

// The tile shown for an index at an animation frame; 0 shows nothing. The
// frame table is read only inside the set's tiles.
uint32_t LdShownTile(const CBackground* set, uint32_t index, int32_t frame) {
    if (set->tileIds == nullptr || set->framesPerTile <= 0 || index >= uint32_t(set->tileCount) || frame < 0 ||
        frame >= set->framesPerTile)
        return 0;
    uint32_t t;
    // The table holds framesPerTile entries of four bytes for one tile after another. With 3
    // frames per tile, index 2 at frame 1 is entry 2 * 3 + 1 = 7, at byte 28. The offset is worked
    // out in 64 bits, and memcpy reads the entry without asking for an aligned address.
    std::memcpy(&t, set->tileIds + (uint64_t(index) * uint64_t(set->framesPerTile) + uint64_t(frame)) * 4, 4);
    return t;
}

// Writes the six vertices of tile `t` covering (x, y)..(x + w, y + h).
void LdWriteTile(TileVertex* v, const TileSetCoords& c, const CBackground* set, uint32_t t, uint32_t word, float x,
                 float y, float z) {
    // A column count of zero or less is taken as 1, which keeps the remainder and the division
    // below defined.
    const int32_t columns = set->tileColumns > 0 ? set->tileColumns : 1;
    // Tile numbers run along the rows of the set. With 4 columns, tile 7 is in column 3 (7 % 4) of
    // row 1 (7 / 4).
    const float uL0 = c.originU + float(int32_t(t) % columns) * c.stepU;
    const float vT0 = c.originV + float(int32_t(t) / columns) * c.stepV;
    float tl[2] = {uL0, vT0}, tr[2] = {uL0 + c.extentU, vT0}, bl[2] = {uL0, vT0 + c.extentV},
          br[2] = {uL0 + c.extentU, vT0 + c.extentV};
    // Mirror and flip swap texture coordinates between corners, and the turn comes last, acting on
    // the result. The order matters: a turn followed by a mirror would show a different picture.
    if (word & 0x10000000u) {  // mirror
        std::swap(tl[0], tr[0]);
        std::swap(bl[0], br[0]);
    }
    if (word & 0x20000000u) {  // flip
        std::swap(tl[1], bl[1]);
        std::swap(tr[1], br[1]);
    }
    if (word & 0x40000000u) {  // a quarter turn clockwise
        // Each corner takes the coordinates of its neighbour, so the picture's bottom left ends up
        // at the top left. The old top left is overwritten first and needed last, hence the copy.
        float keep[2] = {tl[0], tl[1]};
        tl[0] = bl[0], tl[1] = bl[1];
        bl[0] = br[0], bl[1] = br[1];
        br[0] = tr[0], br[1] = tr[1];
        tr[0] = keep[0], tr[1] = keep[1];
    }
    // The quad keeps the tile's width and height when the tile is turned; the turn changes texture
    // coordinates and leaves the corners in place.
    const float w = float(set->tileWidth), h = float(set->tileHeight);
    const uint32_t white = 0xFFFFFFFFu;
    v[0] = {x, y, z, white, tl[0], tl[1]};
    v[1] = {x + w, y, z, white, tr[0], tr[1]};
    v[2] = {x, y + h, z, white, bl[0], bl[1]};
    // The second triangle reuses the diagonal from bottom left to top right, which gives the
    // triangles 0-1-2 and 2-1-5.
    v[3] = v[2];
    v[4] = v[1];
    v[5] = {x + w, y + h, z, white, br[0], br[1]};
}

// A tile through the background's general part drawing (trimmed pages).
void LdDrawTrimmed(CBackground* set, const TileSetCoords& c, uint32_t t, uint32_t word, float cx, float cy) {
    const int32_t columns = set->tileColumns > 0 ? set->tileColumns : 1;
    const float tw = float(set->tileWidth), th = float(set->tileHeight);
    const float ox = float(set->borderX), oy = float(set->borderY);
    // A tile has a border on both sides, so the step from tile to tile is its width plus two
    // borders. With width 16, border 2 and scale 1, column 1 starts at 2 + (16 + 4) * 1 = 22. The
    // scale turns these sizes into the page's stored pixels.
    const float left = ox * c.scaleX + (tw * c.scaleX + 2 * ox * c.scaleX) * float(int32_t(t) % columns);
    const float top = oy * c.scaleY + (th * c.scaleY + 2 * oy * c.scaleY) * float(int32_t(t) / columns);
    const float mirror = (word & 0x10000000u) ? 1.0f : 0.0f, flip = (word & 0x20000000u) ? 1.0f : 0.0f;
    const bool rotate = (word & 0x40000000u) != 0;
    const float hw = tw / 2, hh = th / 2;
    float x, y;
    if (!rotate) {
        // A mirrored tile is drawn with a negative scale, which runs left from its origin, so the
        // origin moves to the far edge. With tw = 32 and cx = 100, x is 100 unmirrored and 132
        // mirrored; y follows flip in the same way.
        x = cx + hw - hw * (1 - 2 * mirror);
        y = cy + hh - hh * (1 - 2 * flip);
    } else {
        // Turned by -90 degrees, the picture's width runs down and its height runs left, so the
        // origin starts at the top right. Flip now moves x and mirror moves y: with th = 16, x is
        // cx + 16 unflipped and cx flipped.
        x = cx + hh + hh * (1 - 2 * flip);
        y = cy + hw - hw * (1 - 2 * mirror);
    }
    // The part's size was multiplied by the page scale, and dividing the draw scale by it brings
    // the tile back to tw by th on screen.
    set->DrawGeneral(left, top, tw * c.scaleX, th * c.scaleY, x, y, (1 - 2 * mirror) / c.scaleX,
                     (1 - 2 * flip) / c.scaleY, rotate ? -90.0f : 0.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                     0xFFFFFFFFu, 1.0f);
}

}  // namespace

// Works out where tiles lie on the texture, either on a whole texture page (no entry) or in an
// entry's area of one. False means that nothing can be drawn, and callers then stop. `direct`
// promises that the origin, extent and step fields place a tile; without it, only the texture and
// the scales are filled in.
bool TileSet_GetTexCoords(const CBackground* set, TileSetCoords* out) {
    *out = TileSetCoords{};
    if (set == nullptr) return false;
    const float bw = float(set->width), bh = float(set->height);
    const float tw = float(set->tileWidth), th = float(set->tileHeight);
    const float ox = float(set->borderX), oy = float(set->borderY);
    if (set->entry == nullptr) {
        // The background's size is a divisor below, so an empty one is refused here.
        if (set->texture < 0 || !TexturePage_Exists(set->texture) || bw <= 0 || bh <= 0) return false;
        out->texture = TexturePage_GetTexture(set->texture);
        // Sizes become fractions of the texture. For a background 256 wide with tiles of 16 and a
        // border of 2, extentU is 16/256, originU is 2/256 and stepU is 20/256.
        out->extentU = tw / bw;
        out->extentV = th / bh;
        out->originU = ox / bw;
        out->originV = oy / bh;
        out->stepU = 2 * out->originU + out->extentU;
        out->stepV = 2 * out->originV + out->extentV;
        out->direct = true;
        return out->texture != nullptr;
    }
    const TexturePageEntry* e = set->entry;
    if (!TexturePageEntry_Check(e)) return false;
    const TexturePage* page = TexturePage_Get(e->page);
    if (page == nullptr || e->boundingWidth == 0 || e->boundingHeight == 0) return false;
    out->texture = page->texture;
    // The ratio of stored pixels to full size: an image 512 wide stored 256 wide gives 0.5. The
    // bounding sizes were checked for zero above.
    out->scaleX = float(e->sourceWidth) / float(e->boundingWidth);
    out->scaleY = float(e->sourceHeight) / float(e->boundingHeight);
    // Holds when the stored area covers the whole bounding box, so no edge was trimmed. After
    // trimming, the source corner is no longer the image's corner and a fixed step from it would
    // land on the wrong pixels; such sets go through LdDrawTrimmed.
    if (e->targetX == 0 && e->targetY == 0 && e->targetWidth == e->boundingWidth &&
        e->targetHeight == e->boundingHeight) {
        out->extentU = tw * page->texelWidth * out->scaleX;
        out->extentV = th * page->texelHeight * out->scaleY;
        const float borderU = ox * page->texelWidth * out->scaleX, borderV = oy * page->texelHeight * out->scaleY;
        out->originU = float(e->sourceX) * page->texelWidth + borderU;
        out->originV = float(e->sourceY) * page->texelHeight + borderV;
        out->stepU = 2 * borderU + out->extentU;
        out->stepV = 2 * borderV + out->extentV;
        out->direct = true;
    }
    return out->texture != nullptr;
}

// The tile width and height are divisors, so callers must check them first, as DrawTilemapElement
// does. A position that is NaN fails the comparison and gives an empty range.
TilemapCellRange Tilemap_VisibleCells(float x, float y, int32_t tw, int32_t th, int32_t width, int32_t height,
                                      const int32_t* v) {
    // In 64 bits: a view or position far out cannot overflow the sums.
    if (!(std::fabs(x) < 1e15f && std::fabs(y) < 1e15f)) return {0, 0, 0, 0};
    const int64_t X = int64_t(x), Y = int64_t(y);
    TilemapCellRange r;
    // With the map at 0, tiles 32 wide and a view from 100 to 420, c0 is 100 / 32 = 3 and c1 is
    // (420 + 32) / 32 = 14. Columns 3 to 13 cover 96 to 447. A view beside the map leaves c0 >=
    // c1.
    r.c0 = int32_t(std::max<int64_t>(0, (v[0] - X) / tw));
    r.c1 = int32_t(std::min<int64_t>(width, (v[2] - X + tw) / tw));
    r.r0 = int32_t(std::max<int64_t>(0, (v[1] - Y) / th));
    r.r1 = int32_t(std::min<int64_t>(height, (v[3] - Y + th) / th));
    return r;
}

void DrawTilemapElement(const CLayer* layer, const CLayerTilemapElement* e, float x, float y, float depth) {
    CBackground* set = Background_Data(e->tileset);
    TileSetCoords c;
    // The set, its texture layout and the tile words are all needed, and tile sizes must be
    // positive since they divide in Tilemap_VisibleCells.
    if (set == nullptr || !TileSet_GetTexCoords(set, &c) || e->tiles == nullptr) return;
    if (set->tileWidth <= 0 || set->tileHeight <= 0) return;
    if (layer != nullptr) {
        x = e->x + layer->x;
        y = e->y + layer->y;
        depth = g_Transform.depth2D;
    }
    // Both masks apply to a whole word before anything is read from it, so they can take away
    // mirror, flip or turn bits as well as index bits.
    const uint32_t mask = e->mask & g_TilemapGlobalMask;
    const int32_t tw = set->tileWidth, th = set->tileHeight;
    // This path visits the whole map whatever the view, and takes no depth, since LdDrawTrimmed
    // has no parameter for it.
    if (!c.direct) {
        for (int32_t r = 0; r < e->height; ++r)
            for (int32_t col = 0; col < e->width; ++col) {
                const uint32_t w = e->tiles[size_t(r) * size_t(e->width) + size_t(col)] & mask;
                const uint32_t t = (w & 0x7FFFF) != 0 ? LdShownTile(set, w & 0x7FFFF, e->frame) : 0;
                if (t != 0) LdDrawTrimmed(set, c, t, w, x + float(col * tw), y + float(r * th));
            }
        return;
    }
    const auto [c0, c1, r0, r1] = Tilemap_VisibleCells(x, y, tw, th, e->width, e->height, g_Transform.viewBounds);
    if (c0 >= c1 || r0 >= r1) return;
    const uint32_t cells = uint32_t(c1 - c0) * uint32_t(r1 - r0);
    uint32_t visited = 0, left = 0;
    TileVertex* out = nullptr;
    for (int32_t r = r0; r < r1; ++r)
        for (int32_t col = c0; col < c1; ++col, ++visited) {
            // The low 19 bits are the tile's index, with 0 for an empty cell; the flags read by
            // LdWriteTile lie above them.
            const uint32_t w = e->tiles[size_t(r) * size_t(e->width) + size_t(col)] & mask;
            const uint32_t t = (w & 0x7FFFF) != 0 ? LdShownTile(set, w & 0x7FFFF, e->frame) : 0;
            if (t == 0) continue;
            if (left == 0) {
                // Room is taken for the cells still to come, this one included, up to the cap.
                // With 2000 cells and 700 visited that is at most 1300 tiles. Empty cells count
                // too, so a reservation can be larger than what gets written.
                left = std::min(cells - visited, kTilesPerReservation);
                out = static_cast<TileVertex*>(VertexBuffer_Allocate(kLdTriangleList, c.texture, 24, left * 6));
                if (out == nullptr) return;
            }
            LdWriteTile(out, c, set, t, w, x + float(col * tw), y + float(r * th), depth);
            out += 6;
            --left;
        }
    // Empty cells leave the end of the last reservation unwritten, and the batch would otherwise
    // draw it. If 10 cells were reserved and 7 shown, 3 * 6 = 18 vertices go back. This relies on
    // nothing else having allocated from the batch since.
    if (left > 0) VertexBatch_Unreserve(left * 6);
}

void Tile_Draw(CBackground* set, uint32_t word, int32_t frame, float x, float y, float depth) {
    TileSetCoords c;
    if (set == nullptr || !TileSet_GetTexCoords(set, &c) || set->framesPerTile <= 0) return;
    const uint32_t w = word & g_TilemapGlobalMask & 0x7FFFFFFFu;
    const uint32_t index = w & 0x7FFFF;
    if (index == 0) return;
    // The frame wraps round the tile's animation. In C++ the remainder keeps the sign, so frame -1
    // of 4 gives -1 and the next line makes it 3. The check above has ruled out a zero divisor.
    int32_t f = frame % set->framesPerTile;
    if (f < 0) f += set->framesPerTile;
    const uint32_t t = LdShownTile(set, index, f);
    if (t == 0) return;
    if (!c.direct) return LdDrawTrimmed(set, c, t, w, x, y);
    if (auto* v = static_cast<TileVertex*>(VertexBuffer_Allocate(kLdTriangleList, c.texture, 24, 6)))
        LdWriteTile(v, c, set, t, w, x, y, depth);
}

namespace {

// The room's layers as a pass found them, deepest first, each with the
// elements it held then (only its instance elements for an event pass, none
// when no instance answers the event). The pass goes through these, and after
// every call into game code goes on only with what is still where it was: a
// layer destroyed or merged away is left (its end script does not run), an
// element deleted or moved to another layer is passed over. What game code
// adds meanwhile waits for the next pass, so an instance moved onto a layer
// drawn later in the pass is not drawn twice.
struct LdPassRecords {
    std::vector<CLayer*> layers;
    // Layers with 2, 0 and 3 elements give 0, 2, 2, 5, so layer k owns the entries from starts[k]
    // up to starts[k + 1].
    std::vector<uint32_t> starts;  // each layer's first element; one more at the end
    std::vector<CLayerElement*> elements;
};

// One set of records for each pass running (a pass can run inside another:
// a draw event that redraws the room); kept for the next frame's passes.
std::vector<std::unique_ptr<LdPassRecords>> g_LdPassRecords;
// Passes nest and end in reverse order, so the count is also the index of the next free set.
size_t g_LdPassesRunning = 0;

class LdPass {
public:
    LdPass(CRoom* room, bool instancesOnly, bool withElements) {
        // A nested pass may grow the outer vector while this one still holds records_. The sets
        // sit behind unique_ptr, so that pointer stays good. Clearing the vectors keeps their
        // memory for reuse.
        if (g_LdPassRecords.size() <= g_LdPassesRunning) g_LdPassRecords.push_back(std::make_unique<LdPassRecords>());
        records_ = g_LdPassRecords[g_LdPassesRunning++].get();
        records_->layers.clear();
        records_->starts.clear();
        records_->elements.clear();
        for (CLayer* layer = room->layers->last; layer != nullptr; layer = layer->prev) {
            records_->layers.push_back(layer);
            records_->starts.push_back(uint32_t(records_->elements.size()));
            // The layer's start is recorded even when its elements are left out, so Elements finds
            // an empty span for it.
            if (!withElements) continue;
            for (CLayerElement* e = layer->first; e != nullptr; e = e->next)
                if (!instancesOnly || e->type == kElementInstance) records_->elements.push_back(e);
        }
        records_->starts.push_back(uint32_t(records_->elements.size()));
    }
    ~LdPass() { --g_LdPassesRunning; }
    LdPass(const LdPass&) = delete;
    LdPass& operator=(const LdPass&) = delete;

    size_t LayerCount() const { return records_->layers.size(); }
    CLayer* LayerAt(size_t k) const { return records_->layers[k]; }
    // Calls `each` with every element layer k held when the pass began and
    // still holds, while the layer stands.
    template <typename Each>
    void Elements(size_t k, Each&& each) const {
        CLayer* layer = records_->layers[k];
        // `retired` is tested again on each round, because the previous call may have run game
        // code that destroyed the layer.
        for (uint32_t at = records_->starts[k]; at < records_->starts[k + 1] && !layer->retired; ++at) {
            CLayerElement* e = records_->elements[at];
            if (e->layer == layer) each(e);
        }
    }

private:
    // Members are built in order and destroyed in reverse, so walk_ exists before the constructor
    // body collects pointers and outlives the destructor's body.
    LayerWalk walk_;  // declared first: the records stay until the pass's last use
    LdPassRecords* records_ = nullptr;
};

// Runs `body` for each visible layer of the pass, deepest first, between the
// layer's shader and begin script and its end script and shader reset. The
// layer's visibility is read when its turn comes.
template <typename Body>
void LdEachLayer(LdPass& pass, int32_t eventType, int32_t eventNumber, bool setDepth, Body&& body) {
    for (size_t k = 0; k < pass.LayerCount(); ++k) {
        CLayer* layer = pass.LayerAt(k);
        if (layer->retired || !layer->visible) continue;
        // An event pass leaves the depth as it is; DrawLayers asks for it to be set. A forced
        // depth overrides that of the layer.
        if (setDepth) Graphics_SetDepth(float(g_ForceDrawDepth ? g_ForcedDrawDepth : layer->depth));
        CShader* shader = layer->shader >= 0 ? Shader_Get(layer->shader) : nullptr;
        // Requested ahead of the begin script, so what that script draws uses the layer's shader
        // too.
        if (shader != nullptr) Shader_Request(shader);
        RunLayerScript(layer->id, layer->beginScript, eventType, eventNumber);
        body(k);
        if (!layer->retired) RunLayerScript(layer->id, layer->endScript, eventType, eventNumber);
        // Depends on the local pointer and not on the layer, so the shader is reset even when the
        // layer was destroyed during its turn.
        if (shader != nullptr) Shader_Request(nullptr);
    }
}

// Lets an event pass that no instance answers be dropped, unless a visible layer has a script that
// must run regardless.
bool LdAnyLayerScript(const CRoom* room) {
    for (const CLayer* layer = room->layers->first; layer != nullptr; layer = layer->next)
        if (layer->visible && (layer->beginScript >= 0 || layer->endScript >= 0)) return true;
    return false;
}

}  // namespace

void DrawLayers(CRoom* room) {
    if (room == nullptr || room->layers == nullptr) return;
    // Copied once for the backgrounds and tiles of the whole pass, while DrawTilemapElement reads
    // the view bounds afresh for each map.
    const ViewRect r = LdView();
    LdPass pass(room, false, true);
    LdEachLayer(pass, EV_DRAW, 0, true, [&](size_t k) {
        const CLayer* layer = pass.LayerAt(k);
        pass.Elements(k, [&](CLayerElement* e) {
            // The type decides the cast, so an element's type must agree with the struct it really
            // is.
            switch (e->type) {
                case kElementBackground:
                    DrawBackgroundElement(r, layer, static_cast<CLayerBackgroundElement*>(e));
                    break;
                case kElementInstance: DrawInstanceElement(static_cast<CLayerInstanceElement*>(e)); break;
                case kElementLegacyTiles:
                    DrawLegacyTilesElement(r, layer, static_cast<CLayerLegacyTilesElement*>(e));
                    break;
                case kElementSprite: DrawSpriteElement(layer, static_cast<CLayerSpriteElement*>(e)); break;
                case kElementTilemap:
                    DrawTilemapElement(layer, static_cast<CLayerTilemapElement*>(e), 0, 0, 0);
                    break;
                case kElementParticle:
                    ParticleSystem_DrawElement(static_cast<CLayerParticleElement*>(e)->system);
                    break;
                case kElementTile: DrawTileElement(r, layer, static_cast<CLayerTileElement*>(e)); break;
                default: break;
            }
        });
    });
    // Sends out what the last layers left in the batch before control returns.
    GraphicsFlush();
}

bool Layers_PerformDrawEvent(CRoom* room, int32_t type, int32_t number, bool anyHandler, void (*beforeFirst)()) {
    if (room == nullptr || room->layers == nullptr) return false;
    if (!anyHandler && !LdAnyLayerScript(room)) return false;
    bool performed = false;
    // With no handler the elements are left out, but the layers still get their shaders and
    // scripts.
    LdPass pass(room, true, anyHandler);
    LdEachLayer(pass, type, number, false, [&](size_t k) {
        pass.Elements(k, [&](CLayerElement* e) {
            // The cast holds because this pass was built with instancesOnly, which keeps other
            // kinds out of the records.
            CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
            if (i == nullptr || !i->IsLive() || !i->visible || i->object == nullptr || !i->object->HasEvent(type, number))
                return;
            // Waits until an instance has passed the tests, so beforeFirst runs at most once and
            // not at all when no event is performed.
            if (!performed && beforeFirst != nullptr) beforeFirst();
            performed = true;
            PerformEventOnInstance(i, i, type, number);
        });
    });
    return performed;
}
