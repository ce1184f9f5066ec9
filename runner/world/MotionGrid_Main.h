// Motion-planning grids: a rectangle of the room cut into equal cells, each
// free or forbidden, searched breadth first for the shortest route in cell
// steps, which is written into a path through the cell centres. Grids live
// in a table and are addressed by index.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CPath;

class CGrid {
public:
    int32_t left;
    int32_t top;
    int32_t cellWidth;
    int32_t cellHeight;
    int32_t hcells;
    int32_t vcells;
    // Column by column: cell (h, v) is element h * vcells + v. 0 free,
    // -1 forbidden; during a search, visited cells hold distance + 1.
    int32_t* cells;
    int32_t cellCount;

    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    bool InArea(int32_t x, int32_t y) const;
};

int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                          int32_t cellHeight);
void MotionGrid_Destroy(int32_t index);
void MotionGrid_ClearAll(int32_t index);
void MotionGrid_ClearCell(int32_t index, int32_t h, int32_t v);
void MotionGrid_AddCell(int32_t index, int32_t h, int32_t v);
int32_t MotionGrid_GetCell(int32_t index, int32_t h, int32_t v);
void MotionGrid_ClearRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddInstance(int32_t index, CInstance* instance, bool precise);
bool MotionGrid_Path(int32_t index, CPath* path, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal,
                     bool diagonals);
// A cell as mp_grid_draw draws it (draw/MotionGrid_Draw.h): its rectangle, filled in one colour,
// 255 (red) when forbidden and 32768 (green 128) when free.
struct MotionGridCellRect {
    float x1, y1, x2, y2;
    uint32_t colour;
};
// The cells of the grid column by column; none when there is no such grid.
std::vector<MotionGridCellRect> MotionGrid_CellRects(int32_t index);
void MotionGrid_ToDsGrid(int32_t index, int32_t dsGrid);
void MotionGrid_FreeAll();
// The grid at an index, or null.
CGrid* MotionGrid_Get(int32_t index);
