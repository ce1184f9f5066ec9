/*
 * Runs the event passes of a step: step, alarm, room and view, keyboard, mouse and asynchronous
 * events. A pass takes a stamp from g_EventSerial, then walks the object types listed for an event
 * and the instances of each, firing the event where the pass's own condition holds. The stamp
 * keeps instances created by an event out of the pass that created them. Mouse passes share the
 * cursor position that HandleMouse stores first, so that position must be current before they run.
 */
#include "world/Step_Passes.h"

#include <cmath>

#include "asset/Sprite_Main.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/Instance_Collision.h"
#include "world/Object_Class.h"
#include "world/Object_Lists.h"
#include "world/Object_Main.h"
#include "world/Graphics_WindowView.h"
#include "input/IO_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "core/Profiler.h"

int32_t g_StepMouseX = 0;
int32_t g_StepMouseY = 0;

namespace {

// Returns the old serial and moves the counter on. If it stood at 100, the pass gets 100, and an
// instance stamped 101 from the counter afterwards fails the test in Visits.
uint64_t TakePassStamp() { return g_EventSerial++; }

// Liveness is tested as each instance is reached, so one that an earlier event of the pass made no
// longer live is skipped.
bool Visits(const CInstance* instance, uint64_t stamp) {
    return instance != nullptr && instance->IsLive() && instance->eventStamp <= stamp;
}

// Calls visit(instance) for every instance of every object type listed under
// (type, number) that existed when the pass began. The successor node is
// taken before the event runs.
template <typename Visit>
void ForListed(int32_t type, int32_t number, uint64_t stamp, Visit visit) {
    const EventObjectList& list = ObjectLists_Get(type, number);
    for (int32_t k = 0; k < list.count; ++k) {
        CObjectType* object = Object_Lookup(list.objects[k]);
        if (object == nullptr) continue;
        for (SLinkedListNode* node = object->instances.first; node != nullptr && node->item != nullptr;) {
            SLinkedListNode* next = node->next;
            CInstance* instance = node->item;
            if (Visits(instance, stamp)) visit(instance);
            node = next;
        }
    }
}

void FirePass(int32_t type, int32_t number) {
    uint64_t stamp = TakePassStamp();
    ForListed(type, number, stamp, [&](CInstance* instance) { PerformEventOnInstance(instance, instance, type, number); });
}

// Without a sprite or a mask there is no box to test, and the passes below fall back to the
// instance's position.
bool HasShape(const CInstance* instance) {
    return Sprite_Exists(instance->spriteIndex) || Sprite_Exists(instance->maskIndex);
}

// The box is recomputed only when marked stale, so this must come before any read of bbox, which
// holds left, top, right and bottom in that order.
void FreshBox(CInstance* instance) {
    if (instance->bboxDirty) instance->Compute_BoundingBox(true);
}

bool PositionWithin(const CInstance* instance, float left, float top, float right, float bottom) {
    return instance->x >= left && instance->x <= right && instance->y >= top && instance->y <= bottom;
}

struct SViewRect {
    int32_t left, top, right, bottom;
};

SViewRect ViewRectangle(const RoomView& view) {
    // The game can move a view anywhere; far coordinates are held within the
    // integer range as the collision tests hold theirs.
    auto nearest = [](float v) { return Coordinate_ToInt32(std::nearbyint(v)); };
    // The far edges are rounded from the sum, not from the rounded corner: x 0.4 with width 100.2
    // gives left 0 and right 101.
    return {nearest(view.x), nearest(view.y), nearest(view.x + view.width), nearest(view.y + view.height)};
}

// Fires once on leaving the room, not on every step spent outside: outsideRoom remembers the last
// result and is cleared when the instance is found inside again.
void OutsideRoomPass(CRoom* room) {
    uint64_t stamp = TakePassStamp();
    ForListed(EV_OTHER, 0, stamp, [&](CInstance* instance) {
        bool inside;
        if (HasShape(instance)) {
            FreshBox(instance);
            // Touching an edge still counts as inside: a box whose right side is at 0 is in the
            // room, one at -1 is out.
            inside = instance->bbox[2] >= 0 && instance->bbox[0] <= room->width && instance->bbox[3] >= 0 &&
                     instance->bbox[1] <= room->height;
        } else {
            inside = PositionWithin(instance, 0.0f, 0.0f, static_cast<float>(room->width),
                                    static_cast<float>(room->height));
        }
        if (inside) {
            instance->outsideRoom = false;
            return;
        }
        if (!instance->outsideRoom) PerformEventOnInstance(instance, instance, EV_OTHER, 0);
        // Set even if the event moved the instance back into the room; the next pass then finds it
        // inside and clears the flag.
        instance->outsideRoom = true;
    });
}

// Keeps no memory of earlier steps, so the event repeats on every pass while any part of the box
// lies over an edge, or all of it outside.
void BoundaryPass(CRoom* room) {
    uint64_t stamp = TakePassStamp();
    ForListed(EV_OTHER, 1, stamp, [&](CInstance* instance) {
        bool within;
        if (HasShape(instance)) {
            FreshBox(instance);
            within = instance->bbox[0] >= 0 && instance->bbox[2] <= room->width && instance->bbox[1] >= 0 &&
                     instance->bbox[3] <= room->height;
        } else {
            within = PositionWithin(instance, 0.0f, 0.0f, static_cast<float>(room->width),
                                    static_cast<float>(room->height));
        }
        if (!within) PerformEventOnInstance(instance, instance, EV_OTHER, 1);
    });
}

// One sub-pass over the eight views, with one pass stamp for all of them:
// events (7, base + i) for each visible view i. With a sprite or mask, boxFires
// decides from the bounding box; without one, the event fires when the
// position is not in the view.
template <typename BoxTest>
void ViewSubPass(CRoom* room, int32_t base, BoxTest boxFires) {
    // One stamp for all views means an instance created by the event of view 0 is not tested
    // against view 1 in the same sub-pass.
    const uint64_t stamp = TakePassStamp();
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        if (!room->views[i].visible) continue;
        // Read when the view's turn comes, so an event fired for an earlier view can still move or
        // hide a later one.
        SViewRect v = ViewRectangle(room->views[i]);
        ForListed(EV_OTHER, base + i, stamp, [&](CInstance* instance) {
            bool fires;
            if (HasShape(instance)) {
                FreshBox(instance);
                fires = boxFires(instance->bbox, v);
            } else {
                // Both sub-passes use this same test, so an instance without a shape that is out
                // of view i can get event 40 + i and event 50 + i.
                fires = !PositionWithin(instance, static_cast<float>(v.left), static_cast<float>(v.top),
                                        static_cast<float>(v.right), static_cast<float>(v.bottom));
            }
            if (fires) PerformEventOnInstance(instance, instance, EV_OTHER, base + i);
        });
    }
}

