/*
 * Keeps a room's run-time contents: its live and deactivated instances, its tile table, its views'
 * cameras and the definitions it can be built from. CopyFrom empties the room, takes over the
 * source's settings, then fills it from the definitions or the source's present tiles, and copies
 * the source's instances as well. Instances made later enter the depth-sorted list, the id map, a
 * layer and the collision tree together, and leave when RemoveDeleted or DeleteInstances sweeps
 * the lists. Tiles sit in one packed array addressed by index, so a removal shifts the indices
 * after it, while ids stay fixed.
 */
#include "world/Room_Class.h"

#include <cstring>
#include <limits>

#include "core/Code_Unit.h"
#include "core/MemoryManager.h"
#include "core/Number_Checked.h"
#include "world/Collision_Tree.h"
#include "world/Event_Dispatch.h"
#include "core/Game_Header.h"
#include "world/RunState.h"
#include "world/Room_Layers.h"
#include "gfx/Camera_Main.h"
#include "world/World_Seams.h"

// The last tile id handed out. AddTile and AddTileDefinition both raise it before use, so placed
// tiles and defined tiles never draw the same number from it.
int32_t g_LastTileId = 0;

namespace {

// The copy includes the terminating zero and belongs to the caller, who releases it with FreeText,
// not delete. Null gives null.
char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MEMORY_ALLOC(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Takes the pointer by reference and nulls it, so a second call on the same field does nothing.
void FreeText(char*& text) {
    if (text != nullptr) MemoryManager::Free(text);
    text = nullptr;
}

// Instance_Free takes the instance out of the deferred sets and the rest.
void Forget(CRoom* room, CInstance* instance) {
    if (instance->onLayer) Layer_RemoveInstance(room, instance);
    // CopyFrom gives copies the ids of their originals, so the map entry for this id may be
    // another room's instance. It is removed only when it points at this one.
    if (Instance_Lookup(instance->id) == instance) InstanceMap_Remove(instance->id);
    Instance_Free(instance);
}

// Unlinks and frees the marked instances, or the whole list when all is set. The next link is read
// first because Forget frees the node.
void RemoveMarked(CRoom* room, InstanceList& list, bool all) {
    for (CInstance* instance = list.first; instance != nullptr;) {
        CInstance* next = instance->next;
        if (all || instance->markedDeleted) {
            InstanceList_Remove(list, instance);
            Forget(room, instance);
        }
        instance = next;
    }
}

// Returns null for a null source or a count of zero or less, so callers take their own count from
// whether they got an array. The result is released with delete[].
template <typename T>
T* CopyArray(const T* source, int32_t count) {
    if (source == nullptr || count <= 0) return nullptr;
    T* copy = new T[static_cast<size_t>(count)];
    std::copy(source, source + count, copy);
    return copy;
}

}  // namespace

// Clear runs before the physics world is deleted, so the instances are gone before the world their
// bodies were made in. The creation code may be shared with other rooms through CopyFrom, hence
// the ownership test.
CRoom::~CRoom() {
    Clear();
    if (physicsWorld != nullptr && g_WorldSeam.physics != nullptr) g_WorldSeam.physics->DeleteWorld(this);
    Room_ReleaseLayers(this, true);
    delete[] instanceDefs;
    delete[] tileDefs;
    FreeText(name);
    FreeText(caption);
    FreeText(creationCodeText);
    if (ownsCreationCode) delete creationCode;
}


// Instances go before the layers, because Forget still has to take each one off its layer.
// Settings, texts, definitions and the physics world stay, and the nulled pointers and zeroed
// counts allow a repeated call.
void CRoom::Clear() {
    DeleteInstances();
    for (RoomView& v : views) {
        if (g_NewerLayout && v.cameraId != -1) Camera_Destroy(v.cameraId);
        v.cameraId = -1;
    }
    delete[] tiles;
    tiles = nullptr;
    tileCount = tileCapacity = 0;
    cachedTile = -1;
    delete[] createdIds;
    createdIds = nullptr;
    createdCount = 0;
    Room_ReleaseLayers(this, false);
}

// A null source leaves the room emptied with its old settings. The definitions are used only when
// createInstances is set and the source has them; otherwise its current tiles are copied. The
// source's instances are copied in both cases.
void CRoom::CopyFrom(const CRoom* source, bool createInstances) {
    Clear();
    if (source == nullptr) return;
    FreeText(caption);
    caption = CopyText(source->caption);
    width = source->width;
    height = source->height;
    speed = source->speed;
    persistent = source->persistent;
    colour = source->colour;
    showColour = source->showColour;
    FreeText(creationCodeText);
    creationCodeText = CopyText(source->creationCodeText);
    creationCode = source->creationCode;
    physics = source->physics;
    gravityX = source->gravityX;
    gravityY = source->gravityY;
    physicsScale = source->physicsScale;
    for (int i = 0; i < ROOM_BACKGROUND_COUNT; ++i) backgrounds[i] = source->backgrounds[i];
    viewsEnabled = source->viewsEnabled;
    clearViewsToWindowColour = source->clearViewsToWindowColour;
    clearDisplayBuffer = source->clearDisplayBuffer;
    for (int i = 0; i < ROOM_VIEW_COUNT; ++i) {
        // The whole view record is overwritten below, so this room's own surface id is saved and
        // put back.
        int32_t surface = views[i].surfaceId;
        views[i] = source->views[i];
        views[i].surfaceId = surface;
        const int32_t camera = source->views[i].cameraId;  // cameras belong to the newer layout only
        if (g_NewerLayout && camera != -1) {
            // Each room gets its own camera, since Clear destroys the cameras of its views and
            // would otherwise take the source's with them.
            const CCamera* clone = Camera_Clone(camera);
            views[i].cameraId = clone != nullptr ? clone->id : -1;
        } else {
            views[i].cameraId = -1;
        }
    }
    // The physics world is the physics layer's; the copy gets its own before
    // its instances make their bodies in it.
    if (g_WorldSeam.physics != nullptr) g_WorldSeam.physics->CopyWorld(this, source);

    hasSource = source->hasSource;
    delete[] instanceDefs;
    delete[] tileDefs;
    instanceDefs = CopyArray(source->instanceDefs, source->instanceDefCount);
    instanceDefCount = instanceDefs != nullptr ? source->instanceDefCount : 0;
    tileDefs = CopyArray(source->tileDefs, source->tileDefCount);
    tileDefCount = tileDefs != nullptr ? source->tileDefCount : 0;

    if (createInstances && source->hasSource) {
        // Sized for every definition, but those with a negative object are skipped, so only the
        // first createdCount entries are valid: five definitions with one skipped fill four.
        createdIds = source->instanceDefCount > 0 ? new int32_t[static_cast<size_t>(source->instanceDefCount)] : nullptr;
        for (int32_t i = 0; i < source->instanceDefCount; ++i) {
            const RoomInstanceDef& def = source->instanceDefs[i];
            if (def.object < 0) continue;
            auto* instance =
                new CInstance(static_cast<float>(def.x), static_cast<float>(def.y), def.id, def.object, true);
            instance->creationCode = def.code >= 0 ? Code_Get(def.code) : nullptr;
            instance->SetImageXScale(def.xscale);
            instance->SetImageYScale(def.yscale);
            instance->SetImageAngle(def.angle);
            // The definition's colour holds alpha in the top byte and the blend colour in the low
            // 24 bits: 0x80FFFFFF gives blend 0xFFFFFF and alpha 128/255, about 0.5.
            instance->imageBlend = def.colour & 0xFFFFFFu;
            instance->imageAlpha = static_cast<float>((def.colour >> 24) & 0xFFu) / 255.0f;
            g_CurrentEventObject = def.object;
            instance->CreatePhysicsBody(this);
            InstanceList_InsertByDepth(active, instance);
            InstanceMap_Insert(def.id, instance);
            CollisionTreeInsertInstance(instance);
            createdIds[createdCount++] = def.id;
        }
        if (source->tileDefCount > 0) {
            tiles = new RoomTile[static_cast<size_t>(source->tileDefCount)];
            tileCapacity = source->tileDefCount;
            for (int32_t i = 0; i < source->tileDefCount; ++i) {
                const RoomTileDef& def = source->tileDefs[i];
                RoomTile& tile = tiles[tileCount++];
                tile.x = static_cast<float>(def.x);
                tile.y = static_cast<float>(def.y);
                tile.background = def.background;
                tile.left = def.left;
                tile.top = def.top;
                tile.width = def.width;
                tile.height = def.height;
                tile.depth = static_cast<float>(def.depth);
                tile.id = def.id;
                tile.xscale = def.xscale;
                tile.yscale = def.yscale;
                tile.blend = static_cast<int32_t>(def.colour & 0xFFFFFFu);
                tile.alpha = static_cast<float>((def.colour >> 24) & 0xFFu) / 255.0f;
                tile.visible = true;
            }
        }
    } else if (source->tileCount > 0) {
        // Tiles keep their ids here. Capacity equals the count, so the next AddTile grows the
        // table.
        tiles = CopyArray(source->tiles, source->tileCount);
        tileCount = tileCapacity = source->tileCount;
    }

    for (CInstance* from = source->active.first; from != nullptr; from = from->next) {
        auto* copy = new CInstance(from->x, from->y, from->id, from->objectIndex, false);
        copy->CopyFrom(from, true);
        InstanceList_InsertByDepth(active, copy);
        InstanceMap_Insert(copy->id, copy);
        CollisionTreeInsertInstance(copy);
    }
    // Deactivated copies are appended without depth sorting and stay out of the collision tree,
    // but can still be looked up by id.
    for (CInstance* from = source->deactivated.first; from != nullptr; from = from->next) {
        auto* copy = new CInstance(from->x, from->y, from->id, from->objectIndex, false);
        copy->CopyFrom(from, false);
        InstanceList_Append(deactivated, copy);
        InstanceMap_Insert(copy->id, copy);
    }
    Room_CopyLayers(this, source);
}

// A negative onLayer leaves the choice of layer to Layer_AddInstance; otherwise it is a layer id
// of the running room.
CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex, int32_t onLayer) {
    int32_t id = ++g_LastInstanceId;
    auto* instance = new CInstance(x, y, id, objectIndex, true);
    CLayer* layer = onLayer >= 0 ? Layer_FindById(g_RunRoom, onLayer) : nullptr;
    // Set before the insertion below, which sorts by depth. An id that names no layer gives depth
    // 0.
    if (onLayer >= 0) instance->depth = layer != nullptr ? static_cast<float>(layer->depth) : 0.0f;
    instance->CreatePhysicsBody(this);
    InstanceList_InsertByDepth(active, instance);
    InstanceMap_Insert(id, instance);
    if (onLayer >= 0) {
        Layer_RemoveInstance(g_RunRoom, instance);
        Layer_AddInstanceElement(g_RunRoom, layer, instance);
    } else {
        Layer_AddInstance(this, instance);
    }
    CollisionTreeInsertInstance(instance);
    return instance;
}

