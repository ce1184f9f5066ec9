// The passes of the step that turn room state and input into events: alarms,
// begin/normal/end step, other events (outside room, boundary, views),
// keyboard and mouse, and the fire operations they share.
#pragma once

#include <cstdint>

void HandleAlarm();
// kind: 0 normal, 1 begin, 2 end.
void HandleStep(int32_t kind);
void HandleOther();
void FireAsyncEvent(int32_t number);
// Other event 68 (Networking), which the socket poll performs at once.
void FireNetworkingEvent();
void HandleKeyboard();
void PerformKeyboardEvent(int32_t key);
void PerformKeyPressEvent(int32_t key);
void PerformKeyReleaseEvent(int32_t key);
void HandleMouse();
void PerformMouseEvent(int32_t number);
void PerformMouseEventAtCursor(int32_t number);
void HandleMouseEnterLeave();
void PerformJoystickEvent(int32_t number);

// The mouse position (room coordinates) of the last mouse pass.
extern int32_t g_StepMouseX;
extern int32_t g_StepMouseY;
