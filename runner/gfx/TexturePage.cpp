/*
 * Keeps the table of texture pages, each a device texture with its size and texel scale under a
 * small id, and turns drawing calls into quads for the vertex batch. Pages get their slot from
 * TexturePage_AllocSlot, mostly through FillSlot. Drawing looks the page up, directly by id or
 * through a texture-page entry that is checked first, works out four corners and their texture
 * coordinates, and ends in EmitQuad. Ids are reused after a page is freed, so an id must not be
 * kept past its page. At shut-down the textures are released before the table that points to them
 * is dropped.
 */
#include "gfx/TexturePage.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Console.h"
#include "gfx/Colour_Convert.h"
#include "gfx/GPUState.h"
#include "gfx/Graphics_Bitmap32.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Image_Ahead.h"
#include "gfx/Shader_Main.h"
#include "gfx/TextureHandle.h"
#include "gfx/VertexBatch.h"

// Used by the two plain draws, TexturePage_Draw and TexturePageEntry_Draw, which take no alpha;
// the other draws are given theirs.
double g_DrawAlpha = 1.0;
// Switches on the corner marks of WithCornerId, and then only for quads whose caller asks EmitQuad
// for them.
bool g_TexturePageCornerIds = false;

namespace {

// The table owns its pages (a slot is reused once its page is freed).
std::vector<std::unique_ptr<TexturePage>> g_Pages;
// No slot below this one is free: a new page's search for the first free slot starts here (a game
// that makes pages without freeing them would otherwise pass over every page for each new one).
size_t g_FirstFree = 0;
// Entries already reported as lying outside their page (one message each).
std::vector<const TexturePageEntry*> g_ReportedEntries;

// The vertex as the batch receives it: 24 bytes, the stride EmitQuad passes to
// VertexBuffer_Allocate. A change of layout has to change that number too.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Runs clockwise on a screen whose y grows downwards. Positions, texture coordinates and colours
// are all indexed by it, so their arrays must keep this order.
enum Corner { TL, TR, BR, BL };

// Marks the corner in the lowest bits of red and blue, which changes either channel by one step at
// most. Opaque white becomes 0xFFFEFFFE at the top left and 0xFFFFFFFE at the bottom right.
uint32_t WithCornerId(uint32_t argb, Corner corner) {
    argb &= ~0x00010001u;
    switch (corner) {
    case TL: return argb;
    case TR: return argb | 0x1u;
    case BR: return argb | 0x10000u;
    case BL: return argb | 0x10001u;
    }
    return argb;
}

// The shared test of an id: a negative one, one past the table and one of a freed page all give
// nullptr. Pages are allocated one by one, so the pointer stays good while the table grows.
TexturePage* UsedPage(int32_t id) {
    if (id < 0 || static_cast<size_t>(id) >= g_Pages.size() || !g_Pages[id]->used) return nullptr;
    return g_Pages[id].get();
}

// Six vertices as a triangle list in the given corner order.
bool EmitQuad(GPUTexture* texture, const float (&pos)[4][2], float uL, float vT, float uR, float vB,
              const uint32_t (&colours)[4], const Corner (&order)[6], bool cornerIds) {
    auto* v = static_cast<Vertex*>(VertexBuffer_Allocate(4, texture, 24, 6));
    // Without room in the batch nothing is written and the quad is lost; most callers still answer
    // true.
    if (v == nullptr) return false;
    const float z = g_Transform.depth2D;
    const float uv[4][2] = {{uL, vT}, {uR, vT}, {uR, vB}, {uL, vB}};
    for (int i = 0; i < 6; ++i) {
        const Corner c = order[i];
        const uint32_t colour = cornerIds && g_TexturePageCornerIds ? WithCornerId(colours[c], c) : colours[c];
        v[i] = Vertex{pos[c][0], pos[c][1], z, colour, uv[c][0], uv[c][1]};
    }
    return true;
}

// Splits the quad from top left to bottom right, while kPartOrder splits it from top right to
// bottom left. The split decides how values are interpolated inside. Both orders wind clockwise,
// so culling treats all triangles alike.
constexpr Corner kStandardOrder[6] = {TL, TR, BR, BR, BL, TL};
constexpr Corner kPartOrder[6] = {TL, TR, BL, TR, BR, BL};

// Corners of the offsets (left, top)-(right, bottom) turned about (x, y).
void RotatedCorners(float (&pos)[4][2], float x, float y, float left, float top, float right, float bottom,
                    float angle, float threshold) {
    const float offsets[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    // The angle is in radians, and a positive one turns counter-clockwise on screen: the offset
    // (10, 0) at a quarter turn lands at (x, y - 10). Angles below the threshold skip the sine and
    // cosine, which keeps upright edges exactly straight.
    const bool turn = std::fabs(angle) >= threshold;
    const float s = turn ? std::sin(angle) : 0.0f, c = turn ? std::cos(angle) : 1.0f;
    for (int i = 0; i < 4; ++i) {
        const float dx = offsets[i][0], dy = offsets[i][1];
        pos[i][0] = turn ? x + dx * c + dy * s : x + dx;
        pos[i][1] = turn ? y - dx * s + dy * c : y + dy;
    }
}

// The entry, its page; reports an entry whose rectangle is not on its page.
TexturePage* EntryPage(const TexturePageEntry* entry) {
    // The check reports a bad entry once but answers false each time, so such an entry is never
    // drawn.
    if (entry == nullptr || !TexturePageEntry_Check(entry)) return nullptr;
    return UsedPage(entry->page);
}

// Clamped before the cast, since converting a float outside the byte's range is undefined. In the
// default rounding mode 0.5 gives 127.5 and then 128.
uint8_t AlphaByteRounded(float alpha) {
    const float a = std::nearbyint(alpha * 255.0f);
    return static_cast<uint8_t>(a < 0.0f ? 0.0f : (a > 255.0f ? 255.0f : a));
}

}  // namespace

// The slot comes back reset but not marked as used. The caller must set that before asking for
// another slot, or the same one is handed out again.
int32_t TexturePage_AllocSlot() {
    for (size_t i = g_FirstFree; i < g_Pages.size(); ++i)
        if (!g_Pages[i]->used) {
            // The caller may still leave it unused (a texture that could not be made): it stays first.
            g_FirstFree = i;
            *g_Pages[i] = TexturePage{};
            return static_cast<int32_t>(i);
        }
    g_Pages.push_back(std::make_unique<TexturePage>());
    // The search found every earlier slot in use, so the new last one is the lowest that can be
    // free.
    g_FirstFree = g_Pages.size() - 1;
    return static_cast<int32_t>(g_Pages.size() - 1);
}

namespace {
// The page keeps the texture, which TexturePage_Free later releases. A null texture still makes a
// used page, so the id is valid though there is nothing to sample. Width and height are kept in 16
// bits.
int32_t FillSlot(GPUTexture* texture, int32_t width, int32_t height) {
    const int32_t id = TexturePage_AllocSlot();
    TexturePage* p = g_Pages[id].get();
    p->texture = texture;
    p->width = static_cast<uint16_t>(width);
    p->height = static_cast<uint16_t>(height);
    // The scale comes from the texture's real size, which may exceed the page's: a page 100 wide
    // on a texture 128 wide ends at u = 100 / 128 = 0.78125.
    p->texelWidth = texture ? 1.0f / static_cast<float>(GPUTexture_Width(texture)) : 1.0f;
    p->texelHeight = texture ? 1.0f / static_cast<float>(GPUTexture_Height(texture)) : 1.0f;
    p->used = true;
    return id;
}
}  // namespace

int32_t TexturePage_CreateBlank(int32_t width, int32_t height, bool renderTarget, bool, int32_t kind) {
    const int32_t textureKind = kind == 1 ? 12 : (kind == 2 ? 13 : 6);
    GPUTexture* t = GPUTexture_Create(width, height, renderTarget ? kTextureRenderTarget : 0, textureKind);
    return FillSlot(t, width, height);
}

// The scale is taken from the given size in place of the texture's, so the whole page spans 0 to 1
// in u and v whatever the texture reports. A side of 0 gets a scale of 1 to avoid the division.
int32_t TexturePage_AddDeviceTexture(GPUTexture* texture, int32_t width, int32_t height) {
    const int32_t id = FillSlot(texture, width, height);
    g_Pages[id]->texelWidth = width > 0 ? 1.0f / static_cast<float>(width) : 1.0f;
    g_Pages[id]->texelHeight = height > 0 ? 1.0f / static_cast<float>(height) : 1.0f;
    return id;
}

// Data of exactly four bytes per pixel is taken as raw pixels, 1024 bytes for 16 by 16; any other
// length is handed on as an encoded image. The product is formed in 64 bits so that it can't wrap
// into a false match.
int32_t TexturePage_CreateFromPixels(int32_t width, int32_t height, const uint8_t* data, uint32_t size) {
    GPUTexture* t = nullptr;
    if (width > 0 && height > 0 && uint64_t(width) * uint64_t(height) * 4 == size)
        t = GPUTexture_CreateFromPixels(width, height, data);
    else
        t = GPUTexture_CreateFromImage(data, size, nullptr, 6);
    return FillSlot(t, width, height);
}

// The data must outlive the page, and the size comes from the image itself. If no texture results,
// the page still takes an id, with size 0 by 0.
int32_t TexturePage_CreateFromChunk(const uint8_t* data, uint32_t size, bool) {
    TextureImageInfo info;
    // The container stays in memory while the game runs: the page keeps its encoded image.
    GPUTexture* t = GPUTexture_CreateFromLastingImage(data, size, &info, 6);
    if (t == nullptr) return FillSlot(nullptr, 0, 0);
    return FillSlot(t, info.width, info.height);
}

// With textures made on demand nothing is started here, though TexturePage_DecodeChunksAheadEnd
// runs its steps all the same.
void TexturePage_DecodeChunksAhead(const uint8_t* const* images, const uint32_t* sizes, int32_t count) {
    if (!g_CreateTexturesOnDemand) ImageAhead_Start(images, sizes, count);
}

void TexturePage_DecodeChunksAheadEnd() {
    ImageAhead_Finish();
    // The decoded pages were freed as they went to the device, which took
    // their places for its own copies but the last one's. The sound context
    // and the first surfaces take what they can of that; what is left goes
    // back to the system after the first frame (it would otherwise stay
    // resident as free heap).
    GPUTexture_NoteFreedMemory();
}

// An invalid bitmap gives -1 and takes no slot, while pixels that give no texture still produce a
// page.
int32_t TexturePage_CreateFromBitmap(const CBitmap32* bitmap) {
    if (bitmap == nullptr || !bitmap->IsValid()) return -1;
    int32_t bytes = 0;
    const uint32_t* pixels = bitmap->GetData(&bytes);
    return TexturePage_CreateFromPixels(bitmap->GetWidth(), bitmap->GetHeight(),
                                        reinterpret_cast<const uint8_t*>(pixels), static_cast<uint32_t>(bytes));
}

int32_t TexturePage_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* coverage) {
    if (width <= 0 || height <= 0 || coverage == nullptr) return -1;
    std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
    // White texels with the coverage as alpha, so the vertex colour alone sets the tint: coverage
    // 128 gives 0x80FFFFFF.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0x00FFFFFFu + coverage[i] * 0x1000000u;
    // On failure below the slot simply stays unmarked, and the next TexturePage_AllocSlot hands it
    // out again.
    const int32_t id = TexturePage_AllocSlot();
    GPUTexture* t = GPUTexture_Create(width, height, 0, 6);
    if (t == nullptr || !GPUTexture_Upload(t, width, height, texels.data())) {
        GPUTexture_Free(t);
        return -1;
    }
    TexturePage* p = g_Pages[id].get();
    p->texture = t;
    p->width = static_cast<uint16_t>(width);
    p->height = static_cast<uint16_t>(height);
    p->texelWidth = 1.0f / static_cast<float>(GPUTexture_Width(t));
    p->texelHeight = 1.0f / static_cast<float>(GPUTexture_Height(t));
    p->used = true;
    return id;
}

