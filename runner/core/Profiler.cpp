#include "core/Profiler.h"

Hook<void(const char*, int32_t)> g_HookProfiler_Init("CProfiler::Init");
Hook<void()> g_HookProfiler_BeginFrame("CProfiler::BeginFrame");
Hook<void()> g_HookProfiler_EndFrame("CProfiler::EndFrame");
Hook<void(const char*)> g_HookProfiler_Begin("CProfiler::Begin");
Hook<void()> g_HookProfiler_End("CProfiler::End");
Hook<int64_t()> g_HookProfiler_FrameOverhead("CProfiler::FrameOverhead", 0);
Hook<void()> g_HookProfiler_Dump("CProfiler::Dump");
Hook<void()> g_HookProfiler_Free("CProfiler::Free");
Hook<void(uint32_t, const char*)> g_HookDebugOverlay_BeginMarker("DebugOverlay_BeginMarker");
Hook<void()> g_HookDebugOverlay_EndMarker("DebugOverlay_EndMarker");
