// A frozen vertex buffer of 100,000 triangles (position and colour, 12 bytes a
// vertex) submitted once per frame through vertex_submit's path, side by side
// with the same vertices in a plain OpenGL buffer drawn by a plain program in
// a context of its own. Prints the time per frame (GPU finished) of each and
// the speed of the device relative to plain OpenGL (1.0: as fast; the target
// is at least 0.9). The sides alternate frame by frame; medians are printed. Then the same buffer not frozen (copied into the batch
// each frame), for comparison.
//
//   SDL_VIDEODRIVER=offscreen build/default/bench/bench_gfx_vertex_buffer [frames]
#include <SDL.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Console.h"
#include "gfx/GPUState.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/VertexBatch.h"
#include "gfx/VertexBuffer_Main.h"
#include "gfx/VertexFormat_Main.h"
#include "platform/gpu/Gpu.h"

namespace {

// Draws one generated list of triangles three ways in every round and times each until the GPU is
// done. The vertices are built once; the plain OpenGL side uploads them in a context of its own,
// and main copies them into two device buffers and asks for only one to be frozen. Both contexts
// live on one thread, so each frame function makes its own current before it starts its clock. The
// ratios mean something only while both sides clear to the same grey and draw the same vertices at
// the same target size.
constexpr int kWidth = 1920, kHeight = 1080, kTriangles = 100000;

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The layout is fixed at 12 bytes: position at 0, colour at 8. The attribute pointers in
// RawGL::Init, the two format elements in main and the plain memcpy into the device buffers all
// rely on it, so a change here must be made there too.
struct Vertex {
    float x, y;
    uint32_t colour;  // ARGB
};

// Small triangles spread over the target, in varied opaque colours.
std::vector<Vertex> Triangles() {
    std::vector<Vertex> v;
    v.reserve(size_t(kTriangles) * 3);
    for (int i = 0; i < kTriangles; ++i) {
        // Taking the remainder by the size less 8 keeps the 6-pixel legs inside the target: x is
        // at most 1911, so the far corner is at 1917 of 1920. For i = 100, 3700 % 1912 gives x =
        // 1788 and 6100 % 1072 gives y = 740.
        const float x = float((i * 37) % (kWidth - 8)), y = float((i * 61) % (kHeight - 8));
        // The unsigned product wraps, which scatters neighbouring indices over the colours; bits 8
        // to 31 become RGB under a full alpha. For i = 1 the product is 0x9E3779B1 and the colour
        // 0xFF9E3779; for i = 0 it is black.
        const uint32_t c = 0xFF000000u | (uint32_t(i) * 2654435761u >> 8 & 0xFFFFFFu);
        v.push_back({x, y, c});
        v.push_back({x + 6, y, c});
        v.push_back({x, y + 6, c});
    }
    return v;
}

// The plain OpenGL side: one static buffer, one program, one draw per frame.
struct RawGL {
// One list expanded twice, first into null function pointers and then into the code that loads
// them, so a further GL function needs a single new entry here.
#define RAW_GL(X)                                                                                                   \
    X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)           \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                         \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)                                      \
    X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                 \
    X(PFNGLATTACHSHADERPROC, AttachShader) X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLUSEPROGRAMPROC, UseProgram)     \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation) X(PFNGLVIEWPORTPROC, Viewport)                                  \
    X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear) X(PFNGLDRAWARRAYSPROC, DrawArrays)                    \
    X(PFNGLFINISHPROC, Finish) X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                            \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                       \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer) X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)              \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)
#define RAW_DECLARE(type, name) type name = nullptr;
    RAW_GL(RAW_DECLARE)
