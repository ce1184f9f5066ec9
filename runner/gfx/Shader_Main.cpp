/*
 * Turns the container's shader table into compiled device programs and decides which one drawing
 * uses. Loading fills the table and compiles what it can; a request only notes the wanted shader,
 * and the commit flushes, compiles if still needed, sets the program and sends the standard
 * uniforms. The uniform writers take no shader argument: they act on the committed one, so a
 * handle is meaningful only while the shader it was looked up on is committed. Losing the device
 * drops the programs but keeps the table, from which they are built again on demand.
 */
#include "gfx/Shader_Main.h"

#include "gfx/Light_State.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include "core/Console.h"
#include "core/Container_View.h"
#include "core/Error_Report.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/VertexBatch.h"
#include "platform/gpu/Gpu.h"

namespace {

// Each record is its own heap object, so a CShader pointer stays good while the table grows and
// dies only when the table is cleared.
std::vector<std::unique_ptr<CShader>> g_Shaders;
// What the game asked for last; it differs from g_Committed only between a request and its commit.
CShader* g_Requested = nullptr;
CShader* g_Committed = nullptr;
bool g_Dirty = false;

// Indexed by the kShader... constants of the header, so the order here must follow that enum.
const char* const kStandardNames[kShaderStandardCount] = {
    "ks_BaseTexture",    "ks_Matrices",     "ks_Lights_Direction", "ks_Lights_PosRange",
    "ks_Lights_Colour",  "ks_AmbientColour", "ks_LightingEnabled",
};

// The uniform of a handle on the committed shader, or nullptr when the
// handle, the shader or its program does not allow writing.
const gpu::ProgramUniform* CommittedUniform(int32_t handle) {
    if (handle < 0 || g_Committed == nullptr || g_Committed->compiled == nullptr || g_Display.device == nullptr)
        return nullptr;
    // A handle is simply the uniform's index in the program's list on the device.
    return g_Display.device->GetUniform(g_Committed->compiled, static_cast<uint32_t>(handle));
}

// A handle's values as floats: the first n of four, the rest 0, filling one element.
void WriteFour(int32_t handle, int32_t count, const double* values4, bool integers) {
    const gpu::ProgramUniform* u = CommittedUniform(handle);
    if (u == nullptr) return;
    // Values in one element: 4 for a vec4, 16 for a 4 x 4 matrix.
    const size_t size = size_t(u->columns) * u->rows;
    std::vector<float> floats(size, 0.0f);
    std::vector<int32_t> ints(size, 0);
    // The smallest of element size, four and count: a vec2 given 4 values takes 2, a vec4 given 3
    // takes 3 and keeps 0 in the last. A negative count becomes 0, which writes an element of
    // zeros.
    const size_t n = std::min<size_t>({size, 4, count > 0 ? size_t(count) : 0});
    for (size_t i = 0; i < n; ++i) {
        // The cast cuts towards zero, so 2.9 is sent as 2 to an integer uniform.
        ints[i] = static_cast<int32_t>(values4[i]);
        floats[i] = static_cast<float>(values4[i]);
    }
    if (integers) g_Display.device->SetUniformInts(g_Committed->compiled, uint32_t(handle), ints.data(), 1);
    else g_Display.device->SetUniformFloats(g_Committed->compiled, uint32_t(handle), floats.data(), 1);
}

// Values spread over elements of the uniform: ceil(n / element size)
// elements, the last one padded with zeros.
template <typename T>
void WriteArray(int32_t handle, int32_t count, const T* values) {
    const gpu::ProgramUniform* u = CommittedUniform(handle);
    if (u == nullptr || count <= 0 || values == nullptr) return;
    const size_t size = size_t(u->columns) * u->rows;
    // Rounded up: 32 floats into a vec4 array make (32 + 3) / 4 = 8 elements; 5 floats into a vec3
    // array make 2, the sixth value being padding.
    const size_t elements = (size_t(count) + size - 1) / size;
    std::vector<T> packed(elements * size, T{});
    std::copy(values, values + count, packed.begin());
    if constexpr (std::is_same_v<T, float>)
        g_Display.device->SetUniformFloats(g_Committed->compiled, uint32_t(handle), packed.data(), uint32_t(elements));
    else
        g_Display.device->SetUniformInts(g_Committed->compiled, uint32_t(handle), packed.data(), uint32_t(elements));
}

// The handles come from s but the writers use g_Committed, so s must be the committed shader. A
// uniform the shader does not declare has handle -1 and its write does nothing.
void SendLights(CShader* s) {
    float ambient[4], direction[32], colour[32], posRange[32];
    LightState_ShaderValues(ambient, direction, colour, posRange);
    Shader_SetUniformFloatArray(s->standard[kShaderAmbientColour], 4, ambient);
    Shader_SetUniformFloatArray(s->standard[kShaderLightsDirection], 32, direction);
    Shader_SetUniformFloatArray(s->standard[kShaderLightsColour], 32, colour);
    Shader_SetUniformFloatArray(s->standard[kShaderLightsPosRange], 32, posRange);
    const double lighting[4] = {g_LightState.lighting ? 1.0 : 0.0};
    Shader_SetUniformBool(s->standard[kShaderLightingEnabled], 1, lighting);
}

void SendStandardUniforms(CShader* s) {
    Shader_SendMatrices();
    SendLights(s);
}

// Reports a shader that cannot be used, naming it and its failing stage.
void ReportFailed(const CShader* s) {
    // The error globals describe the shader only while the report runs; the former values are kept
    // here and put back afterwards.
    const int32_t eventType = g_EventType;
    const char* name = g_ErrorShaderName;
    const bool fragment = g_ErrorShaderIsFragment;
    g_EventType = -1;
    g_ErrorShaderName = s->name.c_str();
    g_ErrorShaderIsFragment = s->failingStage == 1;
    Error_Report(s->errorText.c_str(), true);
    g_EventType = eventType;
    g_ErrorShaderName = name;
    g_ErrorShaderIsFragment = fragment;
}

// Makes the shader current on the device (nullptr: the fixed-function drawing).
bool SetCurrent(CShader* s) {
    gpu::Device* d = g_Display.device;
    if (s == nullptr) {
        if (d) d->SetProgram(nullptr);
        return true;
    }
    // A program may be absent because there was no device at load or because the device was
    // released since. A shader already marked failed is not tried again.
    if (s->compiled == nullptr && !s->failed) Shader_Compile(s);
    if (s->failed || s->compiled == nullptr) {
        ReportFailed(s);
        return false;
    }
    if (d) d->SetProgram(s->compiled);
    return true;
}

}  // namespace

