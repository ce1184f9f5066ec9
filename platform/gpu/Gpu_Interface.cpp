// The interface object: SDL displays as adapters, their modes, and device
// creation (an OpenGL 3.3 core context on the given window).
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/gpu/Gpu_Internal.h"
#include "platform/window/Platform_X11Window.h"

namespace gpu {
namespace {

std::string g_LastError;

bool ModeOf(const SDL_DisplayMode& mode, DisplayModeInfo* out) {
    out->width = static_cast<uint32_t>(mode.w);
    out->height = static_cast<uint32_t>(mode.h);
    out->refreshRate = static_cast<uint32_t>(mode.refresh_rate > 0 ? mode.refresh_rate : 0);
    // 24-bit colour is stored in 32-bit pixels.
    uint32_t bytes = SDL_BYTESPERPIXEL(mode.format);
    out->bitsPerPixel = bytes != 0 ? bytes * 8 : SDL_BITSPERPIXEL(mode.format);
    return true;
}

// The driver's version is the last run of dotted numbers in the version text,
// after the API's own ("4.5 (Core Profile) Mesa 23.2.1", "4.6.0 NVIDIA 535.54.03"):
// up to four numbers packed as product, version, sub-version and build, the
// last of them in the lowest 16 bits.
uint64_t DriverVersionOf(const char* text) {
    uint64_t numbers[4] = {};
    int count = 0;
    const char* run = nullptr;
    for (const char* p = text; *p != '\0'; ++p) {
        const bool startsRun = *p >= '0' && *p <= '9' && (p == text || p[-1] == ' ');
        if (startsRun) run = p;
    }
    if (run == nullptr) return 0;
    const char* p = run;
    while (count < 4 && *p >= '0' && *p <= '9') {
        uint64_t n = 0;
        while (*p >= '0' && *p <= '9') {
            if (n < 0xFFFF) n = n * 10 + static_cast<uint64_t>(*p - '0');
            ++p;
        }
        numbers[count++] = n > 0xFFFF ? 0xFFFF : n;
        if (*p != '.') break;
        ++p;
    }
    uint64_t packed = 0;
    for (int i = 0; i < count; ++i) packed |= numbers[i] << (16 * (count - 1 - i));
    return packed;
}

// Two FNV-1a hashes of the vendor and renderer texts: the same driver on the
// same chip always gives the same 16 bytes.
void IdentifierOf(const char* vendor, const char* renderer, uint8_t out[16]) {
    uint64_t halves[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
    for (uint64_t& h : halves) {
        for (const char* text : {vendor, "\n", renderer}) {
            for (const char* p = text; *p != '\0'; ++p) {
                h ^= static_cast<uint8_t>(*p);
                h *= 0x100000001b3ull;
            }
        }
    }
    std::memcpy(out, halves, 16);
}

void StaticCaps(uint32_t adapter, Caps* out) {
    *out = Caps{};
    out->deviceType = DEVTYPE_HAL;
    out->adapterOrdinal = adapter;
    out->masterAdapterOrdinal = adapter;
    out->adapterOrdinalInGroup = 0;
    out->numberOfAdaptersInGroup = 1;
    // An OpenGL 3.3 implementation guarantees these at least.
    out->maxTextureWidth = 1024;
    out->maxTextureHeight = 1024;
    out->numSimultaneousRTs = 4;
    out->vertexShaderVersion = 0xFFFE0300u;
    out->pixelShaderVersion = 0xFFFF0300u;
    out->rasterCaps = RASTERCAPS_FOGTABLE | RASTERCAPS_FOGVERTEX;
}

// The window's framebuffer can stand for the back buffer when it is double
// buffered with eight bits of each channel, alpha too (what a read-back or a
// blend with the destination's alpha sees), as the back buffer's texture has,
// and has the depth buffer that keeps the rasteriser on its one path.
bool WindowHoldsBackBuffer(const GLFunctions& gl) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int i = 0; i < 8 && gl.GetError() != GL_NO_ERROR; ++i) {
    }
    GLint depth = 0;
    gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    if (gl.GetError() != GL_NO_ERROR || depth == 0) return false;
    for (GLenum size : {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                        GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE}) {
        GLint bits = 0;
        gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, size, &bits);
        if (gl.GetError() != GL_NO_ERROR || bits != 8) return false;
    }
    return true;
}

}  // namespace

void SetLastError(const std::string& text) { g_LastError = text; }
const char* LastError() { return g_LastError.c_str(); }

bool LoadGLFunctions(GLFunctions* gl, const char** missing) {
#define GPU_GL_LOAD(type, name)                                                  \
    gl->name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));       \
    if (gl->name == nullptr) {                                                   \
        *missing = "gl" #name;                                                   \
        return false;                                                            \
    }
    GPU_GL_FUNCTIONS(GPU_GL_LOAD)
