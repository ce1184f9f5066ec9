// A run-time room in a saved game: its settings, backgrounds, views, tiles
// and both instance lists.
#include <cmath>
#include <cstdint>

#include "data/IBuffer.h"
#include "world/Collision_Tree.h"
#include "world/Instance_Class.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/TypedValue.h"
#include "core/Error_Report.h"
#include "world/Room_Class.h"
#include "world/Run_Room.h"
#include "world/SaveGame_Fields.h"

namespace {

using namespace savegame;

char* GetText(IBuffer* b) {
    char* text = Buffer_ReadString(b);
    if (text != nullptr && text[0] == 4 && text[1] == 0) {
        MemoryManager::Free(text);
        return nullptr;
    }
    return text;
}

void Replace(char*& field, char* text) {
    if (field != nullptr) MemoryManager::Free(field);
    field = text;
}

// A view coordinate as the whole number the save holds: truncated, held in
// the 32-bit range (a float near its top rounds past it), NaN as 0.
int32_t SavedWhole(float value) {
    const double v = std::trunc(double(value));
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

CInstance* RestoreInstance(IBuffer* buffer, bool current) {
    auto* instance = new CInstance(0.0f, 0.0f, 0, 0, false);
    // The whole saved game was checked before anything was replaced, so a short record here means the check and
    // the reader disagree: say so rather than carry on silently with default fields.
    if (!instance->Deserialise(buffer, current))
        rel_csol->Output("WARNING: saved instance record %d could not be read in full\n", instance->id);
    return instance;
}

// Writes the instances of both lists whose flag is `deactivated`, as the list of that kind will
// hold them once the step applies the (de)activations asked for in it (`UpdateActiveLists`): a save
// taken in that step holds each instance where its flag says, not where it stands until then. The
// lists themselves are left as they are: the step's walks keep their place in them. Those already
// in the list come first, then the ones that move into it (appended, as the stage does).
void SaveListByFlag(IBuffer* buffer, const InstanceList& list, const InstanceList& other, bool deactivated) {
    int32_t count = 0;
    for (const InstanceList* from : {&list, &other})
        for (CInstance* instance = from->first; instance != nullptr; instance = instance->next)
            count += instance->deactivated == deactivated ? 1 : 0;
    PutI(buffer, count);
    for (const InstanceList* from : {&list, &other})
        for (CInstance* instance = from->first; instance != nullptr; instance = instance->next)
            if (instance->deactivated == deactivated) instance->Serialise(buffer);
}

}  // namespace

void CRoom::Save(IBuffer* buffer) {
    if (physicsWorld != nullptr) Error_Show("ERROR: game_save unavailable for rooms using physics", true);
    Buffer_WriteString(buffer, caption);
    PutI(buffer, width);
    PutI(buffer, height);
    PutI(buffer, speed);
    PutI(buffer, persistent ? 1 : 0);
    Put(buffer, BUFFER_U32, static_cast<uint32_t>(colour));
    PutI(buffer, showColour ? 1 : 0);
    Buffer_WriteString(buffer, creationCodeText);
    for (const RoomBackground& b : backgrounds) {
        PutI(buffer, b.visible), PutI(buffer, b.foreground), PutI(buffer, b.index);
        PutF(buffer, b.x), PutF(buffer, b.y);
        PutI(buffer, b.tileH), PutI(buffer, b.tileV);
        PutF(buffer, b.hspeed), PutF(buffer, b.vspeed), PutF(buffer, b.xscale), PutF(buffer, b.yscale);
        PutI(buffer, b.blend);
        PutF(buffer, b.alpha);
    }
    PutI(buffer, viewsEnabled ? 1 : 0);
    for (const RoomView& v : views) {
        PutI(buffer, v.visible);
        for (float f : {v.x, v.y, v.width, v.height}) PutI(buffer, SavedWhole(f));
        for (int32_t i : {v.portX, v.portY, v.portWidth, v.portHeight}) PutI(buffer, i);
        PutF(buffer, v.angle);
        for (int32_t i : {v.borderH, v.borderV, v.speedH, v.speedV, v.follow, v.surfaceId}) PutI(buffer, i);
    }
    PutI(buffer, tileCount);
    for (int32_t i = 0; i < tileCount; ++i) {
        const RoomTile& t = tiles[i];
        PutF(buffer, t.x), PutF(buffer, t.y);
        for (int32_t v : {t.background, t.left, t.top, t.width, t.height}) PutI(buffer, v);
        PutF(buffer, t.depth);
        PutI(buffer, t.id);
        PutF(buffer, t.xscale), PutF(buffer, t.yscale);
        PutI(buffer, t.blend);
        PutF(buffer, t.alpha);
        PutI(buffer, t.visible);
    }
    SaveListByFlag(buffer, active, deactivated, false);
    SaveListByFlag(buffer, deactivated, active, true);
}

void CRoom::Restore(IBuffer* buffer, bool current) {
    Replace(caption, GetText(buffer));
    width = GetI(buffer);
    height = GetI(buffer);
    speed = GetI(buffer);
    persistent = GetB(buffer);
    colour = static_cast<int32_t>(static_cast<uint32_t>(Get(buffer, BUFFER_U32)));
    showColour = GetB(buffer);
    Replace(creationCodeText, GetText(buffer));
    for (RoomBackground& b : backgrounds) {
        b.visible = GetB(buffer), b.foreground = GetB(buffer), b.index = GetI(buffer);
        b.x = GetF(buffer), b.y = GetF(buffer);
        b.tileH = GetB(buffer), b.tileV = GetB(buffer);
        b.hspeed = GetF(buffer), b.vspeed = GetF(buffer), b.xscale = GetF(buffer), b.yscale = GetF(buffer);
        b.blend = GetI(buffer);
        b.alpha = GetF(buffer);
    }
    viewsEnabled = GetB(buffer);
    for (RoomView& v : views) {
        v.visible = GetB(buffer);
        for (float* f : {&v.x, &v.y, &v.width, &v.height}) *f = static_cast<float>(GetI(buffer));
        for (int32_t* i : {&v.portX, &v.portY, &v.portWidth, &v.portHeight}) *i = GetI(buffer);
        v.angle = GetF(buffer);
        for (int32_t* i : {&v.borderH, &v.borderV, &v.speedH, &v.speedV, &v.follow, &v.surfaceId}) *i = GetI(buffer);
    }
    int32_t count = GetI(buffer);
    delete[] tiles;
    tiles = count > 0 ? new RoomTile[static_cast<size_t>(count)] : nullptr;
    tileCount = 0;
    tileCapacity = count > 0 ? count : 0;
    for (int32_t i = 0; i < count; ++i) {
        RoomTile t;
        t.x = GetF(buffer), t.y = GetF(buffer);
        for (int32_t* v : {&t.background, &t.left, &t.top, &t.width, &t.height}) *v = GetI(buffer);
        t.depth = GetF(buffer);
        t.id = GetI(buffer);
        t.xscale = GetF(buffer), t.yscale = GetF(buffer);
        t.blend = GetI(buffer);
        t.alpha = GetF(buffer);
        t.visible = GetB(buffer);
        int32_t saved = t.id;
        int32_t at = AddTile(t);
        tiles[at].id = saved;  // ids come back exactly; the counter stays as saved
        --g_LastTileId;
    }
    // Each instance goes to the list its flag names, whichever list it was written in, as its
    // object's lists follow the same flag (`CInstance::Deserialise`): an instance in the list of
    // the other kind would be left out of the walks of all, or never join its object's lists.
    for (int list = 0; list < 2; ++list) {
        count = GetI(buffer);
        for (int32_t i = 0; i < count; ++i) {
            CInstance* instance = RestoreInstance(buffer, current);
            if (current) InstanceMap_Insert(instance->id, instance);
            if (instance->deactivated) {
                InstanceList_Append(deactivated, instance);
            } else {
                InstanceList_InsertByDepth(active, instance);
                if (current) CollisionTreeInsertInstance(instance);
            }
        }
    }
    TypedValue_Free(buffer->scratch);
}
