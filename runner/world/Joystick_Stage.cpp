/*
 * Polls up to two joysticks and performs an event for each direction and button held. Whether
 * joysticks are wanted is settled once, from whether any object has such an event.
 */
#include "world/Joystick_Stage.h"

#include <cstdint>

#include "input/Joystick_Events.h"
#include "platform/window/Platform_Joystick.h"
#include "world/Event_Dispatch.h"
#include "world/Object_Lists.h"
#include "world/Step_Passes.h"

namespace {

// The ranges mirror Dispatch: for first = 16, directions are 16 to 19 and buttons 21 to 28; for 31
// they are 31 to 34 and 36 to 43.
bool AnyJoystickEvent() {
    int32_t total = 0;
    auto add = [&](int32_t from, int32_t to) {
        for (int32_t n = from; n <= to; ++n) total += ObjectLists_Get(EV_MOUSE, n).count;
    };
    add(16, 19);
    add(21, 28);
    add(31, 34);
    add(36, 43);
    return total > 0;
}

// Events of one joystick: directions from `first`, buttons 1..8 from `first` + 5.
void Dispatch(int index, int32_t first) {
    PlatformJoystickPosition p;
    if (!PlatformJoystick_Read(index, &p)) return;
    // Readings from 20000 to 44000 count as centred. The axes are tested separately, so a diagonal
    // performs two events.
    if (p.x < 20000) PerformJoystickEvent(first);
    if (p.x > 44000) PerformJoystickEvent(first + 1);
    if (p.y < 20000) PerformJoystickEvent(first + 2);
    if (p.y > 44000) PerformJoystickEvent(first + 3);
    for (int k = 1; k <= 8; ++k) {
        if ((p.buttons >> (k - 1)) & 1u) PerformJoystickEvent(first + 4 + k);
    }
}

}  // namespace

void Joystick_DispatchEvents() {
    if (g_NoDirectInput) return;
    if (!Joystick_Decided()) Joystick_Decide(AnyJoystickEvent());
    if (!Joystick_Wanted()) return;
    const uint32_t present = Joystick_Present();
    if ((present & 1u) != 0) Dispatch(0, 16);
    if ((present & 2u) != 0) Dispatch(1, 31);
}
