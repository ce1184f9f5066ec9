// Grids: cells, regions, disks, grid regions, sums and extremes, sorting.
#include <string>

#include "DSFixture.h"
#include "data/DS_Grid.h"

namespace {

// Fills a grid row by row with the numbers 0, 1, 2, ...
void Number(CDS_Grid& grid) {
    // Counts in row order, so cell (x, y) ends up holding y * width + x as a real; on a 4 by 2
    // grid, (2, 1) holds 6.
    int n = 0;
    for (int32_t y = 0; y < grid.m_height; ++y)
        for (int32_t x = 0; x < grid.m_width; ++x) grid.SetCell(x, y, Val(n++).v);
}

// The cells row by row, "." for a real 0, "#" for anything else.
std::string Shape(const CDS_Grid& grid) {
    // The kind is tested before the number, so a zero stored as another kind also shows as "#".
    // Rows are joined by "/" with none at the end: an untouched 3 by 2 grid gives ".../...".
    std::string out;
    for (int32_t y = 0; y < grid.m_height; ++y) {
        if (y) out += "/";
        for (int32_t x = 0; x < grid.m_width; ++x)
            out += grid.Cell(x, y).kind == VALUE_REAL && grid.Cell(x, y).real == 0.0 ? "." : "#";
    }
    return out;
}

// Reads the real field whatever the cell's kind is, so it means something only for cells known to
// hold reals; tests that expect a change of kind check the kind first.
double Real(const CDS_Grid& grid, int x, int y) { return grid.Cell(x, y).real; }

}  // namespace

TEST_F(DSTest, GridSingleCellOutOfBoundsWritesTheLine) {
    CDS_Grid grid(3, 2);
    // Column 3 is one past the last column of a grid 3 wide. The leading 7 is the grid number that
    // the message quotes, and the refused write must leave the cells as they were.
    grid.ApplyAt(7, GRID_OP_ADD, 3, 0, Val(1).v);
    EXPECT_EQ(Errors(), "Grid 7, index out of bounds writing [3,0] - size is [3,2]\n");
    EXPECT_EQ(Shape(grid), ".../...");
    grid.ApplyAt(7, GRID_OP_ADD, 2, 1, Val(4).v);
    // The cell starts at real 0, so the two steps give 0 + 4 = 4, then 4 * 2.5 = 10.
    grid.ApplyAt(7, GRID_OP_MULTIPLY, 2, 1, Val(2.5).v);
    EXPECT_EQ(Real(grid, 2, 1), 10.0);
}

struct AreaCase {
    const char* name;
    bool disk;
    // For a rectangle these are the two corners, x then y, cut to int32_t before the call. For a
    // disk, a and b are the centre, c is the radius and d is ignored.
    double a, b, c, d;
    const char* shape;
};

TEST_F(DSTest, GridRectanglesAndDisksClipAndCount) {
    const AreaCase cases[] = {
        {"corners reversed and outside", false, 5, 5, -2, -2, "###/###/###"},
        {"one row", false, 0, 1, 2, 1, ".../###/..."},
        {"wholly outside", false, 4, 4, 9, 9, ".../.../..."},
        {"disk radius 1: plus sign", true, 1, 1, 1, 0, ".#./###/.#."},
        {"disk radius 1.5: all", true, 1, 1, 1.5, 0, "###/###/###"},
        {"disk at a corner", true, 0, 0, 1, 0, "##./#../..."},
    };
    for (const AreaCase& c : cases) {
        // A fresh grid of zeros for each case, so that every "#" comes from this case's own call.
        CDS_Grid grid(3, 3);
        if (c.disk)
            grid.ApplyDisk(GRID_OP_SET, c.a, c.b, c.c, Val(1).v);
        else
            grid.ApplyRegion(GRID_OP_SET, static_cast<int32_t>(c.a), static_cast<int32_t>(c.b),
                             static_cast<int32_t>(c.c), static_cast<int32_t>(c.d), Val(1).v);
        EXPECT_EQ(Shape(grid), c.shape) << c.name;
    }
}

