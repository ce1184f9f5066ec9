// Gamepads through the game-controller layer. Slots 0..3 are the four-pad slots, taken by game
// controllers in the order they arrive; slots 4..11 go to every other joystick (none with
// "-nodirectinput"). The main window's creation starts the layer, a change of the devices looks for
// arrivals and departures, each step polls the pads, and a game restart announces every connected pad.
#pragma once

#include <cstdint>

class Gamepad;

constexpr int32_t GAMEPAD_PAD_SLOTS = 4;    // the four-pad slots
constexpr int32_t GAMEPAD_STICK_PADS = 8;   // pads for other joysticks

void Gamepad_Init();
void Gamepad_DeviceChange();
void Gamepad_AnnounceAll();
void Gamepad_PollPads();
void Gamepad_Shutdown();

// The pad table.
int32_t Gamepad_Count();
// The pad of a slot; null for a slot outside the table.
Gamepad* Gamepad_Get(int32_t slot);
// The slot of a pad; -1 when it is not in the table.
int32_t Gamepad_SlotOf(const Gamepad* pad);
void Gamepad_ResizeTable(int32_t count);
// Queues the asynchronous system event of a pad's arrival or departure.
void Gamepad_PostConnection(bool discovered, int32_t slot);

// The game's named button and axis codes (32768 and up) translated for a pad; other codes unchanged.
int32_t Gamepad_MapButton(int32_t pad, int32_t code);
int32_t Gamepad_MapAxis(int32_t pad, int32_t code);
// Whether the game-controller layer could be started.
bool Gamepad_IsSupported();
// Logs once per process that gamepads are off when the layer could not be started.
void Gamepad_WarnNoXInput();
