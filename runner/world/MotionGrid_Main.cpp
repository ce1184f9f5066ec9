/*
 * Marks cells of a rectangular grid over the room as forbidden and finds routes across the free
 * ones. Grids live in a table and are named by index. A cell holds -1 when forbidden and 0 when
 * free; a search borrows the same array for its step numbers and sets them back to 0 before
 * returning. The search numbers cells outwards from the start through a shared queue, then the
 * route is read by following the numbers back from the goal. As all grids share that queue, two
 * searches must not overlap.
 */
#include "world/MotionGrid_Main.h"

#include <algorithm>
#include <cstring>

#include "asset/Path_Class.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/DS_Grid.h"
#include "data/DS_Tables.h"
#include "world/Instance_Class.h"
#include "core/Error_Report.h"

namespace {

// A destroyed grid leaves a null slot, so the other indices stay valid and the slot can be used
// again.
CGrid** g_Grids = nullptr;
int32_t g_GridCount = 0;

constexpr uint32_t COLOUR_FORBIDDEN = 255;   // red
constexpr uint32_t COLOUR_FREE = 32768;      // green 128

// The breadth-first queue of cell indices, shared by every grid; it keeps
// its storage between searches.
struct CellQueue {
    int32_t* items = nullptr;
    int32_t capacity = 0;  // a power of two, 0 before the first growth
    int32_t head = 0;
    // The slot the next Push fills.
    int32_t tail = 0;
    int32_t count = 0;

    void Empty() { head = tail = count = 0; }
    // Copies the ring out in queue order, so that head is 0 again. Doubling from 4096 keeps the
    // capacity a power of two, which the masks rely on: with capacity 4096 and head 4000, entry
    // 100 is at 4100 & 4095 = 4.
    void Grow() {
        const int32_t newCapacity = (capacity == 0) ? 4096 : capacity * 2;
        auto* fresh = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<size_t>(newCapacity)));
        for (int32_t i = 0; i < count; ++i) fresh[i] = items[(head + i) & (capacity - 1)];
        if (items != nullptr) MemoryManager::Free(items);
        items = fresh;
        capacity = newCapacity;
        head = 0;
        tail = count;
    }
    void Push(int32_t cell) {
        // Full when the slot after the tail is the head.
        if (capacity == 0 || ((tail + 1) & (capacity - 1)) == head) Grow();
        // One slot always stays unused, so a capacity of 4096 holds 4095 cells and head == tail
        // can only mean empty.
        items[tail] = cell;
        tail = (tail + 1) & (capacity - 1);
        ++count;
    }
    // -1 tells that the queue is empty; cell indices are never negative.
    int32_t Take() {
        if (count == 0) return -1;
        const int32_t cell = items[head];
        head = (head + 1) & (capacity - 1);
        --count;
        return cell;
    }
    void Free() {
        if (items != nullptr) MemoryManager::Free(items);
        *this = CellQueue{};
    }
};
CellQueue g_Queue;

struct CellRange {
    // Both ends are inclusive; h1 > h2 or v1 > v2 means no cells.
    int32_t h1, v1, h2, v2;
};

// Cells covering a room rectangle, the divisions truncating towards zero.
CellRange RangeOf(const CGrid* g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    CellRange r;
    // With left 0 and cell width 32, x from 40 to 100 gives columns 1 to 3. A rectangle from -20
    // to -10 still gives column 0, as -10 / 32 truncates to 0. The subtraction is done in 64 bits
    // so that far-off coordinates cannot overflow.
    r.h1 = static_cast<int32_t>((int64_t{std::min(x1, x2)} - g->left) / g->cellWidth);
    r.h2 = static_cast<int32_t>((int64_t{std::max(x1, x2)} - g->left) / g->cellWidth);
    r.v1 = static_cast<int32_t>((int64_t{std::min(y1, y2)} - g->top) / g->cellHeight);
    r.v2 = static_cast<int32_t>((int64_t{std::max(y1, y2)} - g->top) / g->cellHeight);
    r.h1 = std::max(r.h1, 0);
    r.v1 = std::max(r.v1, 0);
    // The low ends are raised and the high ends lowered separately, so a rectangle well outside
    // the grid ends up with its range reversed and the loops over it do nothing.
    r.h2 = std::min(r.h2, g->hcells - 1);
    r.v2 = std::min(r.v2, g->vcells - 1);
    return r;
}

