/*
 * Keeps the layers of a room: a list of layers in ascending depth, each with a list of elements,
 * plus hash maps that find both by id. Room_BuildLayers decodes game data into a room,
 * Room_CopyLayers gives another room its own records, and Room_StartLayers ties instance elements
 * to live instances and then puts the remaining instances on layers by depth. An instance and its
 * element point at each other, so code that parts them has to clear both sides. Records are
 * unlinked at once, but their memory goes through retired lists, so a LayerWalk may go on holding
 * pointers during deletions. Layers made for a depth are marked managed, and the instance removal
 * functions destroy them once empty.
 */
#include "world/Room_Layers.h"

#include <cstring>
#include <strings.h>
#include <vector>

#include "asset/Background_Class.h"
#include "asset/Background_Main.h"
#include "asset/Sprite_Class.h"
#include "asset/Sprite_Main.h"
#include "core/Game_Header.h"
#include "core/MemoryManager.h"
#include "core/Retired_List.h"
#include "world/Instance_Class.h"
#include "world/Instance_Sets.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "world/RunState.h"
#include "world/Script_Instances.h"
#include "world/Particle_Main.h"

// Index of the room that layer calls work on; -1 stands for the running room (see
// Layer_TargetRoom).
int32_t g_LayerTargetRoom = -1;
bool g_ForceDrawDepth = false;
int32_t g_ForcedDrawDepth = 0;
// All bits but the top one; Layers_Init restores this value each time a room's layers are built.
uint32_t g_TilemapGlobalMask = 0x7FFFFFFFu;
// Loaded and newly added elements draw their ids from this one counter; copies made by
// Room_CopyLayers keep the id of their source.
int32_t g_NextElementID = 0;
// Highest layer id met in the game data; Layer_Create numbers above it so that new layers don't
// collide with loaded ones.
int32_t g_MaxRoomLayerID = 0;
int32_t g_LastLayerID = 0;

