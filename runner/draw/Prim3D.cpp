/*
 * Collects vertices in one shared builder, g_Prim3D, and passes them on as primitives.
 * Prim3D_Begin sets the kind, looks up the texture and drops whatever was collected. The vertex
 * calls then map u and v, choose a colour and store through P3Add, which sends a full buffer and
 * carries on. Prim3D_End sends the rest to the recorder if one is set, otherwise to the vertex
 * batch. The shapes use the same builder, so a primitive must be ended before a shape is drawn or
 * its vertices are lost.
 */
#include "draw/Prim3D.h"

#include <cmath>
#include <cstring>

#include "draw/Draw_State.h"
#include "draw/Model3D.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/TextureHandle.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"

namespace {

struct Prim3DBuilder {
    int32_t kind = 0;
    int32_t count = 0;
    int32_t limit = kPrim3DCapacity;
    // The texture drawn with as the game gave it, -1 none; each end looks it
    // up again, so one gone meanwhile leaves the primitive untextured.
    double texture = -1;
    // A copy of the entry that maps u and v onto its page, when set (the
    // entry's owner may free it before the end).
    bool mapsEntry = false;
    TexturePageEntry entry{};
    float pageWidth = 1.0f, pageHeight = 1.0f;
    Vertex3D vertices[kPrim3DCapacity];
    GraphicsRecorder* target = nullptr;
    bool usedDrawColour = false;
};
Prim3DBuilder g_Prim3D;

// 999 is a multiple of 3, so a full triangle list is sent without splitting a triangle; 1000 is
// even, which does the same for line pairs.
int32_t LimitOfKind(int32_t kind) { return kind == 4 ? 999 : kPrim3DCapacity; }

// The draw colour as the vertices that take it store it.
uint32_t DrawColourWord() { return GetDrawColourDirect() & ~1u; }

// Alpha is clamped to 0..1 and the fraction dropped after scaling, so 0.5 gives 127.
uint32_t ExplicitColour(int32_t colour, float alpha) {
    uint32_t a = alpha < 0.0f ? 0u : alpha > 1.0f ? 255u : uint32_t(alpha * 255.0f);
    return Colour_ToARGBWithAlpha(uint32_t(colour) | 1u, a);
}

// An entry at sourceX 256 with targetWidth 128 on a page 1024 wide turns u = 0.5 into (256 + 64) /
// 1024 = 0.3125. Without an entry the coordinates stay as given.
void P3MapUV(float* u, float* v) {
    const Prim3DBuilder& b = g_Prim3D;
    if (!b.mapsEntry) return;
    *u = (float(b.entry.sourceX) + *u * float(b.entry.targetWidth)) / b.pageWidth;
    *v = (float(b.entry.sourceY) + *v * float(b.entry.targetHeight)) / b.pageHeight;
}

// Sends what was collected and starts again so that the primitive goes on
// without a seam: strips keep their last vertices (a triangle strip of odd
// length repeats one so that the winding holds), fans their first and last.
void EndAndContinue() {
    Prim3DBuilder& b = g_Prim3D;
    // Prim3D_End leaves the count and the vertices in place, which is what lets the tail be copied
    // to the front afterwards.
    const int32_t ended = b.count;
    Prim3D_End();
    Vertex3D* v = b.vertices;
    switch (b.kind) {
        case 3:
            v[0] = v[ended - 1];
            b.count = 1;
            break;
        case 5: {
            const Vertex3D a = v[ended - 2], last = v[ended - 1];
            // After 1000 vertices, 998 and 999 become 0 and 1, so the next triangle still starts
            // at an even place and winds the same way.
            if (ended % 2 == 0) {
                v[0] = a, v[1] = last;
                b.count = 2;
            } else {
                v[0] = a, v[1] = a, v[2] = last;
                b.count = 3;
            }
            break;
        }
        case 6:
            // Vertex 0, the centre of the fan, is still in its place; only the last rim vertex has
            // to move.
            v[1] = v[ended - 1];
            b.count = 2;
            break;
        // Points, lines and separate triangles share no vertices, and LimitOfKind makes a full
        // buffer end on a whole one.
        default: b.count = 0; break;
    }
}

void P3Add(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
    Prim3DBuilder& b = g_Prim3D;
    // Checked before storing, so a primitive that exactly fills the buffer goes out in one piece
    // at its own end.
    if (b.count >= b.limit) {
        // Kinds that are never drawn just stop collecting.
        if (b.kind < 1 || b.kind > 6) return;
        EndAndContinue();
    }
    b.vertices[b.count++] = Vertex3D{x, y, z, nx, ny, nz, colour, u, v};
}

void AddDrawColour(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    // Stays set until Prim3D_TakeUsedDrawColour or Prim3D_Reset clears it, so one such vertex in a
    // run of primitives is enough to show.
    g_Prim3D.usedDrawColour = true;
    P3Add(x, y, z, nx, ny, nz, DrawColourWord(), u, v);
}

// A shape: the batch flushed around it, texture repeat on while it is drawn.
class ShapeScope {
public:
    ShapeScope() : repeat_(GPUState_GetRepeat()) {
        // Vertices already waiting must go out under the old repeat setting before it changes.
        GraphicsFlush();
        GPUState_SetRepeat(true);
    }
    ~ShapeScope() {
        // The shape must be sent while repeat is still on. Being in the destructor, this also
        // happens when a shape returns early.
        GraphicsFlush();
        GPUState_SetRepeat(repeat_);
    }
    ShapeScope(const ShapeScope&) = delete;
    ShapeScope& operator=(const ShapeScope&) = delete;

private:
    bool repeat_;
};

// Shape vertices take the draw colour and have their u and v mapped.
void ShapeVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    P3MapUV(&u, &v);
    AddDrawColour(x, y, z, nx, ny, nz, u, v);
}

