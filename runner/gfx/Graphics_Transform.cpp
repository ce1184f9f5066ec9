/*
 * Keeps the view, projection and world matrices in g_Transform and passes each change on to the
 * device and the shaders. Matrix changes meet in Graphics_SetMatrix, which draws the batch under
 * the old matrices before it stores the new one and rebuilds the products. Vectors are rows
 * multiplied from the left, so a matrix further right in a product acts later. World changes made
 * by the Transform functions raise worldChanged, and Graphics_UpdateCullRect does its work when it
 * finds that mark. The stack saves copies of the world matrix alone.
 */
#include "gfx/Graphics_Transform.h"

#include <cmath>
#include <cstring>

#include "gfx/GPUState.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Matrix.h"
#include "gfx/Shader_Main.h"
#include "gfx/VertexBatch.h"

// The matrices start as all zeros, not as identities, so each has to be set before drawing relies
// on it.
TransformState g_Transform;

namespace {
constexpr float kDegreesToRadians = 0.017453292f;

// Graphics_SetMatrix does not raise worldChanged itself. Without the mark, Graphics_UpdateCullRect
// would keep the rectangle of the previous world.
void SetWorld(const float* m) {
    Graphics_SetMatrix(kMatrixWorld, m);
    Graphics_MarkWorldChanged();
}

// The new matrix goes on the right and so acts after the present world. With a translation by 10
// in place, adding a scaling by 2 takes x = 0 to 10 and then to 20.
void AddToWorld(const float* m) {
    float world[16];
    Matrix_Multiply(world, g_Transform.matrices[kMatrixWorld], m);
    SetWorld(world);
}

// Wraps the array so that the builders can return it by value.
struct Matrix16 {
    float m[16];
};

// Row vectors take the offset from the last row, elements 12 to 14.
Matrix16 Translation(float x, float y, float z) {
    Matrix16 r;
    Matrix_Identity(r.m);
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Matrix16 Scaling(float x, float y, float z) {
    Matrix16 r;
    Matrix_Identity(r.m);
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

// Takes the axis as a builder function, so one helper serves X, Y and Z.
Matrix16 Rotation(void (*build)(float*, float), float angle) {
    Matrix16 r;
    build(r.m, angle);
    return r;
}

// The axis forms turn the other way round than the axis builder.
Matrix16 AxisRotation(float x, float y, float z, float angle) {
    Matrix16 r;
    float axis[3] = {x, y, z};
    Matrix_BuildRotationAxis(r.m, axis, -angle);
    return r;
}

// View from (cx, cy, z) looking along +z with the view's angle as its up.
void ViewLookingDown(float* view, float x, float y, float width, float height, float angle, float eyeZ) {
    float cx = x + width / 2.0f, cy = y + height / 2.0f;
    // Angle 0 gives up = (0, 1, 0), and 90 degrees gives about (-1, 0, 0). Eye and target share x
    // and y, so eyeZ must be negative for the view to run along +z.
    float a = -angle * kDegreesToRadians;
    float eye[3] = {cx, cy, eyeZ}, target[3] = {cx, cy, 0.0f}, up[3] = {std::sin(a), std::cos(a), 0.0f};
    Matrix_BuildLookAt(view, eye, target, up);
}
}  // namespace

// An index outside 0 to 2 leaves the output untouched.
void Graphics_GetMatrix(int index, float* out) {
    if (index < 0 || index > 2) return;
    std::memcpy(out, g_Transform.matrices[index], 16 * sizeof(float));
}

void Graphics_SetMatrix(int index, const float* matrix) {
    if (g_Display.device == nullptr || index < 0 || index > 2) return;
    // The batched vertices belong to the old matrices and must be drawn before these are
    // overwritten.
    GraphicsFlush();
    TransformState& t = g_Transform;
    float* stored = t.matrices[index];
    std::memcpy(stored, matrix, 16 * sizeof(float));
    if (index == kMatrixProjection && t.halfTexel) {
        // Half a pixel of the viewport, so that texels land on pixels.
        if (t.viewportWidth != 0) stored[12] -= 1.0f / static_cast<float>(t.viewportWidth);
        // Clip space is 2 units across, so a pixel of a viewport 480 high is 2 / 480 and half of
        // it 1 / 480. The zero tests avoid a division by zero before a viewport is set.
        if (t.viewportHeight != 0) stored[13] += 1.0f / static_cast<float>(t.viewportHeight);
        t.primitiveOffsetX = t.primitiveOffsetY = 1.0f;
    }
    // Both products are rebuilt whichever matrix changed; the second uses the first, so the order
    // matters.
    Matrix_Multiply(t.worldView, t.matrices[kMatrixWorld], t.matrices[kMatrixView]);
    Matrix_Multiply(t.worldViewProjection, t.worldView, t.matrices[kMatrixProjection]);
    // The entries follow the order of the kMatrix indices: view, projection, world.
    static const uint32_t kDeviceTransform[3] = {gpu::TS_VIEW, gpu::TS_PROJECTION, gpu::TS_WORLD};
    g_Display.device->SetTransform(kDeviceTransform[index], stored);
    if (index == kMatrixProjection) GPUState_ApplyFog();
    // This comes last, once the stored matrix and both products are current.
    Shader_SendMatrices();
}

// Switches the mode flags and hidden-surface state but leaves the matrices alone; the next
// Graphics_SetViewProjection picks the projection that suits the mode. An unchanged mode costs no
// flush.
bool Graphics_Set3DMode(bool on) {
    if (on != g_Transform.mode3D) {
        GraphicsFlush();
        g_Transform.mode3D = on;
        g_GPUStateSide.perspective = on;
        GPUState_SetHiddenSurface(on);
    }
    return true;
}

// Outside 3D and without the newer layout the depth is forced to 0. The upper limit of 16000 is
// where the orthographic views end: their eye stands at -16000 and their far plane lies 32000
// further on.
void Graphics_SetDepth(float z) {
    if (!g_Transform.newerLayout && !g_Transform.mode3D) {
        g_Transform.depth2D = 0.0f;
        return;
    }
    g_Transform.depth2D = z < -16000.0f ? -16000.0f : z > 16000.0f ? 16000.0f : z;
}

void Graphics_SetViewBounds(float x, float y, float width, float height, float angle) {
    int32_t* b = g_Transform.viewBounds;
    // For an unturned view, 0.999 widens the edges before the casts cut towards zero. With x = 10
    // and width = 100, left becomes 9 and right 110; with x = 0 and width = 640 they are 0 and
    // 640.
    if (std::fabs(angle) < 0.001f) {
        b[0] = static_cast<int32_t>(x - 0.999f);
        b[1] = static_cast<int32_t>(y - 0.999f);
        b[2] = static_cast<int32_t>(x + width + 0.999f);
        b[3] = static_cast<int32_t>(y + height + 0.999f);
        return;
    }
    // A turned view gets the upright box around its rotated rectangle, about the same centre. At
    // 90 degrees, 400 x 300 at the origin becomes about 300 x 400, running from 50 to 350 across
    // and from -50 to 350 down.
    float a = angle * kDegreesToRadians;
    float s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
    float w2 = c * width + s * height, h2 = s * width + c * height;
    b[0] = static_cast<int32_t>((width - w2) / 2.0f + x);
    b[2] = static_cast<int32_t>((w2 + width) / 2.0f + x);
    b[1] = static_cast<int32_t>((height - h2) / 2.0f + y);
    b[3] = static_cast<int32_t>((h2 + height) / 2.0f + y);
}

void Graphics_SetViewProjection(float x, float y, float width, float height, float angle) {
    TransformState& t = g_Transform;
    const float view5[5] = {x, y, width, height, angle};
    std::memcpy(t.lastView, view5, sizeof view5);
    Graphics_SetViewBounds(x, y, width, height, angle);
    float view[16], projection[16];
    t.projectionNear = 1.0f;
    t.projectionFar = 32000.0f;
    if (t.mode3D && g_GPUStateSide.perspective) {
        // With the eye a view width away, the plane z = 0 fills the view exactly. For 640 x 480
        // the near plane at distance 1 is 1 x 0.75, which grows to 640 x 480 at distance 640.
        ViewLookingDown(view, x, y, width, height, angle, -width);
        t.projectionKind = 0;
        Matrix_BuildPerspective(projection, 1.0f, height / width, 1.0f, 32000.0f);
    } else {
        ViewLookingDown(view, x, y, width, height, angle, -16000.0f);
        t.projectionKind = 1;
        // A negative height turns the y axis downwards for 2D.
        Matrix_BuildOrtho(projection, width, t.mode3D ? height : -height, 1.0f, 32000.0f);
    }
    Graphics_SetMatrix(kMatrixView, view);
    Graphics_SetMatrix(kMatrixProjection, projection);
}

// Sets a 2D projection whatever the 3D mode is. Unlike Graphics_SetViewProjection, it leaves
// lastView and viewBounds as they are.
void Graphics_SetProjectionOrtho(float x, float y, float width, float height, float angle) {
    TransformState& t = g_Transform;
    float view[16], projection[16];
    ViewLookingDown(view, x, y, width, height, angle, -16000.0f);
    t.projectionNear = 1.0f;
    t.projectionFar = 32000.0f;
    t.projectionKind = 1;
    Matrix_BuildOrtho(projection, width, -height, 1.0f, 32000.0f);
    t.orthoProjection = true;
    Graphics_SetMatrix(kMatrixView, view);
    Graphics_SetMatrix(kMatrixProjection, projection);
    Graphics_MarkWorldChanged();
}

// The perspective counterpart also ignores the 3D mode. Its height stays positive, so y is not
// turned over as in the orthographic form.
void Graphics_SetProjectionPerspective(float x, float y, float width, float height, float angle) {
    TransformState& t = g_Transform;
    float view[16], projection[16];
    ViewLookingDown(view, x, y, width, height, angle, -width);
    t.projectionNear = 1.0f;
    t.projectionFar = 32000.0f;
    t.projectionKind = 0;
    Matrix_BuildPerspective(projection, 1.0f, height / width, 1.0f, 32000.0f);
    t.orthoProjection = false;
    Graphics_SetMatrix(kMatrixView, view);
    Graphics_SetMatrix(kMatrixProjection, projection);
    Graphics_MarkWorldChanged();
}

// Replaces the view matrix and leaves the projection in force.
void Graphics_SetProjection(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX,
                            float upY, float upZ) {
    float eye[3] = {fromX, fromY, fromZ}, target[3] = {toX, toY, toZ}, up[3] = {upX, upY, upZ};
    float view[16];
    Matrix_BuildLookAt(view, eye, target, up);
    Graphics_SetMatrix(kMatrixView, view);
    Graphics_MarkWorldChanged();
}

void Graphics_SetProjectionExt(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX,
                               float upY, float upZ, float angle, float aspect, float zNear, float zFar) {
    Graphics_SetProjection(fromX, fromY, fromZ, toX, toY, toZ, upX, upY, upZ);
    TransformState& t = g_Transform;
    // The range is stored before Graphics_SetMatrix, so it is current when that call applies the
    // fog. The angle is in degrees and is converted for the matrix builder.
    t.projectionNear = zNear;
    t.projectionFar = zFar;
    t.projectionKind = 0;
    float projection[16];
    Matrix_BuildPerspectiveFov(projection, angle * kDegreesToRadians, aspect, zNear, zFar);
    t.orthoProjection = false;
    Graphics_SetMatrix(kMatrixProjection, projection);
    Graphics_MarkWorldChanged();
}

void Graphics_MarkWorldChanged() { g_Transform.worldChanged = true; }

// Carries the view bounds back through the inverse world, so that untransformed positions can be
// tested against them. A world moved by 100 in x turns bounds of 0 to 640 into -100 to 540. The
// result is reused until worldChanged is raised again, so new view bounds need that mark too.
void Graphics_UpdateCullRect() {
    TransformState& t = g_Transform;
    if (!t.worldChanged) return;
    float inverse[16];
    std::memcpy(inverse, t.matrices[kMatrixWorld], sizeof inverse);
    MatrixInverse(inverse);  // a singular world is used as it is
    const int32_t* b = t.viewBounds;
    const float corners[4][2] = {{float(b[0]), float(b[1])}, {float(b[2]), float(b[1])},
                                 {float(b[2]), float(b[3])}, {float(b[0]), float(b[3])}};
    // All four corners are needed because a rotation can make any of them the outermost. The first
    // one overwrites the old rectangle, which would otherwise take part in the minimum and
    // maximum.
    for (int i = 0; i < 4; ++i) {
        float x = corners[i][0], y = corners[i][1];
        int32_t mx = static_cast<int32_t>(x * inverse[0] + y * inverse[4] + inverse[12]);
        int32_t my = static_cast<int32_t>(x * inverse[1] + y * inverse[5] + inverse[13]);
        if (i == 0 || mx < t.cullRect[0]) t.cullRect[0] = mx;
        if (i == 0 || my < t.cullRect[1]) t.cullRect[1] = my;
        if (i == 0 || mx > t.cullRect[2]) t.cullRect[2] = mx;
        if (i == 0 || my > t.cullRect[3]) t.cullRect[3] = my;
    }
    t.worldChanged = false;
}

void Transform_SetIdentity() {
    float m[16];
    Matrix_Identity(m);
    SetWorld(m);
}

// The Set forms discard the previous world. The temporary matrix lives until the end of the full
// expression, so its array stays valid throughout SetWorld.
void Transform_SetTranslation(float x, float y, float z) { SetWorld(Translation(x, y, z).m); }
void Transform_SetScaling(float x, float y, float z) { SetWorld(Scaling(x, y, z).m); }
void Transform_SetRotationX(float angle) { SetWorld(Rotation(Matrix_BuildRotationX, angle).m); }
void Transform_SetRotationY(float angle) { SetWorld(Rotation(Matrix_BuildRotationY, angle).m); }
void Transform_SetRotationZ(float angle) { SetWorld(Rotation(Matrix_BuildRotationZ, angle).m); }
void Transform_SetRotationAxis(float x, float y, float z, float angle) { SetWorld(AxisRotation(x, y, z, angle).m); }
// The Add forms append to the present world, so the order of calls changes the result.
void Transform_AddTranslation(float x, float y, float z) { AddToWorld(Translation(x, y, z).m); }
void Transform_AddScaling(float x, float y, float z) { AddToWorld(Scaling(x, y, z).m); }
void Transform_AddRotationX(float angle) { AddToWorld(Rotation(Matrix_BuildRotationX, angle).m); }
void Transform_AddRotationY(float angle) { AddToWorld(Rotation(Matrix_BuildRotationY, angle).m); }
void Transform_AddRotationZ(float angle) { AddToWorld(Rotation(Matrix_BuildRotationZ, angle).m); }
void Transform_AddRotationAxis(float x, float y, float z, float angle) { AddToWorld(AxisRotation(x, y, z, angle).m); }

void Transform_Vertex(float* x, float* y, float* z) {
    const float* w = g_Transform.matrices[kMatrixWorld];
    // The inputs are copied first because each output mixes all three, and writing x must not
    // disturb y and z.
    float px = *x, py = *y, pz = *z;
    *x = px * w[0] + py * w[4] + pz * w[8] + w[12];
    *y = px * w[1] + py * w[5] + pz * w[9] + w[13];
    *z = px * w[2] + py * w[6] + pz * w[10] + w[14];
}

void TransformStack_Clear() { g_Transform.stackTop = -1; }
bool TransformStack_IsEmpty() { return g_Transform.stackTop < 0; }

// Saves the world without changing it. With 51 matrices stored the push is refused and nothing is
// overwritten.
bool TransformStack_Push() {
    TransformState& t = g_Transform;
    if (t.stackTop >= kWorldStackSize - 1) return false;
    ++t.stackTop;
    std::memcpy(t.stack[t.stackTop], t.matrices[kMatrixWorld], sizeof t.stack[0]);
    return true;
}

// Restores the saved world and drops the entry; on an empty stack the world stays as it is.
bool TransformStack_Pop() {
    TransformState& t = g_Transform;
    if (t.stackTop < 0) return false;
    float m[16];
    std::memcpy(m, t.stack[t.stackTop], sizeof m);
    --t.stackTop;
    SetWorld(m);
    return true;
}

// Restores like TransformStack_Pop but keeps the entry, so the same world can be restored again.
bool TransformStack_Top() {
    TransformState& t = g_Transform;
    if (t.stackTop < 0) return false;
    float m[16];
    std::memcpy(m, t.stack[t.stackTop], sizeof m);
    SetWorld(m);
    return true;
}

// Drops the entry without restoring it, so there is no flush and no matrix update.
bool TransformStack_Discard() {
    if (g_Transform.stackTop < 0) return false;
    --g_Transform.stackTop;
    return true;
}