void ViewPasses(CRoom* room) {
    if (!room->viewsEnabled) return;
    // Outside view: the box does not overlap the view.
    ViewSubPass(room, 40, [](const int32_t* box, const SViewRect& v) {
        return box[2] < v.left || box[0] > v.right || box[3] < v.top || box[1] > v.bottom;
    });
    // Boundary of view: the box is not wholly inside it.
    ViewSubPass(room, 50, [](const int32_t* box, const SViewRect& v) {
        return box[0] < v.left || box[2] > v.right || box[1] < v.top || box[3] > v.bottom;
    });
}

}  // namespace

void HandleStep(int32_t kind) {
    ProfileScope section(PROFILE_SECTION_HANDLE_STEP);
    FirePass(EV_STEP, kind);
}

// Alarms count down only for instances of object types listed for that alarm's event. They run in
// rising order, so alarm 0 setting alarm 1 to 1 makes it fire within this same call.
void HandleAlarm() {
    ProfileScope section(PROFILE_SECTION_HANDLE_ALARM);
    uint64_t stamp = TakePassStamp();
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) {
        ForListed(EV_ALARM, i, stamp, [&](CInstance* instance) {
            // Counting comes before the test: 1 drops to 0 and fires now, while 0 drops to -1 and
            // stays silent. Negative values mean the alarm is off and are left alone.
            if (instance->alarm[i] >= 0) --instance->alarm[i];
            if (instance->alarm[i] == 0) PerformEventOnInstance(instance, instance, EV_ALARM, i);
        });
    }
}

