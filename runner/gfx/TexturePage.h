// The texture-page table and the textured quads drawn from it. A page is a
// slot holding a device texture with its image size and texel size; ids never
// move. Page entries (the container's TPAG records) name rectangles of pages.
#pragma once

#include <cstdint>

struct GPUTexture;
class CBitmap32;

struct TexturePage {
    GPUTexture* texture = nullptr;
    uint16_t width = 0, height = 0;  // the image size as the creator gave it
    float texelWidth = 1.0f, texelHeight = 1.0f;
    bool used = false;
};

// A rectangle of a texture page as the runner holds it. The container stores
// each entry as a 22-byte record (TEXTURE_PAGE_RECORD_SIZE) whose last field,
// the page, is 16 bits: an index into its TXTR chunk, rewritten in place to
// the page's id once the pages are made. The runner never draws from a record
// in place: it reads each record it uses into an entry of its own
// (TexturePageEntry_FromRecord), whose page id is as wide as the page table's.
// Entries made while the game runs (the frames of sprites made at run time, a
// font's own texture) name pages of any number the same way.
struct TexturePageEntry {
    uint16_t sourceX, sourceY, sourceWidth, sourceHeight;
    uint16_t targetX, targetY, targetWidth, targetHeight;
    uint16_t boundingWidth, boundingHeight;
    int32_t page;
};

constexpr uint32_t TEXTURE_PAGE_RECORD_SIZE = 22;

// The entry the runner holds for the container record at `record` (its 22
// bytes lie inside the container): made at the first request and the same
// one for every later request of the same record, so that frames sharing a
// record share their entry (and its texture handle). Entries live until
// TexturePageEntry_ForgetRecords (the container is gone).
TexturePageEntry* TexturePageEntry_FromRecord(const uint8_t* record);
// The record now names page `page` (the TXTR binding): its entry takes the
// full id, whatever the record's 16-bit field can hold.
void TexturePageEntry_BindRecord(const uint8_t* record, int32_t page);
void TexturePageEntry_ForgetRecords();

// Drawing state the emitters read: the draw alpha (0..1, set by the drawing
// state's draw_set_alpha) and the corner-id switch (shader_enable_corner_id).
extern double g_DrawAlpha;
extern bool g_TexturePageCornerIds;

int32_t TexturePage_AllocSlot();
int32_t TexturePage_CreateBlank(int32_t width, int32_t height, bool renderTarget, bool depth, int32_t kind);
int32_t TexturePage_AddDeviceTexture(GPUTexture* texture, int32_t width, int32_t height);
int32_t TexturePage_CreateFromPixels(int32_t width, int32_t height, const uint8_t* data, uint32_t size);
// A page of the container's (which must outlive it), from its encoded image.
int32_t TexturePage_CreateFromChunk(const uint8_t* data, uint32_t size, bool flag);
// Before a run of CreateFromChunk: starts decoding those images on worker
// threads, side by side (not when textures are made on demand: they decode at
// first use). The End after the run frees whatever was not taken.
void TexturePage_DecodeChunksAhead(const uint8_t* const* images, const uint32_t* sizes, int32_t count);
void TexturePage_DecodeChunksAheadEnd();
// -1 without a valid bitmap.
int32_t TexturePage_CreateFromBitmap(const CBitmap32* bitmap);
int32_t TexturePage_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* coverage);
void TexturePage_Free(int32_t id);
bool TexturePage_Exists(int32_t id);
TexturePage* TexturePage_Get(int32_t id);
GPUTexture* TexturePage_GetTexture(int32_t id);
float TexturePage_GetUVWidth(int32_t id);
float TexturePage_GetUVHeight(int32_t id);
int32_t TexturePage_Count();
// Makes the page's texture resident now (texture_preload); with textures made
// on demand this is where its image is decoded.
void TexturePage_Preload(int32_t id);
// Resource priorities have no meaning on this device: accepted and ignored.
void TexturePage_SetPriority(int32_t id, int32_t priority);
void TexturePage_FreeTable();
void TexturePage_FreeAll();

// True when the entry names a used page and its source rectangle lies inside
// that page; otherwise says why on the debug console (once per entry).
bool TexturePageEntry_Check(const TexturePageEntry* entry);

// Quad emitters: true when they drew (or had nothing to draw), false for a
// missing entry, a bad page id, a free slot or an entry outside its page.
// Angles in radians, counter-clockwise on the screen; colours blue-green-red.
bool TexturePage_Draw(int32_t page, float x, float y);
bool TexturePage_DrawExt(int32_t page, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                         float angle, uint32_t colour, float alpha);
bool TexturePage_DrawPart(int32_t page, float left, float top, float width, float height, float x, float y,
                          float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool TexturePage_DrawGeneral(int32_t page, float left, float top, float width, float height, float x, float y,
                             float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha);
bool TexturePageEntry_Draw(TexturePageEntry* entry, float x, float y);
bool TexturePageEntry_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                              float x4, float y4, uint32_t colour, float alpha);
bool TexturePageEntry_DrawExt(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                              float yScale, float angle, uint32_t colour, float alpha);
bool TexturePageEntry_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                               float y, float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool TexturePageEntry_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                                  float y, float xScale, float yScale, float angle, uint32_t c1, uint32_t c2,
                                  uint32_t c3, uint32_t c4, float alpha);
// Whether quads drawn now can be told to lie wholly off the target: while
// the default shader draws (a game's vertex shader may put a vertex anywhere)
// under a transform without perspective, a quad beyond one side of the clip
// volume lands on no pixel, and giving it to the device only costs time (a
// game drawing a long text draws every glyph of it).
struct QuadCull {
    bool on = false;
    float m[16];  // world, view and projection combined
    float z = 0;  // the 2D depth the quads are drawn at
};
QuadCull TexturePage_QuadCull();
// True when the quad (corners as for TexturePage_AddQuad) lies wholly beyond
// one side of the clip volume, by a hundredth of it: a quad that touches the
// target is drawn.
bool TexturePage_QuadOff(const QuadCull& cull, const float* corners);

// The shared quad writer: corners top-left, top-right, bottom-right,
// bottom-left; ARGB colours in the same order.
bool TexturePage_AddQuad(GPUTexture* texture, const float* corners, float uLeft, float vTop, float uRight,
                         float vBottom, const uint32_t* colours);
