// The yardstick of the start-up and memory benchmarks: a plain SDL2 + OpenGL program that opens a
// window of the given size with the same context the runner asks for, clears it and presents one
// frame; with "audio" it also opens the default sound device and a context on it first, as the game
// does (the memory floor: OpenAL Soft's context holds its mixing buffers, about 9 MB). With "draw"
// it then draws as the simplest 2D game would, for 60 frames: 200 alpha-blended 32 x 32 quads a
// frame from one small texture, through one compiled program. A software renderer compiles its
// drawing code at the first draw, so this second floor holds what drawing anything costs there (its
// compiler's code and heap), which a program that only clears never loads.
//
//   plain_window WIDTH HEIGHT REPORT [audio] [draw]   writes "first_present_ns T" and "peak_rss_kb KB"
//   to REPORT
#include <AL/alc.h>
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Looks a GL entry point up by name at run time and stores it with the type F deduced from the
// caller's pointer. The lookup needs SDL's video part running and a current context, so it must
// come after main has created one. A null result is passed on as false.
template <typename F>
bool Load(F* function, const char* name) {
    *function = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return *function != nullptr;
}

// 60 frames of 200 blended quads from a 64 x 64 texture; false when the driver lacks a function or
// the program does not link.
bool DrawFrames(SDL_Window* window, int width, int height) {
    PFNGLCREATESHADERPROC createShader = nullptr;
    PFNGLSHADERSOURCEPROC shaderSource = nullptr;
    PFNGLCOMPILESHADERPROC compileShader = nullptr;
    PFNGLCREATEPROGRAMPROC createProgram = nullptr;
    PFNGLATTACHSHADERPROC attachShader = nullptr;
    PFNGLBINDATTRIBLOCATIONPROC bindAttribLocation = nullptr;
    PFNGLLINKPROGRAMPROC linkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC getProgramiv = nullptr;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    PFNGLGENVERTEXARRAYSPROC genVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYPROC bindVertexArray = nullptr;
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC vertexAttribPointer = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC enableVertexAttribArray = nullptr;
    PFNGLGENTEXTURESPROC genTextures = nullptr;
    PFNGLBINDTEXTUREPROC bindTexture = nullptr;
    PFNGLTEXIMAGE2DPROC texImage2D = nullptr;
    PFNGLTEXPARAMETERIPROC texParameteri = nullptr;
    PFNGLENABLEPROC enable = nullptr;
    PFNGLBLENDFUNCPROC blendFunc = nullptr;
    PFNGLCLEARPROC clear = nullptr;
    PFNGLDRAWARRAYSPROC drawArrays = nullptr;
    PFNGLFINISHPROC finish = nullptr;
    // The chain stops at the first name that fails, before any GL object has been made, so this
    // early return leaves nothing behind.
    if (!Load(&createShader, "glCreateShader") || !Load(&shaderSource, "glShaderSource") ||
        !Load(&compileShader, "glCompileShader") || !Load(&createProgram, "glCreateProgram") ||
        !Load(&attachShader, "glAttachShader") || !Load(&bindAttribLocation, "glBindAttribLocation") ||
        !Load(&linkProgram, "glLinkProgram") || !Load(&getProgramiv, "glGetProgramiv") ||
        !Load(&useProgram, "glUseProgram") || !Load(&genVertexArrays, "glGenVertexArrays") ||
        !Load(&bindVertexArray, "glBindVertexArray") || !Load(&genBuffers, "glGenBuffers") ||
        !Load(&bindBuffer, "glBindBuffer") || !Load(&bufferData, "glBufferData") ||
        !Load(&vertexAttribPointer, "glVertexAttribPointer") ||
        !Load(&enableVertexAttribArray, "glEnableVertexAttribArray") || !Load(&genTextures, "glGenTextures") ||
        !Load(&bindTexture, "glBindTexture") || !Load(&texImage2D, "glTexImage2D") ||
        !Load(&texParameteri, "glTexParameteri") || !Load(&enable, "glEnable") || !Load(&blendFunc, "glBlendFunc") ||
        !Load(&clear, "glClear") || !Load(&drawArrays, "glDrawArrays") || !Load(&finish, "glFinish"))
        return false;
    // Positions arrive already in clip space, so no matrix uniform is needed. The three input
    // names must match those given to bindAttribLocation below.
    const char* vertex =
        "#version 330 core\n"
        "in vec2 position; in vec2 uv; in vec4 colour;\n"
        "out vec2 v_uv; out vec4 v_colour;\n"
        "void main() { gl_Position = vec4(position, 0.0, 1.0); v_uv = uv; v_colour = colour; }\n";
    // The sampler is never assigned, so it keeps its initial value 0 and reads texture unit 0, the
    // unit active by default when the texture is bound.
    const char* fragment =
        "#version 330 core\n"
        "in vec2 v_uv; in vec4 v_colour; uniform sampler2D image; out vec4 result;\n"
        "void main() { result = texture(image, v_uv) * v_colour; }\n";
    const GLuint vs = createShader(GL_VERTEX_SHADER), fs = createShader(GL_FRAGMENT_SHADER);
    shaderSource(vs, 1, &vertex, nullptr);
    shaderSource(fs, 1, &fragment, nullptr);
    // Compile status is not queried here; a shader that failed to compile makes the link fail,
    // which the one check below catches.
    compileShader(vs);
    compileShader(fs);
    const GLuint program = createProgram();
    attachShader(program, vs);
    attachShader(program, fs);
    // Attribute locations take effect only at the next link, so these calls must precede
    // linkProgram. The numbers 0, 1 and 2 are reused by the vertexAttribPointer calls.
    bindAttribLocation(program, 0, "position");
    bindAttribLocation(program, 1, "uv");
    bindAttribLocation(program, 2, "colour");
    linkProgram(program);
    GLint linked = GL_FALSE;
    getProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) return false;
    useProgram(program);

    std::vector<uint32_t> texels(64 * 64);
    // x ^ y is at most 63, so the alpha is at most 252 and fits its byte. For x = 5, y = 3 it is 6
    // * 4 = 24, giving the texel 0x18C08040: alpha varies over the texture while the colour stays
    // the same.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) texels[y * 64 + x] = (uint32_t((x ^ y) * 4) << 24) | 0x00C08040u;
    GLuint texture = 0;
    genTextures(1, &texture);
    bindTexture(GL_TEXTURE_2D, texture);
    texImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    // Only level 0 is uploaded, and the default minifying filter wants mipmaps; without this line
    // the texture would be incomplete and not sample properly.
    texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    enable(GL_BLEND);
    blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    GLuint layout = 0, vertices = 0;
    // A core profile context has no default vertex array, so one must be bound before attributes
    // are set up or anything is drawn.
    genVertexArrays(1, &layout);
    bindVertexArray(layout);
    genBuffers(1, &vertices);
    bindBuffer(GL_ARRAY_BUFFER, vertices);
    constexpr int kQuads = 200, kStride = 8 * sizeof(float);
    // Each vertex is 32 bytes: position at 0, uv at 8, colour at 16. The pointers remember the
    // buffer bound now, so refilling that same buffer each frame needs no new setup.
    vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(0));
    vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(2 * sizeof(float)));
    vertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(4 * sizeof(float)));
    for (GLuint i = 0; i < 3; ++i) enableVertexAttribArray(i);
    std::vector<float> quads(size_t(kQuads) * 6 * 8);
    // Clip space is 2 units across, so 32 pixels are 32 * 2 / width. At width 640 that is 0.1, a
    // twentieth of the window.
    const float sx = 64.0f / float(width), sy = 64.0f / float(height);
    for (int frame = 0; frame < 60; ++frame) {
        float* v = quads.data();
        for (int q = 0; q < kQuads; ++q) {
            // Spreads the quads without a random generator, so every run draws the same frames.
            // For q = 3, frame = 2 this is (111 + 10) % 97 = 24, so x is about -0.505. The lower
            // left corner stays within -1 and just under 1, so some quads stick out at the right
            // or top and are clipped.
            const float x = -1.0f + 2.0f * float((q * 37 + frame * 5) % 97) / 97.0f;
            const float y = -1.0f + 2.0f * float((q * 53 + frame * 3) % 89) / 89.0f;
            // Two triangles sharing a diagonal; each unit corner serves both as the offset within
            // the quad and as its uv.
            const float corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto& c : corners) {
                const float vertex8[8] = {x + c[0] * sx, y + c[1] * sy, c[0], c[1], 1.0f, 1.0f, 1.0f, 0.8f};
                for (float f : vertex8) *v++ = f;
            }
        }
        // Replaces the whole store each frame, which lets the driver hand out fresh memory instead
        // of waiting for the previous frame's draw.
        bufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads.size() * sizeof(float)), quads.data(), GL_STREAM_DRAW);
        clear(GL_COLOR_BUFFER_BIT);
        drawArrays(GL_TRIANGLES, 0, kQuads * 6);
        SDL_GL_SwapWindow(window);
    }
    // Waits for the queued drawing to complete, so that its memory is in the peak main reads
    // afterwards.
    finish();
    return true;
}

}  // namespace

