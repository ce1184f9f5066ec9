// The one graphics device of the runner: creation with its fallbacks, adapters
// and their modes, resets after window and display changes, back-buffer size,
// viewport, and shut-down. Everything drawn reaches the device through the
// state cache, the matrices and the vertex batch.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Hook.h"
#include "platform/gpu/Gpu.h"

struct GPUTexture;

struct DisplayMode {
    uint16_t width;
    uint16_t height;
    uint8_t bitsPerPixel;
    uint8_t refreshRate;
    uint16_t modeNumber;
    uint32_t adapterIndex;
};

struct DisplayAdapter {
    uint32_t flags = 0;  // bit 0: desktop taller than wide; bit 1: secondary head
    uint32_t groupCount = 0;
    uint32_t modeCount = 0;
    gpu::Caps caps;
    char description[512] = {};
    char deviceName[512] = {};
    std::vector<DisplayMode> modes;
    int32_t desktopX = 0, desktopY = 0, desktopWidth = 640, desktopHeight = 480;
    int32_t desktopBitsPerPixel = 8, desktopRefreshRate = 60;
    bool interlaced = false;
    uint32_t adapterIndex = 0;
    uint32_t masterIndex = 0;
    DisplayAdapter* master = nullptr;
    DisplayAdapter* nextInGroup = nullptr;
};

// Creation flags of GR_D3D_Init and Display_CreateDevice.
constexpr uint32_t kCreateFullScreen = 1, kCreateVSync = 2, kCreateSoftwareVertexProcessing = 4,
                   kCreateInterpolation = 8, kCreateKeepAspect = 16;

struct GraphicsDeviceState {
    gpu::Interface* d3d = nullptr;
    bool plainInterface = true;
    uint32_t managedPool = gpu::POOL_MANAGED;
    gpu::Device* device = nullptr;
    SDL_Window* window = nullptr;
    gpu::PresentParameters params;
    gpu::Caps caps;
    uint32_t multisampleMask = 0;
    int32_t renderTargetCount = 1;
    bool vsync = false;
    bool alternateSync = false;  // "-manualvsync", AlternateSyncMethod, display_set_windows_alternate_sync
    uint32_t requestedMultisample = 0;
    uint32_t defaultSwapEffect = gpu::SWAPEFFECT_COPY;
    bool softwareVertexProcessing = false;  // "-software"
    bool interpolation = false;
    bool keepAspect = false;
    bool manualClears = false;    // "-intel" or the adapter check
    bool perBatchBuffer = false;  // "-intel" or the adapter check
    bool skipVendorCheck = false; // "-vanillaGFX"
    // The back-buffer, client, windowed and pending window sizes, the full-screen
    // and keep-position flags and the pending-reset counter are the window
    // layer's (gfx/Graphics_Window.h); this one is kept across a full-screen switch.
    int32_t pendingBackBufferWidth = -1, pendingBackBufferHeight = -1;
    int32_t whitePageId = -1, whitePageSlot = -1;
    GPUTexture* whiteTexture = nullptr;  // the 1 x 1 opaque white texel
    std::vector<DisplayAdapter> adapters;
};
extern GraphicsDeviceState g_Display;

// The debug overlay, one object: the debugging layer's (net), above the graphics and drawing layers.
// It draws inside the scene (its bracket at the scene's start and end), and it draws the on-screen
// keys: an untextured triangle list of 24-byte vertices {x, y, z, colour, u, v}.
class IDebugOverlay {
public:
    virtual ~IDebugOverlay() = default;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void DrawTriangles(const void* vertices, int32_t count) = 0;
};

// What the graphics layer reaches above itself, installed once at start-up
// (App_InstallSeams); every slot is optional and skipped without a line while unset.
struct GraphicsSeam {
    // The debug overlay; kept as an up-call: it is the remote debugger's own service (net), which a
    // run without the debugger does not have; null: none.
    IDebugOverlay* overlay = nullptr;
};
extern GraphicsSeam g_GraphicsSeam;

bool GR_D3D_Init(SDL_Window* window, int32_t width, int32_t height, uint32_t flags);
bool Display_CreateDevice(SDL_Window* window, int32_t width, int32_t height, uint32_t flags);
void Display_EnumerateAdapters();
DisplayMode Display_FindMode(int32_t width, int32_t height);
void Display_CheckVendorWorkarounds();
bool Display_ResetDevice();
bool Display_ResetAndRestore();
void Display_ApplyPendingReset();
void Display_ApplyWindowSize();
void Display_SetBackBufferSize(int32_t width, int32_t height);
void Display_GetBackBufferSize(int32_t* width, int32_t* height);
void Display_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void Display_SetAntialias(int32_t samples);
void Display_SetVSync(bool on);
bool Display_GetShaderSupport();
int32_t Display_GetFogMode();
void Display_Shutdown();
// The frame driver's turn of the pending-reset counter before each frame:
// above 1 the pending window size is applied and the counter drops; at 1 the
// device is reset and restored.
void Display_ProcessPendingReset();

// Client size of the device's window in pixels.
void Display_ClientSize(int32_t* width, int32_t* height);
// Shows a message in the main window's box (the error console headless or without one).
void Display_ShowMessage(const char* text);
