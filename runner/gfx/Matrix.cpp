/*
 * Builds, multiplies and inverts 4 x 4 float matrices held as 16 floats, row after row, for row
 * vectors: a point multiplies from the left and translation sits in elements 12 to 14. The view
 * looks along +z, and the projections map the near plane to depth 0 and the far plane to 1.
 * Results go into the caller's array, and MatrixInverse replaces its input. Rotations take
 * degrees, while the field of view is in radians.
 */
#include "gfx/Matrix.h"

#include <cmath>
#include <cstring>

namespace {
constexpr float kMatrixDegreesToRadians = 0.017453292f;

void Zero(float* m) { std::memset(m, 0, 16 * sizeof(float)); }
float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Worked out in a local array first, so out may be the same vector as a or b.
void Cross(float* out, const float* a, const float* b) {
    float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, sizeof r);
}
}  // namespace

void Matrix_Identity(float* out) {
    Zero(out);
    out[0] = out[5] = out[10] = out[15] = 1.0f;
}

// With row vectors the product applies a first, then b. The local result lets out be a or b, as
// both are read in full before the copy.
void Matrix_Multiply(float* out, const float* a, const float* b) {
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    std::memcpy(out, r, sizeof r);
}

void Vec3_Normalise(float* v) {
    float length = std::sqrt(Dot(v, v));
    // Written as a negated test so that a NaN length also returns here.
    if (!(length > 0.0f)) return;  // no direction to keep: left as it is rather than made non-numbers
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

// Forms right-handed products in the order up x forward, then forward x right; swapping either
// pair mirrors the view. From eye (0, 0, -10) towards the origin with up (0, 1, 0), the axes come
// out as x, y and z themselves and the origin lands at z = 10. If up is parallel to the view
// direction, or eye equals target, x and y stay zero and the matrix has no inverse.
void Matrix_BuildLookAt(float* out, const float* eye, const float* target, const float* up) {
    float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Vec3_Normalise(z);
    float u[3] = {up[0], up[1], up[2]};
    Vec3_Normalise(u);
    float x[3];
    Cross(x, u, z);
    Vec3_Normalise(x);
    float y[3];
    Cross(y, z, x);
    Vec3_Normalise(y);
    // The axes stand in the columns, which is the inverse of the camera's rotation; the last row
    // moves the eye to the origin.
    const float m[16] = {x[0], y[0], z[0], 0.0f,  //
                         x[1], y[1], z[1], 0.0f,  //
                         x[2], y[2], z[2], 0.0f,  //
                         -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1.0f};
    std::memcpy(out, m, sizeof m);
}

void Matrix_BuildPerspectiveFov(float* out, float fov, float aspect, float zNear, float zFar) {
    // These inputs would divide by zero below, so the caller gets an identity matrix and no error.
    if (fov == 0.0f || aspect == 0.0f || zFar == zNear) {
        Matrix_Identity(out);
        return;
    }
    // The angle is the vertical one, and aspect narrows x only: a fov of pi/2 with aspect 2 gives
    // ys = 1 and an x scale of 0.5.
    float ys = 1.0f / std::tan(fov / 2.0f);
    Zero(out);
    out[0] = ys / aspect;
    out[5] = ys;
    out[10] = zFar / (zFar - zNear);
    // Copies view z into w, so the later divide by w shrinks distant things. With near 1 and far
    // 101, elements 10 and 14 are 1.01 and -1.01: z = 1 gives 0 / 1 = 0, and z = 101 gives 101 /
    // 101 = 1.
    out[11] = 1.0f;
    out[14] = -zNear * zFar / (zFar - zNear);
}

// Width and height are the view's size at the near plane: a point at x = width / 2 and z = zNear
// gets x = zNear and w = zNear, which is 1 after the divide.
void Matrix_BuildPerspective(float* out, float width, float height, float zNear, float zFar) {
    if (width == 0.0f || height == 0.0f || zFar == zNear) {
        Matrix_Identity(out);
        return;
    }
    Zero(out);
    out[0] = 2.0f * zNear / width;
    out[5] = 2.0f * zNear / height;
    out[10] = zFar / (zFar - zNear);
    out[11] = 1.0f;
    out[14] = -zNear * zFar / (zFar - zNear);
}

void Matrix_BuildOrtho(float* out, float width, float height, float zNear, float zFar) {
    if (width == 0.0f || height == 0.0f || zFar == zNear) {
        Matrix_Identity(out);
        return;
    }
    Zero(out);
    out[0] = 2.0f / width;
    out[5] = 2.0f / height;
    out[10] = 1.0f / (zFar - zNear);
    // Shifts the near plane to 0. With near 10 and far 110 the scale is 0.01 and this is -0.1, so
    // z = 10 gives 0 and z = 110 gives 1. Here w stays 1, so size does not change with distance.
    out[14] = zNear / (zNear - zFar);
    out[15] = 1.0f;
}

// The sines have the opposite signs to those of Matrix_BuildRotationAxis, so the same angle about
// the same axis turns the other way. Here 90 degrees takes (0, 1, 0) to (0, 0, -1).
void Matrix_BuildRotationX(float* out, float degrees) {
    float a = degrees * kMatrixDegreesToRadians, c = std::cos(a), s = std::sin(a);
    Matrix_Identity(out);
    out[5] = c;
    out[6] = -s;
    out[9] = s;
    out[10] = c;
}

// Turns (1, 0, 0) to (0, 0, 1) at 90 degrees, again opposite to the axis form.
void Matrix_BuildRotationY(float* out, float degrees) {
    float a = degrees * kMatrixDegreesToRadians, c = std::cos(a), s = std::sin(a);
    Matrix_Identity(out);
    out[0] = c;
    out[2] = s;
    out[8] = -s;
    out[10] = c;
}

// Turns (1, 0, 0) to (0, -1, 0) at 90 degrees; the axis form about z gives (0, 1, 0).
void Matrix_BuildRotationZ(float* out, float degrees) {
    float a = degrees * kMatrixDegreesToRadians, c = std::cos(a), s = std::sin(a);
    Matrix_Identity(out);
    out[0] = c;
    out[1] = -s;
    out[4] = s;
    out[5] = c;
}

// Normalises the caller's axis in place, so the array passed in changes. A zero axis stays zero,
// and the upper 3 x 3 is then only a scale by the cosine.
void Matrix_BuildRotationAxis(float* out, float* axis, float degrees) {
    Vec3_Normalise(axis);
    float a = degrees * kMatrixDegreesToRadians, c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    float x = axis[0], y = axis[1], z = axis[2];
    Matrix_Identity(out);
    out[0] = c + t * x * x;
    out[1] = t * x * y + s * z;
    out[2] = t * x * z - s * y;
    out[4] = t * x * y - s * z;
    out[5] = c + t * y * y;
    out[6] = t * y * z + s * x;
    out[8] = t * x * z + s * y;
    out[9] = t * y * z - s * x;
    out[10] = c + t * z * z;
}

bool MatrixInverse(float* m) {
    // Cofactor expansion in double precision.
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    double inv[16];
    // Each entry is a cofactor stored at its transposed place, so dividing them all by the
    // determinant gives the inverse.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first row; inv[0], inv[4], inv[8] and inv[12] are already that row's
    // cofactors.
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero is refused, with m left as it was. A scale of 0.001 on three axes has a
    // determinant near 1e-9 and is still inverted, to a scale of 1000.
    if (det == 0.0) return false;
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(inv[i] / det);
    return true;
}
