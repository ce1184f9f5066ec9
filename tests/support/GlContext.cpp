// The OpenGL driver (Mesa with its LLVM compiler) keeps allocations for the
// life of the process and unloads itself at exit, before the leak check runs.
// The tests keep the driver's modules loaded so that its allocations can be
// told apart, and leave them out of the leak report; leaks of our own code
// are still reported. A test binary that makes a device links this file, and
// with it the suppressions.
#include "support/GlContext.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "gfx/GPUState.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Graphics_Window.h"
#include "gfx/VertexBatch.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:_dri.so\nleak:libLLVM\nleak:libEGL_mesa\nleak:libGLX_mesa\nleak:libglapi\nleak:libgallium\n";
}

void KeepDriverLoaded() {
    static bool done = false;
    if (done) return;
    done = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name != nullptr && (std::strstr(name, "_dri.so") || std::strstr(name, "libLLVM") ||
                                    std::strstr(name, "libEGL_mesa") || std::strstr(name, "libglapi"))) {
                // Marks the module as never unloaded; it is already loaded.
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

bool GlContext_InitDevice(SDL_Window* window, int32_t w, int32_t h, uint32_t flags) {
    if (!GR_D3D_Init(window, w, h, flags)) return false;
    KeepDriverLoaded();
    return true;
}

void ResetGraphicsModules() {
    g_Display = GraphicsDeviceState{};
    g_GraphicsSeam = GraphicsSeam{};
    g_Frame = FrameState{};
    g_Transform = TransformState{};
    g_VertexBatch = VertexBatchState{};
    g_GPUState = GPUStateCache{};
    g_GPUStateSide = GPUStateSide{};
    g_DisplayFullscreen = false;
    g_BackBufferWidth = g_BackBufferHeight = 0;
    g_WindowClientWidth = g_WindowClientHeight = 0;
    g_WindowedWidth = g_WindowedHeight = 0;
    g_PendingWindowWidth = g_PendingWindowHeight = -1;
    g_KeepPosition = false;
    g_PendingResetCounter = 0;
}
