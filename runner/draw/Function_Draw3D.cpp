// The 3D group: world transforms, matrices and (in layer mode) the matrix
// stack and GPU states from the graphics layer, alpha blending on or off, and
// the flushes of the vertex batch and of on-demand textures.
#include "core/Function.h"
#include "draw/Function_Graphic.h"
#include "gfx/Function_Light.h"
#include "gfx/Function_Matrix.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/VertexBatch.h"

namespace {

BUILTIN_DEFINITION(draw_enable_alphablend) {
    GPUState_SetRenderState(RS_AlphaBlend, static_cast<uint32_t>(QBGetInt32(args, 0)));
}
BUILTIN_DEFINITION(draw_texture_flush) {
    GraphicsFlush();
    GPUTexture_FlushAll();
    Builtin_SetReal(result, 0);
}
BUILTIN_DEFINITION(draw_flush) {
    GraphicsFlush();
    Builtin_SetReal(result, 0);
}

}  // namespace

void Init3DDrawFunctions(bool layerMode) {
    if (!layerMode) {
        InitD3DDrawingFunctions();
        InitD3DTransformFunctions();
        InitLightFunctions(false);
        InitD3DModelFunctions();
        static constexpr BuiltinRow kAlphaBlendRows[] = {
            {"Quib_EnableAlphaBlend", F_draw_enable_alphablend, 1, 0},
            {"draw_enable_alphablend", F_draw_enable_alphablend, 1, 0},
        };
        Function_AddTable(kAlphaBlendRows);
    }
    InitMatrixFunctions();
    static constexpr BuiltinRow kFlushRows[] = {
        {"draw_texture_flush", F_draw_texture_flush, 0, 0},
        {"draw_flush", F_draw_flush, 0, 0},
    };
    Function_AddTable(kFlushRows);
    if (layerMode) {
        InitMatrixStackFunctions();
        InitGPUStateFunctions();
        InitLightFunctions(true);
        MatrixStack_Reset();
    }
}