// An unknown or already freed id does nothing. The slot stays in the table, and the next page made
// may get this id.
void TexturePage_Free(int32_t id) {
    TexturePage* p = UsedPage(id);
    if (p == nullptr) return;
    GPUTexture_Free(p->texture);
    p->texture = nullptr;
    p->used = false;
    // Keeps the rule that no slot below g_FirstFree is free; without it a low slot would never be
    // found again.
    if (static_cast<size_t>(id) < g_FirstFree) g_FirstFree = static_cast<size_t>(id);
}

bool TexturePage_Exists(int32_t id) { return UsedPage(id) != nullptr; }
TexturePage* TexturePage_Get(int32_t id) { return UsedPage(id); }
// A null answer means either no such page or a page that has no texture; TexturePage_Exists tells
// them apart.
GPUTexture* TexturePage_GetTexture(int32_t id) {
    TexturePage* p = UsedPage(id);
    return p ? p->texture : nullptr;
}
// The u of the page's right edge, below 1 where the texture is wider than the page. An unknown id
// answers 1, as if the page filled its texture.
float TexturePage_GetUVWidth(int32_t id) {
    TexturePage* p = UsedPage(id);
    return p ? static_cast<float>(p->width) * p->texelWidth : 1.0f;
}
float TexturePage_GetUVHeight(int32_t id) {
    TexturePage* p = UsedPage(id);
    return p ? static_cast<float>(p->height) * p->texelHeight : 1.0f;
}
// Counts slots, freed ones included, so it is the bound for a loop over ids and not the number of
// pages in use.
int32_t TexturePage_Count() { return static_cast<int32_t>(g_Pages.size()); }

