/*
 * Holds one run's joystick decision and a mask of the joysticks that answered the last detection.
 * Joystick_Present detects again only when the due bit is set, while JoystickDirection reads the
 * platform afresh on each call.
 */
#include "input/Joystick_Events.h"

#include "platform/window/Platform_Joystick.h"

bool g_NoDirectInput = false;

namespace {

constexpr uint32_t kPresentFirst = 1u, kPresentSecond = 2u, kDetectAgain = 1u << 16;

bool g_Decided = false;
bool g_Wanted = false;
uint32_t g_Presence = kDetectAgain;

}  // namespace

void Joystick_Reset() {
    g_Decided = false;
    g_Wanted = false;
    g_Presence = kDetectAgain;
}

int JoystickIndex(int32_t id) { return id == 2 ? 1 : 0; }

void Joystick_Detect() {
    if (!g_Wanted) return;
    PlatformJoystick_Refresh();
    PlatformJoystickPosition p;
    g_Presence &= ~(kPresentFirst | kPresentSecond);
    if (PlatformJoystick_Read(0, &p)) g_Presence |= kPresentFirst;
    if (PlatformJoystick_Read(1, &p)) g_Presence |= kPresentSecond;
}

bool Joystick_Decided() { return g_Decided; }

void Joystick_Decide(bool wanted) {
    g_Wanted = wanted;
    g_Decided = true;
}

bool Joystick_Wanted() { return g_Wanted; }

uint32_t Joystick_Present() {
    if ((g_Presence & kDetectAgain) != 0) {
        g_Presence &= ~kDetectAgain;
        Joystick_Detect();
    }
    return g_Presence & (kPresentFirst | kPresentSecond);
}

int32_t JoystickDirection(int32_t id) {
    PlatformJoystickPosition p;
    if (!PlatformJoystick_Read(JoystickIndex(id), &p)) return 101;
    // Rows rise by 3 from the bottom: x 10000, y 10000 gives 97 + 6 = 103. A centred stick gives
    // 98 + 3 = 101, the same answer as a failed read.
    int32_t row = p.y < 20000 ? 6 : p.y > 44000 ? 0 : 3;
    int32_t column = p.x < 20000 ? 97 : p.x > 44000 ? 99 : 98;
    return column + row;
}
