// Alpha-blended textured 32 x 32 quads into a 1920 x 1080 target, N per frame,
// through the vertex batch and the device, side by side with a plain OpenGL
// loop doing the same work in its own context. Prints the time per frame (with
// the GPU finished), the CPU time spent submitting per quad, and the ratios.
//
//   SDL_VIDEODRIVER=offscreen build/default/bench/bench_gfx_device [frames]
#include <SDL.h>
#include <GL/glcorearb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/Console.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/VertexBatch.h"
#include "platform/gpu/Gpu.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kQuad = 32;

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The same quads for both sides: positions on a scrolling grid, varied colours.
inline void WriteQuad(Vertex* v, int i, int frame) {
    float x = static_cast<float>((i * 37 + frame * 3) % (kWidth - kQuad));
    float y = static_cast<float>((i * 61) % (kHeight - kQuad));
    uint32_t c = 0xC0000000u | (static_cast<uint32_t>(i) * 2654435761u >> 8 & 0xFFFFFFu);
    float x1 = x + kQuad, y1 = y + kQuad;
    v[0] = {x, y, 0, c, 0, 0};
    v[1] = {x1, y, 0, c, 1, 0};
    v[2] = {x, y1, 0, c, 0, 1};
    v[3] = v[1];
    v[4] = {x1, y1, 0, c, 1, 1};
    v[5] = v[2];
}

std::vector<uint32_t> Texels() {
    std::vector<uint32_t> t(kQuad * kQuad);
    for (int y = 0; y < kQuad; ++y)
        for (int x = 0; x < kQuad; ++x) {
            int dx = x - 16, dy = y - 16;
            uint32_t a = dx * dx + dy * dy < 256 ? 0xFF : 0x40;
            t[static_cast<size_t>(y * kQuad + x)] = a << 24 | 0xFFFFFF;
        }
    return t;
}

struct Result {
    double frameMs = 0;
    double submitNsPerQuad = 0;  // reserving (or mapping) and writing the vertices
    double drawMs = 0;           // handing them to the driver (the draw calls)
    double drawCalls = 0;
};

// Per-frame and per-quad figures from the sums of the measured frames.
Result Average(double total, double submit, double draw, double drawCalls, int frames, int n) {
    return Result{total / frames * 1e3, submit / frames / n * 1e9, draw / frames * 1e3, drawCalls / frames};
}

Result RunDevice(GPUTexture* texture, int n, int frames) {
    double submit = 0, draw = 0, total = 0;
    uint64_t draws = 0;
    for (int f = -1; f < frames; ++f) {  // frame -1 warms up
        auto start = Clock::now();
        Start_Frame();
        Display_Clear(0xFF202020u, 1.0f, 0, kClearColour);
        // Draw calls that happen inside the loop (the buffer filled) count as draw time.
        uint64_t driver = g_Display.device->GetStats().driverNanoseconds;
        auto submitStart = Clock::now();
        for (int i = 0; i < n; ++i) WriteQuad(static_cast<Vertex*>(VertexBuffer_Allocate(4, texture, 24, 6)), i, f);
        double inDriver = static_cast<double>(g_Display.device->GetStats().driverNanoseconds - driver) * 1e-9;
        double s = Since(submitStart) - inDriver;
        auto drawStart = Clock::now();
        GraphicsFlush();
        double d = Since(drawStart) + inDriver;
        End_Frame(true);
        g_Display.device->Finish();
        if (f < 0) {
            draws = g_Display.device->GetStats().drawCalls;
            continue;
        }
        submit += s;
        draw += d;
        total += Since(start);
    }
    return Average(total, submit, draw, static_cast<double>(g_Display.device->GetStats().drawCalls - draws), frames, n);
}

// The plain OpenGL side.
struct RawGL {
#define RAW_GL(X)                                                                                               \
    X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)       \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange) X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                              \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                     \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)                                  \
    X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLCREATEPROGRAMPROC, CreateProgram)                             \
    X(PFNGLATTACHSHADERPROC, AttachShader) X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLUSEPROGRAMPROC, UseProgram) \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) X(PFNGLUNIFORM2FPROC, Uniform2f)                           \
    X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLTEXIMAGE2DPROC, TexImage2D)   \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri) X(PFNGLENABLEPROC, Enable) X(PFNGLBLENDFUNCPROC, BlendFunc)          \
    X(PFNGLVIEWPORTPROC, Viewport) X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear)                    \
    X(PFNGLDRAWARRAYSPROC, DrawArrays) X(PFNGLFINISHPROC, Finish) X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)    \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                   \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer) X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)          \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer) X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)