// The depth is settled before the body, the sorted list and the layer, as the list position
// depends on it.
CInstance* CRoom::CreateInstanceDepth(float x, float y, int32_t objectIndex, float depth) {
    int32_t id = ++g_LastInstanceId;
    auto* instance = new CInstance(x, y, id, objectIndex, true);
    instance->depth = Instance_Depth(depth);
    instance->CreatePhysicsBody(this);
    InstanceList_InsertByDepth(active, instance);
    InstanceMap_Insert(id, instance);
    Layer_AddInstance(this, instance);
    CollisionTreeInsertInstance(instance);
    return instance;
}

void CRoom::RemoveDeleted() {
    // Past this many removals one by one, entering the survivors afresh is cheaper.
    constexpr int32_t kRebuildAfter = 250;
    // At 250 deletions the tree is kept; at 251 it is dropped before the sweep and built after it,
    // from the survivors alone.
    const bool rebuild = g_OptionInstanceSpatialIndex && g_DeletedInstanceCount > kRebuildAfter;
    if (rebuild) CollisionTreeDiscard();
    RemoveMarked(this, active, false);
    RemoveMarked(this, deactivated, false);
    if (rebuild) CollisionTreeBuild();
    g_DeletedInstanceCount = 0;
}

// Takes both lists whole, marked or not, and leaves g_DeletedInstanceCount as it is.
void CRoom::DeleteInstances() {
    RemoveMarked(this, active, true);
    RemoveMarked(this, deactivated, true);
}

