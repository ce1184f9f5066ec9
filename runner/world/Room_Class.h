// A room, in two roles: a template built from the game data (its settings and
// its instance and tile definitions) and a run-time copy made when the room
// starts (its live instance lists and tiles).
#pragma once

#include <cstdint>

#include "core/Hook.h"
#include "world/Instance_Class.h"

class CPhysicsWorld;
class CCode;
class IBuffer;
struct SRoomLayers;

constexpr int32_t ROOM_VIEW_COUNT = 8;
constexpr int32_t ROOM_BACKGROUND_COUNT = 8;

struct RoomView {
    bool visible = false;
    float x = 0.0f, y = 0.0f, width = 640.0f, height = 480.0f;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    float angle = 0.0f;
    int32_t borderH = 32, borderV = 32;
    int32_t speedH = -1, speedV = -1;
    int32_t follow = -1;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};

struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0.0f, y = 0.0f;
    bool tileH = true, tileV = true;
    float hspeed = 0.0f, vspeed = 0.0f;
    float xscale = 1.0f, yscale = 1.0f;
    int32_t blend = 16777215;
    float alpha = 1.0f;
};

struct RoomTile {
    float x = 0.0f, y = 0.0f;
    int32_t background = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    float depth = 0.0f;
    int32_t id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    int32_t blend = 16777215;
    float alpha = 1.0f;
    bool visible = true;
};

// An instance definition of a template (the 36-byte record of the game data,
// already checked and decoded); `code` is the code-table position of its
// creation code.
struct RoomInstanceDef {
    int32_t x = 0, y = 0;
    int32_t object = -1;
    int32_t id = 0;
    int32_t code = -1;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float angle = 0.0f;
};

struct RoomTileDef {
    int32_t x = 0, y = 0;
    int32_t background = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t depth = 0;
    int32_t id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
};

class CRoom {
public:
    InstanceList active;       // in ascending depth
    InstanceList deactivated;
    char* name = nullptr;      // template's own name (owned)
    char* caption = nullptr;   // owned
    int32_t speed = 30;
    int32_t width = 0;
    int32_t height = 0;
    bool persistent = false;
    int32_t colour = 0;
    bool showColour = true;
    char* creationCodeText = nullptr;  // owned; empty text when the game has code
    CCode* creationCode = nullptr;     // owned by the template, shared by its copies
    bool ownsCreationCode = false;
    CPhysicsWorld* physicsWorld = nullptr;
    bool physics = false;
    int32_t gravityX = 0, gravityY = 0;
    float physicsScale = 0.1f;
    bool viewsEnabled = false;
    bool clearViewsToWindowColour = false;
    bool clearDisplayBuffer = true;
    RoomView views[ROOM_VIEW_COUNT];
    RoomBackground backgrounds[ROOM_BACKGROUND_COUNT];

    // Template side: the definitions (decoded copies), and whether the room
    // has a source record at all (a template from the data or made by room_add).
    bool hasSource = false;
    RoomInstanceDef* instanceDefs = nullptr;
    int32_t instanceDefCount = 0;
    RoomTileDef* tileDefs = nullptr;
    int32_t tileDefCount = 0;

    // Run-time side.
    RoomTile* tiles = nullptr;
    int32_t tileCount = 0;
    int32_t tileCapacity = 0;
    int32_t cachedTile = -1;
    int32_t* createdIds = nullptr;   // ids of the instances made from definitions, in creation order
    int32_t createdCount = 0;
    SRoomLayers* layers = nullptr;   // the drawing layer's layer records (newer layout)

    CRoom() = default;
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Back to the defaults: instances deleted, tiles and created ids freed,
    // definitions and texts kept (they belong to the template).
    void Clear();
    // Makes this room a copy of the source; with createInstances, the
    // source's definitions become live instances and tiles.
    void CopyFrom(const CRoom* source, bool createInstances);

    // A new instance with the next instance id, in the active list by depth
    // and in the id table; runs no event.
    // With onLayer (a layer id of this room), the instance takes that layer's
    // depth and goes on it; otherwise it joins a layer of its depth.
    CInstance* CreateInstance(float x, float y, int32_t objectIndex, int32_t onLayer = -1);
    CInstance* CreateInstanceDepth(float x, float y, int32_t objectIndex, float depth);
    // Unlinks every instance marked deleted from the room's lists and the id
    // table and deletes it.
    void RemoveDeleted();
    // Removes and deletes every instance of the room.
    void DeleteInstances();
    void ScrollBackgrounds();

    // The layers' animation of a newer-layout room (their frame timers,
    // offsets and element images, kept by the drawing layer); nothing for
    // rooms of the older layout.
    void UpdateLayerAnimation();

    // Tiles of the run-time room. A tile layer is every tile of exactly one
    // depth; a tile covers [x, x + width * xscale) x [y, y + height * yscale).
    int32_t AddTile(const RoomTile& tile);
    int32_t FindTile(int32_t id);
    // The tile of that depth covering the point whose centre is nearest to it
    // (the earlier one on a tie), or -1.
    int32_t FindTileAt(float depth, float x, float y) const;
    void DeleteTile(int32_t index);
    void DeleteTileLayer(float depth);
    void DeleteTilesAt(float depth, float x, float y);
    void HideTileLayer(float depth);
    void ShowTileLayer(float depth);
    void OffsetTileLayer(float depth, float dx, float dy);
    void SetTileLayerDepth(float depth, float newDepth);
    void SortTiles();

    // The room's record in a saved game (Room_Save.cpp); a restored current
    // room enters its instances in the id table.
    void Save(IBuffer* buffer);
    void Restore(IBuffer* buffer, bool current);

    // Definition edits on a template.
    int32_t AddInstanceDefinition(float x, float y, int32_t object);
    // A tile definition with the next tile id, which is answered.
    int32_t AddTileDefinition(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, int32_t x,
                              int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour);
    void ClearTileDefinitions();

private:
    // Keeps the tiles for which drop is false, in order; frees the array when none remain.
    template <typename Drop>
    void RemoveTiles(Drop drop);
};


// The last tile id given out; the next tile gets this + 1.
extern int32_t g_LastTileId;