void TexturePage_Preload(int32_t id) {
    if (TexturePage* p = UsedPage(id)) GPUTexture_EnsureCreated(p->texture);
}

void TexturePage_SetPriority(int32_t, int32_t) {}

// Drops the records without releasing their textures, so a caller that still has some must free
// them first, as TexturePage_FreeAll does.
void TexturePage_FreeTable() {
    g_Pages.clear();
    g_FirstFree = 0;
    g_ReportedEntries.clear();
}

void TexturePage_FreeAll() {
    for (const auto& p : g_Pages)
        if (p->used) GPUTexture_Free(p->texture);
    TexturePage_FreeTable();
    TexturePageEntry_ForgetRecords();
    // Page ids start again from 0, so a handle kept from before could otherwise name a new page's
    // entry.
    TextureHandle_Clear();
}

bool TexturePageEntry_Check(const TexturePageEntry* entry) {
    if (entry == nullptr) return false;
    TexturePageEntry e;
    // Entries in the container lie unaligned, so the fields are read from a copy.
    std::memcpy(&e, entry, sizeof e);
    // The sums below are made in 32 bits, where two 16-bit values can't wrap. A rectangle may
    // touch the edge: 100 + 28 fits a page 128 wide, 100 + 29 does not.
    const TexturePage* p = UsedPage(e.page);
    const char* why = nullptr;
    if (p == nullptr) why = "names no texture page";
    else if (uint32_t{e.sourceX} + e.sourceWidth > p->width || uint32_t{e.sourceY} + e.sourceHeight > p->height)
        why = "lies outside its texture page";
    if (why == nullptr) return true;
    for (const TexturePageEntry* seen : g_ReportedEntries)
        if (seen == entry) return false;
    // Remembered by address until the table is dropped, so an entry drawn every frame doesn't
    // flood the console.
    g_ReportedEntries.push_back(entry);
    dbg_csol->Output("Texture page entry (%u,%u %ux%u) on page %d %s\n", e.sourceX, e.sourceY, e.sourceWidth,
                     e.sourceHeight, e.page, why);
    return false;
}

