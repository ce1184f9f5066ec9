// Vector sprites: reading their data, their masks and bitmaps, and drawing a frame.
#include "asset/Sprite_Vector.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "asset/Sprite_Class.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "gfx/Colour_Convert.h"
#include "gfx/GPUState.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Image_Decode.h"
#include "gfx/Matrix.h"
#include "gfx/Shader_Main.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"

// When set, DrawVectorFrame asks for a fringe around the visible shapes. Clip shapes written to
// the stencil go without one whatever this says.
bool g_SwfAntialias = false;
// Fringe width in screen pixels. RenderVectorShapes turns it into mesh units for the current
// scale, so the fringe stays equally wide on screen when a sprite is enlarged.
float g_SwfAntialiasLevel = 1.0f;

namespace {

// Indices are kept as uint16_t, which can name vertices 0 to 65535, so a mesh may hold 65536
// vertices and no more.
constexpr uint32_t VeckVectorMaxVertices = 65536;
constexpr int32_t VeckTriangleList = 4;
// D3D9 values of the cached states.
constexpr uint32_t VeckCmpEqual = 3, VeckCmpAlways = 8;
// These increment and decrement operations wrap rather than saturate, so a decrement over the same
// pixels exactly undoes an earlier increment.
constexpr uint32_t VeckStencilKeep = 1, VeckStencilIncr = 7, VeckStencilDecr = 8;
constexpr uint32_t VeckAddressWrap = 1, VeckAddressClamp = 3;

// A cursor over borrowed bytes whose failure sticks: once ok is false, U32 returns 0 without
// moving and Count returns 0. Callers can therefore read a run of fields and test ok once, as long
// as any size they act on has gone through Count or Need.
struct VecVReader {
    const uint8_t* at;
    const uint8_t* end;
    std::string* why;
    bool ok = true;

    // Keeps only the first message, since later failures follow from it. The false result lets
    // callers write "return r.Fail(...)".
    bool Fail(const char* what) {
        if (ok) *why = what;
        ok = false;
        return false;
    }
    size_t Left() const { return size_t(end - at); }
    // Checks without moving the cursor and without looking at ok. The 64-bit argument lets callers
    // add and multiply 32-bit counts before the comparison.
    bool Need(uint64_t bytes, const char* what) { return bytes <= Left() ? true : Fail(what); }
    uint32_t U32() {
        if (!ok || Left() < 4) {
            Fail("the vector data ends early");
            return 0;
        }
        uint32_t v;
        // Copied rather than read through a cast pointer, because the caller's buffer may have any
        // alignment.
        std::memcpy(&v, at, 4);
        at += 4;
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    // Infinities and NaN become 0, so the matrices, bounds and vertices read here start out
    // finite.
    float F32() {
        const uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, 4);
        return std::isfinite(f) ? f : 0.0f;
    }
    // A count of records of at least `bytes` bytes each that must fit in what is left.
    uint32_t Count(uint32_t bytes, const char* what) {
        const uint32_t n = U32();
        // The product is taken in 64 bits: a count of 0x40000000 with 8-byte records would wrap to
        // 0 in 32 bits and pass. Returning 0 on failure keeps callers from sizing a vector by a
        // bad count.
        if (ok && uint64_t(n) * bytes > Left()) Fail(what);
        return ok ? n : 0;
    }
    // Swaps red and blue to make an ARGB word: bytes 11 22 33 44 load as 0x44332211 and come back
    // as 0x44112233.
    uint32_t Colour() {  // bytes red, green, blue, alpha
        const uint32_t w = U32();
        return (w & 0xFF00FF00u) | ((w & 0xFFu) << 16) | ((w >> 16) & 0xFFu);
    }
    void Skip(uint64_t bytes, const char* what) {
        // Blocks are padded to four bytes, so 5 bytes move the cursor by 8. The padding must be
        // present too, even after the last block.
        const uint64_t padded = (bytes + 3) & ~uint64_t(3);
        if (Need(padded, what)) at += padded;
    }
};

// Builds a matrix for row vectors, the layout VecApply expects: x' = a·x + c·y + tx and y' = b·x +
// d·y + ty. The arguments go row by row, in the order the data stores them.
void VecAffine(float* m, float a, float c, float tx, float b, float d, float ty) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = a, m[1] = b, m[4] = c, m[5] = d, m[10] = 1, m[12] = tx, m[13] = ty, m[15] = 1;
}
void VecReadMatrix(VecVReader& r, float* m) {
    // Separate initialisers run from left to right, which fixes the read order. Calling F32 inside
    // the argument list of VecAffine would leave that order open.
    const float a = r.F32(), c = r.F32(), tx = r.F32(), b = r.F32(), d = r.F32(), ty = r.F32();
    VecAffine(m, a, c, tx, b, d, ty);
}

// Uses the low 16 bits of each word and rejects an index at or above limit, so VecEmitMesh can
// index the vertices unchecked. The caller must already have checked that count words are left,
// because out is resized first.
bool VecReadIndices(VecVReader& r, uint32_t count, uint32_t limit, std::vector<uint16_t>& out, const char* what) {
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = r.U32() & 0xFFFFu;
        if (v >= limit) return r.Fail(what);
        out[i] = uint16_t(v);
    }
    return r.ok;
}
void VecReadFloats(VecVReader& r, uint32_t count, std::vector<float>& out) {
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) out[i] = r.F32();
}

// Takes ARGB words and returns a page number, or -1 for an empty picture.
int32_t VecPageFromArgb(std::vector<uint32_t>& pixels, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return -1;
    return TexturePage_CreateFromPixels(w, h, reinterpret_cast<const uint8_t*>(pixels.data()),
                                        uint32_t(pixels.size() * 4));
}