// Does no bounds check of its own: the range has to be clamped already, as RangeOf does.
void SetRange(CGrid* g, const CellRange& r, int32_t value) {
    for (int32_t h = r.h1; h <= r.h2; ++h) {
        for (int32_t v = r.v1; v <= r.v2; ++v) g->cells[h * g->vcells + v] = value;
    }
}

void SetCell(int32_t index, int32_t h, int32_t v, int32_t value) {
    CGrid* g = MotionGrid_Get(index);
    // Cells outside the grid are ignored without a report.
    if (g == nullptr || h < 0 || h >= g->hcells || v < 0 || v >= g->vcells) return;
    g->cells[h * g->vcells + v] = value;
}

void SetRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    CGrid* g = MotionGrid_Get(index);
    if (g == nullptr) return;
    SetRange(g, RangeOf(g, x1, y1, x2, y2), value);
}

float CentreX(const CGrid* g, int32_t h) {
    // Half the width is an integer division: column 2 of width 32 from left 0 has its centre at 64
    // + 16 = 80.
    return static_cast<float>(int64_t{h} * g->cellWidth + g->left + g->cellWidth / 2);
}
float CentreY(const CGrid* g, int32_t v) {
    return static_cast<float>(int64_t{v} * g->cellHeight + g->top + g->cellHeight / 2);
}