// Takes a snapshot for testing quads before they are built; it has to be taken again once the
// transform, the depth or the shader changes. It stays off when a shader is in use or pending,
// since that may place vertices elsewhere.
QuadCull TexturePage_QuadCull() {
    QuadCull cull;
    const float* m = g_Transform.worldViewProjection;
    if (Shader_IsDirty() || Shader_Committed() != nullptr) return cull;
    // With this last column w is 1 for every point, so transformed x and y can be compared with
    // the view's edges without a division.
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1) return cull;
    cull.on = true;
    std::memcpy(cull.m, m, sizeof cull.m);
    cull.z = g_Transform.depth2D;
    return cull;
}

// True only when all four corners lie beyond the same edge. Corners beyond different edges may
// still span the view, so such a quad is kept.
bool TexturePage_QuadOff(const QuadCull& cull, const float* corners) {
    if (!cull.on) return false;
    // The edges are at 1; the margin keeps quads that rounding might bring back to the border. One
    // wholly at 1.005 is still drawn.
    constexpr float kBeyond = 1.01f;
    const float* m = cull.m;
    int left = 0, right = 0, below = 0, above = 0;
    for (int i = 0; i < 4; ++i) {
        const float x = corners[2 * i], y = corners[2 * i + 1];
        const float cx = x * m[0] + y * m[4] + cull.z * m[8] + m[12];
        const float cy = x * m[1] + y * m[5] + cull.z * m[9] + m[13];
        left += cx < -kBeyond;
        right += cx > kBeyond;
        below += cy < -kBeyond;
        above += cy > kBeyond;
    }
    return left == 4 || right == 4 || below == 4 || above == 4;
}

