// The layer built-ins: the target room and forced depth, layers, instances
// on layers, elements in general, background and sprite elements, tile words,
// tilemaps, tile elements and the drawing of single tiles and whole tilemaps.
// Every one acts on the room chosen by layer_set_target_room.
#include "draw/Function_Layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "asset/Background_Class.h"
#include "asset/Background_Main.h"
#include "core/Argument_Read.h"
#include "core/Console.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/TypedValue.h"
#include "core/Watch_Output.h"
#include "draw/Layer_Draw.h"
#include "world/Room_Layers.h"
#include "gfx/Graphics_Transform.h"
#include "world/Instance_Class.h"
#include "world/Instance_Designate.h"
#include "world/Instance_Sets.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Self_Kind.h"

namespace {

// Reports a wrong argument count in the usual words (or `text`); true when
// the count is wrong.
bool LfWrongCount(int argc, int want, const char* name, const char* text = nullptr) {
    // Callers put their entry answer in result before asking here, so on true they can simply
    // return and that answer stands.
    if (argc == want) return false;
    // A caller with its own wording passes text and leaves name null. The text is shown as it is,
    // so it must already carry the built-in's name.
    if (text != nullptr) {
        Error_Show(text, false);
    } else {
        // snprintf cuts the message to the buffer, so a long built-in name shortens the report
        // instead of overrunning it.
        char message[160];
        std::snprintf(message, sizeof message, "%s() - wrong number of arguments", name);
        Error_Show(message, false);
    }
    return true;
}

// A layer by name (a string value) or by id.
CLayer* LfLayer(CRoom* room, TypedValue* args, int index) {
    // The kind of the value decides, not its look: the string "3" is searched as a layer called 3,
    // while the number 3 is searched as an id.
    if (args[index].Kind() == VALUE_STRING) return Layer_FindByName(room, QBGetString(args, index));
    return Layer_FindById(room, QBGetInt32(args, index));
}

// Finds an element by id anywhere in the room and returns it as T, or null when the id is unknown
// or belongs to another kind. The compiler can't check that T and kind go together, so the caller
// must pair them, as with CLayerTileElement and kElementTile.
template <typename T>
T* LfElement(CRoom* room, TypedValue* args, int index, int32_t kind) {
    // The stored type is compared before the downcast, because element ids are looked up across
    // kinds and a sprite id may well be handed to a tile built-in.
    CLayerElement* e = Room_FindElement(room, QBGetInt32(args, index));
    return e != nullptr && e->type == kind ? static_cast<T*>(e) : nullptr;
}

// The element id is read from argument 0. The result is the settings block behind the element, not
// the element itself, and null covers an unknown id, an element of another kind and an element
// without a block.
SLayerBackground* LfBackground(CRoom* room, TypedValue* args) {
    auto* e = LfElement<CLayerBackgroundElement>(room, args, 0, kElementBackground);
    return e != nullptr ? e->data : nullptr;
}

// Turns result into an array of reals. The callers enter with the real -1 in result, so there is
// no earlier array or string to release, and that -1 is what the script gets when the array is
// refused.
void LfArray(TypedValue& result, const std::vector<double>& values, const char* builtin) {
    // The size is tested before result is touched, so a refusal leaves a valid real behind and not
    // a half-built array.
    if (!Watch_OutputFits(values.size() * sizeof(TypedValue), builtin)) return;
    // Kind and flags are set before the array is created, since RefArray_Create is handed result
    // itself as the owner.
    result.kind = VALUE_ARRAY;
    result.flags = 0;
    result.arr = RefArray_Create(&result);
    // Writing from index 0 upward keeps the order of values: {5, 9} becomes an array with 5 at
    // index 0 and 9 at index 1.
    for (size_t i = 0; i < values.size(); ++i)
        TypedValue_SetArrayElement(result, TypedValue_FromReal(values[i]), int32_t(i));
}

// A tile word: a number of 32 bits, bit 31 included (2147483648 and up wrap
// rather than saturate).
uint32_t LfWord(TypedValue* args, int index) { return uint32_t(QBGetInt64(args, index)); }

// The null test matters when no room is running: a missing target room and a null g_RunRoom would
// otherwise compare equal and count as a match.
bool LfInCurrentRoom(CRoom* room) { return room != nullptr && room == g_RunRoom; }

// The caller of a built-in need not be an instance, so self is tested before its depth is read.
// Drawing from any other kind of self happens at depth 0.
float LfSelfDepth(CInstance* self) { return Self_IsInstance(self) ? self->depth : 0.0f; }

}  // namespace

// ---- target room and forced depth ----------------------------------------------------

BUILTIN_DEFINITION(layer_set_target_room) {
    // Without an argument the choice is left as it was. The room number is stored unchecked; it is
    // turned into a room by Layer_TargetRoom when a later built-in asks for it.
    if (argc > 0) g_LayerTargetRoom = QBGetInt32(args, 0);
}
// Gives back the stored number, so it answers -1 after layer_reset_target_room and does not show
// which room the built-ins then act on.
BUILTIN_DEFINITION(layer_get_target_room) { Builtin_SetReal(result, g_LayerTargetRoom); }
// The value -1 stands for no chosen room.
BUILTIN_DEFINITION(layer_reset_target_room) { g_LayerTargetRoom = -1; }
BUILTIN_DEFINITION(layer_force_draw_depth) {
    // The answer stays -1 on success too. Setters in this group have no useful answer, so a script
    // can't tell success from failure by it.
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 2, nullptr, "layer_force_draw_depth() - takes two parameters")) return;
    // The switch and the depth are stored independently: passing false with a depth of 50 turns
    // forcing off, yet layer_get_forced_depth still answers 50.
    g_ForceDrawDepth = QBGetBool(args, 0);
    g_ForcedDrawDepth = QBGetInt32(args, 1);
}
// Tells whether forcing is on, which the depth alone cannot show because it is kept while forcing
// is off.
BUILTIN_DEFINITION(layer_is_draw_depth_forced) { Builtin_SetReal(result, g_ForceDrawDepth ? 1 : 0); }
// Answers the stored depth whatever the switch says; scripts that care must ask
// layer_is_draw_depth_forced as well.
BUILTIN_DEFINITION(layer_get_forced_depth) { Builtin_SetReal(result, g_ForcedDrawDepth); }

// ---- layers ------------------------------------------------------------------------

BUILTIN_DEFINITION(layer_get_id) {
    // This -1 is what remains for a wrong count and for a name that no layer in the target room
    // has.
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 1, "layer_get_id")) return;
    // The argument is read as a name here, without the choice between name and id that LfLayer
    // offers.
    if (CLayer* l = Layer_FindByName(Layer_TargetRoom(), QBGetString(args, 0))) Builtin_SetReal(result, l->id);
}
BUILTIN_DEFINITION(layer_exists) {
    Builtin_SetReal(result, 0);
    if (LfWrongCount(argc, 1, "layer_exists")) return;
    // Takes a name or an id, and a miss is an ordinary answer of 0 with no console line from here.
    Builtin_SetReal(result, LfLayer(Layer_TargetRoom(), args, 0) != nullptr ? 1 : 0);
}
BUILTIN_DEFINITION(layer_get_all) {
    Builtin_SetReal(result, -1);
    // Built-ins return void, so returning the void report call shows the message and leaves in one
    // statement. The same shape is used for console lines further down.
    if (argc != 0) return Error_Show("layer_get_all() - doesn't take any arguments", false);
    CRoom* room = Layer_TargetRoom();
    // A missing room answers -1, while a room without layers goes on to give an empty array, so
    // scripts can tell the two apart.
    if (room == nullptr) return;
    std::vector<double> ids;
    // Managed layers are left out, so their ids don't reach the script through this list. The
    // remaining ids keep the order of the linked list.
    if (room->layers != nullptr)
        for (CLayer* l = room->layers->first; l != nullptr; l = l->next)
            if (!l->managed) ids.push_back(l->id);
    LfArray(result, ids, "layer_get_all");
}
BUILTIN_DEFINITION(layer_get_name) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 1, nullptr, "layer_get_name() - takes a layer name or ID")) return;
    // The room is tested first so that a missing room leaves -1 quietly, while a missing layer in
    // a real room writes a console line.
    CRoom* room = Layer_TargetRoom();
    if (room == nullptr) return;
    CLayer* l = LfLayer(room, args, 0);
    if (l == nullptr) return dbg_csol->Output("layer_get_name() - layer not found in current room\n");
    // A layer may have no name; the script then receives an empty string, not the -1 that means
    // the layer was not found.
    TypedValue_SetString(result, l->name != nullptr ? l->name : "");
}
BUILTIN_DEFINITION(layer_create) {
    Builtin_SetReal(result, -1);
    // One argument is enough because the name is optional, so the exact-count helper can't be used
    // here.
    if (argc < 1) return Error_Show("layer_create() - must have at least 1 argument", false);
    // A null name tells Layer_CreateNamed that none was given. The argument count must be tested
    // before args[1] is read.
    const char* name = argc >= 2 ? QBGetString(args, 1) : nullptr;
    // The depth comes first and the name second. The -1 set at entry stays when no layer comes
    // back.
    if (CLayer* l = Layer_CreateNamed(Layer_TargetRoom(), QBGetInt32(args, 0), name)) Builtin_SetReal(result, l->id);
}
BUILTIN_DEFINITION(layer_destroy) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 1, "layer_destroy")) return;
    CRoom* room = Layer_TargetRoom();
    // The script may give a name or an id. Looking the layer up first gives both forms the same
    // not-found line, and destruction then goes by the id of the layer that was found.
    CLayer* l = LfLayer(room, args, 0);
    if (l == nullptr) return dbg_csol->Output("layer_destroy() - layer not found in current room\n");
    Layer_Destroy(room, l->id);
}
BUILTIN_DEFINITION(layer_depth) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 2, nullptr, "layer_depth() - wrong number of parameters")) return;
    CRoom* room = Layer_TargetRoom();
    if (room == nullptr) return;
    CLayer* l = LfLayer(room, args, 0);
    if (l == nullptr) return dbg_csol->Output("layer_depth() - can't find specified layer\n");
    // The depth is read as a 32-bit whole number, which is also the form it is compared in and
    // handed on to the instances.
    const int32_t depth = QBGetInt32(args, 1);
    // With the depth unchanged nothing below runs, so an instance that has since been given a
    // depth of its own keeps it. Moving the layer to a different depth overwrites such values.
    if (depth == l->depth) return;
    // The layer is moved first, then the instances on it are brought to the same depth by the
    // loop.
    Layer_SetDepth(room, l, depth, false);
    // Instances carry their own depth, so a change of the layer alone would leave them at the old
    // one. Elements of other kinds are passed over, as are instance elements that hold no instance
    // pointer.
    for (CLayerElement* e = l->first; e != nullptr; e = e->next)
        if (e->type == kElementInstance)
            if (CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance) {
                i->depth = float(depth);
                // Each changed instance is noted in DepthChangeSet. The set refuses duplicates, so
                // changing a layer's depth several times lists an instance once.
                PointerSet_AddUnique(DepthChangeSet, i);
            }
}

