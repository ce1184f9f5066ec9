// The tile built-ins of the older tile model: tiles of the current room,
// addressed by id, a layer being every tile of one depth. Depths compare
// exactly. A tile id that names no tile is reported and leaves 0 (getters)
// or changes nothing (setters).
#include <vector>

#include "asset/Background_Main.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/TypedValue.h"
#include "core/Watch_Output.h"
#include "draw/Function_Graphic.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

// Shared by TlTile and tile_delete, which does its own lookup, so that both report a missing tile
// in the same words.
constexpr const char* kNoTile = "Tile does not exist.";

// Depths pass through float here, both when a tile's depth is set and when tiles are looked up by
// depth. Both sides are narrowed alike, which lets an exact comparison match a value such as 0.1.
float TlF(TypedValue* args, int i) { return QBGetFloat(args, i); }
int32_t TlI(TypedValue* args, int i) { return QBGetInt32(args, i); }

// The tile named by the first argument, or null after the report.
RoomTile* TlTile(TypedValue* args) {
    // Having no current room counts as not finding the tile, so it gives the same report.
    CRoom* room = g_RunRoom;
    const int32_t index = room != nullptr ? room->FindTile(TlI(args, 0)) : -1;
    if (index < 0) {
        Error_Report(kNoTile, false);
        return nullptr;
    }
    // The pointer leads into the room's own tiles, so setters change the tile in place. Use it at
    // once and do not keep it across a call that adds or deletes tiles.
    return &room->tiles[index];
}

void TlArray(TypedValue& result, const std::vector<int32_t>& ids, const char* builtin) {
    // The size is checked before the array is made. On refusal the result keeps what the caller
    // put there, which is 0 for tile_get_ids.
    if (!Watch_OutputFits(ids.size() * sizeof(TypedValue), builtin)) return;
    result.kind = VALUE_ARRAY;
    result.flags = 0;
    result.arr = RefArray_Create(&result);
    for (size_t i = 0; i < ids.size(); ++i)
        TypedValue_SetArrayElement(result, TypedValue_FromReal(ids[i]), static_cast<int32_t>(i));
}

}  // namespace

// The result is set to 0 before the lookup, so a missing tile leaves 0 behind. The expression is
// pasted into the scope where the macro declares t, which is why the uses below can name t without
// declaring it.
#define TILE_GET(name, expression)                                        \
    BUILTIN_DEFINITION(name) {                                            \
        Builtin_SetReal(result, 0.0);                                     \
        if (const RoomTile* t = TlTile(args)) Builtin_SetReal(result, expression); \
    }
TILE_GET(tile_get_x, t->x)
TILE_GET(tile_get_y, t->y)
TILE_GET(tile_get_left, t->left)
TILE_GET(tile_get_top, t->top)
TILE_GET(tile_get_width, t->width)
TILE_GET(tile_get_height, t->height)
TILE_GET(tile_get_depth, t->depth)
TILE_GET(tile_get_visible, t->visible ? 1.0 : 0.0)
TILE_GET(tile_get_xscale, t->xscale)
TILE_GET(tile_get_yscale, t->yscale)
TILE_GET(tile_get_blend, t->blend)
TILE_GET(tile_get_alpha, t->alpha)
TILE_GET(tile_get_background, t->background)

BUILTIN_DEFINITION(tile_set_position) {
    // The lookup comes first in each setter: with an unknown id the remaining arguments are not
    // read and no field changes. Setters do not write the result.
    if (RoomTile* t = TlTile(args)) {
        t->x = TlF(args, 1);
        t->y = TlF(args, 2);
    }
}
BUILTIN_DEFINITION(tile_set_visible) {
    if (RoomTile* t = TlTile(args)) t->visible = QBGetBool(args, 1);
}
BUILTIN_DEFINITION(tile_set_background) {
    if (RoomTile* t = TlTile(args)) t->background = TlI(args, 1);
}
BUILTIN_DEFINITION(tile_set_region) {
    if (RoomTile* t = TlTile(args)) {
        // Arguments 1 to 4 follow the same order as in tile_add: left, top, width, height.
        t->left = TlI(args, 1);
        t->top = TlI(args, 2);
        t->width = TlI(args, 3);
        t->height = TlI(args, 4);
    }
}
BUILTIN_DEFINITION(tile_set_depth) {
    // As a layer is nothing but a shared depth, writing this field is what takes a tile out of one
    // layer and into another.
    if (RoomTile* t = TlTile(args)) t->depth = TlF(args, 1);
}
BUILTIN_DEFINITION(tile_set_scale) {
    if (RoomTile* t = TlTile(args)) {
        t->xscale = TlF(args, 1);
        t->yscale = TlF(args, 2);
    }
}
BUILTIN_DEFINITION(tile_set_blend) {
    if (RoomTile* t = TlTile(args)) t->blend = TlI(args, 1);
}
BUILTIN_DEFINITION(tile_set_alpha) {
    if (RoomTile* t = TlTile(args)) t->alpha = TlF(args, 1);
}