namespace {

// The one is added because a hash of 0 marks an empty slot: id 0 hashes to 1. Id -1 would hash to
// 0, so it can't be held in the map. Ids that differ only in the top bit share a hash, which is
// why look-ups compare the key as well.
uint32_t IdHash(int32_t id) { return uint32_t(id + 1) & 0x7FFFFFFFu; }

// Names compare ignoring ASCII case; a missing name matches nothing.
bool LyNameIs(const char* a, const char* b) { return a != nullptr && b != nullptr && strcasecmp(a, b) == 0; }

// The caller owns the copy and must give it back through MemoryManager::Free, as LyDeleteLayer
// does for a layer with ownsName set. The text must not be null.
char* LyCopyText(const char* text) {
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(MEMORY_ALLOC(n + 1));
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Takes the layer out of the list only. Its layerMap entry stays, which suits a move to another
// place; a caller that drops the layer for good removes the entry itself.
void LyUnlinkLayer(SRoomLayers* r, CLayer* layer) {
    (layer->prev != nullptr ? layer->prev->next : r->first) = layer->next;
    (layer->next != nullptr ? layer->next->prev : r->last) = layer->prev;
    layer->next = layer->prev = nullptr;
    --r->count;
}

// Links `layer` after `after` (at the front when after is null).
void LyLinkAfter(SRoomLayers* r, CLayer* layer, CLayer* after) {
    // Both neighbours are read before either is rewritten: once after->next points at the layer,
    // the old successor could no longer be reached.
    layer->prev = after;
    layer->next = after != nullptr ? after->next : r->first;
    (layer->next != nullptr ? layer->next->prev : r->last) = layer;
    (after != nullptr ? after->next : r->first) = layer;
    ++r->count;
}

// The element keeps its layer pointer and its id stays in the element map, so deletion also needs
// LyForgetElement before it and LyFreeElement after it.
void LyUnlinkElement(CLayer* layer, CLayerElement* e) {
    (e->prev != nullptr ? e->prev->next : layer->first) = e->next;
    (e->next != nullptr ? e->next->prev : layer->last) = e->prev;
    e->next = e->prev = nullptr;
    --layer->count;
}

void LyDeleteLayer(CLayer* layer) {
    // A name without ownsName points into the loaded data or is shared with another record, so it
    // isn't freed here.
    if (layer->ownsName) MemoryManager::Free(const_cast<char*>(layer->name));
    delete layer;
}

// The kind's own data, then the record.
void LyDeleteElement(CLayerElement* e) {
    switch (e->type) {
        case kElementBackground: delete static_cast<CLayerBackgroundElement*>(e)->data; break;
        case kElementLegacyTiles: delete[] static_cast<CLayerLegacyTilesElement*>(e)->tiles; break;
        case kElementTilemap: {
            auto* t = static_cast<CLayerTilemapElement*>(e);
            // Tiles that aren't owned lie inside the loaded game data; only an array made by a
            // copy is freed.
            if (t->ownsTiles) delete[] t->tiles;
            break;
        }
        default: break;
    }
    delete e;
}

// Records unlinked while a walk holds the layers (LayerWalk): freed when the
// last walk ends, never under one.
RetireHolders g_LayerWalks;
RetiredList<CLayer> g_RetiredLayers(LyDeleteLayer);
RetiredList<CLayerElement> g_RetiredElements(LyDeleteElement);

// A layer already unlinked from its room and emptied: gone for every look-up
// at once, its memory kept while a walk may still hold it.
void LyFreeLayer(CLayer* layer) {
    layer->retired = true;
    g_RetiredLayers.Retire(layer, g_LayerWalks.Held());
}

// Must run before the element is freed: a stale map entry or lastElement would let
// Room_FindElement hand out freed memory.
void LyForgetElement(SRoomLayers* r, CLayerElement* e) {
    if (e->id != -1) r->elementMap.Remove(e->id);
    if (r->lastElement == e) r->lastElement = nullptr;
}

// An element already unlinked: its instance leaves the layer now, and the
// element names no layer any more (what a walk tests); its memory is kept
// while a walk may still hold it.
void LyFreeElement(CLayerElement* e) {
    if (e->type == kElementInstance) {
        auto* i = static_cast<CLayerInstanceElement*>(e);
        // Skipped when the caller has already cleared the pointer, as LyDropInstanceElement does
        // to leave the instance's layer fields alone.
        if (i->instance != nullptr) {
            i->instance->onLayer = false;
            i->instance->layer = -1;
            // The instance may already be held by a newer element; that link must survive.
            if (i->instance->layerElement == i) i->instance->layerElement = nullptr;
            i->instance = nullptr;
        }
    }
    e->layer = nullptr;
    g_RetiredElements.Retire(e, g_LayerWalks.Held());
}

// The element holding the instance, when it is on that layer.
CLayerInstanceElement* LyInstanceElementOf(const CLayer* layer, const CInstance* instance) {
    // Goes through the instance's back pointer instead of walking the layer. The layer and both
    // directions of the link must agree, otherwise the answer is null.
    CLayerInstanceElement* e = instance->layerElement;
    return e != nullptr && e->layer == layer && e->instance == instance ? e : nullptr;
}

// The element now holds the instance (each names the other).
void LyHold(CLayerInstanceElement* e, CInstance* instance) {
    // An element that held this instance before isn't told; callers drop it first or know that
    // there is none.
    e->instance = instance;
    instance->layerElement = e;
}

// Unlinks and frees an instance element without touching its instance's layer.
void LyDropInstanceElement(SRoomLayers* r, CLayer* layer, CLayerInstanceElement* e) {
    LyForgetElement(r, e);
    LyUnlinkElement(layer, e);
    // The link is cut on both sides before LyFreeElement runs. Were it still there, LyFreeElement
    // would also reset the instance's onLayer and layer, which the callers set themselves.
    if (e->instance != nullptr && e->instance->layerElement == e) e->instance->layerElement = nullptr;
    e->instance = nullptr;
    LyFreeElement(e);
}

}  // namespace

// ---- id map ---------------------------------------------------------------------

void IdMap::Init(int32_t newSize) {
    // Drops whatever the map held. The size must be a power of two, because the mask made from it
    // picks the slot: size 8 gives mask 7 and a threshold of 6 (6.4 cut down).
    delete[] entries;
    size = newSize;
    entries = new Entry[size_t(size)];
    mask = size - 1;
    threshold = int32_t(float(size) * 0.8f);
    count = 0;
}

// Answers the slot of the key or -1. Entries are kept so that, along a probe, none sits nearer its
// home slot than a key passing over it (Robin Hood hashing), which lets a miss end early.
int32_t IdMap::Slot(int32_t key) const {
    const uint32_t h = IdHash(key);
    int32_t s = int32_t(h & uint32_t(mask));
    // The loop has no bound of its own; it relies on Insert growing the table before it fills, so
    // that an empty slot remains.
    for (uint32_t d = 0;; ++d) {
        // If the entry here is closer to its home than the key would be, Insert would have put the
        // key in its place, so the key is absent.
        if (entries[s].hash == 0 || Displacement(s) < d) return -1;
        if (entries[s].hash == h && entries[s].key == key) return s;
        s = (s + 1) & mask;
    }
}

// Null means that the key is missing; a null stored as a value would look the same.
void* IdMap::Find(int32_t key) const {
    const int32_t s = Slot(key);
    return s < 0 ? nullptr : entries[s].value;
}

// Adds the key or replaces the value of an existing one. The map holds plain pointers and doesn't
// own what they point at.
void IdMap::Insert(int32_t key, void* value) {
    // Tested before adding, so a table of 8 (threshold 6) still accepts a seventh entry and grows
    // to 16 on the next call. That keeps at least one slot empty, which ends the probes.
    if (count > threshold) Grow();
    ++count;
    Entry carried{key, value, IdHash(key)};
    int32_t s = int32_t(carried.hash & uint32_t(mask));
    for (uint32_t d = 0;; ++d) {
        Entry& e = entries[s];
        if (e.hash == 0) {
            e = carried;
            return;
        }
        const uint32_t displaced = Displacement(s);
        if (displaced < d) {
            // The entry that has travelled further takes the slot and the other is carried on.
            // Carrying at distance 2 onto an entry at distance 0 swaps them; the evicted entry
            // then tries the next slot at distance 1.
            std::swap(carried, e);
            d = displaced;
        } else if (displaced == d && e.hash == carried.hash && e.key == carried.key) {
            // An equal key has the same home slot, so it is met at the same distance, and before
            // anything nearer its home. An overwrite therefore happens with the caller's own entry
            // in hand, not with an evicted one.
            e.value = carried.value;
            --count;  // an overwrite adds nothing
            return;
        }
        s = (s + 1) & mask;
    }
}

// Closes the gap by moving the following entries one slot back, so no deleted marks are needed.
// With slots 3, 4 and 5 at distances 0, 1 and 1, removing slot 3 moves 4 to 3 and 5 to 4, both now
// at distance 0, and clears 5.
void IdMap::Remove(int32_t key) {
    int32_t s = Slot(key);
    if (s < 0) return;
    for (;;) {
        const int32_t n = (s + 1) & mask;
        // An entry in its home slot must not move back: a probe for it starts at that slot and
        // would miss it.
        if (entries[n].hash == 0 || Displacement(n) == 0) break;
        entries[s] = entries[n];
        s = n;
    }
    entries[s] = Entry{};
    --count;
}

void IdMap::Grow() {
    Entry* old = entries;
    const int32_t oldSize = size;
    // Init deletes the current array, so the pointer is cleared first to keep the old entries for
    // re-insertion.
    entries = nullptr;
    Init(oldSize * 2);
    // Each entry is inserted anew because the wider mask changes home slots; Init has set the
    // count to 0 and Insert counts it up again.
    for (int32_t i = 0; i < oldSize; ++i)
        if (old[i].hash != 0) Insert(old[i].key, old[i].value);
    delete[] old;
}

// ---- walks ------------------------------------------------------------------------

LayerWalk::LayerWalk() { g_LayerWalks.Hold(); }

LayerWalk::~LayerWalk() {
    // Walks may nest; Release answers true only for the last one, and until then the kept records
    // stay.
    if (!g_LayerWalks.Release()) return;
    // Nothing holds them now. Elements first: a retired layer was emptied
    // before it was retired, and no element names it.
    g_RetiredElements.FreeKept();
    g_RetiredLayers.FreeKept();
}

int32_t Layers_RetiredCount() { return int32_t(g_RetiredElements.Count() + g_RetiredLayers.Count()); }

// ---- set-up and look-ups -----------------------------------------------------------

void Layers_Init() { g_TilemapGlobalMask = 0x7FFFFFFFu; }

// Makes the layer record on first use, so the answer is null only for a null room. Plain look-ups
// test room->layers instead, so that asking doesn't create a record.
SRoomLayers* RoomLayers_Of(CRoom* room) {
    if (room == nullptr) return nullptr;
    if (room->layers == nullptr) room->layers = new SRoomLayers;
    return room->layers;
}

// A target index for which Room_Data finds no room falls back to the running room.
CRoom* Layer_TargetRoom() {
    if (g_LayerTargetRoom != -1)
        if (CRoom* target = Room_Data(g_LayerTargetRoom)) return target;
    return g_RunRoom;
}

CLayer* Layer_FindById(CRoom* room, int32_t id) {
    if (room == nullptr || room->layers == nullptr) return nullptr;
    return static_cast<CLayer*>(room->layers->layerMap.Find(id));
}

// Walks in list order, so of several layers with the same name the one with the lowest depth is
// found.
CLayer* Layer_FindByName(CRoom* room, const char* name) {
    if (room == nullptr || room->layers == nullptr || name == nullptr) return nullptr;
    for (CLayer* l = room->layers->first; l != nullptr; l = l->next)
        if (LyNameIs(l->name, name)) return l;
    return nullptr;
}

// With managedOnly, layers from the data or made by name are passed over even when their depth
// fits.
CLayer* Layer_FindByDepth(CRoom* room, int32_t depth, bool managedOnly) {
    if (room == nullptr || room->layers == nullptr) return nullptr;
    for (CLayer* l = room->layers->first; l != nullptr; l = l->next)
        if (l->depth == depth && (!managedOnly || l->managed)) return l;
    return nullptr;
}

// Compares the ids stored in the elements, not instance pointers, so it also finds elements that
// aren't bound to a live instance, as in a template.
int32_t Layer_FindByInstance(CRoom* room, int32_t instanceID) {
    if (room == nullptr || room->layers == nullptr) return -1;
    for (CLayer* l = room->layers->first; l != nullptr; l = l->next)
        for (CLayerElement* e = l->first; e != nullptr; e = e->next)
            if (e->type == kElementInstance && static_cast<CLayerInstanceElement*>(e)->instanceID == instanceID)
                return l->id;
    return -1;
}

CLayerElement* Layer_FindElementByName(CLayer* layer, const char* name) {
    if (layer == nullptr) return nullptr;
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next)
        if (LyNameIs(e->name, name)) return e;
    return nullptr;
}