void CRoom::ScrollBackgrounds() {
    for (RoomBackground& background : backgrounds) {
        background.x += background.hspeed;
        background.y += background.vspeed;
    }
}

// Returns the tile's index, not its id; the id in the passed record is replaced by a fresh one.
// The table grows ten slots at a time, and the new tile is cached for a following FindTile.
int32_t CRoom::AddTile(const RoomTile& tile) {
    if (tileCount >= tileCapacity) {
        int32_t capacity = tileCapacity + 10;
        auto* grown = new RoomTile[static_cast<size_t>(capacity)];
        if (tiles != nullptr) std::copy(tiles, tiles + tileCount, grown);
        delete[] tiles;
        tiles = grown;
        tileCapacity = capacity;
    }
    tiles[tileCount] = tile;
    tiles[tileCount].id = ++g_LastTileId;
    cachedTile = tileCount;
    return tileCount++;
}

// The cached index is checked against the count and the id before use, so removals and sorting
// need not reset it. Returns -1 when no tile has the id.
int32_t CRoom::FindTile(int32_t id) {
    if (cachedTile >= 0 && cachedTile < tileCount && tiles[cachedTile].id == id) return cachedTile;
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].id == id) return cachedTile = i;
    return -1;
}

namespace {

// The left and top edges count as inside, the right and bottom do not: a tile at x 32, 16 wide
// with xscale 2, covers 32 up to but not including 64.
bool Covers(const RoomTile& tile, float x, float y) {
    return x >= tile.x && x < tile.x + static_cast<float>(tile.width) * tile.xscale && y >= tile.y &&
           y < tile.y + static_cast<float>(tile.height) * tile.yscale;
}

}  // namespace