#undef GPU_GL_LOAD
    gl->ProgramBinary = reinterpret_cast<PFNGLPROGRAMBINARYPROC>(SDL_GL_GetProcAddress("glProgramBinary"));
    gl->GetProgramBinary = reinterpret_cast<PFNGLGETPROGRAMBINARYPROC>(SDL_GL_GetProcAddress("glGetProgramBinary"));
    gl->ProgramParameteri = reinterpret_cast<PFNGLPROGRAMPARAMETERIPROC>(SDL_GL_GetProcAddress("glProgramParameteri"));
    return true;
}

namespace {

// An OpenGL 3.3 core context on a double-buffered window of eight bits a channel. Alpha, so that the
// window's framebuffer can hold the back buffer as its own texture would. Depth and stencil live in
// the back buffer's own framebuffer; the window's small depth buffer is never tested: like a
// target's guard (AttachRasterGuard), it keeps draws into the window on the software rasteriser's
// one path, so that they cover and sample as on any target (without it some come out otherwise
// there, a program's colours too).
constexpr PlatformGLRequest kWindowRequest{3, 3, true, 8, 8, 8, 8, 16, 0, true};

}  // namespace

void PrepareWindowAttributes() {
    const PlatformGLRequest& r = kWindowRequest;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, r.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, r.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        r.core ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, r.doubleBuffered ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, r.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, r.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, r.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, r.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, r.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, r.stencil);
}

SDL_Window* CreateHiddenWindow(int width, int height) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        SetLastError(SDL_GetError());
        return nullptr;
    }
    PrepareWindowAttributes();
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) SetLastError(SDL_GetError());
    return window;
}

void DestroyHiddenWindow(SDL_Window* window) {
    if (window != nullptr) SDL_DestroyWindow(window);
}

void GetDrawableSize(SDL_Window* window, int32_t* width, int32_t* height) {
    int w = 0, h = 0;
    if (window != nullptr) SDL_GL_GetDrawableSize(window, &w, &h);
    if (w <= 0 || h <= 0) {
        if (window != nullptr) SDL_GetWindowSize(window, &w, &h);
    }
    *width = w;
    *height = h;
}

Interface* Interface::Create() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        SetLastError(SDL_GetError());
        return nullptr;
    }
    return new (std::nothrow) Interface();
}

void Interface::Release() { delete this; }

uint32_t Interface::GetAdapterCount() const {
    int n = SDL_GetNumVideoDisplays();
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

bool Interface::GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) const {
    if (adapter >= GetAdapterCount()) return false;
    const char* name = SDL_GetDisplayName(static_cast<int>(adapter));
    const char* driver = SDL_GetCurrentVideoDriver();
    std::snprintf(out->description, sizeof out->description, "OpenGL 3.3 on %s display %s", driver ? driver : "?",
                  name ? name : "?");
    std::snprintf(out->deviceName, sizeof out->deviceName, "display%u", adapter);
    out->driverVersion = 0;
    std::memset(out->deviceIdentifier, 0, sizeof out->deviceIdentifier);
    if (SDL_GL_GetCurrentContext() != nullptr) {
        auto getString = reinterpret_cast<PFNGLGETSTRINGPROC>(SDL_GL_GetProcAddress("glGetString"));
        auto text = [&](GLenum which) {
            const GLubyte* t = getString != nullptr ? getString(which) : nullptr;
            return t != nullptr ? reinterpret_cast<const char*>(t) : "";
        };
        out->driverVersion = DriverVersionOf(text(GL_VERSION));
        IdentifierOf(text(GL_VENDOR), text(GL_RENDERER), out->deviceIdentifier);
    }
    return true;
}

bool Interface::GetDeviceCaps(uint32_t adapter, Caps* out) const {
    if (adapter >= GetAdapterCount()) return false;
    StaticCaps(adapter, out);
    return true;
}

uint32_t Interface::GetAdapterModeCount(uint32_t adapter) const {
    if (adapter >= GetAdapterCount()) return 0;
    int n = SDL_GetNumDisplayModes(static_cast<int>(adapter));
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

bool Interface::EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayModeInfo* out) const {
    if (mode >= GetAdapterModeCount(adapter)) return false;
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(static_cast<int>(adapter), static_cast<int>(mode), &m) != 0) return false;
    return ModeOf(m, out);
}

bool Interface::GetAdapterDisplayMode(uint32_t adapter, DisplayModeInfo* out) const {
    if (adapter >= GetAdapterCount()) return false;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &m) != 0) return false;
    return ModeOf(m, out);
}

bool Interface::CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t format, bool,
                                           uint32_t samples) const {
    if (adapter >= GetAdapterCount() || deviceType != DEVTYPE_HAL || format != FMT_A8R8G8B8) return false;
    if (samples == 0) return true;
    // With a context the driver's limit counts; before one, what OpenGL 3.3 guarantees.
    GLint limit = 4;
    if (SDL_GL_GetCurrentContext() != nullptr) {
        auto getIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(SDL_GL_GetProcAddress("glGetIntegerv"));
        if (getIntegerv != nullptr) getIntegerv(GL_MAX_SAMPLES, &limit);
    }
    return samples >= 2 && samples <= static_cast<uint32_t>(limit);
}