// Defines a getter for one layer property. The entry value is the answer both for a wrong count
// and for an unknown layer; after that, expression is evaluated with l pointing at the layer. The
// notFound argument is returned, so it has to be a void expression, either a console call or
// LF_SILENT.
#define LAYER_GET(fname, entry, expression, notFound)                        \
    BUILTIN_DEFINITION(fname) {                                              \
        Builtin_SetReal(result, entry);                                      \
        if (LfWrongCount(argc, 1, #fname)) return;                           \
        CLayer* l = LfLayer(Layer_TargetRoom(), args, 0);                    \
        if (l == nullptr) return notFound;                                   \
        Builtin_SetReal(result, expression);                                 \
    }
// Defines a setter for one layer property. The statement runs with l pointing at the layer and
// takes the new value from argument 1. The answer is -1 whether or not the layer was found.
#define LAYER_SET(fname, statement, notFound)                                \
    BUILTIN_DEFINITION(fname) {                                              \
        Builtin_SetReal(result, -1);                                         \
        if (LfWrongCount(argc, 2, #fname)) return;                           \
        CLayer* l = LfLayer(Layer_TargetRoom(), args, 0);                    \
        if (l == nullptr) return notFound;                                   \
        statement;                                                           \
    }
// A void expression without effect. Used as notFound, it makes the return statement a plain exit
// that reports nothing.
#define LF_SILENT (void)0

// Missing layers give plausible values here: layer_get_x answers 0 for an unknown id, the same as
// for a layer standing at 0. A script that must know the difference calls layer_exists first. Only
// the depth and visibility entries write a console line on a miss; the others are silent.
LAYER_GET(layer_get_depth, -1, l->depth, dbg_csol->Output("layer_get_depth() - layer not found in current room\n"))
LAYER_GET(layer_get_visible, 0, l->visible ? 1 : 0,
          dbg_csol->Output("layer_get_visible() - could not find specified layer in current room\n"))
LAYER_GET(layer_get_x, 0, l->x, LF_SILENT)
LAYER_GET(layer_get_y, 0, l->y, LF_SILENT)
LAYER_GET(layer_get_hspeed, 0, l->hspeed, LF_SILENT)
LAYER_GET(layer_get_vspeed, 0, l->vspeed, LF_SILENT)
LAYER_GET(layer_get_script_begin, -1, l->beginScript, LF_SILENT)
LAYER_GET(layer_get_script_end, -1, l->endScript, LF_SILENT)
LAYER_GET(layer_get_shader, -1, l->shader, LF_SILENT)
LAYER_SET(layer_set_visible, l->visible = QBGetBool(args, 1),
          dbg_csol->Output("layer_set_visible() - could not find specified layer in current room\n"))
LAYER_SET(layer_x, l->x = QBGetFloat(args, 1), LF_SILENT)
LAYER_SET(layer_y, l->y = QBGetFloat(args, 1), LF_SILENT)
LAYER_SET(layer_hspeed, l->hspeed = QBGetFloat(args, 1), LF_SILENT)
LAYER_SET(layer_vspeed, l->vspeed = QBGetFloat(args, 1), LF_SILENT)
LAYER_SET(layer_script_begin, l->beginScript = QBGetInt32(args, 1), LF_SILENT)
LAYER_SET(layer_script_end, l->endScript = QBGetInt32(args, 1), LF_SILENT)
LAYER_SET(layer_shader, l->shader = QBGetInt32(args, 1), LF_SILENT)

// ---- instances on layers -------------------------------------------------------------

BUILTIN_DEFINITION(layer_add_instance) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 2, "layer_add_instance")) return;
    // The target room decides the whole course below: the running room holds live instances, while
    // any other room is handled by instance ids alone.
    CRoom* room = Layer_TargetRoom();
    CLayer* l = LfLayer(room, args, 0);
    if (l == nullptr) return Error_Show("layer_add_instance() - could not find specified layer in current room", false);
    // The second argument is resolved to an instance id before the rooms are told apart, as both
    // branches need it.
    const int32_t id = Instance_TargetArgument(args, 1);
    // In the running room the instance must exist, and Layer_PlaceInstance does the work on the
    // live object.
    if (LfInCurrentRoom(room)) {
        CInstance* i = Instance_Lookup(id);
        if (i == nullptr) return Error_Show("layer_add_instance() - could not find specified instance", false);
        Layer_PlaceInstance(room, l, i);
        return;
    }
    // Outside the running room the id is first taken off the layer that lists it. Doing this
    // before the append matters when old and new layer are the same: the other way round, the
    // removal by id could hit the element just added.
    Layer_RemoveInstanceById(room, Layer_FindById(room, Layer_FindByInstance(room, id)), id);
    auto* e = static_cast<CLayerInstanceElement*>(LayerElement_New(kElementInstance));
    // Only the id is recorded, with no search for a live instance, so an id that matches nothing
    // is not reported in this branch.
    e->instanceID = id;
    // Layer_AppendElement gets an element with its id already set, so the id is drawn from the
    // shared counter here. The create built-ins further down leave the id alone and answer with
    // what Layer_AddElement returns.
    e->id = g_NextElementID++;
    Layer_AppendElement(room, l, e);
}
BUILTIN_DEFINITION(layer_remove_instance) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 2, "layer_remove_instance")) return;
    CRoom* room = Layer_TargetRoom();
    CLayer* l = LfLayer(room, args, 0);
    if (l == nullptr)
        return Error_Show("layer_remove_instance() - could not find specified layer in current room", false);
    // Unlike layer_add_instance, this needs a live instance even when the target room is not the
    // running one.
    CInstance* i = Instance_Lookup(Instance_TargetArgument(args, 1));
    if (i == nullptr) return Error_Show("layer_remove_instance() - could not find specified instance", false);
    // Being on no layer and being on a different layer are told apart so the console names the
    // actual reason. Neither case changes anything.
    if (!i->onLayer) return dbg_csol->Output("layer_remove_instance() - instance not on any layer\n");
    // The instance records its layer by id, so the layer is compared by id even when the script
    // named it by a string.
    if (i->layer != l->id) return dbg_csol->Output("layer_remove_instance() - instance not on specified layer\n");
    Layer_RemoveInstanceElement(room, l, i);
}
BUILTIN_DEFINITION(layer_has_instance) {
    // Success changes this to 1. An instance that exists but is elsewhere keeps -1, the same as a
    // wrong count or an unknown layer, so there is no answer of 0.
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 2, "layer_has_instance")) return;
    CLayer* l = LfLayer(Layer_TargetRoom(), args, 0);
    if (l == nullptr) return dbg_csol->Output("layer_has_instance() - could not find specified layer in current room\n");
    CInstance* i = Instance_Lookup(Instance_TargetArgument(args, 1));
    if (i == nullptr) return dbg_csol->Output("layer_has_instance() - could not find specified instance\n");
    // Membership is read from the instance's own record, without walking the layer's elements.
    if (i->onLayer && i->layer == l->id) Builtin_SetReal(result, 1);
}