// Answers true even for a bad table or record: damage costs the shaders concerned, not the load.
// The chunk is a count followed by that many record offsets.
bool Shader_Load(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    Shader_Clear();
    SContainerView view{context.base, context.size};
    uint64_t at = 0;
    if (!view.ChunkOffset(body, size, &at)) return true;
    const uint64_t end = at + size;
    const uint32_t count = view.U32(at);
    // Checked before the loop so that a corrupt count cannot run past the chunk: 20 bytes leave
    // room for (20 - 4) / 4 = 4 offsets.
    if (count > (size - 4) / 4) {
        Error_Report("SHDR chunk: the shader count does not fit in the chunk", false);
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Offsets count from the start of the container, not of the chunk, hence the comparison
        // with at and end.
        const uint32_t offset = view.U32(at + 4 + 4ull * i);
        if (offset == 0) continue;
        if (offset < at || offset >= end) {
            dbg_csol->Output("SHDR chunk: shader %u lies outside the chunk\n", i);
            continue;
        }
        // The view is made anew for each record, so its bad flag speaks for this record alone.
        auto s = std::make_unique<CShader>();
        // Records lie in the chunk; their strings anywhere in the container.
        SContainerView r{context.base, context.size};
        const char* name = r.Text(r.U32(offset));
        s->name = name ? name : "";
        // Bit 31 is not part of the type: it tells that a version word follows the attribute list.
        const uint32_t typeWord = r.U32(offset + 4);
        s->type = typeWord & 0x7FFFFFFFu;
        // Eight source words from byte 8 end at byte 40, where the attribute count stands; the
        // attribute names start at 44.
        for (int k = 0; k < kShaderSourceSlots; ++k) {
            const char* text = r.Text(r.U32(offset + 8 + 4ull * k));
            if (text != nullptr) s->sources[k] = std::string(text);
        }
        const uint32_t attributes = r.U32(offset + 40);
        // The count is bounded by the words left in the chunk before it drives the loop. With two
        // attributes the version lies at 44 + 8 = 52.
        if (!r.bad && attributes <= (end - offset) / 4) {
            for (uint32_t a = 0; a < attributes; ++a) {
                const char* attribute = r.Text(r.U32(offset + 44 + 4ull * a));
                s->attributes.push_back(attribute ? attribute : "");
            }
            if (typeWord & 0x80000000u) s->version = r.U32(offset + 44 + 4ull * attributes);
        }
        // A damaged record still enters the table, marked as failed, so it keeps its index and
        // committing it reports the error.
        if (r.bad) {
            dbg_csol->Output("SHDR chunk: shader %u is damaged\n", i);
            s->failed = true;
            s->errorText = "Invalid shader";
        }
        // The index is the place in the table, not i: if entry 1 is skipped, entry 2 gets index 1.
        s->index = static_cast<int32_t>(g_Shaders.size());
        g_Shaders.push_back(std::move(s));
        CShader* shader = g_Shaders.back().get();
        // Without a device yet the shader is compiled when first made current.
        if (!shader->failed && (!Shader_HasSources(shader) || (g_Display.device && !Shader_Compile(shader))) &&
            shader->errorText.empty()) {
            // Reached when the GLSL pair is missing or the compile failed without a log; a failure
            // that has its own text keeps it.
            dbg_csol->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                             shader->name.c_str());
            shader->failed = true;
            shader->errorText = "Invalid shader";
        }
    }
    return true;
}

