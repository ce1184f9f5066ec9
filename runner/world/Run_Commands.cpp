/*
 * Carries out what a running game asks for: creating, changing, moving and destroying instances,
 * switching rooms, ending or restarting, unzipping and saving the screen. Instance commands check
 * their arguments first, then act on the instance at once and run its events where needed. Room
 * and game commands only leave a number in g_PendingRoom, either a room index or a negative code,
 * so the current room is still in place when they return.
 */
#include "world/Run_Commands.h"

#include <cmath>
#include <cstdio>

#include "asset/Sprite_Main.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "data/File_Support.h"
#include "data/Zip_Unzip.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/Image_Decode.h"

#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "core/Error_Report.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "world/RunState.h"
#include "world/Room_Layers.h"
#include "world/World_Seams.h"
#include "world/Run_SaveGame.h"

void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool perform) {
    if (instance == nullptr) return;
    if (Object_Lookup(objectIndex) == nullptr) {
        char message[96];
        std::snprintf(message, sizeof(message), "Asking to change into non-existing object: %d", objectIndex);
        Error_Report(message, false);
        return;
    }
    // Changing into the same object is no change, so neither event runs even when perform is set.
    if (instance->objectIndex == objectIndex) return;
    // Destroy runs before the change and create after it, so each event belongs to the right
    // object: the old one, then the new one.
    if (perform && !instance->destroyDone) PerformEventOnInstance(instance, instance, EV_DESTROY, 0);
    instance->ChangeObject(objectIndex);
    if (perform) PerformEventOnInstance(instance, instance, EV_CREATE, 0);
}


namespace {

bool ObjectForCreation(int32_t objectIndex) {
    if (Object_Lookup(objectIndex) != nullptr) return true;
    char message[96];
    std::snprintf(message, sizeof(message), "Creating instance for non-existing object: %d", objectIndex);
    Error_Report(message, false);
    return false;
}

// The instance must not be null. createDone is set only once the event has returned, so code
// called from within the create event can tell that it is still under way.
CInstance* RunCreate(CInstance* instance) {
    PerformEventOnInstance(instance, instance, EV_CREATE, 0);
    instance->createDone = true;
    return instance;
}

// Callers pass -1 for a layer they could not find, which ends here with a console line and no
// instance.
CInstance* CreateOnLayer(int32_t objectIndex, float x, float y, int32_t layer) {
    if (layer < 0) {
        dbg_csol->Output("Specified layer does not exist\n");
        return nullptr;
    }
    return RunCreate(g_RunRoom->CreateInstance(x, y, objectIndex, layer));
}

}  // namespace

// The object is checked before the room, so a bad index is reported even when no room is running.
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
    CLayer* layer = Layer_FindById(g_RunRoom, layerId);
    return CreateOnLayer(objectIndex, x, y, layer != nullptr ? layer->id : -1);
}

CInstance* Command_CreateInstanceLayerByName(int32_t objectIndex, float x, float y, const char* layerName) {
    if (!ObjectForCreation(objectIndex) || g_RunRoom == nullptr) return nullptr;
    CLayer* layer = layerName != nullptr ? Layer_FindByName(g_RunRoom, layerName) : nullptr;
    return CreateOnLayer(objectIndex, x, y, layer != nullptr ? layer->id : -1);
}

void Command_DestroyInstance(CInstance* instance) {
    if (instance == nullptr || instance->destroyDone) return;
    // Set before the event, so a destroy event that destroys its own instance again returns at
    // once instead of recursing.
    instance->destroyDone = true;
    PerformEventOnInstance(instance, instance, EV_DESTROY, 0);
    // The event may already have marked the instance; the test keeps it from being counted twice.
    // Nothing is freed here.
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

// Rounds each axis to the nearest multiple of its step: x 37 with step 16 gives 2.3125, then 2,
// then 32. A zero or negative step leaves its axis alone, which also avoids dividing by zero.
void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap) {
    if (instance == nullptr) return;
    float x = instance->x, y = instance->y;
    if (hsnap > 0.0f) x = std::nearbyint(x / hsnap) * hsnap;
    if (vsnap > 0.0f) y = std::nearbyint(y / vsnap) * vsnap;
    instance->SetPosition(x, y);
}