// ---- elements in general ---------------------------------------------------------------

BUILTIN_DEFINITION(layer_get_all_elements) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 1, nullptr, "layer_get_all_elements() - takes one argument")) return;
    CRoom* room = Layer_TargetRoom();
    if (room == nullptr) return;
    CLayer* l = LfLayer(room, args, 0);
    if (l == nullptr) return dbg_csol->Output("layer_get_all_elements() - can't find specified layer\n");
    // A layer without elements leaves this empty, and the script gets an empty array, whereas an
    // unknown layer answers -1.
    std::vector<double> ids;
    // Elements of all kinds are listed in the layer's own order, instances included. Scripts sort
    // them out with layer_get_element_type.
    for (CLayerElement* e = l->first; e != nullptr; e = e->next) ids.push_back(e->id);
    LfArray(result, ids, "layer_get_all_elements");
}
BUILTIN_DEFINITION(layer_get_element_layer) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 1, nullptr, "layer_get_element_layer() - takes a single parameter")) return;
    CRoom* room = Layer_TargetRoom();
    if (room == nullptr) return dbg_csol->Output("layer_get_element_layer() - room is invalid\n");
    // Room_FindElement reports the owning layer through this pointer, which spares a second
    // search. It starts as null so that an element found without a layer can be recognised below.
    CLayer* l = nullptr;
    if (Room_FindElement(room, QBGetInt32(args, 0), &l) == nullptr)
        return dbg_csol->Output("layer_get_element_layer() - can't find specified element\n");
    // An element with no layer gets its own message, and the test keeps the read of l->id from
    // going through a null pointer.
    if (l == nullptr) return dbg_csol->Output("layer_get_element_layer() - element is not on a valid layer\n");
    Builtin_SetReal(result, l->id);
}
BUILTIN_DEFINITION(layer_get_element_type) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 1, nullptr, "layer_get_element_type() - takes a single parameter")) return;
    CRoom* room = Layer_TargetRoom();
    if (room == nullptr) return dbg_csol->Output("layer_get_element_type() - room is invalid\n");
    CLayerElement* e = Room_FindElement(room, QBGetInt32(args, 0));
    if (e == nullptr) return dbg_csol->Output("layer_get_element_type() - can't find specified element\n");
    // The answer is the stored kind number, the same value that the kElement constants are
    // compared with in this group.
    Builtin_SetReal(result, e->type);
}
BUILTIN_DEFINITION(layer_element_move) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 2, nullptr, "layer_element_move() - takes two parameters")) return;
    CRoom* room = Layer_TargetRoom();
    if (room == nullptr) return dbg_csol->Output("layer_element_move() - room is invalid\n");
    // Element and target layer are both resolved before anything moves, so a bad layer id leaves
    // the element where it was.
    CLayerElement* e = Room_FindElement(room, QBGetInt32(args, 0));
    if (e == nullptr) return dbg_csol->Output("layer_element_move() - can't find specified element\n");
    // The target is taken by id only. A layer name, which LfLayer would accept, is not looked up
    // as a name here.
    CLayer* l = Layer_FindById(room, QBGetInt32(args, 1));
    if (l == nullptr) return dbg_csol->Output("layer_element_move() - can't find target layer\n");
    Layer_MoveElement(room, e, l);
}

