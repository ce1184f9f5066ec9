/*
 * Moves the current room's live active instances once per step: friction and gravity, then the
 * path, then the speed.
 */
#include "shell/Run_Motion.h"
#include "shell/Runner_Hooks.h"

#include "instance/Event_Dispatch.h"
#include "instance/Instance_Class.h"
#include "shell/Room_Class.h"
#include "shell/RunState.h"

bool HandleInstanceMovement(bool /*anyOnPath*/) {
    ProfileSection section("HandleInstanceMovement");
    CRoom* room = g_RunRoom;
    if (room == nullptr) return false;
    // Instances created during the walk take a later stamp, so they get no path event in this
    // pass.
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
    // False makes RunStep_Update run the collision stage itself.
    return false;
}