int32_t Shader_Count() { return static_cast<int32_t>(g_Shaders.size()); }

CShader* Shader_Get(int32_t index) {
    if (index < 0 || index >= Shader_Count()) return nullptr;
    return g_Shaders[static_cast<size_t>(index)].get();
}

bool Shader_Exists(int32_t index) { return Shader_Get(index) != nullptr; }

// Exact, case-sensitive match; with duplicate names the first in the table wins, and -1 means
// none.
int32_t Shader_FindByName(const char* name) {
    if (name == nullptr) return -1;
    for (const auto& s : g_Shaders)
        if (s && s->name == name) return s->index;
    return -1;
}

void Shader_Clear() {
    if (g_Committed != nullptr || g_Requested != nullptr) {
        // Vertices still waiting in the batch belong to the shader in use, so they are drawn
        // before its program is taken off the device and released.
        GraphicsFlush();
        if (g_Display.device) g_Display.device->SetProgram(nullptr);
    }
    g_Requested = g_Committed = nullptr;
    g_Dirty = false;
    g_VertexBatch.baseTextureStage = 0;
    for (auto& s : g_Shaders)
        if (s->compiled && g_Display.device) g_Display.device->ReleaseProgram(s->compiled);
    g_Shaders.clear();
}

bool Shader_HasSources(const CShader* s) {
    const auto& vertex = s->sources[kShaderGlslVertex];
    const auto& fragment = s->sources[kShaderGlslFragment];
    return vertex && fragment && !vertex->empty() && !fragment->empty();
}

bool Shader_Compile(CShader* s) {
    if (s == nullptr || !Shader_HasSources(s)) return false;
    const auto& vertex = s->sources[kShaderGlslVertex];
    const auto& fragment = s->sources[kShaderGlslFragment];
    gpu::Device* d = g_Display.device;
    if (d == nullptr) return false;
    std::vector<const char*> names;
    // These pointers borrow the strings in s->attributes, which must not change until
    // CreateProgram returns.
    for (const std::string& a : s->attributes) names.push_back(a.c_str());
    std::string log;
    int stage = 0;
    gpu::Program* p = d->CreateProgram(vertex->c_str(), fragment->c_str(), names.data(), uint32_t(names.size()), &log,
                                       &stage);
    if (p == nullptr) {
        s->failed = true;
        s->errorText = log;
        s->failingStage = static_cast<uint8_t>(stage == 0 ? 0 : 1);
        if (s->failingStage == 0)
            dbg_csol->Output("Error in vertex shader \"%s\":\n\n %s\n", s->name.c_str(), log.c_str());
        else
            dbg_csol->Output("Error in fragment shader \"%s\"\n\n %s\n", s->name.c_str(), log.c_str());
        return false;
    }
    s->failed = false;
    s->errorText.clear();
    // Must be set before the lookups below, which answer -1 for a shader without a program.
    s->compiled = p;
    // This entry holds a texture stage, not a uniform handle, so it is looked up apart and the
    // loop starts at 1.
    s->standard[kShaderBaseTexture] = Shader_GetSamplerIndex(s, kStandardNames[kShaderBaseTexture]);
    for (int k = 1; k < kShaderStandardCount; ++k) s->standard[k] = Shader_GetUniform(s, kStandardNames[k]);
    return true;
}

void Shader_Request(CShader* s) {
    if (s == g_Requested) return;
    g_Requested = s;
    // Going back to the committed shader cancels a waiting change: with A committed, asking for B
    // and then A leaves nothing to commit.
    g_Dirty = s != g_Committed;
}

bool Shader_IsDirty() { return g_Dirty; }
CShader* Shader_Committed() { return g_Committed; }

void Shader_Commit() {
    // What is queued was meant for the former shader and has to be drawn before the program
    // changes.
    GraphicsFlush();
    g_Dirty = false;
    CShader* s = g_Requested;
    if (!SetCurrent(s)) {
        // The failed shader is not drawn with: drawing goes on without one.
        g_Requested = g_Committed = nullptr;
        if (g_Display.device) g_Display.device->SetProgram(nullptr);
        g_VertexBatch.baseTextureStage = 0;
        return;
    }
    // Set before the uniforms are sent, because the writers find their program through
    // g_Committed.
    g_Committed = s;
    if (s == nullptr) {
        g_VertexBatch.baseTextureStage = 0;
        return;
    }
    SendStandardUniforms(s);
    g_VertexBatch.baseTextureStage = s->standard[kShaderBaseTexture];
}

