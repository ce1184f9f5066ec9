// The device: back buffer, scenes, presentation, clears, states, transforms and drawing.
#include <algorithm>
#include <cstring>

#include "platform/gpu/Gpu_Internal.h"

namespace gpu {
namespace {

void Multiply(float* out, const float* a, const float* b) {
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                           a[i * 4 + 3] * b[3 * 4 + j];
    std::memcpy(out, r, sizeof r);
}

float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

GLenum PrimitiveMode(uint32_t kind) {
    switch (kind) {
        case PT_LINELIST: return GL_LINES;
        case PT_LINESTRIP: return GL_LINE_STRIP;
        case PT_TRIANGLELIST: return GL_TRIANGLES;
        case PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        case PT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
        default: return GL_POINTS;
    }
}

// Stage operation as the program's code: 0 texel, 1 vertex colour, 2 product.
int StageOp(uint32_t op, uint32_t arg1, uint32_t arg2) {
    auto source = [](uint32_t arg) { return (arg & 0xF) == TA_TEXTURE ? 0 : 1; };
    switch (op) {
        case 1: return 1;  // disabled: the vertex colour passes
        case TOP_SELECTARG1: return source(arg1);
        case 3: return source(arg2);  // select the second argument
        default: return 2;
    }
}

void SetDefaultStates(DeviceState* s) {
    std::memset(s->renderStates, 0, sizeof s->renderStates);
    uint32_t* rs = s->renderStates;
    rs[RS_ZENABLE] = s->params.enableAutoDepthStencil ? 1 : 0;
    rs[RS_FILLMODE] = FILL_SOLID;
    rs[RS_SHADEMODE] = SHADE_GOURAUD;
    rs[RS_ZWRITEENABLE] = 1;
    rs[RS_SRCBLEND] = BLEND_ONE;
    rs[RS_DESTBLEND] = BLEND_ZERO;
    rs[RS_CULLMODE] = CULL_CCW;
    rs[RS_ZFUNC] = 4;
    rs[RS_ALPHAFUNC] = CMP_ALWAYS;
    rs[RS_FOGEND] = 0x3F800000u;
    rs[RS_STENCILFAIL] = rs[RS_STENCILZFAIL] = rs[RS_STENCILPASS] = 1;
    rs[RS_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_STENCILMASK] = rs[RS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[RS_LIGHTING] = 1;
    rs[RS_COLORWRITEENABLE] = 0xF;
    for (auto& stage : s->samplerStates) {
        std::memset(stage, 0, sizeof stage);
        stage[SAMP_ADDRESSU] = stage[SAMP_ADDRESSV] = TADDRESS_WRAP;
        stage[SAMP_MAGFILTER] = stage[SAMP_MINFILTER] = TEXF_POINT;
    }
    std::memset(s->stageStates, 0, sizeof s->stageStates);
    s->stageStates[TSS_COLOROP] = TOP_MODULATE;
    s->stageStates[TSS_COLORARG1] = TA_TEXTURE;
    s->stageStates[TSS_COLORARG2] = TA_DIFFUSE;
    s->stageStates[TSS_ALPHAOP] = TOP_SELECTARG1;
    s->stageStates[TSS_ALPHAARG1] = TA_TEXTURE;
    s->stageStates[TSS_ALPHAARG2] = TA_DIFFUSE;
}

void ApplyRenderStateGL(DeviceState* s, uint32_t state) {
    const GLFunctions& gl = s->gl;
    const uint32_t* rs = s->renderStates;
    switch (state) {
        case RS_ZENABLE:
            if (rs[RS_ZENABLE] != 0) gl.Enable(GL_DEPTH_TEST);
            else gl.Disable(GL_DEPTH_TEST);
            break;
        case RS_FILLMODE:
            gl.PolygonMode(GL_FRONT_AND_BACK, rs[RS_FILLMODE] == FILL_POINT       ? GL_POINT
                                              : rs[RS_FILLMODE] == FILL_WIREFRAME ? GL_LINE
                                                                                  : GL_FILL);
            break;
        case RS_ZWRITEENABLE: gl.DepthMask(rs[RS_ZWRITEENABLE] != 0 ? GL_TRUE : GL_FALSE); break;
        case RS_SRCBLEND:
        case RS_DESTBLEND: gl.BlendFunc(BlendFactor(rs[RS_SRCBLEND]), BlendFactor(rs[RS_DESTBLEND])); break;
        case RS_CULLMODE:
            // Targets are stored top row first, so a triangle that turns clockwise
            // on screen turns counter-clockwise in OpenGL's window coordinates
            // (in the window's framebuffer too: its clip origin is turned to match).
            if (rs[RS_CULLMODE] == CULL_CW) {
                gl.Enable(GL_CULL_FACE);
                gl.FrontFace(GL_CW);
                gl.CullFace(GL_BACK);
            } else if (rs[RS_CULLMODE] == CULL_CCW) {
                gl.Enable(GL_CULL_FACE);
                gl.FrontFace(GL_CCW);
                gl.CullFace(GL_BACK);
            } else {
                gl.Disable(GL_CULL_FACE);
            }
            break;
        case RS_ZFUNC: gl.DepthFunc(CompareFunction(rs[RS_ZFUNC])); break;
        case RS_ALPHABLENDENABLE:
            if (rs[RS_ALPHABLENDENABLE] != 0) gl.Enable(GL_BLEND);
            else gl.Disable(GL_BLEND);
            break;
        case RS_STENCILENABLE:
            if (rs[RS_STENCILENABLE] != 0) gl.Enable(GL_STENCIL_TEST);
            else gl.Disable(GL_STENCIL_TEST);
            break;
        case RS_STENCILFAIL:
        case RS_STENCILZFAIL:
        case RS_STENCILPASS:
            gl.StencilOp(StencilOperation(rs[RS_STENCILFAIL]), StencilOperation(rs[RS_STENCILZFAIL]),
                         StencilOperation(rs[RS_STENCILPASS]));
            break;
        case RS_STENCILFUNC:
        case RS_STENCILREF:
        case RS_STENCILMASK:
            gl.StencilFunc(CompareFunction(rs[RS_STENCILFUNC]), static_cast<GLint>(rs[RS_STENCILREF]),
                           rs[RS_STENCILMASK]);
            break;
        case RS_STENCILWRITEMASK: gl.StencilMask(rs[RS_STENCILWRITEMASK]); break;
        case RS_COLORWRITEENABLE: {
            uint32_t m = rs[RS_COLORWRITEENABLE];
            gl.ColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
            break;
        }
        default:
            // The rest are read by the program (alpha test, fog, shading,
            // lighting); normals are always normalised.
            s->uniformsDirty = true;
            break;
    }
}

void ApplySamplerGL(DeviceState* s, uint32_t stage) {
    const GLFunctions& gl = s->gl;
    const uint32_t* st = s->samplerStates[stage];
    GLuint sampler = s->samplers[stage];
    auto address = [](uint32_t v) { return static_cast<GLint>(v == TADDRESS_WRAP ? GL_REPEAT : GL_CLAMP_TO_EDGE); };
    auto filter = [](uint32_t v) { return static_cast<GLint>(v == TEXF_POINT || v == 0 ? GL_NEAREST : GL_LINEAR); };
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, address(st[SAMP_ADDRESSU]));
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, address(st[SAMP_ADDRESSV]));
    gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter(st[SAMP_MAGFILTER]));
    gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter(st[SAMP_MINFILTER]));
}

