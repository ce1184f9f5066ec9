// Room layers and their elements: every room of the newer layout (template or
// running copy) owns a list of layers in ascending depth, each holding an
// ordered list of elements (backgrounds, instances, legacy tiles, sprites,
// tilemaps, particle systems and single tiles). Ids are found through two
// Robin Hood maps per room; records come from pools that never shrink.
#pragma once

#include <cstdint>

#include "core/FrameTimer.h"

class CInstance;
class CRoom;
struct RoomTile;

enum LayerElementKind : int32_t {
    kElementBackground = 1,
    kElementInstance = 2,
    kElementLegacyTiles = 3,
    kElementSprite = 4,
    kElementTilemap = 5,
    kElementParticle = 6,
    kElementTile = 7,
};

// An id map: open addressing with Robin Hood displacement, at most 80 % full.
class IdMap {
public:
    struct Entry {
        int32_t key = 0;
        void* value = nullptr;
        uint32_t hash = 0;  // 0: empty
    };
    IdMap() { Init(128); }
    ~IdMap() { delete[] entries; }
    IdMap(const IdMap&) = delete;
    IdMap& operator=(const IdMap&) = delete;

    void Init(int32_t size);
    void* Find(int32_t key) const;
    void Insert(int32_t key, void* value);
    void Remove(int32_t key);
    // Empty again at the current size.
    void Reset() { Init(size); }
    int32_t Size() const { return size; }
    int32_t Count() const { return count; }

private:
    int32_t Slot(int32_t key) const;
    void Grow();
    uint32_t Displacement(int32_t slot) const {
        return uint32_t(slot - int32_t(entries[slot].hash & uint32_t(mask))) & uint32_t(mask);
    }
    int32_t size = 0, count = 0, mask = 0, threshold = 0;
    Entry* entries = nullptr;
};

struct CLayer;

struct CLayerElement {
    int32_t type = 0;
    int32_t id = -1;
    bool bound = false;
    const char* name = nullptr;  // borrowed: game data or the layer's name
    CLayer* layer = nullptr;     // null once the element is deleted (LayerWalk)
    CLayerElement* next = nullptr;
    CLayerElement* prev = nullptr;
    virtual ~CLayerElement() = default;
};

struct SLayerBackground {
    bool visible = true;
    bool foreground = false;
    int32_t sprite = -1;
    bool htiled = false, vtiled = false;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t blend = 0xFFFFFFFFu;
    float alpha = 1.0f;
    float frame = 0.0f;
    float speed = 1.0f;
};

struct CLayerBackgroundElement : CLayerElement {
    SLayerBackground* data = nullptr;  // owned
};
struct CLayerInstanceElement : CLayerElement {
    int32_t instanceID = -1;
    CInstance* instance = nullptr;
};
// Room tile records converted for drawing (this runner builds none from its
// data; the drawer and the lifecycle are kept for the kind).
struct CLayerLegacyTilesElement : CLayerElement {
    RoomTile* tiles = nullptr;  // owned
    int32_t tileCount = 0;
};
struct CLayerSpriteElement : CLayerElement {
    int32_t sprite = -1;
    float frame = 0.0f, speed = 1.0f;
    float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
    uint32_t blend = 0xFFFFFFFFu;
    float alpha = 1.0f;
    float x = 0.0f, y = 0.0f;
};
struct CLayerTilemapElement : CLayerElement {
    int32_t tileset = -1;
    float x = 0.0f, y = 0.0f;
    int32_t width = 0, height = 0;
    int32_t frame = 0;
    uint32_t* tiles = nullptr;  // width x height words, row by row
    bool ownsTiles = false;     // false: they lie in the loaded game data
    uint32_t mask = 0x7FFFFFFFu;
};
struct CLayerParticleElement : CLayerElement {
    int32_t system = -1;
};
struct CLayerTileElement : CLayerElement {
    bool visible = true;
    int32_t sprite = -1;
    float x = 0.0f, y = 0.0f;
    int32_t width = 0, height = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t blend = 0xFFFFFFFFu;
    float alpha = 1.0f;
    int32_t left = 0, top = 0;
};

struct CLayer {
    int32_t id = -1;
    int32_t depth = 0;
    float x = 0.0f, y = 0.0f;
    float hspeed = 0.0f, vspeed = 0.0f;
    bool visible = true;
    bool managed = false;
    const char* name = nullptr;
    bool ownsName = false;
    int32_t beginScript = -1, endScript = -1, shader = -1;
    FrameTimer timer;
    CLayerElement* first = nullptr;
    CLayerElement* last = nullptr;
    int32_t count = 0;
    CLayer* next = nullptr;
    CLayer* prev = nullptr;
    // Destroyed or merged away while a walk held it: no longer in its room,
    // its memory kept until the last walk ends (LayerWalk).
    bool retired = false;
};