// The unit circle in c and s, left unscaled because the shapes also use it for normals, with
// centre and radii kept apart. The 129 places hold 128 steps and the closing point.
struct P3Ring {
    int32_t steps;
    float c[129], s[129];
    float cx, cy, rx, ry;
};

// With x from 0 to 10 and 4 steps, cx and rx are 5 and the points lie at x = 10, 5, 0, 5, 10; the
// last repeats the first to close the ring. Clamping the steps to 3..128 also keeps the writes
// inside the arrays.
void MakeRing(P3Ring* r, float x1, float y1, float x2, float y2, int32_t steps) {
    r->steps = steps < 3 ? 3 : steps > 128 ? 128 : steps;
    const float pi = 3.14159265358979f;
    for (int32_t i = 0; i <= r->steps; ++i) {
        const float a = float(i) * 2.0f * pi / float(r->steps);
        r->c[i] = std::cos(a);
        r->s[i] = std::sin(a);
    }
    r->cx = (x1 + x2) / 2.0f, r->cy = (y1 + y2) / 2.0f;
    r->rx = (x2 - x1) / 2.0f, r->ry = (y2 - y1) / 2.0f;
}

// The rim is walked backwards, against the order of the cylinder's top fan, so that the winding is
// reversed to go with the opposite normal.
void BottomFan(const P3Ring& r, float z1, double texture) {
    Prim3D_Begin(6, texture);
    ShapeVertex(r.cx, r.cy, z1, 0, 0, -1, 0, 0);
    for (int32_t i = r.steps; i >= 0; --i)
        ShapeVertex(r.cx + r.c[i] * r.rx, r.cy + r.s[i] * r.ry, z1, 0, 0, -1, 0, 0);
    Prim3D_End();
}

}  // namespace

// The pointer is kept but not owned, so it must be set back to nullptr before the recorder is
// destroyed.
void Prim3D_SetRecordingTarget(GraphicsRecorder* recorder) { g_Prim3D.target = recorder; }

