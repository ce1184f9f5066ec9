// Motion-planning grids: marking cells, the breadth-first path through cell
// centres (a known maze, tie-breaking, diagonals, random grids against an
// independent search), the table, instances, ds_grid copies and drawing.
#include "CollisionWorld.h"

#include <cstring>
#include <deque>
#include <random>

#include "core/TypedValue.h"
#include "data/DS_Grid.h"
#include "data/DS_Tables.h"
#include "world/MotionGrid_Main.h"

namespace {

// MotionGrid_FreeAll runs after each test, so no grid outlives the test that made it.
// RectanglesCellsAndTheTable depends on this when it expects its first two grids to get the
// indexes 0 and 1.
class MotionGridTest : public CollisionWorld {
protected:
    void TearDown() override {
        MotionGrid_FreeAll();
        DS_FreeAll();
        CollisionWorld::TearDown();
    }

    // Forbids the cells marked '#' in rows of text (row v is text[v]).
    static void Draw(int32_t grid, const std::vector<std::string>& rows) {
        // Only '#' has an effect: other characters leave a cell as it was rather than clearing it,
        // so the picture matches the grid only when the grid starts out free.
        for (size_t v = 0; v < rows.size(); ++v) {
            for (size_t h = 0; h < rows[v].size(); ++h) {
                if (rows[v][h] == '#') MotionGrid_AddCell(grid, static_cast<int32_t>(h), static_cast<int32_t>(v));
            }
        }
    }

