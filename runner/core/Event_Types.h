// The event types of the game data: an object's handlers are kept by type and number, and the
// run state's running-event record (core/Error_Report.h) names the one that runs.
#pragma once

#include <cstdint>

constexpr int32_t EV_CREATE = 0;
constexpr int32_t EV_DESTROY = 1;
constexpr int32_t EV_ALARM = 2;
constexpr int32_t EV_STEP = 3;
constexpr int32_t EV_COLLISION = 4;
constexpr int32_t EV_KEYBOARD = 5;
constexpr int32_t EV_MOUSE = 6;
constexpr int32_t EV_OTHER = 7;
constexpr int32_t EV_DRAW = 8;
constexpr int32_t EV_KEYPRESS = 9;
constexpr int32_t EV_KEYRELEASE = 10;
constexpr int32_t EV_TIMELINE_MOMENT = 100000;