uint32_t VecRgbaToArgb(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// A bitmap item's texture: -1 when it cannot be decoded.
int32_t VecDecodeBitmap(uint32_t kind, uint32_t width, uint32_t height, const uint8_t* a, uint32_t la, const uint8_t* b,
                        uint32_t lb, const uint8_t* c, uint32_t lc, const uint8_t* tables, uint32_t tablesLength,
                        int32_t* outW, int32_t* outH, ImageCharge* charge) {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    // Copies a decoded picture and frees the decoder's buffer. w and h are captured by reference:
    // the decoder call is the argument, so it has already filled them in when this body runs.
    auto take = [&](uint8_t* decoded) {
        if (decoded == nullptr) return false;
        pixels.assign(reinterpret_cast<uint32_t*>(decoded), reinterpret_cast<uint32_t*>(decoded) + size_t(w) * h);
        MemoryManager::Free(decoded);
        return true;
    };
    switch (kind) {
    case 0: {
        // Kind 0 pictures lack their own coding tables. The tables at the start of the vector data
        // are put in front of the picture's bytes to give the decoder one stream.
        std::vector<uint8_t> joined(tables, tables + tablesLength);
        joined.insert(joined.end(), a, a + la);
        if (!take(JPEG_DecodeMemory(joined.data(), uint32_t(joined.size()), &w, &h))) return -1;
        break;
    }
    case 1:
    case 2:
        if (!take(JPEG_DecodeMemory(a, la, &w, &h))) return -1;
        // Kind 2 adds a zlib-compressed plane with one alpha byte per pixel. If it does not
        // unpack, or holds more than w × h bytes, the picture keeps the alpha it was decoded with;
        // if it is shorter, only the first pixels are changed.
        if (kind == 2 && lb > 0) {
            std::vector<uint8_t> alpha(size_t(w) * size_t(h));
            uLongf size = uLongf(alpha.size());
            if (uncompress(alpha.data(), &size, b, lb) == Z_OK)
                for (size_t i = 0; i < size_t(size); ++i)
                    pixels[i] = (pixels[i] & 0xFFFFFFu) | uint32_t(alpha[i]) << 24;
        }
        break;
    case 3: {
        // This buffer is not handed to MemoryManager::Free as the others are. The pixels have to
        // be copied out before Image_ReleasePNGDecoder, which is called after a failed decode as
        // well.
        const uint8_t* decoded = Image_DecodePNG(a, la, &w, &h, false);
        if (decoded != nullptr)
            pixels.assign(reinterpret_cast<const uint32_t*>(decoded),
                          reinterpret_cast<const uint32_t*>(decoded) + size_t(w) * h);
        Image_ReleasePNGDecoder();
        if (decoded == nullptr) return -1;
        break;
    }
    case 4:
        // The charge is made before decoding, and a refused charge skips the decode. Vector_Read
        // releases the charge when no page results.
        if (!Image_ChargeUnpaid(a, la, charge) || !take(GIF_DecodeMemory(a, la, &w, &h))) return -1;
        break;
    case 5:
    case 8: {
        // Palette rows are padded to four bytes: a width of 5 gives a stride of 8.
        const uint64_t stride = (uint64_t(width) + 3) & ~uint64_t(3);
        // The side limits are tested before the product, so stride * height stays small enough for
        // 64 bits when it is compared with the data length.
        if (width == 0 || height == 0 || width > uint32_t(kImageMaxSide) || height > uint32_t(kImageMaxSide) ||
            stride * height > la)
            return -1;
        w = int32_t(width), h = int32_t(height);
        pixels.resize(size_t(w) * h);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t index = a[y * stride + x];
                // The palette in c has four bytes an entry. With lc = 16, index 3 is the last that
                // fits (12 + 4) and index 4 gives a transparent pixel instead of a read past the
                // end.
                pixels[size_t(y) * width + x] = uint64_t(index) * 4 + 4 <= lc ? VecRgbaToArgb(c + index * 4) : 0;
            }
        break;
    }
    case 6:
    case 7:
    case 9:
        // These kinds hold four bytes a pixel with no row padding, so the length needed is simply
        // width × height × 4.
        if (width == 0 || height == 0 || width > uint32_t(kImageMaxSide) || height > uint32_t(kImageMaxSide) ||
            uint64_t(width) * height * 4 > la)
            return -1;
        w = int32_t(width), h = int32_t(height);
        pixels.resize(size_t(w) * h);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = VecRgbaToArgb(a + i * 4);
        break;
    default: return -1;
    }
    *outW = w, *outH = h;
    return VecPageFromArgb(pixels, w, h);
}

// Bakes the gradient into a small texture, so drawing it is the same as drawing any textured mesh.
// Kind 0 becomes a strip of 256 × 1, one texel per ratio; other kinds become a 64 × 64 picture of
// rings.
void VecBuildGradientTexture(SVectorFill& fill) {
    std::vector<uint32_t> pixels;
    int32_t w, h;
    if (fill.kind == 0) {
        w = 256, h = 1;
        pixels.resize(256);
        for (int32_t i = 0; i < 256; ++i) pixels[size_t(i)] = Vector_GradientColourAt(fill, i);
    } else {
        w = 64, h = 64;
        pixels.resize(64 * 64);
        for (int32_t i = 0; i < 64; ++i)
            for (int32_t j = 0; j < 64; ++j) {
                // The distance from texel (31, 31) is scaled so that 31 texels reach ratio 255.
                // The corner (0, 0) lies 43.8 texels away and gives about 360, which
                // Vector_GradientColourAt clamps to the last stop's range.
                const float d = std::sqrt(float((j - 31) * (j - 31) + (i - 31) * (i - 31))) / 31.0f * 255.0f;
                pixels[size_t(i) * 64 + size_t(j)] = Vector_GradientColourAt(fill, int32_t(d));
            }
    }
    fill.gradientPage = VecPageFromArgb(pixels, w, h);
}

