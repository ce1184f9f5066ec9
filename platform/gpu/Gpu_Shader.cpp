// Vertex declarations and the game's own GLSL programs: compiling and linking,
// the table of uniforms a program declares, and writing them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gpu/Gpu_Internal.h"

namespace gpu {
namespace {

// The game's vertex stage writes gl_Position as the classic device expects it;
// its main is renamed and called from one that moves the result the way the
// fixed-function program does (half a pixel, top row first, depth 0..w to -w..w).
const char* kVertexEpilogue = R"(
#undef main
uniform vec2 gpu_pixel;
void main() {
    gpu_user_main();
    vec4 clip = gl_Position;
    clip.x += gpu_pixel.x * clip.w;
    clip.y -= gpu_pixel.y * clip.w;
    clip.y = -clip.y;
    clip.z = 2.0 * clip.z - clip.w;
    gl_Position = clip;
}
)";

// The text with the renaming of main put after its #version line (which must stay first).
std::string WrapVertexText(const char* text) {
    std::string source = text;
    size_t start = source.find_first_not_of(" \t\r\n");
    size_t insertAt = 0;
    int lines = 0;
    if (start != std::string::npos && source.compare(start, 8, "#version") == 0) {
        size_t end = source.find('\n', start);
        insertAt = end == std::string::npos ? source.size() : end + 1;
        for (size_t i = 0; i < insertAt; ++i)
            if (source[i] == '\n') ++lines;
        if (end == std::string::npos) source += '\n', insertAt = source.size(), lines += 1;
    }
    std::string head = "#define main gpu_user_main\n#line " + std::to_string(lines + 1) + "\n";
    source.insert(insertAt, head);
    source += kVertexEpilogue;
    return source;
}

GLuint CompileStage(const GLFunctions& gl, GLenum kind, const std::string& text, std::string* log) {
    GLuint shader = gl.CreateShader(kind);
    const char* parts[1] = {text.c_str()};
    gl.ShaderSource(shader, 1, parts, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    GLint length = 0;
    gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> buffer(static_cast<size_t>(length > 1 ? length : 1) + 1, '\0');
    gl.GetShaderInfoLog(shader, static_cast<GLsizei>(buffer.size() - 1), nullptr, buffer.data());
    *log = buffer.data();
    if (log->empty()) *log = "the shader did not compile";
    gl.DeleteShader(shader);
    return 0;
}

}  // namespace

bool CompileStages(const GLFunctions& gl, const std::string& vertexText, const std::string& fragmentText, GLuint* vs,
                   GLuint* fs, std::string* log, int* failingStage) {
    *fs = 0;
    *vs = CompileStage(gl, GL_VERTEX_SHADER, vertexText, log);
    if (*vs == 0) {
        *failingStage = 0;
        return false;
    }
    *fs = CompileStage(gl, GL_FRAGMENT_SHADER, fragmentText, log);
    if (*fs != 0) return true;
    gl.DeleteShader(*vs);
    *vs = 0;
    *failingStage = 1;
    return false;
}

namespace {

// Compiles and links the game's stages; 0, with the log and the failing stage
// (0 vertex, 1 fragment or link), when either fails.
GLuint LinkGameProgram(const GLFunctions& gl, const std::string& vertexText, const char* fragmentText,
                       const char* const* attributeNames, uint32_t attributeCount, std::string* log,
                       int* failingStage) {
    GLuint vs = 0, fs = 0;
    if (!CompileStages(gl, vertexText, fragmentText, &vs, &fs, log, failingStage)) return 0;
    GLuint program = LinkStages(
        gl, vs, fs,
        [&](GLuint p) {
            for (uint32_t i = 0; i < attributeCount; ++i) {
                int32_t location = AttributeLocationOfName(attributeNames[i]);
                if (location >= 0) gl.BindAttribLocation(p, static_cast<GLuint>(location), attributeNames[i]);
            }
        },
        log);
    if (program == 0) {
        if (log->empty()) *log = "the program did not link";
        *failingStage = 1;
    }
    return program;
}

// Kind, columns and rows of an OpenGL uniform type; false for types not kept.
bool UniformShape(GLenum type, ProgramUniform* u) {
    auto set = [u](uint32_t kind, uint32_t columns, uint32_t rows) {
        u->kind = kind;
        u->columns = columns;
        u->rows = rows;
        return true;
    };
    switch (type) {
        case GL_FLOAT: return set(UNIFORM_FLOAT, 1, 1);
        case GL_FLOAT_VEC2: return set(UNIFORM_FLOAT, 2, 1);
        case GL_FLOAT_VEC3: return set(UNIFORM_FLOAT, 3, 1);
        case GL_FLOAT_VEC4: return set(UNIFORM_FLOAT, 4, 1);
        case GL_INT: return set(UNIFORM_INT, 1, 1);
        case GL_INT_VEC2: return set(UNIFORM_INT, 2, 1);
        case GL_INT_VEC3: return set(UNIFORM_INT, 3, 1);
        case GL_INT_VEC4: return set(UNIFORM_INT, 4, 1);
        case GL_BOOL: return set(UNIFORM_BOOL, 1, 1);
        case GL_BOOL_VEC2: return set(UNIFORM_BOOL, 2, 1);
        case GL_BOOL_VEC3: return set(UNIFORM_BOOL, 3, 1);
        case GL_BOOL_VEC4: return set(UNIFORM_BOOL, 4, 1);
        case GL_FLOAT_MAT2: return set(UNIFORM_FLOAT, 2, 2);
        case GL_FLOAT_MAT3: return set(UNIFORM_FLOAT, 3, 3);
        case GL_FLOAT_MAT4: return set(UNIFORM_FLOAT, 4, 4);
        case GL_SAMPLER_1D:
        case GL_SAMPLER_2D:
        case GL_SAMPLER_3D:
        case GL_SAMPLER_CUBE:
        case GL_SAMPLER_2D_SHADOW:
        case GL_SAMPLER_2D_ARRAY: return set(UNIFORM_SAMPLER, 1, 1);
        default: return false;
    }
}

void UseProgramName(DeviceState* s, GLuint name) { s->gl.UseProgram(name); }

// Gives the device's own program back to OpenGL after work on another.
void RestoreProgram(DeviceState* s) {
    if (s->currentProgram == kProgramUser && s->program != nullptr) UseProgramName(s, s->program->name);
    else if (s->currentProgram >= 0) UseProgramName(s, s->programs[s->currentProgram].program);
    else UseProgramName(s, 0);
}

bool IsCurrent(const DeviceState* s, const Program* p) { return s->currentProgram == kProgramUser && s->program == p; }

// Whether a fragment stage names what runs the other way in a framebuffer whose
// rows run bottom first (the clip origin turns positions and facing, not these):
// the pixel's position, the slope along y, a point's own coordinates. A name in
// a comment counts too: it only costs the back buffer its place in the window.
bool ReadsWindowOrientation(const char* text) {
    for (const char* name : {"gl_FragCoord", "dFdy", "gl_PointCoord"})
        if (std::strstr(text, name) != nullptr) return true;
    return false;
}

}  // namespace

int32_t AttributeLocation(uint32_t usage, uint32_t index) {
    switch (usage) {
        case DECLUSAGE_POSITION:
        case DECLUSAGE_POSITIONT: return index == 0 ? 0 : -1;
        case DECLUSAGE_NORMAL: return index == 0 ? 1 : -1;
        case DECLUSAGE_COLOR: return index == 0 ? 2 : index == 1 ? 11 : -1;
        case DECLUSAGE_TEXCOORD: return index < 8 ? static_cast<int32_t>(3 + index) : -1;
        case DECLUSAGE_BLENDWEIGHT: return index == 0 ? 12 : -1;
        case DECLUSAGE_BLENDINDICES: return index == 0 ? 13 : -1;
        case DECLUSAGE_TANGENT: return index == 0 ? 14 : -1;
        case DECLUSAGE_BINORMAL: return index == 0 ? 15 : -1;
        default: return -1;
    }
}

int32_t AttributeLocationOfName(const char* name) {
    struct Kind {
        const char* prefix;
        uint32_t usage;
    };
    static const Kind kKinds[] = {
        {"in_Position", DECLUSAGE_POSITION}, {"in_Normal", DECLUSAGE_NORMAL},
        {"in_Colour", DECLUSAGE_COLOR},      {"in_Color", DECLUSAGE_COLOR},
        {"in_TextureCoord", DECLUSAGE_TEXCOORD}, {"in_BlendWeight", DECLUSAGE_BLENDWEIGHT},
        {"in_BlendIndices", DECLUSAGE_BLENDINDICES}, {"in_Tangent", DECLUSAGE_TANGENT},
        {"in_Binormal", DECLUSAGE_BINORMAL},
    };
    if (name == nullptr) return -1;
    for (const Kind& k : kKinds) {
        size_t n = std::strlen(k.prefix);
        if (std::strncmp(name, k.prefix, n) != 0) continue;
        const char* rest = name + n;
        if (*rest == '\0') return AttributeLocation(k.usage, 0);
        if (rest[0] >= '0' && rest[0] <= '9' && rest[1] == '\0') return AttributeLocation(k.usage, uint32_t(rest[0] - '0'));
    }
    return -1;
}

VertexDeclaration* Device::CreateVertexDeclaration(const VertexElement* elements, uint32_t count) {
    if (count > kMaxVertexElements || (count != 0 && elements == nullptr)) return nullptr;
    auto* d = new VertexDeclaration();
    d->elements.assign(elements, elements + count);
    return d;
}

void Device::ReleaseVertexDeclaration(VertexDeclaration* d) {
    if (d == nullptr) return;
    if (state->declaration == d) state->declaration = nullptr;
    if (state->layoutDeclaration == d) {
        state->layoutDeclaration = nullptr;
        state->layoutValid = false;
    }
    delete d;
}

uint32_t Device::SetVertexDeclaration(VertexDeclaration* d) {
    state->declaration = d;
    return OK;
}

Program* Device::CreateProgram(const char* vertexText, const char* fragmentText, const char* const* attributeNames,
                               uint32_t attributeCount, std::string* log, int* failingStage) {
    DeviceState* s = state;
    const GLFunctions& gl = s->gl;
    std::string ignoredLog;
    int ignoredStage = 0;
    if (log == nullptr) log = &ignoredLog;
    if (failingStage == nullptr) failingStage = &ignoredStage;
    log->clear();
    *failingStage = 0;
    if (vertexText == nullptr || fragmentText == nullptr) {
        *log = "no source text";
        *failingStage = vertexText == nullptr ? 0 : 1;
        return nullptr;
    }
    const std::string wrappedVertexText = WrapVertexText(vertexText);
    // The bindings are part of the linked program, so of its key: each name with its location.
    std::string bindings;
    for (uint32_t i = 0; i < attributeCount; ++i) {
        int32_t location = AttributeLocationOfName(attributeNames[i]);
        if (location >= 0) bindings += std::to_string(location) + "=" + attributeNames[i] + ";";
    }
    const ProgramCacheKey key = ProgramCacheKeyOf(gl, {"game", wrappedVertexText, fragmentText, bindings});
    GLuint program = LoadCachedProgram(gl, key);
    if (program == 0) {
        program = LinkGameProgram(gl, wrappedVertexText, fragmentText, attributeNames, attributeCount, log, failingStage);
        if (program == 0) return nullptr;
        StoreCachedProgram(gl, key, program);
    }

    auto* p = new Program();
    p->name = program;
    p->pixel = gl.GetUniformLocation(program, "gpu_pixel");
    p->readsWindowOrientation = ReadsWindowOrientation(fragmentText);
    GLint count = 0;
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[1024] = {};
        GLint size = 0;
        GLenum type = 0;
        gl.GetActiveUniform(program, static_cast<GLuint>(i), sizeof name - 1, nullptr, &size, &type, name);
        ProgramUniform u;
        if (std::strncmp(name, "gl_", 3) == 0 || std::strcmp(name, "gpu_pixel") == 0 || !UniformShape(type, &u))
            continue;
        u.name = name;
        if (u.name.size() > 3 && u.name.compare(u.name.size() - 3, 3, "[0]") == 0) u.name.resize(u.name.size() - 3);
        u.location = gl.GetUniformLocation(program, name);
        u.elements = size > 0 ? static_cast<uint32_t>(size) : 1;
        p->uniforms.push_back(u);
    }
    // Texture stages of the samplers: the base texture first.
    gl.UseProgram(program);
    int32_t next = 1;
    for (ProgramUniform& u : p->uniforms)
        if (u.kind == UNIFORM_SAMPLER && u.name == "ks_BaseTexture") u.samplerUnit = 0;
    for (ProgramUniform& u : p->uniforms) {
        if (u.kind != UNIFORM_SAMPLER) continue;
        if (u.samplerUnit < 0) u.samplerUnit = next < kSamplerStages ? next++ : kSamplerStages - 1;
        gl.Uniform1i(u.location, u.samplerUnit);
    }
    RestoreProgram(s);
    s->coldPrograms.push_back(p);
    return p;
}