uint32_t TargetWidth(const DeviceState* s) { return s->renderTarget ? s->renderTarget->width : s->backWidth; }
uint32_t TargetHeight(const DeviceState* s) { return s->renderTarget ? s->renderTarget->height : s->backHeight; }

DepthStencilContents& TargetDepthStencil(DeviceState* s) {
    return s->renderTarget ? s->renderTarget->depthStencilContents : s->backDepthStencil;
}

GLenum BackDepthFormat(const DeviceState* s) {
    return s->params.autoDepthStencilFormat == FMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
}

// Gives the bound target its depth-stencil buffer (see kUnmadeDepthStencil),
// cleared to the values the target is known to hold.
void MakeDepthStencil(DeviceState* s) {
    const GLFunctions& gl = s->gl;
    Texture* t = s->renderTarget;
    if (t != nullptr ? t->depthStencil != 0 : (s->backDepth != 0 || !s->params.enableAutoDepthStencil)) return;
    // The window's framebuffer has no depth-stencil buffer of the back buffer's:
    // the back buffer that needs one gets its own framebuffer (bound in its
    // place) with it, as a target does.
    if (t == nullptr) LeaveWindow(s);
    GLuint& name = t != nullptr ? t->depthStencil : s->backDepth;
    const GLenum format = t != nullptr ? GL_DEPTH24_STENCIL8 : BackDepthFormat(s);
    const auto w = static_cast<GLsizei>(TargetWidth(s)), h = static_cast<GLsizei>(TargetHeight(s));
    // The guard leaves first: a depth-only buffer beside a stencil guard would
    // leave draws testing stencil on the guard.
    if (t != nullptr ? t->rasterGuard != 0 : s->backRasterGuard != 0)
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GuardAttachment(s), GL_RENDERBUFFER, 0);
    gl.GenRenderbuffers(1, &name);
    gl.BindRenderbuffer(GL_RENDERBUFFER, name);
    if (t == nullptr && s->samples != 0)
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(s->samples), format, w, h);
    else gl.RenderbufferStorage(GL_RENDERBUFFER, format, w, h);
    const bool stencil = format == GL_DEPTH24_STENCIL8;
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                               GL_RENDERBUFFER, name);
    // The real buffer takes the guard's place (see AttachRasterGuard).
    ReleaseRasterGuard(s, t != nullptr ? &t->rasterGuard : &s->backRasterGuard);
    ++s->stats.depthStencilBuffers;
    const DepthStencilContents& c = TargetDepthStencil(s);
    gl.DepthMask(GL_TRUE);
    gl.StencilMask(0xFFFFFFFFu);
    gl.ClearDepth(c.depth);
    gl.ClearStencil(static_cast<GLint>(c.stencil));
    gl.Clear(GL_DEPTH_BUFFER_BIT | (stencil ? GL_STENCIL_BUFFER_BIT : 0));
    ApplyRenderStateGL(s, RS_ZWRITEENABLE);
    ApplyRenderStateGL(s, RS_STENCILWRITEMASK);
}

bool HasDepthStencil(const DeviceState* s) {
    return s->renderTarget != nullptr ? s->renderTarget->depthStencil != 0 : s->backDepth != 0;
}

// A draw that tests depth or stencil needs the buffer and may write it.
void NoteDepthStencilDraw(DeviceState* s) {
    const uint32_t* rs = s->renderStates;
    if (rs[RS_ZENABLE] == 0 && rs[RS_STENCILENABLE] == 0) return;
    // The window's own depth buffer is not the back buffer's: no draw tests it.
    if (DrawingToWindow(s)) LeaveWindow(s);
    MakeDepthStencil(s);
    DepthStencilContents& c = TargetDepthStencil(s);
    if (rs[RS_ZENABLE] != 0 && rs[RS_ZWRITEENABLE] != 0) c.depthKnown = false;
    if (rs[RS_STENCILENABLE] != 0) c.stencilKnown = false;
}