// Moves an instance that has left the room to the opposite side, sprite size included. With a room
// 640 wide and a sprite 32 wide, x -1 moving left becomes 671, and x 640 moving right becomes -32.
void Command_MoveWrap(CInstance* instance, bool horizontal, bool vertical) {
    if (instance == nullptr || g_RunRoom == nullptr) return;
    float w = 0.0f, h = 0.0f;
    if (CSprite* sprite = Sprite_Data(instance->spriteIndex)) {
        w = static_cast<float>(sprite->width) * instance->imageXScale;
        h = static_cast<float>(sprite->height) * instance->imageYScale;
    }
    const auto roomWidth = static_cast<float>(g_RunRoom->width);
    const auto roomHeight = static_cast<float>(g_RunRoom->height);
    float x = instance->x, y = instance->y;
    if (horizontal) {
        // The direction counts too: an instance just put at -32 is moving right and must be left
        // to enter the room.
        if (instance->hspeed < 0.0f && x < 0.0f) x += roomWidth + w;
        else if (instance->hspeed > 0.0f && x >= roomWidth) x -= roomWidth + w;
    }
    if (vertical) {
        if (instance->vspeed < 0.0f && y < 0.0f) y += roomHeight + h;
        else if (instance->vspeed > 0.0f && y >= roomHeight) y -= roomHeight + h;
    }
    instance->SetPosition(x, y);
}

// The offset to the point serves as a direction: from (10, 10) to (13, 14) the components are 3
// and 4. The speed is set last because it replaces the length they imply.
void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed) {
    if (instance == nullptr) return;
    instance->SetHSpeed(x - instance->x);
    instance->SetVSpeed(y - instance->y);
    instance->SetSpeed(speed);
}

// ---- rooms and the game ----------------------------------------------------

namespace {
char g_Message[512];
}  // namespace

// The result lives in one shared buffer, so the next call overwrites it; longer text is cut to 511
// characters.
const char* FormatMessageNumber(const char* text, int32_t number) {
    std::snprintf(g_Message, sizeof g_Message, "%s%d", text, number);
    return g_Message;
}

void Command_GotoRoom(int32_t room) {
    g_PendingRoom = room;
    g_TransitionKind = 0;
    if (!Room_Exists(room)) {
        Error_Report(FormatMessageNumber("Unexisting room number: ", room), true);
        // Replaces the bad index after the report, so that no missing room stays pending.
        g_PendingRoom = -400;
    }
}

// The first room is caught here because Room_Previous answers -1 for it. A current room outside
// the room order also gives -1, which Command_GotoRoom then reports as not existing.
void Command_GotoPreviousRoom() {
    if (g_RunRoomIndex == Room_First()) {
        Error_Report("Moving to previous room before the first room.", true);
        g_PendingRoom = -400;
        return;
    }
    Command_GotoRoom(Room_Previous(g_RunRoomIndex));
}

// Follows the room order, not the index: with the order 4, 7, 2, room 4 leads to 7, and room 2 is
// the last.
void Command_GotoNextRoom() {
    if (g_RunRoomIndex == Room_Last()) {
        Error_Report("Moving to next room after the last room.", true);
        g_PendingRoom = -400;
        return;
    }
    Command_GotoRoom(Room_Next(g_RunRoomIndex));
}

void Command_RestartRoom() { Command_GotoRoom(g_RunRoomIndex); }
// Negative codes cannot clash with a room, as room indexes start at 0.
void Command_EndGame() { g_PendingRoom = -100; }
void Command_RestartGame() { g_PendingRoom = -200; }

int32_t Command_Unzip(const char* archive, const char* folder) { return Zip_Unzip(archive, folder); }

bool Command_SaveScreen(const char* fileName) {
    if (fileName == nullptr || fileName[0] == '\0') {
        Error_Report("Trying to save screen to empty image file name.", false);
        return false;
    }
    // Everything the game writes lands in the save area; a name leading out of it reads no pixels.
    char path[2048];
    // The mapped path serves only as a check; the writer below is given the original name.
    if (!SaveFile_MapPath(path, sizeof path, fileName)) return false;
    int32_t width = 0, height = 0;
    uint32_t* pixels = Display_ReadWholeBackBuffer(&width, &height);
    if (pixels == nullptr) return false;
    // Words 0xAARRGGBB become bytes red, green, blue, alpha.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Swaps red and blue in place and keeps alpha and green: 0x80112233 becomes 0x80332211, which
    // little-endian memory holds as 11 22 33 80.
    for (size_t i = 0; i < count; ++i) {
        uint32_t p = pixels[i];
        pixels[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
    const bool written = PNG_SaveToSaveArea(fileName, reinterpret_cast<const uint8_t*>(pixels), width, height);
    // The pixel buffer belongs to this function and is freed whether or not the write succeeded.
    MemoryManager::Free(pixels);
    return written;
}
