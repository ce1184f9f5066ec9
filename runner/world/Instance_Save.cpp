// The instance record of saved games: the built-in fields in a fixed order
// as typed buffer values, then the named properties (script-object mode)
// and the numbered variable slots.
#include <initializer_list>

#include "core/Console.h"
#include "core/TypedValue_Convert.h"
#include "data/IBuffer.h"
#include "world/Collision_Boxes.h"
#include "world/Instance_Class.h"
#include "world/Variable_List.h"
#include "world/RunState.h"
#include "world/SaveGame_Fields.h"
#include "data/TypedValue_Save.h"

namespace {

// Writes through the buffer's own scratch value. What it held before is released first, because
// setting kind and real would overwrite it.
void Put(IBuffer* buffer, int32_t valueType, double number) {
    TypedValue_Release(buffer->scratch);
    buffer->scratch.kind = VALUE_REAL;
    buffer->scratch.flags = 0;
    buffer->scratch.real = number;
    buffer->Write(valueType, &buffer->scratch);
}

// Every field read notes whether the buffer held it, so a short record is
// reported instead of loading the buffer's end marker as field values.
struct Reader {
    IBuffer* buffer;
    // Sticky: one failed read marks the whole record, and no later read clears it.
    bool damaged = false;

    // Once damaged is set each later call returns 0.0, even if its own read succeeds, so the
    // fields after a gap load as zeros and not as misplaced data. A value that is not a real also
    // gives 0.0.
    double Get(int32_t valueType) {
        TypedValue_Free(buffer->scratch);
        if (buffer->Read(valueType, &buffer->scratch) != 0) damaged = true;
        return !damaged && buffer->scratch.Kind() == VALUE_REAL ? buffer->scratch.real : 0.0;
    }
    int32_t Int() { return Real_ToInt32(Get(BUFFER_S32)); }
    bool Bool() { return Get(BUFFER_S32) != 0.0; }
    float Float() { return static_cast<float>(Get(BUFFER_F32)); }
    // Through 64 bits: the conversion to unsigned is defined for every real.
    uint32_t Uint() { return static_cast<uint32_t>(Real_ToInt64(Get(BUFFER_U32))); }
};

void PutInt(IBuffer* b, int32_t v) { Put(b, BUFFER_S32, v); }
// Takes a full 32-bit integer in the record, the type that Reader::Bool reads back.
void PutBool(IBuffer* b, bool v) { Put(b, BUFFER_S32, v ? 1 : 0); }
void PutFloat(IBuffer* b, float v) { savegame::PutF(b, v); }


}  // namespace

// The order and type of these writes are the record format, so a change here needs the same change
// in Deserialise. The properties and the slots carry no marker: the loading side decides by its
// own properties and slotCount whether to read them.
void CInstance::Serialise(IBuffer* buffer) {
    // The box is written straight from the bbox fields below, so a stale one has to be recomputed
    // first.
    if (bboxDirty) Compute_BoundingBox(true);
    PutInt(buffer, id);
    PutBool(buffer, deactivated);
    PutInt(buffer, objectIndex);
    PutInt(buffer, spriteIndex);
    PutFloat(buffer, imageIndex);
    PutFloat(buffer, imageSpeed);
    PutFloat(buffer, imageXScale);
    PutFloat(buffer, imageYScale);
    PutFloat(buffer, imageAngle);
    PutFloat(buffer, imageAlpha);
    // A double holds each 32-bit unsigned value exactly, so the colour survives the trip through
    // Put.
    Put(buffer, BUFFER_U32, imageBlend);
    PutInt(buffer, maskIndex);
    PutFloat(buffer, depth);
    PutBool(buffer, preciseMask);
    for (float v : {x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravityDirection, gravity,
                    hspeed, vspeed})
        PutFloat(buffer, v);
    // The box goes out as 0, 2, 1, 3, both x edges before both y edges; the loader uses the same
    // order.
    PutInt(buffer, bbox[0]);
    PutInt(buffer, bbox[2]);
    PutInt(buffer, bbox[1]);
    PutInt(buffer, bbox[3]);
    PutBool(buffer, visible);
    PutBool(buffer, solid);
    PutBool(buffer, persistent);
    for (int32_t a : alarm) PutInt(buffer, a);
    PutBool(buffer, markedDeleted);
    PutInt(buffer, pathIndex);
    for (float v : {pathPosition, pathPositionPrevious, pathSpeed, pathScale, pathOrientation}) PutFloat(buffer, v);
    PutInt(buffer, pathEndAction);
    PutFloat(buffer, pathOrigin[0]);
    PutFloat(buffer, pathOrigin[1]);
    PutInt(buffer, timelineIndex);
    PutFloat(buffer, timelinePrevious);
    PutFloat(buffer, timelinePosition);
    PutFloat(buffer, timelineSpeed);
    PutBool(buffer, timelineRunning);
    PutBool(buffer, timelineLoop);
    PutBool(buffer, outsideRoom);
    if (properties != nullptr) properties->Save(buffer);
    if (slotCount != 0) {
        // The count goes first, so that a loader whose own count differs still knows how many
        // values follow.
        PutInt(buffer, g_InstanceVariableCount);
        for (int32_t i = 0; i < g_InstanceVariableCount; ++i) TypedValue_Save(*FindOrAllocSlot(i), buffer);
    }
}

