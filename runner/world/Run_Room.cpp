#include "world/Run_Room.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/Code_Unit.h"
#include "core/MemoryLog.h"
#include "core/MemoryManager.h"
#include "world/Collision_Tree.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Instance_Sets.h"
#include "world/Object_Class.h"
#include "world/Object_Lists.h"
#include "world/Object_Main.h"
#include "core/Game_Header.h"
#include "core/Game_Options.h"
#include "gfx/Display_Mode.h"
#include "gfx/Graphics_Window.h"
#include "input/IO_Main.h"
#include "input/IO_VirtualKeys.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "world/Room_Layers.h"
#include "world/Script_Instances.h"
#include "world/Self_Kind.h"
#include "world/World_Seams.h"
#include "audio/Audio_Engine.h"


namespace {

constexpr int32_t OTHER_GAME_START = 2;
constexpr int32_t OTHER_GAME_END = 3;
constexpr int32_t OTHER_ROOM_START = 4;
constexpr int32_t OTHER_ROOM_END = 5;

std::vector<CRoom*> g_RunRooms;
std::vector<CInstance*> g_Carried;

void RemoveDeleted() {
    if (g_RunRoom != nullptr) g_RunRoom->RemoveDeleted();
}


void RunCreationCode(CCode* code) {
    if (g_ScriptObjectMode && g_pGlobal != nullptr) {
        // The global object is self and other in script-object mode: no
        // instance, which the built-ins that act on self recognise.
        CInstance* self = Self_FromObject(g_pGlobal);
        Code_ExecuteReport(self, self, code, nullptr, nullptr);
        return;
    }
    // Otherwise a stand-in instance in no list (at 0, 0, id 0, object 0). It
    // lives as every instance does: the code may change its depth or object,
    // which names it in the step's deferred sets, and it is freed through
    // the one path that takes it out of them.
    CInstance* standIn = new CInstance(0.0f, 0.0f, 0, 0, false);
    Code_ExecuteReport(standIn, standIn, code, nullptr, nullptr);
    Instance_Free(standIn);
}

}  // namespace

void Run_DiscardCarried() {
    for (CInstance* instance : g_Carried) Instance_Free(instance);
    g_Carried.clear();
}

CRoom* RunRoom_Get(int32_t index) {
    return index >= 0 && index < RunRoom_Count() ? g_RunRooms[static_cast<size_t>(index)] : nullptr;
}
int32_t RunRoom_Count() { return static_cast<int32_t>(g_RunRooms.size()); }

void RunRoom_EachHeldInstance(void (*each)(CInstance* instance, void* context), void* context) {
    for (CRoom* room : g_RunRooms) {
        if (room == nullptr) continue;
        for (CInstance* i = room->active.first; i != nullptr; i = i->next) each(i, context);
        for (CInstance* i = room->deactivated.first; i != nullptr; i = i->next) each(i, context);
    }
    for (CInstance* i : g_Carried) each(i, context);
}

void RunRoom_Reset(int32_t n) {
    for (CRoom* room : g_RunRooms) {
        if (room == g_RunRoom) g_RunRoom = nullptr;
        delete room;
    }
    g_RunRooms.assign(static_cast<size_t>(n < 0 ? 0 : n), nullptr);
}

void RunRoom_Set(int32_t index, CRoom* room) {
    if (index < 0) return;
    if (index >= RunRoom_Count()) g_RunRooms.resize(static_cast<size_t>(index) + 1, nullptr);
    CRoom*& slot = g_RunRooms[static_cast<size_t>(index)];
    if (slot != room) {
        if (slot == g_RunRoom) g_RunRoom = nullptr;
        delete slot;
    }
    slot = room;
}

namespace {

// A size held within the desktop's side (or the integer range when the
// desktop is not known). The ports' far edges are summed in 64 bits: a saved
// game or a script can put any 32-bit number in a port.
int32_t WithinDesktop(int64_t size, int32_t desktop) {
    const int64_t limit = desktop > 0 ? desktop : INT32_MAX;
    return static_cast<int32_t>(std::min(size, limit));
}

}  // namespace