// Deletes the element of that id whatever its kind; its managed layer goes too when emptied.
#define ELEMENT_DESTROY(fname)                                                  \
    BUILTIN_DEFINITION(fname) {                                                 \
        Builtin_SetReal(result, -1);                                            \
        if (LfWrongCount(argc, 1, #fname)) return;                              \
        Room_DeleteElement(Layer_TargetRoom(), QBGetInt32(args, 0), true);      \
    }
// The four names share one body, so the kind in the name is not enforced: layer_sprite_destroy
// given the id of a tile deletes that tile. They stay separate because scripts call them by name
// and the wrong-count message quotes that name.
ELEMENT_DESTROY(layer_background_destroy)
ELEMENT_DESTROY(layer_sprite_destroy)
ELEMENT_DESTROY(layer_tilemap_destroy)
ELEMENT_DESTROY(layer_tile_destroy)

// The element of the layer named like the layer, when it is of that kind.
#define ELEMENT_GET_ID(fname, kind, notFoundLine)                                          \
    BUILTIN_DEFINITION(fname) {                                                            \
        Builtin_SetReal(result, -1);                                                       \
        if (LfWrongCount(argc, 1, #fname)) return;                                         \
        CLayer* l = LfLayer(Layer_TargetRoom(), args, 0);                                  \
        if (l == nullptr) return notFoundLine;                                             \
        CLayerElement* e = Layer_FindElementByName(l, l->name);                            \
        if (e != nullptr && e->type == kind) Builtin_SetReal(result, e->id);               \
    }
ELEMENT_GET_ID(layer_background_get_id, kElementBackground, LF_SILENT)
ELEMENT_GET_ID(layer_tilemap_get_id, kElementTilemap,
               dbg_csol->Output("layer_tilemap_get_id() - specified tilemap not found\n"))

// Whether the layer's first element of that id is of the kind.
#define ELEMENT_EXISTS(fname, kind, notFoundLine)                                          \
    BUILTIN_DEFINITION(fname) {                                                            \
        Builtin_SetReal(result, 0);                                                        \
        if (LfWrongCount(argc, 2, #fname)) return;                                         \
        CLayer* l = LfLayer(Layer_TargetRoom(), args, 0);                                  \
        if (l == nullptr) return notFoundLine;                                             \
        CLayerElement* e = Layer_FindElementById(l, QBGetInt32(args, 1));                  \
        Builtin_SetReal(result, e != nullptr && e->type == kind ? 1 : 0);                  \
    }
ELEMENT_EXISTS(layer_background_exists, kElementBackground, LF_SILENT)
ELEMENT_EXISTS(layer_sprite_exists, kElementSprite, LF_SILENT)
ELEMENT_EXISTS(layer_tilemap_exists, kElementTilemap,
               dbg_csol->Output("layer_tilemap_exists() - specified tilemap not found\n"))

// ---- background elements ----------------------------------------------------------------

BUILTIN_DEFINITION(layer_background_create) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 2, "layer_background_create")) return;
    CRoom* room = Layer_TargetRoom();
    CLayer* l = LfLayer(room, args, 0);
    if (l == nullptr) return dbg_csol->Output("layer_background_create() - could not find specified layer in current room\n");
    // The kind given to LayerElement_New decides the concrete object, which is what makes the
    // downcast valid.
    auto* e = static_cast<CLayerBackgroundElement*>(LayerElement_New(kElementBackground));
    // The settings live in a block of their own, which LfBackground later hands to the getters and
    // setters. Apart from the sprite the block keeps its initial values; the script changes them
    // afterwards by element id.
    e->data = new SLayerBackground;
    // The sprite number is stored without a check that such a sprite exists.
    e->data->sprite = QBGetInt32(args, 1);
    // The answer is the new element's id, which the other background built-ins expect as their
    // first argument. The last parameter tells Layer_AddElement whether the room is the running
    // one.
    Builtin_SetReal(result, Layer_AddElement(room, l, e, LfInCurrentRoom(room)));
}

// Defines a setter for one background property. The statement sees b, the settings block, and the
// value in argument 1. An unknown id or an element of another kind is passed over without a
// report, and the answer is -1 in each case.
#define BACKGROUND_SET(fname, statement)                                       \
    BUILTIN_DEFINITION(fname) {                                                \
        Builtin_SetReal(result, -1);                                           \
        if (LfWrongCount(argc, 2, #fname)) return;                             \
        if (SLayerBackground* b = LfBackground(Layer_TargetRoom(), args)) statement; \
    }
// Defines a getter with two separate fallbacks: a wrong count answers -1, and an id that is no
// background answers notFound. For layer_background_get_xscale that means -1 with two arguments, 1
// for an unknown id, and the real scale otherwise.
#define BACKGROUND_GET(fname, notFound, expression)                            \
    BUILTIN_DEFINITION(fname) {                                                \
        Builtin_SetReal(result, -1);                                           \
        if (LfWrongCount(argc, 1, #fname)) return;                             \
        Builtin_SetReal(result, notFound);                                     \
        if (SLayerBackground* b = LfBackground(Layer_TargetRoom(), args))      \
            Builtin_SetReal(result, expression);                               \
    }
// The first argument is the element id from layer_background_create, not the layer. The blend
// getter goes through int32_t, so a stored 0xFFFFFFFF comes back as -1, while the sprite and tile
// getters answer 4294967295 for the same bits. A missing background answers 1 for visible and for
// both scales.
BACKGROUND_SET(layer_background_visible, b->visible = QBGetBool(args, 1))
BACKGROUND_SET(layer_background_change, b->sprite = QBGetInt32(args, 1))
BACKGROUND_SET(layer_background_htiled, b->htiled = QBGetBool(args, 1))
BACKGROUND_SET(layer_background_vtiled, b->vtiled = QBGetBool(args, 1))
BACKGROUND_SET(layer_background_xscale, b->xscale = QBGetFloat(args, 1))
BACKGROUND_SET(layer_background_yscale, b->yscale = QBGetFloat(args, 1))
BACKGROUND_SET(layer_background_blend, b->blend = uint32_t(QBGetInt32(args, 1)))
BACKGROUND_SET(layer_background_alpha, b->alpha = QBGetFloat(args, 1))
BACKGROUND_SET(layer_background_index, b->frame = QBGetFloat(args, 1))
BACKGROUND_SET(layer_background_speed, b->speed = QBGetFloat(args, 1))
BACKGROUND_GET(layer_background_get_visible, 1, b->visible ? 1 : 0)
BACKGROUND_GET(layer_background_get_sprite, -1, b->sprite)
BACKGROUND_GET(layer_background_get_htiled, 0, b->htiled ? 1 : 0)
BACKGROUND_GET(layer_background_get_vtiled, 0, b->vtiled ? 1 : 0)
BACKGROUND_GET(layer_background_get_xscale, 1, b->xscale)
BACKGROUND_GET(layer_background_get_yscale, 1, b->yscale)
BACKGROUND_GET(layer_background_get_blend, 0, int32_t(b->blend))
BACKGROUND_GET(layer_background_get_alpha, 0, b->alpha)
BACKGROUND_GET(layer_background_get_index, -1, b->frame)
BACKGROUND_GET(layer_background_get_speed, 0, b->speed)

// ---- sprite elements ---------------------------------------------------------------------

BUILTIN_DEFINITION(layer_sprite_get_id) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 2, "layer_sprite_get_id")) return;
    // The name of the element is given separately from the layer, unlike layer_background_get_id
    // and layer_tilemap_get_id, which look for an element that bears the layer's own name.
    CLayer* l = LfLayer(Layer_TargetRoom(), args, 0);
    CLayerElement* e = Layer_FindElementByName(l, QBGetString(args, 1));
    // The name may belong to an element of another kind; its id is then withheld and -1 stays.
    if (e != nullptr && e->type == kElementSprite) Builtin_SetReal(result, e->id);
}
BUILTIN_DEFINITION(layer_sprite_create) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 4, "layer_sprite_create")) return;
    CRoom* room = Layer_TargetRoom();
    // The layer is settled before the element is allocated, so the early return leaves nothing to
    // free.
    CLayer* l = LfLayer(room, args, 0);
    if (l == nullptr) return dbg_csol->Output("layer_sprite_create() - could not find specified layer in current room\n");
    auto* e = static_cast<CLayerSpriteElement*>(LayerElement_New(kElementSprite));
    // Only position and sprite come from the script. Scale, angle, blend and the rest keep what
    // the new element starts with.
    e->x = QBGetFloat(args, 1);
    e->y = QBGetFloat(args, 2);
    e->sprite = QBGetInt32(args, 3);
    // The id returned here is the handle for the layer_sprite built-ins that follow.
    Builtin_SetReal(result, Layer_AddElement(room, l, e, LfInCurrentRoom(room)));
}

// The general form of the element setter, with the class and kind as parameters. The two must
// match, because LfElement casts to the class once the kind agrees. The statement sees the element
// as s.
#define ELEMENT_SET(fname, type, kind, statement)                                           \
    BUILTIN_DEFINITION(fname) {                                                             \
        Builtin_SetReal(result, -1);                                                        \
        if (LfWrongCount(argc, 2, #fname)) return;                                          \
        if (type* s = LfElement<type>(Layer_TargetRoom(), args, 0, kind)) statement;        \
    }
// The matching getter: -1 for a wrong count, notFound for an unknown id or another kind, otherwise
// the expression. The order of the two assignments to result is what keeps these cases apart.
#define ELEMENT_GET(fname, type, kind, notFound, expression)                                \
    BUILTIN_DEFINITION(fname) {                                                             \
        Builtin_SetReal(result, -1);                                                        \
        if (LfWrongCount(argc, 1, #fname)) return;                                          \
        Builtin_SetReal(result, notFound);                                                  \
        if (type* s = LfElement<type>(Layer_TargetRoom(), args, 0, kind))                   \
            Builtin_SetReal(result, expression);                                            \
    }
// Binds class and kind together once, so the sprite entries below can't pair them wrongly.
#define SPRITE_SET(fname, statement) ELEMENT_SET(fname, CLayerSpriteElement, kElementSprite, statement)
// The fallback passed as notFound is a neutral value for the property, such as 1 for a scale or 0
// for an angle.
#define SPRITE_GET(fname, notFound, expression) \
    ELEMENT_GET(fname, CLayerSpriteElement, kElementSprite, notFound, expression)
// Values go straight into the element without range checks, so a negative scale or an alpha above
// 1 is stored as given. The blend is read as a signed number and kept as unsigned bits; the getter
// widens it to double, so 0xFF0000 and values with bit 31 set come back positive.
SPRITE_SET(layer_sprite_change, s->sprite = QBGetInt32(args, 1))
SPRITE_SET(layer_sprite_index, s->frame = QBGetFloat(args, 1))
SPRITE_SET(layer_sprite_speed, s->speed = QBGetFloat(args, 1))
SPRITE_SET(layer_sprite_xscale, s->xscale = QBGetFloat(args, 1))
SPRITE_SET(layer_sprite_yscale, s->yscale = QBGetFloat(args, 1))
SPRITE_SET(layer_sprite_angle, s->angle = QBGetFloat(args, 1))
SPRITE_SET(layer_sprite_blend, s->blend = uint32_t(QBGetInt32(args, 1)))
SPRITE_SET(layer_sprite_alpha, s->alpha = QBGetFloat(args, 1))
SPRITE_SET(layer_sprite_x, s->x = QBGetFloat(args, 1))
SPRITE_SET(layer_sprite_y, s->y = QBGetFloat(args, 1))
SPRITE_GET(layer_sprite_get_sprite, -1, s->sprite)
SPRITE_GET(layer_sprite_get_index, -1, s->frame)
SPRITE_GET(layer_sprite_get_speed, 0, s->speed)
SPRITE_GET(layer_sprite_get_xscale, 1, s->xscale)
SPRITE_GET(layer_sprite_get_yscale, 1, s->yscale)
SPRITE_GET(layer_sprite_get_angle, 0, s->angle)
SPRITE_GET(layer_sprite_get_blend, 0, double(s->blend))
SPRITE_GET(layer_sprite_get_alpha, 0, s->alpha)
SPRITE_GET(layer_sprite_get_x, 0, s->x)
SPRITE_GET(layer_sprite_get_y, 0, s->y)

// ---- tile words ---------------------------------------------------------------------------

#define TILE_WORD(fname, count, countText, expression)                       \
    BUILTIN_DEFINITION(fname) {                                              \
        Builtin_SetReal(result, -1);                                         \
        if (LfWrongCount(argc, count, nullptr, countText)) return;           \
        const uint32_t w = LfWord(args, 0);                    \
        Builtin_SetReal(result, int32_t(expression));                        \
    }
namespace {
// Sets or clears one bit and leaves the others alone, so mirror, flip and rotate can be applied in
// any order. With w = 5 and bit 0x10000000, on gives 0x10000005, and off then gives 5 again.
uint32_t LfBit(uint32_t w, uint32_t bit, bool on) { return on ? (w | bit) : (w & ~bit); }
}  // namespace
// These work on a number and touch no tilemap: the script must store the returned word with
// tilemap_set. The low 19 bits (0x7FFFF) hold the tile index, bit 28 mirror, bit 29 flip and bit
// 30 rotate. Setting index 7 in 0x10000005 gives 0x10000007, with the mirror bit kept. Answers
// pass through int32_t, so a word with bit 31 set turns negative, and LfWord wraps it back to the
// same bits when it is used again.
TILE_WORD(tile_set_empty, 1, "tile_set_empty() - wrong number of arguments", w & ~0x7FFFFu)
TILE_WORD(tile_set_index, 2, "tile_set_index() - wrong number of arguments",
          (w & ~0x7FFFFu) | LfWord(args, 1))
TILE_WORD(tile_set_flip, 2, "tile_set_flip() - wrong number of arguments",
          LfBit(w, 0x20000000u, QBGetReal(args, 1) > 0.5))
TILE_WORD(tile_set_mirror, 2, "tile_set_mirror() - wrong number of arguments",
          LfBit(w, 0x10000000u, QBGetReal(args, 1) > 0.5))
TILE_WORD(tile_set_rotate, 2, "tile_set_rotate() - wrong number of arguments",
          LfBit(w, 0x40000000u, QBGetReal(args, 1) > 0.5))
TILE_WORD(tile_get_empty, 1, "tilemap_tile_get_empty() - wrong number of arguments", (w & 0x7FFFFu) == 0 ? 1 : 0)
TILE_WORD(tile_get_index, 1, "tilemap_tile_get_index() - wrong number of arguments", w & 0x7FFFFu)
TILE_WORD(tile_get_flip, 1, "tilemap_tile_get_flip() - wrong number of arguments", (w >> 29) & 1)
TILE_WORD(tile_get_mirror, 1, "tilemap_tile_get_mirror() - wrong number of arguments", (w >> 28) & 1)
TILE_WORD(tile_get_rotate, 1, "tilemap_tile_get_rotate() - wrong number of arguments", (w >> 30) & 1)

// ---- tilemaps ------------------------------------------------------------------------------

BUILTIN_DEFINITION(tilemap_set_global_mask) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 1, "tilemap_set_global_mask")) return;
    // The mask is one value shared by the whole runner, separate from the mask that
    // tilemap_set_mask keeps for a single tilemap. It is read as unsigned so that bit 31 can be
    // given.
    g_TilemapGlobalMask = QBGetUint32(args, 0);
}
// Going through double keeps a mask with bit 31 set positive: 0xFFFFFFFF is answered as
// 4294967295, not -1.
BUILTIN_DEFINITION(tilemap_get_global_mask) { Builtin_SetReal(result, double(g_TilemapGlobalMask)); }

namespace {

// Takes the element id from argument 0 and gives null unless it is a tilemap. Callers that need
// the layer's offset pass a pointer to receive the layer; the rest leave it out.
CLayerTilemapElement* LfTilemap(TypedValue* args, CLayer** layer = nullptr) {
    CLayerElement* e = Room_FindElement(Layer_TargetRoom(), QBGetInt32(args, 0), layer);
    return e != nullptr && e->type == kElementTilemap ? static_cast<CLayerTilemapElement*>(e) : nullptr;
}

// For helpers that serve several built-ins and receive the name as a parameter. It raises an error
// report, whereas out-of-range cells merely get a console line.
void LfError(const char* name, const char* what) {
    char message[160];
    std::snprintf(message, sizeof message, "%s() - %s", name, what);
    Error_Show(message, false);
}

// The cell checks of tilemap_set and tilemap_get: false (reported) when out of range.
bool LfCellInRange(const char* name, const CLayerTilemapElement* t, int32_t cx, int32_t cy) {
    // The first failing test picks the message, so a cell wrong in both directions is reported for
    // x. Width and height are counts: a map 10 cells wide accepts 0 to 9, and 10 itself is
    // refused.
    const char* what = cx < 0              ? "x coordinate smaller than 0"
                       : cx >= t->width    ? "x coordinate larger than tilemap width"
                       : cy < 0            ? "y coordinate smaller than 0"
                       : cy >= t->height   ? "y coordinate larger than tilemap height"
                                           : nullptr;
    if (what != nullptr) dbg_csol->Output("%s() - %s\n", name, what);
    // Callers index the word array right after this check, so true has to mean that both
    // coordinates lie inside the map.
    return what == nullptr;
}

// The tile index must lie inside an existing tile set.
bool LfIndexInSet(const char* name, const CLayerTilemapElement* t, uint32_t word) {
    // The count comes from the tile set the map uses at this moment. Words already stored are not
    // examined again when tilemap_tileset changes the set.
    const CBackground* set = Background_Data(t->tileset);
    // Without a tile set there is no count to compare with, so the word is let through. The flag
    // bits are masked off first: with 64 tiles, 0x1000003F has index 63 and passes, while
    // 0x10000040 has index 64 and is refused.
    if (set == nullptr || (word & 0x7FFFFu) < uint32_t(set->tileCount)) return true;
    dbg_csol->Output("%s() - tile index outside tile set count\n", name);
    return false;
}

// Pixel to cell: false (silent) outside the tilemap; errors reported.
bool LfCellAt(const char* name, TypedValue* args, int pxIndex, CLayerTilemapElement** out, int32_t* cx,
              int32_t* cy) {
    // The layer is needed as well as the tilemap, because its offset shifts the map on the way
    // from pixels to cells.
    CLayer* layer = nullptr;
    CLayerTilemapElement* t = LfTilemap(args, &layer);
    if (t == nullptr || layer == nullptr) {
        dbg_csol->Output("%s() - couldn't find specified tilemap\n", name);
        return false;
    }
    // A tilemap created with a zero, negative or too large size gets no words, and there is then
    // no cell to answer with.
    if (t->tiles == nullptr) {
        LfError(name, "tilemap element corrupted");
        return false;
    }
    const CBackground* set = Background_Data(t->tileset);
    // The tile sizes are divided by further down, so a zero size has to stop here together with a
    // missing tile set.
    if (set == nullptr || set->tileWidth <= 0 || set->tileHeight <= 0) {
        LfError(name, "could not find tileset for this map");
        return false;
    }
    // The map's corner is its own position plus the layer's, so moving the layer by layer_x also
    // moves the cell found under a fixed pixel.
    const float left = t->x + layer->x, top = t->y + layer->y;
    // The position of x among the arguments varies: tilemap_set_at_pixel has the word before it
    // and passes 2, the reading built-ins pass 1. The y value follows x directly.
    const float dx = QBGetFloat(args, pxIndex) - left, dy = QBGetFloat(args, pxIndex + 1) - top;
    // The map covers its left and top edge but not its right and bottom one. With 10 cells of 16
    // pixels and the corner at 20, pixel 100 gives dx = 80 and cell 5, and pixel 180 gives dx =
    // 160, which is outside. Passing this test implies a width and height of at least 1, so the
    // clamps below have valid bounds; they catch a product with the reciprocal that rounds up to
    // the cell count.
    if (dx < 0 || dx >= float(t->width * set->tileWidth) || dy < 0 || dy >= float(t->height * set->tileHeight))
        return false;
    *cx = std::clamp(Real_ToInteger<int32_t>(std::floor(dx * (1.0f / float(set->tileWidth)))), 0, t->width - 1);
    *cy = std::clamp(Real_ToInteger<int32_t>(std::floor(dy * (1.0f / float(set->tileHeight)))), 0, t->height - 1);
    *out = t;
    // The outputs are filled only on the way to this return. Callers leave cx and cy uninitialised
    // and must not read them after false.
    return true;
}

// Cells a new tilemap may have: a size whose words would overflow is refused.
constexpr int64_t kMaxTilemapCells = int64_t(1) << 28;

}  // namespace

BUILTIN_DEFINITION(layer_tilemap_create) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 6, "layer_tilemap_create")) return;
    CRoom* room = Layer_TargetRoom();
    CLayer* l = LfLayer(room, args, 0);
    if (l == nullptr)
        return dbg_csol->Output("layer_tilemap_create() - could not find specified layer in current room\n");
    // Width and height are counted in cells, not pixels, and come last in the argument list.
    const int32_t w = QBGetInt32(args, 4), h = QBGetInt32(args, 5);
    auto* e = static_cast<CLayerTilemapElement*>(LayerElement_New(kElementTilemap));
    e->x = QBGetFloat(args, 1);
    e->y = QBGetFloat(args, 2);
    // The tile set is stored as a number and looked up afresh at each use, so it is not checked
    // here.
    e->tileset = QBGetInt32(args, 3);
    e->width = w;
    e->height = h;
    // The product is formed in 64 bits, since 65536 by 65536 would no longer fit in 32. A map of
    // 16384 by 16384 is exactly 2^28 cells and still passes.
    if (w > 0 && h > 0 && int64_t(w) * int64_t(h) <= kMaxTilemapCells) {
        // The trailing parentheses zero the array, so a new map starts with word 0 in each cell,
        // which tile_get_empty counts as empty.
        e->tiles = new uint32_t[size_t(w) * size_t(h)]();
        // Records that this array was allocated for the element itself. It has to be set together
        // with tiles.
        e->ownsTiles = true;
    } else if (w > 0 && h > 0) {
        // The element is still added and its id returned, but without words, so later calls such
        // as tilemap_set report it as corrupted. A width or height of zero or less takes the same
        // course without this line.
        dbg_csol->Output("layer_tilemap_create() - tilemap too large\n");
    }
    // This is the id to pass as the first argument of the tilemap built-ins, in place of the
    // layer.
    Builtin_SetReal(result, Layer_AddElement(room, l, e, LfInCurrentRoom(room)));
}

