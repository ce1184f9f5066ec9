#include "shell/Room_Class.h"

#include "instance/Instance_Sets.h"
#include "shell/RunState.h"

CRoom::~CRoom() { DeleteInstances(); }

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex) {
    int32_t id = ++g_LastInstanceId;
    auto* instance = new CInstance(x, y, id, objectIndex, true);
    InstanceList_InsertByDepth(active, instance);
    InstanceMap_Insert(id, instance);
    return instance;
}

CInstance* CRoom::CreateInstanceDepth(float x, float y, int32_t objectIndex, float depth) {
    int32_t id = ++g_LastInstanceId;
    auto* instance = new CInstance(x, y, id, objectIndex, true);
    instance->depth = depth;
    InstanceList_InsertByDepth(active, instance);
    InstanceMap_Insert(id, instance);
    return instance;
}

namespace {

void Forget(CInstance* instance) {
    PointerSet_Remove(ObjectChangeSet, instance);
    PointerSet_Remove(DepthChangeSet, instance);
    PointerSet_Remove(ActivationChangeSet, instance);
    if (Instance_Lookup(instance->id) == instance) InstanceMap_Remove(instance->id);
    delete instance;
}

void RemoveMarked(InstanceList& list, bool all) {
    for (CInstance* instance = list.first; instance != nullptr;) {
        CInstance* next = instance->next;
        if (all || instance->markedDeleted) {
            InstanceList_Remove(list, instance);
            Forget(instance);
        }
        instance = next;
    }
}

}  // namespace

void CRoom::RemoveDeleted() {
    RemoveMarked(active, false);
    RemoveMarked(deactivated, false);
    g_DeletedInstanceCount = 0;
}

void CRoom::DeleteInstances() {
    RemoveMarked(active, true);
    RemoveMarked(deactivated, true);
}
