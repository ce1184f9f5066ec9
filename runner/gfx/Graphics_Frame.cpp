/*
 * Runs the frame cycle: Start_Frame opens a scene, End_Frame flushes and closes it, and
 * Display_Present shows it, pacing itself when the alternate synchronisation is on. g_Frame
 * carries the scene flag, the statistics and the pacing error from one frame to the next. Its
 * sceneDepth is 0 or 1 here and guards against opening or closing a scene twice; clears work only
 * while it is 1. Times are in microseconds.
 */
#include "gfx/Graphics_Frame.h"

#include <cstring>

#include "core/Timing.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/VertexBatch.h"
#include "platform/window/Platform_Window.h"
#include "gfx/Graphics_Window.h"
#include "core/Core_Seams.h"
#include "core/Profiler.h"

FrameState g_Frame;

namespace {

void FrameStatistics() {
    FrameState& f = g_Frame;
    uint64_t now = Timing_Now();
    f.lastFrameDuration = static_cast<int64_t>(now - f.lastTick);
    f.lastTick = now;
    ++f.framesThisSecond;
    // The rate is a plain count, published once a full second has passed; the next second starts
    // at this frame.
    if (now - f.secondStart >= 1000000) {
        f.framesPerSecond = f.framesThisSecond;
        f.framesThisSecond = 0;
        f.secondStart = now;
    }
}

// Clears the current target by drawing one quad over it, for adapters whose
// clears go wrong.
void ManualClear(uint32_t argb, float depth, uint32_t flags) {
    TransformState& t = g_Transform;
    float saved[3][16];
    std::memcpy(saved, t.matrices, sizeof saved);
    // The stored projection carries the half-pixel move; take it back out so that
    // restoring it does not move it twice.
    if (t.halfTexel) {
        // For an 800 x 600 viewport this adds 0.00125 and subtracts about 0.00167.
        if (t.viewportWidth != 0) saved[kMatrixProjection][12] += 1.0f / static_cast<float>(t.viewportWidth);
        if (t.viewportHeight != 0) saved[kMatrixProjection][13] -= 1.0f / static_cast<float>(t.viewportHeight);
    }
    GPUState_Push();
    GPUState_SetRenderState(RS_DepthTest, 1);
    GPUState_SetRenderState(RS_DepthFunc, 8);
    GPUState_SetRenderState(RS_AlphaBlend, 0);
    GPUState_SetRenderState(RS_AlphaTest, 0);
    GPUState_SetRenderState(RS_Lighting, 0);
    GPUState_SetRenderState(RS_CullMode, 0);
    // The write masks select what the quad touches, so a depth-only clear leaves the colour alone.
    GPUState_SetRenderState(RS_ColourWriteMask, (flags & kClearColour) ? 15 : 0);
    GPUState_SetRenderState(RS_DepthWrite, (flags & kClearDepth) ? 1 : 0);
    bool halfTexel = t.halfTexel;
    // With the half-pixel move off, the identity projection stays exact and corners at -1 and 1
    // meet the viewport's edges.
    t.halfTexel = false;
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Graphics_SetMatrix(kMatrixWorld, identity);
    Graphics_SetMatrix(kMatrixView, identity);
    Graphics_SetMatrix(kMatrixProjection, identity);
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    auto* v = static_cast<Vertex*>(VertexBuffer_Allocate(5, nullptr, 16, 4));
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i) v[i] = Vertex{corners[i][0], corners[i][1], depth, argb};
    // The quad must be drawn before the states and matrices it relies on are put back.
    GraphicsFlush();
    GPUState_Pop();
    Graphics_SetMatrix(kMatrixWorld, saved[kMatrixWorld]);
    Graphics_SetMatrix(kMatrixView, saved[kMatrixView]);
    // Switched back on before the projection is set, so the move taken out above is applied again
    // exactly once.
    t.halfTexel = halfTexel;
    Graphics_SetMatrix(kMatrixProjection, saved[kMatrixProjection]);
}

}  // namespace

void Frame_StartStatistics() {
    g_Frame.lastTick = g_Frame.secondStart = Timing_Now();
    g_Frame.framesThisSecond = 0;
}

// Returns true only on the call that shows the window. Pumping messages between the repeated shows
// lets the window system act on them; pumpMessages must be installed by then.
bool Display_ShowWindowOnce() {
    if (!g_Frame.firstFrame) return false;
    int times = g_Frame.showWindowOnePump ? 1 : 10;
    for (int i = 0; i < times; ++i) {
        if (PlatformWindow_Exists()) PlatformWindow_Show();
        g_CoreSeam.pumpMessages();
    }
    g_Frame.firstFrame = false;
    return true;
}

void Display_BeginScene() {
    GraphicsDeviceState& g = g_Display;
    if (g_Frame.sceneDepth == 1 || g.device == nullptr) return;
    uint32_t level = g.device->TestCooperativeLevel();
    // A lost device is reset here only with the non-plain interface; the plain one waits until it
    // reports that it can be reset.
    if (level == gpu::ERR_DEVICENOTRESET || (level == gpu::ERR_DEVICELOST && !g.plainInterface))
        Display_ResetAndRestore();
    g.device->BeginScene();
    RenderTarget_PopAll();
    int32_t w = 0, h = 0;
    Display_ClientSize(&w, &h);
    // A size of zero leaves the last known client size standing.
    if (w > 0 && h > 0) {
        g_WindowClientWidth = w;
        g_WindowClientHeight = h;
    }
    if (g_GraphicsSeam.overlay != nullptr) g_GraphicsSeam.overlay->BeginFrame();
    g_Frame.sceneDepth = 1;
}