// Defines a setter for one tilemap field, with t as the tilemap. An id that is not a tilemap is
// ignored silently; the mask built-ins are written out separately because they report that case.
#define TILEMAP_SET(fname, statement)                                                     \
    BUILTIN_DEFINITION(fname) {                                                           \
        Builtin_SetReal(result, -1);                                                      \
        if (LfWrongCount(argc, 2, #fname)) return;                                        \
        if (CLayerTilemapElement* t = LfTilemap(args)) statement;                         \
    }
// Has no separate fallback, unlike the background and sprite getters: a wrong count and an unknown
// tilemap both answer -1.
#define TILEMAP_GET(fname, expression)                                                    \
    BUILTIN_DEFINITION(fname) {                                                           \
        Builtin_SetReal(result, -1);                                                      \
        if (LfWrongCount(argc, 1, #fname)) return;                                        \
        if (CLayerTilemapElement* t = LfTilemap(args)) Builtin_SetReal(result, expression); \
    }
// Changing the tile set swaps the number and leaves the stored words alone, so the same indices
// then refer to tiles of the new set. Width and height have getters only, as the word array was
// sized for them at creation. The position is the map's own, without the layer's offset.
TILEMAP_SET(tilemap_tileset, t->tileset = QBGetInt32(args, 1))
TILEMAP_SET(tilemap_x, t->x = QBGetFloat(args, 1))
TILEMAP_SET(tilemap_y, t->y = QBGetFloat(args, 1))
TILEMAP_GET(tilemap_get_tileset, t->tileset)
TILEMAP_GET(tilemap_get_width, t->width)
TILEMAP_GET(tilemap_get_height, t->height)
TILEMAP_GET(tilemap_get_x, t->x)
TILEMAP_GET(tilemap_get_y, t->y)

BUILTIN_DEFINITION(tilemap_set_mask) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 2, "tilemap_set_mask")) return;
    CLayerTilemapElement* t = LfTilemap(args);
    // An unknown tilemap is told on the console here, which the macro form above does not do.
    if (t == nullptr) return dbg_csol->Output("tilemap_set_mask() - couldn't find specified tilemap\n");
    // The mask is kept beside the words and does not alter them; tilemap_get still answers the
    // full stored word.
    t->mask = QBGetUint32(args, 1);
}
BUILTIN_DEFINITION(tilemap_get_mask) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 1, "tilemap_get_mask")) return;
    CLayerTilemapElement* t = LfTilemap(args);
    if (t == nullptr) return dbg_csol->Output("tilemap_get_mask() - couldn't find specified tilemap\n");
    // The cast to double keeps a mask with bit 31 set from turning negative, as with the global
    // mask.
    Builtin_SetReal(result, double(t->mask));
}
BUILTIN_DEFINITION(tilemap_get_frame) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 1, "tilemap_get_frame")) return;
    CLayerTilemapElement* t = LfTilemap(args);
    if (t == nullptr) return dbg_csol->Output("tilemap_get_frame() - couldn't find specified tilemap\n");
    // The frame belongs to the tilemap element, so two maps that share a tile set can answer
    // differently.
    Builtin_SetReal(result, t->frame);
}
BUILTIN_DEFINITION(tilemap_get_tile_width) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 1, "tilemap_get_tile_width")) return;
    if (CLayerTilemapElement* t = LfTilemap(args)) {
        // The tile size is a property of the tile set, so the answer changes when tilemap_tileset
        // picks another set. An id that is no tilemap leaves -1 quietly, while a map whose set is
        // missing raises an error report.
        const CBackground* set = Background_Data(t->tileset);
        if (set == nullptr) return Error_Show("tilemap_get_tile_width() - could not find tileset for this map", false);
        Builtin_SetReal(result, set->tileWidth);
    }
}
BUILTIN_DEFINITION(tilemap_get_tile_height) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 1, "tilemap_get_tile_height")) return;
    if (CLayerTilemapElement* t = LfTilemap(args)) {
        // Follows the same course as the width, with the same difference between a missing map and
        // a missing tile set.
        const CBackground* set = Background_Data(t->tileset);
        if (set == nullptr) return Error_Show("tilemap_get_tile_height() - could not find tileset for this map", false);
        Builtin_SetReal(result, set->tileHeight);
    }
}