// Returns false when any part of the record could not be read. By then the instance may already be
// bound to its object, with the fields after the gap set to zero, so the caller has to deal with a
// half-loaded instance.
bool CInstance::Deserialise(IBuffer* buffer, bool addToLists) {
    Reader in{buffer};
    id = in.Int();
    deactivated = in.Bool();
    // A local that hides the member of the same name; the member is left to SetObjectIndex.
    const int32_t objectIndex = in.Int();
    // A record too short to name its object binds to nothing.
    if (in.damaged) {
        TypedValue_Free(buffer->scratch);
        return false;
    }
    // Binding comes before the other fields are read, so the saved values replace whatever it sets
    // among them. A deactivated instance is not asked to join the lists.
    SetObjectIndex(objectIndex, addToLists && !deactivated);
    spriteIndex = in.Int();
    imageIndex = in.Float();
    imageSpeed = in.Float();
    imageXScale = in.Float();
    imageYScale = in.Float();
    imageAngle = in.Float();
    imageAlpha = in.Float();
    imageBlend = in.Uint();
    maskIndex = in.Int();
    depth = in.Float();
    preciseMask = in.Bool();
    // Must name the same fields in the same order as the list in Serialise.
    for (float* v : {&x, &y, &xstart, &ystart, &xprevious, &yprevious, &direction, &speed, &friction,
                     &gravityDirection, &gravity, &hspeed, &vspeed})
        *v = in.Float();
    bbox[0] = in.Int();
    bbox[2] = in.Int();
    bbox[1] = in.Int();
    bbox[3] = in.Int();
    visible = in.Bool();
    solid = in.Bool();
    persistent = in.Bool();
    for (int32_t& a : alarm) a = in.Int();
    markedDeleted = in.Bool();
    pathIndex = in.Int();
    for (float* v : {&pathPosition, &pathPositionPrevious, &pathSpeed, &pathScale, &pathOrientation})
        *v = in.Float();
    pathEndAction = in.Int();
    pathOrigin[0] = in.Float();
    pathOrigin[1] = in.Float();
    timelineIndex = in.Int();
    timelinePrevious = in.Float();
    timelinePosition = in.Float();
    timelineSpeed = in.Float();
    timelineRunning = in.Bool();
    timelineLoop = in.Bool();
    outsideRoom = in.Bool();
    // An instance without numbered slots keeps its variables in the list by id.
    const auto names = slotCount == 0 ? CVariableList::SavedNames::Variables : CVariableList::SavedNames::Properties;
    // Skipped after damage, as the place in the buffer no longer matches the record.
    if (properties != nullptr && !in.damaged && !properties->Load(buffer, names)) in.damaged = true;
    if (slotCount != 0 && !in.damaged) {
        // A failed read gives 0 here, so the loop below does not run.
        const int32_t saved = in.Int();
        if (saved != g_InstanceVariableCount)
            dbg_csol->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
        // Runs to the saved count, not the current one, so that each stored value is consumed.
        for (int32_t i = 0; i < saved; ++i) {
            TypedValue loaded;
            TypedValue_Reset(loaded);
            // Loads into a local first, so a failed read leaves the slot's old value in place.
            if (!TypedValue_Load(loaded, buffer)) {
                in.damaged = true;
                break;
            }
            TypedValue* slot = FindOrAllocSlot(i);
            TypedValue_Release(*slot);
            *slot = loaded;
        }
    }
    TypedValue_Free(buffer->scratch);
    // Also reached by a damaged record, whose position and box fields have been overwritten all
    // the same.
    CollisionBoxes_Note(this);
    return !in.damaged;
}
