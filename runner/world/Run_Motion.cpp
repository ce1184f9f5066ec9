/*
 * Moves the active instances of the running room once per step. With a physics world the whole job
 * goes to the physics seam and its answer is returned; otherwise one walk over the active list
 * applies forces, path and speed in that order.
 */
#include "world/Run_Motion.h"

#include "core/Profiler.h"

#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/World_Seams.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

bool HandleInstanceMovement(bool anyOnPath) {
    ProfileScope section(PROFILE_SECTION_HANDLE_INSTANCE_MOVEMENT);
    CRoom* room = g_RunRoom;
    if (room == nullptr) return false;
    // A room with a physics world moves its instances by simulation (path
    // followers included); its collision events come from the world's contacts.
    if (room->physicsWorld != nullptr && g_WorldSeam.physics != nullptr) return g_WorldSeam.physics->Step(room, anyOnPath);
    // An instance whose eventStamp is above this serial still moves but gets no end-of-path event
    // in this walk.
    uint64_t stamp = g_EventSerial++;
    for (CInstance* instance = room->active.first; instance != nullptr;) {
        CInstance* next = instance->next;
        if (!instance->IsLive()) {
            instance = next;
            continue;
        }
        instance->ApplyFrictionAndGravity();
        if (instance->AdvancePath() && instance->eventStamp <= stamp) {
            PerformEventOnInstance(instance, instance, EV_OTHER, 8);
        }
        instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
        instance = next;
    }
    return false;
}