// Corners are four x, y pairs from the top left clockwise, with finished ARGB colours in the same
// order. False means the batch had no room.
bool TexturePage_AddQuad(GPUTexture* texture, const float* corners, float uLeft, float vTop, float uRight,
                         float vBottom, const uint32_t* colours) {
    const float pos[4][2] = {{corners[0], corners[1]}, {corners[2], corners[3]}, {corners[4], corners[5]},
                             {corners[6], corners[7]}};
    const uint32_t c[4] = {colours[0], colours[1], colours[2], colours[3]};
    return EmitQuad(texture, pos, uLeft, vTop, uRight, vBottom, c, kStandardOrder, true);
}

// True says only that the page exists.
bool TexturePage_Draw(int32_t page, float x, float y) {
    TexturePage* p = UsedPage(page);
    if (p == nullptr) return false;
    const float pos[4][2] = {{x, y}, {x + p->width, y}, {x + p->width, y + p->height}, {x, y + p->height}};
    const uint32_t white = Colour_ToARGB(0xFFFFFF, g_DrawAlpha);
    const uint32_t c[4] = {white, white, white, white};
    EmitQuad(p->texture, pos, 0, 0, p->width * p->texelWidth, p->height * p->texelHeight, c, kStandardOrder, true);
    return true;
}

bool TexturePage_DrawExt(int32_t page, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                         float angle, uint32_t colour, float alpha) {
    TexturePage* p = UsedPage(page);
    if (p == nullptr) return false;
    if (p->width == 0 || p->height == 0) {
        // Changes the page for good: one of size 0, as a failed image leaves it, counts as 8 by 8
        // from now on, and 8 * 0.125 makes the quad span the whole texture.
        p->width = p->height = 8;
        p->texelWidth = p->texelHeight = 0.125f;
    }
    // The origin is scaled with the image, so that its pixel lands on (x, y) and the turn goes
    // about it. A page 32 wide with origin 16 at scale 2 reaches from -32 to 32.
    const float left = -xScale * xOrigin, top = -yScale * yOrigin;
    float pos[4][2];
    RotatedCorners(pos, x, y, left, top, left + xScale * p->width, top + yScale * p->height, angle, 0.001f);
    const uint32_t argb = Colour_ToARGB(colour, alpha);
    const uint32_t c[4] = {argb, argb, argb, argb};
    EmitQuad(p->texture, pos, 0, 0, p->width * p->texelWidth, p->height * p->texelHeight, c, kStandardOrder, false);
    return true;
}

bool TexturePage_DrawPart(int32_t page, float left, float top, float width, float height, float x, float y,
                          float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    TexturePage* p = UsedPage(page);
    if (p == nullptr) return false;
    float pos[4][2];
    // The part's own top left corner sits at (x, y) and is the centre of the turn.
    RotatedCorners(pos, x, y, 0, 0, width * xScale, height * yScale, angle, 0.001f);
    const uint32_t argb = Colour_ToARGB(colour, alpha);
    const uint32_t c[4] = {argb, argb, argb, argb};
    // The rectangle isn't clipped to the page. On a texture 128 wide, left 16 and width 32 give u
    // from 0.125 to 0.375.
    EmitQuad(p->texture, pos, left * p->texelWidth, top * p->texelHeight, (left + width) * p->texelWidth,
             (top + height) * p->texelHeight, c, kStandardOrder, false);
    return true;
}

bool TexturePage_DrawGeneral(int32_t page, float left, float top, float width, float height, float x, float y,
                             float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha) {
    TexturePage* p = UsedPage(page);
    if (p == nullptr) return false;
    float pos[4][2];
    // The threshold is ten times that of TexturePage_DrawPart: an angle of 0.005 is drawn upright
    // here but turned there.
    RotatedCorners(pos, x, y, 0, 0, width * xScale, height * yScale, angle, 0.01f);
    // The colours go to the corners clockwise from the top left.
    const uint32_t c[4] = {Colour_ToARGB(c1, alpha), Colour_ToARGB(c2, alpha), Colour_ToARGB(c3, alpha),
                           Colour_ToARGB(c4, alpha)};
    EmitQuad(p->texture, pos, left * p->texelWidth, top * p->texelHeight, (left + width) * p->texelWidth,
             (top + height) * p->texelHeight, c, kStandardOrder, false);
    return true;
}

