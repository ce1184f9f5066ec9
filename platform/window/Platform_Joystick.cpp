/*
 * Answers position and capability queries for two joystick slots by opening an SDL handle at first
 * use, keeping it while its device is attached, and shifting SDL's signed axis values to 0..65535.
 */
#include "platform/window/Platform_Joystick.h"

#include <SDL.h>

#include <cstdio>

namespace {

SDL_Joystick* g_Open[2] = {};

SDL_Joystick* Joystick(int index) {
    if (index < 0 || index > 1 || SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return nullptr;
    // A reference, so that closing and reopening below change the slot itself.
    SDL_Joystick*& j = g_Open[index];
    if (j != nullptr && SDL_JoystickGetAttached(j) == SDL_TRUE) return j;
    if (j != nullptr) SDL_JoystickClose(j);
    // Emptied before the early return below, so that a closed handle is not kept.
    j = nullptr;
    if (index >= SDL_NumJoysticks()) return nullptr;
    j = SDL_JoystickOpen(index);
    return j;
}

uint32_t Axis(SDL_Joystick* j, int axis) {
    if (axis >= SDL_JoystickNumAxes(j)) return 32768;
    // -32768 becomes 0, the centre 0 becomes 32768 and 32767 becomes 65535.
    return static_cast<uint32_t>(static_cast<int>(SDL_JoystickGetAxis(j, axis)) + 32768);
}

uint32_t Pov(uint8_t hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return 65535;
    }
}

}  // namespace

bool PlatformJoystick_Read(int index, PlatformJoystickPosition* out) {
    *out = PlatformJoystickPosition{};
    SDL_Joystick* j = Joystick(index);
    if (j == nullptr) return false;
    SDL_JoystickUpdate();
    out->x = Axis(j, 0);
    out->y = Axis(j, 1);
    out->z = Axis(j, 2);
    out->r = Axis(j, 3);
    out->u = Axis(j, 4);
    out->v = Axis(j, 5);
    int buttons = SDL_JoystickNumButtons(j);
    // The mask has 32 bits, so later buttons are not reported.
    for (int b = 0; b < buttons && b < 32; ++b) {
        if (SDL_JoystickGetButton(j, b) != 0) out->buttons |= 1u << b;
    }
    if (SDL_JoystickNumHats(j) > 0) out->pov = Pov(SDL_JoystickGetHat(j, 0));
    return true;
}

bool PlatformJoystick_GetCaps(int index, PlatformJoystickCaps* out) {
    *out = PlatformJoystickCaps{};
    SDL_Joystick* j = Joystick(index);
    if (j == nullptr) return false;
    const char* name = SDL_JoystickName(j);
    std::snprintf(out->name, sizeof out->name, "%s", name != nullptr ? name : "");
    out->axes = SDL_JoystickNumAxes(j);
    out->buttons = SDL_JoystickNumButtons(j);
    // Four axes set bits 0 and 1, which makes 3; a hat adds 16 for 19.
    for (int a = 2; a < out->axes && a < 6; ++a) out->flags |= 1u << (a - 2);
    if (SDL_JoystickNumHats(j) > 0) out->flags |= 16u;
    return true;
}

// A slot holds on to its device while that is attached, even if the system's list changes;
// emptying both makes the indices count anew.
void PlatformJoystick_Refresh() {
    for (SDL_Joystick*& j : g_Open) {
        if (j != nullptr) SDL_JoystickClose(j);
        j = nullptr;
    }
}
