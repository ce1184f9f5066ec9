// The profiler's and the debug overlay's timing points, which every layer marks.
#pragma once

#include <cstdint>

#include "core/Hook.h"

// The profiler (CProfiler of the networking and debugging layer): sections
// open and close only while it runs; the frame driver takes the time it spent
// in a frame off the frame's elapsed time.
extern Hook<void(const char* file, int32_t interval)> g_HookProfiler_Init;
extern Hook<void()> g_HookProfiler_BeginFrame;
extern Hook<void()> g_HookProfiler_EndFrame;
extern Hook<void(const char* section)> g_HookProfiler_Begin;
extern Hook<void()> g_HookProfiler_End;
extern Hook<int64_t()> g_HookProfiler_FrameOverhead;  // microseconds spent by the profiler in this frame
extern Hook<void()> g_HookProfiler_Dump;                // writes its data when it has any
extern Hook<void()> g_HookProfiler_Free;
// The debug overlay's timing markers (colour ARGB, name).
extern Hook<void(uint32_t colour, const char* name)> g_HookDebugOverlay_BeginMarker;
extern Hook<void()> g_HookDebugOverlay_EndMarker;

// A profiler section or an overlay marker open for the life of the object.
struct ProfileSection {
    explicit ProfileSection(const char* name) { g_HookProfiler_Begin(name); }
    ~ProfileSection() { g_HookProfiler_End(); }
    ProfileSection(const ProfileSection&) = delete;
    ProfileSection& operator=(const ProfileSection&) = delete;
};
struct OverlayMarker {
    OverlayMarker(uint32_t colour, const char* name) { g_HookDebugOverlay_BeginMarker(colour, name); }
    ~OverlayMarker() { g_HookDebugOverlay_EndMarker(); }
    OverlayMarker(const OverlayMarker&) = delete;
    OverlayMarker& operator=(const OverlayMarker&) = delete;
};