// A linear search limited to one layer; Room_FindElement uses the room's map instead.
CLayerElement* Layer_FindElementById(CLayer* layer, int32_t id) {
    if (layer == nullptr) return nullptr;
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next)
        if (e->id == id) return e;
    return nullptr;
}

// Tries the element found last before the map, which makes repeated calls for one element cheap.
// outLayer is written only when the element is found, so callers should set it beforehand.
CLayerElement* Room_FindElement(CRoom* room, int32_t id, CLayer** outLayer) {
    if (room == nullptr || room->layers == nullptr) return nullptr;
    SRoomLayers* r = room->layers;
    CLayerElement* e = r->lastElement;
    if (e == nullptr || e->id != id) {
        e = static_cast<CLayerElement*>(r->elementMap.Find(id));
        if (e != nullptr) r->lastElement = e;
    }
    if (e != nullptr && outLayer != nullptr) *outLayer = e->layer;
    return e;
}

// ---- layers -----------------------------------------------------------------------

CLayer* Layer_Create(CRoom* room, int32_t depth) {
    if (room == nullptr) return nullptr;
    auto* layer = new CLayer;
    // One above the larger of the two counters: with 5 given out last and 12 the highest in the
    // data, the new layer gets 13 and the next one 14.
    layer->id = g_LastLayerID = (g_LastLayerID > g_MaxRoomLayerID ? g_LastLayerID : g_MaxRoomLayerID) + 1;
    layer->depth = depth;
    layer->managed = true;
    Layer_InsertSorted(room, layer);
    return layer;
}

CLayer* Layer_CreateNamed(CRoom* room, int32_t depth, const char* name) {
    CLayer* layer = Layer_Create(room, depth);
    if (layer == nullptr) return nullptr;
    // A layer made by name isn't managed: it stays when its last element goes and isn't picked for
    // instances placed by depth.
    layer->managed = false;
    if (name != nullptr) {
        layer->name = LyCopyText(name);
        layer->ownsName = true;
    }
    return layer;
}

// Keeps the list in ascending depth and enters the layer in the id map. The layer must not be
// linked yet; it may already hold elements.
void Layer_InsertSorted(CRoom* room, CLayer* layer) {
    if (room == nullptr || layer == nullptr) return;
    SRoomLayers* r = RoomLayers_Of(room);
    CLayer* before = r->first;
    while (before != nullptr && before->depth <= layer->depth) before = before->next;
    // Equal depths are passed, so the new layer goes behind them: 100 put into 0, 100, 200 lands
    // between 100 and 200. With nothing deeper it goes to the back, and with a null prev to the
    // front.
    LyLinkAfter(r, layer, before != nullptr ? before->prev : r->last);
    r->layerMap.Insert(layer->id, layer);
}

// Moves the layer to its new place in the order. The layer pointer may be dead afterwards when
// mayMerge is set, since a merge retires the layer.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool mayMerge) {
    if (room == nullptr || layer == nullptr || layer->depth == depth) return;
    SRoomLayers* r = RoomLayers_Of(room);
    const int32_t old = layer->depth;
    layer->depth = depth;
    if (depth < old) {
        // Moving down goes in front of layers with the same depth: in 0, 100, 200, giving the last
        // one depth 100 puts it between 0 and the old 100.
        CLayer* at = layer->prev;
        while (at != nullptr && at->depth >= depth) at = at->prev;
        // No layer was passed, so the order already holds.
        if (at == layer->prev) return;
        LyUnlinkLayer(r, layer);
        LyLinkAfter(r, layer, at);
        return;
    }
    // Moving up passes layers of equal depth and stops at the first deeper one. On the way, a
    // managed layer of exactly the new depth can absorb this one.
    for (CLayer* at = layer->next; at != nullptr; at = at->next) {
        if (at->depth > depth) {
            if (at == layer->next) return;
            LyUnlinkLayer(r, layer);
            LyLinkAfter(r, layer, at->prev);
            return;
        }
        if (at->depth == depth && mayMerge && at->managed && layer->managed) {
            // The elements change owner in place. The element map points at the elements
            // themselves and stays valid, but each bound instance must be given the surviving
            // layer's id.
            for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
                e->layer = at;
                if (e->type == kElementInstance)
                    if (CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance) i->layer = at->id;
            }
            if (layer->first != nullptr) {
                // Joins the whole chain to the end of the other layer, so both keep their inner
                // order.
                layer->first->prev = at->last;
                (at->last != nullptr ? at->last->next : at->first) = layer->first;
                at->last = layer->last;
                at->count += layer->count;
            }
            // The layer must be empty before it is retired; its former elements now belong to the
            // other layer.
            layer->first = layer->last = nullptr;
            layer->count = 0;
            LyUnlinkLayer(r, layer);
            r->layerMap.Remove(layer->id);
            LyFreeLayer(layer);
            return;
        }
    }
    LyUnlinkLayer(r, layer);
    // Nothing deeper was found, so it goes to the back. r->last is read after the unlinking, since
    // before that it could be this very layer.
    LyLinkAfter(r, layer, r->last);
}

