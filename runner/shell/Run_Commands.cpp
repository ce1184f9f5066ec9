#include "shell/Run_Commands.h"

#include <cstdio>

#include "data/Zip_Unzip.h"
#include "instance/Event_Dispatch.h"
#include "instance/Instance_Class.h"
#include "instance/Object_Main.h"
#include "shell/Error_Report.h"
#include "shell/Room_Class.h"
#include "shell/Room_Main.h"
#include "shell/RunState.h"

namespace {
char g_Message[512];

CInstance* Created(CInstance* instance) {
    PerformEventOnInstance(instance, instance, EV_CREATE, 0);
    instance->createDone = true;
    return instance;
}
}  // namespace

const char* FormatMessageNumber(const char* text, int32_t number) {
    std::snprintf(g_Message, sizeof g_Message, "%s%d", text, number);
    return g_Message;
}

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y) {
    if (!Object_Exists(objectIndex)) {
        Error_Report(FormatMessageNumber("Creating instance for non-existing object: ", objectIndex), false);
        return nullptr;
    }
    if (g_RunRoom == nullptr) return nullptr;
    return Created(g_RunRoom->CreateInstance(x, y, objectIndex));
}

CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth) {
    if (!Object_Exists(objectIndex)) {
        Error_Report(FormatMessageNumber("Creating instance for non-existing object: ", objectIndex), false);
        return nullptr;
    }
    if (g_RunRoom == nullptr) return nullptr;
    return Created(g_RunRoom->CreateInstanceDepth(x, y, objectIndex, static_cast<float>(depth)));
}

void Command_DestroyInstance(CInstance* instance) {
    if (instance == nullptr || instance->destroyDone) return;
    instance->destroyDone = true;
    PerformEventOnInstance(instance, instance, EV_DESTROY, 0);
    instance->markedDeleted = true;
    ++g_DeletedInstanceCount;
}

void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool perform) {
    if (instance == nullptr) return;
    if (Object_Lookup(objectIndex) == nullptr) {
        Error_Report(FormatMessageNumber("Asking to change into non-existing object: ", objectIndex), false);
        return;
    }
    if (instance->objectIndex == objectIndex) return;
    if (perform && !instance->destroyDone) PerformEventOnInstance(instance, instance, EV_DESTROY, 0);
    instance->ChangeObject(objectIndex);
    if (perform) PerformEventOnInstance(instance, instance, EV_CREATE, 0);
}

void Command_GotoRoom(int32_t room) {
    g_PendingRoom = room;
    g_TransitionKind = 0;
    if (!Room_Exists(room)) {
        Error_Report(FormatMessageNumber("Unexisting room number: ", room), true);
        g_PendingRoom = -400;
    }
}

void Command_GotoPreviousRoom() {
    if (g_RunRoomIndex == Room_First()) {
        Error_Report("Moving to previous room before the first room.", true);
        g_PendingRoom = -400;
        return;
    }
    Command_GotoRoom(Room_Previous(g_RunRoomIndex));
}

void Command_GotoNextRoom() {
    if (g_RunRoomIndex == Room_Last()) {
        Error_Report("Moving to next room after the last room.", true);
        g_PendingRoom = -400;
        return;
    }
    Command_GotoRoom(Room_Next(g_RunRoomIndex));
}

void Command_RestartRoom() { Command_GotoRoom(g_RunRoomIndex); }
void Command_EndGame() { g_PendingRoom = -100; }
void Command_RestartGame() { g_PendingRoom = -200; }

int32_t Command_Unzip(const char* archive, const char* folder) { return Zip_Unzip(archive, folder); }
