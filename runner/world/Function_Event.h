// The "Misc" group's event, variable, alarm, speed, debug and external-call
// built-ins, and its registrar.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

// Registers the group in its fixed order (the date built-ins among them).
void InitMiscFunctions();

// The bit of the debug overlay's flags (g_DebugOverlayFlags, core/RunSettings.h)
// that turns its frames-per-second display on.
constexpr int32_t DEBUG_OVERLAY_FPS = 2;