// Reads one fill. The items passed in are those read so far, so a bitmap fill finds its bitmap
// only if that item came before the shape.
bool VecReadFill(VecVReader& r, SVectorFill& f, const std::vector<SVectorItem>& items) {
    f.type = int32_t(r.U32());
    if (f.type == 1) {
        f.colour = r.Colour();
    } else if (f.type == 2) {
        f.kind = int32_t(r.U32());
        VecReadMatrix(r, f.matrix);
        // Three words are read and dropped to keep the cursor in step; the bitmap branch does the
        // same.
        r.U32(), r.U32(), r.U32();
        const uint32_t stops = r.Count(8, "a gradient's stops run past the vector data");
        for (uint32_t i = 0; i < stops && r.ok; ++i) {
            // The ratio is read in its own statement because the order in which function arguments
            // are evaluated is not fixed, and the ratio must be taken before the colour.
            const uint32_t ratio = r.U32();
            f.stops.emplace_back(std::min(ratio, 255u), r.Colour());
        }
        // Skipped after a failed read, so no texture is made from half a list of stops.
        if (r.ok) VecBuildGradientTexture(f);
    } else if (f.type == 3) {
        f.kind = int32_t(r.U32());
        f.bitmapId = r.U32();
        VecReadMatrix(r, f.matrix);
        r.U32(), r.U32(), r.U32();
        // With duplicate ids the first item wins. With no match bitmapItem keeps its initial
        // value.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].id == f.bitmapId) {
                f.bitmapItem = int32_t(i);
                break;
            }
    } else {
        f.type = 0;  // no fill: the meshes that use it draw nothing
    }
    return r.ok;
}

// Reads the counts, checks them all, and only then reads the arrays. The fixed part is eight
// words, the 32 bytes per mesh that Vector_Read checks for; version 5 adds the fill fringe counts
// and version 6 the line fringe counts.
bool VecReadMesh(VecVReader& r, SVectorMesh& m, uint32_t version, const SVectorStyleGroup& g) {
    r.U32();
    m.fill = r.I32();
    m.line = r.I32();
    const uint32_t fv = r.U32(), pairs = r.U32(), ft = r.U32(), lv = r.U32(), lt = r.U32();
    uint32_t fe = 0, fn = 0, le = 0, ln = 0;
    if (version >= 5) fe = r.U32(), fn = r.U32();
    if (version >= 6) le = r.U32(), ln = r.U32();
    if (!r.ok) return false;
    if (fv > VeckVectorMaxVertices || lv > VeckVectorMaxVertices)
        return r.Fail("a vector mesh has more than 65,536 vertices");
    // Negative numbers pass on purpose: they mean the mesh has no fill or no line, and
    // RenderVectorShapes skips that part.
    if (m.fill >= int32_t(g.fills.size()) || m.line >= int32_t(g.lineColours.size()))
        return r.Fail("a vector mesh names a fill or line style its group does not have");
    // The size of all arrays is added up in 64 bits and checked once, before anything is resized.
    // Four fill vertices and two triangles alone make 8 + 6 = 14 words, or 56 bytes.
    const uint64_t words = uint64_t(fv) * 2 + uint64_t(pairs) * 2 + uint64_t(ft) * 3 + uint64_t(lv) * 2 +
                           uint64_t(lt) * 3 + uint64_t(fe) * 2 + uint64_t(fn) * 2 + uint64_t(le) * 2 + uint64_t(ln) * 2;
    if (!r.Need(words * 4, "a vector mesh runs past the vector data")) return false;
    // Normals are looked up by vertex number, so a mesh with fringe edges needs at least one
    // normal for each vertex.
    if ((fe > 0 && fn < fv) || (le > 0 && ln < lv))
        return r.Fail("a vector mesh has fewer fringe normals than vertices");
    VecReadFloats(r, fv * 2, m.fillVertices);
    // The pairs are not kept. They are stepped over directly, which is allowed because the sum
    // above already counted them.
    r.at += size_t(pairs) * 8;
    const char* bad = "a vector mesh's index runs past its vertices";
    if (!VecReadIndices(r, ft * 3, fv, m.fillTriangles, bad)) return false;
    VecReadFloats(r, lv * 2, m.lineVertices);
    if (!VecReadIndices(r, lt * 3, lv, m.lineTriangles, bad)) return false;
    if (!VecReadIndices(r, fe * 2, fv, m.fillFringeEdges, bad)) return false;
    VecReadFloats(r, fn * 2, m.fillFringeNormals);
    if (!VecReadIndices(r, le * 2, lv, m.lineFringeEdges, bad)) return false;
    VecReadFloats(r, ln * 2, m.lineFringeNormals);
    return r.ok;
}

}  // namespace

// The sprite owns its bitmap and gradient pages, and a page below 0 means there is none. This also
// cleans up after Vector_Read gives up halfway, since the unfinished sprite is destroyed there.
SVectorSprite::~SVectorSprite() {
    for (SVectorItem& item : items) {
        if (item.page >= 0) TexturePage_Free(item.page);
        for (SVectorStyleGroup& g : item.groups)
            for (SVectorFill& f : g.fills)
                if (f.gradientPage >= 0) TexturePage_Free(f.gradientPage);
    }
}

uint32_t Vector_GradientColourAt(const SVectorFill& fill, int32_t ratio) {
    const auto& s = fill.stops;
    if (s.empty()) return 0;
    ratio = std::clamp(ratio, 0, 255);
    // These two tests guard the search that follows: past them the ratio lies above the first stop
    // and below the last, so the loop ends inside the list with i at least 1.
    if (uint32_t(ratio) <= s.front().first) return s.front().second;
    if (uint32_t(ratio) >= s.back().first) return s.back().second;
    size_t i = 0;
    while (s[i].first < uint32_t(ratio)) ++i;
    const uint32_t r0 = s[i - 1].first, r1 = s[i].first;
    // Weight of the upper stop, out of 256. Stops at 0 and 255 with ratio 128 give 128 · 256 / 255
    // = 128.
    const uint32_t w = r1 == r0 ? 0 : ((uint32_t(ratio) - r0) * 256) / (r1 - r0);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t a = (s[i - 1].second >> shift) & 0xFF, b = (s[i].second >> shift) & 0xFF;
        // Each product is rounded down by itself. At weight 128, channels 0 and 255 give 0 + 127 =
        // 127, and two channels of 255 give 127 + 127 = 254.
        out |= ((a * (256 - w)) / 256 + (w * b) / 256) << shift;
    }
    return out;
}