void Display_EndScene() {
    if (g_Frame.sceneDepth != 1 || g_Display.device == nullptr) return;
    // The game's drawing goes out first, so the overlay lands on top of it; the overlay's own
    // triangles are flushed below while the same target is still bound.
    GraphicsFlush();
    if (g_GraphicsSeam.overlay != nullptr) g_GraphicsSeam.overlay->EndFrame();
    FrameStatistics();
    g_Frame.sceneDepth = 0;
    GraphicsFlush();
    // Render targets left bound by the game are dropped back to the back buffer.
    RenderTarget_PopAll();
    GraphicsFlush();
    VertexBuffer_UnlockAll();
    g_Display.device->EndScene();
    RenderTarget_PopAll();
}

bool Start_Frame() {
    ProfileScope section(PROFILE_SECTION_START_FRAME);
    if (g_Display.device == nullptr) return false;
    Display_BeginScene();
    return true;
}

// With present false the scene is closed without being shown, as Display_ApplyPendingReset needs
// before a reset.
bool End_Frame(bool present) {
    ProfileScope section(PROFILE_SECTION_END_FRAME);
    if (g_Display.device == nullptr) return false;
    Display_EndScene();
    if (present) {
        uint64_t start = Timing_Now();
        Display_Present();
        g_Frame.lastPresentDuration = static_cast<int64_t>(Timing_Now() - start);
    }
    GPUTexture_ReturnFreedMemory(present);
    return true;
}

double Display_RefreshPeriod() {
    double period = 16666.666;
    if (!g_Display.adapters.empty() && g_Display.adapters[0].desktopRefreshRate != 0) {
        // A 144 Hz desktop gives about 6944; an unknown rate keeps the 60 Hz default.
        period = 1000000.0 / g_Display.adapters[0].desktopRefreshRate;
        if (g_Display.adapters[0].interlaced) period /= 2.0;
    }
    return period;
}

// Sleeps short of the deadline by 0.9 of a refresh, leaving the rest to the wait for the vertical
// blank. For 30 frames a second at 60 Hz with 3333 already spent: 33333 - 15000 - 3333 = 15000.
// The result stays between 0 and one second.
int64_t Display_PacingWait(int64_t now, int64_t last, int64_t error, double period, int32_t targetRate) {
    int64_t frameTime = 1000000 / (targetRate > 0 ? targetRate : 60);
    double wait = static_cast<double>(frameTime) - 0.9 * period - static_cast<double>(now - last) +
                  static_cast<double>(error);
    if (wait < 0) wait = 0;
    if (wait > 1000000) wait = 1000000;
    return static_cast<int64_t>(wait);
}

void Display_FinishDrawing() {
    if (g_Display.device == nullptr) return;
    GraphicsFlush();
    g_Display.device->Finish();
}

bool Display_Present() {
    GraphicsDeviceState& g = g_Display;
    if (g.device == nullptr) return false;
    Display_ShowWindowOnce();
    if (g.alternateSync && g.vsync && g_PendingResetCounter != 1) {
        FrameState& f = g_Frame;
        int64_t previous = f.lastPresent;
        double period = Display_RefreshPeriod();
        int64_t now = static_cast<int64_t>(Timing_Now());
        if (f.lastPresent == -1) f.lastPresent = now;
        Common_SleepMicroseconds(Display_PacingWait(now, f.lastPresent, f.pacingError, period, f.targetRate));
        gpu::RasterStatus raster;
        // Spins until the blank begins; a failed query also ends the loop, so a lost device cannot
        // hang it.
        while (g.device->GetRasterStatus(&raster) == gpu::OK && !raster.inVBlank) {
        }
        int64_t now2 = static_cast<int64_t>(Timing_Now());
        f.lastPresent = now2;
        if (previous != -1) {
            int64_t frameTime = 1000000 / (f.targetRate > 0 ? f.targetRate : 60);
            // A frame that ran long shortens the next wait: 17000 against a target of 16666 gives
            // -334. The limit of one refresh either way keeps a long stall from upsetting many
            // later frames.
            int64_t e = f.pacingError + frameTime - (now2 - previous);
            int64_t p = static_cast<int64_t>(period);
            f.pacingError = e < -p ? -p : e > p ? p : e;
        }
    }
    return g.device->Present() == gpu::OK;
}

// Does nothing outside a scene or when none of the low three flag bits is set.
void Display_Clear(uint32_t colour, float depth, uint32_t, uint32_t flags) {
    GraphicsDeviceState& g = g_Display;
    if (g.device == nullptr || (flags & 7) == 0 || g_Frame.sceneDepth != 1) return;
    // Earlier batched drawing must reach the target before the clear, or it would appear on top of
    // it.
    GraphicsFlush();
    // Swaps the red and blue bytes and keeps alpha and green: 0xFF112233 becomes 0xFF332211.
    uint32_t argb = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
    if (!g.manualClears) {
        g.device->Clear(flags & 7, argb, 1.0f, 0);
        return;
    }
    ManualClear(argb, depth, flags);
}