void Device::ReleaseProgram(Program* p) {
    DeviceState* s = state;
    if (p == nullptr) return;
    ForgetColdProgram(s, p);
    if (s->program == p) {
        s->program = nullptr;
        if (s->currentProgram == kProgramUser) s->currentProgram = -1;
        s->gl.UseProgram(0);
    }
    s->gl.DeleteProgram(p->name);
    delete p;
}

uint32_t Device::SetProgram(Program* p) {
    DeviceState* s = state;
    if (s->program == p) return OK;
    s->program = p;
    // The next draw makes it current (or goes back to the fixed-function variants).
    if (s->currentProgram == kProgramUser) s->currentProgram = -1;
    s->transformsDirty = true;
    s->uniformsDirty = true;
    s->programPixelDirty = true;
    return OK;
}

uint32_t Device::GetUniformCount(const Program* p) const {
    return p != nullptr ? static_cast<uint32_t>(p->uniforms.size()) : 0;
}

const ProgramUniform* Device::GetUniform(const Program* p, uint32_t index) const {
    return p != nullptr && index < p->uniforms.size() ? &p->uniforms[index] : nullptr;
}

uint32_t Device::SetUniformFloats(Program* p, uint32_t index, const float* values, uint32_t elements) {
    DeviceState* s = state;
    const ProgramUniform* u = GetUniform(p, index);
    if (u == nullptr || values == nullptr || elements == 0 || u->location < 0) return ERR_INVALIDCALL;
    if (u->kind != UNIFORM_FLOAT) {
        std::vector<int32_t> ints(static_cast<size_t>(elements) * u->columns * u->rows);
        for (size_t i = 0; i < ints.size(); ++i) ints[i] = static_cast<int32_t>(values[i]);
        return SetUniformInts(p, index, ints.data(), elements);
    }
    const GLFunctions& gl = s->gl;
    GLsizei n = static_cast<GLsizei>(elements < u->elements ? elements : u->elements);
    bool current = IsCurrent(s, p);
    if (!current) gl.UseProgram(p->name);
    if (u->rows == 1) {
        switch (u->columns) {
            case 1: gl.Uniform1fv(u->location, n, values); break;
            case 2: gl.Uniform2fv(u->location, n, values); break;
            case 3: gl.Uniform3fv(u->location, n, values); break;
            default: gl.Uniform4fv(u->location, n, values); break;
        }
    } else if (u->rows == 2) {
        gl.UniformMatrix2fv(u->location, n, GL_FALSE, values);
    } else if (u->rows == 3) {
        gl.UniformMatrix3fv(u->location, n, GL_FALSE, values);
    } else {
        // Row-vector matrices read column by column are the transposes that
        // GLSL's M * v needs.
        gl.UniformMatrix4fv(u->location, n, GL_FALSE, values);
    }
    if (!current) RestoreProgram(s);
    return OK;
}