// Parses the whole block in file order: tables, items, frames, masks. The caller owns the sprite
// returned; on failure the result is null and *why holds the first problem met.
SVectorSprite* Vector_Read(const uint8_t* data, const uint8_t* end, std::string* why) {
    if (data == nullptr || end <= data) {
        *why = "the sprite has no vector data";
        return nullptr;
    }
    auto v = std::make_unique<SVectorSprite>();
    VecVReader r{data, end, why};
    const int32_t first = r.I32();
    // A set top bit marks the newer layout: the other 31 bits are the table length and a version
    // word follows. 0x80000010 means 16 bytes of tables and then a version; plain 0x00000010 means
    // 16 bytes and version 4.
    const uint32_t tablesLength = first < 0 ? uint32_t(first) & 0x7FFFFFFFu : uint32_t(first);
    const uint32_t version = first < 0 ? r.U32() : 4;
    // Remembered before the tables are skipped, because bitmaps of kind 0 need them later.
    const uint8_t* tables = r.at;
    r.Skip(tablesLength, "the JPEG tables run past the vector data");
    const uint32_t itemCount = r.Count(8, "the vector items run past the vector data");
    for (uint32_t i = 0; i < itemCount && r.ok; ++i) {
        SVectorItem item;
        item.type = r.U32();
        item.id = r.U32();
        if (item.type == 1) {
            for (int k = 0; k < 4; ++k) r.U32();
            const uint32_t groups = r.Count(12, "a shape's style groups run past the vector data");
            item.groups.resize(groups);
            for (SVectorStyleGroup& g : item.groups) {
                const uint32_t fills = r.Count(4, "a style group's fills run past the vector data");
                const uint32_t lines = r.U32();
                const uint32_t meshes = r.U32();
                g.fills.resize(fills);
                for (SVectorFill& f : g.fills)
                    if (!VecReadFill(r, f, v->items)) break;
                // Lines and meshes were read without Count, so their combined least size is
                // checked here before the vectors grow. This break leaves only the loop over
                // groups.
                if (!r.ok ||
                    !r.Need(uint64_t(lines) * 4 + uint64_t(meshes) * 32, "a style group runs past the vector data"))
                    break;
                for (uint32_t k = 0; k < lines; ++k) g.lineColours.push_back(r.Colour());
                g.meshes.resize(meshes);
                for (SVectorMesh& m : g.meshes)
                    if (!VecReadMesh(r, m, version, g)) break;
                if (!r.ok) break;
            }
        } else if (item.type == 2) {
            const uint32_t kind = r.U32(), w = r.U32(), h = r.U32(), la = r.U32(), lb = r.U32(), lc = r.U32();
            // Leaves the item loop before a page exists, so dropping the local item loses nothing.
            if (!r.Need(uint64_t(la) + lb + lc, "a bitmap runs past the vector data")) break;
            const uint8_t* a = r.at;
            item.page = VecDecodeBitmap(kind, w, h, a, la, a + la, lb, a + la + lb, lc, tables, tablesLength,
                                        &item.width, &item.height, &item.charge);
            // A bitmap that cannot be decoded does not fail the sprite. Its page stays below 0,
            // fills that use it are not drawn, and its charge is given back.
            if (item.page < 0) item.charge.Release();
            r.Skip(uint64_t(la) + lb + lc, "a bitmap runs past the vector data");
        }
        // Reached even when a style group failed to read. The item then carries its gradient pages
        // into the sprite, whose destructor frees them.
        v->items.push_back(std::move(item));
    }
    // After a failure in the items the reads from here on yield zeros and empty counts, and
    // control falls through to the final check of ok.
    r.U32();
    const uint32_t frameCount = r.Count(20, "the vector frames run past the vector data");
    // Bounds are stored in twentieths of a pixel: 200 becomes 10.
    for (float& b : v->bounds) b = r.F32() * 0.05f;
    const uint32_t maskCount = r.U32();
    v->maskWidth = r.U32();
    v->maskHeight = r.U32();
    v->frames.resize(frameCount);
    for (SVectorFrame& f : v->frames) {
        const uint32_t objects = r.Count(4, "a vector frame's objects run past the vector data");
        for (float& b : f.bounds) b = r.F32() * 0.05f;
        // One object takes 25 words: four for the item and depths, eight for the colour change,
        // four bounds, six for the matrix and three that are dropped.
        if (!r.Need(uint64_t(objects) * 100, "a vector frame's objects run past the vector data")) break;
        f.objects.resize(objects);
        for (SVectorObject& o : f.objects) {
            o.hasItem = r.U32() != 0;
            o.item = r.I32();
            o.depth = r.I32();
            o.clipDepth = r.I32();
            int32_t mul[4], add[4];
            for (int32_t& m : mul) m = r.I32();
            for (int32_t& a : add) a = r.I32();
            // Kept blue, green, red, alpha: the byte order of an ARGB word.
            o.multiply[0] = mul[2], o.multiply[1] = mul[1], o.multiply[2] = mul[0], o.multiply[3] = mul[3];
            o.add[0] = add[2], o.add[1] = add[1], o.add[2] = add[0], o.add[3] = add[3];
            for (float& b : o.bounds) b = r.F32() * 0.05f;
            VecReadMatrix(r, o.matrix);
            r.U32(), r.U32(), r.U32();
            // RenderVectorShapes looks the item up by this number, so a bad one fails the whole
            // read. Objects without an item may hold any value here.
            if (o.hasItem && (o.item < 0 || uint32_t(o.item) >= v->items.size()))
                r.Fail("a vector object names an item that does not exist");
        }
        if (!r.ok) break;
    }
    if (r.ok && maskCount > 0) {
        const uint64_t area = uint64_t(v->maskWidth) * v->maskHeight;
        // SetVectorMasks spends one byte per pixel per mask, so one mask is held to 2^26 pixels
        // and all masks together to 2^28. Masks of 1024 × 1024 are thus limited to 256. Testing
        // area first keeps the second product within 64 bits.
        if (area > (uint64_t(1) << 26) || area * maskCount > (uint64_t(1) << 28) || area == 0)
            r.Fail("the vector mask size is damaged");
        if (r.ok && uint64_t(maskCount) * 4 > r.Left()) r.Fail("the vector masks run past the vector data");
        for (uint32_t i = 0; i < maskCount && r.ok; ++i) {
            const uint32_t length = r.U32();
            if (!r.Need(length, "a vector mask runs past the vector data")) break;
            // The runs are copied, because LoadVectorFile frees the input buffer as soon as
            // loading ends.
            v->maskRuns.emplace_back(r.at, r.at + length);
            r.Skip(length, "a vector mask runs past the vector data");
        }
    }
    if (!r.ok) return nullptr;
    return v.release();
}