    // Drops the speed and keeps the coordinates as pairs, so a whole route can be compared
    // exactly, order and length included, in one EXPECT_EQ.
    static std::vector<std::pair<float, float>> Points(const CPath& path) {
        std::vector<std::pair<float, float>> out;
        for (const SPathPoint& p : path.points) out.emplace_back(p.x, p.y);
        return out;
    }
};

using Points2 = std::vector<std::pair<float, float>>;

TEST_F(MotionGridTest, KnownMazeGivesTheCellCentres) {
    const int32_t g = MotionGrid_Create(0, 0, 5, 5, 10, 10);
    Draw(g, {"..#..", "#.#.#", ".....", ".###.", "...#."});
    CPath path;
    // The start (3, 6) lies in cell (0, 0) and the goal (47, 44) in cell (4, 4). The route
    // expected below has nine points for nine cells: the first and last are the exact coordinates
    // passed in, and the seven between are cell centres, such as 1 * 10 + 5 = 15 for column 1.
    ASSERT_TRUE(MotionGrid_Path(g, &path, 3, 6, 47, 44, false));
    EXPECT_EQ(Points(path), (Points2{{3, 6},
                                     {15, 5},
                                     {15, 15},
                                     {15, 25},
                                     {25, 25},
                                     {35, 25},
                                     {45, 25},
                                     {45, 35},
                                     {47, 44}}));
    EXPECT_EQ(path.kind, 0);
    EXPECT_FALSE(path.closed);
    for (const SPathPoint& p : path.points) EXPECT_EQ(p.speed, 100.0f);
    // The search leaves the cells as it found them.
    for (int32_t h = 0; h < 5; ++h) {
        // Free cells hold 0 and forbidden ones -1, so a positive value here would be a mark left
        // behind by the search.
        for (int32_t v = 0; v < 5; ++v) EXPECT_LE(MotionGrid_GetCell(g, h, v), 0);
    }
    EXPECT_EQ(MotionGrid_GetCell(g, 2, 0), -1);
}

TEST_F(MotionGridTest, TiesFollowTheExpansionAndTraceOrder) {
    // An origin away from zero and cells of unequal sides would expose a mix-up of the axes or a
    // forgotten offset.
    const int32_t g = MotionGrid_Create(100, 200, 3, 3, 8, 6);
    CPath path;
    // Right or down first: the trace back tries left before up, so the route
    // runs through the cell below the start.
    ASSERT_TRUE(MotionGrid_Path(g, &path, 101, 201, 109, 207, false));
    // The goal (109, 207) is in cell (1, 1), so the cells right of and below the start give
    // equally short routes. The middle point is the centre of cell (0, 1): 100 + 4 = 104 and 200 +
    // 6 + 3 = 209.
    EXPECT_EQ(Points(path), (Points2{{101, 201}, {104, 209}, {109, 207}}));
    // Diagonals: one step through the middle.
    ASSERT_TRUE(MotionGrid_Path(g, &path, 101, 201, 117, 213, true));
    // The goal is in cell (2, 2), and the only centre passed is that of cell (1, 1): 100 + 8 + 4 =
    // 112 and 200 + 6 + 3 = 209. The path still held the previous route, so a successful search
    // must replace the points, not append to them.
    EXPECT_EQ(Points(path), (Points2{{101, 201}, {112, 209}, {117, 213}}));
    // Same cell: the start and the goal only.
    ASSERT_TRUE(MotionGrid_Path(g, &path, 101, 201, 106, 205, true));
    EXPECT_EQ(Points(path), (Points2{{101, 201}, {106, 205}}));
}

TEST_F(MotionGridTest, NoDiagonalPastForbiddenNeighbours) {
    const int32_t g = MotionGrid_Create(0, 0, 3, 3, 10, 10);
    Draw(g, {".#.", "#..", "..."});
    CPath path;
    // This one point is the marker for the failing calls below: the count must still be 1 after
    // them.
    path.AddPoint(1, 2, 3);
    EXPECT_FALSE(MotionGrid_Path(g, &path, 5, 5, 15, 15, true));  // right and below forbidden
    EXPECT_EQ(path.points.size(), 1u);                            // a failed search leaves the path alone
    EXPECT_FALSE(MotionGrid_Path(g, &path, 15, 15, 15, 5, true));  // forbidden goal
    EXPECT_FALSE(MotionGrid_Path(g, &path, -1, 15, 15, 15, true)); // start outside
    EXPECT_FALSE(MotionGrid_Path(g, &path, 15, 15, 30, 15, true)); // goal just past the right edge
    EXPECT_FALSE(MotionGrid_Path(g + 1, &path, 15, 15, 25, 25, true));
    EXPECT_FALSE(MotionGrid_Path(g, nullptr, 15, 15, 25, 25, true));
    EXPECT_EQ(path.points.size(), 1u);
}

// The fixed seed makes each run use the same grids. Cells are numbered column by column, c =
// column * h + row, so c / h is the column and c % h the row; the grid calls and the reference
// search must both keep to this.
TEST_F(MotionGridTest, RandomGridsMatchAnIndependentSearch) {
    std::mt19937 rng(5150);
    const int32_t w = 100, h = 100;  // enough cells to grow the search queue twice
    const int32_t g = MotionGrid_Create(-50, 20, w, h, 4, 4);
    for (int round = 0; round < 6; ++round) {
        // The grid is reused between rounds and must start free, as the new blocked array does, or
        // old obstacles would make the two searches disagree.
        MotionGrid_ClearAll(g);
        std::vector<bool> blocked(static_cast<size_t>(w * h));
        for (int32_t c = 0; c < w * h; ++c) {
            blocked[static_cast<size_t>(c)] = (rng() % 100) < 25;
            if (blocked[static_cast<size_t>(c)]) MotionGrid_AddCell(g, c / h, c % h);
        }
        const int32_t start = static_cast<int32_t>(rng() % (w * h)), goal = static_cast<int32_t>(rng() % (w * h));
        // Start and goal are freed in both models, as a forbidden goal fails whatever the
        // distance. They may also be the same cell, which the point count below allows for.
        blocked[static_cast<size_t>(start)] = blocked[static_cast<size_t>(goal)] = false;
        MotionGrid_ClearCell(g, start / h, start % h);
        MotionGrid_ClearCell(g, goal / h, goal % h);
        // Distances by a plain breadth-first search.
        std::vector<int32_t> dist(static_cast<size_t>(w * h), -1);
        std::deque<int32_t> queue{start};
        dist[static_cast<size_t>(start)] = 0;
        while (!queue.empty()) {
            const int32_t c = queue.front();
            queue.pop_front();
            const int32_t ch = c / h, cv = c % h;
            // Four neighbours only, to match the call below that passes false for diagonals.
            const int32_t next[4][2] = {{ch - 1, cv}, {ch + 1, cv}, {ch, cv - 1}, {ch, cv + 1}};
            for (const auto& n : next) {
                // The range test must come before the index is formed: row h of one column would
                // otherwise become row 0 of the next, since ch * h + h equals (ch + 1) * h.
                if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h) continue;
                const size_t k = static_cast<size_t>(n[0] * h + n[1]);
                // A distance of 0 or more means the cell was reached already. The queue hands out
                // cells in order of distance, so the first value is the shortest and must not be
                // overwritten.
                if (blocked[k] || dist[k] >= 0) continue;
                dist[k] = dist[static_cast<size_t>(c)] + 1;
                queue.push_back(n[0] * h + n[1]);
            }
        }
        // The offsets 1 and 3, and 2 and 0 for the goal, stay below the cell size of 4, so the
        // points are off centre but in the intended cell. Start 203 is column 2, row 3: sx = -50 +
        // 8 + 1 = -41 and sy = 20 + 12 + 3 = 35.
        const int32_t sx = -50 + (start / h) * 4 + 1, sy = 20 + (start % h) * 4 + 3;
        const int32_t gx = -50 + (goal / h) * 4 + 2, gy = 20 + (goal % h) * 4;
        CPath path;
        const bool found = MotionGrid_Path(g, &path, sx, sy, gx, gy, false);
        const int32_t d = dist[static_cast<size_t>(goal)];
        ASSERT_EQ(found, d >= 0) << "round " << round;
        if (!found) continue;
        // A route of d steps has the start, d - 1 centres and the goal, so d + 1 points. With d =
        // 0 the start and goal points are still both stored, which gives 2.
        ASSERT_EQ(path.points.size(), static_cast<size_t>(d == 0 ? 2 : d + 1));
        // Consecutive centres are neighbouring free cells.
        for (size_t k = 1; k + 2 < path.points.size(); ++k) {
            const float dx = std::fabs(path.points[k + 1].x - path.points[k].x);
            const float dy = std::fabs(path.points[k + 1].y - path.points[k].y);
            // One step along one axis changes the sum by the cell size, 4; a diagonal step would
            // give 8 and a repeated cell 0.
            EXPECT_EQ(dx + dy, 4.0f);
            const int32_t ph = (static_cast<int32_t>(path.points[k].x) + 50) / 4;
            const int32_t pv = (static_cast<int32_t>(path.points[k].y) - 20) / 4;
            EXPECT_FALSE(blocked[static_cast<size_t>(ph * h + pv)]);
        }
    }
}

