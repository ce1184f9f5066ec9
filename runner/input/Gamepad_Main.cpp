#include "input/Gamepad_Main.h"

#include "core/Not_Built.h"

namespace {
constexpr const char* kName = "Gamepads";
}  // namespace

void Gamepad_Init() { Subsystem_NotBuilt(kName); }
void Gamepad_DeviceChange() { Subsystem_NotBuilt(kName); }
void Gamepad_AnnounceAll() { Subsystem_NotBuilt(kName); }
void Gamepad_PollPads() { Subsystem_NotBuilt(kName); }
void Gamepad_Shutdown() { Subsystem_NotBuilt(kName); }