// ---------------------------------------------------------------------------
// The sprite's side

void CSprite::SetVectorMasks() {
    // Old masks go first, so the early return below leaves the sprite with none.
    FreeMasks();
    if (vectorData == nullptr || preciseMask == 0 || vectorData->maskRuns.empty()) return;
    // Relies on width and height having been set from the mask size, which LoadVectorData does
    // before it calls this.
    const size_t size = size_t(width) * size_t(height);
    masks.assign(vectorData->maskRuns.size(), std::vector<uint8_t>(size, 0));
    for (size_t m = 0; m < masks.size(); ++m) {
        size_t at = 0;
        for (uint8_t b : vectorData->maskRuns[m]) {
            // In each byte the top bit is the pixel value and the low seven bits are the run
            // length less one: 0x83 is four set pixels, 0x04 five clear ones. A run is cut at the
            // end of the mask, and pixels no run reaches stay 0.
            const size_t run = std::min(size_t(b & 0x7F) + 1, size - at);
            std::memset(masks[m].data() + at, b >> 7, run);
            at += run;
            if (at >= size) break;
        }
    }
    masksBuilt = true;
}

namespace {
// Rounds toward zero and clamps, since converting a double outside the int32_t range is undefined.
int32_t VecToInt(double v) { return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int32_t(v); }
}  // namespace

// Replaces the sprite's vector data and derives its size, box and radius from it. fromFile also
// overrides the mask setting, box mode and preload flag; otherwise the sprite's existing settings
// are respected.
bool CSprite::LoadVectorData(const uint8_t* data, const uint8_t* end, int32_t originX, int32_t originY, bool fromFile,
                             std::string* why) {
    // The old data is deleted before the read, so after a failure vectorData is null, which the
    // drawing methods test for.
    FreeVectorFrames();
    vectorData = Vector_Read(data, end, why);
    if (vectorData == nullptr) return false;
    const SVectorSprite& v = *vectorData;
    if (!v.maskRuns.empty()) {
        // With masks the sprite takes the mask's size, as collision bytes are laid out in rows of
        // that width. Without them the size comes from the far x and y bounds, counted from 0.
        width = int32_t(v.maskWidth);
        height = int32_t(v.maskHeight);
        if (fromFile) preciseMask = 1;
    } else {
        width = std::max(0, VecToInt(v.bounds[1]));
        height = std::max(0, VecToInt(v.bounds[3]));
        if (fromFile) preciseMask = 0;
    }
    // A sprite that is not from a file and has no precise mask keeps the box and origin it already
    // had.
    if (fromFile || preciseMask != 0) {
        if (fromFile) {
            bboxMode = 0;
            preload = true;
        }
        bbox = {VecToInt(v.bounds[0]), VecToInt(v.bounds[2]), VecToInt(v.bounds[1]), VecToInt(v.bounds[3])};
        xOrigin = originX;
        yOrigin = originY;
    }
    // Has to follow the settings above, because it reads width, height and preciseMask.
    SetVectorMasks();
    frameCount = int32_t(v.frames.size());
    transparent = true;
    double reach = 0;
    const double corners[4][2] = {{double(bbox.left), double(bbox.top)},
                                  {double(bbox.right), double(bbox.top)},
                                  {double(bbox.left), double(bbox.bottom)},
                                  {double(bbox.right), double(bbox.bottom)}};
    // The radius reaches the box corner farthest from the origin, so it covers the box at any
    // angle. A box from (0, 0) to (30, 40) with its origin at (0, 0) gives 50.
    for (const auto& c : corners) reach = std::max(reach, std::hypot(c[0] - xOrigin, c[1] - yOrigin));
    rotationRadius = VecToInt(reach);
    return true;
}

// A file in the save area takes precedence over a bundled one of the same name. The sprite's kind
// changes only on success, and the failure message is dropped.
bool CSprite::LoadVectorFile(const char* path, int32_t originX, int32_t originY) {
    int32_t size = 0;
    uint8_t* bytes = SaveFile_Exists(path) ? SaveFile_ReadFile(path, &size) : BundleFile_ReadFile(path, &size);
    if (bytes == nullptr) return false;
    std::string why;
    const bool ok = LoadVectorData(bytes, bytes + size, originX, originY, true, &why);
    // Can be freed on both paths, since Vector_Read copies the vertices and mask runs it keeps.
    MemoryManager::Free(bytes);
    if (ok) kind = SPRITE_KIND_VECTOR;
    return ok;
}

// Clearing the pointer makes repeated calls harmless.
void CSprite::FreeVectorFrames() {
    delete vectorData;
    vectorData = nullptr;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// Written straight into the vertex buffer, so its size must stay equal to the stride of 16 that
// VecEmitMesh asks for. VecV24 is tied to 24 in the same way.
struct VecV16 {
    float x, y, z;
    uint32_t colour;
};
struct VecV24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

uint32_t VecChannel(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }

// (multiplier × (c × k / 256)) / 256 + add per channel; without a fill colour c is 256.
uint32_t VecTint(const SVectorObject& o, uint32_t fill, bool hasFill, uint32_t main) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        // Channel i counts from the low byte, blue first, which is why Vector_Read stores multiply
        // and add in that order.
        const int32_t k = int32_t((main >> (i * 8)) & 0xFF);
        // A fill alpha of 255 with k = 255 gives 255 · 255 / 256 = 254. For the fringe colour the
        // alpha k is 0, so its base alpha is 0 and only the add term can raise it.
        const int32_t base = hasFill ? int32_t(((fill >> (i * 8)) & 0xFF) * uint32_t(k) / 256u) : k;
        out |= VecChannel((o.multiply[i] * base) / 256 + o.add[i]) << (i * 8);
    }
    return out;
}

void VecApply(const float* m, float x, float y, float* ox, float* oy) {
    *ox = x * m[0] + y * m[4] + m[12];
    *oy = x * m[1] + y * m[5] + m[13];
}

