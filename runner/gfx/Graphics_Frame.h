// Frames: the scene bracket, presentation with optional pacing, and clears.
#pragma once

#include <cstdint>

struct FrameState {
    int32_t sceneDepth = 0;
    bool firstFrame = true;
    int64_t lastPresent = -1;
    int64_t previousPresent = -1;
    int64_t pacingError = 0;
    int64_t lastPresentDuration = 0;
    // Frame statistics.
    uint64_t lastTick = 0;
    uint64_t secondStart = 0;
    int32_t framesThisSecond = 0;
    int32_t framesPerSecond = 0;
    int64_t lastFrameDuration = 0;
    // Frames per second the frame driver aims at (60 until it says).
    int32_t targetRate = 60;
    // Bit 0x4000 of the game header's info flags: show the window with one pump.
    bool showWindowOnePump = false;
};
extern FrameState g_Frame;

constexpr uint32_t kClearColour = 1, kClearDepth = 2, kClearStencil = 4;

bool Start_Frame();
bool End_Frame(bool present);
bool Display_Present();
// Waits until the device has drawn everything asked of it so far.
void Display_FinishDrawing();
void Display_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
void Display_BeginScene();
void Display_EndScene();
bool Display_ShowWindowOnce();
// The pacing wait in microseconds before a paced presentation (clamped to 0..1 s),
// and the refresh period it assumes.
double Display_RefreshPeriod();
int64_t Display_PacingWait(int64_t now, int64_t last, int64_t error, double period, int32_t targetRate);
void Frame_StartStatistics();
