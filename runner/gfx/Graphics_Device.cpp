/*
 * Brings up, resets and tears down the graphics device, and keeps the back buffer, viewport and
 * window sizes in step with it. GR_D3D_Init has Display_CreateDevice make the interface, list the
 * adapters and try successively plainer settings, then sets up matrices, state and the white
 * texture. Later size and display changes are left as pending values, which
 * Display_ProcessPendingReset works off between frames, ending in Display_ResetDevice. The state
 * is shared through g_Display and the window layer's globals, where -1 means nothing is pending.
 * Present parameters live in g_Display.params, so creation and resets start from the same block.
 */
#include "gfx/Graphics_Device.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/Process_Exit.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/Surface_Main.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Shader_Main.h"
#include "gfx/VertexBatch.h"
#include "gfx/VertexBuffer_Main.h"
#include "gfx/VertexFormat_Main.h"
#include "platform/system/Platform_Executable.h"
#include "platform/system/Platform_Files.h"
#include "platform/window/Platform_Window.h"
#include "gfx/Graphics_Window.h"
#include "gfx/Window_MessageBox.h"
#include "core/RunSettings.h"
#include "gfx/TexturePage.h"

GraphicsDeviceState g_Display;
GraphicsSeam g_GraphicsSeam;

namespace {

constexpr uint32_t kBehaviourSoftware = gpu::CREATE_SOFTWARE_VERTEXPROCESSING | gpu::CREATE_FPU_PRESERVE;  // 0x22
constexpr uint32_t kBehaviourHardware = gpu::CREATE_HARDWARE_VERTEXPROCESSING | gpu::CREATE_FPU_PRESERVE;  // 0x42

// Where the device keeps linked programs between runs: the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache), under the program's own name. "" (none kept)
// when there is no home to keep them in.
std::string ProgramCacheFolder() {
    // An empty result at either early return means that nothing is cached; the caller passes it on
    // as it is. With a home of /home/u and an executable at /opt/game/runner, the result is
    // /home/u/.cache/runner/programs.
    std::string base;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;  // relative values are ignored, as the convention says
    } else {
        const std::string home = Platform_HomeFolder();
        if (home.empty()) return "";
        base = home + "/.cache";
    }
    const char* path = GetExecutablePath();
    // Takes what follows the last slash. A path without a slash is used whole, while a null path
    // or one ending in a slash leaves no name and so no folder.
    const char* name = path != nullptr ? std::strrchr(path, '/') : nullptr;
    name = name != nullptr ? name + 1 : path;
    if (name == nullptr || name[0] == '\0') return "";
    return base + "/" + name + "/programs";
}

}  // namespace

// Prefers the window layer's answer, but only when its window is the one the device was given;
// otherwise, or when that query fails, the drawable size is taken from the GPU layer. Callers
// treat a size of zero as unknown.
void Display_ClientSize(int32_t* width, int32_t* height) {
    int w = 0, h = 0;
    if (PlatformWindow_Exists() && PlatformWindow_Handle() == static_cast<void*>(g_Display.window) &&
        PlatformWindow_GetClientSize(&w, &h)) {
        *width = w;
        *height = h;
        return;
    }
    gpu::GetDrawableSize(g_Display.window, width, height);
}

namespace {

// The alternate synchronisation outranks vsync: with it on, the interval is ONE whatever vsync
// says, since Display_Present then does its own pacing.
uint32_t IntervalFor(bool vsync, bool alternate) {
    if (alternate) return gpu::PRESENT_INTERVAL_ONE;
    return vsync ? gpu::PRESENT_INTERVAL_DEFAULT : gpu::PRESENT_INTERVAL_IMMEDIATE;
}

void ExitProcess(int code) { Process_Exit(code); }

// Reads the window and parameters from g_Display, so both must be filled in first. Failure gives
// null and a logged reason, which lets the caller change the parameters and try again.
gpu::Device* TryCreate(uint32_t adapter, uint32_t behaviour) {
    gpu::Device* device = g_Display.d3d->CreateDevice(adapter, gpu::DEVTYPE_HAL, g_Display.window, behaviour,
                                                      &g_Display.params);
    if (device == nullptr) dbg_csol->Output("OpenGL: %s\n", gpu::LastError());
    return device;
}

// Uses the first listed adapter. Without one it answers 640 x 480, so callers that clamp to the
// desktop still have a usable limit.
void DesktopSize(int32_t* width, int32_t* height) {
    if (g_Display.adapters.empty()) {
        *width = 640;
        *height = 480;
        return;
    }
    *width = g_Display.adapters[0].desktopWidth;
    *height = g_Display.adapters[0].desktopHeight;
}

}  // namespace