// Among overlapping tiles of exactly this depth, the one whose centre is nearest wins, and a tie
// keeps the lower index. With two 32-wide tiles at x 0 and 16 in one row, x 20 is 4 from the first
// centre and 12 from the second, so the first is returned.
int32_t CRoom::FindTileAt(float depth, float x, float y) const {
    int32_t found = -1;
    float nearest = std::numeric_limits<float>::max();
    for (int32_t i = 0; i < tileCount; ++i) {
        const RoomTile& tile = tiles[i];
        if (tile.depth != depth || !Covers(tile, x, y)) continue;
        float dx = tile.x + static_cast<float>(tile.width) * tile.xscale * 0.5f - x;
        float dy = tile.y + static_cast<float>(tile.height) * tile.yscale * 0.5f - y;
        float distance = dx * dx + dy * dy;
        if (distance < nearest) {
            nearest = distance;
            found = i;
        }
    }
    return found;
}

// Packs the kept tiles down in place without changing their order; kept never passes i, so no
// unread tile is overwritten. An emptied table is freed, otherwise the capacity stays.
template <typename Drop>
void CRoom::RemoveTiles(Drop drop) {
    int32_t kept = 0;
    for (int32_t i = 0; i < tileCount; ++i)
        if (!drop(tiles[i])) tiles[kept++] = tiles[i];
    tileCount = kept;
    if (tileCount == 0) {
        delete[] tiles;
        tiles = nullptr;
        tileCapacity = 0;
    }
}

void CRoom::DeleteTileLayer(float depth) {
    RemoveTiles([depth](const RoomTile& tile) { return tile.depth == depth; });
}