void SetWindowSizeForRoom(const CRoom* room) {
    if (room == nullptr) return;
    int64_t width = room->width, height = room->height;
    if (room->viewsEnabled) {
        width = height = 8;
        for (const RoomView& v : room->views) {
            if (!v.visible) continue;
            width = std::max(width, int64_t{v.portX} + v.portWidth);
            height = std::max(height, int64_t{v.portY} + v.portHeight);
        }
    }
    const DesktopMode desktop = Display_CurrentMode();
    const int32_t w = WithinDesktop(width, desktop.width), h = WithinDesktop(height, desktop.height);
    // The window is sized, not the back buffer alone: a back buffer of another
    // size than the window would be drawn off its edge, and the mouse, mapped
    // through the window, would no longer meet the picture.
    if (w != Window_GetBaseWidth() || h != Window_GetBaseHeight()) Window_SetSize(w, h);
}

void Room_End(bool gameEnd) {
    CRoom* room = g_RunRoom;
    Room_UnbindLayers(room);
    if (g_NewerLayout) CameraScript_FreeInstance();
    if (room == nullptr) return;
    room->RemoveDeleted();

    int32_t pending = g_PendingRoom;
    g_PendingRoom = -1;
    PerformEventForAll(EV_OTHER, OTHER_ROOM_END);
    RemoveDeleted();
    if (gameEnd) {
        PerformEventForAll(EV_OTHER, OTHER_GAME_END);
        RemoveDeleted();
    }
    g_PendingRoom = pending;
    IO_ClearVirtualKeys();
    // Object changes, depth changes and (de)activations asked for in the room's last events are
    // applied while it is still the running room: a room kept for later must hold each instance in
    // exactly the lists it is in, or entering it again would list an instance twice, and the
    // second node would outlive it.
    UpdateActiveLists();

    Run_DiscardCarried();
    // A persistent instance goes along as itself, not as a copy: values of the
    // object model that hold it name it in the next room too.
    for (CInstance* instance = room->active.first; instance != nullptr;) {
        CInstance* next = instance->next;
        if (instance->persistent && !instance->markedDeleted && !instance->deactivated) {
            const int32_t layer = instance->layer;  // the next room looks for a layer of that id
            InstanceList_Remove(room->active, instance);
            Layer_RemoveInstance(room, instance);
            if (Instance_Lookup(instance->id) == instance) InstanceMap_Remove(instance->id);
            instance->Detach();
            instance->layer = layer;
            g_Carried.push_back(instance);
        }
        instance = next;
    }
    room->RemoveDeleted();

    if (room->persistent) {
        for (CInstance* instance = room->active.first; instance != nullptr; instance = instance->next) {
            if (instance->markedDeleted || instance->deactivated || instance->persistent) continue;
            if (CObjectType* object = Object_Lookup(instance->objectIndex)) object->RemoveInstance(instance);
            if (Instance_Lookup(instance->id) == instance) InstanceMap_Remove(instance->id);
        }
        // Its deactivated instances leave the id table too: the next room may make an instance of the
        // same id (its own placed copy of a persistent one), which a stale entry would hide.
        for (CInstance* instance = room->deactivated.first; instance != nullptr; instance = instance->next)
            if (Instance_Lookup(instance->id) == instance) InstanceMap_Remove(instance->id);
    } else {
        RunRoom_Set(g_RunRoomIndex, nullptr);
    }
    g_RunRoom = nullptr;
    PointerSet_Clear(ActivationChangeSet);
}

