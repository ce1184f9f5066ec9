// Alpha-blended textured 32 x 32 quads into a 1920 x 1080 target, N per frame,
// through the vertex batch and the device, side by side with a plain OpenGL
// loop doing the same work in its own context. Prints the time per frame (with
// the GPU finished), the CPU time spent submitting per quad, and the ratios.
// Then the same N quads drawn from a writer-made container's texture page
// through the page-entry emitter, and a full-screen 1920 x 1080 texture page
// drawn 10 times per frame, each beside the plain OpenGL loop.
//
//   SDL_VIDEODRIVER=offscreen build/default/bench/bench_gfx_device [frames]
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>
#include <GL/glcorearb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "core/Console.h"
#include "core/Core_Settings.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "platform/gpu/Gpu.h"
#include "app/Game_Load.h"

namespace {

// Each workload runs in two separate OpenGL contexts, the device's and one of its own in RawGL,
// and both sides take their quad positions and colours from the same helpers. Texels and
// ScreenTexels supply the pixels, RunFrames and RawGL::Run time a warm-up frame plus the measured
// ones, and Average turns their sums into a Result that main prints side by side. Both sides time
// the same three spans, so a change to what one counts as submit or draw must be mirrored in the
// other. Only one context is current at a time: RawGL::Run switches to its own and leaves it
// current, so the device must be made current again before its next run.
constexpr int kWidth = 1920, kHeight = 1080, kQuad = 32;

using Clock = std::chrono::steady_clock;
// Seconds as a double; Average does the scaling to milliseconds and nanoseconds.
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The layout is a contract: 24 bytes with the position at 0, the colour at 12 and the texture
// coordinates at 16. The stride passed to VertexBuffer_Allocate and the attribute offsets in
// RawGL::Init repeat these numbers, so a new or moved field must be changed there too.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The same quads for every side: positions on a scrolling grid, varied colours (ARGB).
inline void PlaceQuad(int i, int frame, float* x, float* y, uint32_t* c) {
    *x = static_cast<float>((i * 37 + frame * 3) % (kWidth - kQuad));
    *y = static_cast<float>((i * 61) % (kHeight - kQuad));
    *c = 0xC0000000u | (static_cast<uint32_t>(i) * 2654435761u >> 8 & 0xFFFFFFu);
}

// Six vertices make two triangles that share the diagonal from top right to bottom left, so v must
// have room for six.
inline void WriteQuad(Vertex* v, int i, int frame) {
    float x, y;
    uint32_t c;
    // Quad 100 in frame 2 gets x = (3700 + 6) % 1888 = 1818 and y = 6100 % 1048 = 860. The
    // remainders keep the far edges inside the target from frame 0 on; in the warm-up frame -1
    // quad 0 lands at x = -3, as the remainder keeps the sign.
    PlaceQuad(i, frame, &x, &y, &c);
    float x1 = x + kQuad, y1 = y + kQuad;
    v[0] = {x, y, 0, c, 0, 0};
    v[1] = {x1, y, 0, c, 1, 0};
    v[2] = {x, y1, 0, c, 0, 1};
    v[3] = v[1];
    v[4] = {x1, y1, 0, c, 1, 1};
    v[5] = v[2];
}

// A quad over the whole 1920 x 1080 target showing a whole texture of that size.
inline void WriteScreenQuad(Vertex* v, uint32_t c) {
    // Positions are in target pixels while texture coordinates run from 0 to 1, so each texel
    // falls on one pixel.
    const float w = kWidth, h = kHeight;
    v[0] = {0, 0, 0, c, 0, 0};
    v[1] = {w, 0, 0, c, 1, 0};
    v[2] = {0, h, 0, c, 0, 1};
    v[3] = v[1];
    v[4] = {w, h, 0, c, 1, 1};
    v[5] = v[2];
}

// A full-screen picture, half transparent, so that every layer blends.
std::vector<uint32_t> ScreenTexels() {
    std::vector<uint32_t> t(size_t(kWidth) * kHeight);
    // Red follows x and green follows y, both wrapping every 256 texels: the texel at x = 300, y =
    // 2 is 0x802C0240.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            t[size_t(y) * kWidth + x] = 0x80000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x40;
    return t;
}

// An opaque white disc on a mostly transparent white ground. With white texels the vertex colour
// alone decides the tint, and the two alpha levels make blending matter over the whole quad.
std::vector<uint32_t> Texels() {
    std::vector<uint32_t> t(kQuad * kQuad);
    for (int y = 0; y < kQuad; ++y)
        for (int x = 0; x < kQuad; ++x) {
            // The centre is texel 16, so the offsets run from -16 to 15 and the disc is one texel
            // short on the left and top: x = 0, y = 16 gives 256, which is not below 256, and
            // takes the faint alpha.
            int dx = x - 16, dy = y - 16;
            uint32_t a = dx * dx + dy * dy < 256 ? 0xFF : 0x40;
            t[static_cast<size_t>(y * kQuad + x)] = a << 24 | 0xFFFFFF;
        }
    return t;
}

// Averages over the measured frames, filled by Average in the order of the fields, so reordering
// them would silently swap the printed columns.
struct Result {
    // Includes clearing, presenting and the wait for the GPU, so it is more than the sum of the
    // submit and draw times.
    double frameMs = 0;
    double submitNsPerQuad = 0;  // reserving (or mapping) and writing the vertices
    double drawMs = 0;           // handing them to the driver (the draw calls)
    double drawCalls = 0;
};

// Per-frame and per-quad figures from the sums of the measured frames.
Result Average(double total, double submit, double draw, double drawCalls, int frames, int n) {
    // The inputs are sums in seconds. With 10 frames of 1000 quads, a total of 0.02 s gives 2 ms a
    // frame and a submit sum of 0.001 s gives 100 ns a quad. Neither frames nor n may be zero.
    return Result{total / frames * 1e3, submit / frames / n * 1e9, draw / frames * 1e3, drawCalls / frames};
}

// Frames of n quads through the device; emit(i, frame) draws quad i.
template <typename Emit>
Result RunFrames(int n, int frames, Emit emit) {
    // The device must be current on entry. The emitter is a template parameter, so its call can be
    // inlined and adds little to the submit time measured here.
    double submit = 0, draw = 0, total = 0;
    uint64_t draws = 0;
    for (int f = -1; f < frames; ++f) {  // frame -1 warms up
        auto start = Clock::now();
        Start_Frame();
        Display_Clear(0xFF202020u, 1.0f, 0, kClearColour);
        // Draw calls that happen inside the loop (the buffer filled) count as draw time.
        uint64_t driver = g_Display.device->GetStats().driverNanoseconds;
        auto submitStart = Clock::now();
        for (int i = 0; i < n; ++i) emit(i, f);
        // The counter is read as a difference across the loop, which leaves just the driver time
        // spent while emitting. That share is taken out of submit and added to draw below: a loop
        // of 5 ms with 2 ms in the driver gives 3 ms of submit.
        double inDriver = static_cast<double>(g_Display.device->GetStats().driverNanoseconds - driver) * 1e-9;
        double s = Since(submitStart) - inDriver;
        auto drawStart = Clock::now();
        // Quads still waiting in the batch are drawn here, inside the draw timing; without this
        // call their cost would fall outside both figures.
        GraphicsFlush();
        double d = Since(drawStart) + inDriver;
        End_Frame(true);
        // Waits for the GPU, so that the frame time covers the rendering itself and no work spills
        // into the next frame's timing.
        g_Display.device->Finish();
        if (f < 0) {
            // The draw-call counter is read once after the warm-up and again after the last frame,
            // so the warm-up's draws are left out of the average.
            draws = g_Display.device->GetStats().drawCalls;
            continue;
        }
        submit += s;
        draw += d;
        total += Since(start);
    }
    return Average(total, submit, draw, static_cast<double>(g_Display.device->GetStats().drawCalls - draws), frames, n);
}

Result RunDevice(GPUTexture* texture, int n, int frames) {
    return RunFrames(n, frames, [texture](int i, int f) {
        // Reserves six vertices of 24 bytes and writes straight into the returned memory, so both
        // the reservation and the writing count as submit time.
        WriteQuad(static_cast<Vertex*>(VertexBuffer_Allocate(4, texture, 24, 6)), i, f);
    });
}

// The same quads as page-entry draws: position, blue-green-red colour and alpha.
Result RunEntry(TexturePageEntry* entry, int n, int frames) {
    return RunFrames(n, frames, [entry](int i, int f) {
        float x, y;
        uint32_t c;
        PlaceQuad(i, f, &x, &y, &c);
        // Swaps red and blue and drops the alpha, which goes separately as a fraction: 0xC0112233
        // becomes 0x332211 with alpha 192 / 255, about 0.75.
        const uint32_t bgr = (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
        TexturePageEntry_DrawExt(entry, 0, 0, x, y, 1, 1, 0, bgr, static_cast<float>(c >> 24) / 255.0f);
    });
}

// A writer-made container holding one sprite whose frame is the quad texture;
// its page is made on this device and its entry returned (nullptr on failure).
TexturePageEntry* LoadPageEntry(const std::vector<uint32_t>& texels, std::vector<uint8_t>* container) {
    // The pixel block is sized for exactly kQuad x kQuad, so texels must not hold more than that
    // or the loop writes past its end.
    gamedata::Image frame{kQuad, kQuad, std::vector<uint8_t>(kQuad * kQuad * 4)};
    for (size_t i = 0; i < texels.size(); ++i) {
        const uint32_t t = texels[i];
        // Unpacks each ARGB word into bytes in the order red, green, blue, alpha.
        frame.rgba[i * 4 + 0] = static_cast<uint8_t>(t >> 16);
        frame.rgba[i * 4 + 1] = static_cast<uint8_t>(t >> 8);
        frame.rgba[i * 4 + 2] = static_cast<uint8_t>(t);
        frame.rgba[i * 4 + 3] = static_cast<uint8_t>(t >> 24);
    }
    gamedata::GameData game;
    gamedata::Sprite sprite;
    sprite.name = "spr_bench";
    sprite.width = sprite.height = kQuad;
    sprite.frames.push_back(frame);
    game.sprites.push_back(sprite);
    *container = gamedata::WriteContainer(game);
    // The globals and the returned entry point into the caller's vector. It must stay alive and
    // must not be resized or reassigned while the entry is in use.
    g_GameDataBase = container->data();
    g_GameDataSize = container->size();
    // The chunk log goes to standard output; keep it out of the figures.
    std::fflush(stdout);
    // Descriptor 1 is pointed at the null device for the load and then put back from the saved
    // copy. The flushes on both sides matter: the first sends earlier text to the real output, the
    // second drops buffered log text before the output returns.
    const int saved = dup(STDOUT_FILENO), null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    const bool loaded = ProcessChunks(container->data(), container->size());
    std::fflush(stdout);
    if (saved >= 0) dup2(saved, STDOUT_FILENO);
    if (saved >= 0) close(saved);
    if (null >= 0) close(null);
    if (!loaded || g_TPAGBody == nullptr) return nullptr;
    uint32_t offset;
    // Reads the 32-bit value 4 bytes into the body, which is used as an offset from the start of
    // the container, not from the chunk. Copying it avoids relying on the alignment of the
    // address.
    std::memcpy(&offset, g_TPAGBody + 4, 4);
    return reinterpret_cast<TexturePageEntry*>(container->data() + offset);
}

// The plain OpenGL side.
struct RawGL {
// One list of function types and names, expanded once to declare the pointers and once to load
// them. A new OpenGL call needs just an entry here, under its name without the gl prefix.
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
    GLuint fbo = 0, buffer = 0, quadTexture = 0, screenTexture = 0;
    // The size of the buffer's current storage. Run grows it when a frame needs more and never
    // shrinks it, so a later, smaller run reuses the storage.
    uint32_t bufferBytes = 0;

    // Sets up all the state that stays fixed between runs: program, vertex layout, blending and
    // viewport. Run relies on it and rebinds just the texture and the framebuffers, so state
    // changed elsewhere in this context would carry into the figures. Ends with this context
    // current.
    bool Init(const std::vector<uint32_t>& texels, const std::vector<uint32_t>& screen) {
        window = gpu::CreateHiddenWindow(kWidth, kHeight);
        if (!window) return false;
        context = SDL_GL_CreateContext(window);
        if (!context) return false;
        SDL_GL_MakeCurrent(window, context);
        // Swaps must not wait for the display's refresh, or the frame time would measure the
        // refresh rate.
        SDL_GL_SetSwapInterval(0);
// The expansion holds a return, so the first function that cannot be found makes Init fail. It
// needs the context to be current, hence its place after the switch.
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
        // Maps pixels to clip space: x = 0 gives -1, 960 gives 0 and 1920 gives 1. The program
        // must be in use first, as the call sets the uniform of the current one. Pixel row 0 lands
        // at the bottom here; the blit in Run turns the picture over.
        Uniform2f(GetUniformLocation(program, "s"), 2.0f / kWidth, 2.0f / kHeight);
        GLuint vao, colour;
        GenVertexArrays(1, &vao);
        BindVertexArray(vao);
        GenBuffers(1, &buffer);
        // Must come before the attribute pointers, which record the array buffer bound at the time
        // of the call.
        BindBuffer(GL_ARRAY_BUFFER, buffer);
        EnableVertexAttribArray(0);
        EnableVertexAttribArray(1);
        EnableVertexAttribArray(2);
        VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(0));
        // On a little-endian machine an ARGB word lies in memory as blue, green, red, alpha.
        // GL_BGRA puts the channels back in order and is allowed only with normalised values,
        // hence GL_TRUE.
        VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<void*>(12));
        VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
        for (auto [name, w, h, data] : {std::tuple{&screenTexture, kWidth, kHeight, screen.data()},
                                         std::tuple{&quadTexture, kQuad, kQuad, texels.data()}}) {
            GenTextures(1, name);
            BindTexture(GL_TEXTURE_2D, *name);
            TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, data);
            // No mipmaps are uploaded, and the default minifying filter needs them; without this
            // line the texture would be incomplete and would not sample properly.
            TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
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

    // n quads per frame from the quad texture, or n full-screen quads from
    // the screen texture.
    Result Run(int n, int frames, bool fullScreen = false) {
        // The device's context may be current, and the OpenGL calls below act on whichever one is.
        SDL_GL_MakeCurrent(window, context);
        BindTexture(GL_TEXTURE_2D, fullScreen ? screenTexture : quadTexture);
        double submit = 0, draw = 0, total = 0;
        // Six vertices of 24 bytes a quad: 50000 quads need 7200000 bytes.
        uint32_t bytes = static_cast<uint32_t>(n) * 6 * sizeof(Vertex);
        for (int f = -1; f < frames; ++f) {
            auto start = Clock::now();
            // The end of each frame leaves the window's framebuffer bound for drawing, so the
            // offscreen target has to be bound again.
            BindFramebuffer(GL_FRAMEBUFFER, fbo);
            // 0.125 rounds to 32 of 255, the same grey as the 0x202020 the device side clears to.
            ClearColor(0.125f, 0.125f, 0.125f, 1.0f);
            Clear(GL_COLOR_BUFFER_BIT);
            auto mapStart = Clock::now();
            if (bufferBytes < bytes) {
                BufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
                bufferBytes = bytes;
            }
            auto* v = static_cast<Vertex*>(
                MapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
            // Growing and mapping the buffer count as draw time, not submit, to match the device
            // side, where driver time is taken out of submit.
            double d = Since(mapStart);
            auto submitStart = Clock::now();
            for (int i = 0; i < n; ++i) {
                if (fullScreen) WriteScreenQuad(v + i * 6, 0xFFFFFFFFu);
                else WriteQuad(v + i * 6, i, f);
            }
            double s = Since(submitStart);
            auto drawStart = Clock::now();
            UnmapBuffer(GL_ARRAY_BUFFER);
            DrawArrays(GL_TRIANGLES, 0, n * 6);
            d += Since(drawStart);
            BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
            BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            // The destination's y range is reversed, which puts row 0 of the target at the top of
            // the window. The blit and swap count in the frame time but not in the draw time.
            BlitFramebuffer(0, 0, kWidth, kHeight, 0, kHeight, kWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            SDL_GL_SwapWindow(window);
            Finish();
            if (f < 0) continue;
            submit += s;
            draw += d;
            total += Since(start);
        }
        // Passing frames as the draw-call sum gives 1 a frame, which is what the loop issues.
        return Average(total, submit, draw, frames, frames, n);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 10;
    // A word that is not a number reads as 0 and, like a negative count, becomes one frame, which
    // keeps the averages from dividing by zero.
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
    const std::vector<uint32_t> screen = ScreenTexels();
    // Declared here rather than inside the loader because the entry points into its bytes until
    // the last page run is done.
    std::vector<uint8_t> container;
    TexturePageEntry* entry = LoadPageEntry(texels, &container);
    const int32_t screenPage = TexturePage_CreateFromPixels(kWidth, kHeight,
                                                            reinterpret_cast<const uint8_t*>(screen.data()),
                                                            uint32_t(screen.size() * 4));
    g_Display.device->MakeCurrent();
    if (entry == nullptr || !TexturePage_Exists(screenPage)) {
        std::fprintf(stderr, "the texture pages could not be made\n");
        return 1;
    }
    RawGL raw;
    if (!raw.Init(texels, screen)) {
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
        // Undoes the growth left by the previous quad count, so that the 'as is' run does not
        // start with an already grown buffer.
        VertexBuffer_FreePool();
        g_VertexBatch.singleCapacity = 0x48000;
        Result asIs = RunDevice(texture, n, frames);
        // One reservation of the whole frame grows the buffer; it is given back unused.
        VertexBuffer_Allocate(4, texture, 24, static_cast<uint32_t>(n) * 6);
        // The count must match the reservation above, so that no unwritten vertices are left to be
        // drawn by the flush that follows.
        VertexBatch_Unreserve(static_cast<uint32_t>(n) * 6);
        GraphicsFlush();
        Result grown = RunDevice(texture, n, frames);
        // Both device rows share one plain OpenGL result. The ratios are device over plain, so a
        // value above 1 means the device took longer.
        for (auto [name, d] : {std::pair{"as is", asIs}, std::pair{"grown", grown}})
            std::printf("%6d %7s | %9.2f %11.1f %8.2f %6.1f | %9.2f %11.1f %8.2f | %11.2f %11.2f\n", n, name, d.frameMs,
                        d.submitNsPerQuad, d.drawMs, d.drawCalls, rawResult.frameMs, rawResult.submitNsPerQuad,
                        rawResult.drawMs, d.frameMs / rawResult.frameMs, d.submitNsPerQuad / rawResult.submitNsPerQuad);
    }

    std::printf("\nThrough the texture-page path: the same quads drawn with TexturePageEntry_DrawExt from a container's\n"
                "page (writer-made, PNG page), and a 1920x1080 page drawn whole with TexturePage_Draw 10 times a frame\n\n");
    std::printf("%6s %7s | %9s %11s %8s %6s | %9s %8s | %11s\n", "quads", "path", "frame ms", "submit ns/q", "draw ms",
                "draws", "rawGL ms", "draw ms", "frame ratio");
    auto report = [](int n, const char* name, const Result& d, const Result& r) {
        std::printf("%6d %7s | %9.2f %11.1f %8.2f %6.1f | %9.2f %8.2f | %11.2f\n", n, name, d.frameMs,
                    d.submitNsPerQuad, d.drawMs, d.drawCalls, r.frameMs, r.drawMs, d.frameMs / r.frameMs);
    };
    // The batch is not reset between these counts, so the page runs start with the capacity that
    // the last 'grown' run left.
    for (int n : {1000, 10000, 50000}) {
        Result rawResult = raw.Run(n, frames);
        g_Display.device->MakeCurrent();
        report(n, "page", RunEntry(entry, n, frames), rawResult);
    }
    constexpr int kLayers = 10;
    // The layer count takes the place of the quad count, so the per-quad submit column is
    // nanoseconds per full-screen layer in this row.
    Result rawScreen = raw.Run(kLayers, frames, true);
    g_Display.device->MakeCurrent();
    report(kLayers, "screen", RunFrames(kLayers, frames, [screenPage](int, int) { TexturePage_Draw(screenPage, 0, 0); }),
           rawScreen);

    // The pages and the texture are released while the device still exists; the shutdown comes
    // last.
    TexturePage_FreeAll();
    GPUTexture_Free(texture);
    Display_Shutdown();
    return 0;
}
