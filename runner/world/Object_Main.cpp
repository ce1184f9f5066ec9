#include "world/Object_Main.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Retired_List.h"
#include "core/Container_View.h"
#include "core/Report_Names.h"
#include "world/Event_Class.h"
#include "world/Index_Table.h"
#include "world/Instance_Class.h"
#include "world/Run_Room.h"
#include "world/Instance_Sets.h"
#include "world/Object_Class.h"
#include "world/RunState.h"

int32_t g_ObjectCount = 0;
uint32_t g_ObjectGeneration = 0;

namespace {

CIndexTable<CObjectType> g_ObjectTable;
// Types deleted while the game runs, kept until no pass of the step can hold them (an event of
// the step always may: they wait for the step's next safe point).
RetiredList<CObjectType> g_RetiredObjects([](CObjectType* type) { delete type; });

void Insert(int32_t index, CObjectType* type) {
    Object_TypesChanged();
    // Reports name the type by its index; the name is set before the type enters the table.
    g_ObjectReportNames.Set(index, type->name);
    if (auto* existing = g_ObjectTable.Find(index)) {
        delete existing->value;
        existing->value = type;
        return;
    }
    g_ObjectTable.Append(index, type);
}

}  // namespace

void Object_Init() { g_ObjectCount = 0; }

CObjectType* Object_Next(SObjectIterator& iterator) { return g_ObjectTable.Next(iterator); }

bool Object_Load(const uint8_t* body, uint32_t length, const ChunkContext&) {
    SContainerView view{g_GameDataBase, g_GameDataSize};
    uint64_t chunk = 0;
    if (!view.ChunkOffset(body, length, &chunk)) return false;
    uint32_t count = view.U32(chunk);
    if (count > (length - 4) / 4) return false;
    // Every record is read before any enters the table, so a damaged chunk
    // leaves the table as it was.
    std::vector<CObjectType*> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = view.U32(chunk + 4 + 4 * static_cast<uint64_t>(i));
        if (entry == 0) continue;
        auto* type = new CObjectType(static_cast<int32_t>(i));
        loaded.push_back(type);
        bool ok = type->LoadFromChunk(view, entry);
        const char* name = view.Text(view.U32(entry));
        if (!ok || view.bad) {
            for (CObjectType* t : loaded) delete t;
            return false;
        }
        type->SetName(name);
    }
    g_ObjectCount = static_cast<int32_t>(count);
    for (CObjectType* type : loaded) Insert(type->index, type);
    Object_LinkParents();
    return true;
}

void Object_LinkParents() {
    SObjectIterator it;
    while (CObjectType* type = Object_Next(it)) {
        if (type->parentIndex >= 0 && type->parentIndex <= 99999) {
            if (CObjectType* parent = Object_Lookup(type->parentIndex)) type->parent = parent;
        }
    }
}

bool Object_Prepare() {
    dbg_csol->Output("Preparing %d objects:\n", g_ObjectCount);
    SObjectIterator it;
    while (CObjectType* type = Object_Next(it)) {
        dbg_csol->Output("\tObjects %d: %s\n", type->index, type->name != nullptr ? type->name : "");
        g_EventObject = type->index;
        if (!type->PrepareEvents()) return false;
    }
    Object_LinkParents();
    return true;
}

bool Object_Exists(int32_t index) { return g_ObjectTable.Find(index) != nullptr; }

CObjectType* Object_Lookup(int32_t index) {
    auto* node = g_ObjectTable.Find(index);
    return node != nullptr ? node->value : nullptr;
}

const char* Object_Name(int32_t index) {
    CObjectType* type = Object_Lookup(index);
    return (type != nullptr && type->name != nullptr) ? type->name : "<undefined>";
}

int32_t Object_Find(const char* name) {
    if (name == nullptr) return -1;
    SObjectIterator it;
    while (CObjectType* type = Object_Next(it)) {
        if (type->name != nullptr && std::strcmp(type->name, name) == 0) return type->index;
    }
    return -1;
}

int32_t Object_Add() {
    int32_t index = g_ObjectCount;
    auto* type = new CObjectType(index);
    char name[32];
    std::snprintf(name, sizeof(name), "__newobject%d", index);
    type->SetName(name);
    Insert(index, type);
    ++g_ObjectCount;
    return index;
}

bool Object_Delete(int32_t index) {
    if (auto* node = g_ObjectTable.Find(index)) {
        CObjectType* type = node->value;
        g_ObjectTable.Unlink(node);
        g_ObjectReportNames.Set(index, nullptr);
        Object_TypesChanged();
        // Children keep their parent index; their pointers must not dangle.
        SObjectIterator it;
        while (CObjectType* other = Object_Next(it)) {
            if (other->parent == type) other->parent = nullptr;
        }
        // Nor may the pointers of instances the game left behind: they become
        // instances of no type (no events, in no lists), which is safe to
        // destroy later. An object change not yet applied may name the type
        // of an instance that is not in its lists.
        auto forget = [type](CInstance* instance) {
            if (instance->object == type) instance->object = nullptr;
            if (instance->previousObject == type) instance->previousObject = nullptr;
        };
        // Its own instances leave the lists of its ancestors; its own list stays with it, as a pass of
        // the step may be walking it under the event that deleted it.
        for (SLinkedListNode* n = type->instances.first; n != nullptr; n = n->next) {
            if (n->item == nullptr) continue;
            type->LeaveAncestorLists(n->item);
            forget(n->item);
        }
        // Deactivated instances are in no object list, and a pending change
        // may name the type of one not in its lists: every instance is asked.
        SInstanceMapIterator every;
        while (CInstance* instance = InstanceMap_Next(every)) forget(instance);
        for (int32_t i = 0; i < ObjectChangeSet.count; ++i) forget(ObjectChangeSet.items[i]);
        // So are the instances of rooms kept for later and those carried between rooms: the retired
        // type is freed long before they are entered again or freed.
        RunRoom_EachHeldInstance(
            [](CInstance* instance, void* context) {
                auto* gone = static_cast<CObjectType*>(context);
                if (instance->object == gone) instance->object = nullptr;
                if (instance->previousObject == gone) instance->previousObject = nullptr;
            },
            type);
        // The type (its handlers, one of which may be running, and its list) is retired: freed at
        // the step's next safe point.
        g_RetiredObjects.Retire(type, true);
    }
    return true;
}

void Object_FreeRetired() { g_RetiredObjects.FreeKept(); }

void Object_ResetForLoad() {
    SObjectIterator it;
    while (CObjectType* type = Object_Next(it)) type->ClearInstanceLists();
}

void Object_Free() {
    Object_FreeRetired();
    g_ObjectCount = 0;
    Object_TypesChanged();
    g_ObjectReportNames.Clear();
    for (int32_t b = 0; b < CIndexTable<CObjectType>::BUCKETS; ++b) {
        while (auto* node = g_ObjectTable.First(b)) {
            CObjectType* type = node->value;
            g_ObjectTable.Unlink(node);
            delete type;
        }
    }
    ObjectClass_Free();
}

void ObjectClass_Free() {}