void ApplyViewportGL(DeviceState* s) {
    const Viewport& v = s->viewport;
    const GLint y = DrawingToWindow(s) ? WindowRow(s, v.y, v.height) : static_cast<GLint>(v.y);
    s->gl.Viewport(static_cast<GLint>(v.x), y, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
    s->gl.DepthRange(v.minZ, v.maxZ);
    s->uniformsDirty = true;
    s->programPixelDirty = true;
}

void ResetViewportToTarget(DeviceState* s) {
    s->viewport = Viewport{0, 0, TargetWidth(s), TargetHeight(s), 0.0f, 1.0f};
    ApplyViewportGL(s);
}

// Builds a variant the first time it is asked for; false when it cannot be built.
bool BuiltVariant(DeviceState* s, int key) {
    FixedProgram& p = s->programs[key];
    if (p.program == 0 && !p.failed) {
        std::string error;
        if (!BuildFixedProgram(s->gl, key, &p, &error)) p.failed = true;
    }
    return p.program != 0;
}

// The program variant for the states in effect, built when first needed; the
// variant with every part serves if one cannot be built.
const FixedProgram& UseVariant(DeviceState* s, int key) {
    if (!BuiltVariant(s, key)) {
        key = kProgramEverything;
        BuiltVariant(s, key);
    }
    if (key != s->currentProgram) {
        s->gl.UseProgram(s->programs[key].program);
        s->currentProgram = key;
        s->transformsDirty = true;
    }
    return s->programs[key];
}

// The enabled lights, packed at the front of the arrays, and the ambient
// colour (the ambient state times the material's ambient, plus its emissive).
void SendLights(DeviceState* s, const FixedProgram& p) {
    const GLFunctions& gl = s->gl;
    float diffuse[kMaxLights * 4] = {}, position[kMaxLights * 4] = {}, direction[kMaxLights * 4] = {},
          attenuation[kMaxLights * 4] = {};
    int count = 0;
    const Material& m = s->material;
    for (int i = 0; i < kMaxLights; ++i) {
        if (!s->lightEnabled[i]) continue;
        const Light& l = s->lights[i];
        float* d = diffuse + count * 4;
        for (int c = 0; c < 4; ++c) d[c] = l.diffuse[c] * m.diffuse[c];
        float* pos = position + count * 4;
        pos[0] = l.position[0], pos[1] = l.position[1], pos[2] = l.position[2];
        pos[3] = l.type == LIGHT_DIRECTIONAL ? 0.0f : 1.0f;
        float* dir = direction + count * 4;
        dir[0] = l.direction[0], dir[1] = l.direction[1], dir[2] = l.direction[2];
        float* a = attenuation + count * 4;
        a[0] = l.attenuation0, a[1] = l.attenuation1, a[2] = l.attenuation2, a[3] = l.range;
        ++count;
    }
    gl.Uniform1i(p.lightCount, count);
    if (count > 0) {
        gl.Uniform4fv(p.lightDiffuse, count, diffuse);
        gl.Uniform4fv(p.lightPosition, count, position);
        gl.Uniform4fv(p.lightDirection, count, direction);
        gl.Uniform4fv(p.lightAttenuation, count, attenuation);
    }
    const uint32_t a = s->renderStates[RS_AMBIENT];
    const float ambient[3] = {static_cast<float>((a >> 16) & 0xFF) / 255.0f, static_cast<float>((a >> 8) & 0xFF) / 255.0f,
                              static_cast<float>(a & 0xFF) / 255.0f};
    gl.Uniform3f(p.ambient, ambient[0] * m.ambient[0] + m.emissive[0], ambient[1] * m.ambient[1] + m.emissive[1],
                 ambient[2] * m.ambient[2] + m.emissive[2]);
}

// Sends the program's inputs when states, transforms or the viewport changed.
void PrepareProgram(DeviceState* s) {
    const GLFunctions& gl = s->gl;
    if (s->program != nullptr) {
        // A program of the game's: it reads its own uniforms; only the pixel
        // adjustment of its vertex stage comes from here.
        // Its fragment stage would see the window's rows the other way up.
        if (s->program->readsWindowOrientation && DrawingToWindow(s)) LeaveWindow(s);
        if (s->currentProgram != kProgramUser) {
            if (!s->coldPrograms.empty()) ForgetColdProgram(s, s->program);
            gl.UseProgram(s->program->name);
            s->currentProgram = kProgramUser;
            s->programPixelDirty = true;
        }
        if (s->programPixelDirty) {
            float w = s->viewport.width ? static_cast<float>(s->viewport.width) : 1.0f;
            float h = s->viewport.height ? static_cast<float>(s->viewport.height) : 1.0f;
            gl.Uniform2f(s->program->pixel, 1.0f / w, 1.0f / h);
            s->programPixelDirty = false;
        }
        return;
    }
    if (s->uniformsDirty || s->currentProgram < 0) {
        const uint32_t* rs = s->renderStates;
        uint32_t alphaFunc = rs[RS_ALPHATESTENABLE] != 0 ? rs[RS_ALPHAFUNC] : CMP_ALWAYS;
        if (alphaFunc < 1 || alphaFunc > 8) alphaFunc = CMP_ALWAYS;
        // Table fog when a table mode is set, else fog per vertex.
        int fogMode = 0, fogSource = 0;
        if (rs[RS_FOGENABLE] != 0) {
            if (rs[RS_FOGTABLEMODE] != FOG_NONE) {
                fogMode = static_cast<int>(rs[RS_FOGTABLEMODE] > 3 ? 3 : rs[RS_FOGTABLEMODE]);
                fogSource = s->projectionAffine ? 0 : 1;
            } else if (rs[RS_FOGVERTEXMODE] != FOG_NONE) {
                fogMode = static_cast<int>(rs[RS_FOGVERTEXMODE] > 3 ? 3 : rs[RS_FOGVERTEXMODE]);
                fogSource = rs[RS_RANGEFOGENABLE] != 0 ? 3 : 2;
            }
        }
        const int colourOp = StageOp(s->stageStates[TSS_COLOROP], s->stageStates[TSS_COLORARG1],
                                     s->stageStates[TSS_COLORARG2]);
        const int alphaOp = StageOp(s->stageStates[TSS_ALPHAOP], s->stageStates[TSS_ALPHAARG1],
                                    s->stageStates[TSS_ALPHAARG2]);
        int key = (rs[RS_SHADEMODE] == SHADE_FLAT ? kProgramFlat : 0) |
                  (s->textures[0] != nullptr ? kProgramTexture : 0) |
                  (alphaFunc != CMP_ALWAYS ? kProgramAlphaTest : 0) | (fogMode != 0 ? kProgramFog : 0) |
                  (colourOp == 2 && alphaOp == 2 ? kProgramModulate : 0);
        // Lit only when lighting is on and the vertices bring normals (2D
        // vertices have none and keep their colours).
        const bool lit = rs[RS_LIGHTING] != 0 && s->declaration == nullptr && (s->fvf & FVF_NORMAL) != 0;
        if (lit) key |= kProgramLighting;
        const FixedProgram& p = UseVariant(s, key);
        if (lit) SendLights(s, p);
        float w = s->viewport.width ? static_cast<float>(s->viewport.width) : 1.0f;
        float h = s->viewport.height ? static_cast<float>(s->viewport.height) : 1.0f;
        gl.Uniform2f(p.pixel, 1.0f / w, 1.0f / h);
        gl.Uniform1i(p.colourOp, colourOp);
        gl.Uniform1i(p.alphaOp, alphaOp);
        gl.Uniform1i(p.alphaFunc, static_cast<GLint>(alphaFunc));
        gl.Uniform1f(p.alphaRef, static_cast<float>(rs[RS_ALPHAREF] & 0xFF));
        gl.Uniform1i(p.fogMode, fogMode);
        gl.Uniform1i(p.fogSource, fogSource);
        uint32_t fc = rs[RS_FOGCOLOR];
        gl.Uniform3f(p.fogColour, static_cast<float>((fc >> 16) & 0xFF) / 255.0f,
                     static_cast<float>((fc >> 8) & 0xFF) / 255.0f, static_cast<float>(fc & 0xFF) / 255.0f);
        gl.Uniform1f(p.fogStart, FloatOf(rs[RS_FOGSTART]));
        gl.Uniform1f(p.fogEnd, FloatOf(rs[RS_FOGEND]));
        s->uniformsDirty = false;
    }
    if (s->transformsDirty) {
        const FixedProgram& p = s->programs[s->currentProgram];
        float worldView[16];
        Multiply(worldView, s->world, s->view);
        gl.UniformMatrix4fv(p.worldView, 1, GL_FALSE, worldView);
        gl.UniformMatrix4fv(p.projection, 1, GL_FALSE, s->projection);
        if (p.world >= 0) gl.UniformMatrix4fv(p.world, 1, GL_FALSE, s->world);
        s->transformsDirty = false;
    }
}

// Whether the attributes read one shared buffer binding (decided at the first
// draw: the entry points are the driver's from OpenGL 4.3 on).
bool SharesBinding(DeviceState* s) {
    if (s->sharedBinding < 0) {
        GLFunctions& gl = s->gl;
        GLint major = 0, minor = 0;
        gl.GetIntegerv(GL_MAJOR_VERSION, &major);
        gl.GetIntegerv(GL_MINOR_VERSION, &minor);
        if (major * 10 + minor >= 43) {
            gl.BindVertexBuffer = reinterpret_cast<PFNGLBINDVERTEXBUFFERPROC>(SDL_GL_GetProcAddress("glBindVertexBuffer"));
            gl.VertexAttribFormat =
                reinterpret_cast<PFNGLVERTEXATTRIBFORMATPROC>(SDL_GL_GetProcAddress("glVertexAttribFormat"));
            gl.VertexAttribBinding =
                reinterpret_cast<PFNGLVERTEXATTRIBBINDINGPROC>(SDL_GL_GetProcAddress("glVertexAttribBinding"));
        }
        s->sharedBinding =
            gl.BindVertexBuffer != nullptr && gl.VertexAttribFormat != nullptr && gl.VertexAttribBinding != nullptr;
    }
    return s->sharedBinding == 1;
}

// Points one attribute at `offset` bytes into each vertex: in the shared
// binding's format, or by a pointer of its own into the bound array buffer.
struct AttributePointer {
    const GLFunctions& gl;
    bool shared;
    uint32_t base, stride;
    void operator()(GLuint location, GLint size, GLenum type, GLboolean normalised, uint32_t offset) const {
        gl.EnableVertexAttribArray(location);
        if (shared) {
            gl.VertexAttribFormat(location, size, type, normalised, offset);
            gl.VertexAttribBinding(location, 0);
        } else {
            gl.VertexAttribPointer(location, size, type, normalised, static_cast<GLsizei>(stride),
                                   reinterpret_cast<const void*>(static_cast<uintptr_t>(base + offset)));
        }
    }
};

// Points the attributes at the elements of a declaration.
void BindDeclaration(DeviceState* s, const VertexDeclaration* d, const AttributePointer& point) {
    const GLFunctions& gl = s->gl;
    uint32_t used = 0;
    for (const VertexElement& e : d->elements) {
        int32_t location = AttributeLocation(e.usage, e.usageIndex);
        if (location < 0 || (used & (1u << location)) != 0) continue;
        used |= 1u << location;
        const GLuint at = static_cast<GLuint>(location);
        switch (e.type) {
            case DECLTYPE_D3DCOLOR: point(at, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, e.offset); break;
            case DECLTYPE_UBYTE4: point(at, 4, GL_UNSIGNED_BYTE, GL_FALSE, e.offset); break;
            default: point(at, static_cast<GLint>(e.type) + 1, GL_FLOAT, GL_FALSE, e.offset); break;
        }
    }
    for (GLuint location = 0; location < kAttributeLocations; ++location) {
        if (used & (1u << location)) continue;
        gl.DisableVertexAttribArray(location);
        // Without a colour the vertex is white, as with the fixed-function codes.
        if (location == 2) gl.VertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
        else gl.VertexAttrib4f(location, 0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// Points the attributes at the parts of a fixed-function vertex code.
void BindCodeLayout(DeviceState* s, uint32_t fvf, bool hadDeclaration, const AttributePointer& point) {
    const GLFunctions& gl = s->gl;
    // Attributes a declaration may have enabled beyond the three of the codes.
    if (hadDeclaration) {
        for (GLuint location = 4; location < kAttributeLocations; ++location) gl.DisableVertexAttribArray(location);
    }
    uint32_t o = 0;
    if (fvf & FVF_XYZ) {
        point(0, 3, GL_FLOAT, GL_FALSE, o);
        o += 12;
    } else {
        gl.DisableVertexAttribArray(0);
    }
    if (fvf & FVF_XYZRHW) o += 16;
    if (fvf & FVF_NORMAL) {
        point(1, 3, GL_FLOAT, GL_FALSE, o);
        o += 12;
    } else {
        gl.DisableVertexAttribArray(1);
        gl.VertexAttrib4f(1, 0.0f, 0.0f, 0.0f, 1.0f);
    }
    if (fvf & FVF_DIFFUSE) {
        point(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, o);
        o += 4;
    } else {
        gl.DisableVertexAttribArray(2);
        gl.VertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (fvf & FVF_TEX1) {
        point(3, 2, GL_FLOAT, GL_FALSE, o);
    } else {
        gl.DisableVertexAttribArray(3);
        gl.VertexAttrib4f(3, 0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// The driver lays a vertex array object's inputs out one way (attributes that
// share a buffer read it together) until the object has been re-pointed a few
// times, and from then on another (a buffer for each attribute), for good. Its
// software vertex stage is compiled for the layout: every program drawn before
// the change is compiled again after it, in whatever frame draws it next, and a
// program warmed ahead of its use (Device::WarmProgram) is warmed for nothing.
// This device re-points its one array object at nearly every batch and would
// get there within its first frames anyway, so it goes there at its first draw:
// the binding re-pointed and a point drawn with the rasteriser off, a few times
// over (vertex 0 of the first draw's own buffer, which holds at least one).
constexpr int kStreamingRepoints = 8;
void StreamArrays(DeviceState* s, GLuint buffer, uint32_t base, uint32_t stride) {
    const GLFunctions& gl = s->gl;
    s->arraysStreaming = true;
    gl.Enable(GL_RASTERIZER_DISCARD);
    for (int i = 0; i < kStreamingRepoints; ++i) {
        gl.BindVertexBuffer(0, buffer, static_cast<GLintptr>(base), static_cast<GLsizei>(stride + 4 * (i & 1)));
        gl.DrawArrays(GL_POINTS, 0, 1);
    }
    gl.Disable(GL_RASTERIZER_DISCARD);
}

// Points the vertex attributes at a buffer; answers the first vertex to draw.
uint32_t BindLayout(DeviceState* s, GLuint buffer, uint32_t offset, uint32_t stride, uint32_t fvf) {
    const GLFunctions& gl = s->gl;
    uint32_t base = stride != 0 ? offset % stride : offset;
    uint32_t first = stride != 0 ? offset / stride : 0;
    const VertexDeclaration* declaration = s->declaration;
    if (s->layoutValid && s->layoutBuffer == buffer && s->layoutBase == base && s->layoutStride == stride &&
        s->layoutFvf == fvf && s->layoutDeclaration == declaration)
        return first;
    const bool shared = SharesBinding(s);
    // With the shared binding the attributes' formats stay as they are while
    // only the buffer, its offset or the stride changes.
    const bool sameFormats = s->layoutValid && s->layoutFvf == fvf && s->layoutDeclaration == declaration;
    if (!shared && s->boundArrayBuffer != buffer) {
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        s->boundArrayBuffer = buffer;
    }
    if (!shared || !sameFormats) {
        const bool hadDeclaration = s->layoutDeclaration != nullptr || !s->layoutValid;
        const AttributePointer point{gl, shared, base, stride};
        if (declaration != nullptr) BindDeclaration(s, declaration, point);
        else BindCodeLayout(s, fvf, hadDeclaration, point);
    }
    if (shared) {
        if (!s->arraysStreaming) StreamArrays(s, buffer, base, stride);
        gl.BindVertexBuffer(0, buffer, static_cast<GLintptr>(base), static_cast<GLsizei>(stride));
    }
    s->layoutDeclaration = declaration;
    s->layoutValid = true;
    s->layoutBuffer = buffer;
    s->layoutBase = base;
    s->layoutStride = stride;
    s->layoutFvf = fvf;
    return first;
}

}  // namespace

GLenum BlendFactor(uint32_t value) {
    switch (value) {
        case 2: return GL_ONE;
        case 3: return GL_SRC_COLOR;
        case 4: return GL_ONE_MINUS_SRC_COLOR;
        case 5: return GL_SRC_ALPHA;
        case 6: return GL_ONE_MINUS_SRC_ALPHA;
        case 7: return GL_DST_ALPHA;
        case 8: return GL_ONE_MINUS_DST_ALPHA;
        case 9: return GL_DST_COLOR;
        case 10: return GL_ONE_MINUS_DST_COLOR;
        case 11: return GL_SRC_ALPHA_SATURATE;
        case 12: return GL_SRC_ALPHA;            // both source alpha: source side
        case 13: return GL_ONE_MINUS_SRC_ALPHA;  // both inverse source alpha: source side
        case 14: return GL_CONSTANT_COLOR;
        case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
        case 16: return GL_SRC_COLOR;            // second source colour: the program has one output
        case 17: return GL_ONE_MINUS_SRC_COLOR;
        default: return GL_ZERO;
    }
}

GLenum CompareFunction(uint32_t value) {
    switch (value) {
        case 1: return GL_NEVER;
        case 2: return GL_LESS;
        case 3: return GL_EQUAL;
        case 4: return GL_LEQUAL;
        case 5: return GL_GREATER;
        case 6: return GL_NOTEQUAL;
        case 7: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

GLenum StencilOperation(uint32_t value) {
    switch (value) {
        case 2: return GL_ZERO;
        case 3: return GL_REPLACE;
        case 4: return GL_INCR;
        case 5: return GL_DECR;
        case 6: return GL_INVERT;
        case 7: return GL_INCR_WRAP;
        case 8: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

uint32_t StrideOfFVF(uint32_t fvf) {
    uint32_t stride = 0;
    if (fvf & FVF_XYZ) stride += 12;
    if (fvf & FVF_XYZRHW) stride += 16;
    if ((fvf & 0x4000) && (fvf & FVF_XYZ)) stride += 16;
    if (fvf & FVF_NORMAL) stride += 12;
    if (fvf & FVF_DIFFUSE) stride += 4;
    if (fvf & FVF_TEX1) stride += 8;
    return stride;
}

uint32_t VerticesOfPrimitives(uint32_t kind, uint32_t count) {
    if (count == 0) return 0;
    switch (kind) {
        case PT_LINELIST: return count * 2;
        case PT_LINESTRIP: return count + 1;
        case PT_TRIANGLELIST: return count * 3;
        case PT_TRIANGLESTRIP:
        case PT_TRIANGLEFAN: return count + 2;
        default: return count;
    }
}

namespace {

// Makes the back buffer's own framebuffer of w x h (samples 0: single-sampled)
// and leaves it bound; false when the driver cannot complete it.
bool MakeBackFramebuffer(DeviceState* s, uint32_t w, uint32_t h, uint32_t samples) {
    const GLFunctions& gl = s->gl;
    gl.GenFramebuffers(1, &s->backFramebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, s->backFramebuffer);
    if (samples == 0) {
        // A texture, so that it stores its texels in the order of every other
        // target (see kTexelInternalFormat); a renderbuffer's is the driver's choice.
        gl.GenTextures(1, &s->backTexture);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, s->backTexture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, kTexelInternalFormat, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                      GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.BindTexture(GL_TEXTURE_2D, s->textures[0] ? s->textures[0]->name : 0);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->backTexture, 0);
        // Only where a draw that tests depth gets a real buffer in its place: a
        // back buffer made without one would otherwise be tested against the guard.
        if (s->params.enableAutoDepthStencil) AttachRasterGuard(s, &s->backRasterGuard, w, h);
    } else {
        gl.GenRenderbuffers(1, &s->backColour);
        gl.BindRenderbuffer(GL_RENDERBUFFER, s->backColour);
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples), GL_RGBA8,
                                          static_cast<GLsizei>(w), static_cast<GLsizei>(h));
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->backColour);
    }
    // The depth-stencil buffer is made when first needed (MakeDepthStencil).
    bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete && samples != 0) {
        gl.GenFramebuffers(1, &s->resolveFramebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, s->resolveFramebuffer);
        gl.GenRenderbuffers(1, &s->resolveColour);
        gl.BindRenderbuffer(GL_RENDERBUFFER, s->resolveColour);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->resolveColour);
        complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.BindFramebuffer(GL_FRAMEBUFFER, s->backFramebuffer);
    }
    return complete;
}

// The window's drawable no longer has the back buffer's size (resized since).
bool WindowSizeDiffers(const DeviceState* s) {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(s->window, &dw, &dh);
    return static_cast<uint32_t>(dw) != s->backWidth || static_cast<uint32_t>(dh) != s->backHeight;
}

// Whether the window's framebuffer has w x h pixels now. The window's size is
// not enough: off screen that framebuffer keeps the size it was made with, and
// on X it follows the window only as the driver learns of it. A read outside a
// framebuffer leaves the bytes as they were, a read inside gives the pixel: a
// spot read twice, over two different values, is inside when both reads agree.
// Its last row and column must be inside, the pixels just past them outside.
// Nothing is drawn: the software rasteriser would compile code for a clear
// confined to a pixel, at the device's creation and at each retry.
bool WindowFramebufferIs(DeviceState* s, uint32_t w, uint32_t h) {
    const GLFunctions& gl = s->gl;
    const auto x = static_cast<GLint>(w) - 1, y = static_cast<GLint>(h) - 1;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.ReadBuffer(GL_BACK);
    // Some drivers look at the window's size again when a viewport is set.
    gl.Viewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    auto inside = [&gl](GLint px, GLint py) {
        uint32_t first = 0x00000000u, second = 0xFFFFFFFFu;
        gl.ReadPixels(px, py, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &first);
        gl.ReadPixels(px, py, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &second);
        return first == second;
    };
    return inside(x, y) && !inside(x + 1, y) && !inside(x, y + 1);
}

}  // namespace

bool CreateBackBuffer(DeviceState* s, std::string* error) {
    DestroyBackBuffer(s);
    uint32_t w = s->params.backBufferWidth, h = s->params.backBufferHeight;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(s->window, &dw, &dh);
    if (w == 0 || h == 0) {
        w = dw > 0 ? static_cast<uint32_t>(dw) : 1;
        h = dh > 0 ? static_cast<uint32_t>(dh) : 1;
    }
    GLint maxSamples = 0;
    s->gl.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    uint32_t samples = s->params.multiSampleType;
    if (samples < 2 || samples > static_cast<uint32_t>(maxSamples)) samples = 0;
    // The window's framebuffer stands for the back buffer when it holds the
    // same pixels the same size: nothing to copy at Present, nothing held twice.
    const bool windowSize = s->windowHoldsBackBuffer && samples == 0 && w == static_cast<uint32_t>(dw) &&
                            h == static_cast<uint32_t>(dh);
    s->backInWindow = windowSize && WindowFramebufferIs(s, w, h);
    s->windowRetries = windowSize && !s->backInWindow ? kWindowRetries : 0;
    if (!s->backInWindow && !MakeBackFramebuffer(s, w, h, samples)) {
        *error = "the back buffer's framebuffer is incomplete";
        DestroyBackBuffer(s);
        return false;
    }
    s->backWidth = w;
    s->backHeight = h;
    s->samples = samples;
    s->backDepthStencil = kUnmadeDepthStencil;
    s->renderTarget = nullptr;
    BindTargetFramebuffer(s);
    ResetViewportToTarget(s);
    ApplyTargetOrientation(s);
    return true;
}

void LeaveWindow(DeviceState* s) {
    // What the window cannot do now it cannot do later either: no going back.
    s->windowRetries = 0;
    if (!s->backInWindow) return;
    const GLFunctions& gl = s->gl;
    const auto w = static_cast<GLint>(s->backWidth), h = static_cast<GLint>(s->backHeight);
    if (!MakeBackFramebuffer(s, s->backWidth, s->backHeight, 0)) {
        // Nowhere else to draw: the back buffer stays in the window.
        DestroyBackBuffer(s);
        BindTargetFramebuffer(s);
        return;
    }
    // The picture so far, turned top row first (as drawn: the window's
    // framebuffer had the back buffer's size when it was taken).
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.ReadBuffer(GL_BACK);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s->backFramebuffer);
    gl.BlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    s->backInWindow = false;
    BindTargetFramebuffer(s);
    if (s->renderTarget == nullptr) ApplyTargetOrientation(s);
}

void ApplyTargetOrientation(DeviceState* s) {
    ApplyViewportGL(s);
    // The vertex stages flip y for a target stored top row first; in the
    // window's framebuffer the clip origin at the top flips it back, with the
    // rasteriser's rules for edges and facing as they are on the other targets,
    // so that each pixel is covered and sampled as there.
    if (s->gl.ClipControl != nullptr)
        s->gl.ClipControl(DrawingToWindow(s) ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
}

void DestroyBackBuffer(DeviceState* s) {
    const GLFunctions& gl = s->gl;
    if (s->backFramebuffer) gl.DeleteFramebuffers(1, &s->backFramebuffer);
    if (s->resolveFramebuffer) gl.DeleteFramebuffers(1, &s->resolveFramebuffer);
    if (s->backColour) gl.DeleteRenderbuffers(1, &s->backColour);
    if (s->backTexture) gl.DeleteTextures(1, &s->backTexture);
    if (s->backDepth) gl.DeleteRenderbuffers(1, &s->backDepth);
    if (s->resolveColour) gl.DeleteRenderbuffers(1, &s->resolveColour);
    ReleaseRasterGuard(s, &s->backRasterGuard);
    s->backFramebuffer = s->resolveFramebuffer = s->backColour = s->backTexture = 0;
    s->backDepth = s->resolveColour = 0;
}

void AttachRasterGuard(DeviceState* s, GLuint* name, uint32_t width, uint32_t height) {
    const GLFunctions& gl = s->gl;
    // The smallest guard that covers the target; else a new one that covers it
    // and every guard so far, so that the targets to come share it.
    DeviceState::RasterGuard* best = nullptr;
    uint32_t allWidth = width, allHeight = height;
    for (DeviceState::RasterGuard& g : s->rasterGuards) {
        allWidth = std::max(allWidth, g.width);
        allHeight = std::max(allHeight, g.height);
        if (g.width >= width && g.height >= height &&
            (best == nullptr || uint64_t{g.width} * g.height < uint64_t{best->width} * best->height))
            best = &g;
    }
    const GLenum attachment = GuardAttachment(s);
    if (best == nullptr) {
        DeviceState::RasterGuard g{0, allWidth, allHeight, 0};
        gl.GenRenderbuffers(1, &g.name);
        gl.BindRenderbuffer(GL_RENDERBUFFER, g.name);
        gl.RenderbufferStorage(GL_RENDERBUFFER, s->guardIsDepth ? GL_DEPTH_COMPONENT16 : GL_STENCIL_INDEX8,
                               static_cast<GLsizei>(g.width), static_cast<GLsizei>(g.height));
        s->rasterGuards.push_back(g);
        best = &s->rasterGuards.back();
    }
    ++best->users;
    *name = best->name;
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, *name);
    if (s->guardFormatKnown) return;
    // A colour buffer with a stencil buffer alone is a framebuffer a driver may
    // refuse; the first guard finds out, and a depth guard takes over if so.
    s->guardFormatKnown = true;
    if (s->guardIsDepth || gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return;
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
    ReleaseRasterGuard(s, name);
    s->guardIsDepth = true;
    AttachRasterGuard(s, name, width, height);
}

GLenum GuardAttachment(const DeviceState* s) { return s->guardIsDepth ? GL_DEPTH_ATTACHMENT : GL_STENCIL_ATTACHMENT; }

void ReleaseRasterGuard(DeviceState* s, GLuint* name) {
    if (*name == 0) return;
    auto& guards = s->rasterGuards;
    for (size_t i = 0; i < guards.size(); ++i) {
        if (guards[i].name != *name) continue;
        if (--guards[i].users == 0) {
            s->gl.DeleteRenderbuffers(1, &guards[i].name);
            guards.erase(guards.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
    }
    *name = 0;
}

void BindTargetFramebuffer(DeviceState* s) {
    // The back buffer in the window is framebuffer 0 (backFramebuffer is 0 then).
    s->gl.BindFramebuffer(GL_FRAMEBUFFER, s->renderTarget ? s->renderTarget->framebuffer : s->backFramebuffer);
}

void ApplyAllStates(DeviceState* s) {
    SetDefaultStates(s);
    for (uint32_t i = 0; i < kRenderStateSlots; ++i) ApplyRenderStateGL(s, i);
    for (uint32_t i = 0; i < kSamplerStages; ++i) ApplySamplerGL(s, i);
    s->transformsDirty = s->uniformsDirty = true;
    s->layoutValid = false;
}

void Device::Release() {
    DeviceState* s = state;
    if (s == nullptr) return;
    SDL_GL_MakeCurrent(s->window, s->context);
    const GLFunctions& gl = s->gl;
    for (Texture** warm : {&s->warmTarget, &s->warmTexture}) {
        if (*warm != nullptr) DeleteTexture(s, *warm);
        *warm = nullptr;
    }
    DropSpareTargets(s, 0);
    GiveHeapRoom(s);
    DestroyBackBuffer(s);
    if (s->readFramebuffer) gl.DeleteFramebuffers(1, &s->readFramebuffer);
    if (s->copyFramebuffer) gl.DeleteFramebuffers(1, &s->copyFramebuffer);
    for (auto& p : s->programs)
        if (p.program) gl.DeleteProgram(p.program);
    gl.DeleteSamplers(kSamplerStages, s->samplers);
    gl.DeleteVertexArrays(1, &s->vertexArray);
    gl.DeleteBuffers(1, &s->upBuffer);
    SDL_GL_DeleteContext(s->context);
    delete s;
    delete this;
}

uint32_t Device::TestCooperativeLevel() { return OK; }

uint32_t Device::Reset(PresentParameters* params) {
    DeviceState* s = state;
    if (params == nullptr) return ERR_INVALIDCALL;
    PresentParameters previous = s->params;
    s->params = *params;
    // What is reset is started again from nothing.
    DropSpareTargets(s, 0);
    s->params.deviceWindow = s->window;
    std::string error;
    if (!CreateBackBuffer(s, &error)) {
        SetLastError(error);
        s->params = previous;
        CreateBackBuffer(s, &error);
        return ERR_INVALIDCALL;
    }
    SDL_GL_SetSwapInterval(params->presentationInterval == PRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    // A reset loses every state, as the runner expects (it sends them all again);
    // the transforms stay, since the runner sends those only when they change.
    ApplyAllStates(s);
    return OK;
}

bool Device::GetCaps(Caps* out) const {
    *out = state->caps;
    return true;
}

uint32_t Device::BeginScene() {
    if (state->inScene) return ERR_INVALIDCALL;
    // A window resized without a Reset no longer holds the back buffer's rows
    // where the draws put them.
    if (state->backInWindow && WindowSizeDiffers(state)) LeaveWindow(state);
    state->inScene = true;
    return OK;
}

uint32_t Device::EndScene() {
    if (!state->inScene) return ERR_INVALIDCALL;
    state->inScene = false;
    state->gl.Flush();
    return OK;
}

uint32_t Device::Present() {
    DeviceState* s = state;
    const GLFunctions& gl = s->gl;
    if (s->backInWindow && WindowSizeDiffers(s)) LeaveWindow(s);
    // A back buffer of the window's size whose framebuffer has it now goes into
    // the window: the copy below puts the picture there, and the swap keeps it.
    bool enter = false;
    if (s->windowRetries != 0) {
        --s->windowRetries;
        enter = s->backDepth == 0 && !WindowSizeDiffers(s) && WindowFramebufferIs(s, s->backWidth, s->backHeight);
        if (enter) s->windowRetries = 0;
        BindTargetFramebuffer(s);
        ApplyViewportGL(s);
    }
    // In the window the back buffer is drawn where the window shows it already:
    // the swap alone. The swap effect the runner asks for by default keeps the
    // contents after it, which the window's back buffer does with the software
    // rasteriser, on X and off screen alike.
    if (!s->backInWindow) {
        GLuint source = s->backFramebuffer;
        GLint w = static_cast<GLint>(s->backWidth), h = static_cast<GLint>(s->backHeight);
        if (s->samples != 0) {
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s->backFramebuffer);
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s->resolveFramebuffer);
            gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            source = s->resolveFramebuffer;
        }
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(s->window, &dw, &dh);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The back buffer holds its top row first; the window's framebuffer its bottom row.
        gl.BlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                           (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR);
    }
    SDL_GL_SwapWindow(s->window);
    if (enter) {
        DestroyBackBuffer(s);
        s->backInWindow = true;
        if (s->renderTarget == nullptr) ApplyTargetOrientation(s);
    }
    BindTargetFramebuffer(s);
    ++s->stats.presents;
    ++s->presentCount;
    DropSpareTargets(s, kSpareTargetFrames);
    if (s->heapRoomWanted && s->presentCount >= kHeapRoomAfterFrames) {
        s->heapRoomWanted = false;
        // The size of the largest target made so far (the back buffer's before any).
        const uint64_t bytes = s->largestTargetBytes != 0 ? s->largestTargetBytes
                                                           : uint64_t{s->backWidth} * s->backHeight * 4;
        MakeHeapRoom(s, static_cast<size_t>(bytes) + kHeapRoomSlack);
    } else if (s->heapRoom.block != nullptr && s->presentCount - s->heapRoom.madeAt >= kHeapRoomHeldFrames) {
        GiveHeapRoom(s, true);
    }
    if (s->presentCount >= kWarmProgramsAfterFrames) {
        if (!s->coldPrograms.empty()) {
            WarmProgram(s->coldPrograms.front());
        } else if (s->fixedSurfaceDrawCold) {
            // A surface drawn through the fixed program is in nearly every
            // game, often first in a new room: its code is made here, in a
            // present, rather than inside that room's first frame.
            s->fixedSurfaceDrawCold = false;
            WarmProgram(nullptr);
        }
    }
    return OK;
}

uint32_t Device::GetRasterStatus(RasterStatus* out) {
    // OpenGL gives no scan-line position: the query fails and callers stop polling.
    *out = RasterStatus{};
    return ERR_INVALIDCALL;
}

uint32_t Device::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    DeviceState* s = state;
    const GLFunctions& gl = s->gl;
    GLbitfield bits = 0;
    if (flags & CLEAR_TARGET) bits |= GL_COLOR_BUFFER_BIT;
    if (flags & CLEAR_ZBUFFER) bits |= GL_DEPTH_BUFFER_BIT;
    if (flags & CLEAR_STENCIL) bits |= GL_STENCIL_BUFFER_BIT;
    if (bits == 0) return ERR_INVALIDCALL;
    // A clear fills the viewport whatever the write masks say.
    const Viewport& v = s->viewport;
    const bool whole = v.x == 0 && v.y == 0 && v.width == TargetWidth(s) && v.height == TargetHeight(s);
    if (!whole && (bits & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) != 0) MakeDepthStencil(s);
    DepthStencilContents& known = TargetDepthStencil(s);
    if (bits & GL_DEPTH_BUFFER_BIT) {
        const float depth = z < 0.0f ? 0.0f : z > 1.0f ? 1.0f : z;
        if (whole && known.depthKnown && known.depth == depth) bits &= ~GL_DEPTH_BUFFER_BIT;
        known.depthKnown = whole;
        known.depth = depth;
    }
    if (bits & GL_STENCIL_BUFFER_BIT) {
        if (whole && known.stencilKnown && known.stencil == (stencil & 0xFF)) bits &= ~GL_STENCIL_BUFFER_BIT;
        known.stencilKnown = whole;
        known.stencil = stencil & 0xFF;
    }
    // A whole clear of a buffer not made yet only changes what it will start with.
    if (!HasDepthStencil(s)) bits &= ~(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (bits == 0) {
        ++s->stats.clears;
        return OK;
    }
    gl.Enable(GL_SCISSOR_TEST);
    const GLint y = DrawingToWindow(s) ? WindowRow(s, v.y, v.height) : static_cast<GLint>(v.y);
    gl.Scissor(static_cast<GLint>(v.x), y, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    gl.StencilMask(0xFFFFFFFFu);
    gl.ClearColor(static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>(colour >> 24) / 255.0f);
    gl.ClearDepth(z);
    gl.ClearStencil(static_cast<GLint>(stencil));
    gl.Clear(bits);
    gl.Disable(GL_SCISSOR_TEST);
    ApplyRenderStateGL(s, RS_COLORWRITEENABLE);
    ApplyRenderStateGL(s, RS_ZWRITEENABLE);
    ApplyRenderStateGL(s, RS_STENCILWRITEMASK);
    ++s->stats.clears;
    return OK;
}

uint32_t Device::SetViewport(const Viewport& viewport) {
    DeviceState* s = state;
    Viewport v = viewport;
    uint32_t tw = TargetWidth(s), th = TargetHeight(s);
    if (v.x > tw) v.x = tw;
    if (v.y > th) v.y = th;
    if (v.width > tw - v.x) v.width = tw - v.x;
    if (v.height > th - v.y) v.height = th - v.y;
    s->viewport = v;
    ApplyViewportGL(s);
    return OK;
}

Viewport Device::GetViewport() const { return state->viewport; }

void Device::GetBackBufferSize(uint32_t* width, uint32_t* height) const {
    *width = state->backWidth;
    *height = state->backHeight;
}

bool Device::BackBufferInWindow() const { return state->backInWindow; }

void Device::Finish() { state->gl.Finish(); }

void Device::Flush() { state->gl.Flush(); }

void Device::MakeCurrent() { SDL_GL_MakeCurrent(state->window, state->context); }

uint32_t Device::SetRenderState(uint32_t rsState, uint32_t value) {
    DeviceState* s = state;
    if (rsState >= kRenderStateSlots) return ERR_INVALIDCALL;
    ++s->stats.renderStateCalls;
    s->renderStates[rsState] = value;
    ApplyRenderStateGL(s, rsState);
    return OK;
}

uint32_t Device::GetRenderState(uint32_t rsState) const {
    return rsState < kRenderStateSlots ? state->renderStates[rsState] : 0;
}

uint32_t Device::SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) {
    DeviceState* s = state;
    if (stage >= static_cast<uint32_t>(kSamplerStages) || type >= 16) return ERR_INVALIDCALL;
    ++s->stats.samplerStateCalls;
    s->samplerStates[stage][type] = value;
    ApplySamplerGL(s, stage);
    return OK;
}

uint32_t Device::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    DeviceState* s = state;
    if (type >= 32) return ERR_INVALIDCALL;
    ++s->stats.stageStateCalls;
    // The fixed-function program combines on stage 0 only.
    if (stage != 0) return OK;
    s->stageStates[type] = value;
    s->uniformsDirty = true;
    return OK;
}

uint32_t Device::SetTransform(uint32_t type, const float* m) {
    DeviceState* s = state;
    float* target = type == TS_VIEW ? s->view : type == TS_PROJECTION ? s->projection : type == TS_WORLD ? s->world : nullptr;
    if (target == nullptr || m == nullptr) return ERR_INVALIDCALL;
    ++s->stats.transformCalls;
    std::memcpy(target, m, 16 * sizeof(float));
    if (type == TS_PROJECTION) {
        s->projectionAffine = m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;
        s->uniformsDirty = true;
    }
    s->transformsDirty = true;
    return OK;
}

uint32_t Device::SetLight(uint32_t index, const Light& light) {
    if (index >= uint32_t(kMaxLights)) return ERR_INVALIDCALL;
    state->lights[index] = light;
    state->uniformsDirty = true;
    return OK;
}

uint32_t Device::LightEnable(uint32_t index, bool on) {
    if (index >= uint32_t(kMaxLights)) return ERR_INVALIDCALL;
    state->lightEnabled[index] = on;
    state->uniformsDirty = true;
    return OK;
}

uint32_t Device::SetMaterial(const Material& material) {
    state->material = material;
    state->uniformsDirty = true;
    return OK;
}

uint32_t Device::SetFVF(uint32_t fvf) {
    // Lighting needs normals: a change of that part picks another program.
    if ((state->fvf ^ fvf) & FVF_NORMAL) state->uniformsDirty = true;
    state->fvf = fvf;
    state->declaration = nullptr;
    return OK;
}

uint32_t Device::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offsetBytes, uint32_t stride) {
    if (stream != 0) return ERR_INVALIDCALL;
    state->streamBuffer = buffer;
    state->streamOffset = offsetBytes;
    state->streamStride = stride;
    return OK;
}

uint32_t Device::DrawPrimitive(uint32_t kind, uint32_t startVertex, uint32_t primitiveCount) {
    DeviceState* s = state;
    uint32_t count = VerticesOfPrimitives(kind, primitiveCount);
    if (count == 0 || s->streamBuffer == nullptr || s->streamBuffer->mapped != nullptr) return ERR_INVALIDCALL;
    uint32_t stride = s->streamStride ? s->streamStride : StrideOfFVF(s->fvf);
    if (stride == 0) return ERR_INVALIDCALL;
    // First the depth-stencil buffer: making it may move the back buffer out of
    // the window, which the program's inputs must know of.
    NoteDepthStencilDraw(s);
    PrepareProgram(s);
    uint32_t first = BindLayout(s, s->streamBuffer->name, s->streamOffset, stride, s->fvf);
    DriverTimer timer(s->stats);
    s->gl.DrawArrays(PrimitiveMode(kind), static_cast<GLint>(first + startVertex), static_cast<GLsizei>(count));
    ++s->stats.drawCalls;
    return OK;
}

uint32_t Device::DrawPrimitiveUP(uint32_t kind, uint32_t primitiveCount, const void* data, uint32_t stride) {
    DeviceState* s = state;
    uint32_t count = VerticesOfPrimitives(kind, primitiveCount);
    if (count == 0 || data == nullptr || stride == 0) return ERR_INVALIDCALL;
    const GLFunctions& gl = s->gl;
    uint32_t bytes = count * stride;
    if (s->boundArrayBuffer != s->upBuffer) {
        gl.BindBuffer(GL_ARRAY_BUFFER, s->upBuffer);
        s->boundArrayBuffer = s->upBuffer;
    }
    // Append to the ring; start a fresh store when it is full so that nothing
    // waits for vertices still being drawn.
    uint32_t offset = (s->upUsed + stride - 1) / stride * stride;
    if (offset + bytes > s->upBytes) {
        uint32_t size = s->upBytes ? s->upBytes : 0x48000;
        while (size < bytes) size *= 2;
        gl.BufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STREAM_DRAW);
        s->upBytes = size;
        offset = 0;
    }
    DriverTimer timer(s->stats);
    gl.BufferSubData(GL_ARRAY_BUFFER, offset, bytes, data);
    s->upUsed = offset + bytes;
    // First the depth-stencil buffer: making it may move the back buffer out of
    // the window, which the program's inputs must know of.
    NoteDepthStencilDraw(s);
    PrepareProgram(s);
    uint32_t first = BindLayout(s, s->upBuffer, offset, stride, s->fvf);
    gl.DrawArrays(PrimitiveMode(kind), static_cast<GLint>(first), static_cast<GLsizei>(count));
    ++s->stats.drawCalls;
    return OK;
}

const Stats& Device::GetStats() const { return state->stats; }
void Device::ResetStats() { state->stats = Stats{}; }

}  // namespace gpu
