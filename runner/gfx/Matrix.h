// 4 x 4 matrices: 16 floats, row-major, applied to row vectors (p' = p x M,
// translation in the fourth row); the builders follow the device's left-handed
// conventions. Element m_rc is m[(r - 1) * 4 + (c - 1)].
#pragma once

void Matrix_Identity(float* out);
// out := a x b (out may be a or b).
void Matrix_Multiply(float* out, const float* a, const float* b);
void Matrix_BuildLookAt(float* out, const float* eye, const float* target, const float* up);
void Matrix_BuildPerspectiveFov(float* out, float fov, float aspect, float zNear, float zFar);
void Matrix_BuildPerspective(float* out, float width, float height, float zNear, float zFar);
void Matrix_BuildOrtho(float* out, float width, float height, float zNear, float zFar);
void Matrix_BuildRotationX(float* out, float degrees);
void Matrix_BuildRotationY(float* out, float degrees);
void Matrix_BuildRotationZ(float* out, float degrees);
// The axis is normalised in place.
void Matrix_BuildRotationAxis(float* out, float* axis, float degrees);
// Divides by the length; a zero vector is left as it is.
void Vec3_Normalise(float* v);
// Inverts in place; false and unchanged when the determinant is 0.
bool MatrixInverse(float* m);
