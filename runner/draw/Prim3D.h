// The 3D primitive builder behind the d3d_ drawing built-ins: vertices of 36
// bytes (position, normal, colour, u, v) collected between a begin and an
// end and sent to the vertex batch in pieces of a bounded size, the solid
// shapes, and the recording of what ends into a graphics recorder while a
// model is being replayed.
#pragma once

#include <cstdint>

struct Vertex3D {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;  // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(Vertex3D) == 36);

constexpr int32_t kPrim3DCapacity = 1000;

class GraphicsRecorder;

// Where ended primitives go instead of the vertex batch (nullptr: the batch).
void Prim3D_SetRecordingTarget(GraphicsRecorder* recorder);
// True once a vertex that takes the draw colour was stored since the last call.
bool Prim3D_TakeUsedDrawColour();
// Drops any collected primitive (between tests and games).
void Prim3D_Reset();

// texture: a texture handle as the texture built-ins give it, -1 for none.
void Prim3D_Begin(int32_t kind, double texture);
void Prim3D_End();
// The number of vertices collected and not yet sent.
int32_t Prim3D_PendingCount();

void Prim3D_Vertex(float x, float y, float z);
void Prim3D_VertexColour(float x, float y, float z, int32_t colour, float alpha);
void Prim3D_VertexTexture(float x, float y, float z, float u, float v);
void Prim3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha);
void Prim3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void Prim3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha);
void Prim3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void Prim3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                      int32_t colour, float alpha);

void Prim3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hrepeat,
                      float vrepeat);
void Prim3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hrepeat,
                         float vrepeat, bool closed, int32_t steps);
void Prim3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hrepeat,
                     float vrepeat, bool closed, int32_t steps);
void Prim3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hrepeat,
                          float vrepeat, int32_t steps);
void Prim3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hrepeat,
                     float vrepeat);
void Prim3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hrepeat,
                      float vrepeat);