BUILTIN_DEFINITION(tilemap_set) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 4, nullptr, "tilemap_set() - wrong number of arguments\n")) return;
    // The tests go from the map to its words, then the cell, then the tile index, and nothing is
    // written until the last has passed.
    CLayerTilemapElement* t = LfTilemap(args);
    if (t == nullptr) return dbg_csol->Output("tilemap_set() - couldn't find specified tilemap\n");
    if (t->tiles == nullptr) return Error_Show("tilemap_set() - tilemap element corrupted\n", false);
    // The word is argument 1, so the cell sits in arguments 2 and 3, one place later than in
    // tilemap_get.
    const int32_t cx = QBGetInt32(args, 2), cy = QBGetInt32(args, 3);
    if (!LfCellInRange("tilemap_set", t, cx, cy)) return;
    const uint32_t word = LfWord(args, 1);
    if (!LfIndexInSet("tilemap_set", t, word)) return;
    // Words are stored row by row: in a map 10 cells wide, cell (3, 2) is entry 2 * 10 + 3 = 23.
    // Converting to size_t before multiplying keeps large maps from overflowing. Writers get the
    // array from Tilemap_WritableTiles, while readers use t->tiles directly; new code that writes
    // words should keep to that.
    Tilemap_WritableTiles(t)[size_t(cy) * size_t(t->width) + size_t(cx)] = word;
}
BUILTIN_DEFINITION(tilemap_get) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 3, "tilemap_get")) return;
    CLayerTilemapElement* t = LfTilemap(args);
    if (t == nullptr) return dbg_csol->Output("tilemap_get() - couldn't find specified tilemap\n");
    if (t->tiles == nullptr) return Error_Show("tilemap_get() - tilemap element corrupted", false);
    // There is no word argument, so the cell follows the tilemap id directly.
    const int32_t cx = QBGetInt32(args, 1), cy = QBGetInt32(args, 2);
    if (!LfCellInRange("tilemap_get", t, cx, cy)) return;
    // The word is answered as a positive number even with bit 31 set, in contrast to the tile_set
    // built-ins. Both forms stand for the same bits when they are passed back in.
    Builtin_SetReal(result, double(t->tiles[size_t(cy) * size_t(t->width) + size_t(cx)]));
}
BUILTIN_DEFINITION(tilemap_set_at_pixel) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 4, "tilemap_set_at_pixel")) return;
    CLayerTilemapElement* t = nullptr;
    int32_t cx, cy;
    // A pixel outside the map is an ordinary case: it changes nothing and writes no message. A
    // missing map or tile set is reported by LfCellAt.
    if (!LfCellAt("tilemap_set_at_pixel", args, 2, &t, &cx, &cy)) return;
    const uint32_t word = LfWord(args, 1);
    // The index check comes after the cell is known because it needs t, which LfCellAt supplies.
    if (!LfIndexInSet("tilemap_set_at_pixel", t, word)) return;
    // LfCellAt has confined both coordinates to the map and made sure that the map has words, so
    // the index needs no further test.
    Tilemap_WritableTiles(t)[size_t(cy) * size_t(t->width) + size_t(cx)] = word;
}
BUILTIN_DEFINITION(tilemap_get_at_pixel) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 3, "tilemap_get_at_pixel")) return;
    CLayerTilemapElement* t = nullptr;
    int32_t cx, cy;
    // A pixel off the map leaves -1, which can't be mistaken for a cell's content because words
    // are answered as unsigned numbers from 0 up.
    if (LfCellAt("tilemap_get_at_pixel", args, 1, &t, &cx, &cy))
        Builtin_SetReal(result, double(t->tiles[size_t(cy) * size_t(t->width) + size_t(cx)]));
}
BUILTIN_DEFINITION(tilemap_get_cell_x_at_pixel) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 3, "tilemap_get_cell_x_at_pixel")) return;
    CLayerTilemapElement* t = nullptr;
    int32_t cx, cy;
    // Both coordinates are worked out and the column alone is answered. A valid column starts at
    // 0, so -1 plainly means outside.
    if (LfCellAt("tilemap_get_cell_x_at_pixel", args, 1, &t, &cx, &cy)) Builtin_SetReal(result, cx);
}
BUILTIN_DEFINITION(tilemap_get_cell_y_at_pixel) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 3, "tilemap_get_cell_y_at_pixel")) return;
    CLayerTilemapElement* t = nullptr;
    int32_t cx, cy;
    // The row counterpart; y is needed as well as x, since a pixel off the map in either direction
    // has no cell.
    if (LfCellAt("tilemap_get_cell_y_at_pixel", args, 1, &t, &cx, &cy)) Builtin_SetReal(result, cy);
}
BUILTIN_DEFINITION(tilemap_clear) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 2, "tilemap_clear")) return;
    CLayerTilemapElement* t = LfTilemap(args);
    if (t == nullptr) return;
    if (t->tiles == nullptr) return Error_Show("tilemap_clear() - tilemap element corrupted", false);
    // The writable array is fetched once for the whole fill.
    uint32_t* cells = Tilemap_WritableTiles(t);
    const uint32_t word = LfWord(args, 1);
    // The word goes into each cell without the comparison with the tile set that tilemap_set
    // makes. Passing 0 empties the map.
    std::fill(cells, cells + size_t(t->width) * size_t(t->height), word);
}
BUILTIN_DEFINITION(draw_tile) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 5, "draw_tile")) return;
    // The first argument is a tile set, not a tilemap element, so this works without any layer or
    // room.
    CBackground* set = Background_Data(QBGetInt32(args, 0));
    if (set == nullptr) return dbg_csol->Output("draw_tile() - couldn't find specified tilemap\n");
    const uint32_t word = LfWord(args, 1);
    // The tile set is known to exist here, so its count is compared directly. Flag bits are left
    // out of the comparison, and an index equal to the count is already refused.
    if ((word & 0x7FFFFu) >= uint32_t(set->tileCount))
        return dbg_csol->Output("draw_tile() - tile index outside tile set count\n");
    // The complete word is handed on, not the bare index, so the mirror, flip and rotate bits
    // reach the drawing code. The depth is that of the calling instance, or 0 when there is none.
    Tile_Draw(set, word, QBGetInt32(args, 2), QBGetFloat(args, 3), QBGetFloat(args, 4), LfSelfDepth(self));
}
BUILTIN_DEFINITION(tilemap_draw) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 3, "tilemap_draw")) return;
    CLayerTilemapElement* t = LfTilemap(args);
    if (t == nullptr) return dbg_csol->Output("tilemap_draw() - couldn't find specified tilemap\n");
    if (t->tiles == nullptr) return Error_Show("tilemap_draw() - tilemap element corrupted", false);
    // No layer is passed: the place comes from the two arguments and the depth from the calling
    // instance.
    DrawTilemapElement(nullptr, t, QBGetFloat(args, 1), QBGetFloat(args, 2), LfSelfDepth(self));
}