void Display_ShowMessage(const char* text) { Window_MessageBox(text); }

// Returns whether the device was made, but the matrix, state and frame set-up below runs either
// way; the steps that need a device test for it themselves.
bool GR_D3D_Init(SDL_Window* window, int32_t width, int32_t height, uint32_t flags) {
    GraphicsDeviceState& g = g_Display;
    g.window = window;
    int32_t cw = 0, ch = 0;
    Display_ClientSize(&cw, &ch);
    // The real client area wins over the requested size, because the window may not have been
    // given what was asked for. The request stands in when the size cannot be read.
    if (cw > 0 && ch > 0) {
        g_WindowClientWidth = cw;
        g_WindowClientHeight = ch;
    } else {
        g_WindowClientWidth = width;
        g_WindowClientHeight = height;
    }
    // The back buffer never starts larger than the client area: a request of 1920 x 1080 in a 1280
    // x 720 client gives 1280 x 720.
    g_BackBufferWidth = width < g_WindowClientWidth ? width : g_WindowClientWidth;
    g_BackBufferHeight = height < g_WindowClientHeight ? height : g_WindowClientHeight;

    // The desktop depth is known only once the display can be asked.
    if (gpu::Interface* probe = gpu::Interface::Create()) {
        gpu::DisplayModeInfo mode;
        bool known = probe->GetAdapterDisplayMode(0, &mode);
        probe->Release();
        if (known && mode.bitsPerPixel != 16 && mode.bitsPerPixel != 32) {
            Display_ShowMessage(
                "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your "
                "display properties and run again.");
            return false;
        }
    }

    bool created = Display_CreateDevice(window, g_BackBufferWidth, g_BackBufferHeight, flags);

    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Graphics_SetMatrix(kMatrixWorld, identity);
    TexturePage_FreeTable();
    GPUState_Init();
    GPUState_ApplyDefaults();
    Display_Clear(0, 1.0f, 0, kClearColour | kClearDepth | kClearStencil);
    // These steps need a device, and the flush comes first so that anything batched is drawn under
    // the old viewport.
    if (g.device != nullptr) {
        GraphicsFlush();
        Display_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    }
    Graphics_SetViewProjection(0.0f, 0.0f, static_cast<float>(g_BackBufferWidth),
                               static_cast<float>(g_BackBufferHeight), 0.0f);
    g_Frame.sceneDepth = 0;
    Frame_StartStatistics();
    // Made once and kept until Display_Shutdown. All four bytes are 0xFF, so the texel is the same
    // in either channel order.
    if (g.whiteTexture == nullptr && g.device != nullptr) {
        const uint32_t white = 0xFFFFFFFFu;
        g.whiteTexture = GPUTexture_CreateFromPixels(1, 1, &white);
    }
    return created;
}