TEST_F(DSTest, GridAddAndMultiplyByCellKind) {
    CDS_Grid grid(4, 1);
    grid.SetCell(0, 0, Val("cd").v);
    grid.SetCell(1, 0, Val("cd").v);
    grid.SetCell(2, 0, Val("cd").v);
    grid.SetCell(3, 0, Val(3).v);
    // The outcome depends on both kinds. String plus string appends, a number added to a string
    // replaces it, multiplying a string leaves it alone, and a string added to a number replaces
    // the number.
    grid.ApplyAt(0, GRID_OP_ADD, 0, 0, Val("ab").v);
    grid.ApplyAt(0, GRID_OP_ADD, 1, 0, Val(2).v);
    grid.ApplyAt(0, GRID_OP_MULTIPLY, 2, 0, Val(2).v);
    grid.ApplyAt(0, GRID_OP_ADD, 3, 0, Val("s").v);
    EXPECT_EQ(Val(grid.Cell(0, 0)).Text(), "cdab");
    EXPECT_EQ(grid.Cell(1, 0).kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(Real(grid, 1, 0), 2.0);
    EXPECT_EQ(Val(grid.Cell(2, 0)).Text(), "cd");
    EXPECT_EQ(Val(grid.Cell(3, 0)).Text(), "s");

    // A long concatenation is kept whole.
    std::string longText(1500, 'x');
    grid.ApplyAt(0, GRID_OP_ADD, 0, 0, Val(longText.c_str()).v);
    EXPECT_EQ(Val(grid.Cell(0, 0)).Text().size(), 1504u);
}

TEST_F(DSTest, GridSumsMeansAndExtremes) {
    CDS_Grid grid(4, 1);
    grid.SetCell(0, 0, Val(1).v);
    grid.SetCell(1, 0, Val(2).v);
    grid.SetCell(2, 0, Val("x").v);
    grid.SetCell(3, 0, I32(3).v);
    Val mean;
    // The int32 3 is left out of both the total and the divisor: (1 + 2) / 2 = 1.5, where counting
    // it would give 6 / 3 = 2.
    grid.GetMean(mean.v, 0, 0, 3, 0);
    EXPECT_EQ(mean.v.real, 1.5);  // only plain reals count

    CDS_Grid numbers(3, 1);
    numbers.SetCell(0, 0, Val(1).v);
    numbers.SetCell(1, 0, Val(2).v);
    numbers.SetCell(2, 0, Val("3").v);
    Val sum;
    numbers.GetSum(sum.v, 0, 0, 2, 0);
    EXPECT_EQ(sum.v.real, 6.0);  // strings through their number
    Val diskSum;
    // Radius 1 around (1, 0) covers all three cells, yet the disk form skips the string "3" that
    // the rectangle form added.
    numbers.GetDiskSum(diskSum.v, 1, 0, 1);
    EXPECT_EQ(diskSum.v.real, 3.0);  // plain reals only
    Val diskMean;
    numbers.GetDiskMean(diskMean.v, 1, 0, 1);
    EXPECT_EQ(diskMean.v.real, 1.5);

    CDS_Grid mixed(3, 1);
    mixed.SetCell(0, 0, Val(1).v);
    mixed.SetCell(1, 0, Val("a").v);
    mixed.SetCell(2, 0, Val(5).v);
    Val max;
    // A string outranks any number here, so "a" wins over 5, and the mix is reported once for the
    // whole call.
    mixed.GetMax(max.v, 0, 0, 2, 0);
    EXPECT_EQ(max.Text(), "a");
    EXPECT_EQ(Count(Errors(), "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n"),
              1);
    Val min;
    mixed.GetDiskMin(min.v, 1, 0, 5);
    EXPECT_EQ(min.v.real, 1.0);
    EXPECT_EQ(Count(Errors(), "ds_grid_get_disk_min called"), 1);

    // A string first: only release mode calls that mixed.
    CDS_Grid stringFirst(2, 1);
    stringFirst.SetCell(0, 0, Val("a").v);
    stringFirst.SetCell(1, 0, Val(1).v);
    // Drops the warnings gathered above; otherwise the check for empty error text below would
    // fail.
    ClearText();
    Val best;
    stringFirst.GetMax(best.v, 0, 0, 1, 0);
    EXPECT_EQ(best.Text(), "a");
    EXPECT_EQ(Errors(), "");
    g_DSReleaseMode = true;
    stringFirst.GetMax(best.v, 0, 0, 1, 0);
    EXPECT_NE(Errors().find("ds_grid_get_max"), std::string::npos);

    // An empty area leaves the result as it was.
    Val untouched("preset");
    mixed.GetMin(untouched.v, 5, 5, 9, 9);
    EXPECT_EQ(untouched.Text(), "preset");
}

TEST_F(DSTest, GridRegionCopyWithinOneGridDoesNotSmear) {
    CDS_Grid grid(4, 2);
    Number(grid);  // row 0: 0 1 2 3, row 1: 4 5 6 7
    // Source and destination share column 1. Copying in place from left to right would put 0 into
    // (1, 0) and then carry that 0 on to (2, 0), which must receive the old 1.
    grid.ApplyGridRegion(GRID_OP_SET, &grid, 0, 0, 1, 1, 1, 0);
    EXPECT_EQ(Real(grid, 0, 0), 0.0);
    EXPECT_EQ(Real(grid, 1, 0), 0.0);
    EXPECT_EQ(Real(grid, 2, 0), 1.0);
    EXPECT_EQ(Real(grid, 3, 0), 3.0);
    EXPECT_EQ(Real(grid, 1, 1), 4.0);
    EXPECT_EQ(Real(grid, 2, 1), 5.0);

    // Leftward and upward, clipped at negative positions.
    CDS_Grid other(3, 3);
    Number(other);
    CDS_Grid target(3, 3);
    // Each source cell lands one left and one up, so source (1, 1), holding 4, reaches (0, 0). The
    // source's first row and column fall outside, and nothing lands on (2, 2).
    target.ApplyGridRegion(GRID_OP_ADD, &other, 0, 0, 2, 2, -1, -1);
    EXPECT_EQ(Real(target, 0, 0), 4.0);
    EXPECT_EQ(Real(target, 1, 1), 8.0);
    EXPECT_EQ(Real(target, 2, 2), 0.0);
}

TEST_F(DSTest, GridResizeSortAndSearch) {
    CDS_Grid grid(2, 2);
    Number(grid);
    grid.Resize(3, 1);
    EXPECT_EQ(Real(grid, 0, 0), 0.0);
    EXPECT_EQ(Real(grid, 1, 0), 1.0);
    EXPECT_EQ(grid.Cell(2, 0).kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(Real(grid, 2, 0), 0.0);

    CDS_Grid rows(2, 3);
    const double keys[] = {2, 9, 5};
    for (int y = 0; y < 3; ++y) {
        rows.SetCell(0, y, Val(keys[y]).v);
        // Tags each row with its starting place, so after sorting the tag shows whether both
        // columns moved together: key 9 must still sit beside 101.
        rows.SetCell(1, y, Val(100 + y).v);
    }
    rows.Sort(0, -1);
    EXPECT_EQ(Real(rows, 0, 0), 9.0);
    EXPECT_EQ(Real(rows, 1, 0), 101.0);  // rows move whole
    EXPECT_EQ(Real(rows, 0, 2), 2.0);
    rows.Sort(0, 1);
    EXPECT_EQ(Real(rows, 0, 0), 2.0);
    EXPECT_EQ(Real(rows, 1, 0), 100.0);
    rows.Sort(5, 1);  // outside the grid: nothing

    CDS_Grid search(3, 2);
    search.SetCell(2, 0, Val(7).v);
    search.SetCell(0, 1, Val(7).v);
    Val x, y, exists, none;
    // Scanning column 0 first meets the 7 at (0, 1) before the one at (2, 0). The x and y searches
    // run separately and must settle on the same cell.
    search.ValueX(x.v, 0, 0, 2, 1, Val(7).v);
    search.ValueY(y.v, 0, 0, 2, 1, Val(7).v);
    search.ValueExists(exists.v, 0, 0, 2, 1, Val(7).v);
    search.ValueDiskX(none.v, 0, 0, 1, Val(8).v);
    EXPECT_EQ(x.v.real, 0.0);  // columns are scanned first
    EXPECT_EQ(y.v.real, 1.0);
    EXPECT_EQ(exists.v.real, 1.0);
    EXPECT_EQ(none.v.real, -1.0);

    // The disk searches: around (2, 0) only that cell is near enough.
    const struct {
        double xc, yc, r, value;
        // Expected answers; a value not found gives 0 for exists and -1 for both coordinates.
        double exists, x, y;
    } disks[] = {
        {0, 0, 1, 7, 1, 0, 1},  // (0, 1) in the disk, (2, 0) not
        {2, 0, 0.5, 7, 1, 2, 0},
        {1, 0, 0.5, 7, 0, -1, -1},
    };
    for (const auto& d : disks) {
        Val e, dx, dy;
        search.ValueDiskExists(e.v, d.xc, d.yc, d.r, Val(d.value).v);
        search.ValueDiskX(dx.v, d.xc, d.yc, d.r, Val(d.value).v);
        search.ValueDiskY(dy.v, d.xc, d.yc, d.r, Val(d.value).v);
        EXPECT_EQ(e.v.real, d.exists) << d.xc << "," << d.yc << "," << d.r;
        EXPECT_EQ(dx.v.real, d.x) << d.xc << "," << d.yc << "," << d.r;
        EXPECT_EQ(dy.v.real, d.y) << d.xc << "," << d.yc << "," << d.r;
    }
    Val diskMax;
    search.GetDiskMax(diskMax.v, 2, 1, 1);  // (1, 1), (2, 0), (2, 1)
    EXPECT_EQ(diskMax.v.real, 7.0);
}

TEST_F(DSTest, GridShuffleKeepsEveryValue) {
    CDS_Grid grid(4, 4);
    Number(grid);
    Val before;
    grid.GetSum(before.v, 0, 0, 3, 3);
    grid.Shuffle();
    Val after;
    grid.GetSum(after.v, 0, 0, 3, 3);
    EXPECT_EQ(before.v.real, after.v.real);
    // The equal sums alone could hide one value lost and others changed to match. Finding all 16
    // distinct numbers in 16 cells proves that each is there exactly once.
    for (int v = 0; v < 16; ++v) {
        Val found;
        grid.ValueExists(found.v, 0, 0, 3, 3, Val(v).v);
        EXPECT_EQ(found.v.real, 1.0) << v;
    }
}