uint32_t Device::SetUniformInts(Program* p, uint32_t index, const int32_t* values, uint32_t elements) {
    DeviceState* s = state;
    const ProgramUniform* u = GetUniform(p, index);
    if (u == nullptr || values == nullptr || elements == 0 || u->location < 0) return ERR_INVALIDCALL;
    if (u->kind == UNIFORM_FLOAT) {
        std::vector<float> floats(static_cast<size_t>(elements) * u->columns * u->rows);
        for (size_t i = 0; i < floats.size(); ++i) floats[i] = static_cast<float>(values[i]);
        return SetUniformFloats(p, index, floats.data(), elements);
    }
    const GLFunctions& gl = s->gl;
    GLsizei n = static_cast<GLsizei>(elements < u->elements ? elements : u->elements);
    bool current = IsCurrent(s, p);
    if (!current) gl.UseProgram(p->name);
    switch (u->columns) {
        case 1: gl.Uniform1iv(u->location, n, values); break;
        case 2: gl.Uniform2iv(u->location, n, values); break;
        case 3: gl.Uniform3iv(u->location, n, values); break;
        default: gl.Uniform4iv(u->location, n, values); break;
    }
    if (!current) RestoreProgram(s);
    return OK;
}

void ForgetColdProgram(DeviceState* s, Program* p) {
    auto& cold = s->coldPrograms;
    cold.erase(std::remove(cold.begin(), cold.end(), p), cold.end());
}