BUILTIN_DEFINITION(tile_add) {
    // Set first so that both early returns below answer -1, which tells the game that no tile was
    // made.
    Builtin_SetReal(result, -1.0);
    const int32_t background = TlI(args, 0);
    if (!Background_Exists(background)) {
        Error_Report("Background does not exist.", false);
        return;
    }
    // Unlike a missing background, a missing room is not reported.
    if (g_RunRoom == nullptr) return;
    // Visibility, scales, blend and alpha are not arguments, so they keep whatever RoomTile starts
    // with.
    RoomTile t;
    t.background = background;
    t.left = TlI(args, 1);
    t.top = TlI(args, 2);
    t.width = TlI(args, 3);
    t.height = TlI(args, 4);
    t.x = TlF(args, 5);
    t.y = TlF(args, 6);
    t.depth = TlF(args, 7);
    const int32_t index = g_RunRoom->AddTile(t);
    // AddTile returns a place in the room's tiles, not an id. The id is read from the stored tile,
    // since that is what the other built-ins look up.
    Builtin_SetReal(result, g_RunRoom->tiles[index].id);
}

BUILTIN_DEFINITION(tile_delete) {
    CRoom* room = g_RunRoom;
    // The lookup is done here and not through TlTile because DeleteTile takes an index, while
    // TlTile gives a pointer.
    const int32_t index = room != nullptr ? room->FindTile(TlI(args, 0)) : -1;
    if (index < 0) {
        Error_Report(kNoTile, false);
        return;
    }
    room->DeleteTile(index);
}