// Creates the interface, then the device, in up to three attempts. A false return can leave
// g_Display partly filled, for instance with an interface but no device, so callers must test the
// pointers before using them.
bool Display_CreateDevice(SDL_Window* window, int32_t width, int32_t height, uint32_t flags) {
    GraphicsDeviceState& g = g_Display;
    g.window = window;
    // Set before any device exists, so that the folder is already known when the device is made.
    gpu::SetProgramCacheFolder(ProgramCacheFolder());
    // No desktop window manager to ask for multimedia scheduling here: the plain
    // interface, without the alternate synchronisation.
    if (g.plainInterface) g.alternateSync = false;

    g.vsync = (flags & kCreateVSync) != 0;
    uint32_t interval = IntervalFor(g.vsync, g.alternateSync);
    g.interpolation = (flags & kCreateInterpolation) != 0;
    for (uint8_t& f : g_GPUStateSide.interpolation) f = g.interpolation ? 1 : 0;
    // Software processing can be asked for by this call's flags or by the setting in g_Display;
    // either is enough.
    uint32_t behaviour = ((flags & kCreateSoftwareVertexProcessing) || g.softwareVertexProcessing) ? kBehaviourSoftware
                                                                                                   : kBehaviourHardware;
    g.keepAspect = (flags & kCreateKeepAspect) != 0;

    // Both branches obtain the interface from the same call. What differs for later code is
    // managedPool, the pool value recorded for managed resources.
    if (g.plainInterface) {
        dbg_csol->Output("Create D3D9 interface\n");
        g.d3d = gpu::Interface::Create();
        if (g.d3d == nullptr) {
            dbg_csol->Output("OpenGL: %s\n", gpu::LastError());
            Display_ShowMessage("Failed to create Direct3D 9 device");
            return false;
        }
        g.managedPool = gpu::POOL_MANAGED;
    } else {
        dbg_csol->Output("Create D3D9Ex interface\n");
        g.d3d = gpu::Interface::Create();
        if (g.d3d == nullptr) {
            Display_ShowMessage("Failed to create Direct3D 9ex device");
            return false;
        }
        g.managedPool = gpu::POOL_DEFAULT;
    }

    dbg_csol->Output("Enumerate Adapters\n");
    // The order matters: the vendor check and the mode search both read the adapter list that this
    // call fills from g.d3d.
    Display_EnumerateAdapters();
    Display_CheckVendorWorkarounds();

    // Only the adapter index of the chosen mode is used; the requested size is kept. With no
    // adapters listed the index is 0.
    uint32_t adapter = Display_FindMode(width, height).adapterIndex;
    // Full screen takes the desktop size of the first adapter in place of the requested one.
    if ((flags & kCreateFullScreen) && !g.adapters.empty()) {
        width = g.adapters[0].desktopWidth;
        height = g.adapters[0].desktopHeight;
    }
    dbg_csol->Output("Selected Resolution: %dx%d\n", width, height);
    dbg_csol->Output("Prepare to create device\n");

    gpu::PresentParameters& p = g.params;
    // Starts from fresh defaults, so nothing from an earlier creation or reset carries over.
    p = gpu::PresentParameters{};
    p.backBufferWidth = static_cast<uint32_t>(width);
    p.backBufferHeight = static_cast<uint32_t>(height);
    p.backBufferFormat = gpu::FMT_A8R8G8B8;
    p.backBufferCount = g.alternateSync ? 2 : 1;
    p.swapEffect = g.alternateSync ? gpu::SWAPEFFECT_FLIPEX : gpu::SWAPEFFECT_COPY;
    p.presentationInterval = interval;
    p.enableAutoDepthStencil = 1;
    p.autoDepthStencilFormat = gpu::FMT_D24S8;
    p.multiSampleType = 0;
    p.windowed = (flags & kCreateFullScreen) ? 0 : 1;
    p.deviceWindow = window;
    g.requestedMultisample = 0;
    // Display_ResetDevice goes back to this effect whenever the alternate synchronisation is off.
    g.defaultSwapEffect = p.swapEffect;
    g_DisplayFullscreen = (flags & kCreateFullScreen) != 0;

    dbg_csol->Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                     (behaviour & gpu::CREATE_SOFTWARE_VERTEXPROCESSING) ? "Software vertex processing"
                                                                         : "Hardware vertex processing");
    // First the settings as asked for, then the same without the alternate synchronisation, and
    // last a 16-bit depth buffer with the discard effect and software vertex processing. Each
    // retry edits g.params, which therefore ends up describing the device that was really made.
    g.device = TryCreate(adapter, behaviour);
    if (g.device == nullptr && g.alternateSync) {
        g.alternateSync = false;
        // Giving up the alternate synchronisation means changing three values together: the
        // interval, the buffer count and the swap effect.
        p.presentationInterval = IntervalFor(g.vsync, false);
        p.backBufferCount = 1;
        p.swapEffect = gpu::SWAPEFFECT_COPY;
        g.device = TryCreate(adapter, behaviour);
    }
    if (g.device == nullptr) {
        p.autoDepthStencilFormat = gpu::FMT_D16;
        p.swapEffect = gpu::SWAPEFFECT_DISCARD;
        dbg_csol->Output("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n");
        g.device = TryCreate(adapter, kBehaviourSoftware);
    }
    if (g.device == nullptr) {
        // Its window destroyed from outside before the device was made: a close request. The start-up
        // stops here and the run ends through the shut-down, with status 0 (no box on a window that is
        // gone).
        if (PlatformWindow_DestroyedFromOutside()) {
            dbg_csol->Output("The window was closed before its device was made\n");
            return false;
        }
        Display_ShowMessage(
            "Failed to create Direct3D Device. Please check that your drivers are up-to-date. Alternatively try "
            "switching your computer to a lower resolution to reduce graphics memory requirements.");
        // A start-up failure ends with status 1.
        ExitProcess(1);
        return false;
    }

    dbg_csol->Output("Creating screen render target\n");
    // The globals take the size only after a device exists, so the failure returns above leave
    // them as they were.
    g_BackBufferWidth = width;
    g_BackBufferHeight = height;
    // Records a windowed size only if none is known yet; Display_ResetDevice falls back on it when
    // no size is pending.
    if (!g_DisplayFullscreen && (g_WindowedWidth <= 0 || g_WindowedHeight <= 0)) {
        g_WindowedWidth = width;
        g_WindowedHeight = height;
    }
    dbg_csol->Output("Get Device Caps\n");
    g.device->GetCaps(&g.caps);
    // Each sample count is a power of two and serves as its own bit: support for 2 and 4 samples
    // gives a mask of 6.
    g.multisampleMask = 0;
    for (uint32_t n : {2u, 4u, 8u, 16u})
        if (g.d3d->CheckDeviceMultiSampleType(0, gpu::DEVTYPE_HAL, gpu::FMT_A8R8G8B8, true, n))
            g.multisampleMask |= n;
    // At most four targets are reported, even where the device can bind more.
    g.renderTargetCount = static_cast<int32_t>(g.caps.numSimultaneousRTs < 4 ? g.caps.numSimultaneousRTs : 4);
    g_PendingWindowWidth = g_PendingWindowHeight = -1;
    dbg_csol->Output("Graphics initialisation end...\n");
    return true;
}

