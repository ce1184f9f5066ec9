// Gamepads through the game-controller layer: their start with the main window, a change of the
// devices, the announcement of every pad at a game restart, the poll of each step and the shut-down.
// Not built yet: each entry says so once.
#pragma once

void Gamepad_Init();
void Gamepad_DeviceChange();
void Gamepad_AnnounceAll();
void Gamepad_PollPads();
void Gamepad_Shutdown();
