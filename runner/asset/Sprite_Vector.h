// Vector sprites: frames that place pre-triangulated shapes (solid,
// gradient and bitmap fills, an optional anti-aliasing fringe, clipping
// layers), read from the vector data of a sprite entry and drawn through the
// vertex batch and the stencil buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/Image_Budget.h"

// draw_enable_swf_aa and draw_set_swf_aa_level (0..1).
extern bool g_SwfAntialias;
extern float g_SwfAntialiasLevel;

struct SVectorFill {
    int32_t type = 0;                                  // 1 solid, 2 gradient, 3 bitmap
    uint32_t colour = 0;                               // ARGB
    int32_t kind = 0;                                  // gradient: 0 linear, 1 radial; bitmap: fill kind 0..3
    float matrix[16] = {};                             // gradient or bitmap matrix
    std::vector<std::pair<uint32_t, uint32_t>> stops;  // {ratio 0..255, ARGB}
    int32_t gradientPage = -1;
    uint32_t bitmapId = 0;
    int32_t bitmapItem = -1;  // the earlier item with that id, or -1
};

struct SVectorMesh {
    int32_t fill = -1, line = -1;
    std::vector<float> fillVertices, lineVertices;            // x, y pairs
    std::vector<uint16_t> fillTriangles, lineTriangles;       // three indices each
    std::vector<uint16_t> fillFringeEdges, lineFringeEdges;   // two indices each
    std::vector<float> fillFringeNormals, lineFringeNormals;  // x, y per vertex
};

struct SVectorStyleGroup {
    std::vector<SVectorFill> fills;
    std::vector<uint32_t> lineColours;  // ARGB
    std::vector<SVectorMesh> meshes;
};

struct SVectorItem {
    uint32_t type = 0, id = 0;
    std::vector<SVectorStyleGroup> groups;  // shapes
    int32_t page = -1;                      // bitmaps: texture page, -1 when undecodable
    int32_t width = 0, height = 0;
    ImageCharge charge;  // a bitmap's bytes its data did not pay for, held while its page lives
};

struct SVectorObject {
    bool hasItem = false;
    int32_t item = 0, depth = 0, clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256};  // blue, green, red, alpha
    int32_t add[4] = {};
    float bounds[4] = {};  // left, right, top, bottom
    float matrix[16] = {};
};

struct SVectorFrame {
    float bounds[4] = {};
    std::vector<SVectorObject> objects;
};

struct SVectorSprite {
    std::vector<SVectorItem> items;
    float bounds[4] = {};  // left, right, top, bottom (pixels)
    std::vector<SVectorFrame> frames;
    uint32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> maskRuns;  // run-length bytes of each mask
    ~SVectorSprite();
};

// Reads vector data from [data, end). Null with the reason in `why` when a
// count runs past the data, an index past its array or a mesh past 65,536 vertices.
SVectorSprite* Vector_Read(const uint8_t* data, const uint8_t* end, std::string* why);
// The gradient's colour at a ratio (ARGB), as the gradient image holds it.
uint32_t Vector_GradientColourAt(const SVectorFill& fill, int32_t ratio);
