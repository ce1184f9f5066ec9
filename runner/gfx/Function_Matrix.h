// The matrix, frustum, matrix-stack and world-transform built-ins of the 3D
// group, and its GPU-state built-ins (gfx/Function_GPUState.cpp).
#pragma once

#include <cstdint>

// The game's own stack of matrices (layer mode): a base and 50 above it.
constexpr int32_t kMatrixStackTop = 50;
struct MatrixStackState {
    float slots[kMatrixStackTop + 1][16] = {};
    int32_t top = 0;
};
extern MatrixStackState g_MatrixStack;
// The six planes {a, b, c, d} of the last frustum_build (all 0 before one).
extern float g_Frustum[6][4];

// The transform of matrix_build: translation, rotations in degrees, scales.
void Matrix_BuildTransform(float* out, float x, float y, float z, float xRotation, float yRotation, float zRotation,
                           float xScale, float yScale, float zScale);

// Registration, as the 3D group orders it.
void InitD3DTransformFunctions();  // not layer mode
void InitMatrixFunctions();        // always
void InitMatrixStackFunctions();   // layer mode
void InitGPUStateFunctions();      // layer mode
// The stack's base becomes the identity, the top the base.
void MatrixStack_Reset();