// Does not flush: a caller that changes a matrix while vertices are queued has to flush them
// first.
void Shader_SendMatrices() {
    if (g_Committed == nullptr) return;
    const TransformState& t = g_Transform;
    // Five matrices of 16 floats, packed in the order that the header gives for kShaderMatrices.
    float five[80];
    std::memcpy(five, t.matrices[kMatrixView], sizeof t.matrices[0]);
    std::memcpy(five + 16, t.matrices[kMatrixProjection], sizeof t.matrices[0]);
    std::memcpy(five + 32, t.matrices[kMatrixWorld], sizeof t.matrices[0]);
    std::memcpy(five + 48, t.worldView, sizeof t.worldView);
    std::memcpy(five + 64, t.worldViewProjection, sizeof t.worldViewProjection);
    Shader_SetUniformMatrix(g_Committed->standard[kShaderMatrices], 5, five);
}

namespace {

int32_t FindUniform(CShader* s, const char* name, bool sampler) {
    if (s == nullptr || name == nullptr || s->compiled == nullptr || g_Display.device == nullptr) return -1;
    gpu::Device* d = g_Display.device;
    const uint32_t count = d->GetUniformCount(s->compiled);
    const std::string prefixed = std::string("_") + name;
    // The whole list is searched for the prefixed name before the plain one is tried:
    // "_ks_Matrices" wins over "ks_Matrices" wherever they stand.
    for (const std::string& wanted : {prefixed, std::string(name)}) {
        for (uint32_t i = 0; i < count; ++i) {
            const gpu::ProgramUniform* u = d->GetUniform(s->compiled, i);
            if (u->name != wanted) continue;
            if (!sampler) return static_cast<int32_t>(i);
            // For samplers the result is the texture unit rather than the index. A match of
            // another kind ends the search with -1, even if the plain name would have been a
            // sampler.
            return u->kind == gpu::UNIFORM_SAMPLER ? u->samplerUnit : -1;
        }
    }
    return -1;
}

}  // namespace

int32_t Shader_GetUniform(CShader* s, const char* name) { return FindUniform(s, name, false); }
int32_t Shader_GetSamplerIndex(CShader* s, const char* name) { return FindUniform(s, name, true); }

// Booleans travel as integers, so a value such as 0.5 is cut to 0 and reads as false.
void Shader_SetUniformBool(int32_t handle, int32_t count, const double* values4) {
    WriteFour(handle, count, values4, true);
}
void Shader_SetUniformInt(int32_t handle, int32_t count, const double* values4) {
    WriteFour(handle, count, values4, true);
}
void Shader_SetUniformFloat(int32_t handle, int32_t count, const double* values4) {
    WriteFour(handle, count, values4, false);
}
void Shader_SetUniformIntArray(int32_t handle, int32_t count, const int32_t* values) {
    WriteArray(handle, count, values);
}
void Shader_SetUniformFloatArray(int32_t handle, int32_t count, const float* values) {
    WriteArray(handle, count, values);
}

// The values are passed on without a copy or padding, so the caller must supply 16 floats for each
// matrix.
void Shader_SetUniformMatrix(int32_t handle, int32_t matrices, const float* values) {
    const gpu::ProgramUniform* u = CommittedUniform(handle);
    if (u == nullptr || matrices <= 0) return;
    // Whole elements of 16 values each as they come; a vec4 array takes a matrix as four rows.
    const uint32_t size = u->columns * u->rows;
    // Five matrices are 80 floats: 5 elements of a mat4 array, or 20 of a vec4 array. The division
    // rounds down, so no element reads beyond the values.
    const uint32_t elements = uint32_t(matrices) * 16u / size;
    if (elements == 0) return;
    g_Display.device->SetUniformFloats(g_Committed->compiled, uint32_t(handle), values, elements);
}

// Unlike Shader_Clear this keeps the records and does not flush. The old handles in standard stay
// until the next compile looks them up again.
void Shader_ReleaseAllDevice() {
    for (auto& s : g_Shaders) {
        if (s->compiled && g_Display.device) g_Display.device->ReleaseProgram(s->compiled);
        s->compiled = nullptr;
    }
    // A waiting request is dropped too, so a shader has to be requested again before it is used.
    g_Requested = g_Committed = nullptr;
    g_Dirty = false;
    g_VertexBatch.baseTextureStage = 0;
}

void Shader_SendLights() {
    if (g_Committed == nullptr || g_Committed->compiled == nullptr || g_Display.device == nullptr) return;
    // Vertices already queued were lit with the old values, so they are drawn before the uniforms
    // change.
    GraphicsFlush();
    SendLights(g_Committed);
}