// Deletes the elements first, which takes bound instances off the layer without deleting them. An
// unknown id does nothing.
void Layer_Destroy(CRoom* room, int32_t id) {
    CLayer* layer = Layer_FindById(room, id);
    if (layer == nullptr) return;
    while (layer->first != nullptr) Layer_DeleteElement(room, layer, layer->first);
    SRoomLayers* r = room->layers;
    LyUnlinkLayer(r, layer);
    r->layerMap.Remove(layer->id);
    LyFreeLayer(layer);
}

// ---- elements -----------------------------------------------------------------------

CLayerElement* LayerElement_New(int32_t kind) {
    CLayerElement* e = nullptr;
    switch (kind) {
        case kElementBackground: e = new CLayerBackgroundElement; break;
        case kElementInstance: e = new CLayerInstanceElement; break;
        case kElementLegacyTiles: e = new CLayerLegacyTilesElement; break;
        case kElementSprite: e = new CLayerSpriteElement; break;
        case kElementTilemap: e = new CLayerTilemapElement; break;
        case kElementParticle: e = new CLayerParticleElement; break;
        case kElementTile: e = new CLayerTileElement; break;
        default: return nullptr;
    }
    e->type = kind;
    return e;
}

// Puts the element at the end of the layer; it must not be linked anywhere. The layer itself need
// not be in the room's list yet, which the loader relies on.
void Layer_AppendElement(CRoom* room, CLayer* layer, CLayerElement* element) {
    if (room == nullptr || layer == nullptr || element == nullptr) return;
    element->prev = layer->last;
    element->next = nullptr;
    (layer->last != nullptr ? layer->last->next : layer->first) = element;
    layer->last = element;
    ++layer->count;
    element->layer = layer;
    // An element with id -1 stays out of the map and can't be found by id. Entering the same id
    // again just overwrites its entry.
    if (element->id != -1) RoomLayers_Of(room)->elementMap.Insert(element->id, element);
}

int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool bindNow) {
    if (room == nullptr || layer == nullptr || element == nullptr) return -1;
    // The id is set before appending, because appending enters the element in the map under it.
    element->id = g_NextElementID++;
    Layer_AppendElement(room, layer, element);
    if (bindNow) LayerElement_Bind(room, layer, element);
    return element->id;
}

// With managedOnly a missing layer is made; without it the answer is -1, and the element is still
// the caller's to free.
int32_t Room_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool bindNow, bool managedOnly) {
    if (room == nullptr || element == nullptr) return -1;
    CLayer* layer = Layer_FindByDepth(room, depth, managedOnly);
    if (layer == nullptr) {
        if (!managedOnly) return -1;
        layer = Layer_Create(room, depth);
    }
    return Layer_AddElement(room, layer, element, bindNow);
}

// Moves the element to the end of another layer of the same room. Its id is unchanged, so the
// element map needs no update.
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* layer) {
    if (room == nullptr || element == nullptr || layer == nullptr || element->layer == layer) return;
    if (element->layer != nullptr) LyUnlinkElement(element->layer, element);
    // The instance names its layer by id and must follow, or later look-ups through it would go to
    // the old layer.
    if (element->type == kElementInstance)
        if (CInstance* i = static_cast<CLayerInstanceElement*>(element)->instance) {
            i->layer = layer->id;
            i->onLayer = true;
        }
    element->prev = layer->last;
    element->next = nullptr;
    (layer->last != nullptr ? layer->last->next : layer->first) = element;
    layer->last = element;
    ++layer->count;
    element->layer = layer;
}

// The given layer must be the one holding the element. Unbinding comes before LyFreeElement
// because it compares the instance's layer with the element's layer, which LyFreeElement clears.
void Layer_DeleteElement(CRoom* room, CLayer* layer, CLayerElement* element) {
    if (room == nullptr || layer == nullptr || element == nullptr) return;
    LyForgetElement(RoomLayers_Of(room), element);
    LayerElement_Unbind(element);
    LyUnlinkElement(layer, element);
    LyFreeElement(element);
}

void Room_DeleteElement(CRoom* room, int32_t id, bool dropEmptyManaged) {
    CLayer* layer = nullptr;
    CLayerElement* e = Room_FindElement(room, id, &layer);
    if (e == nullptr || layer == nullptr) return;
    Layer_DeleteElement(room, layer, e);
    // Only the element has gone so far, so the layer can still be read. A managed layer that held
    // just this element goes too when asked.
    if (dropEmptyManaged && layer->managed && layer->count == 0) Layer_Destroy(room, layer->id);
}

namespace {

void LyBindInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element) {
    CInstance* instance = Instance_Lookup(element->instanceID);
    // With no live instance of that id the element stays unbound, and a later bind can try again.
    if (instance == nullptr) return;
    // An instance has one element at a time: the one on its earlier layer is dropped before this
    // one takes over.
    if (instance->onLayer && instance->layer != -1) {
        if (CLayer* old = Layer_FindById(room, instance->layer))
            if (CLayerInstanceElement* e = LyInstanceElementOf(old, instance)) LyDropInstanceElement(room->layers, old, e);
    }
    LyHold(element, instance);
    instance->layer = layer->id;
    instance->onLayer = true;
    element->bound = true;
}

// Only the element that holds its instance lets it go. An element unbound already (its room ended, or it
// was unbound and is now deleted) names by its id an instance that another element may hold now: the
// instance of that id in the next room, or the same instance back on another layer. Taking that
// instance off its layer here would leave the other element naming it once it is freed.
void LyUnbindInstanceElement(CLayerInstanceElement* element) {
    CInstance* instance = element->instance;
    // The instance is marked as off its layers only if it still names this element's layer; if it
    // has moved on, its fields belong to the new place.
    if (instance != nullptr && instance->onLayer && element->layer != nullptr && instance->layer == element->layer->id) {
        instance->onLayer = false;
        instance->layer = -1;
    }
    if (instance != nullptr && instance->layerElement == element) instance->layerElement = nullptr;
    element->instance = nullptr;
}

}  // namespace