// Walks back from the goal over cells whose value falls by one, then writes
// the route from the exact start through the cell centres to the exact goal.
void WritePath(const CGrid* g, CPath* path, int32_t goal, int32_t xStart, int32_t yStart, int32_t xGoal,
               int32_t yGoal, bool diagonals) {
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    // The numbers can only be followed from goal to start, so the points are added in that order
    // and reversed at the end.
    path->AddPoint(static_cast<float>(xGoal), static_cast<float>(yGoal), 100.0f);
    const int32_t vc = g->vcells;
    int32_t h = goal / vc, v = goal % vc;
    static const int32_t straight[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    static const int32_t diagonal[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    // The start cell holds 1, which ends the walk.
    while (g->cells[h * vc + v] > 1) {
        const int32_t want = g->cells[h * vc + v] - 1;
        bool moved = false;
        // Straight neighbours are tried before diagonal ones, so where both continue the route the
        // straight one is taken.
        for (int pass = 0; pass < (diagonals ? 2 : 1) && !moved; ++pass) {
            const int32_t(*steps)[2] = (pass == 0) ? straight : diagonal;
            for (int k = 0; k < 4 && !moved; ++k) {
                const int32_t nh = h + steps[k][0], nv = v + steps[k][1];
                if (nh < 0 || nh >= g->hcells || nv < 0 || nv >= vc) continue;
                if (g->cells[nh * vc + nv] != want) continue;
                h = nh;
                v = nv;
                moved = true;
            }
        }
        if (!moved) break;  // cannot happen after a search that reached the goal
        // Leaves out the centre of the start cell, because the exact start point follows. Cells
        // numbered 4, 3, 2, 1 give the goal, two centres and the start; a start and goal in one
        // cell give just two points.
        if (g->cells[h * vc + v] > 1) path->AddPoint(CentreX(g, h), CentreY(g, v), 100.0f);
    }
    path->AddPoint(static_cast<float>(xStart), static_cast<float>(yStart), 100.0f);
    path->Reverse();
}

}  // namespace

// ---- the grid ---------------------------------------------------------------------

CGrid::CGrid(int32_t l, int32_t t, int32_t h, int32_t v, int32_t w, int32_t ht)
    : left(l), top(t), cellWidth(w), cellHeight(ht), hcells(h), vcells(v), cells(nullptr), cellCount(0) {
    // A cell narrower than one unit would divide by zero; counts below zero
    // and grids beyond the 32-bit cell range hold no cells.
    if (cellWidth < 1) cellWidth = 1;
    if (cellHeight < 1) cellHeight = 1;
    if (hcells < 0) hcells = 0;
    if (vcells < 0) vcells = 0;
    const int64_t total = int64_t{hcells} * vcells;
    // The product is taken in 64 bits first. The limit of 536870911 cells keeps the byte size
    // within a signed 32-bit value, and a larger grid becomes an empty one.
    if (total > 0x7fffffff / static_cast<int64_t>(sizeof(int32_t))) {
        hcells = vcells = 0;
    }
    cellCount = hcells * vcells;
    // Cleared memory means that each cell starts out free. A grid without cells keeps a null
    // pointer.
    if (cellCount > 0) cells = static_cast<int32_t*>(MEMORY_ALLOC_CLEAR(sizeof(int32_t) * static_cast<size_t>(cellCount)));
}

CGrid::~CGrid() {
    if (cells != nullptr) MemoryManager::Free(cells);
}

bool CGrid::InArea(int32_t x, int32_t y) const {
    // The right and bottom edges are outside: left 0 with 10 cells of width 32 takes x up to 319.
    // A grid without cells contains no point, which is what keeps MotionGrid_Path off a null
    // array.
    return x >= left && int64_t{x} < int64_t{left} + int64_t{cellWidth} * hcells && y >= top &&
           int64_t{y} < int64_t{top} + int64_t{cellHeight} * vcells;
}

// ---- the table --------------------------------------------------------------------

CGrid* MotionGrid_Get(int32_t index) {
    if (index < 0 || index >= g_GridCount) return nullptr;
    // Null for a destroyed grid as well, so callers need just the one test.
    return g_Grids[index];
}

int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                          int32_t cellHeight) {
    int32_t index = 0;
    while (index < g_GridCount && g_Grids[index] != nullptr) ++index;
    // The lowest free index is used first: with grids 0, 1 and 2, destroying 1 makes the next grid
    // 1 again. The table grows only when no slot is free.
    if (index == g_GridCount) {
        MEMORY_SETLENGTH(&g_Grids, sizeof(CGrid*) * static_cast<size_t>(g_GridCount + 1));
        ++g_GridCount;
    }
    g_Grids[index] = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
    return index;
}

void MotionGrid_Destroy(int32_t index) {
    CGrid* g = MotionGrid_Get(index);
    if (g == nullptr) return;
    delete g;
    g_Grids[index] = nullptr;
}

void MotionGrid_ClearAll(int32_t index) {
    CGrid* g = MotionGrid_Get(index);
    // Frees forbidden cells too.
    if (g != nullptr && g->cellCount > 0) std::memset(g->cells, 0, sizeof(int32_t) * static_cast<size_t>(g->cellCount));
}

void MotionGrid_ClearCell(int32_t index, int32_t h, int32_t v) { SetCell(index, h, v, 0); }
void MotionGrid_AddCell(int32_t index, int32_t h, int32_t v) { SetCell(index, h, v, -1); }

int32_t MotionGrid_GetCell(int32_t index, int32_t h, int32_t v) {
    CGrid* g = MotionGrid_Get(index);
    // A missing grid or a cell outside it gives -1, the same answer as a forbidden cell.
    if (g == nullptr || h < 0 || h >= g->hcells || v < 0 || v >= g->vcells) return -1;
    return g->cells[h * g->vcells + v];
}

void MotionGrid_ClearRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SetRectangle(index, x1, y1, x2, y2, 0);
}

void MotionGrid_AddRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SetRectangle(index, x1, y1, x2, y2, -1);
}