// Rebuilds the list in two passes: the first gathers the adapters with their modes, the second
// links secondary heads to their masters. Pointers into the old list are invalid after this call.
void Display_EnumerateAdapters() {
    GraphicsDeviceState& g = g_Display;
    g.adapters.clear();
    if (g.d3d == nullptr) return;
    uint32_t count = g.d3d->GetAdapterCount();
    for (uint32_t ordinal = 0; ordinal < count; ++ordinal) {
        gpu::Caps caps;
        // Adapters left out here make list positions differ from ordinals, so adapterIndex keeps
        // the ordinal for later calls to the interface.
        if (!g.d3d->GetDeviceCaps(ordinal, &caps) || caps.deviceType != gpu::DEVTYPE_HAL) continue;
        DisplayAdapter a;
        a.caps = caps;
        a.adapterIndex = ordinal;
        a.groupCount = caps.numberOfAdaptersInGroup;
        gpu::AdapterIdentifier id;
        if (g.d3d->GetAdapterIdentifier(ordinal, &id)) {
            std::memcpy(a.description, id.description, sizeof a.description);
            std::memcpy(a.deviceName, id.deviceName, sizeof a.deviceName);
        }
        gpu::DisplayModeInfo desktop;
        // If the query fails, the adapter keeps its default desktop of 640 x 480 at 60 Hz.
        if (g.d3d->GetAdapterDisplayMode(ordinal, &desktop)) {
            a.desktopWidth = static_cast<int32_t>(desktop.width);
            a.desktopHeight = static_cast<int32_t>(desktop.height);
            a.desktopBitsPerPixel = static_cast<int32_t>(desktop.bitsPerPixel);
            a.desktopRefreshRate = static_cast<int32_t>(desktop.refreshRate);
        }
        uint32_t modes = g.d3d->GetAdapterModeCount(ordinal);
        for (uint32_t i = 0; i < modes; ++i) {
            gpu::DisplayModeInfo m;
            // Only 16-bit and 32-bit modes are kept. The mode's original number is stored with it,
            // since skipped modes shift the positions in the list.
            if (!g.d3d->EnumAdapterModes(ordinal, i, &m) || (m.bitsPerPixel != 16 && m.bitsPerPixel != 32)) continue;
            a.modes.push_back(DisplayMode{static_cast<uint16_t>(m.width), static_cast<uint16_t>(m.height),
                                          static_cast<uint8_t>(m.bitsPerPixel), static_cast<uint8_t>(m.refreshRate),
                                          static_cast<uint16_t>(i), ordinal});
        }
        a.modeCount = static_cast<uint32_t>(a.modes.size());
        if (a.desktopWidth < a.desktopHeight) a.flags |= 1;
        // A group count of zero marks a head that belongs to another adapter's group; its master
        // is known only by ordinal until the second pass.
        if (a.groupCount == 0) {
            a.flags |= 2;
            a.masterIndex = caps.masterAdapterOrdinal;
        }
        g.adapters.push_back(std::move(a));
    }
    // Linking waits until the vector is complete, because push_back may move its elements and
    // leave the master and nextInGroup pointers dangling.
    for (DisplayAdapter& a : g.adapters) {
        if (!(a.flags & 2)) continue;
        for (DisplayAdapter& m : g.adapters) {
            if (&m != &a && m.adapterIndex == a.masterIndex) {
                a.master = &m;
                // Inserts directly behind the master, so later heads come first: with master 0 and
                // heads 1 and 2, the chain ends as 0, 2, 1.
                a.nextInGroup = m.nextInGroup;
                m.nextInGroup = &a;
                break;
            }
        }
    }
}

