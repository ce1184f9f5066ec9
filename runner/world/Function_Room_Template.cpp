// The room_* rows of the "Resource.." group. They change room templates only:
// a run-time copy that exists already (the current room, a kept persistent
// room) does not see the change.
#include "world/Function_Resource.h"

#include <algorithm>

#include "asset/Background_Main.h"
#include "core/Common_Utf8.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"

namespace {

// Argument 0 is the room's index. The pointer is null when there is no such room, so a caller
// tests it before use.
CRoom* RoomArg(TypedValue* args) { return Room_Data(QBGetInt32(args, 0)); }

// The field owns its text: the old copy is freed and a new one made, with null stored as an empty
// string. The value must not point into the old text, which is gone by the time the copy is made.
void ReplaceText(char*& text, const char* value) {
    if (text != nullptr) MemoryManager::Free(text);
    text = String_Duplicate(value != nullptr ? value : "");
}

BUILTIN_DEFINITION(room_exists) { Builtin_SetReal(result, Room_Exists(QBGetInt32(args, 0)) ? 1.0 : 0.0); }

BUILTIN_DEFINITION(room_get_name) {
    // The old value is released before the string takes its place.
    TypedValue_Free(result);
    TypedValue_SetString(result, Room_Name(QBGetInt32(args, 0)));
}

// A change of an existing room template; nothing for a missing one.
#define ROOM_CHANGE(builtin, statement) \
    BUILTIN_DEFINITION(builtin) {       \
        if (CRoom* r = RoomArg(args)) { \
            statement;                  \
        }                               \
    }

// In these rows the arguments after the first are read only once the room is found, and the result
// is not written. The background colour row wraps its two assignments in parentheses, because the
// bare comma between them would otherwise split them into an extra macro argument.
ROOM_CHANGE(room_set_width, r->width = QBGetInt32(args, 1))
ROOM_CHANGE(room_set_height, r->height = QBGetInt32(args, 1))
ROOM_CHANGE(room_set_caption, ReplaceText(r->caption, QBGetString(args, 1)))
ROOM_CHANGE(room_set_persistent, r->persistent = QBGetBool(args, 1))
ROOM_CHANGE(room_set_code, ReplaceText(r->creationCodeText, QBGetString(args, 1)))
ROOM_CHANGE(room_set_background_colour, (r->colour = QBGetInt32(args, 1), r->showColour = QBGetBool(args, 2)))
ROOM_CHANGE(room_set_view_enabled, r->viewsEnabled = QBGetBool(args, 1))
ROOM_CHANGE(room_tile_clear, r->ClearTileDefinitions())

// Scales become 1; the blend colour stays.
BUILTIN_DEFINITION(room_set_background) {
    CRoom* r = RoomArg(args);
    if (r == nullptr) return;
    const int32_t slot = QBGetInt32(args, 1);
    // The slot comes straight from the script, so it is checked before it indexes the array. A
    // slot outside 0 to ROOM_BACKGROUND_COUNT - 1 leaves the room as it was.
    if (slot < 0 || slot >= ROOM_BACKGROUND_COUNT) return;
    RoomBackground& b = r->backgrounds[slot];
    b.visible = QBGetBool(args, 2);
    b.foreground = QBGetBool(args, 3);
    b.index = QBGetInt32(args, 4);
    b.x = QBGetFloat(args, 5);
    b.y = QBGetFloat(args, 6);
    b.tileH = QBGetBool(args, 7);
    b.tileV = QBGetBool(args, 8);
    b.xscale = 1.0f;
    b.yscale = 1.0f;
    b.hspeed = QBGetFloat(args, 9);
    b.vspeed = QBGetFloat(args, 10);
    b.alpha = QBGetFloat(args, 11);
}

// The angle stays.
BUILTIN_DEFINITION(room_set_view) {
    CRoom* r = RoomArg(args);
    if (r == nullptr) return;
    const int32_t view = QBGetInt32(args, 1);
    // Same rule as for the background slots: a view number out of range changes nothing.
    if (view < 0 || view >= ROOM_VIEW_COUNT) return;
    RoomView& v = r->views[view];
    v.visible = QBGetBool(args, 2);
    // The view rectangle, arguments 3 to 6, is read as floats, so it can lie at a fraction of a
    // room unit.
    v.x = QBGetFloat(args, 3);
    v.y = QBGetFloat(args, 4);
    v.width = QBGetFloat(args, 5);
    v.height = QBGetFloat(args, 6);
    // The port, borders and speeds are whole numbers, unlike the view rectangle above.
    v.portX = QBGetInt32(args, 7);
    v.portY = QBGetInt32(args, 8);
    v.portWidth = QBGetInt32(args, 9);
    v.portHeight = QBGetInt32(args, 10);
    v.borderH = QBGetInt32(args, 11);
    v.borderV = QBGetInt32(args, 12);
    v.speedH = QBGetInt32(args, 13);
    v.speedV = QBGetInt32(args, 14);
    v.follow = QBGetInt32(args, 15);
}

BUILTIN_DEFINITION(room_get_camera) {
    const CRoom* r = RoomArg(args);
    const int32_t view = QBGetInt32(args, 1);
    // The tests run from left to right and guard the read below: the view's entry is touched only
    // when the room exists and the number is in range. Otherwise the answer is -1.
    const bool valid = r != nullptr && view >= 0 && view < ROOM_VIEW_COUNT;
    Builtin_SetReal(result, valid ? r->views[view].cameraId : -1);
}

BUILTIN_DEFINITION(room_add) { Builtin_SetReal(result, Room_Add()); }

BUILTIN_DEFINITION(room_duplicate) { Builtin_SetReal(result, Room_Duplicate(QBGetInt32(args, 0))); }

BUILTIN_DEFINITION(room_assign) {
    // The result is not written either way, so a failure shows only in the reported error.
    if (!Room_Assign(QBGetInt32(args, 0), QBGetInt32(args, 1))) Error_Report("Error assigning a room.", false);
}

BUILTIN_DEFINITION(room_instance_add) {
    // A missing room gives -1 without an error message. Otherwise the script gets the number that
    // AddInstanceDefinition returns.
    CRoom* r = RoomArg(args);
    Builtin_SetReal(result,
                    r != nullptr ? r->AddInstanceDefinition(QBGetFloat(args, 1), QBGetFloat(args, 2), QBGetInt32(args, 3))
                                 : -1);
}

// The room's clearing of its instance definitions does nothing.
BUILTIN_DEFINITION(room_instance_clear) {}

// The background is tested before the room.
void AddTile(TypedValue& result, TypedValue* args, float xscale, float yscale, uint32_t colour) {
    // Both failures answer -1, but only a missing background is reported. If the room is missing
    // too, the background's message is still the one that appears.
    const int32_t background = QBGetInt32(args, 1);
    if (!Background_Exists(background)) {
        Error_Report("Background does not exist.", false);
        return Builtin_SetReal(result, -1);
    }
    CRoom* r = RoomArg(args);
    if (r == nullptr) return Builtin_SetReal(result, -1);
    // Arguments 1 to 8 have the same places in both tile rows, which is why they are read here.
    // Only the scales and the colour differ, and the callers supply them.
    Builtin_SetReal(result, r->AddTileDefinition(background, QBGetInt32(args, 2), QBGetInt32(args, 3), QBGetInt32(args, 4),
                                                 QBGetInt32(args, 5), QBGetInt32(args, 6), QBGetInt32(args, 7),
                                                 QBGetInt32(args, 8), xscale, yscale, colour));
}

// Equals the extended form with both scales 1 and alpha 1, since 255 in the top byte over 0xFFFFFF
// is 0xFFFFFFFF.
BUILTIN_DEFINITION(room_tile_add) { AddTile(result, args, 1.0f, 1.0f, 0xFFFFFFFFu); }

// The alpha, clamped to 0..1, becomes the colour's top byte (truncated).
BUILTIN_DEFINITION(room_tile_add_ext) {
    // The clamp has to come before the conversion: a negative float has no defined unsigned value,
    // and an alpha of 2 would give 510, which does not fit in one byte.
    const float alpha = std::clamp(QBGetFloat(args, 11), 0.0f, 1.0f);
    // Alpha 0.5 gives 127.5, cut to 127 or 0x7F, so the colour is 0x7FFFFFFF. The lower three
    // bytes are fixed, as this row takes no blend colour.
    const uint32_t colour = (static_cast<uint32_t>(alpha * 255.0f) << 24) | 0xFFFFFFu;
    AddTile(result, args, QBGetFloat(args, 9), QBGetFloat(args, 10), colour);
}

}  // namespace

