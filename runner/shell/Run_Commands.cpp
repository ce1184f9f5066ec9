/*
 * Carries out game code's requests to create, change, destroy and move instances. The creating
 * commands check the object type and the current room, let the room build the instance, and run
 * its Create event last, so the event finds it already listed and, where a layer was asked for,
 * placed. Bad object and sprite indexes are reported as non-fatal errors and change nothing.
 * Destruction only marks and counts an instance; the room's RemoveDeleted frees it later.
 */
#include "shell/Run_Commands.h"

#include <cmath>
#include <cstdio>

#include "asset/Sprite_Main.h"
#include "core/Console.h"

#include "instance/Event_Dispatch.h"
#include "instance/Instance_Class.h"
#include "instance/Object_Main.h"
#include "shell/Error_Report.h"
#include "shell/Room_Class.h"
#include "shell/RunState.h"

void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool perform) {
    if (instance == nullptr) return;
    if (Object_Lookup(objectIndex) == nullptr) {
        char message[96];
        std::snprintf(message, sizeof(message), "Asking to change into non-existing object: %d", objectIndex);
        Error_Report(message, false);
        return;
    }
    if (instance->objectIndex == objectIndex) return;
    // Destroy runs while the instance still has its old type; destroyDone keeps it from running a
    // second time.
    if (perform && !instance->destroyDone) PerformEventOnInstance(instance, instance, EV_DESTROY, 0);
    instance->ChangeObject(objectIndex);
    if (perform) PerformEventOnInstance(instance, instance, EV_CREATE, 0);
}

Hook<int32_t(int32_t)> g_HookLayer_FindById("Layer_FindById", -1);
Hook<int32_t(const char*)> g_HookLayer_FindByName("Layer_FindByName", -1);
Hook<void(CInstance*, int32_t)> g_HookLayer_PlaceInstance("Layer_PlaceInstance");
Hook<void(int32_t)> g_HookCommand_GotoRoom("Command_GotoRoom");
Hook<void()> g_HookCommand_GotoPreviousRoom("Command_GotoPreviousRoom");
Hook<void()> g_HookCommand_GotoNextRoom("Command_GotoNextRoom");
Hook<void()> g_HookCommand_RestartRoom("Command_RestartRoom");
Hook<int32_t(int32_t)> g_HookRoom_Previous("Room_Previous", -1);
Hook<int32_t(int32_t)> g_HookRoom_Next("Room_Next", -1);
Hook<void(const char*)> g_HookSaveGameToFile("SaveGameToFile");
Hook<void(const char*)> g_HookLoadGameFromFile("LoadGameFromFile");
Hook<void(int32_t)> g_HookSaveGameToBuffer("SaveGameToBuffer");
Hook<void(int32_t)> g_HookQueueGameLoad("QueueGameLoad");

namespace {

// Asked before the room is touched, so a bad index uses up no instance id.
bool ObjectForCreation(int32_t objectIndex) {
    if (Object_Lookup(objectIndex) != nullptr) return true;
    char message[96];
    std::snprintf(message, sizeof(message), "Creating instance for non-existing object: %d", objectIndex);
    Error_Report(message, false);
    return false;
}

CInstance* RunCreate(CInstance* instance) {
    PerformEventOnInstance(instance, instance, EV_CREATE, 0);
    // Still a valid pointer if the Create event destroyed the instance, since
    // Command_DestroyInstance only marks it.
    instance->createDone = true;
    return instance;
}

CInstance* CreateOnLayer(int32_t objectIndex, float x, float y, int32_t layer) {
    // Checked before the creation, so a failed layer lookup leaves no instance behind.
    if (layer < 0) {
        dbg_csol->Output("Specified layer does not exist\n");
        return nullptr;
    }
    CInstance* instance = g_RunRoom->CreateInstance(x, y, objectIndex);
    g_HookLayer_PlaceInstance(instance, layer);
    return RunCreate(instance);
}

}  // namespace

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y) {
    // The type check comes first, so a bad index is reported even without a room; a missing room
    // alone gives null silently.
    if (!ObjectForCreation(objectIndex) || g_RunRoom == nullptr) return nullptr;
    return RunCreate(g_RunRoom->CreateInstance(x, y, objectIndex));
}

CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, float depth) {
    if (!ObjectForCreation(objectIndex) || g_RunRoom == nullptr) return nullptr;
    return RunCreate(g_RunRoom->CreateInstanceDepth(x, y, objectIndex, depth));
}

CInstance* Command_CreateInstanceLayer(int32_t objectIndex, float x, float y, int32_t layerId) {
    if (!ObjectForCreation(objectIndex) || g_RunRoom == nullptr) return nullptr;
    return CreateOnLayer(objectIndex, x, y, g_HookLayer_FindById(layerId));
}

CInstance* Command_CreateInstanceLayerByName(int32_t objectIndex, float x, float y, const char* layerName) {
    if (!ObjectForCreation(objectIndex) || g_RunRoom == nullptr) return nullptr;
    // A null name skips the lookup and ends as a missing layer, with a console line and a null
    // result.
    return CreateOnLayer(objectIndex, x, y, layerName != nullptr ? g_HookLayer_FindByName(layerName) : -1);
}

void Command_DestroyInstance(CInstance* instance) {
    if (instance == nullptr || instance->destroyDone) return;
    // Set before the event, so a destroy call on the same instance from inside its Destroy event
    // returns at once instead of recursing.
    instance->destroyDone = true;
    PerformEventOnInstance(instance, instance, EV_DESTROY, 0);
    // An instance that is already marked is not counted twice; the count decides whether the
    // room's sweep rebuilds the collision tree.
    if (!instance->markedDeleted) {
        instance->markedDeleted = true;
        ++g_DeletedInstanceCount;
    }
}

void Command_SetSprite(CInstance* instance, int32_t spriteIndex) {
    if (instance == nullptr) return;
    if (!Sprite_Exists(spriteIndex)) {
        char message[96];
        std::snprintf(message, sizeof(message), "Setting instance to non-existing sprite: %d", spriteIndex);
        Error_Report(message, false);
        return;
    }
    instance->SetSpriteIndex(spriteIndex);
}

void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap) {
    if (instance == nullptr) return;
    float x = instance->x, y = instance->y;
    // In the default rounding mode halves go to the even multiple: with hsnap 16, x = 24 is 1.5
    // steps and gives 32, and x = 40 is 2.5 steps and also gives 32. A snap of 0 or less leaves
    // its axis unchanged.
    if (hsnap > 0.0f) x = std::nearbyint(x / hsnap) * hsnap;
    if (vsnap > 0.0f) y = std::nearbyint(y / vsnap) * vsnap;
    instance->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed) {
    if (instance == nullptr) return;
    // The distances serve as speed components only to fix the direction, so SetSpeed must come
    // last; in another order the distance itself would remain as the speed.
    instance->SetHSpeed(x - instance->x);
    instance->SetVSpeed(y - instance->y);
    instance->SetSpeed(speed);
}