// ---- tile elements ---------------------------------------------------------------------------

namespace {
// The quoted wrong-count text of most tile element built-ins.
bool LfWrongCountQuoted(int argc, int want, const char* name) {
    // Works like LfWrongCount but puts the name in quotes, so the report reads "layer_tile_x"() -
    // wrong number of arguments. The tile property built-ins use it; creating a tile and reading
    // or setting its region use the plain form.
    if (argc == want) return false;
    char message[160];
    std::snprintf(message, sizeof message, "\"%s\"() - wrong number of arguments", name);
    Error_Show(message, false);
    return true;
}
}  // namespace

BUILTIN_DEFINITION(layer_tile_exists) {
    Builtin_SetReal(result, 0);
    CRoom* room = Layer_TargetRoom();
    // The two forms ask different questions. With a single id, any element of the room counts,
    // whatever its kind or layer.
    if (argc == 1) {
        Builtin_SetReal(result, Room_FindElement(room, QBGetInt32(args, 0)) != nullptr ? 1 : 0);
    } else if (argc == 2) {
        // With a layer given first, the element must be on that layer and must be a tile. The same
        // id can therefore give 1 in the short form and 0 in this one.
        CLayerElement* e = Layer_FindElementById(LfLayer(room, args, 0), QBGetInt32(args, 1));
        Builtin_SetReal(result, e != nullptr && e->type == kElementTile ? 1 : 0);
    } else {
        Error_Show("layer_tile_exists() - takes one or two parameters", false);
    }
}
BUILTIN_DEFINITION(layer_tile_create) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 8, "layer_tile_create")) return;
    CRoom* room = Layer_TargetRoom();
    CLayer* l = LfLayer(room, args, 0);
    if (l == nullptr) return dbg_csol->Output("layer_tile_create() - could not find specified layer in current room\n");
    auto* e = static_cast<CLayerTileElement*>(LayerElement_New(kElementTile));
    // Position and sprite come first, then the part of the sprite to show as left, top, width and
    // height. The values are stored as given, without comparing the region with the sprite's size.
    e->x = QBGetFloat(args, 1);
    e->y = QBGetFloat(args, 2);
    e->sprite = QBGetInt32(args, 3);
    e->left = QBGetInt32(args, 4);
    e->top = QBGetInt32(args, 5);
    e->width = QBGetInt32(args, 6);
    e->height = QBGetInt32(args, 7);
    // The id answered here is what the other tile element built-ins take as their first argument.
    Builtin_SetReal(result, Layer_AddElement(room, l, e, LfInCurrentRoom(room)));
}
BUILTIN_DEFINITION(layer_tile_region) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 5, "layer_tile_region")) return;
    // The four region values are replaced together; a script that wants to change a single one has
    // to read the others with layer_tile_get_region first.
    if (auto* s = LfElement<CLayerTileElement>(Layer_TargetRoom(), args, 0, kElementTile)) {
        s->left = QBGetInt32(args, 1);
        s->top = QBGetInt32(args, 2);
        s->width = QBGetInt32(args, 3);
        s->height = QBGetInt32(args, 4);
    }
}
BUILTIN_DEFINITION(layer_tile_get_region) {
    Builtin_SetReal(result, -1);
    if (LfWrongCount(argc, 1, "layer_tile_get_region")) return;
    // The array holds left, top, width and height in the order layer_tile_region takes them, so
    // entry 0 goes back in as argument 1. For an id that is no tile the answer is the number -1,
    // so a script should check before indexing.
    if (auto* s = LfElement<CLayerTileElement>(Layer_TargetRoom(), args, 0, kElementTile))
        LfArray(result, {double(s->left), double(s->top), double(s->width), double(s->height)}, "layer_tile_get_region");
}

