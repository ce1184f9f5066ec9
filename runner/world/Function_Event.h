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

// What the external-library layer registers: calls external function id with
// argc values and answers its result. Without it external_call answers -1.
extern void (*g_ExternalCallHook)(int32_t id, int32_t argc, TypedValue* args, TypedValue& result);
