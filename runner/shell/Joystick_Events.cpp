/*
 * Polls up to two joysticks and turns their state into joystick events. The first stage after a
 * reset decides whether any object has such events; if none does, later stages return without
 * touching the devices. Otherwise presence is detected once, and each stage reads the joysticks
 * found.
 */
#include "shell/Joystick_Events.h"

#include <initializer_list>

#include "instance/Event_Dispatch.h"
#include "instance/Object_Lists.h"
#include "instance/Step_Passes.h"
#include "platform/window/Platform_Joystick.h"

bool g_NoDirectInput = false;

namespace {

constexpr uint32_t kPresentFirst = 1u, kPresentSecond = 2u, kDetectAgain = 1u << 16;

bool g_Decided = false;
bool g_Wanted = false;
// Starts with the detect bit set, so the first stage that wants joysticks looks for them.
uint32_t g_Presence = kDetectAgain;

bool AnyJoystickEvent() {
    int32_t total = 0;
    auto add = [&](int32_t from, int32_t to) {
        for (int32_t n = from; n <= to; ++n) total += ObjectLists_Get(EV_MOUSE, n).count;
    };
    // First joystick: directions 16 to 19, buttons 21 to 28. The second uses the same layout 15
    // higher; 20 and 35 are not counted.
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
    // Between 20000 and 44000 inclusive an axis counts as centred. The axes are tested separately,
    // so a diagonal performs two events.
    if (p.x < 20000) PerformJoystickEvent(first);
    if (p.x > 44000) PerformJoystickEvent(first + 1);
    if (p.y < 20000) PerformJoystickEvent(first + 2);
    if (p.y > 44000) PerformJoystickEvent(first + 3);
    for (int k = 1; k <= 8; ++k) {
        // Bit 0 is button 1: with first = 16, k = 1 performs event 21 and k = 8 event 28.
        if ((p.buttons >> (k - 1)) & 1u) PerformJoystickEvent(first + 4 + k);
    }
}

}  // namespace

void Joystick_Reset() {
    g_Decided = false;
    g_Wanted = false;
    g_Presence = kDetectAgain;
}

int JoystickIndex(int32_t id) { return id == 2 ? 1 : 0; }

void Joystick_Detect() {
    // g_Wanted is false until the first stage has decided, so an earlier call does nothing.
    if (!g_Wanted) return;
    PlatformJoystick_Refresh();
    PlatformJoystickPosition p;
    g_Presence &= ~(kPresentFirst | kPresentSecond);
    if (PlatformJoystick_Read(0, &p)) g_Presence |= kPresentFirst;
    if (PlatformJoystick_Read(1, &p)) g_Presence |= kPresentSecond;
}

void Joystick_DispatchEvents() {
    if (g_NoDirectInput) return;
    if (!g_Decided) {
        // Decided once per run; Joystick_Reset makes it be worked out again.
        g_Wanted = AnyJoystickEvent();
        g_Decided = true;
    }
    if (!g_Wanted) return;
    if ((g_Presence & kDetectAgain) != 0) {
        g_Presence &= ~kDetectAgain;
        Joystick_Detect();
    }
    if ((g_Presence & (kPresentFirst | kPresentSecond)) == 0) return;
    if ((g_Presence & kPresentFirst) != 0) Dispatch(0, 16);
    if ((g_Presence & kPresentSecond) != 0) Dispatch(1, 31);
}

int32_t JoystickDirection(int32_t id) {
    PlatformJoystickPosition p;
    if (!PlatformJoystick_Read(JoystickIndex(id), &p)) return 101;
    // Row and column add up to a keypad code: up and left gives 97 + 6 = 103, centred 98 + 3 =
    // 101, the same as a failed read.
    int32_t row = p.y < 20000 ? 6 : p.y > 44000 ? 0 : 3;
    int32_t column = p.x < 20000 ? 97 : p.x > 44000 ? 99 : 98;
    return column + row;
}