void LayerElement_Bind(CRoom* room, CLayer* layer, CLayerElement* element) {
    // The bound flag makes a second bind do nothing.
    if (room == nullptr || layer == nullptr || element == nullptr || element->bound) return;
    if (element->type < 1 || element->type > 7) return;
    if (element->type == kElementInstance)
        LyBindInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(element));
    else
        element->bound = true;
}

void LayerElement_Unbind(CLayerElement* element) {
    if (element == nullptr) return;
    if (element->type == kElementInstance) LyUnbindInstanceElement(static_cast<CLayerInstanceElement*>(element));
    // Cleared for all kinds, so that the element can be bound again.
    element->bound = false;
}

// ---- room life --------------------------------------------------------------------

namespace {

// Reads of the room data, each bounded by the container.
struct LyReader {
    const uint8_t* base;
    uint64_t size;
    uint64_t* budget;  // bytes of records the room load may still copy
    // Subtracts rather than adds, so a huge offset can't wrap round: with size 12, at 10 and n 4,
    // the 2 bytes left are fewer than 4 and the answer is false.
    bool Has(uint64_t at, uint64_t n) const { return at <= size && size - at >= n; }
    // Copies the bytes, as an offset may be unaligned for a direct read. The caller must have
    // checked the range with Has.
    uint32_t U32(uint64_t at) const {
        uint32_t v;
        std::memcpy(&v, base + at, 4);
        return v;
    }
    int32_t I32(uint64_t at) const { return int32_t(U32(at)); }
    float F32(uint64_t at) const {
        float v;
        std::memcpy(&v, base + at, 4);
        return v;
    }
    // A string offset: the text, when its record and NUL lie inside.
    const char* Text(uint32_t at) const {
        // The length word lies in the 4 bytes before the text. The answer points into the data, so
        // the data must outlive the records that use the name.
        if (at < 4 || !Has(at - 4, 4)) return nullptr;
        const uint32_t n = U32(at - 4);
        // The length is widened to 64 bits before the 1 for the NUL is added, so the largest
        // 32-bit length doesn't wrap to 0.
        if (!Has(at, uint64_t(n) + 1) || base[at + n] != 0) return nullptr;
        return reinterpret_cast<const char*>(base + at);
    }
    // A list {count, offsets}: false when it or a record of `record` bytes lies outside, or when its
    // records are more than the bytes the room load may still copy.
    bool List(uint32_t at, uint64_t record, uint32_t* count) const {
        if (!Has(at, 4)) return false;
        *count = U32(at);
        if (!Has(uint64_t(at) + 4, uint64_t(*count) * 4)) return false;
        // Several offsets may name the same record, so the size of the data alone doesn't limit
        // what a list produces. Each entry is charged: 1000 records of 48 bytes take 48000 from
        // the budget, which the caller shares between lists.
        if (uint64_t(*count) * record > *budget) return false;
        *budget -= uint64_t(*count) * record;
        for (uint32_t i = 0; i < *count; ++i)
            if (!Has(U32(at + 4 + 4 * i), record)) return false;
        return true;
    }
};

// The top byte is the alpha and the low three are the blend: 0x80FFFFFF gives blend 0xFFFFFF and
// alpha 128/255, about 0.5.
void LyFromColour(uint32_t colour, uint32_t* blend, float* alpha) {
    *blend = colour & 0xFFFFFFu;
    *alpha = float(colour >> 24) / 255.0f;
}

// One layer record into `room`; false when a part lies outside the data.
bool LyBuildLayer(CRoom* room, const LyReader& r, uint32_t at) {
    // 36 bytes are the part that all layer types share; what follows depends on the type word at
    // offset 8.
    if (!r.Has(at, 36)) return false;
    const int32_t type = r.I32(at + 8);
    uint32_t tileList = 0, spriteList = 0, tileCount = 0, spriteCount = 0;
    // Every part is checked before anything is made.
    switch (type) {
        case 1:
            if (!r.Has(at, 72)) return false;
            break;
        case 2:
            // The number of instance ids is at 36 and the ids follow from 40; the product is taken
            // in 64 bits so that a large count can't wrap.
            if (!r.Has(at, 40) || !r.Has(uint64_t(at) + 40, uint64_t(r.U32(at + 36)) * 4)) return false;
            break;
        case 3:
            if (!r.Has(at, 44)) return false;
            tileList = r.U32(at + 36);
            spriteList = r.U32(at + 40);
            // A list offset of 0 means no list and leaves its count at 0, so the loops below do
            // nothing for it.
            if ((tileList != 0 && !r.List(tileList, 48, &tileCount)) ||
                (spriteList != 0 && !r.List(spriteList, 40, &spriteCount)))
                return false;
            break;
        case 4: {
            if (!r.Has(at, 48)) return false;
            const int32_t w = r.I32(at + 40), h = r.I32(at + 44);
            // Negative sizes are refused first. Both factors are then below 2^31, so width times
            // height times 4 still fits in 64 bits.
            if (w < 0 || h < 0 || !r.Has(uint64_t(at) + 48, uint64_t(uint32_t(w)) * uint64_t(uint32_t(h)) * 4))
                return false;
            break;
        }
        // Other types get a layer with the shared fields and no elements.
        default: break;
    }
    auto* layer = new CLayer;
    const uint32_t nameAt = r.U32(at);
    // The name stays in the loaded data, so ownsName isn't set. A damaged string gives a layer
    // without a name.
    layer->name = nameAt != 0 ? r.Text(nameAt) : nullptr;
    layer->id = r.I32(at + 4);
    layer->depth = r.I32(at + 12);
    layer->x = r.F32(at + 16);
    layer->y = r.F32(at + 20);
    layer->hspeed = r.F32(at + 24);
    layer->vspeed = r.F32(at + 28);
    layer->visible = r.I32(at + 32) != 0;
    if (type == 1) {
        auto* e = static_cast<CLayerBackgroundElement*>(LayerElement_New(kElementBackground));
        auto* b = e->data = new SLayerBackground;
        b->visible = r.I32(at + 36) != 0;
        b->foreground = r.I32(at + 40) != 0;
        b->sprite = r.I32(at + 44);
        b->htiled = r.I32(at + 48) != 0;
        b->vtiled = r.I32(at + 52) != 0;
        LyFromColour(r.U32(at + 60), &b->blend, &b->alpha);
        b->frame = r.F32(at + 64);
        b->speed = r.F32(at + 68);
        // Shares the layer's pointer; Room_CopyLayers recognises this by comparing pointers and
        // gives the copy its own layer's name.
        e->name = layer->name;
        // A non-zero word stretches the sprite over the room: a 320 wide sprite in a 640 wide room
        // gets xscale 2. The room's width and height must therefore be set before its layers are
        // built.
        if (r.I32(at + 56) != 0)
            if (CSprite* sprite = Sprite_Data(b->sprite)) {
                if (sprite->width > 0) b->xscale = float(room->width) / float(sprite->width);
                if (sprite->height > 0) b->yscale = float(room->height) / float(sprite->height);
            }
        // Loaded elements aren't bound; Room_StartLayers does that once the room runs.
        Layer_AddElement(room, layer, e, false);
    } else if (type == 2) {
        const uint32_t n = r.U32(at + 36);
        for (uint32_t i = 0; i < n; ++i) {
            auto* e = static_cast<CLayerInstanceElement*>(LayerElement_New(kElementInstance));
            // Only the instance's id is known here; the live instance is looked up when the
            // element is bound.
            e->instanceID = r.I32(at + 40 + 4 * i);
            e->id = g_NextElementID++;
            Layer_AppendElement(room, layer, e);
        }
    } else if (type == 3) {
        for (uint32_t i = 0; i < tileCount; ++i) {
            // The list starts with its count, so the offset of entry i is at 4 + 4 * i. List has
            // already checked that the whole record lies inside.
            const uint32_t t = r.U32(tileList + 4 + 4 * i);
            auto* e = static_cast<CLayerTileElement*>(LayerElement_New(kElementTile));
            e->x = float(r.I32(t));
            e->y = float(r.I32(t + 4));
            e->sprite = r.I32(t + 8);
            e->left = r.I32(t + 12);
            e->top = r.I32(t + 16);
            e->width = r.I32(t + 20);
            e->height = r.I32(t + 24);
            e->xscale = r.F32(t + 36);
            e->yscale = r.F32(t + 40);
            LyFromColour(r.U32(t + 44), &e->blend, &e->alpha);
            Layer_AddElement(room, layer, e, false);
        }
        for (uint32_t i = 0; i < spriteCount; ++i) {
            const uint32_t s = r.U32(spriteList + 4 + 4 * i);
            auto* e = static_cast<CLayerSpriteElement*>(LayerElement_New(kElementSprite));
            const uint32_t name = r.U32(s);
            e->name = name != 0 ? r.Text(name) : nullptr;
            e->sprite = r.I32(s + 4);
            e->x = float(r.I32(s + 8));
            e->y = float(r.I32(s + 12));
            e->xscale = r.F32(s + 16);
            e->yscale = r.F32(s + 20);
            LyFromColour(r.U32(s + 24), &e->blend, &e->alpha);
            e->speed = r.F32(s + 28);
            e->frame = r.F32(s + 32);
            e->angle = r.F32(s + 36);
            e->id = g_NextElementID++;
            Layer_AppendElement(room, layer, e);
        }
    } else if (type == 4) {
        auto* e = static_cast<CLayerTilemapElement*>(LayerElement_New(kElementTilemap));
        e->tileset = r.I32(at + 36);
        e->width = r.I32(at + 40);
        e->height = r.I32(at + 44);
        // The words stay in the loaded data; nothing writes them there.
        e->tiles = e->width > 0 && e->height > 0 ? reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(r.base + at + 48))
                                                 : nullptr;
        e->name = layer->name;
        Layer_AddElement(room, layer, e, false);
    }
    // Linked only once complete. Sorting by depth means that the order of the records in the data
    // matters just between layers of equal depth.
    Layer_InsertSorted(room, layer);
    // Keeps ids made later by Layer_Create above the loaded ones.
    if (layer->id > g_MaxRoomLayerID) g_MaxRoomLayerID = layer->id;
    return true;
}

}  // namespace