void HandleOther() {
    ProfileScope section(PROFILE_SECTION_HANDLE_OTHER);
    CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    OutsideRoomPass(room);
    BoundaryPass(room);
    ViewPasses(room);
}

void FireAsyncEvent(int32_t number) {
    // 66 (in-app purchases) is delivered through the asynchronous stage as well.
    bool async = (number >= 60 && number <= 64) || number == 66 || number == 67 || (number >= 69 && number <= 75);
    if (!async) return;
    uint64_t stamp = TakePassStamp();
    ForListed(EV_OTHER, number, stamp,
              [&](CInstance* instance) { PerformEvent(instance, instance, instance->objectIndex, EV_OTHER, number); });
}

void FireNetworkingEvent() {
    uint64_t stamp = TakePassStamp();
    ForListed(EV_OTHER, 68, stamp,
              [&](CInstance* instance) { PerformEvent(instance, instance, instance->objectIndex, EV_OTHER, 68); });
}

void PerformKeyboardEvent(int32_t key) { FirePass(EV_KEYBOARD, key); }
void PerformKeyPressEvent(int32_t key) { FirePass(EV_KEYPRESS, key); }
void PerformKeyReleaseEvent(int32_t key) { FirePass(EV_KEYRELEASE, key); }

// Each key gets its held, pressed and released events in that order before the next key is looked
// at. Numbers 0 and 1 are kept for the summary events at the end, and the loop starts at 8.
void HandleKeyboard() {
    bool anyHeld = false;
    bool anyPressed = false;
    bool anyReleased = false;
    for (int32_t key = 8; key < IO_KEY_COUNT; ++key) {
        bool pressed = IO_KeyPressed(key);
        // A key pressed and let go between two steps may no longer be down; counting the press as
        // held still gives it one keyboard event.
        if (IO_KeyDown(key) || pressed) {
            PerformKeyboardEvent(key);
            anyHeld = true;
        }
        if (pressed) {
            PerformKeyPressEvent(key);
            anyPressed = true;
        }
        if (IO_KeyReleased(key)) {
            PerformKeyReleaseEvent(key);
            anyReleased = true;
        }
    }
    // Exactly one of the pair fires for each kind: 1 when some key qualified, 0 when none did.
    PerformKeyboardEvent(anyHeld ? 1 : 0);
    PerformKeyPressEvent(anyPressed ? 1 : 0);
    PerformKeyReleaseEvent(anyReleased ? 1 : 0);
}

void PerformMouseEvent(int32_t number) { FirePass(EV_MOUSE, number); }
void PerformJoystickEvent(int32_t number) { FirePass(EV_MOUSE, number); }

// The hit test is made as each instance is reached, so one moved by an earlier event is tested at
// its new place.
void PerformMouseEventAtCursor(int32_t number) {
    uint64_t stamp = TakePassStamp();
    float mx = static_cast<float>(g_StepMouseX);
    float my = static_cast<float>(g_StepMouseY);
    ForListed(EV_MOUSE, number, stamp, [&](CInstance* instance) {
        if (instance->CollisionPoint(mx, my, true)) PerformEventOnInstance(instance, instance, EV_MOUSE, number);
    });
}