// Searches the first adapter only. With no adapters it returns an all-zero mode; with an adapter
// but no modes, only the adapter index is set.
DisplayMode Display_FindMode(int32_t width, int32_t height) {
    DisplayMode result{};
    if (g_Display.adapters.empty()) return result;
    const std::vector<DisplayMode>& modes = g_Display.adapters[0].modes;
    result.adapterIndex = g_Display.adapters[0].adapterIndex;
    int64_t bestHeight = 999999999, bestWidth = 999999999;
    bool found = false;
    for (const DisplayMode& m : modes) {
        int64_t dh = static_cast<int64_t>(m.height) - height, dw = static_cast<int64_t>(m.width) - width;
        // Modes shorter than the request are passed over, and the limits tighten only when the
        // width fits as well. For 800 x 600 among 640 x 480, 800 x 600 and 1024 x 768, the first
        // is 120 lines short, the second sets both limits to 0, and the third, 168 lines over, no
        // longer beats them.
        if (dh >= 0 && dh < bestHeight) {
            result = m;
            found = true;
            if (dw >= 0 && dw < bestWidth) {
                bestHeight = dh;
                bestWidth = dw;
            }
        }
    }
    if (found || modes.empty()) return result;
    // Reached only when every mode is shorter than asked, so the closest pixel count decides.
    // Against 1000 x 1000, 800 x 600 is off by 0.52 and 1024 x 768 by about 0.21, so the latter
    // wins. The cast comes before the multiplication, which keeps large sizes from overflowing an
    // int.
    double want = static_cast<double>(width) * height;
    double bestRatio = 0;
    bool any = false;
    for (const DisplayMode& m : modes) {
        double ratio = want != 0 ? std::abs(1.0 - m.width * static_cast<double>(m.height) / want) : 0.0;
        if (!any || ratio < bestRatio) {
            result = m;
            bestRatio = ratio;
            any = true;
        } else if (ratio == bestRatio) {
            // Among equal areas a 32-bit mode replaces one of another depth, and between two
            // 32-bit modes the rate nearer 60 Hz wins: 60 beats 75.
            if (m.bitsPerPixel == 32 && (result.bitsPerPixel != 32 || std::abs(60 - m.refreshRate) <
                                                                          std::abs(60 - result.refreshRate)))
                result = m;
        }
    }
    return result;
}