#undef RAW_DECLARE
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    // Leaves the program, vertex array, framebuffer and viewport bound in this context, and Frame
    // draws with that state without setting it again. Drawing goes to a renderbuffer of the full
    // target size, so the 64 x 64 window does not matter. The 960 and 540 in the vertex shader are
    // half of kWidth and kHeight and must change with them: x = 0 maps to -1 and x = 1920 to 1,
    // while y is flipped so that 0 is the top.
    bool Init(const std::vector<Vertex>& vertices) {
        window = gpu::CreateHiddenWindow(64, 64);
        if (window == nullptr) return false;
        context = SDL_GL_CreateContext(window);
        if (context == nullptr) return false;
        SDL_GL_MakeCurrent(window, context);
// Needs the context made current above; the first name that cannot be found ends Init with false.
#define RAW_LOAD(type, name) name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); if (!name) return false;
        RAW_GL(RAW_LOAD)
#undef RAW_LOAD
        const char* vs = "#version 330 core\nin vec2 p; in vec4 c; out vec4 vc; uniform vec2 s;\n"
                         "void main(){ gl_Position = vec4(p.x / 960.0 - 1.0, 1.0 - p.y / 540.0, 0.0, 1.0); vc = c; }";
        const char* fs = "#version 330 core\nin vec4 vc; out vec4 o;\nvoid main(){ o = vc; }";
        GLuint program = CreateProgram();
        for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
            GLuint shader = CreateShader(kind);
            ShaderSource(shader, 1, &text, nullptr);
            CompileShader(shader);
            AttachShader(program, shader);
        }
        // Attribute locations take effect at the next link, so both are bound before LinkProgram;
        // they match the indices 0 and 1 enabled below.
        BindAttribLocation(program, 0, "p");
        BindAttribLocation(program, 1, "c");
        LinkProgram(program);
        UseProgram(program);
        GLuint vao = 0, buffer = 0, fbo = 0, colour = 0;
        GenVertexArrays(1, &vao);
        BindVertexArray(vao);
        GenBuffers(1, &buffer);
        BindBuffer(GL_ARRAY_BUFFER, buffer);
        BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
        EnableVertexAttribArray(0);
        EnableVertexAttribArray(1);
        // Each pointer call records the buffer bound to GL_ARRAY_BUFFER at that moment, so the
        // buffer has to be bound first.
        VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
        // An ARGB word lies in little-endian memory as B, G, R, A, which GL_BGRA reads back in the
        // right order; normalising turns 0..255 into 0..1.
        VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(8));
        GenFramebuffers(1, &fbo);
        BindFramebuffer(GL_FRAMEBUFFER, fbo);
        GenRenderbuffers(1, &colour);
        BindRenderbuffer(GL_RENDERBUFFER, colour);
        RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        Viewport(0, 0, kWidth, kHeight);
        return true;
    }

    // Milliseconds of one frame.
    double Frame() {
        SDL_GL_MakeCurrent(window, context);
        // The clock starts after the context switch, so the cost of changing sides is not counted;
        // DeviceFrame does the same.
        auto start = Clock::now();
        // 0.125 * 255 is 31.875, which rounds to 32 or 0x20, the grey DeviceFrame clears to.
        ClearColor(0.125f, 0.125f, 0.125f, 1.0f);
        Clear(GL_COLOR_BUFFER_BIT);
        DrawArrays(GL_TRIANGLES, 0, kTriangles * 3);
        // Waits for the GPU; without it the time would cover little more than issuing the
        // commands.
        Finish();
        return Since(start) * 1e3;
    }
};

// Milliseconds of one frame on the device side. The flush comes before Finish so that work still
// held in the batch is sent to the GPU and waited for inside the timed span.
double DeviceFrame(CVertexBuffer* buffer) {
    g_Display.device->MakeCurrent();
    auto start = Clock::now();
    Display_Clear(0xFF202020u, 1.0f, 0, 1);
    VertexBuffer_Submit(buffer, 4, nullptr);
    GraphicsFlush();
    g_Display.device->Finish();
    return Since(start) * 1e3;
}