// The first number of a row has to cover the highest argument its handler reads: room_set_view
// reads up to argument 15 and so has 16. Some names share a handler, such as room_name with
// room_get_name and the two spellings of colour, so a change to one reaches the other.
void InitRoomTemplateFunctions(bool newerLayout) {
    static constexpr BuiltinRow kRows[] = {
        {"room_name", F_room_get_name, 1, 0, READS_ONLY},
        {"room_exists", F_room_exists, 1, 0, READS_ONLY},
        {"room_get_name", F_room_get_name, 1, 0, READS_ONLY},
        {"room_set_width", F_room_set_width, 2, 1},
        {"room_set_height", F_room_set_height, 2, 1},
        {"room_set_caption", F_room_set_caption, 2, 1},
        {"room_set_persistent", F_room_set_persistent, 2, 1},
        {"room_set_code", F_room_set_code, 2, 1},
        {"room_set_background_color", F_room_set_background_colour, 3, 1},
        {"room_set_background_colour", F_room_set_background_colour, 3, 1},
        {"room_set_background", F_room_set_background, 12, 1},
        {"room_set_view", F_room_set_view, 16, 1},
        {"room_set_view_enabled", F_room_set_view_enabled, 2, 1},
        {"room_add", F_room_add, 0, 1},
        {"room_duplicate", F_room_duplicate, 1, 1},
        {"room_assign", F_room_assign, 2, 1},
        {"room_instance_add", F_room_instance_add, 4, 1},
        {"room_instance_clear", F_room_instance_clear, 1, 1},
        {"room_tile_add", F_room_tile_add, 9, 1},
        {"room_tile_add_ext", F_room_tile_add_ext, 12, 1},
        {"room_tile_clear", F_room_tile_clear, 1, 1},
    };
    Function_AddTable(kRows);
    static constexpr BuiltinRow kNewerLayoutRows[] = {
        {"room_get_camera", F_room_get_camera, 2, 1},
    };
    // Kept in a table of its own so that the name is not registered by this function for the older
    // layout. Coming last, it leaves the order of the common rows the same in both layouts.
    if (newerLayout) Function_AddTable(kNewerLayoutRows);
}
