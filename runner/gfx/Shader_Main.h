// The game's shaders: the table read from the SHDR chunk, compiling each
// shader's GLSL pair on the device, the uniforms it declares, and making one
// current through a request and a commit (so that asking again for the shader
// in use never flushes the vertex batch).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Chunk_Context.h"

namespace gpu {
class Program;
}

// The standard uniforms the runner feeds every shader.
enum : int {
    kShaderBaseTexture = 0,  // a sampler: its texture stage
    kShaderMatrices,         // view, projection, world, world x view, world x view x projection
    kShaderLightsDirection,
    kShaderLightsPosRange,
    kShaderLightsColour,
    kShaderAmbientColour,
    kShaderLightingEnabled,
    kShaderStandardCount,
};

// Source slots of a shader record.
enum : int {
    kShaderGlslEsVertex = 0,
    kShaderGlslEsFragment,
    kShaderGlslVertex,
    kShaderGlslFragment,
    kShaderHlsl9Vertex,
    kShaderHlsl9Fragment,
    kShaderSourceSlots = 8,
};

struct CShader {
    int32_t index = 0;
    std::string name;
    uint32_t type = 0;  // without bit 31
    std::optional<std::string> sources[kShaderSourceSlots];
    std::vector<std::string> attributes;
    uint32_t version = 0;
    // Set when the shader cannot be used; errorText says why.
    bool failed = false;
    std::string errorText;
    uint8_t failingStage = 0;  // 0 vertex, 1 fragment
    gpu::Program* compiled = nullptr;
    int32_t standard[kShaderStandardCount] = {-1, -1, -1, -1, -1, -1, -1};
};

// Reads the SHDR chunk (the table is emptied first) and compiles every shader.
bool Shader_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
int32_t Shader_Count();
CShader* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_FindByName(const char* name);
// Empties the table (the committed shader goes back to none).
void Shader_Clear();

// Whether the GLSL pair (the one this device compiles) is there and not empty.
bool Shader_HasSources(const CShader* shader);
// Compiles the GLSL pair; false leaves the reason in the record. A shader
// whose pair is missing or empty answers false without an error text.
bool Shader_Compile(CShader* shader);

// Notes the shader to make current (nullptr: the fixed-function drawing).
void Shader_Request(CShader* shader);
// True while a request waits for its commit.
bool Shader_IsDirty();
// Flushes the batch and makes the requested shader current, sending it the
// standard uniforms. A shader that failed is reported (fatal) instead.
void Shader_Commit();
CShader* Shader_Committed();
// Sends ks_Matrices to the committed shader (the transforms call it when a matrix changes).
void Shader_SendMatrices();
// Sends the light uniforms to the committed shader (the light built-ins call it).
void Shader_SendLights();

// Uniform handles of a shader: looked for with "_" in front first, then as named.
int32_t Shader_GetUniform(CShader* shader, const char* name);
int32_t Shader_GetSamplerIndex(CShader* shader, const char* name);

// Writers on the committed shader; a bad handle does nothing.
void Shader_SetUniformBool(int32_t handle, int32_t count, const double* values4);
void Shader_SetUniformInt(int32_t handle, int32_t count, const double* values4);
void Shader_SetUniformFloat(int32_t handle, int32_t count, const double* values4);
void Shader_SetUniformIntArray(int32_t handle, int32_t count, const int32_t* values);
void Shader_SetUniformFloatArray(int32_t handle, int32_t count, const float* values);
void Shader_SetUniformMatrix(int32_t handle, int32_t matrices, const float* values);

// The device is going away: every compiled program is forgotten (compiled
// again when the shader is next made current).
void Shader_ReleaseAllDevice();