void Room_Start(int32_t index, bool gameStart) {
    g_PendingRoom = -1;
    if (gameStart) IO_Clear();
    if (index >= RunRoom_Count()) g_RunRooms.resize(static_cast<size_t>(index) + 1, nullptr);
    g_RunRoomIndex = index;
    CRoom* room = RunRoom_Get(index);
    const bool kept = room != nullptr;
    if (kept) {
        // The room's instances take their object types from the table again: a type deleted while the
        // room was away (object_delete) is gone, and they are then instances of no type, as the
        // instances of the running room became when it was deleted.
        // (The changes asked for before the room was kept were applied as it ended: none is pending.)
        auto retype = [](CInstance* instance) {
            instance->object = Object_Lookup(instance->objectIndex);
            instance->previousObject = nullptr;
        };
        for (CInstance* instance = room->active.first; instance != nullptr; instance = instance->next) {
            retype(instance);
            if (instance->object != nullptr) instance->object->AddInstance(instance);
            InstanceMap_Insert(instance->id, instance);
        }
        for (CInstance* instance = room->deactivated.first; instance != nullptr; instance = instance->next) {
            retype(instance);
            InstanceMap_Insert(instance->id, instance);
        }
    } else {
        room = new CRoom;
        RunRoom_Set(index, room);
        g_RunRoom = room;
        room->CopyFrom(Room_Data(index), true);
    }
    g_RunRoom = room;
    if (g_NewerLayout) CameraScript_CreateInstance();
    Room_StartLayers(room);
    SetWindowSizeForRoom(room);

    for (CInstance*& carried : g_Carried) {
        CInstance* placed = nullptr;
        bool placedActive = true;
        for (CInstance* instance = room->active.first; instance != nullptr; instance = instance->next)
            if (instance->id == carried->id) placed = instance;
        // A kept room may hold its own instance of that id deactivated (the
        // carried one was made by an earlier copy of the room): it goes too,
        // or the room would hold two instances of one id.
        for (CInstance* instance = room->deactivated.first; placed == nullptr && instance != nullptr;
             instance = instance->next)
            if (instance->id == carried->id) placed = instance, placedActive = false;
        if (placed != nullptr) {
            // The room's own instance of that id gives its place in the list
            // and on its layer to the carried one, and goes.
            if (placedActive) {
                InstanceList_Replace(room->active, placed, carried);
            } else {
                InstanceList_Remove(room->deactivated, placed);
                InstanceList_InsertByDepth(room->active, carried);
            }
            if (placed->onLayer) {
                CLayer* layer = Layer_FindById(room, placed->layer);
                Layer_AddInstanceElement(room, layer, carried);
                Layer_RemoveInstance(room, placed);
            }
            if (Instance_Lookup(placed->id) == placed) InstanceMap_Remove(placed->id);
            Instance_Free(placed);
        } else {
            InstanceList_InsertByDepth(room->active, carried);
        }
        InstanceMap_Insert(carried->id, carried);
        if (carried->object != nullptr) carried->object->AddInstance(carried);
        carried->RebuildPhysicsBody(room);
        if (placed == nullptr || !carried->onLayer) Layer_AddInstance(room, carried);
        CollisionTreeInsertInstance(carried);
        carried->carried = true;
        carried = nullptr;
    }
    g_Carried.clear();
    g_Carried.shrink_to_fit();

    if (!kept) {
        for (int32_t i = 0; i < room->createdCount; ++i) {
            CInstance* instance = Instance_Lookup(room->createdIds[i]);
            if (instance == nullptr) continue;
            if (instance->carried) {
                instance->carried = false;
                continue;
            }
            if (instance->markedDeleted) continue;
            PerformEventOfObject(instance, instance, instance->objectIndex, EV_CREATE, 0);
            if (instance->creationCode != nullptr)
                Code_ExecuteReport(instance, instance, instance->creationCode, nullptr, nullptr);
            instance->createDone = true;
        }
        delete[] room->createdIds;
        room->createdIds = nullptr;
        room->createdCount = 0;
    }
    RemoveDeleted();
    if (gameStart) {
        PerformEventForAll(EV_OTHER, OTHER_GAME_START);
        RemoveDeleted();
    }
    if (!kept && g_RunRoom != nullptr && g_RunRoom->creationCode != nullptr) {
        RunCreationCode(g_RunRoom->creationCode);
        if (g_Headless) g_WorldSeam.runExit(0);
    }
    PerformEventForAll(EV_OTHER, OTHER_ROOM_START);
    RemoveDeleted();
}

void SwitchRoom(int32_t index) {
    char line[512];
    std::snprintf(line, sizeof line, "SwitchRoom to %s", Room_Name(index));
    MemoryLog_Event(line);
    Room_End(false);
    Room_Start(index, false);
}

void Run_FreeCarriedInstances() {
    Run_DiscardCarried();
    g_Carried.shrink_to_fit();
}

void Run_FreeRooms() {
    RunRoom_Reset(0);
    g_RunRoom = nullptr;
}