// Returns 2 for wrong arguments and 1 when a step fails; the report is written only after
// everything asked for has succeeded.
int main(int argc, char** argv) {
    bool audio = false, draw = false, known = argc >= 4;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "audio") == 0) audio = true;
        else if (std::strcmp(argv[i], "draw") == 0) draw = true;
        else known = false;
    }
    if (!known) {
        std::fprintf(stderr, "usage: plain_window WIDTH HEIGHT REPORT [audio] [draw]\n");
        return 2;
    }
    ALCdevice* sound = nullptr;
    ALCcontext* soundContext = nullptr;
    if (audio) {
        sound = alcOpenDevice(nullptr);
        soundContext = sound != nullptr ? alcCreateContext(sound, nullptr) : nullptr;
        // A device that did not open leaves the context null too, so this one test covers both
        // failures.
        if (soundContext == nullptr || alcMakeContextCurrent(soundContext) == ALC_FALSE) {
            std::fprintf(stderr, "plain_window: no sound device\n");
            return 1;
        }
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "plain_window: %s\n", SDL_GetError());
        return 1;
    }
    // These attributes must be set before the window is created. Version 3.3 core matches the
    // shaders' #version 330.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("plain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::atoi(argv[1]),
                                          std::atoi(argv[2]), SDL_WINDOW_OPENGL);
    // Creating the context also makes it current, which the lookups below rely on.
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "plain_window: %s\n", SDL_GetError());
        return 1;
    }
    // The three calls through SDL's loader, as the runner reaches OpenGL.
    auto clearColor = reinterpret_cast<void (*)(float, float, float, float)>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<void (*)(unsigned)>(SDL_GL_GetProcAddress("glClear"));
    auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    if (clearColor == nullptr || clear == nullptr || finish == nullptr) return 1;
    clearColor(0.f, 0.f, 0.f, 1.f);
    clear(0x00004000u);  // the colour buffer
    SDL_GL_SwapWindow(window);
    finish();
    timespec now;
    // Read after the finish and before DrawFrames, so the optional drawing never counts in the
    // first frame's time. The realtime clock counts from the epoch, so another process can compare
    // it with its own reading.
    clock_gettime(CLOCK_REALTIME, &now);
    if (draw && !DrawFrames(window, std::atoi(argv[1]), std::atoi(argv[2]))) {
        std::fprintf(stderr, "plain_window: the drawing program did not link\n");
        return 1;
    }
    std::FILE* report = std::fopen(argv[3], "w");
    if (report == nullptr) return 1;
    std::fprintf(report, "first_present_ns %lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
    std::ifstream status("/proc/self/status");
    // VmHWM is Linux's peak resident size in kB. The offset 6 skips the label, and atol passes
    // over the blanks and stops before the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) std::fprintf(report, "peak_rss_kb %ld\n", std::atol(line.c_str() + 6));
    std::fclose(report);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (soundContext != nullptr) {
        // A context should not be current when destroyed, and a device can be closed only once its
        // contexts are gone, hence this order.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(soundContext);
        alcCloseDevice(sound);
    }
    return 0;
}