// What one VecEmitMesh call needs besides the mesh. The matrices are borrowed from the caller's
// stack, so a VecMeshDraw must not outlive that call. texture counts only when uvMatrix is set,
// and fringeOffset is in mesh units.
struct VecMeshDraw {
    const float* transform;
    const float* uvMatrix;  // null for solid fills
    GPUTexture* texture;
    uint32_t colour, fringeColour;
    bool fringe;
    float fringeOffset;
};

// The scratch positions of one mesh (inner and outer), shared by every mesh.
std::vector<float> g_VectorInner, g_VectorOuter;

// Transforms the vertices on the CPU, lists the corners of all triangles in order, and copies them
// into the vertex buffer in chunks. The fringe is a band from each outline edge to a copy pushed
// out along the normals; its colour runs from the fill colour to fringeColour.
void VecEmitMesh(const VecMeshDraw& d, const std::vector<float>& vertices, const std::vector<uint16_t>& triangles,
                 const std::vector<uint16_t>& edges, const std::vector<float>& normals) {
    const size_t count = vertices.size() / 2;
    g_VectorInner.resize(count * 2);
    g_VectorOuter.resize(count * 2);
    const bool fringe = d.fringe && !edges.empty() && normals.size() >= count * 2;
    for (size_t i = 0; i < count; ++i) {
        VecApply(d.transform, vertices[i * 2], vertices[i * 2 + 1], &g_VectorInner[i * 2], &g_VectorInner[i * 2 + 1]);
        // The offset is added before the transform, so it is scaled and rotated with the shape.
        if (fringe)
            VecApply(d.transform, vertices[i * 2] + normals[i * 2] * d.fringeOffset,
                     vertices[i * 2 + 1] + normals[i * 2 + 1] * d.fringeOffset, &g_VectorOuter[i * 2],
                     &g_VectorOuter[i * 2 + 1]);
    }
    // Each entry: vertex index and whether it is an outer fringe vertex.
    std::vector<std::pair<uint16_t, bool>> order;
    if (fringe)
        for (size_t e = 0; e + 1 < edges.size(); e += 2) {
            const uint16_t i0 = edges[e], i1 = edges[e + 1];
            // One edge becomes two triangles, (i0, i1, outer i0) and (outer i0, i1, outer i1),
            // together the quad between the edge and its outer copy.
            order.insert(order.end(), {{i0, false}, {i1, false}, {i0, true}, {i0, true}, {i1, false}, {i1, true}});
        }
    for (uint16_t t : triangles) order.emplace_back(t, false);
    const float z = g_Transform.depth2D;
    // With a shader committed, solid meshes also use the textured layout and sample the white
    // texture at (0, 0), which leaves their colour unchanged and gives the shader the same vertex
    // format.
    const bool textured = d.uvMatrix != nullptr || (Shader_Committed() != nullptr && g_Display.whiteTexture != nullptr);
    GPUTexture* texture = d.uvMatrix != nullptr ? d.texture : g_Display.whiteTexture;
    // A multiple of three, so no triangle is split between two allocations: 90,000 corners go out
    // as 65,535 and 24,465.
    constexpr size_t kChunk = 65535 / 3 * 3;
    for (size_t start = 0; start < order.size(); start += kChunk) {
        const size_t n = std::min(kChunk, order.size() - start);
        if (textured) {
            auto* v = static_cast<VecV24*>(VertexBuffer_Allocate(VeckTriangleList, texture, 24, uint32_t(n)));
            if (v == nullptr) return;
            for (size_t k = 0; k < n; ++k) {
                const auto [i, outer] = order[start + k];
                const std::vector<float>& p = outer ? g_VectorOuter : g_VectorInner;
                float u = 0, w = 0;
                if (d.uvMatrix != nullptr) {
                    // Texture coordinates come from the untransformed position, shifted like the
                    // outer vertex, so the picture carries on into the fringe instead of being
                    // stretched.
                    float sx = vertices[size_t(i) * 2], sy = vertices[size_t(i) * 2 + 1];
                    if (outer)
                        sx += normals[size_t(i) * 2] * d.fringeOffset,
                            sy += normals[size_t(i) * 2 + 1] * d.fringeOffset;
                    VecApply(d.uvMatrix, sx, sy, &u, &w);
                }
                v[k] = VecV24{p[size_t(i) * 2], p[size_t(i) * 2 + 1], z, outer ? d.fringeColour : d.colour, u, w};
            }
        } else {
            auto* v = static_cast<VecV16*>(VertexBuffer_Allocate(VeckTriangleList, texture, 16, uint32_t(n)));
            if (v == nullptr) return;
            for (size_t k = 0; k < n; ++k) {
                const auto [i, outer] = order[start + k];
                const std::vector<float>& p = outer ? g_VectorOuter : g_VectorInner;
                v[k] = VecV16{p[size_t(i) * 2], p[size_t(i) * 2 + 1], z, outer ? d.fringeColour : d.colour};
            }
        }
    }
}

void VecScaling(float* m, float sx, float sy) { VecAffine(m, sx, 0, 0, 0, sy, 0); }
void VecTranslation(float* m, float x, float y) { VecAffine(m, 1, 0, x, 0, 1, y); }

}  // namespace