TEST_F(MotionGridTest, RectanglesCellsAndTheTable) {
    const int32_t g0 = MotionGrid_Create(10, 10, 4, 3, 10, 10);
    const int32_t g1 = MotionGrid_Create(0, 0, 2, 2, 1, 1);
    EXPECT_EQ(g0, 0);
    EXPECT_EQ(g1, 1);
    // The first corner falls in column (35 - 10) / 10 = 2 and row (25 - 10) / 10 = 1, so columns 2
    // to 3 and rows 1 to 2 are marked.
    MotionGrid_AddRectangle(g0, 35, 25, 1000, 1000);  // past the grid: only the cells inside
    EXPECT_EQ(MotionGrid_GetCell(g0, 2, 1), -1);
    EXPECT_EQ(MotionGrid_GetCell(g0, 3, 2), -1);
    EXPECT_EQ(MotionGrid_GetCell(g0, 1, 1), 0);
    EXPECT_EQ(MotionGrid_GetCell(g0, 2, 0), 0);
    MotionGrid_ClearRectangle(g0, 1000, 1000, 35, 25);  // corners in any order
    EXPECT_EQ(MotionGrid_GetCell(g0, 3, 2), 0);
    // Less than a cell left of the grid still marks column 0 (the division truncates).
    MotionGrid_AddRectangle(g0, 5, 10, 6, 10);
    EXPECT_EQ(MotionGrid_GetCell(g0, 0, 0), -1);
    MotionGrid_AddCell(g0, 4, 0);  // outside: nothing
    MotionGrid_AddCell(g0, -1, 0);
    // Reading outside the grid gives -1, the same as a forbidden cell, and so do an unknown and a
    // destroyed grid index in the checks below.
    EXPECT_EQ(MotionGrid_GetCell(g0, -1, 0), -1);
    EXPECT_EQ(MotionGrid_GetCell(g0, 3, 0), 0);
    EXPECT_EQ(MotionGrid_GetCell(7, 0, 0), -1);
    MotionGrid_Destroy(g0);
    EXPECT_EQ(MotionGrid_GetCell(g0, 1, 1), -1);
    EXPECT_EQ(MotionGrid_Create(0, 0, 1, 1, 1, 1), 0);  // the empty slot is reused
    EXPECT_EQ(MotionGrid_Create(0, 0, 1, 1, 1, 1), 2);
    // A zero cell size would divide by zero: it is taken as one unit.
    const int32_t flat = MotionGrid_Create(0, 0, 3, 3, 0, 0);
    MotionGrid_AddRectangle(flat, 1, 1, 1, 1);
    EXPECT_EQ(MotionGrid_GetCell(flat, 1, 1), -1);
}