void MotionGrid_AddInstance(int32_t index, CInstance* instance, bool precise) {
    CGrid* g = MotionGrid_Get(index);
    if (g == nullptr || instance == nullptr) return;
    const int32_t* box = instance->GetBoundingBox();
    const CellRange r = RangeOf(g, box[0], box[1], box[2], box[3]);
    // Without precise the whole bounding box is forbidden, even cells that the instance's shape
    // does not touch.
    if (!precise) {
        SetRange(g, r, -1);
        return;
    }
    for (int32_t h = r.h1; h <= r.h2; ++h) {
        for (int32_t v = r.v1; v <= r.v2; ++v) {
            int32_t& cell = g->cells[h * g->vcells + v];
            // Already forbidden, so the collision test is spared.
            if (cell == -1) continue;
            const float x1 = static_cast<float>(int64_t{h} * g->cellWidth + g->left);
            const float y1 = static_cast<float>(int64_t{v} * g->cellHeight + g->top);
            // The far edges are inclusive in this test, hence the - 1: a cell of width 32 at 0
            // covers 0 to 31 and does not reach into its neighbour.
            const float x2 = static_cast<float>(int64_t{h + 1} * g->cellWidth + g->left - 1);
            const float y2 = static_cast<float>(int64_t{v + 1} * g->cellHeight + g->top - 1);
            if (instance->CollisionRectangle(x1, y1, x2, y2, true)) cell = -1;
        }
    }
}

// Breadth-first search: a cell's number is its steps from the start plus 1, and a diagonal step
// counts the same as a straight one. Returns false, with the path untouched, when either point is
// outside the grid or in a forbidden cell, or when no route exists.
bool MotionGrid_Path(int32_t index, CPath* path, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal,
                     bool diagonals) {
    CGrid* g = MotionGrid_Get(index);
    if (g == nullptr || path == nullptr) return false;
    // A search that found its goal stops with cells still queued, so leftovers are dropped here.
    g_Queue.Empty();
    if (!g->InArea(xStart, yStart) || !g->InArea(xGoal, yGoal)) return false;
    const int32_t vc = g->vcells;
    // The InArea checks above make both offsets non-negative, so the divisions give valid cells.
    const int32_t start = ((xStart - g->left) / g->cellWidth) * vc + (yStart - g->top) / g->cellHeight;
    const int32_t goal = ((xGoal - g->left) / g->cellWidth) * vc + (yGoal - g->top) / g->cellHeight;
    int32_t* cells = g->cells;
    if (cells[start] == -1 || cells[goal] == -1) return false;

    // Starts at 1, since 0 would make the start look unvisited.
    cells[start] = 1;
    g_Queue.Push(start);
    bool found = false;
    for (;;) {
        const int32_t cell = g_Queue.Take();
        if (cell < 0) break;
        // Cells leave the queue in order of their numbers, so the goal comes out with the fewest
        // steps. The route has to be written now, before the numbers are cleared below.
        if (cell == goal) {
            WritePath(g, path, goal, xStart, yStart, xGoal, yGoal, diagonals);
            found = true;
            break;
        }
        const int32_t h = cell / vc, v = cell % vc;
        const int32_t w = cells[cell] + 1;
        // Which neighbours are open, all read before any is changed.
        const bool hasL = h > 0, hasR = h < g->hcells - 1, hasU = v > 0, hasD = v < vc - 1;
        // A column is vc cells long, so -vc and +vc step sideways and -1 and +1 step up and down.
        // The edge tests are needed because index - 1 from the top row would land in the bottom
        // row of the column before.
        const bool l = hasL && cells[cell - vc] == 0;
        const bool r = hasR && cells[cell + vc] == 0;
        const bool u = hasU && cells[cell - 1] == 0;
        const bool d = hasD && cells[cell + 1] == 0;
        const bool ld = hasL && hasD && cells[cell - vc + 1] == 0;
        const bool lu = hasL && hasU && cells[cell - vc - 1] == 0;
        const bool rd = hasR && hasD && cells[cell + vc + 1] == 0;
        const bool ru = hasR && hasU && cells[cell + vc - 1] == 0;
        auto visit = [&](int32_t c) {
            // Numbering the cell as it is queued, not when it is taken, keeps it from being queued
            // twice.
            cells[c] = w;
            g_Queue.Push(c);
        };
        if (l) visit(cell - vc);
        if (r) visit(cell + vc);
        if (u) visit(cell - 1);
        if (d) visit(cell + 1);
        if (diagonals) {
            // A diagonal needs both straight cells beside it open too. The saved flags are used
            // because those cells have just been numbered and no longer hold 0.
            if (ld && d && l) visit(cell - vc + 1);
            if (lu && u && l) visit(cell - vc - 1);
            if (rd && d && r) visit(cell + vc + 1);
            if (ru && u && r) visit(cell + vc - 1);
        }
    }
    // Turns the step numbers back into free cells and leaves each -1 alone. The early returns
    // above need no such pass, as they happen before any cell is numbered.
    for (int32_t i = 0; i < g->cellCount; ++i) {
        if (cells[i] > 0) cells[i] = 0;
    }
    return found;
}