Device* Interface::CreateDevice(uint32_t adapter, uint32_t deviceType, SDL_Window* window, uint32_t,
                                PresentParameters* params) {
    if (adapter >= GetAdapterCount() || deviceType != DEVTYPE_HAL || params == nullptr) {
        SetLastError("invalid device arguments");
        return nullptr;
    }
    if (window == nullptr) window = params->deviceWindow;
    if (window == nullptr) {
        SetLastError("no window for the device");
        return nullptr;
    }
    PrepareWindowAttributes();
    // A window destroyed from outside (before the program read the news) takes no context: SDL's
    // would read the gone window's attributes unchecked.
    if (PlatformX11_WindowGone(window)) {
        SetLastError("the window was destroyed");
        return nullptr;
    }
    // On X, SDL would take the deepest depth buffer the server offers (the window's is the
    // context's): made from a configuration of exactly the sizes asked, when there is one.
    SDL_GLContext context = static_cast<SDL_GLContext>(PlatformX11_CreateGLContext(window, kWindowRequest));
    // Its configuration is not the window's visual (SDL chose that): a driver that will not draw
    // into the window with it gets SDL's context instead.
    if (context != nullptr && SDL_GL_MakeCurrent(window, context) != 0) {
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    if (context == nullptr && !PlatformX11_WindowGone(window)) context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        SetLastError(std::string("OpenGL 3.3 core context: ") + SDL_GetError());
        return nullptr;
    }
    auto* state = new DeviceState();
    state->window = window;
    state->context = context;
    state->params = *params;
    state->params.deviceWindow = window;
    const char* missing = nullptr;
    std::string error;
    bool ok = SDL_GL_MakeCurrent(window, context) == 0;
    if (!ok) error = SDL_GetError();
    if (ok && !LoadGLFunctions(&state->gl, &missing)) {
        ok = false;
        error = std::string("missing OpenGL entry point ") + missing;
    }
    if (ok) {
        GLint major = 0, minor = 0;
        state->gl.GetIntegerv(GL_MAJOR_VERSION, &major);
        state->gl.GetIntegerv(GL_MINOR_VERSION, &minor);
        if (major * 10 + minor < 33) {
            ok = false;
            error = "OpenGL 3.3 is not available";
        }
    }
    // The variant ordinary sprites draw with (texel times colour) is built now:
    // it proves the program, and the first frame needs it anyway. The variant
    // with every part, which stands in for one that cannot be built, is built
    // only then: a game whose variants all build never pays for it.
    constexpr int kProgramSprite = kProgramTexture | kProgramModulate;
    ok = ok && BuildFixedProgram(state->gl, kProgramSprite, &state->programs[kProgramSprite], &error);
    if (ok) {
        const GLFunctions& gl = state->gl;
        gl.GenVertexArrays(1, &state->vertexArray);
        gl.BindVertexArray(state->vertexArray);
        gl.GenSamplers(kSamplerStages, state->samplers);
        for (int i = 0; i < kSamplerStages; ++i) gl.BindSampler(static_cast<GLuint>(i), state->samplers[i]);
        gl.GenBuffers(1, &state->upBuffer);
        gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        state->windowHoldsBackBuffer = WindowHoldsBackBuffer(gl);
        // Drawing into the window as into the other targets needs the clip
        // origin at the top (OpenGL 4.5): without it the back buffer has its own.
        GLint major = 0, minor = 0;
        gl.GetIntegerv(GL_MAJOR_VERSION, &major);
        gl.GetIntegerv(GL_MINOR_VERSION, &minor);
        if (major * 10 + minor >= 45)
            state->gl.ClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
        if (state->gl.ClipControl == nullptr) state->windowHoldsBackBuffer = false;
        ok = CreateBackBuffer(state, &error);
    }
    if (!ok) {
        SetLastError(error);
        SDL_GL_DeleteContext(context);
        delete state;
        return nullptr;
    }
    Caps caps;
    StaticCaps(adapter, &caps);
    GLint maxTexture = 0, maxDrawBuffers = 1;
    state->gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    state->gl.GetIntegerv(GL_MAX_DRAW_BUFFERS, &maxDrawBuffers);
    caps.maxTextureWidth = caps.maxTextureHeight = static_cast<uint32_t>(maxTexture);
    caps.numSimultaneousRTs = static_cast<uint32_t>(maxDrawBuffers < 4 ? maxDrawBuffers : 4);
    state->caps = caps;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(state->world, identity, sizeof identity);
    std::memcpy(state->view, identity, sizeof identity);
    std::memcpy(state->projection, identity, sizeof identity);
    SDL_GL_SetSwapInterval(params->presentationInterval == PRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    ApplyAllStates(state);
    auto* device = new Device();
    device->state = state;
    return device;
}

}  // namespace gpu
