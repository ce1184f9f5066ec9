// Drawing a room's layers: each visible layer from the deepest, its elements
// in order by kind; tilemaps straight into the vertex batch.
#pragma once

#include <cstdint>

class CBackground;
class CRoom;
struct CLayer;
struct CLayerTilemapElement;
struct GPUTexture;

// The texture-coordinate layout of a tile set.
struct TileSetCoords {
    GPUTexture* texture = nullptr;
    float originU = 0, originV = 0;
    float extentU = 0, extentV = 0;
    float stepU = 0, stepV = 0;
    float scaleX = 1, scaleY = 1;
    bool direct = false;
};

bool TileSet_GetTexCoords(const CBackground* set, TileSetCoords* out);
// The cells of a tilemap at (x, y) that can meet the view rectangle:
// columns c0..c1-1 and rows r0..r1-1 (empty when c0 >= c1 or r0 >= r1).
struct TilemapCellRange {
    int32_t c0, c1, r0, r1;
};
TilemapCellRange Tilemap_VisibleCells(float x, float y, int32_t tileWidth, int32_t tileHeight, int32_t width,
                                      int32_t height, const int32_t* viewBounds);
// Draws the visible layers of the room through the current view rectangle.
void DrawLayers(CRoom* room);
// A draw-type event in a room with layers: for each visible layer, deepest
// first, its shader and begin script, the event on its drawable instances
// that answer it (`anyHandler` false: none does), its end script. Before the
// first event performed, `beforeFirst` runs when given. True when an event
// was performed.
bool Layers_PerformDrawEvent(CRoom* room, int32_t type, int32_t number, bool anyHandler, void (*beforeFirst)());
// A whole tilemap: with a layer, at its place on the layer at the depth in
// force; without one, at (x, y) and the given depth.
void DrawTilemapElement(const CLayer* layer, const CLayerTilemapElement* tilemap, float x, float y, float depth);
// One tile word of a tile set at an animation frame (the index is below the
// set's tile count).
void Tile_Draw(CBackground* set, uint32_t word, int32_t frame, float x, float y, float depth);