// Looks for the vendor's name anywhere in the first adapter's description, ignoring case. It only
// ever switches the workarounds on, so settings made beforehand survive. Needs the adapter list.
void Display_CheckVendorWorkarounds() {
    GraphicsDeviceState& g = g_Display;
    if (g.skipVendorCheck || g.adapters.empty()) return;
    std::string description = g.adapters[0].description;
    // The step through unsigned char matters because tolower is undefined for negative values
    // other than EOF, which plain char can hold.
    for (char& c : description) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (description.find("intel") != std::string::npos) {
        g.manualClears = true;
        g.perBatchBuffer = true;
        dbg_csol->Output("Switching to manual clears\n");
    }
}

// Resizes the window first and then resets the device to match, with two plainer retries. A false
// return leaves any pending window size in place; it is cleared only after a successful reset.
bool Display_ResetDevice() {
    GraphicsDeviceState& g = g_Display;
    // The size kept through a full-screen spell is used once windowed again, but a newer pending
    // window size takes precedence. It is dropped in both cases.
    if (!g_DisplayFullscreen && g.pendingBackBufferWidth != -1) {
        if (g_PendingWindowWidth == -1) {
            g_PendingWindowWidth = g.pendingBackBufferWidth;
            g_PendingWindowHeight = g.pendingBackBufferHeight;
        }
        g.pendingBackBufferWidth = g.pendingBackBufferHeight = -1;
    }
    RenderTarget_PopAll();
    if (g.device == nullptr || g.d3d == nullptr) return false;
    gpu::DisplayModeInfo mode;
    if (!g.d3d->GetAdapterDisplayMode(0, &mode)) return false;
    // Support may differ between windowed and full screen, so the sample count is checked against
    // the current mode at each reset and falls back to none.
    if (!g.d3d->CheckDeviceMultiSampleType(0, gpu::DEVTYPE_HAL, gpu::FMT_A8R8G8B8, !g_DisplayFullscreen,
                                           g.requestedMultisample)) {
        g.requestedMultisample = 0;
        g.defaultSwapEffect = gpu::SWAPEFFECT_COPY;
    }
    gpu::PresentParameters& p = g.params;
    p.presentationInterval = IntervalFor(g.vsync, g.alternateSync);
    int32_t width, height;
    bool pending = g_PendingWindowWidth != -1 && g_PendingWindowHeight != -1;
    if (g_DisplayFullscreen) {
        p.windowed = 0;
        DesktopSize(&width, &height);
        g_BackBufferWidth = width;
        g_BackBufferHeight = height;
    } else {
        p.windowed = 1;
        // A pending size decides if there is one; otherwise the last windowed size is used and
        // becomes the client size at once.
        if (pending) {
            width = g_PendingWindowWidth;
            height = g_PendingWindowHeight;
        } else {
            width = g_WindowedWidth;
            height = g_WindowedHeight;
            g_WindowClientWidth = width;
            g_WindowClientHeight = height;
        }
    }
    // The window takes the mode (and, windowed, the size) first; the device's
    // back buffer follows it.
    bool keep = g_KeepPosition;
    Window_ApplyDisplayMode(width, height);
    g_KeepPosition = keep;
    p.backBufferWidth = static_cast<uint32_t>(width);
    p.backBufferHeight = static_cast<uint32_t>(height);
    p.backBufferCount = g.alternateSync ? 2 : 1;
    p.swapEffect = g.alternateSync ? gpu::SWAPEFFECT_FLIPEX : g.defaultSwapEffect;
    p.multiSampleType = g.requestedMultisample;
    // The retries mirror those of creation: first without the alternate synchronisation, then with
    // the discard effect and no multisampling. The last one also changes the stored request and
    // default effect, so later resets start from what worked.
    uint32_t result = g.device->Reset(&p);
    if (result != gpu::OK) {
        dbg_csol->Output("Reset() Failed: %X\n", result);
        if (g.alternateSync) {
            g.alternateSync = false;
            p.presentationInterval = IntervalFor(g.vsync, false);
            p.swapEffect = g.defaultSwapEffect;
            p.backBufferCount = 1;
            result = g.device->Reset(&p);
        }
        if (result != gpu::OK) {
            g.requestedMultisample = 0;
            g.defaultSwapEffect = gpu::SWAPEFFECT_DISCARD;
            p.swapEffect = gpu::SWAPEFFECT_DISCARD;
            p.multiSampleType = 0;
            dbg_csol->Output("Change SWAP+Multisample type effect, try Reset() again\n");
            if (g.device->Reset(&p) != gpu::OK) return false;
        }
    }
    if (!g_DisplayFullscreen) {
        if (pending) Display_SetBackBufferSize(width, height);
        g_WindowedWidth = g_WindowClientWidth = width;
        g_WindowedHeight = g_WindowClientHeight = height;
        Display_SetBackBufferSize(width, height);
    } else if (pending) {
        g_WindowedWidth = g_PendingWindowWidth;
        g_WindowedHeight = g_PendingWindowHeight;
    }
    g_KeepPosition = false;
    Display_Clear(0, 1.0f, 0, kClearColour | kClearDepth | kClearStencil);
    g_PendingWindowWidth = g_PendingWindowHeight = -1;
    GPUState_ApplyDefaults();
    return true;
}

