// The shader built-ins and the texture-stage ones registered with them.
#include "gfx/Function_Shader.h"

#include <vector>

#include "core/Error_Report.h"
#include "core/Function.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Shader_Main.h"
#include "gfx/Texture_Argument.h"
#include "gfx/VertexBatch.h"

namespace {

// These reports are not fatal, so the game goes on and each caller must return without using the
// refused argument.
void ShReport(const char* text) { Error_Report(text, false); }

// The shader of argument 0, or nullptr after "Illegal shader handle".
CShader* ShaderArgument(TypedValue* args) {
    CShader* s = Shader_Get(QBGetInt32(args, 0));
    if (s == nullptr) ShReport("Illegal shader handle");
    return s;
}

// What every uniform writer does first: the batch is drawn and a pending shader committed.
void BeforeUniform() {
    // The flush has to come first: vertices already batched belong to the shader and uniform
    // values in force when they were queued. The commit follows so that the new value goes to the
    // shader the script last asked for.
    GraphicsFlush();
    if (Shader_IsDirty()) Shader_Commit();
}

// The first row of an array argument, or nullptr after the report.
const RefArrayRow* ArrayRow(TypedValue* args) {
    const TypedValue& v = args[1];
    // The kind is tested before BeforeUniform, so a wrong type causes no flush. An empty array is
    // refused after it, when the batch has already been drawn.
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr) {
        ShReport("Illegal argument type");
        return nullptr;
    }
    BeforeUniform();
    if (v.arr->rowCount < 1 || v.arr->rows[0].length < 1) {
        ShReport("Illegal array count");
        return nullptr;
    }
    return &v.arr->rows[0];
}

BUILTIN_DEFINITION(shader_set) {
    const int32_t index = QBGetInt32(args, 0);
    // The handle -1 means no shader. Another handle that finds none is reported, and the request
    // stays as it was.
    if (index == -1) {
        Shader_Request(nullptr);
    } else {
        CShader* s = Shader_Get(index);
        if (s == nullptr) return ShReport("Illegal shader handle");
        Shader_Request(s);
    }
    if (Shader_IsDirty()) Shader_Commit();
}
BUILTIN_DEFINITION(shader_reset) {
    if (argc != 0) return ShReport("shader_reset: Illegal argument count");
    // Draws what was batched under the current shader before the request for none is committed.
    GraphicsFlush();
    Shader_Request(nullptr);
    if (Shader_IsDirty()) Shader_Commit();
}
BUILTIN_DEFINITION(shader_get_uniform) {
    // The answer is set to -1 first, so an illegal handle leaves a defined result behind the
    // report.
    Builtin_SetReal(result, -1);
    CShader* s = ShaderArgument(args);
    if (s != nullptr) Builtin_SetReal(result, Shader_GetUniform(s, QBGetString(args, 1)));
}
BUILTIN_DEFINITION(shader_get_sampler_index) {
    Builtin_SetReal(result, -1);
    CShader* s = ShaderArgument(args);
    if (s != nullptr) Builtin_SetReal(result, Shader_GetSamplerIndex(s, QBGetString(args, 1)));
}

void FourValues(int argc, TypedValue* args, double* values) {
    // The handle is args[0], so values start at args[1] and missing ones become 0. With argc 3 the
    // result is args[1], args[2], 0, 0.
    for (int i = 0; i < 4; ++i) values[i] = i + 1 < argc ? QBGetReal(args, i + 1) : 0.0;
}