// Adds the layers of the list at listOffset to the room; offset 0 means that there is none. The
// data must stay loaded as long as the room, since names and tile words are used where they lie.
void Room_BuildLayers(CRoom* room, const uint8_t* base, uint64_t size, uint32_t listOffset, uint64_t* budget) {
    if (room == nullptr || base == nullptr || budget == nullptr || listOffset == 0) return;
    Layers_Init();
    const LyReader r{base, size, budget};
    uint32_t count = 0;
    // A damaged list builds no layer; a damaged record is skipped.
    if (!r.List(listOffset, 36, &count)) return;
    // List has checked only the first 36 bytes of each record; LyBuildLayer checks the rest.
    for (uint32_t i = 0; i < count; ++i) LyBuildLayer(room, r, r.U32(listOffset + 4 + 4 * i));
}

// Replaces dest's layers with copies of src's, under the same layer and element ids. The two must
// be different rooms, as dest is emptied first. The copies are unbound until Room_StartLayers.
void Room_CopyLayers(CRoom* dest, const CRoom* src) {
    if (dest == nullptr || src == nullptr) return;
    Room_FreeLayers(dest);
    if (src->layers == nullptr) return;
    SRoomLayers* d = RoomLayers_Of(dest);
    for (const CLayer* s = src->layers->first; s != nullptr; s = s->next) {
        auto* layer = new CLayer;
        layer->id = s->id;
        layer->depth = s->depth;
        layer->x = s->x;
        layer->y = s->y;
        layer->hspeed = s->hspeed;
        layer->vspeed = s->vspeed;
        layer->visible = s->visible;
        layer->beginScript = s->beginScript;
        layer->endScript = s->endScript;
        layer->shader = s->shader;
        // An owned name needs a second copy, or both layers would free the same text; other names
        // can be shared.
        if (s->ownsName) {
            layer->name = LyCopyText(s->name);
            layer->ownsName = true;
        } else {
            layer->name = s->name;
        }
        for (const CLayerElement* e = s->first; e != nullptr; e = e->next) {
            CLayerElement* c = nullptr;
            switch (e->type) {
                case kElementBackground: {
                    const auto* from = static_cast<const CLayerBackgroundElement*>(e);
                    // Leaving c null makes the loop skip this element below.
                    if (from->data == nullptr) break;
                    auto* to = static_cast<CLayerBackgroundElement*>(LayerElement_New(e->type));
                    to->data = new SLayerBackground(*from->data);
                    c = to;
                    break;
                }
                case kElementInstance: {
                    auto* to = static_cast<CLayerInstanceElement*>(LayerElement_New(e->type));
                    // Only the id is taken. The instance pointer belongs to the source's element,
                    // and an instance is held by one element at a time.
                    to->instanceID = static_cast<const CLayerInstanceElement*>(e)->instanceID;
                    c = to;
                    break;
                }
                case kElementLegacyTiles: {
                    const auto* from = static_cast<const CLayerLegacyTilesElement*>(e);
                    if (from->tiles == nullptr) break;
                    auto* to = static_cast<CLayerLegacyTilesElement*>(LayerElement_New(e->type));
                    to->tiles = new RoomTile[size_t(from->tileCount)];
                    std::copy(from->tiles, from->tiles + from->tileCount, to->tiles);
                    to->tileCount = from->tileCount;
                    c = to;
                    break;
                }
                case kElementSprite: c = new CLayerSpriteElement(*static_cast<const CLayerSpriteElement*>(e)); break;
                case kElementTilemap: {
                    const auto* from = static_cast<const CLayerTilemapElement*>(e);
                    auto* to = static_cast<CLayerTilemapElement*>(LayerElement_New(e->type));
                    to->tileset = from->tileset;
                    to->x = from->x;
                    to->y = from->y;
                    to->width = from->width;
                    to->height = from->height;
                    // Each copy gets its own tile words, so changes in the running room reach
                    // neither the source room nor the loaded data.
                    if (from->tiles != nullptr) {
                        const size_t n = size_t(from->width) * size_t(from->height);
                        to->tiles = new uint32_t[n];
                        std::memcpy(to->tiles, from->tiles, n * 4);
                        to->ownsTiles = true;
                    }
                    c = to;
                    break;
                }
                case kElementParticle: c = new CLayerParticleElement(*static_cast<const CLayerParticleElement*>(e)); break;
                case kElementTile: c = new CLayerTileElement(*static_cast<const CLayerTileElement*>(e)); break;
                default: break;
            }
            if (c == nullptr) continue;
            c->id = e->id;
            // The kinds copied whole also took over the source's links, layer and bound state;
            // these are reset so that the copy can be appended and bound on its own.
            c->bound = false;
            c->next = c->prev = nullptr;
            c->layer = nullptr;
            // A name that was the source layer's own is now the copy's.
            c->name = e->name == s->name ? layer->name : e->name;
            Layer_AppendElement(dest, layer, c);
        }
        // The source list is in depth order already, so linking each copy at the back keeps that
        // order, ties included.
        LyLinkAfter(d, layer, d->last);
        d->layerMap.Insert(layer->id, layer);
    }
}