// Surfaces are freed before the reset and are gone even if it fails; whoever uses them must create
// them again.
bool Display_ResetAndRestore() {
    Surface_FreeAll();
    if (!Display_ResetDevice()) return false;
    Display_Clear(0, 1.0f, 0, kClearColour | kClearDepth | kClearStencil);
    GPUState_ApplyDefaults();
    return true;
}

// Leaves full screen for a window; when already windowed, only the first showing of the window
// happens.
void Display_ApplyPendingReset() {
    Display_ShowWindowOnce();
    if (!g_DisplayFullscreen) return;
    g_DisplayFullscreen = false;
    // A reset must not happen inside an open scene, so the scene is closed without presenting, and
    // a new one is begun afterwards.
    if (g_Frame.sceneDepth != 0) {
        End_Frame(false);
        Display_ResetDevice();
        Start_Frame();
    } else {
        Display_ResetDevice();
    }
}

// Resizes the window and the logical back buffer without resetting the device. The pending size is
// left set, because the reset that follows when the counter reaches 1 still reads it.
void Display_ApplyWindowSize() {
    if (g_DisplayFullscreen || g_PendingWindowWidth == -1 || g_PendingWindowHeight == -1) return;
    if (PlatformWindow_Exists()) PlatformWindow_SetClientSize(g_PendingWindowWidth, g_PendingWindowHeight);
    Display_SetBackBufferSize(g_PendingWindowWidth, g_PendingWindowHeight);
}

