/*
 * Reads controllers and joysticks through SDL and keeps the handles it opens in maps keyed by
 * SDL's instance id. A read looks up the handle, opens the device the first time, and turns SDL's
 * raw values into the ranges of the state records. PlatformGamepad_Update belongs before a round
 * of reads, since the readers take the values SDL has stored and do not ask for new ones. Virtual
 * devices attached here are listed and read like hardware, while their setters reach them through
 * a map of their own.
 */
#include "platform/window/Platform_Gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <map>

namespace {

// Handles opened by the readers, by instance id. An id can be in both maps at once; SDL counts the
// opens of a device, so each map closes its own without ending the other's.
std::map<int32_t, SDL_GameController*> g_Controllers;
std::map<int32_t, SDL_Joystick*> g_Sticks;
// Virtual devices attached here, kept open so that their values can be set.
std::map<int32_t, SDL_Joystick*> g_Virtual;
// True while a start made here is still to be undone; a service that was already running is not
// stopped by PlatformGamepad_Shutdown.
bool g_PadServiceStarted = false;

int32_t ControllerKind(SDL_JoystickType type) {
    switch (type) {
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return 1;
        case SDL_JOYSTICK_TYPE_WHEEL: return 2;
        case SDL_JOYSTICK_TYPE_ARCADE_STICK: return 3;
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return 4;
        case SDL_JOYSTICK_TYPE_DANCE_PAD: return 5;
        case SDL_JOYSTICK_TYPE_GUITAR: return 6;
        case SDL_JOYSTICK_TYPE_DRUM_KIT: return 8;
        default: return 0;
    }
}

// SDL opens and detaches by list index, which shifts as devices come and go, so the index is
// looked up afresh from the lasting id. -1 when the id is not listed.
int DeviceIndex(int32_t id) {
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
    return -1;
}

// A kept handle whose device has gone is closed and dropped, and this call answers null; opening
// is tried again only at the next call. Null also when SDL does not know the device as a game
// controller.
SDL_GameController* Controller(int32_t id) {
    auto it = g_Controllers.find(id);
    if (it != g_Controllers.end()) {
        if (SDL_GameControllerGetAttached(it->second) == SDL_TRUE) return it->second;
        SDL_GameControllerClose(it->second);
        g_Controllers.erase(it);
        return nullptr;
    }
    const int index = DeviceIndex(id);
    if (index < 0 || SDL_IsGameController(index) != SDL_TRUE) return nullptr;
    SDL_GameController* c = SDL_GameControllerOpen(index);
    if (c != nullptr) g_Controllers[id] = c;
    return c;
}

// Works as Controller does, but takes any listed device, game controllers included.
SDL_Joystick* Stick(int32_t id) {
    auto it = g_Sticks.find(id);
    if (it != g_Sticks.end()) {
        if (SDL_JoystickGetAttached(it->second) == SDL_TRUE) return it->second;
        SDL_JoystickClose(it->second);
        g_Sticks.erase(it);
        return nullptr;
    }
    const int index = DeviceIndex(id);
    if (index < 0) return nullptr;
    SDL_Joystick* j = SDL_JoystickOpen(index);
    if (j != nullptr) g_Sticks[id] = j;
    return j;
}

// 32767 gives about 0.99997 and -32768 gives exactly -1, so 1 itself is not reached.
float Unit(int16_t v) { return std::max(-1.0f, static_cast<float>(v) / 32768.0f); }

// Eight directions in steps of 4500; a centred hat and a combination such as up with down give -1.
int32_t HatDirection(uint8_t hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return -1;
    }
}

// The inverse of HatDirection: a value that is not one of the eight steps, -1 included, centres
// the hat.
uint8_t HatBits(int32_t direction) {
    switch (direction) {
        case 0: return SDL_HAT_UP;
        case 4500: return SDL_HAT_RIGHTUP;
        case 9000: return SDL_HAT_RIGHT;
        case 13500: return SDL_HAT_RIGHTDOWN;
        case 18000: return SDL_HAT_DOWN;
        case 22500: return SDL_HAT_LEFTDOWN;
        case 27000: return SDL_HAT_LEFT;
        case 31500: return SDL_HAT_LEFTUP;
        default: return SDL_HAT_CENTERED;
    }
}

}  // namespace

bool PlatformGamepad_Init() {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
        g_PadServiceStarted = true;
    }
    return true;
}

// Handles are closed before the service stops, because they are not valid afterwards. While
// virtual devices remain, the service and its flag are kept, so that a later call can still stop
// it.
void PlatformGamepad_Shutdown() {
    for (auto& [id, c] : g_Controllers) SDL_GameControllerClose(c);
    for (auto& [id, j] : g_Sticks) SDL_JoystickClose(j);
    g_Controllers.clear();
    g_Sticks.clear();
    // Virtual devices stay: they stand for hardware, which outlives a run.
    if (g_PadServiceStarted && g_Virtual.empty()) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        g_PadServiceStarted = false;
    }
}

void PlatformGamepad_Update() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) SDL_JoystickUpdate();
}

std::vector<PlatformPadDevice> PlatformGamepad_List() {
    std::vector<PlatformPadDevice> list;
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return list;
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        PlatformPadDevice d;
        d.id = SDL_JoystickGetDeviceInstanceID(i);
        // An index that is no longer valid answers -1.
        if (d.id < 0) continue;
        // PlatformGamepad_AttachVirtual may have started the joystick service alone; without the
        // controller service each device is listed as a plain joystick.
        d.controller = SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0 && SDL_IsGameController(i) == SDL_TRUE;
        d.kind = ControllerKind(SDL_JoystickGetDeviceType(i));
        const char* name = d.controller ? SDL_GameControllerNameForIndex(i) : SDL_JoystickNameForIndex(i);
        d.name = name != nullptr ? name : "";
        list.push_back(std::move(d));
    }
    return list;
}