// Runs after the room's instances are in the id table, since binding looks them up there. Rooms of
// the older layout are left alone.
void Room_StartLayers(CRoom* room) {
    if (room == nullptr || !g_NewerLayout) return;
    if (room->layers != nullptr)
        for (CLayer* l = room->layers->first; l != nullptr; l = l->next) {
            // The animation timing starts afresh with the room.
            l->timer.Reset();
            for (CLayerElement* e = l->first; e != nullptr; e = e->next)
                if (!e->bound) LayerElement_Bind(room, l, e);
        }
    SInstanceMapIterator it;
    while (CInstance* instance = InstanceMap_Next(it)) Layer_AddInstance(room, instance);
    LayerScript_CreateInstance();
    if (room == g_RunRoom) ParticleSystem_AddLayerElements();
}

// Parts the elements from their instances but keeps layers and elements. The particle elements of
// the running room are taken away before the walk over the lists.
void Room_UnbindLayers(CRoom* room) {
    if (room != nullptr && room->layers != nullptr) {
        if (g_NewerLayout && room == g_RunRoom) ParticleSystem_RemoveLayerElements();
        for (CLayer* l = room->layers->first; l != nullptr; l = l->next)
            for (CLayerElement* e = l->first; e != nullptr; e = e->next) LayerElement_Unbind(e);
    }
    LayerScript_FreeInstance();
}

// Empties the room but keeps its SRoomLayers for new layers. Deleting the elements also clears the
// element map entry by entry.
void Room_FreeLayers(CRoom* room) {
    if (room == nullptr || room->layers == nullptr) return;
    SRoomLayers* r = room->layers;
    while (CLayer* layer = r->first) {
        while (layer->first != nullptr) Layer_DeleteElement(room, layer, layer->first);
        LyUnlinkLayer(r, layer);
        LyFreeLayer(layer);
    }
    // The layer map is cleared in one go here, so the loop doesn't remove the layers from it one
    // by one.
    r->layerMap.Reset();
    r->lastElement = nullptr;
}

void Room_AnimateLayers(CRoom* room) {
    if (room == nullptr || room->layers == nullptr) return;
    for (CLayer* l = room->layers->first; l != nullptr; l = l->next) {
        l->timer.Tick();
        // Element speeds are divided by this rate: a speed of 15 at a rate of 60 adds 0.25 to the
        // frame on each call. A rate of 0 leaves the frames as they are.
        const double rate = l->timer.GetFps();
        // The scroll speeds are added as they are on each call, without the rate.
        l->x += l->hspeed;
        l->y += l->vspeed;
        for (CLayerElement* e = l->first; e != nullptr; e = e->next) {
            if (e->type == kElementBackground) {
                auto* b = static_cast<CLayerBackgroundElement*>(e);
                if (b->data != nullptr && rate != 0.0) b->data->frame += float(b->data->speed / rate);
            } else if (e->type == kElementSprite) {
                auto* s = static_cast<CLayerSpriteElement*>(e);
                if (rate != 0.0) s->frame += float(s->speed / rate);
            } else if (e->type == kElementTilemap) {
                auto* t = static_cast<CLayerTilemapElement*>(e);
                const CBackground* set = Background_Data(t->tileset);
                // Integer division gives the steps passed and the remainder wraps them: 250
                // accumulated with a frameTime of 100 and 4 frames shows frame 2, and 450 shows
                // frame 0. Zero values are ruled out first because both are divisors.
                if (set != nullptr && set->frameTime > 0 && set->framesPerTile > 0)
                    t->frame = int32_t((l->timer.accumulated / set->frameTime) % set->framesPerTile);
            }
        }
    }
}

// ---- instances on layers ------------------------------------------------------------