TEST_F(MotionGridTest, InstancesMarkTheirCells) {
    const int32_t o = AddShaped("oBox", Square(15, 15, 1, false), false, {});
    Load();
    const int32_t g = MotionGrid_Create(0, 0, 4, 4, 10, 10);
    CInstance* i = Make(o, 5, 5);  // covers 5..19: cells 0 and 1 both ways
    i->markedDeleted = true;       // flags are not looked at
    MotionGrid_AddInstance(g, i, false);
    int32_t marked = 0;
    for (int32_t h = 0; h < 4; ++h) {
        for (int32_t v = 0; v < 4; ++v) marked += MotionGrid_GetCell(g, h, v) == -1;
    }
    // The count shows that no cell beyond the expected two by two block was touched.
    EXPECT_EQ(marked, 4);
    EXPECT_EQ(MotionGrid_GetCell(g, 1, 1), -1);
    EXPECT_EQ(MotionGrid_GetCell(g, 2, 1), 0);
}

TEST_F(MotionGridTest, PreciseInstanceMarksOnlyCellsItsMaskMeets) {
    // A 20 × 20 precise sprite whose mask holds only the top-left 5 × 5 corner.
    auto* s = new CSprite();
    s->width = 20;
    s->height = 20;
    // The box spans the whole sprite, edges included, although the mask fills only a corner. That
    // difference separates the two modes: the rough test marks even cell (1, 1), the precise one
    // only cell (0, 0).
    s->bbox = {0, 0, 19, 19};
    s->frameCount = 1;
    s->preciseMask = 1;
    std::vector<uint8_t> mask(400, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) mask[static_cast<size_t>(y * 20 + x)] = 1;
    s->masks.push_back(mask);
    const int32_t o = AddShaped("oCorner", Sprite_Add(s), false, {});
    Load();
    CInstance* i = Make(o, 0, 0);
    const int32_t rough = MotionGrid_Create(0, 0, 2, 2, 10, 10);
    const int32_t fine = MotionGrid_Create(0, 0, 2, 2, 10, 10);
    MotionGrid_AddInstance(rough, i, false);
    MotionGrid_AddInstance(fine, i, true);
    EXPECT_EQ(MotionGrid_GetCell(rough, 1, 1), -1);
    EXPECT_EQ(MotionGrid_GetCell(fine, 0, 0), -1);
    EXPECT_EQ(MotionGrid_GetCell(fine, 1, 0), 0);
    EXPECT_EQ(MotionGrid_GetCell(fine, 1, 1), 0);
}

TEST_F(MotionGridTest, CopyIntoADsGrid) {
    const int32_t g = MotionGrid_Create(0, 0, 3, 2, 10, 10);
    MotionGrid_AddCell(g, 2, 1);
    const int32_t ds = DS_CreateGrid(3, 2);
    MotionGrid_ToDsGrid(g, ds);
    int32_t slots = 0;
    CDS_Grid* target = DS_GetGrids(&slots)[ds];
    EXPECT_EQ(target->Cell(2, 1).real, -1.0);
    EXPECT_EQ(target->Cell(2, 1).Kind(), VALUE_REAL);
    EXPECT_EQ(target->Cell(0, 0).real, 0.0);
    // Also six cells, but with width and height swapped, so comparing the number of cells would
    // not be enough to refuse it.
    const int32_t wrong = DS_CreateGrid(2, 3);
    MotionGrid_ToDsGrid(g, wrong);
    // The assertion ends the test before a null error is dereferenced on the next line.
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_NE(std::strstr(g_ErrorLast->text, "Error, grid sizes do not match (mp_grid_to_ds_grid) "), nullptr);
    MotionGrid_ToDsGrid(g, 99);
    EXPECT_NE(std::strstr(g_ErrorLast->text, "Invalid source or destination grid"), nullptr);
}

TEST_F(MotionGridTest, CellsAreDrawnColumnByColumnRedWhenForbiddenGreenWhenFree) {
    const int32_t g = MotionGrid_Create(5, 7, 2, 1, 10, 20);
    MotionGrid_AddCell(g, 1, 0);
    const std::vector<MotionGridCellRect> drawn = MotionGrid_CellRects(g);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].x1, 5.0f);
    // The cell height is added to the origin, 7 + 20 = 27; likewise the right edge of column 1 is
    // 5 + 2 * 10 = 25.
    EXPECT_EQ(drawn[0].y2, 27.0f);
    EXPECT_EQ(drawn[0].colour, 32768u);
    EXPECT_EQ(drawn[1].x2, 25.0f);
    EXPECT_EQ(drawn[1].colour, 255u);
    EXPECT_TRUE(MotionGrid_CellRects(99).empty());
}

}  // namespace