// The tile form of the setter, with s as the tile. It has a body of its own instead of using
// ELEMENT_SET because of the quoted wrong-count text.
#define TILE_SET(fname, statement)                                                               \
    BUILTIN_DEFINITION(fname) {                                                                  \
        Builtin_SetReal(result, -1);                                                             \
        if (LfWrongCountQuoted(argc, 2, #fname)) return;                                         \
        if (auto* s = LfElement<CLayerTileElement>(Layer_TargetRoom(), args, 0, kElementTile)) statement; \
    }
// Answers -1 for a wrong count and notFound when the id is no tile, in the same two steps as
// ELEMENT_GET.
#define TILE_GET(fname, notFound, expression)                                                    \
    BUILTIN_DEFINITION(fname) {                                                                  \
        Builtin_SetReal(result, -1);                                                             \
        if (LfWrongCountQuoted(argc, 1, #fname)) return;                                         \
        Builtin_SetReal(result, notFound);                                                       \
        if (auto* s = LfElement<CLayerTileElement>(Layer_TargetRoom(), args, 0, kElementTile))   \
            Builtin_SetReal(result, expression);                                                 \
    }
// The blend is read as an unsigned number and answered through double, so it comes back unsigned.
// Visibility is true for any value other than 0, so 0.3 and -1 both show the tile. A missing tile
// answers 0 for visible, where a missing background answers 1.
TILE_SET(layer_tile_change, s->sprite = QBGetInt32(args, 1))
TILE_SET(layer_tile_xscale, s->xscale = QBGetFloat(args, 1))
TILE_SET(layer_tile_yscale, s->yscale = QBGetFloat(args, 1))
TILE_SET(layer_tile_blend, s->blend = Real_ArgumentUint32(QBGetReal(args, 1)))
TILE_SET(layer_tile_alpha, s->alpha = QBGetFloat(args, 1))
TILE_SET(layer_tile_x, s->x = QBGetFloat(args, 1))
TILE_SET(layer_tile_y, s->y = QBGetFloat(args, 1))
TILE_SET(layer_tile_visible, s->visible = QBGetReal(args, 1) != 0.0)
TILE_GET(layer_tile_get_sprite, -1, s->sprite)
TILE_GET(layer_tile_get_xscale, 1, s->xscale)
TILE_GET(layer_tile_get_yscale, 1, s->yscale)
TILE_GET(layer_tile_get_blend, 0, double(s->blend))
TILE_GET(layer_tile_get_alpha, 0, s->alpha)
TILE_GET(layer_tile_get_x, 0, s->x)
TILE_GET(layer_tile_get_y, 0, s->y)
TILE_GET(layer_tile_get_visible, 0, s->visible ? 1 : 0)

// Every one of these judges its own count (a wrong one is a non-fatal report
// and the entry answer, or is not tested at all), so each takes any count;
// layer_create alone takes none to two, none given being its own report.
void InitLayerFunctions() {
    // Pairs the name a script uses with the function and its usual argument count; a new built-in
    // can't be reached through this table until it has a row here. The count is descriptive where
    // CHECKS_ITS_COUNT is set: layer_tile_exists is listed with 2 and also takes 1. READS_ONLY
    // marks queries and must not be put on a built-in that changes layers, elements or globals.
    // Static storage keeps the rows alive after this function returns.
    static constexpr BuiltinRow kRows[] = {
        {"layer_get_id", F_layer_get_id, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_exists", F_layer_exists, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_get_all", F_layer_get_all, 0, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_get_name", F_layer_get_name, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        TakesArguments(0, 2, {"layer_create", F_layer_create, 2, 0}),
        {"layer_destroy", F_layer_destroy, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_depth", F_layer_depth, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_get_depth", F_layer_get_depth, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_set_visible", F_layer_set_visible, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_get_visible", F_layer_get_visible, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_x", F_layer_x, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_y", F_layer_y, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_get_x", F_layer_get_x, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_get_y", F_layer_get_y, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_hspeed", F_layer_hspeed, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_vspeed", F_layer_vspeed, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_get_hspeed", F_layer_get_hspeed, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_get_vspeed", F_layer_get_vspeed, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_script_begin", F_layer_script_begin, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_script_end", F_layer_script_end, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_shader", F_layer_shader, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_get_script_begin", F_layer_get_script_begin, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_get_script_end", F_layer_get_script_end, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_get_shader", F_layer_get_shader, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_set_target_room", F_layer_set_target_room, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_get_target_room", F_layer_get_target_room, 0, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_reset_target_room", F_layer_reset_target_room, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_force_draw_depth", F_layer_force_draw_depth, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_is_draw_depth_forced", F_layer_is_draw_depth_forced, 0, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_get_forced_depth", F_layer_get_forced_depth, 0, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_add_instance", F_layer_add_instance, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_remove_instance", F_layer_remove_instance, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_has_instance", F_layer_has_instance, 2, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_get_all_elements", F_layer_get_all_elements, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_get_element_layer", F_layer_get_element_layer, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_get_element_type", F_layer_get_element_type, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_element_move", F_layer_element_move, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_background_get_id", F_layer_background_get_id, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_background_exists", F_layer_background_exists, 2, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_background_create", F_layer_background_create, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_background_destroy", F_layer_background_destroy, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_background_visible", F_layer_background_visible, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_background_change", F_layer_background_change, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_background_htiled", F_layer_background_htiled, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_background_vtiled", F_layer_background_vtiled, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_background_xscale", F_layer_background_xscale, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_background_yscale", F_layer_background_yscale, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_background_blend", F_layer_background_blend, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_background_alpha", F_layer_background_alpha, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_background_index", F_layer_background_index, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_background_speed", F_layer_background_speed, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_background_get_visible", F_layer_background_get_visible, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_background_get_sprite", F_layer_background_get_sprite, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_background_get_htiled", F_layer_background_get_htiled, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_background_get_vtiled", F_layer_background_get_vtiled, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_background_get_xscale", F_layer_background_get_xscale, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_background_get_yscale", F_layer_background_get_yscale, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_background_get_blend", F_layer_background_get_blend, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_background_get_alpha", F_layer_background_get_alpha, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_background_get_index", F_layer_background_get_index, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_background_get_speed", F_layer_background_get_speed, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_sprite_get_id", F_layer_sprite_get_id, 2, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_sprite_exists", F_layer_sprite_exists, 2, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_sprite_create", F_layer_sprite_create, 4, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_sprite_destroy", F_layer_sprite_destroy, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_sprite_change", F_layer_sprite_change, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_sprite_index", F_layer_sprite_index, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_sprite_speed", F_layer_sprite_speed, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_sprite_xscale", F_layer_sprite_xscale, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_sprite_yscale", F_layer_sprite_yscale, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_sprite_angle", F_layer_sprite_angle, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_sprite_blend", F_layer_sprite_blend, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_sprite_alpha", F_layer_sprite_alpha, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_sprite_x", F_layer_sprite_x, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_sprite_y", F_layer_sprite_y, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_sprite_get_sprite", F_layer_sprite_get_sprite, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_sprite_get_index", F_layer_sprite_get_index, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_sprite_get_speed", F_layer_sprite_get_speed, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_sprite_get_xscale", F_layer_sprite_get_xscale, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_sprite_get_yscale", F_layer_sprite_get_yscale, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_sprite_get_angle", F_layer_sprite_get_angle, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_sprite_get_blend", F_layer_sprite_get_blend, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_sprite_get_alpha", F_layer_sprite_get_alpha, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_sprite_get_x", F_layer_sprite_get_x, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_sprite_get_y", F_layer_sprite_get_y, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tile_set_empty", F_tile_set_empty, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"tile_set_index", F_tile_set_index, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"tile_set_flip", F_tile_set_flip, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"tile_set_mirror", F_tile_set_mirror, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"tile_set_rotate", F_tile_set_rotate, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"tile_get_empty", F_tile_get_empty, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tile_get_index", F_tile_get_index, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tile_get_flip", F_tile_get_flip, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tile_get_mirror", F_tile_get_mirror, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tile_get_rotate", F_tile_get_rotate, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tilemap_set_global_mask", F_tilemap_set_global_mask, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"tilemap_get_global_mask", F_tilemap_get_global_mask, 0, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tilemap_set_mask", F_tilemap_set_mask, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"tilemap_get_mask", F_tilemap_get_mask, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"draw_tile", F_draw_tile, 5, 0, false, false, CHECKS_ITS_COUNT},
        {"tilemap_draw", F_tilemap_draw, 3, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_tilemap_get_id", F_layer_tilemap_get_id, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_tilemap_exists", F_layer_tilemap_exists, 2, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_tilemap_create", F_layer_tilemap_create, 6, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_tilemap_destroy", F_layer_tilemap_destroy, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"tilemap_tileset", F_tilemap_tileset, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"tilemap_x", F_tilemap_x, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"tilemap_y", F_tilemap_y, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"tilemap_set", F_tilemap_set, 4, 0, false, false, CHECKS_ITS_COUNT},
        {"tilemap_set_at_pixel", F_tilemap_set_at_pixel, 4, 0, false, false, CHECKS_ITS_COUNT},
        {"tilemap_get_tileset", F_tilemap_get_tileset, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tilemap_get_tile_width", F_tilemap_get_tile_width, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tilemap_get_tile_height", F_tilemap_get_tile_height, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tilemap_get_width", F_tilemap_get_width, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tilemap_get_height", F_tilemap_get_height, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tilemap_get_x", F_tilemap_get_x, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tilemap_get_y", F_tilemap_get_y, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tilemap_get", F_tilemap_get, 3, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tilemap_get_at_pixel", F_tilemap_get_at_pixel, 3, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tilemap_get_cell_x_at_pixel", F_tilemap_get_cell_x_at_pixel, 3, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tilemap_get_cell_y_at_pixel", F_tilemap_get_cell_y_at_pixel, 3, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"tilemap_clear", F_tilemap_clear, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"tilemap_get_frame", F_tilemap_get_frame, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_tile_exists", F_layer_tile_exists, 2, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_tile_create", F_layer_tile_create, 8, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_tile_destroy", F_layer_tile_destroy, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_tile_change", F_layer_tile_change, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_tile_xscale", F_layer_tile_xscale, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_tile_yscale", F_layer_tile_yscale, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_tile_blend", F_layer_tile_blend, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_tile_alpha", F_layer_tile_alpha, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_tile_x", F_layer_tile_x, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_tile_y", F_layer_tile_y, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_tile_region", F_layer_tile_region, 5, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_tile_visible", F_layer_tile_visible, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"layer_tile_get_sprite", F_layer_tile_get_sprite, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_tile_get_xscale", F_layer_tile_get_xscale, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_tile_get_yscale", F_layer_tile_get_yscale, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_tile_get_blend", F_layer_tile_get_blend, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_tile_get_alpha", F_layer_tile_get_alpha, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_tile_get_x", F_layer_tile_get_x, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_tile_get_y", F_layer_tile_get_y, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_tile_get_region", F_layer_tile_get_region, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"layer_tile_get_visible", F_layer_tile_get_visible, 1, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
    };
    // Hands over the whole table in one call, in the order written above.
    Function_AddTable(kRows);
}