// Reading clears the flag: a call before a replay discards earlier use, and a call after it
// answers for that replay alone.
bool Prim3D_TakeUsedDrawColour() {
    const bool used = g_Prim3D.usedDrawColour;
    g_Prim3D.usedDrawColour = false;
    return used;
}

// With kind 0 a following Prim3D_End sends nothing. The limit and page size may stay, since
// Prim3D_Begin sets them afresh.
void Prim3D_Reset() {
    g_Prim3D.kind = 0;
    g_Prim3D.count = 0;
    g_Prim3D.mapsEntry = false;
    g_Prim3D.texture = -1;
    g_Prim3D.target = nullptr;
    g_Prim3D.usedDrawColour = false;
}

int32_t Prim3D_PendingCount() { return g_Prim3D.count; }

void Prim3D_Begin(int32_t kind, double texture) {
    Prim3DBuilder& b = g_Prim3D;
    b.kind = kind;
    b.count = 0;
    b.limit = LimitOfKind(kind);
    b.mapsEntry = false;
    b.texture = -1;
    b.pageWidth = b.pageHeight = 1.0f;
    TextureHandleTarget target;
    // A handle that does not resolve leaves the texture at -1, and the primitive goes on
    // untextured with its coordinates unmapped.
    if (texture != -1.0 && TextureHandle_Resolve(texture, &target)) {
        b.texture = texture;
        if (target.isEntry) {
            GPUTexture* t = TexturePage_GetTexture(target.page);
            const int32_t w = t != nullptr ? GPUTexture_Width(t) : 0;
            const int32_t h = t != nullptr ? GPUTexture_Height(t) : 0;
            // A page without a texture of its size cannot map coordinates.
            if (w > 0 && h > 0) {
                b.mapsEntry = true;
                b.entry = target.entry;
                b.pageWidth = float(w);
                b.pageHeight = float(h);
            }
        }
    }
}

void Prim3D_End() {
    Prim3DBuilder& b = g_Prim3D;
    if (b.kind < 1 || b.kind > 6 || b.count <= 0) return;
    // The texture is not passed on here, as a recorder carries its own in textureKey.
    if (b.target != nullptr) {
        GraphicsRecorder_Record(b.target, b.kind, b.count, b.vertices);
        return;
    }
    TextureHandleTarget target;
    GPUTexture* texture = b.texture != -1.0 && TextureHandle_Resolve(b.texture, &target)
                              ? TexturePage_GetTexture(target.page)
                              : nullptr;
    // 36 is the size of Vertex3D. When no room is given, the primitive is dropped.
    void* out = VertexBuffer_Allocate(b.kind, texture, 36, uint32_t(b.count));
    if (out != nullptr) std::memcpy(out, b.vertices, size_t(b.count) * sizeof(Vertex3D));
}

// The eight vertex calls differ in two choices. Those without a colour go through AddDrawColour,
// which notes the use of the draw colour, while the others go straight to P3Add; and u and v,
// where given, are mapped first. A missing normal is stored as zeros.
void Prim3D_Vertex(float x, float y, float z) { AddDrawColour(x, y, z, 0, 0, 0, 0, 0); }
void Prim3D_VertexColour(float x, float y, float z, int32_t colour, float alpha) {
    P3Add(x, y, z, 0, 0, 0, ExplicitColour(colour, alpha), 0, 0);
}
void Prim3D_VertexTexture(float x, float y, float z, float u, float v) {
    P3MapUV(&u, &v);
    AddDrawColour(x, y, z, 0, 0, 0, u, v);
}
void Prim3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha) {
    P3MapUV(&u, &v);
    P3Add(x, y, z, 0, 0, 0, ExplicitColour(colour, alpha), u, v);
}
void Prim3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
    AddDrawColour(x, y, z, nx, ny, nz, 0, 0);
}
void Prim3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha) {
    P3Add(x, y, z, nx, ny, nz, ExplicitColour(colour, alpha), 0, 0);
}
void Prim3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    P3MapUV(&u, &v);
    AddDrawColour(x, y, z, nx, ny, nz, u, v);
}
void Prim3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                      int32_t colour, float alpha) {
    P3MapUV(&u, &v);
    P3Add(x, y, z, nx, ny, nz, ExplicitColour(colour, alpha), u, v);
}