CLayerElement* Layer_AddInstance(CRoom* room, CInstance* instance) {
    // An instance already on a layer is left where it is, so calling this for all instances is
    // harmless.
    if (room == nullptr || instance == nullptr || instance->onLayer || !g_NewerLayout) return nullptr;
    CLayer* layer;
    if (instance->layer == -1) {
        // Layer depths are whole numbers and the fraction is cut off towards zero: 10.7 goes to 10
        // and -0.5 to 0.
        const int32_t d = int32_t(instance->depth);
        layer = Layer_FindByDepth(room, d, true);
        if (layer == nullptr) layer = Layer_Create(room, d);
    } else {
        layer = Layer_FindById(room, instance->layer);
        // An instance that names a layer the room doesn't have gets none; it isn't placed by depth
        // instead.
        if (layer == nullptr) return nullptr;
    }
    return Layer_AddInstanceElement(room, layer, instance);
}

// Makes an element that is bound from the start, as the instance is at hand. It doesn't draw an id
// from g_NextElementID.
CLayerElement* Layer_AddInstanceElement(CRoom* room, CLayer* layer, CInstance* instance) {
    if (room == nullptr || layer == nullptr || instance == nullptr || instance->onLayer) return nullptr;
    auto* e = static_cast<CLayerInstanceElement*>(LayerElement_New(kElementInstance));
    e->instanceID = instance->id;
    LyHold(e, instance);
    e->bound = true;
    instance->layer = layer->id;
    instance->onLayer = true;
    Layer_AppendElement(room, layer, e);
    return e;
}

// Puts the instance at the end of the given layer, even when it is on that layer already.
void Layer_PlaceInstance(CRoom* room, CLayer* layer, CInstance* instance) {
    if (room == nullptr || layer == nullptr || instance == nullptr) return;
    if (instance->onLayer && instance->layer == layer->id)
        if (CLayerInstanceElement* e = LyInstanceElementOf(layer, instance)) {
            // Taking it off first would destroy a runner-made layer it alone is on: the very layer asked for.
            LyUnlinkElement(layer, e);
            Layer_AppendElement(room, layer, e);
            return;
        }
    // Must come first: Layer_AddInstanceElement refuses an instance that is still on a layer.
    Layer_RemoveInstance(room, instance);
    Layer_AddInstanceElement(room, layer, instance);
}

void Layer_RemoveInstance(CRoom* room, CInstance* instance) {
    if (instance == nullptr || !instance->onLayer) return;
    if (CLayer* layer = Layer_FindById(room, instance->layer)) Layer_RemoveInstanceElement(room, layer, instance);
    // Cleared by the call above when the element was found on the layer that the instance names;
    // the rest handles a mismatch.
    if (!instance->onLayer) return;
    // Its element is not on the layer it names: wherever it is, it goes too, so that no element is left
    // naming an instance that is off its layers (and perhaps about to be freed).
    CLayerInstanceElement* e = instance->layerElement;
    // The element's layer must still be the one that the room knows under that id before its lists
    // are touched.
    if (room != nullptr && room->layers != nullptr && e != nullptr && e->layer != nullptr &&
        Layer_FindById(room, e->layer->id) == e->layer) {
        CLayer* layer = e->layer;
        LyDropInstanceElement(room->layers, layer, e);
        if (layer->managed && layer->count == 0) Layer_Destroy(room, layer->id);
    }
    // Whatever was found, the instance ends up marked as off its layers.
    instance->onLayer = false;
    instance->layer = -1;
}

void Layer_RemoveInstanceElement(CRoom* room, CLayer* layer, CInstance* instance) {
    if (room == nullptr || layer == nullptr || instance == nullptr || !instance->onLayer) return;
    CLayerInstanceElement* e = LyInstanceElementOf(layer, instance);
    if (e == nullptr) return;
    LyDropInstanceElement(room->layers, layer, e);
    // Dropping the element leaves these two alone, so they are reset here.
    instance->onLayer = false;
    instance->layer = -1;
    // The layer may be gone after this, so callers shouldn't use their pointer to it again.
    if (layer->managed && layer->count == 0) Layer_Destroy(room, layer->id);
}

// Finds the element by the stored id, so it also removes one with no live instance. If one is
// bound, LyFreeElement takes it off the layer.
void Layer_RemoveInstanceById(CRoom* room, CLayer* layer, int32_t instanceID) {
    if (room == nullptr || layer == nullptr || instanceID == -1) return;
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next)
        if (e->type == kElementInstance && static_cast<CLayerInstanceElement*>(e)->instanceID == instanceID) {
            LyForgetElement(room->layers, e);
            LyUnlinkElement(layer, e);
            LyFreeElement(e);
            if (layer->managed && layer->count == 0) Layer_Destroy(room, layer->id);
            // Must stop here: the element has been unlinked and may be freed, so the walk can't go
            // on from it.
            return;
        }
}

void Layer_UpdateInstanceDepth(CRoom* room, CInstance* instance) {
    if (instance == nullptr || !instance->onLayer) return;
    CLayer* layer = Layer_FindById(room, instance->layer);
    if (layer == nullptr) return;
    const int32_t d = int32_t(instance->depth);
    // Compares whole depths: a change from 10.2 to 10.9 leaves the instance where it is.
    if (d == layer->depth) return;
    // Alone on its layer, the instance takes the layer along to the new depth, which keeps the
    // layer's id unless it merges into a managed layer already there.
    if (layer->count == 1 && layer->first->type == kElementInstance &&
        static_cast<CLayerInstanceElement*>(layer->first)->instance == instance) {
        Layer_SetDepth(room, layer, d, true);
        return;
    }
    Layer_RemoveInstance(room, instance);
    // With layer at -1, Layer_AddInstance chooses by depth and makes a managed layer if none fits.
    instance->layer = -1;
    Layer_AddInstance(room, instance);
}

// Code that changes tiles has to get them here: the first call replaces words lying in the loaded
// data with a copy owned by the element, and later calls return that copy. A tiles pointer read
// before the first call doesn't see the changes.
uint32_t* Tilemap_WritableTiles(CLayerTilemapElement* t) {
    if (t == nullptr || t->tiles == nullptr) return nullptr;
    if (!t->ownsTiles) {
        const size_t n = size_t(t->width) * size_t(t->height);
        auto* copy = new uint32_t[n];
        std::memcpy(copy, t->tiles, n * 4);
        t->tiles = copy;
        t->ownsTiles = true;
    }
    return t->tiles;
}

void Room_ReleaseLayers(CRoom* room, bool release) {
    Room_FreeLayers(room);
    if (release) {
        // With release the SRoomLayers goes too; the null pointer lets RoomLayers_Of make a new
        // one if the room gets layers again.
        delete room->layers;
        room->layers = nullptr;
    }
}