namespace {
// A target width or height of 0 becomes 1 in the entry itself.
TexturePageEntry LoadEntry(TexturePageEntry* entry) {
    // Works on a copy because the entry may lie unaligned, and writes back only when a 0 was
    // replaced.
    TexturePageEntry e;
    std::memcpy(&e, entry, sizeof e);
    if (e.targetWidth == 0 || e.targetHeight == 0) {
        if (e.targetWidth == 0) e.targetWidth = 1;
        if (e.targetHeight == 0) e.targetHeight = 1;
        std::memcpy(entry, &e, sizeof e);
    }
    return e;
}

// Left, top, right and bottom of the source rectangle. Source x 64 and width 32 on a texture 256
// wide give 0.25 and 0.375.
void EntryUV(const TexturePageEntry& e, const TexturePage* p, float (&uv)[4]) {
    uv[0] = e.sourceX * p->texelWidth;
    uv[1] = e.sourceY * p->texelHeight;
    uv[2] = (e.sourceX + e.sourceWidth) * p->texelWidth;
    uv[3] = (e.sourceY + e.sourceHeight) * p->texelHeight;
}

// One quad of an entry's source rectangle, every corner the same colour.
void EmitEntryQuad(const TexturePage* p, const TexturePageEntry& e, const float (&pos)[4][2], uint32_t argb) {
    const uint32_t c[4] = {argb, argb, argb, argb};
    float uv[4];
    EntryUV(e, p, uv);
    EmitQuad(p->texture, pos, uv[0], uv[1], uv[2], uv[3], c, kStandardOrder, true);
}
}  // namespace

bool TexturePageEntry_Draw(TexturePageEntry* entry, float x, float y) {
    TexturePage* p = EntryPage(entry);
    if (p == nullptr) return false;
    const TexturePageEntry e = LoadEntry(entry);
    // The target offset places the stored rectangle inside the full frame whose corner is at (x,
    // y). The quad has the target's size, so a source of another size is stretched to it.
    const float x0 = x + e.targetX, y0 = y + e.targetY, x1 = x0 + e.targetWidth, y1 = y0 + e.targetHeight;
    const float pos[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    EmitEntryQuad(p, e, pos, Colour_ToARGB(0xFFFFFF, g_DrawAlpha));
    return true;
}

bool TexturePageEntry_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                              float x4, float y4, uint32_t colour, float alpha) {
    TexturePage* p = EntryPage(entry);
    if (p == nullptr) return false;
    TexturePageEntry e;
    std::memcpy(&e, entry, sizeof e);
    // The caller's corners are used as given, clockwise from the top left; the entry's target
    // offset and size play no part.
    const float pos[4][2] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    EmitEntryQuad(p, e, pos, Colour_ToARGB(colour, alpha));
    return true;
}

bool TexturePageEntry_DrawExt(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                              float yScale, float angle, uint32_t colour, float alpha) {
    TexturePage* p = EntryPage(entry);
    if (p == nullptr) return false;
    const TexturePageEntry e = LoadEntry(entry);
    // The origin is measured in the full frame, so the target offset is taken off before scaling.
    // Offset 4, origin 16 and scale 2 give -24, and a target 20 wide then ends at 16.
    const float left = (e.targetX - xOrigin) * xScale, top = (e.targetY - yOrigin) * yScale;
    float pos[4][2];
    RotatedCorners(pos, x, y, left, top, left + xScale * e.targetWidth, top + yScale * e.targetHeight, angle, 0.001f);
    EmitEntryQuad(p, e, pos, Colour_ToARGB(colour, alpha));
    return true;
}