// Sorts its own copy, so the caller's order is kept. For an even count it takes the upper of the
// two middle values: with 20 times, index 10, the eleventh smallest. The list must not be empty,
// which main ensures by running at least one frame.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 20;
    // atoi gives 0 for text that is not a number, so such an argument means one frame.
    if (frames < 1) frames = 1;
    TErrStreamConsole quiet;
    dbg_csol = &quiet;
    const std::vector<Vertex> vertices = Triangles();

    SDL_Window* window = gpu::CreateHiddenWindow(kWidth, kHeight);
    if (window == nullptr || !GR_D3D_Init(window, kWidth, kHeight, 0)) {
        std::fprintf(stderr, "no device: %s\n", gpu::LastError());
        return 1;
    }
    Start_Frame();
    // The room's view over the whole target; opaque triangles, as on the plain side.
    Graphics_SetViewProjection(0, 0, kWidth, kHeight, 0);
    GPUState_SetRenderState(RS_AlphaBlend, 0);
    auto format = std::make_shared<CVertexFormat>();
    // The elements are added in the order of the Vertex fields, two floats and then the colour.
    VertexFormat_AddElement(format.get(), kVertexFloat2, kUsagePosition, 1);
    VertexFormat_AddElement(format.get(), kVertexColour, kUsageColour, 2);
    VertexFormat_Register(format);
    // Fills the buffer directly instead of vertex by vertex, so the write position (3,600,000
    // bytes), the vertex count (300,000) and the format have to be set by hand, all before the
    // freeze. A failed freeze is only reported: the buffer is still returned and timed.
    auto make = [&](bool freeze) {
        CVertexBuffer* b = VertexBuffer_Get(VertexBuffer_New(uint32_t(vertices.size() * sizeof(Vertex))));
        std::memcpy(b->data, vertices.data(), vertices.size() * sizeof(Vertex));
        b->writePosition = uint32_t(vertices.size() * sizeof(Vertex));
        b->vertexCount = uint32_t(vertices.size());
        b->finished = format;
        if (freeze && !VertexBuffer_Freeze(b)) std::fprintf(stderr, "could not freeze\n");
        return b;
    };
    CVertexBuffer* frozen = make(true);
    CVertexBuffer* loose = make(false);

    RawGL raw;
    if (!raw.Init(vertices)) {
        std::fprintf(stderr, "no plain OpenGL context: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("%d frames each (median), %dx%d target, %d triangles of 12-byte vertices per frame\n\n", frames, kWidth,
                kHeight, kTriangles);
    // The sides take turns frame by frame, so that a busy machine slows them alike.
    std::vector<double> rawMs, frozenMs, looseMs;
    // Round -1 is a warm-up: all three draws run but their times are dropped, so first-use costs
    // stay out of the medians.
    for (int f = -1; f < frames; ++f) {
        const double r = raw.Frame(), fr = DeviceFrame(frozen), lo = DeviceFrame(loose);
        if (f < 0) continue;
        rawMs.push_back(r);
        frozenMs.push_back(fr);
        looseMs.push_back(lo);
    }
    const double rawMedian = Median(rawMs);
    std::printf("%-24s %10s %10s %14s\n", "", "frame ms", "rawGL ms", "speed vs raw");
    // The ratio is plain time over device time: 2.00 ms against 2.50 ms prints 0.80x, so below 1
    // the device is slower.
    std::printf("%-24s %10.2f %10.2f %13.2fx\n", "frozen vertex buffer", Median(frozenMs), rawMedian,
                rawMedian / Median(frozenMs));
    std::printf("%-24s %10.2f %10.2f %13.2fx\n", "copied into the batch", Median(looseMs), rawMedian,
                rawMedian / Median(looseMs));
    // The picture is really drawn: the first triangle's colour at its corner.
    DeviceFrame(frozen);
    // Counts pixels that differ from the clear colour, with alpha masked off. A count of 0 would
    // mean that nothing was drawn there and the times above say nothing.
    int covered = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) covered += (Display_GetPixel(x, y) & 0xFFFFFF) != 0x202020 ? 1 : 0;
    std::printf("\nof the 200 x 200 pixels at the top left, %d are covered by triangles\n", covered);
    // Buffers and formats go while the device is still up; frozen and loose must not be used after
    // this.
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    End_Frame(false);
    Display_Shutdown();
    return 0;
}