// Removes every covering tile of the depth, unlike FindTileAt, which picks one.
void CRoom::DeleteTilesAt(float depth, float x, float y) {
    RemoveTiles([=](const RoomTile& tile) { return tile.depth == depth && Covers(tile, x, y); });
}

// Hidden tiles stay in the table, and FindTileAt still finds them.
void CRoom::HideTileLayer(float depth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth) tiles[i].visible = false;
}

void CRoom::ShowTileLayer(float depth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth) tiles[i].visible = true;
}

void CRoom::OffsetTileLayer(float depth, float dx, float dy) {
    for (int32_t i = 0; i < tileCount; ++i) {
        if (tiles[i].depth != depth) continue;
        tiles[i].x += dx;
        tiles[i].y += dy;
    }
}

// Moving onto a depth already in use merges the two layers, and later calls by depth cannot tell
// them apart. The table order is left alone until SortTiles runs.
void CRoom::SetTileLayerDepth(float depth, float newDepth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth) tiles[i].depth = newDepth;
}

void CRoom::UpdateLayerAnimation() {
    if (g_NewerLayout) Room_AnimateLayers(this);
}

// An index out of range is ignored, including the -1 of a failed search. Later tiles move down by
// one, so indices held beyond this one become stale.
void CRoom::DeleteTile(int32_t index) {
    if (index < 0 || index >= tileCount) return;
    std::copy(tiles + index + 1, tiles + tileCount, tiles + index);
    if (--tileCount == 0) {
        delete[] tiles;
        tiles = nullptr;
        tileCapacity = 0;
    }
}

// Orders tiles from greatest depth to least: 100, 300, 200 becomes 300, 200, 100. A table already
// in order costs one scan, and the strict comparison in the insertion sort keeps tiles of equal
// depth in their existing order.
void CRoom::SortTiles() {
    bool sorted = true;
    for (int32_t i = 1; i < tileCount && sorted; ++i) sorted = tiles[i - 1].depth >= tiles[i].depth;
    if (sorted) return;
    for (int32_t i = 1; i < tileCount; ++i) {
        RoomTile tile = tiles[i];
        int32_t j = i;
        for (; j > 0 && tile.depth > tiles[j - 1].depth; --j) tiles[j] = tiles[j - 1];
        tiles[j] = tile;
    }
}

// Adds only a definition; an instance appears when CopyFrom builds a room from this one. Its id
// comes from the counter live instances use, and the array is reallocated on each call.
int32_t CRoom::AddInstanceDefinition(float x, float y, int32_t object) {
    auto* grown = new RoomInstanceDef[static_cast<size_t>(instanceDefCount + 1)];
    if (instanceDefs != nullptr) std::copy(instanceDefs, instanceDefs + instanceDefCount, grown);
    delete[] instanceDefs;
    instanceDefs = grown;
    RoomInstanceDef& def = instanceDefs[instanceDefCount++];
    def = RoomInstanceDef{};
    def.x = Real_ToInteger<int32_t>(x);
    def.y = Real_ToInteger<int32_t>(y);
    def.object = object;
    def.id = ++g_LastInstanceId;
    def.code = 0;
    // Without this flag CopyFrom would ignore the definitions.
    hasSource = true;
    return def.id;
}

int32_t CRoom::AddTileDefinition(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height,
                                 int32_t x, int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour) {
    auto* grown = new RoomTileDef[static_cast<size_t>(tileDefCount + 1)];
    if (tileDefs != nullptr) std::copy(tileDefs, tileDefs + tileDefCount, grown);
    delete[] tileDefs;
    tileDefs = grown;
    RoomTileDef& def = tileDefs[tileDefCount++];
    // The values are positional and must follow the field order of RoomTileDef.
    def = RoomTileDef{x, y, background, left, top, width, height, depth, ++g_LastTileId, xscale, yscale, colour};
    hasSource = true;
    return def.id;
}

// hasSource is left set, so a room built from these definitions afterwards gets no tiles.
void CRoom::ClearTileDefinitions() {
    delete[] tileDefs;
    tileDefs = nullptr;
    tileDefCount = 0;
}
