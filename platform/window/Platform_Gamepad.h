// Game controllers and other joysticks for the gamepad layer, over SDL's game-controller and joystick
// services. A game controller is read in the four-pad layout (16 buttons with the triggers apart, four
// stick axes with up positive); any other joystick is read in the wide layout (up to 128 buttons, eight
// axes, four hats). Devices are named by an id that stays the same while the device is attached.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The button numbers of the four-pad layout.
enum PlatformPadButton : int {
    PAD_DPAD_UP = 0, PAD_DPAD_DOWN, PAD_DPAD_LEFT, PAD_DPAD_RIGHT, PAD_START, PAD_BACK, PAD_LEFT_STICK,
    PAD_RIGHT_STICK, PAD_LEFT_SHOULDER, PAD_RIGHT_SHOULDER, PAD_A = 12, PAD_B, PAD_X, PAD_Y,
};

// The kind of a game controller: 1 gamepad, 2 wheel, 3 arcade stick, 4 flight stick, 5 dance pad,
// 6 guitar, 8 drum kit; 0 another kind.
struct PlatformPadDevice {
    int32_t id = -1;
    bool controller = false;  // read in the four-pad layout
    int32_t kind = 0;
    std::string name;
};

struct PlatformPadState {
    uint16_t buttons = 0;                       // bit i: button i of the four-pad layout is down
    float leftTrigger = 0, rightTrigger = 0;    // 0..1
    float axes[4] = {};                         // left x, left y, right x, right y; -1..1, up and right positive
};

struct PlatformStickState {
    int32_t buttonCount = 0;
    uint8_t buttons[128] = {};  // non-zero: down
    float axes[8] = {};         // -1..1 in the device's order
    int32_t hats[4] = {-1, -1, -1, -1};  // hundredths of a degree clockwise from up; -1 centred or absent
};

// Starts the game-controller service; false when the system has none.
bool PlatformGamepad_Init();
// Closes every device opened here and stops the service.
void PlatformGamepad_Shutdown();
// The devices attached now, in the system's order.
std::vector<PlatformPadDevice> PlatformGamepad_List();
// Takes in the devices' latest values (once before a round of reads).
void PlatformGamepad_Update();
// Reads a device's state as of the last update (opening it when needed); false when it is gone.
bool PlatformGamepad_ReadController(int32_t id, PlatformPadState* out);
bool PlatformGamepad_ReadStick(int32_t id, PlatformStickState* out);
// Motor speeds of a game controller, 0..65535 each.
void PlatformGamepad_Rumble(int32_t id, uint16_t low, uint16_t high);
// Forgets a device that has gone.
void PlatformGamepad_Close(int32_t id);

// Virtual devices that the system treats as attached hardware (for machines without controllers).
// Attach answers the new device's id, -1 when the system cannot make one.
int32_t PlatformGamepad_AttachVirtual(bool controller, int axes, int buttons, int hats);
bool PlatformGamepad_DetachVirtual(int32_t id);
// Raw values: axes -32768..32767 (a trigger of a virtual controller reads (raw + 32768) / 65535),
// buttons 0 or 1, hats in hundredths of a degree (-1 centred, multiples of 4500).
bool PlatformGamepad_SetVirtualAxis(int32_t id, int axis, int16_t value);
bool PlatformGamepad_SetVirtualButton(int32_t id, int button, bool down);
bool PlatformGamepad_SetVirtualHat(int32_t id, int hat, int32_t direction);