// The rectangle is given in the full frame, while the page holds only the entry's target area. It
// is cut to that area first, and the drawing position moves along so that the rest stays where it
// would have been.
bool TexturePageEntry_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                               float y, float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    TexturePage* p = EntryPage(entry);
    if (p == nullptr) return false;
    TexturePageEntry e;
    std::memcpy(&e, entry, sizeof e);
    const float s = std::sin(angle), c = std::cos(angle);
    float offsetX, offsetY;
    // The rectangle starts left of the stored area. With target offset 8, left 0, width 32, scale
    // 2 and no angle, the width drops to 24 and x moves by 16. The shift is cut to whole pixels.
    if (e.targetX > left) {
        const float d = e.targetX - left;
        width -= d;
        x += std::trunc(d * c * xScale);
        y -= std::trunc(d * s * yScale);
        offsetX = 0;
    } else {
        offsetX = left - e.targetX;
    }
    if (e.targetY > top) {
        const float d = e.targetY - top;
        height -= d;
        x += std::trunc(d * s * xScale);
        y += std::trunc(d * c * yScale);
        offsetY = 0;
    } else {
        offsetY = top - e.targetY;
    }
    // Cuts what reaches past the far edges: with a target 20 wide and no offset, a width of 24
    // becomes 20.
    if (offsetX + width > e.targetWidth) width = e.targetWidth - offsetX;
    if (offsetY + height > e.targetHeight) height = e.targetHeight - offsetY;
    // Nothing of the rectangle is stored, which counts as drawn and not as a failure.
    if (width <= 0 || height <= 0) return true;
    const float W = width * xScale, H = height * yScale;
    const float pos[4][2] = {{x, y}, {x + W * c, y - W * s}, {x + W * c + H * s, y - W * s + H * c}, {x + H * s, y + H * c}};
    // Turns target units into source texels: a source of 32 shown 64 wide gives 0.5, so an offset
    // of 10 begins 5 texels in.
    const float rx = e.targetWidth ? float(e.sourceWidth) / e.targetWidth : 1.0f;
    const float ry = e.targetHeight ? float(e.sourceHeight) / e.targetHeight : 1.0f;
    const float uL = (e.sourceX + rx * offsetX) * p->texelWidth, vT = (e.sourceY + ry * offsetY) * p->texelHeight;
    const uint32_t argb = Colour_ToARGB(colour, alpha);
    const uint32_t cs[4] = {argb, argb, argb, argb};
    EmitQuad(p->texture, pos, uL, vT, uL + rx * width * p->texelWidth, vT + ry * height * p->texelHeight, cs,
             kPartOrder, true);
    return true;
}

bool TexturePageEntry_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                                  float y, float xScale, float yScale, float angle, uint32_t c1, uint32_t c2,
                                  uint32_t c3, uint32_t c4, float alpha) {
    TexturePage* p = EntryPage(entry);
    if (p == nullptr) return false;
    TexturePageEntry e;
    std::memcpy(&e, entry, sizeof e);
    // Rounded once and shared by the four colours, so the corners can differ in colour but not in
    // alpha.
    const uint8_t a = AlphaByteRounded(alpha);
    const uint32_t colours[4] = {Colour_ToARGBWithAlpha(c1, a), Colour_ToARGBWithAlpha(c2, a),
                                 Colour_ToARGBWithAlpha(c3, a), Colour_ToARGBWithAlpha(c4, a)};
    // Small angles count as none, with the same limit as TexturePage_DrawGeneral.
    const bool turn = std::fabs(angle) >= 0.01f;
    const float s = turn ? std::sin(angle) : 0.0f, c = turn ? std::cos(angle) : 1.0f;
    float offsetX = 0, offsetY = 0;
    if (e.targetX > left) {
        const float d = e.targetX - left;
        width -= d;
        x += std::trunc(d * c * xScale);
        y -= std::trunc(d * s * yScale);
    } else {
        offsetX = left - e.targetX;
    }
    if (e.targetY > top) {
        const float d = e.targetY - top;
        height -= d;
        x += std::trunc(d * s * xScale);
        y += std::trunc(d * c * yScale);
    } else {
        offsetY = top - e.targetY;
    }
    if (width > e.targetWidth) width = e.targetWidth;
    if (height > e.targetHeight) height = e.targetHeight;
    const float S = width * xScale, X = height * yScale;
    // Four x, y pairs clockwise from the top left, the order TexturePage_AddQuad expects.
    const float corners[8] = {x, y, x + S * c, y - S * s, x + S * c + X * s, y - S * s + X * c, x + X * s, y + X * c};
    const float uL = (e.sourceX + offsetX) * p->texelWidth, vT = (e.sourceY + offsetY) * p->texelHeight;
    // Passes on the batch's answer, so false can also mean there was no room, unlike in
    // TexturePageEntry_DrawPart.
    return TexturePage_AddQuad(p->texture, corners, uL, vT, (e.sourceX + offsetX + width) * p->texelWidth,
                               (e.sourceY + offsetY + height) * p->texelHeight, colours);
}
