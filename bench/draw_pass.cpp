// N instances without draw events, each drawing a 32 x 32 alpha-blended
// sprite frame from one texture page, through the whole drawing pass (the
// application surface of 1920 x 1080, the events, the blit into the back
// buffer, presentation), side by side with a plain OpenGL loop that draws the
// same quads into a framebuffer and copies it to the window.
//
// Two ways: with the GPU finished after every frame (the cost of a frame on
// its own), and as a frame loop that only presents (100 frames, no finish),
// where the CPU of one frame overlaps the rasterising of the one before.
// "pass CPU ns/inst" is the drawing pass's own CPU time per instance: the
// instances drawn (default drawing, culling, the quads written into the
// batch) less the time inside the driver's calls, measured apart from the
// frames above (with a software rasteriser the device's work would
// otherwise be counted in). Each figure is the best of three rounds taken in
// turn with the plain loop.
//
//   SDL_VIDEODRIVER=offscreen build/default/bench/bench_draw_pass [frames] [instances,...] [finish|loop]
#include <SDL.h>
#include <GL/glcorearb.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "asset/Sprite_Main.h"
#include "core/Console.h"
#include "core/Game_Header.h"
#include "draw/Draw_Room.h"
#include "gfx/Surface_Main.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/Graphics_Window.h"
#include "gfx/TexturePage.h"
#include "platform/gpu/Gpu.h"
#include "world/Instance_Class.h"
#include "world/Object_Lists.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Variable_BuiltIn.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kQuad = 32, kLoopFrames = 100, kRounds = 3;

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
// Processor time of the whole process (the rasteriser's threads included).
double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Where quad i lies, the same for both sides.
void Place(int i, float* x, float* y) {
    *x = static_cast<float>((i * 37) % (kWidth - kQuad));
    *y = static_cast<float>((i * 61) % (kHeight - kQuad));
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

struct Figures {
    double frameMs = 0;
    double cpuMs = 0;  // processor time of the process per frame
    double passNsPerInstance = 0;
};

// The plain OpenGL side: one buffer mapped, written and drawn per frame into
// a framebuffer of the target's size, then copied to the window.
struct PlainGL {
#define PLAIN_GL(X)                                                                                              \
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
#define PLAIN_DECLARE(type, name) type name = nullptr;
    PLAIN_GL(PLAIN_DECLARE)
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint fbo = 0, buffer = 0, texture = 0;
    uint32_t bufferBytes = 0;

    bool Init(const std::vector<uint32_t>& texels) {
        window = gpu::CreateHiddenWindow(kWidth, kHeight);
        if (!window) return false;
        context = SDL_GL_CreateContext(window);
        if (!context) return false;
        SDL_GL_MakeCurrent(window, context);
        SDL_GL_SetSwapInterval(0);
#define PLAIN_LOAD(type, name) name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); if (!name) return false;
        PLAIN_GL(PLAIN_LOAD)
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
        GLuint vao, colour;
        GenVertexArrays(1, &vao);
        BindVertexArray(vao);
        GenBuffers(1, &buffer);
        BindBuffer(GL_ARRAY_BUFFER, buffer);
        for (GLuint i = 0; i < 3; ++i) EnableVertexAttribArray(i);
        VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(0));
        VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<void*>(12));
        VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
        GenTextures(1, &texture);
        BindTexture(GL_TEXTURE_2D, texture);
        TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kQuad, kQuad, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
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

    void Frame(int n) {
        BindFramebuffer(GL_FRAMEBUFFER, fbo);
        ClearColor(0.125f, 0.125f, 0.125f, 1.0f);
        Clear(GL_COLOR_BUFFER_BIT);
        const uint32_t bytes = static_cast<uint32_t>(n) * 6 * sizeof(Vertex);
        if (bufferBytes < bytes) {
            BufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
            bufferBytes = bytes;
        }
        auto* v = static_cast<Vertex*>(
            MapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
        for (int i = 0; i < n; ++i, v += 6) {
            float x, y;
            Place(i, &x, &y);
            const float x1 = x + kQuad, y1 = y + kQuad;
            v[0] = {x, y, 0, 0xFFFFFFFFu, 0, 0};
            v[1] = {x1, y, 0, 0xFFFFFFFFu, 1, 0};
            v[2] = {x, y1, 0, 0xFFFFFFFFu, 0, 1};
            v[3] = v[1];
            v[4] = {x1, y1, 0, 0xFFFFFFFFu, 1, 1};
            v[5] = v[2];
        }
        UnmapBuffer(GL_ARRAY_BUFFER);
        DrawArrays(GL_TRIANGLES, 0, n * 6);
        BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        BlitFramebuffer(0, 0, kWidth, kHeight, 0, kHeight, kWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);
    }

    Figures Run(int n, int frames, bool finish) {
        SDL_GL_MakeCurrent(window, context);
        Frame(n);
        Finish();
        const auto start = Clock::now();
        const double cpu = ProcessSeconds();
        for (int f = 0; f < frames; ++f) {
            Frame(n);
            if (finish) Finish();
        }
        Finish();
        return Figures{Since(start) / frames * 1e3, (ProcessSeconds() - cpu) / frames * 1e3};
    }
};

// The room: one object type without events, n instances of it showing the sprite.
std::vector<uint8_t> g_Container;

bool MakeRoom(CRoom* room, int32_t sprite, int n) {
    room->DeleteInstances();
    for (int i = 0; i < n; ++i) {
        float x, y;
        Place(i, &x, &y);
        CInstance* instance = room->CreateInstance(x, y, 0);
        if (instance == nullptr) return false;
        instance->visible = true;
        instance->SetSpriteIndex(sprite);
    }
    return true;
}

Figures RunPass(int n, int frames, bool finish) {
    gpu::Device* device = g_Display.device;
    device->MakeCurrent();
    auto frame = [&] {
        Start_Frame();
        DrawRoom();
        End_Frame(true);
    };
    frame();
    device->Finish();
    const auto start = Clock::now();
    const double processor = ProcessSeconds();
    for (int f = 0; f < frames; ++f) {
        frame();
        if (finish) device->Finish();
    }
    device->Finish();
    Figures figures{Since(start) / frames * 1e3, (ProcessSeconds() - processor) / frames * 1e3, 0};
    // The pass's own work per instance: the room's instances drawn into the
    // application surface, less the time inside the driver's calls.
    double cpu = 0;
    for (int f = 0; f < frames; ++f) {
        Start_Frame();
        SurfaceSetTargetDirect(g_AppSurface.id);
        const uint64_t driver = device->GetStats().driverNanoseconds;
        const auto t = Clock::now();
        DrawInstancesOnly();
        cpu += Since(t) - double(device->GetStats().driverNanoseconds - driver) * 1e-9;
        SurfaceResetTargetDirect();
        End_Frame(false);
        device->Finish();
    }
    figures.passNsPerInstance = cpu / frames / n * 1e9;
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 20;
    if (frames < 1) frames = 1;
    // Instance counts and one of the two ways may be chosen, for a quick look.
    std::vector<int> counts;
    for (const char* at = argc > 2 ? argv[2] : ""; *at != '\0';) {
        char* end = nullptr;
        const long n = std::strtol(at, &end, 10);
        if (end == at || n < 1 || n > 1000000) {
            std::fprintf(stderr, "instance counts: numbers from 1 to 1000000 with commas between\n");
            return 1;
        }
        counts.push_back(int(n));
        at = *end == ',' ? end + 1 : end;
    }
    if (counts.empty()) counts = {1000, 10000, 50000};
    const char* way = argc > 3 ? argv[3] : "";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TErrStreamConsole quiet;
    dbg_csol = &quiet;
    rel_csol = &quiet;
    const std::vector<uint32_t> texels = Texels();

    SDL_Window* window = gpu::CreateHiddenWindow(kWidth, kHeight);
    if (window == nullptr || !GR_D3D_Init(window, kWidth, kHeight, 0)) {
        std::fprintf(stderr, "no device: %s\n", gpu::LastError());
        return 1;
    }
    // One object type without events, read as the game data's OBJT chunk.
    gamedata::GameData game;
    game.header.formatVersion = 15;
    gamedata::Object object;
    object.name = "obj_ball";
    game.objects.push_back(object);
    g_Container = gamedata::WriteContainer(game);
    g_GameDataBase = g_Container.data();
    g_GameDataSize = g_Container.size();
    g_GameDataVersion = 15;
    bool objects = false;
    for (size_t at = 8; at + 8 <= g_Container.size();) {
        uint32_t length;
        std::memcpy(&length, g_Container.data() + at + 4, 4);
        if (std::memcmp(g_Container.data() + at, "OBJT", 4) == 0)
            objects = Object_Load(g_Container.data() + at + 8, length, ChunkContext{g_Container.data(), uint32_t(g_Container.size()), false});
        at += 8 + length;
    }
    ObjectLists_Rebuild();
    auto* sprite = new CSprite();
    sprite->width = sprite->height = kQuad;
    sprite->frameCount = 1;
    sprite->rotationRadius = 46;
    sprite->frameTextures.push_back(TexturePage_CreateFromPixels(
        kQuad, kQuad, reinterpret_cast<const uint8_t*>(texels.data()), uint32_t(texels.size() * 4)));
    const int32_t spriteIndex = Sprite_Add(sprite);
    auto* room = new CRoom();
    room->width = kWidth;
    room->height = kHeight;
    room->colour = 0x202020;
    g_RunRoom = room;
    g_WindowBaseWidth = kWidth;
    g_WindowBaseHeight = kHeight;

    PlainGL plain;
    if (!objects || !plain.Init(texels)) {
        std::fprintf(stderr, "no objects or no plain OpenGL context: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("%dx%d, 32x32 alpha-blended sprite frames from one texture page, instances without draw events\n",
                kWidth, kHeight);
    std::printf("pass: DrawRoom into the application surface, blit to the back buffer, present; plain GL: the quads "
                "into a framebuffer, blit to the window, swap\n\n");
    const bool surfaceOff = std::getenv("BENCH_NO_APP_SURFACE") != nullptr;
    g_AppSurface.enabled = !surfaceOff;
    if (surfaceOff) std::printf("(application surface off: the room drawn straight into the back buffer)\n");
    for (bool finish : {true, false}) {
        if ((finish && std::strcmp(way, "loop") == 0) || (!finish && std::strcmp(way, "finish") == 0)) continue;
        const int count = finish ? frames : kLoopFrames;
        std::printf(finish ? "finished after every frame (%d frames)\n" : "frame loop, presents only (%d frames)\n",
                    count);
        std::printf("%9s | %10s %10s | %10s | %10s %16s | %10s %10s\n", "instances", "pass ms", "plain ms",
                    "throughput", "pass fps", "pass CPU ns/inst", "pass cpu", "plain cpu");
        for (int n : counts) {
            if (!MakeRoom(room, spriteIndex, n)) return 1;
            // Rounds taken in turn, the best of each side kept: the machine is
            // shared, and a round disturbed by other work says nothing of either.
            Figures p{1e30, 1e30, 0}, d{1e30, 1e30, 0};
            for (int round = 0; round < kRounds; ++round) {
                const Figures pr = plain.Run(n, count, finish);
                const Figures dr = RunPass(n, count, finish);
                if (pr.frameMs < p.frameMs) p.frameMs = pr.frameMs;
                if (dr.frameMs < d.frameMs) d.frameMs = dr.frameMs, d.passNsPerInstance = dr.passNsPerInstance;
                p.cpuMs = std::min(p.cpuMs, pr.cpuMs);
                d.cpuMs = std::min(d.cpuMs, dr.cpuMs);
            }
            std::printf("%9d | %10.2f %10.2f | %9.2fx | %10.1f %16.1f | %10.2f %10.2f\n", n, d.frameMs, p.frameMs,
                        p.frameMs / d.frameMs, 1000.0 / d.frameMs, d.passNsPerInstance, d.cpuMs, p.cpuMs);
        }
        std::printf("\n");
    }
    g_Display.device->MakeCurrent();
    room->DeleteInstances();
    g_RunRoom = nullptr;
    delete room;
    Surface_Reset();
    Sprite_FreeAll();
    TexturePage_FreeAll();
    Object_Free();
    Display_Shutdown();
    return 0;
}