BUILTIN_DEFINITION(shader_set_uniform_i) {
    if (argc < 1) return;
    BeforeUniform();
    double values[4];
    FourValues(argc, args, values);
    // argc - 1 leaves the handle out of the count: a call with a handle and two numbers passes 2.
    Shader_SetUniformInt(QBGetInt32(args, 0), argc - 1, values);
}
BUILTIN_DEFINITION(shader_set_uniform_f) {
    if (argc < 1) return;
    BeforeUniform();
    double values[4];
    FourValues(argc, args, values);
    Shader_SetUniformFloat(QBGetInt32(args, 0), argc - 1, values);
}
BUILTIN_DEFINITION(shader_set_uniform_i_array) {
    const RefArrayRow* row = ArrayRow(args);
    if (row == nullptr) return;
    // The row holds TypedValues, so the numbers are converted into one contiguous block of 32-bit
    // integers before they are handed over.
    std::vector<int32_t> values(static_cast<size_t>(row->length));
    for (int32_t i = 0; i < row->length; ++i) values[size_t(i)] = QBGetInt32(row->items, i);
    Shader_SetUniformIntArray(QBGetInt32(args, 0), row->length, values.data());
}
BUILTIN_DEFINITION(shader_set_uniform_f_array) {
    const RefArrayRow* row = ArrayRow(args);
    if (row == nullptr) return;
    std::vector<float> values(static_cast<size_t>(row->length));
    // Same path as the integer array, but each item is narrowed to float.
    for (int32_t i = 0; i < row->length; ++i) values[size_t(i)] = QBGetFloat(row->items, i);
    Shader_SetUniformFloatArray(QBGetInt32(args, 0), row->length, values.data());
}
BUILTIN_DEFINITION(shader_set_uniform_matrix) {
    BeforeUniform();
    // The script passes only the handle; the matrix sent is the world matrix as it stands at this
    // call, so later transform changes need another call.
    Shader_SetUniformMatrix(QBGetInt32(args, 0), 1, g_Transform.matrices[kMatrixWorld]);
}
BUILTIN_DEFINITION(shader_set_uniform_matrix_array) {
    const TypedValue& v = args[1];
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr) return ShReport("Illegal argument type");
    BeforeUniform();
    if (v.arr->rowCount < 1 || v.arr->rows[0].length < 16) return ShReport("Illegal array count");
    const RefArrayRow& row = v.arr->rows[0];
    // Only whole matrices are sent: a row of 40 values gives 2 and its last 8 values are ignored.
    // The length test above guarantees at least one.
    const int32_t matrices = row.length / 16;
    std::vector<float> values(static_cast<size_t>(matrices) * 16);
    for (size_t i = 0; i < values.size(); ++i) values[i] = QBGetFloat(row.items, int(i));
    Shader_SetUniformMatrix(QBGetInt32(args, 0), matrices, values.data());
}
BUILTIN_DEFINITION(shader_is_compiled) {
    Builtin_SetReal(result, 0);
    CShader* s = ShaderArgument(args);
    // An illegal handle is reported and answers 0, the same value as a shader that failed.
    if (s != nullptr) Builtin_SetReal(result, s->failed ? 0 : 1);
}
BUILTIN_DEFINITION(shaders_are_supported) { Builtin_SetReal(result, Display_GetShaderSupport() ? 1 : 0); }

BUILTIN_DEFINITION(texture_set_stage) {
    // Batched vertices are drawn before the stage changes, or they would be drawn with the new
    // texture.
    GraphicsFlush();
    GPUTexture_SetStage(QBGetInt32(args, 0), TextureArgument_PageTexture(args, 1));
}
BUILTIN_DEFINITION(texture_get_texel_width) {
    GPUTexture* t = TextureArgument_PageTexture(args, 0);
    const int32_t w = t != nullptr ? GPUTexture_Width(t) : 0;
    // The size of one texel in texture coordinates: a width of 256 gives 0.00390625. Without a
    // texture or with a width of 0 the answer is 1, which avoids dividing by zero.
    Builtin_SetReal(result, w > 0 ? 1.0 / w : 1.0);
}
BUILTIN_DEFINITION(texture_get_texel_height) {
    GPUTexture* t = TextureArgument_PageTexture(args, 0);
    // A missing texture counts as height 0 and so answers 1, as for the width.
    const int32_t h = t != nullptr ? GPUTexture_Height(t) : 0;
    Builtin_SetReal(result, h > 0 ? 1.0 / h : 1.0);
}

}  // namespace

void InitShaderFunctions() {
    // The two rows with -1 take a varying number of values; their bodies test argc before reading
    // the handle.
    static constexpr BuiltinRow kRows[] = {
        {"shader_set", F_shader_set, 1, 0},
        // Registered as taking none (the count compiled code calls it with); given any argument it
        // reports the count itself and goes on.
        {"shader_reset", F_shader_reset, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"shader_get_uniform", F_shader_get_uniform, 2, 0},
        {"shader_get_sampler_index", F_shader_get_sampler_index, 2, 0},
        {"shader_set_uniform_i", F_shader_set_uniform_i, -1, 0},
        {"shader_set_uniform_i_array", F_shader_set_uniform_i_array, 2, 0},
        {"shader_set_uniform_f", F_shader_set_uniform_f, -1, 0},
        {"shader_set_uniform_f_array", F_shader_set_uniform_f_array, 2, 0},
        {"shader_set_uniform_matrix", F_shader_set_uniform_matrix, 1, 0},
        {"shader_set_uniform_matrix_array", F_shader_set_uniform_matrix_array, 2, 0},
        {"shader_is_compiled", F_shader_is_compiled, 1, 0},
        {"shaders_are_supported", F_shaders_are_supported, 0, 0},
        {"texture_set_stage", F_texture_set_stage, 2, 0},
        {"texture_get_texel_width", F_texture_get_texel_width, 1, 0},
        {"texture_get_texel_height", F_texture_get_texel_height, 1, 0},
    };
    Function_AddTable(kRows);
}