std::vector<MotionGridCellRect> MotionGrid_CellRects(int32_t index) {
    std::vector<MotionGridCellRect> rects;
    CGrid* g = MotionGrid_Get(index);
    if (g == nullptr) return rects;
    rects.reserve(static_cast<size_t>(g->hcells) * static_cast<size_t>(g->vcells));
    for (int32_t h = 0; h < g->hcells; ++h) {
        for (int32_t v = 0; v < g->vcells; ++v) {
            const uint32_t c = (g->cells[h * g->vcells + v] == -1) ? COLOUR_FORBIDDEN : COLOUR_FREE;
            const float x1 = static_cast<float>(g->left + int64_t{h} * g->cellWidth);
            const float y1 = static_cast<float>(g->top + int64_t{v} * g->cellHeight);
            // Here the far edge is the next cell's near edge, so neighbouring rectangles meet
            // without a gap.
            const float x2 = static_cast<float>(g->left + int64_t{h + 1} * g->cellWidth);
            const float y2 = static_cast<float>(g->top + int64_t{v + 1} * g->cellHeight);
            rects.push_back({x1, y1, x2, y2, c});
        }
    }
    return rects;
}

void MotionGrid_ToDsGrid(int32_t index, int32_t dsGrid) {
    CGrid* g = MotionGrid_Get(index);
    int32_t slots = 0;
    CDS_Grid** grids = DS_GetGrids(&slots);
    // The slot itself may be null, which is reported like a bad index.
    CDS_Grid* target = (dsGrid >= 0 && dsGrid < slots && grids != nullptr) ? grids[dsGrid] : nullptr;
    if (g == nullptr || target == nullptr) {
        Error_Report("Invalid source or destination grid", false);
        return;
    }
    // Sizes must match exactly; otherwise nothing is copied.
    if (target->m_width != g->hcells || target->m_height != g->vcells) {
        Error_Report("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
        return;
    }
    for (int32_t h = 0; h < g->hcells; ++h) {
        for (int32_t v = 0; v < g->vcells; ++v) {
            TypedValue value;
            TypedValue_Reset(value);
            value.kind = VALUE_REAL;
            // Forbidden cells arrive as -1 and free ones as 0.
            value.real = static_cast<double>(g->cells[h * g->vcells + v]);
            target->SetCell(h, v, value);
        }
    }
}

void MotionGrid_FreeAll() {
    // Slots of destroyed grids are null, and deleting null does nothing.
    for (int32_t i = 0; i < g_GridCount; ++i) delete g_Grids[i];
    if (g_Grids != nullptr) MemoryManager::Free(g_Grids);
    // Resetting the pointer and count lets MotionGrid_Create start again from index 0.
    g_Grids = nullptr;
    g_GridCount = 0;
    g_Queue.Free();
}