// Draws the meshes of one object, each fill before its line so that the line lies on top. It
// changes the sampler's address modes and leaves them changed; DrawVectorFrame restores them.
void CSprite::RenderVectorShapes(const SVectorObject& o, const float* transform, const float* textureTransform,
                                 uint32_t colour, uint32_t fringeColour, bool fringeOn) {
    if (!o.hasItem || vectorData == nullptr || o.item < 0 || size_t(o.item) >= vectorData->items.size()) return;
    const SVectorItem& item = vectorData->items[size_t(o.item)];
    if (item.type != 1) return;
    float m[16];
    // With row vectors the left matrix acts first: the object's own placement, then the sprite's.
    Matrix_Multiply(m, o.matrix, transform);
    float offset = 0;
    if (fringeOn) {
        float wvp[16], full[16];
        std::memcpy(wvp, g_Transform.worldViewProjection, sizeof wvp);
        Matrix_Multiply(full, m, wvp);
        auto project = [&](float x, float y, float* px, float* py) {
            const float z = g_Transform.depth2D;
            const float X = x * full[0] + y * full[4] + z * full[8] + full[12];
            const float Y = x * full[1] + y * full[5] + z * full[9] + full[13];
            const float W = x * full[3] + y * full[7] + z * full[11] + full[15];
            *px = W != 0 ? X / W * float(g_Transform.viewportWidth) : 0;
            *py = W != 0 ? Y / W * float(g_Transform.viewportHeight) : 0;
        };
        // Projects the origin and a unit step along each axis to find how large a mesh unit is on
        // screen. The longer step is used.
        float x0, y0, x1, y1, x2, y2;
        project(0, 0, &x0, &y0);
        project(1, 0, &x1, &y1);
        project(0, 1, &x2, &y2);
        const float s = std::max(std::hypot(x1 - x0, y1 - y0), std::hypot(x2 - x0, y2 - y0));
        // Clip space spans two units across the viewport, so s is twice the length in pixels. If a
        // mesh unit covers 0.05 pixels, s is 0.1 and level 1 gives an offset of 20 units, one
        // pixel. When s is 0 the level is used as it is, avoiding the division.
        offset = s != 0 ? g_SwfAntialiasLevel / (0.5f * s) : g_SwfAntialiasLevel;
    }
    for (const SVectorStyleGroup& g : item.groups)
        for (const SVectorMesh& mesh : g.meshes) {
            if (mesh.fill >= 0 && size_t(mesh.fill) < g.fills.size() && !mesh.fillTriangles.empty()) {
                const SVectorFill& f = g.fills[size_t(mesh.fill)];
                VecMeshDraw d{m, nullptr, nullptr, 0, 0, fringeOn, offset};
                float uv[16];
                if (f.type == 1) {
                    d.colour = VecTint(o, f.colour, true, colour);
                    d.fringeColour = VecTint(o, f.colour, true, fringeColour);
                } else if (f.type == 2 && f.gradientPage >= 0) {
                    d.colour = VecTint(o, 0, false, colour);
                    d.fringeColour = VecTint(o, 0, false, fringeColour);
                    Matrix_Multiply(uv, f.matrix, textureTransform);
                    d.uvMatrix = uv;
                    d.texture = TexturePage_GetTexture(f.gradientPage);
                    // Clamping continues the end colours where a shape reaches beyond the
                    // gradient.
                    GPUState_SetSamplerState(0, SS_AddressU, VeckAddressClamp);
                    GPUState_SetSamplerState(0, SS_AddressV, VeckAddressClamp);
                } else if (f.type == 3 && f.bitmapItem >= 0 && vectorData->items[size_t(f.bitmapItem)].page >= 0) {
                    const SVectorItem& bitmap = vectorData->items[size_t(f.bitmapItem)];
                    d.colour = VecTint(o, 0, false, colour);
                    d.fringeColour = VecTint(o, 0, false, fringeColour);
                    float scale[16];
                    // The fill matrix yields bitmap pixels, so dividing by the size brings them to
                    // texture range: pixel 32 of 64 becomes 0.5. The minimum of 1 avoids dividing
                    // by zero.
                    VecScaling(scale, 1.0f / float(std::max(bitmap.width, 1)),
                               1.0f / float(std::max(bitmap.height, 1)));
                    Matrix_Multiply(uv, f.matrix, scale);
                    d.uvMatrix = uv;
                    d.texture = TexturePage_GetTexture(bitmap.page);
                    // Kinds 1 and 3 stretch the bitmap's edge pixels; other kinds repeat it.
                    const uint32_t mode = f.kind == 1 || f.kind == 3 ? VeckAddressClamp : VeckAddressWrap;
                    GPUState_SetSamplerState(0, SS_AddressU, mode);
                    GPUState_SetSamplerState(0, SS_AddressV, mode);
                } else {
                    continue;
                }
                // A textured fill whose texture is not available is skipped, but this also moves
                // on past the mesh's line.
                if (d.uvMatrix != nullptr && d.texture == nullptr) continue;
                VecEmitMesh(d, mesh.fillVertices, mesh.fillTriangles, mesh.fillFringeEdges, mesh.fillFringeNormals);
            }
            if (mesh.line >= 0 && size_t(mesh.line) < g.lineColours.size() && !mesh.lineTriangles.empty()) {
                const uint32_t c = g.lineColours[size_t(mesh.line)];
                VecMeshDraw d{
                    m,        nullptr, nullptr, VecTint(o, c, true, colour), VecTint(o, c, true, fringeColour),
                    fringeOn, offset};
                VecEmitMesh(d, mesh.lineVertices, mesh.lineTriangles, mesh.lineFringeEdges, mesh.lineFringeNormals);
            }
        }
}