BUILTIN_DEFINITION(tile_exists) {
    // Asks FindTile directly, so a game can test an id without causing the missing-tile report.
    Builtin_SetReal(result, g_RunRoom != nullptr && g_RunRoom->FindTile(TlI(args, 0)) >= 0 ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(tile_get_count) { Builtin_SetReal(result, g_RunRoom != nullptr ? g_RunRoom->tileCount : 0); }

BUILTIN_DEFINITION(tile_get_id) {
    // The argument is a position from 0 to tileCount - 1, and the result is the id of the tile
    // there. Without a room, or outside that range, it is -1.
    const int32_t index = TlI(args, 0);
    const CRoom* room = g_RunRoom;
    Builtin_SetReal(result, room != nullptr && index >= 0 && index < room->tileCount ? room->tiles[index].id : -1);
}

BUILTIN_DEFINITION(tile_get_ids) {
    // The 0 stands as the answer when there is no room, no tile, a wrong argument count or a list
    // that TlArray refuses.
    Builtin_SetReal(result, 0.0);
    const CRoom* room = g_RunRoom;
    if (room == nullptr || room->tileCount == 0) return;
    // The table registers this built-in with -1 where the others have a fixed count, and the
    // function tests argc itself. The test follows the empty-room return, so extra arguments are
    // not reported for a room without tiles.
    if (argc != 0) {
        Error_Report("Incorrect argument count", false);
        return;
    }
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < room->tileCount; ++i) ids.push_back(room->tiles[i].id);
    TlArray(result, ids, "tile_get_ids");
}

// No match is an empty array, which no list of tile ids can be mistaken
// for (an array holding 0 would read as the tile with id 0).
BUILTIN_DEFINITION(tile_get_ids_at_depth) {
    const CRoom* room = g_RunRoom;
    const float depth = TlF(args, 0);
    std::vector<int32_t> ids;
    // The room test sits in the loop condition: without a room the list stays empty and an empty
    // array is still returned.
    for (int32_t i = 0; room != nullptr && i < room->tileCount; ++i)
        if (room->tiles[i].depth == depth) ids.push_back(room->tiles[i].id);
    TlArray(result, ids, "tile_get_ids_at_depth");
}

BUILTIN_DEFINITION(tile_layer_find) {
    const CRoom* room = g_RunRoom;
    const int32_t index = room != nullptr ? room->FindTileAt(TlF(args, 0), TlF(args, 1), TlF(args, 2)) : -1;
    // An index of 0 or more can only come from an existing room, so room is not null where it is
    // read.
    Builtin_SetReal(result, index >= 0 ? room->tiles[index].id : -1);
}

BUILTIN_DEFINITION(tile_layer_hide) {
    // This and the layer built-ins below leave the work to the room. Without a current room they
    // do nothing and make no report.
    if (g_RunRoom != nullptr) g_RunRoom->HideTileLayer(TlF(args, 0));
}
BUILTIN_DEFINITION(tile_layer_show) {
    if (g_RunRoom != nullptr) g_RunRoom->ShowTileLayer(TlF(args, 0));
}
BUILTIN_DEFINITION(tile_layer_delete) {
    if (g_RunRoom != nullptr) g_RunRoom->DeleteTileLayer(TlF(args, 0));
}
BUILTIN_DEFINITION(tile_layer_shift) {
    if (g_RunRoom != nullptr) g_RunRoom->OffsetTileLayer(TlF(args, 0), TlF(args, 1), TlF(args, 2));
}
BUILTIN_DEFINITION(tile_layer_delete_at) {
    if (g_RunRoom != nullptr) g_RunRoom->DeleteTilesAt(TlF(args, 0), TlF(args, 1), TlF(args, 2));
}
BUILTIN_DEFINITION(tile_layer_depth) {
    if (g_RunRoom != nullptr) g_RunRoom->SetTileLayerDepth(TlF(args, 0), TlF(args, 1));
}

void InitTileFunctions() {
    // READS_ONLY marks the built-ins that leave the room's tiles as they were. Setters, tile_add,
    // tile_delete and the layer calls that alter tiles go without it, and a new row must follow
    // the same split.
    static constexpr BuiltinRow kRows[] = {
        {"tile_get_x", F_tile_get_x, 1, 0, READS_ONLY},
        {"tile_get_y", F_tile_get_y, 1, 0, READS_ONLY},
        {"tile_get_left", F_tile_get_left, 1, 0, READS_ONLY},
        {"tile_get_top", F_tile_get_top, 1, 0, READS_ONLY},
        {"tile_get_width", F_tile_get_width, 1, 0, READS_ONLY},
        {"tile_get_height", F_tile_get_height, 1, 0, READS_ONLY},
        {"tile_get_depth", F_tile_get_depth, 1, 0, READS_ONLY},
        {"tile_get_visible", F_tile_get_visible, 1, 0, READS_ONLY},
        {"tile_get_xscale", F_tile_get_xscale, 1, 0, READS_ONLY},
        {"tile_get_yscale", F_tile_get_yscale, 1, 0, READS_ONLY},
        {"tile_get_blend", F_tile_get_blend, 1, 0, READS_ONLY},
        {"tile_get_alpha", F_tile_get_alpha, 1, 0, READS_ONLY},
        {"tile_get_background", F_tile_get_background, 1, 0, READS_ONLY},
        {"tile_set_position", F_tile_set_position, 3, 0},
        {"tile_set_visible", F_tile_set_visible, 2, 0},
        {"tile_set_background", F_tile_set_background, 2, 0},
        {"tile_set_region", F_tile_set_region, 5, 0},
        {"tile_set_depth", F_tile_set_depth, 2, 0},
        {"tile_set_scale", F_tile_set_scale, 3, 0},
        {"tile_set_blend", F_tile_set_blend, 2, 0},
        {"tile_set_alpha", F_tile_set_alpha, 2, 0},
        {"tile_add", F_tile_add, 8, 0},
        {"tile_delete", F_tile_delete, 1, 0},
        {"tile_exists", F_tile_exists, 1, 0, READS_ONLY},
        {"tile_get_count", F_tile_get_count, 0, 0, READS_ONLY},
        {"tile_get_id", F_tile_get_id, 1, 0, READS_ONLY},
        {"tile_get_ids", F_tile_get_ids, -1, 0, READS_ONLY},
        {"tile_get_ids_at_depth", F_tile_get_ids_at_depth, 1, 0, READS_ONLY},
        {"tile_layer_find", F_tile_layer_find, 3, 0, READS_ONLY},
        {"tile_layer_hide", F_tile_layer_hide, 1, 0},
        {"tile_layer_show", F_tile_layer_show, 1, 0},
        {"tile_layer_delete", F_tile_layer_delete, 1, 0},
        {"tile_layer_shift", F_tile_layer_shift, 3, 0},
        {"tile_layer_delete_at", F_tile_layer_delete_at, 3, 0},
        {"tile_layer_depth", F_tile_layer_depth, 2, 0},
    };
    Function_AddTable(kRows);
}
