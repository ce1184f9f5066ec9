// The debug overlay: the measured frame rate (fps_real and the start-up-to-shut-down figures), and,
// drawn over the finished frame, the timing bars against a fixed budget, the
// frame-rate line, a small menu and the audio debug texts, in the runner's
// built-in font.
#pragma once

#include <cstdint>

#include "core/Profiler.h"

constexpr uint32_t OVERLAY_MENU = 1, OVERLAY_BARS = 2, OVERLAY_UNLOCKED = 8, OVERLAY_AUDIO = 16,
                   OVERLAY_SYNC_GROUP = 32;

struct DebugOverlayState {
    float frameBudget = 66666.664f;  // a 15 fps frame fills the bar's width
    int32_t textureChanges = 0, drawCalls = 0;
    int32_t drawCallsAtStart = 0;
    int32_t framesSeen = 0;
    int32_t minFps = 2147483647, maxFps = -2147483647 - 1, avgFps = 30;
    float fps = 0.0f;
    int32_t tapProgress = 0;
    int32_t mouseX = 0, mouseY = 0;
    int32_t lineHeight = 14;
    bool waitingForDebugger = false;  // the bars stay hidden until a debugger lets the game run
};
extern DebugOverlayState g_DebugOverlay;

void DebugOverlay_Init();
void DebugOverlay_BeginFrame();
void DebugOverlay_EndFrame();
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();
int32_t DebugOverlay_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                              int32_t maxLength);
int32_t DebugOverlay_Printf(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t DebugOverlay_PrintfOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int32_t DebugOverlay_PrintfCentred(float y, int32_t width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t DebugOverlay_TextWidth(const char* text, int32_t maxLength);
void DebugOverlay_DrawRect(float x, float y, float width, float height, uint32_t colour);
bool DebugOverlay_IsMouseInRect(int32_t x, int32_t y, int32_t width, int32_t height);
void DebugOverlay_PrintFPSStats();
// The overlay as the graphics and drawing layers reach it (g_GraphicsSeam.overlay).
class IDebugOverlay;
IDebugOverlay& DebugOverlay_Object();