#define RAW_DECLARE(type, name) type name = nullptr;
    RAW_GL(RAW_DECLARE)
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint fbo = 0, buffer = 0;
    uint32_t bufferBytes = 0;

    bool Init(const std::vector<uint32_t>& texels) {
        window = gpu::CreateHiddenWindow(kWidth, kHeight);
        if (!window) return false;
        context = SDL_GL_CreateContext(window);
        if (!context) return false;
        SDL_GL_MakeCurrent(window, context);
        SDL_GL_SetSwapInterval(0);
#define RAW_LOAD(type, name) name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); if (!name) return false;
        RAW_GL(RAW_LOAD)
        const char* vs = "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec4 c; "
                         "layout(location=2) in vec2 t; uniform vec2 s; out vec4 vc; out vec2 vt;"
                         "void main(){ gl_Position = vec4(p.x * s.x - 1.0, p.y * s.y - 1.0, 0.0, 1.0); vc = c; vt = t; }";
        const char* fs = "#version 330 core\nin vec4 vc; in vec2 vt; uniform sampler2D tex; out vec4 o;"
                         "void main(){ o = texture(tex, vt) * vc; }";
        GLuint program = CreateProgram();
        for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
            GLuint sh = CreateShader(kind);
            ShaderSource(sh, 1, &text, nullptr);
            CompileShader(sh);
            AttachShader(program, sh);
        }
        LinkProgram(program);
        UseProgram(program);
        Uniform2f(GetUniformLocation(program, "s"), 2.0f / kWidth, 2.0f / kHeight);
        GLuint vao, tex, colour;
        GenVertexArrays(1, &vao);
        BindVertexArray(vao);
        GenBuffers(1, &buffer);
        BindBuffer(GL_ARRAY_BUFFER, buffer);
        EnableVertexAttribArray(0);
        EnableVertexAttribArray(1);
        EnableVertexAttribArray(2);
        VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(0));
        VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<void*>(12));
        VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
        GenTextures(1, &tex);
        BindTexture(GL_TEXTURE_2D, tex);
        TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kQuad, kQuad, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GenFramebuffers(1, &fbo);
        BindFramebuffer(GL_FRAMEBUFFER, fbo);
        GenRenderbuffers(1, &colour);
        BindRenderbuffer(GL_RENDERBUFFER, colour);
        RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        Viewport(0, 0, kWidth, kHeight);
        Enable(GL_BLEND);
        BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        return true;
    }

    Result Run(int n, int frames) {
        SDL_GL_MakeCurrent(window, context);
        double submit = 0, draw = 0, total = 0;
        uint32_t bytes = static_cast<uint32_t>(n) * 6 * sizeof(Vertex);
        for (int f = -1; f < frames; ++f) {
            auto start = Clock::now();
            BindFramebuffer(GL_FRAMEBUFFER, fbo);
            ClearColor(0.125f, 0.125f, 0.125f, 1.0f);
            Clear(GL_COLOR_BUFFER_BIT);
            auto mapStart = Clock::now();
            if (bufferBytes < bytes) {
                BufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
                bufferBytes = bytes;
            }
            auto* v = static_cast<Vertex*>(
                MapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
            double d = Since(mapStart);
            auto submitStart = Clock::now();
            for (int i = 0; i < n; ++i) WriteQuad(v + i * 6, i, f);
            double s = Since(submitStart);
            auto drawStart = Clock::now();
            UnmapBuffer(GL_ARRAY_BUFFER);
            DrawArrays(GL_TRIANGLES, 0, n * 6);
            d += Since(drawStart);
            BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
            BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            BlitFramebuffer(0, 0, kWidth, kHeight, 0, kHeight, kWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            SDL_GL_SwapWindow(window);
            Finish();
            if (f < 0) continue;
            submit += s;
            draw += d;
            total += Since(start);
        }
        return Average(total, submit, draw, frames, frames, n);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 10;
    if (frames < 1) frames = 1;
    TErrStreamConsole quiet;
    dbg_csol = &quiet;
    std::vector<uint32_t> texels = Texels();

    SDL_Window* window = gpu::CreateHiddenWindow(kWidth, kHeight);
    if (window == nullptr || !GR_D3D_Init(window, kWidth, kHeight, kCreateInterpolation)) {
        std::fprintf(stderr, "no device: %s\n", gpu::LastError());
        return 1;
    }
    GPUTexture* texture = GPUTexture_CreateFromPixels(kQuad, kQuad, texels.data());
    RawGL raw;
    if (!raw.Init(texels)) {
        std::fprintf(stderr, "no plain OpenGL context: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("%d frames each, %dx%d target, 32x32 alpha-blended textured quads, linear filtering\n", frames, kWidth,
                kHeight);
    std::printf("submit = reserving and writing the vertices (CPU, driver calls taken out); draw = the driver's map, unmap and draw calls\n");
    std::printf("'grown': the batch's buffer once grown to hold a whole frame (one draw call per frame);\n"
                "'as is': the buffer at its starting size (a draw call each time it fills);\n"
                "the buffer's position carries over between frames, so a frame that reaches its end is drawn in two\n\n");
    std::printf("%6s %7s | %9s %11s %8s %6s | %9s %11s %8s | %11s %11s\n", "quads", "device", "frame ms",
                "submit ns/q", "draw ms", "draws", "rawGL ms", "submit ns/q", "draw ms", "frame ratio", "submit ratio");
    for (int n : {1000, 10000, 50000}) {
        Result rawResult = raw.Run(n, frames);
        g_Display.device->MakeCurrent();
        VertexBuffer_FreePool();
        g_VertexBatch.singleCapacity = 0x48000;
        Result asIs = RunDevice(texture, n, frames);
        // One reservation of the whole frame grows the buffer; it is given back unused.
        VertexBuffer_Allocate(4, texture, 24, static_cast<uint32_t>(n) * 6);
        VertexBatch_Unreserve(static_cast<uint32_t>(n) * 6);
        GraphicsFlush();
        Result grown = RunDevice(texture, n, frames);
        for (auto [name, d] : {std::pair{"as is", asIs}, std::pair{"grown", grown}})
            std::printf("%6d %7s | %9.2f %11.1f %8.2f %6.1f | %9.2f %11.1f %8.2f | %11.2f %11.2f\n", n, name, d.frameMs,
                        d.submitNsPerQuad, d.drawMs, d.drawCalls, rawResult.frameMs, rawResult.submitNsPerQuad,
                        rawResult.drawMs, d.frameMs / rawResult.frameMs, d.submitNsPerQuad / rawResult.submitNsPerQuad);
    }
    GPUTexture_Free(texture);
    Display_Shutdown();
    return 0;
}