bool PlatformGamepad_ReadController(int32_t id, PlatformPadState* out) {
    *out = PlatformPadState{};
    SDL_GameController* c = Controller(id);
    if (c == nullptr || SDL_GameControllerGetAttached(c) != SDL_TRUE) return false;
    static constexpr struct {
        SDL_GameControllerButton from;
        int to;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_DPAD_UP},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_DPAD_LEFT},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_DPAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_START, PAD_START},           {SDL_CONTROLLER_BUTTON_BACK, PAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, PAD_LEFT_STICK},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PAD_RIGHT_STICK},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_A, PAD_A},                   {SDL_CONTROLLER_BUTTON_B, PAD_B},
        {SDL_CONTROLLER_BUTTON_X, PAD_X},                   {SDL_CONTROLLER_BUTTON_Y, PAD_Y},
    };
    // PAD_A is 12, so a held A button sets 1 << 12 = 4096; bits 10 and 11 have no button and stay
    // clear.
    for (const auto& b : kButtons)
        if (SDL_GameControllerGetButton(c, b.from) != 0) out->buttons |= static_cast<uint16_t>(1u << b.to);
    // SDL's triggers run from 0 to 32767, unlike its sticks, so this divisor lets a full pull
    // reach exactly 1.
    out->leftTrigger = std::clamp(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) / 32767.0f, 0.0f, 1.0f);
    out->rightTrigger =
        std::clamp(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) / 32767.0f, 0.0f, 1.0f);
    // The system reports down as positive; the four-pad layout reports up as positive.
    out->axes[0] = Unit(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    out->axes[1] = -Unit(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    out->axes[2] = Unit(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
    out->axes[3] = -Unit(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

bool PlatformGamepad_ReadStick(int32_t id, PlatformStickState* out) {
    *out = PlatformStickState{};
    SDL_Joystick* j = Stick(id);
    if (j == nullptr || SDL_JoystickGetAttached(j) != SDL_TRUE) return false;
    // SDL answers a negative count on failure, and a device may have more parts than the record
    // holds; the clamps keep the loops inside the arrays. Absent hats keep the -1 of the reset
    // record.
    out->buttonCount = std::clamp(SDL_JoystickNumButtons(j), 0, 128);
    for (int b = 0; b < out->buttonCount; ++b) out->buttons[b] = SDL_JoystickGetButton(j, b);
    const int axes = std::clamp(SDL_JoystickNumAxes(j), 0, 8);
    for (int a = 0; a < axes; ++a) out->axes[a] = Unit(SDL_JoystickGetAxis(j, a));
    const int hats = std::clamp(SDL_JoystickNumHats(j), 0, 4);
    for (int h = 0; h < hats; ++h) out->hats[h] = HatDirection(SDL_JoystickGetHat(j, h));
    return true;
}

// Reaches only a controller that PlatformGamepad_ReadController has already opened; for other ids
// nothing happens.
void PlatformGamepad_Rumble(int32_t id, uint16_t low, uint16_t high) {
    auto it = g_Controllers.find(id);
    // Sent again each step; a second's duration stops the motors soon after the game stops asking.
    if (it != g_Controllers.end()) SDL_GameControllerRumble(it->second, low, high, 1000);
}

// An unknown id is ignored. The virtual map is left alone, so a virtual device is ended with
// PlatformGamepad_DetachVirtual.
void PlatformGamepad_Close(int32_t id) {
    if (auto it = g_Controllers.find(id); it != g_Controllers.end()) {
        SDL_GameControllerClose(it->second);
        g_Controllers.erase(it);
    }
    if (auto it = g_Sticks.find(id); it != g_Sticks.end()) {
        SDL_JoystickClose(it->second);
        g_Sticks.erase(it);
    }
}

int32_t PlatformGamepad_AttachVirtual(bool controller, int axes, int buttons, int hats) {
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0 && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return -1;
    const int index = SDL_JoystickAttachVirtual(
        controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_FLIGHT_STICK, axes, buttons, hats);
    if (index < 0) return -1;
    // SDL sets virtual values through an open handle, so the device is opened at once; if that
    // fails it is detached again and does not stay listed.
    SDL_Joystick* j = SDL_JoystickOpen(index);
    if (j == nullptr) {
        SDL_JoystickDetachVirtual(index);
        return -1;
    }
    const int32_t id = SDL_JoystickInstanceID(j);
    g_Virtual[id] = j;
    return id;
}

bool PlatformGamepad_DetachVirtual(int32_t id) {
    auto it = g_Virtual.find(id);
    if (it == g_Virtual.end()) return false;
    const int index = DeviceIndex(id);
    SDL_JoystickClose(it->second);
    g_Virtual.erase(it);
    return index >= 0 && SDL_JoystickDetachVirtual(index) == 0;
}

// The three setters refuse an id that was not attached here, real hardware included. SDL applies
// the value at its next joystick update, so a read before that still sees the old one.
bool PlatformGamepad_SetVirtualAxis(int32_t id, int axis, int16_t value) {
    auto it = g_Virtual.find(id);
    return it != g_Virtual.end() && SDL_JoystickSetVirtualAxis(it->second, axis, value) == 0;
}

bool PlatformGamepad_SetVirtualButton(int32_t id, int button, bool down) {
    auto it = g_Virtual.find(id);
    return it != g_Virtual.end() &&
           SDL_JoystickSetVirtualButton(it->second, button, down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

bool PlatformGamepad_SetVirtualHat(int32_t id, int hat, int32_t direction) {
    auto it = g_Virtual.find(id);
    return it != g_Virtual.end() && SDL_JoystickSetVirtualHat(it->second, hat, HatBits(direction)) == 0;
}