// Updates the recorded size, viewport and projection; the device's real buffers change only in
// Display_ResetDevice. Sizes are clamped to the desktop, so 3000 x 2000 on a 1920 x 1080 desktop
// becomes 1920 x 1080.
void Display_SetBackBufferSize(int32_t width, int32_t height) {
    GraphicsDeviceState& g = g_Display;
    int32_t dw, dh;
    DesktopSize(&dw, &dh);
    if (width > dw) width = dw;
    if (height > dh) height = dh;
    // Compared after clamping, so an oversized request on an already full-size buffer causes no
    // flush.
    if (width == g_BackBufferWidth && height == g_BackBufferHeight) return;
    g_BackBufferWidth = width;
    g_BackBufferHeight = height;
    if (g.device != nullptr) {
        GraphicsFlush();
        Display_SetViewport(0, 0, width, height);
    }
    Graphics_SetViewProjection(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void Display_GetBackBufferSize(int32_t* width, int32_t* height) {
    *width = g_BackBufferWidth;
    *height = g_BackBufferHeight;
}

void Display_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    // Vertices already batched belong to the old viewport and must be drawn before it changes.
    GraphicsFlush();
    g_Transform.viewportX = x;
    g_Transform.viewportY = y;
    g_Transform.viewportWidth = width;
    g_Transform.viewportHeight = height;
    if (g_Display.device == nullptr) return;
    gpu::Viewport v;
    // The device takes unsigned values: without the clamp, -10 would turn into 4294967286. The
    // copy in g_Transform keeps the caller's numbers.
    v.x = static_cast<uint32_t>(x < 0 ? 0 : x);
    v.y = static_cast<uint32_t>(y < 0 ? 0 : y);
    v.width = static_cast<uint32_t>(width < 0 ? 0 : width);
    v.height = static_cast<uint32_t>(height < 0 ? 0 : height);
    v.minZ = 0.0f;
    v.maxZ = 1.0f;
    g_Display.device->SetViewport(v);
}

// Only stores the request; it takes effect at the next Display_ResetDevice, which also checks
// support. Counts other than 2, 4, 8 and 16 turn multisampling off. The swap effect changes along
// with it, as Direct3D 9 multisampling needs the discard effect.
void Display_SetAntialias(int32_t samples) {
    if (samples == 2 || samples == 4 || samples == 8 || samples == 16) {
        g_Display.requestedMultisample = static_cast<uint32_t>(samples);
        g_Display.defaultSwapEffect = gpu::SWAPEFFECT_DISCARD;
    } else {
        g_Display.requestedMultisample = 0;
        g_Display.defaultSwapEffect = gpu::SWAPEFFECT_COPY;
    }
}

void Display_SetVSync(bool on) { g_Display.vsync = on; }

bool Display_GetShaderSupport() {
    // The low word holds the version as major and minor bytes, so 0x200 is 2.0; the mask removes
    // the shader-type marker above it. Both shader kinds must reach 2.0.
    return (g_Display.caps.vertexShaderVersion & 0xFFFF) >= 0x200 && (g_Display.caps.pixelShaderVersion & 0xFFFF) >= 0x200;
}

int32_t Display_GetFogMode() {
    uint32_t raster = g_Display.caps.rasterCaps;
    // Table fog is preferred: a device offering both kinds reports 1.
    if (raster & gpu::RASTERCAPS_FOGTABLE) return 1;
    if (raster & gpu::RASTERCAPS_FOGVERTEX) return 2;
    return 0;
}

void Display_ProcessPendingReset() {
    if (g_Display.device == nullptr) {
        Window_ProcessPendingReset();
        return;
    }
    // A counter of 3 applies the window size in two calls and resets the device in the third,
    // which gives the window time to settle first.
    if (g_PendingResetCounter > 1) {
        Display_ApplyWindowSize();
        --g_PendingResetCounter;
    } else if (g_PendingResetCounter == 1) {
        Display_ResetAndRestore();
        g_PendingResetCounter = 0;
    }
}

// Releases what was made from the device before the device itself, and the device before its
// interface. Pointers are nulled on the way, so a second call does not release them again.
void Display_Shutdown() {
    GraphicsDeviceState& g = g_Display;
    if (g.whiteTexture) {
        GPUTexture_Free(g.whiteTexture);
        g.whiteTexture = nullptr;
    }
    g.whitePageId = g.whitePageSlot = -1;
    Surface_FreeAll();
    VertexBuffer_ReleaseAllDevice();
    VertexFormat_ReleaseAllDeclarations();
    Shader_ReleaseAllDevice();
    VertexBuffer_FreePool();
    RenderTarget_PopAll();
    GPUTexture_ReleaseAllDevice();
    if (g.device) g.device->Release();
    g.device = nullptr;
    if (g.d3d) g.d3d->Release();
    g.d3d = nullptr;
    g.pendingBackBufferWidth = g.pendingBackBufferHeight = -1;
    g_Frame.sceneDepth = 0;
}