// Each face has six vertices of its own, making two triangles, because faces that meet at a corner
// need different normals and coordinates there. The normals are fixed, so they all point outwards
// when x1 < x2, y1 < y2 and z1 < z2.
void Prim3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float g, float h) {
    ShapeScope scope;
    Prim3D_Begin(4, texture);
    struct Corner {
        float x, y, z, u, v;
    };
    // Row f of n belongs to row f of faces, in the order z1, z2, y2, x2, y1, x1; reorder both
    // together.
    const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
    const Corner faces[6][6] = {
        {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, h}, {x2, y2, z1, g, h}, {x2, y2, z1, g, h}, {x2, y1, z1, g, 0}, {x1, y1, z1, 0, 0}},
        {{x1, y1, z2, 0, 0}, {x2, y1, z2, g, 0}, {x2, y2, z2, g, h}, {x2, y2, z2, g, h}, {x1, y2, z2, 0, h}, {x1, y1, z2, 0, 0}},
        {{x1, y2, z1, 0, 0}, {x1, y2, z2, 0, h}, {x2, y2, z2, g, h}, {x2, y2, z2, g, h}, {x2, y2, z1, g, 0}, {x1, y2, z1, 0, 0}},
        {{x2, y2, z1, 0, 0}, {x2, y2, z2, 0, h}, {x2, y1, z2, g, h}, {x2, y1, z2, g, h}, {x2, y1, z1, g, 0}, {x2, y2, z1, 0, 0}},
        {{x2, y1, z1, 0, 0}, {x2, y1, z2, 0, h}, {x1, y1, z2, g, h}, {x1, y1, z2, g, h}, {x1, y1, z1, g, 0}, {x2, y1, z1, 0, 0}},
        {{x1, y1, z1, 0, 0}, {x1, y1, z2, 0, h}, {x1, y2, z2, g, h}, {x1, y2, z2, g, h}, {x1, y2, z1, g, 0}, {x1, y1, z1, 0, 0}},
    };
    for (int f = 0; f < 6; ++f)
        for (const Corner& c : faces[f]) ShapeVertex(c.x, c.y, c.z, n[f][0], n[f][1], n[f][2], c.u, c.v);
    Prim3D_End();
}

void Prim3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float g, float h,
                         bool closed, int32_t steps) {
    ShapeScope scope;
    P3Ring r;
    MakeRing(&r, x1, y1, x2, y2, steps);
    if (closed) {
        Prim3D_Begin(6, texture);
        ShapeVertex(r.cx, r.cy, z2, 0, 0, 1, 0, h);
        for (int32_t i = 0; i <= r.steps; ++i)
            ShapeVertex(r.cx + r.c[i] * r.rx, r.cy + r.s[i] * r.ry, z2, 0, 0, 1, 0, h);
        Prim3D_End();
    }
    Prim3D_Begin(5, texture);
    // Each step adds a z2 and a z1 vertex, and the closing step repeats the first position with u
    // at g instead of 0. With 4 steps and g = 2, u runs 0, 0.5, 1, 1.5, 2.
    for (int32_t i = 0; i <= r.steps; ++i) {
        const float px = r.cx + r.c[i] * r.rx, py = r.cy + r.s[i] * r.ry, u = float(i) * g / float(r.steps);
        ShapeVertex(px, py, z2, r.c[i], r.s[i], 0, u, h);
        ShapeVertex(px, py, z1, r.c[i], r.s[i], 0, u, 0);
    }
    Prim3D_End();
    if (closed) BottomFan(r, z1, texture);
}

