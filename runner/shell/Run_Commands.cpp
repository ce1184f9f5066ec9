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
    if (perform && !instance->destroyDone) PerformEventOnInstance(instance, instance, EV_DESTROY, 0);
    instance->ChangeObject(objectIndex);
    if (perform) PerformEventOnInstance(instance, instance, EV_CREATE, 0);
}

RoomLayerHooks g_RoomLayerHooks;
RoomCommandHooks g_RoomCommandHooks;

void Command_ReportMissing(const char* what) {
    char message[160];
    std::snprintf(message, sizeof(message), "%s is not available: no room system is registered", what);
    Error_Report(message, false);
}

namespace {

bool ObjectForCreation(int32_t objectIndex) {
    if (Object_Lookup(objectIndex) != nullptr) return true;
    char message[96];
    std::snprintf(message, sizeof(message), "Creating instance for non-existing object: %d", objectIndex);
    Error_Report(message, false);
    return false;
}

CInstance* RunCreate(CInstance* instance) {
    PerformEventOnInstance(instance, instance, EV_CREATE, 0);
    instance->createDone = true;
    return instance;
}

CInstance* CreateOnLayer(int32_t objectIndex, float x, float y, int32_t layer) {
    if (layer < 0 || g_RoomLayerHooks.place == nullptr) {
        dbg_csol->Output("Specified layer does not exist\n");
        return nullptr;
    }
    CInstance* instance = g_RunRoom->CreateInstance(x, y, objectIndex);
    g_RoomLayerHooks.place(instance, layer);
    return RunCreate(instance);
}

}  // namespace

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y) {
    if (!ObjectForCreation(objectIndex) || g_RunRoom == nullptr) return nullptr;
    return RunCreate(g_RunRoom->CreateInstance(x, y, objectIndex));
}

CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, float depth) {
    if (!ObjectForCreation(objectIndex) || g_RunRoom == nullptr) return nullptr;
    return RunCreate(g_RunRoom->CreateInstanceDepth(x, y, objectIndex, depth));
}

CInstance* Command_CreateInstanceLayer(int32_t objectIndex, float x, float y, int32_t layerId) {
    if (!ObjectForCreation(objectIndex) || g_RunRoom == nullptr) return nullptr;
    const int32_t layer = g_RoomLayerHooks.findById != nullptr ? g_RoomLayerHooks.findById(layerId) : -1;
    return CreateOnLayer(objectIndex, x, y, layer);
}

CInstance* Command_CreateInstanceLayerByName(int32_t objectIndex, float x, float y, const char* layerName) {
    if (!ObjectForCreation(objectIndex) || g_RunRoom == nullptr) return nullptr;
    const int32_t layer = g_RoomLayerHooks.findByName != nullptr && layerName != nullptr
                              ? g_RoomLayerHooks.findByName(layerName)
                              : -1;
    return CreateOnLayer(objectIndex, x, y, layer);
}

void Command_DestroyInstance(CInstance* instance) {
    if (instance == nullptr || instance->destroyDone) return;
    instance->destroyDone = true;
    PerformEventOnInstance(instance, instance, EV_DESTROY, 0);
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
    if (hsnap > 0.0f) x = std::nearbyint(x / hsnap) * hsnap;
    if (vsnap > 0.0f) y = std::nearbyint(y / vsnap) * vsnap;
    instance->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed) {
    if (instance == nullptr) return;
    instance->SetHSpeed(x - instance->x);
    instance->SetVSpeed(y - instance->y);
    instance->SetSpeed(speed);
}