// Draws the frame's objects in stored order, using the stencil for clip shapes. The render and
// sampler states changed on the way are read first and put back at the end.
void CSprite::DrawVectorFrame(int32_t frame, float originX, float originY, float x, float y, float xscale, float yscale,
                              float angle, uint32_t colour, float alpha) {
    if (vectorData == nullptr || vectorData->items.empty() || vectorData->frames.empty()) return;
    const uint32_t savedU = GPUState_GetSamplerState(0, SS_AddressU), savedV = GPUState_GetSamplerState(0, SS_AddressV);
    const uint32_t saved[] = {GPUState_GetRenderState(RS_StencilRef),      GPUState_GetRenderState(RS_StencilTest),
                              GPUState_GetRenderState(RS_StencilFunc),     GPUState_GetRenderState(RS_StencilPass),
                              GPUState_GetRenderState(RS_ColourWriteMask), GPUState_GetRenderState(RS_DepthWrite)};
    const int32_t count = int32_t(vectorData->frames.size());
    // Out-of-range frames wrap both ways: of 4 frames, 5 becomes 1 and -1 becomes 3.
    frame %= count;
    if (frame < 0) frame += count;
    // The fringe colour is the main colour with alpha 0, so edges fade out without changing hue.
    const uint32_t main = Colour_ToARGB(colour, alpha), fringe = main & 0x00FFFFFFu;

    float t[16], a[16], b[16];
    // The order of the products matters: move the origin to (0, 0), scale, rotate about it, then
    // move to (x, y). Mesh units are twentieths of a pixel, so an origin of 10 becomes a shift of
    // -200. Matrix_Multiply gets t as both input and output, so it must go on allowing that.
    VecTranslation(t, -originX / 0.05f, -originY / 0.05f);
    VecScaling(a, 0.05f * xscale, 0.05f * yscale);
    Matrix_Multiply(t, t, a);
    Matrix_BuildRotationZ(a, angle);
    Matrix_Multiply(t, t, a);
    VecTranslation(a, x, y);
    Matrix_Multiply(t, t, a);
    float texture[16];
    // The scale is 1/32768 and the shift 0.5, so gradient coordinates from -16384 to 16384 land on
    // 0 to 1.
    VecScaling(a, 3.0517578125e-05f, 3.0517578125e-05f);
    VecTranslation(b, 0.5f, 0.5f);
    Matrix_Multiply(texture, a, b);

    // The clip shapes now open. Their number is the stencil reference, so this works when the
    // stencil holds 0 where the sprite is drawn.
    std::vector<const SVectorObject*> layers;
    // Sets up normal drawing: a pixel passes only where the stencil equals the number of open
    // layers. With no layers the stencil test is switched off.
    auto settle = [&] {
        GPUState_SetRenderState(RS_StencilRef, uint32_t(layers.size()));
        GPUState_SetRenderState(RS_StencilFunc, VeckCmpEqual);
        GPUState_SetRenderState(RS_StencilPass, VeckStencilKeep);
        GPUState_SetRenderState(RS_ColourWriteMask, saved[4]);
        GPUState_SetRenderState(RS_DepthWrite, saved[5]);
        if (layers.empty()) GPUState_SetRenderState(RS_StencilTest, 0);
    };
    // Draws a clip shape into the stencil alone, with colour and depth writes off. The fringe is
    // left out because its faint outer band would count as fully inside.
    auto writeStencil = [&](const SVectorObject& o, uint32_t pass) {
        GPUState_SetRenderState(RS_StencilTest, 1);
        GPUState_SetRenderState(RS_StencilFunc, VeckCmpAlways);
        GPUState_SetRenderState(RS_StencilPass, pass);
        GPUState_SetRenderState(RS_ColourWriteMask, 0);
        GPUState_SetRenderState(RS_DepthWrite, 0);
        RenderVectorShapes(o, t, texture, main, fringe, false);
    };
    auto removeLayer = [&](size_t i) {
        // The pointer is taken before the erase. Erasing ahead of settle makes the reference match
        // the stencil after the decrement.
        const SVectorObject* o = layers[i];
        layers.erase(layers.begin() + std::ptrdiff_t(i));
        writeStencil(*o, VeckStencilDecr);
        settle();
    };
    for (const SVectorObject& o : vectorData->frames[size_t(frame)].objects) {
        // A clip shape covers depths up to and including its clipDepth: with clipDepth 5 it still
        // clips depth 5 and closes before depth 6. Going backwards keeps the indices not yet
        // visited valid when one is erased.
        for (size_t i = layers.size(); i-- > 0;)
            if (layers[i]->clipDepth < o.depth) removeLayer(i);
        if (o.clipDepth >= 1) {
            // Pushed before settle, so the reference already counts the new layer. The clip shape
            // itself is not drawn in colour.
            layers.push_back(&o);
            writeStencil(o, VeckStencilIncr);
            settle();
            continue;
        }
        RenderVectorShapes(o, t, texture, main, fringe, g_SwfAntialias);
    }
    while (!layers.empty()) removeLayer(layers.size() - 1);
    GPUState_SetSamplerState(0, SS_AddressU, savedU);
    GPUState_SetSamplerState(0, SS_AddressV, savedV);
    // Must list the states in the same order as saved.
    const int states[] = {RS_StencilRef,  RS_StencilTest,     RS_StencilFunc,
                          RS_StencilPass, RS_ColourWriteMask, RS_DepthWrite};
    for (size_t i = 0; i < 6; ++i) GPUState_SetRenderState(states[i], saved[i]);
}

// Repeats a frame over an area by calling DrawVectorFrame once per tile, unrotated. An axis that
// is not tiled gets a single copy at the given position.
void CSprite::DrawTiledVector(int32_t frame, float x, float y, float xscale, float yscale, bool tileX, bool tileY,
                              float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                              float alpha) {
    if (xscale == 0 || yscale == 0) return;
    const float tw = std::fabs(xscale) * float(width), th = std::fabs(yscale) * float(height);
    float ox = float(xOrigin) * xscale, oy = float(yOrigin) * yscale;
    // ox is the distance from a tile's left edge to its draw position. Mirrored, the origin counts
    // from the other side: width 32, origin 8 and xscale -1 give -8 + 32 = 24.
    if (ox < 0) ox += tw;
    if (oy < 0) oy += th;
    auto wrap = [](float value, float size) {
        if (size <= 0) return value;
        // fmod keeps the sign of value, so a negative remainder is moved up by one size into the
        // range from 0.
        const float r = std::fmod(value, size);
        return r < 0 ? r + size : r;
    };
    int32_t columns = 1, rows = 1;
    float startX = x, startY = y;
    if (tileX && tw > 0) {
        float r = wrap(x - areaLeft - ox, tw);
        // Moves the first tile so that it starts at or before the area's left edge. With tw = 32,
        // ox = 0, areaLeft = 0 and x = 40 the remainder is 8 and the first tile starts at -24.
        if (r > 0) r -= tw;
        startX = ox + areaLeft + r;
        // The extra column makes up for the part of the first tile outside the area. A width of
        // 100 with tiles of 32 gives 4 + 1 = 5 columns, reaching from -24 to 136.
        columns = int32_t(std::ceil(areaWidth / tw)) + 1;
    }
    if (tileY && th > 0) {
        float r = wrap(y - areaTop - oy, th);
        if (r > 0) r -= th;
        startY = oy + areaTop + r;
        rows = int32_t(std::ceil(areaHeight / th)) + 1;
    }
    for (int32_t i = 0; i < columns; ++i)
        for (int32_t j = 0; j < rows; ++j)
            DrawVectorFrame(frame, float(xOrigin), float(yOrigin), startX + float(i) * tw, startY + float(j) * th,
                            xscale, yscale, 0, colour, alpha);
}