void Prim3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float g, float h,
                     bool closed, int32_t steps) {
    ShapeScope scope;
    P3Ring r;
    MakeRing(&r, x1, y1, x2, y2, steps);
    Prim3D_Begin(5, texture);
    // The tip is stored again at every step so that it can take that step's u, which a fan with
    // one centre could not do. Of the strip's triangles, those with two tip vertices collapse and
    // the others form the side.
    for (int32_t i = 0; i <= r.steps; ++i) {
        const float u = float(i) * g / float(r.steps);
        ShapeVertex(r.cx, r.cy, z2, 0, 0, 1, u, h);
        ShapeVertex(r.cx + r.c[i] * r.rx, r.cy + r.s[i] * r.ry, z1, r.c[i], r.s[i], 0, u, 0);
    }
    Prim3D_End();
    if (closed) BottomFan(r, z1, texture);
}

void Prim3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float g, float h,
                          int32_t steps) {
    ShapeScope scope;
    P3Ring r;
    MakeRing(&r, x1, y1, x2, y2, steps);
    // Half as many bands as steps, rounded up: 24 steps give 12 bands, and the minimum of 3 gives
    // 2.
    const int32_t bands = (r.steps + 1) / 2;
    const float cz = (z1 + z2) / 2.0f, rz = (z2 - z1) / 2.0f;
    const float pi = 3.14159265358979f;
    for (int32_t j = 0; j < bands; ++j) {
        Prim3D_Begin(5, texture);
        for (int32_t i = 0; i <= r.steps; ++i) {
            const float u = float(i) * g / float(r.steps);
            // phi runs from 0 at z2 to pi at z1. Neighbouring bands compute their common edge from
            // the same number, so they meet without a gap.
            for (int32_t edge = j; edge <= j + 1; ++edge) {
                const float phi = float(edge) * pi / float(bands);
                const float sp = std::sin(phi), cp = std::cos(phi);
                const float nx = r.c[i] * sp, ny = r.s[i] * sp;
                ShapeVertex(r.cx + nx * r.rx, r.cy + ny * r.ry, cz + cp * rz, nx, ny, cp, u,
                            float(edge) * h / float(bands));
            }
        }
        Prim3D_End();
    }
}

void Prim3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float g, float h) {
    ShapeScope scope;
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A wall with no extent in x and y has no direction to divide by, so nothing is drawn.
    if (length == 0.0f) return;
    // The normal is the wall's direction turned a quarter: from (0, 0) to (10, 0) it is (0, -1),
    // and swapping the ends flips it.
    const float nx = dy / length, ny = -dx / length;
    Prim3D_Begin(6, texture);
    ShapeVertex(x1, y1, z1, nx, ny, 0, 0, 0);
    ShapeVertex(x2, y2, z1, nx, ny, 0, g, 0);
    ShapeVertex(x2, y2, z2, nx, ny, 0, g, h);
    ShapeVertex(x1, y1, z2, nx, ny, 0, 0, h);
    Prim3D_End();
}

void Prim3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float g, float h) {
    ShapeScope scope;
    const float dx = x2 - x1, dz = z2 - z1;
    const float length = std::sqrt(dz * dz + dx * dx);
    if (length == 0.0f) return;
    // The floor may slope along x, from z1 at x1 to z2 at x2. A level one with x1 < x2 gets (0, 0,
    // 1), and a rise equal to the run gets about (-0.71, 0, 0.71).
    const float nx = -dz / length, nz = dx / length;
    Prim3D_Begin(6, texture);
    ShapeVertex(x1, y1, z1, nx, 0, nz, 0, 0);
    ShapeVertex(x1, y2, z1, nx, 0, nz, 0, h);
    ShapeVertex(x2, y2, z2, nx, 0, nz, g, h);
    ShapeVertex(x2, y1, z2, nx, 0, nz, g, 0);
    Prim3D_End();
}
