// The profiler's and the debug overlay's timing points, which every layer marks.
#pragma once

#include <cstdint>

#include "core/Hook.h"


// The profiler and the debug overlay (above the core, with the remote debugger).
struct ProfilerSeam {
    // The profiler (CProfiler of the networking and debugging layer): sections
    // open and close only while it runs; the frame driver takes the time it spent
    // in a frame off the frame's elapsed time.
    Hook<void(const char* file, int32_t interval)> init{"CProfiler::Init"};
    Hook<void()> beginFrame{"CProfiler::BeginFrame"};
    Hook<void()> endFrame{"CProfiler::EndFrame"};
    Hook<void(const char* section)> begin{"CProfiler::Begin"};
    Hook<void()> end{"CProfiler::End"};
    Hook<int64_t()> frameOverhead{"CProfiler::FrameOverhead", 0}; // microseconds spent by the profiler in this frame
    Hook<void()> dump{"CProfiler::Dump"}; // writes its data when it has any
    Hook<void()> free{"CProfiler::Free"};
    // The debug overlay's timing markers (colour in the engine's order: alpha, blue, green, red; name).
    Hook<void(uint32_t colour, const char* name)> beginMarker{"DebugOverlay_BeginMarker"};
    Hook<void()> endMarker{"DebugOverlay_EndMarker"};
};
extern ProfilerSeam g_ProfilerSeam;

// A profiler section or an overlay marker open for the life of the object.
struct ProfileSection {
    explicit ProfileSection(const char* name) { g_ProfilerSeam.begin(name); }
    ~ProfileSection() { g_ProfilerSeam.end(); }
    ProfileSection(const ProfileSection&) = delete;
    ProfileSection& operator=(const ProfileSection&) = delete;
};
struct OverlayMarker {
    OverlayMarker(uint32_t colour, const char* name) { g_ProfilerSeam.beginMarker(colour, name); }
    ~OverlayMarker() { g_ProfilerSeam.endMarker(); }
    OverlayMarker(const OverlayMarker&) = delete;
    OverlayMarker& operator=(const OverlayMarker&) = delete;
};