void Device::WarmProgram(Program* p) {
    DeviceState* s = state;
    if (p != nullptr) ForgetColdProgram(s, p);
    // The driver's code depends on the target's format and on whether the
    // sampled texture's sides are powers of two: a target as every target, and
    // a texture with sides that are not, as a surface's (what a program of the
    // game's is most often drawn with: a surface through an effect).
    if (s->warmTarget == nullptr) s->warmTarget = CreateTexture(16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8);
    if (s->warmTexture == nullptr) s->warmTexture = CreateTexture(15, 9, 1, 0, FMT_A8R8G8B8);
    if (s->warmTarget == nullptr || s->warmTexture == nullptr) return;
    // What the draw changes, to be put back after it.
    Texture* const target = s->renderTarget;
    const Viewport viewport = s->viewport;
    Program* const program = s->program;
    Texture* const texture = s->textures[0];
    const uint32_t fvf = s->fvf;
    VertexDeclaration* const declaration = s->declaration;
    const Stats stats = s->stats;
    struct Saved {
        uint32_t state, value;
    };
    Saved render[] = {{RS_ALPHABLENDENABLE, 1},     {RS_SRCBLEND, BLEND_SRCALPHA}, {RS_DESTBLEND, BLEND_INVSRCALPHA},
                      {RS_COLORWRITEENABLE, 0xF},  {RS_ZENABLE, 0},               {RS_STENCILENABLE, 0},
                      {RS_CULLMODE, CULL_NONE},    {RS_FILLMODE, FILL_SOLID}};
    Saved sampler[] = {{SAMP_MAGFILTER, TEXF_POINT}, {SAMP_MINFILTER, TEXF_POINT}, {SAMP_ADDRESSU, TADDRESS_CLAMP},
                       {SAMP_ADDRESSV, TADDRESS_CLAMP}};
    // (Without a program of the game's, the fixed program's sprite draw: the
    // texture's colour times the vertex colour.)
    Saved stage[] = {{TSS_COLOROP, TOP_MODULATE},  {TSS_COLORARG1, TA_TEXTURE}, {TSS_COLORARG2, TA_DIFFUSE},
                     {TSS_ALPHAOP, TOP_MODULATE},  {TSS_ALPHAARG1, TA_TEXTURE}, {TSS_ALPHAARG2, TA_DIFFUSE}};
    auto swapRender = [&] {
        for (Saved& r : render) {
            const uint32_t was = s->renderStates[r.state];
            if (was != r.value) SetRenderState(r.state, r.value);
            r.value = was;
        }
        for (Saved& r : sampler) {
            const uint32_t was = s->samplerStates[0][r.state];
            if (was != r.value) SetSamplerState(0, r.state, r.value);
            r.value = was;
        }
        if (p != nullptr) return;
        for (Saved& r : stage) {
            const uint32_t was = s->stageStates[r.state];
            if (was != r.value) SetTextureStageState(0, r.state, r.value);
            r.value = was;
        }
    };
    SetRenderTarget(0, s->warmTarget);
    swapRender();
    SetProgram(p);
    SetTexture(0, s->warmTexture);
    SetFVF(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
    // Three vertices on one point: the driver makes the program's code for
    // these states and draws no pixel.
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    const Vertex v[3] = {{0, 0, 0, 0xFFFFFFFFu, 0, 0}, {0, 0, 0, 0xFFFFFFFFu, 0, 0}, {0, 0, 0, 0xFFFFFFFFu, 0, 0}};
    DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof(Vertex));
    // And unblended: what a program makes is often drawn into a surface of its own with blending
    // off, to be drawn from there later (swapRender puts the state back).
    SetRenderState(RS_ALPHABLENDENABLE, 0);
    DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof(Vertex));
    swapRender();
    SetFVF(fvf);
    SetVertexDeclaration(declaration);
    SetTexture(0, texture);
    SetProgram(program);
    SetRenderTarget(0, target);
    SetViewport(viewport);
    // No draw of the game's: the statistics stay as they were.
    s->stats = stats;
    ++s->stats.programsWarmed;
}

}  // namespace gpu