// Works in three passes: first every listed instance's mouse state is updated with no event run,
// then all enter events fire, then all leave events. Events therefore cannot disturb the states
// still being computed.
void HandleMouseEnterLeave() {
    float mx = static_cast<float>(g_StepMouseX);
    float my = static_cast<float>(g_StepMouseY);
    uint64_t stamp = TakePassStamp();
    for (int32_t number : {10, 11}) {
        const EventObjectList& list = ObjectLists_Get(EV_MOUSE, number);
        for (int32_t k = 0; k < list.count; ++k) {
            CObjectType* object = Object_Lookup(list.objects[k]);
            if (object == nullptr) continue;
            for (SLinkedListNode* node = object->instances.first; node != nullptr && node->item != nullptr;
                 node = node->next) {
                CInstance* instance = node->item;
                // Unlike Visits, an equal stamp is skipped here. An object type listed for both 10
                // and 11 is met twice, and a second update would compare the new state with itself
                // and lose the change.
                if (!instance->IsLive() || instance->eventStamp >= stamp) continue;
                instance->eventStamp = stamp;
                int32_t state = instance->CollisionPoint(mx, my, true) ? 1 : 2;
                // The low two bits hold the state, 1 over and 2 away, and the bits above them what
                // changed. Going from 2 to 1 gives 1 + 4 * 3 = 13, which passes the enter test;
                // from 1 to 2 gives 14, which passes the leave test; staying at 1 gives 1 and
                // fires nothing.
                instance->mouseState = state + 4 * (state ^ (instance->mouseState & 3));
            }
        }
    }
    // Fresh stamps are needed, being higher than the one just written into the instances, so that
    // Visits accepts them.
    uint64_t enterStamp = TakePassStamp();
    ForListed(EV_MOUSE, 10, enterStamp, [&](CInstance* instance) {
        if ((instance->mouseState & 4) != 0 && (instance->mouseState & 1) != 0) {
            PerformEventOnInstance(instance, instance, EV_MOUSE, 10);
        }
    });
    uint64_t leaveStamp = TakePassStamp();
    ForListed(EV_MOUSE, 11, leaveStamp, [&](CInstance* instance) {
        if ((instance->mouseState & 8) != 0 && (instance->mouseState & 2) != 0) {
            PerformEventOnInstance(instance, instance, EV_MOUSE, 11);
        }
    });
}

void HandleMouse() {
    ProfileScope section(PROFILE_SECTION_HANDLE_MOUSE);
    if (!g_WindowVisible) return;
    // Read once per step, so every hit test below uses the same point even if an event moves a
    // view.
    g_StepMouseX = Window_ViewsMouseGetX(0);
    g_StepMouseY = Window_ViewsMouseGetY(0);
    bool anyButton = false;
    for (int32_t b = 1; b <= 3; ++b) {
        if (IO_MouseButtonDown(b, 0) || IO_MouseButtonPressed(b, 0)) {
            anyButton = true;
            // For each button the event at the cursor comes before the one sent to all listed
            // instances: button 1 fires 0 and then 50, button 3 fires 2 and then 52.
            PerformMouseEventAtCursor(b - 1);
            PerformMouseEvent(49 + b);
        }
    }
    // Fires only when none of the three buttons was down or pressed.
    if (!anyButton) PerformMouseEventAtCursor(3);
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_MouseButtonPressed(b, 0)) continue;
        PerformMouseEventAtCursor(b + 3);
        // Sent once per button, so two buttons pressed in one step fire event 12 twice; event 13
        // below behaves the same for releases.
        PerformMouseEvent(12);
        PerformMouseEvent(52 + b);
    }
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_MouseButtonReleased(b, 0)) continue;
        PerformMouseEventAtCursor(b + 6);
        PerformMouseEvent(13);
        PerformMouseEvent(55 + b);
    }
    HandleMouseEnterLeave();
    if (IO_MouseWheelUp(0)) PerformMouseEvent(60);
    if (IO_MouseWheelDown(0)) PerformMouseEvent(61);
}
