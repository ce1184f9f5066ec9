#include "world/RunState.h"
#include "core/Profiler.h"

#include "world/Instance_Class.h"
#include "world/Instance_Sets.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"

CRoom* g_RunRoom = nullptr;
int32_t g_RunRoomIndex = -1;
uint64_t g_EventSerial = 0;
int32_t g_LastInstanceId = INSTANCE_ID_FIRST;
int32_t g_DeletedInstanceCount = 0;

int32_t g_GameDataVersion = 15;
bool g_OptionInstanceSpatialIndex = false;

void Room_SetLastInstanceId(int32_t id) { g_LastInstanceId = id; }

void UpdateActiveLists() {
    ProfileScope section(PROFILE_SECTION_UPDATE_ACTIVE_LISTS);
    // Between the step's stages no pass holds an object type: the types deleted in the last one go.
    Object_FreeRetired();
    if (ObjectChangeSet.count > 0) {
        for (int32_t i = 0; i < ObjectChangeSet.count; ++i) ObjectChangeSet.items[i]->UpdateObjectLists();
        PointerSet_Clear(ObjectChangeSet);
    }
    CRoom* room = g_RunRoom;
    if (DepthChangeSet.count > 0) {
        if (room != nullptr) {
            for (int32_t i = 0; i < DepthChangeSet.count; ++i) {
                CInstance* instance = DepthChangeSet.items[i];
                // One activated in this stage is still in the deactivated
                // list; the activations below insert it by depth.
                if (instance->deactivated || !InstanceList_Contains(room->active, instance)) continue;
                InstanceList_Remove(room->active, instance);
                InstanceList_InsertByDepth(room->active, instance);
            }
        }
        PointerSet_Clear(DepthChangeSet);
    }
    if (ActivationChangeSet.count > 0) {
        if (room != nullptr) {
            // Activated instances go back by depth and into their object's lists.
            for (CInstance* instance = room->deactivated.first; instance != nullptr;) {
                CInstance* next = instance->next;
                if (!instance->deactivated) {
                    InstanceList_Remove(room->deactivated, instance);
                    InstanceList_InsertByDepth(room->active, instance);
                    // An object change applied above may have put it there
                    // already; a second node would outlive the instance.
                    if (instance->object != nullptr && !instance->object->instances.Contains(instance)) {
                        instance->object->AddInstance(instance);
                    }
                }
                instance = next;
            }
            // Deactivated ones go to the end of the deactivated list, out of
            // their object's lists.
            for (CInstance* instance = room->active.first; instance != nullptr;) {
                CInstance* next = instance->next;
                if (instance->deactivated) {
                    InstanceList_Remove(room->active, instance);
                    InstanceList_Append(room->deactivated, instance);
                    if (instance->object != nullptr) instance->object->RemoveInstance(instance);
                }
                instance = next;
            }
        }
        PointerSet_Clear(ActivationChangeSet);
    }
}
