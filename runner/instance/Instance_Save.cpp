// The instance record of saved games: the built-in fields in a fixed order
// as typed buffer values, then the named properties (script-object mode)
// and the numbered variable slots.
#include <initializer_list>

#include "core/Console.h"
#include "core/TypedValue_Convert.h"
#include "data/IBuffer.h"
#include "instance/Instance_Class.h"
#include "instance/Variable_List.h"
#include "shell/RunState.h"

namespace {

// Sends a number through the buffer's own scratch value. That value may still hold something from
// an earlier use, so it is released before its fields are overwritten.
void Put(IBuffer* buffer, int32_t valueType, double number) {
    TypedValue_Release(buffer->scratch);
    buffer->scratch.kind = VALUE_REAL;
    buffer->scratch.flags = 0;
    buffer->scratch.real = number;
    buffer->Write(valueType, &buffer->scratch);
}

// Anything other than a real counts as 0, so the typed readers below have a number to convert in
// each case.
double Get(IBuffer* buffer, int32_t valueType) {
    TypedValue_Free(buffer->scratch);
    buffer->Read(valueType, &buffer->scratch);
    return buffer->scratch.Kind() == VALUE_REAL ? buffer->scratch.real : 0.0;
}

void PutInt(IBuffer* b, int32_t v) { Put(b, BUFFER_S32, v); }
void PutBool(IBuffer* b, bool v) { Put(b, BUFFER_S32, v ? 1 : 0); }
void PutFloat(IBuffer* b, float v) { Put(b, BUFFER_F32, v); }

// The detour through a double loses nothing, since a double holds every 32-bit integer exactly.
int32_t GetInt(IBuffer* b) { return static_cast<int32_t>(Get(b, BUFFER_S32)); }
bool GetBool(IBuffer* b) { return Get(b, BUFFER_S32) != 0.0; }
float GetFloat(IBuffer* b) { return static_cast<float>(Get(b, BUFFER_F32)); }

}  // namespace

// Writes no tags or field names: Deserialise finds each value by its position alone. A field
// added, dropped or moved here must change there at the same place and with the same value type,
// or everything after it is misread.
void CInstance::Serialise(IBuffer* buffer) {
    // A stale box is recomputed first, because the four bounds are saved as they stand.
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
    Put(buffer, BUFFER_U32, imageBlend);
    PutInt(buffer, maskIndex);
    PutFloat(buffer, depth);
    PutBool(buffer, preciseMask);
    for (float v : {x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravityDirection, gravity,
                    hspeed, vspeed})
        PutFloat(buffer, v);
    // The box goes out as elements 0, 2, 1, 3 and is read back in that same order.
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
    // Whether there are properties or slots is not recorded. Deserialise makes the same two tests
    // on the loading instance, so both sides must agree on them for the stream to line up.
    if (properties != nullptr) properties->Save(buffer);
    if (slotCount != 0) {
        // The count written is the global one, not slotCount, and the loop writes exactly that
        // many values.
        PutInt(buffer, g_InstanceVariableCount);
        for (int32_t i = 0; i < g_InstanceVariableCount; ++i) TypedValue_Save(*FindOrAllocSlot(i), buffer);
    }
}

void CInstance::Deserialise(IBuffer* buffer, bool addToLists) {
    id = GetInt(buffer);
    deactivated = GetBool(buffer);
    // The deactivated flag has to be read before this call, since it keeps a deactivated instance
    // off the lists even when the caller asks for them.
    SetObjectIndex(GetInt(buffer), addToLists && !deactivated);
    spriteIndex = GetInt(buffer);
    imageIndex = GetFloat(buffer);
    imageSpeed = GetFloat(buffer);
    imageXScale = GetFloat(buffer);
    imageYScale = GetFloat(buffer);
    imageAngle = GetFloat(buffer);
    imageAlpha = GetFloat(buffer);
    imageBlend = static_cast<uint32_t>(Get(buffer, BUFFER_U32));
    maskIndex = GetInt(buffer);
    depth = GetFloat(buffer);
    preciseMask = GetBool(buffer);
    for (float* v : {&x, &y, &xstart, &ystart, &xprevious, &yprevious, &direction, &speed, &friction,
                     &gravityDirection, &gravity, &hspeed, &vspeed})
        *v = GetFloat(buffer);
    bbox[0] = GetInt(buffer);
    bbox[2] = GetInt(buffer);
    bbox[1] = GetInt(buffer);
    bbox[3] = GetInt(buffer);
    visible = GetBool(buffer);
    solid = GetBool(buffer);
    persistent = GetBool(buffer);
    for (int32_t& a : alarm) a = GetInt(buffer);
    markedDeleted = GetBool(buffer);
    pathIndex = GetInt(buffer);
    for (float* v : {&pathPosition, &pathPositionPrevious, &pathSpeed, &pathScale, &pathOrientation})
        *v = GetFloat(buffer);
    pathEndAction = GetInt(buffer);
    pathOrigin[0] = GetFloat(buffer);
    pathOrigin[1] = GetFloat(buffer);
    timelineIndex = GetInt(buffer);
    timelinePrevious = GetFloat(buffer);
    timelinePosition = GetFloat(buffer);
    timelineSpeed = GetFloat(buffer);
    timelineRunning = GetBool(buffer);
    timelineLoop = GetBool(buffer);
    outsideRoom = GetBool(buffer);
    if (properties != nullptr) properties->Load(buffer);
    if (slotCount != 0) {
        const int32_t saved = GetInt(buffer);
        if (saved != g_InstanceVariableCount)
            dbg_csol->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
        // Follows the saved count rather than the current one: with 12 saved and 10 known now, 12
        // values are still read from the buffer.
        for (int32_t i = 0; i < saved; ++i) {
            TypedValue loaded;
            TypedValue_Reset(loaded);
            // A value that fails to load ends the loop, and the later slots keep what they held.
            if (!TypedValue_Load(loaded, buffer)) break;
            TypedValue* slot = FindOrAllocSlot(i);
            // Released first, because the assignment overwrites whatever the slot held.
            TypedValue_Release(*slot);
            *slot = loaded;
        }
    }
    TypedValue_Free(buffer->scratch);
}