// What a room owns of this module.
struct SRoomLayers {
    CLayer* first = nullptr;
    CLayer* last = nullptr;
    int32_t count = 0;
    IdMap layerMap;
    IdMap elementMap;
    CLayerElement* lastElement = nullptr;
};

// Module-wide values.
extern int32_t g_LayerTargetRoom;
extern bool g_ForceDrawDepth;
extern int32_t g_ForcedDrawDepth;
extern uint32_t g_TilemapGlobalMask;
extern int32_t g_NextElementID;
extern int32_t g_MaxRoomLayerID;
extern int32_t g_LastLayerID;

// Held by whatever walks a room's layers or elements across a call into game
// code (the drawing pass, a draw-type event pass). While one is held, a layer
// or element that is destroyed, merged or moved off is unlinked at once (no
// look-up finds it, an element's `layer` becomes null, a layer is `retired`)
// but its memory is kept; the last walk to end frees what was kept. A walker
// takes its records before the first call and, after each call, goes on only
// with those still where it found them.
class LayerWalk {
public:
    LayerWalk();
    ~LayerWalk();
    LayerWalk(const LayerWalk&) = delete;
    LayerWalk& operator=(const LayerWalk&) = delete;
};
// Records kept for walks, not yet freed (0 while no walk is held).
int32_t Layers_RetiredCount();

void Layers_Init();
// The room's layer records (made on first use); null for a null room.
SRoomLayers* RoomLayers_Of(CRoom* room);
// The room the layer built-ins act on: the template chosen by
// g_LayerTargetRoom, else the running room.
CRoom* Layer_TargetRoom();

CLayer* Layer_FindById(CRoom* room, int32_t id);
CLayer* Layer_FindByName(CRoom* room, const char* name);
CLayer* Layer_FindByDepth(CRoom* room, int32_t depth, bool managedOnly);
int32_t Layer_FindByInstance(CRoom* room, int32_t instanceID);
CLayerElement* Layer_FindElementByName(CLayer* layer, const char* name);
CLayerElement* Layer_FindElementById(CLayer* layer, int32_t id);
CLayerElement* Room_FindElement(CRoom* room, int32_t id, CLayer** outLayer = nullptr);

CLayer* Layer_Create(CRoom* room, int32_t depth);
CLayer* Layer_CreateNamed(CRoom* room, int32_t depth, const char* name);
void Layer_InsertSorted(CRoom* room, CLayer* layer);
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool mayMerge);
void Layer_Destroy(CRoom* room, int32_t id);

// A fresh element of a kind, with its defaults.
CLayerElement* LayerElement_New(int32_t kind);
void Layer_AppendElement(CRoom* room, CLayer* layer, CLayerElement* element);
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool bindNow);
int32_t Room_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool bindNow, bool managedOnly);
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* layer);
void Layer_DeleteElement(CRoom* room, CLayer* layer, CLayerElement* element);
void Room_DeleteElement(CRoom* room, int32_t id, bool dropEmptyManaged);
void LayerElement_Bind(CRoom* room, CLayer* layer, CLayerElement* element);
void LayerElement_Unbind(CLayerElement* element);

// Room life.
void Room_BuildLayers(CRoom* room, const uint8_t* base, uint64_t size, uint32_t listOffset,
                      uint64_t* budget);
void Room_CopyLayers(CRoom* dest, const CRoom* src);
void Room_StartLayers(CRoom* room);
void Room_UnbindLayers(CRoom* room);
void Room_FreeLayers(CRoom* room);
// Frees the room's layers as a room is cleared, and with `release` (the room
// deleted) its layer records too.
void Room_ReleaseLayers(CRoom* room, bool release);
void Room_AnimateLayers(CRoom* room);

// Instances on layers.
CLayerElement* Layer_AddInstance(CRoom* room, CInstance* instance);
CLayerElement* Layer_AddInstanceElement(CRoom* room, CLayer* layer, CInstance* instance);
// The instance off its layer and onto `layer`, at the end of its elements. An
// instance already on that layer moves to its end and the layer stays, even a
// runner-made one it alone was on.
void Layer_PlaceInstance(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
void Layer_RemoveInstanceElement(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstanceById(CRoom* room, CLayer* layer, int32_t instanceID);
void Layer_UpdateInstanceDepth(CRoom* room, CInstance* instance);

// A tilemap's words ready to be written: a template's words that still lie in
// the game data are copied first.
uint32_t* Tilemap_WritableTiles(CLayerTilemapElement* tilemap);

