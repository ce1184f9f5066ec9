// The view, projection and world matrices, their combinations, the view
// projections of views, the world transforms and their stack, the 3D switch,
// the 2D depth, the view bounds and the culling rectangle.
#pragma once

#include <cstdint>

enum : int { kMatrixView = 0, kMatrixProjection = 1, kMatrixWorld = 2 };
constexpr int kWorldStackSize = 51;

struct TransformState {
    float matrices[3][16] = {};  // view, projection (as moved by half a pixel), world
    float worldView[16] = {};
    float worldViewProjection[16] = {};
    bool halfTexel = true;
    float primitiveOffsetX = 1.0f, primitiveOffsetY = 1.0f;
    int32_t viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
    bool mode3D = false;
    float depth2D = 0.0f;
    float projectionNear = 1.0f, projectionFar = 32000.0f;
    int32_t projectionKind = 1;  // 0 perspective, 1 orthographic
    bool orthoProjection = false;
    float lastView[5] = {};  // x, y, width, height, angle
    int32_t viewBounds[4] = {};  // left, top, right, bottom
    int32_t cullRect[4] = {};
    bool worldChanged = true;
    // Set while something must be drawn wherever it lies (the cursor): sprites skip no culling test.
    bool noCulling = false;
    float stack[kWorldStackSize][16] = {};
    int32_t stackTop = -1;
    // The game header's newer-layout flag (2D depth applies only with it or in 3D).
    bool newerLayout = false;
};
extern TransformState g_Transform;

void Graphics_GetMatrix(int index, float* out);
void Graphics_SetMatrix(int index, const float* matrix);
bool Graphics_Set3DMode(bool on);
void Graphics_SetDepth(float z);
void Graphics_SetProjection(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX,
                            float upY, float upZ);
void Graphics_SetProjectionExt(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX,
                               float upY, float upZ, float angle, float aspect, float zNear, float zFar);
void Graphics_SetProjectionOrtho(float x, float y, float width, float height, float angle);
void Graphics_SetProjectionPerspective(float x, float y, float width, float height, float angle);
void Graphics_SetViewProjection(float x, float y, float width, float height, float angle);
void Graphics_SetViewBounds(float x, float y, float width, float height, float angle);
void Graphics_MarkWorldChanged();
void Graphics_UpdateCullRect();

void Transform_SetIdentity();
void Transform_SetTranslation(float x, float y, float z);
void Transform_SetScaling(float x, float y, float z);
void Transform_SetRotationX(float angle);
void Transform_SetRotationY(float angle);
void Transform_SetRotationZ(float angle);
void Transform_SetRotationAxis(float x, float y, float z, float angle);
void Transform_AddTranslation(float x, float y, float z);
void Transform_AddScaling(float x, float y, float z);
void Transform_AddRotationX(float angle);
void Transform_AddRotationY(float angle);
void Transform_AddRotationZ(float angle);
void Transform_AddRotationAxis(float x, float y, float z, float angle);
void Transform_Vertex(float* x, float* y, float* z);

void TransformStack_Clear();
bool TransformStack_IsEmpty();
bool TransformStack_Push();
bool TransformStack_Pop();
bool TransformStack_Top();
bool TransformStack_Discard();
