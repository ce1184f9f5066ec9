/*
 * Keeps a two-dimensional block of typed values and works on single cells, rectangles and disks of
 * it. SetSize makes the block, and the constructor, destructor, Resize and Copy go through it. A
 * region method lets ScanRect or ScanDisk clip its area and walk it, and passes a small test:
 * writers hand the cell to CellOp, readers gather a sum, a best cell or a first match and then
 * fill a result value. ApplyGridRegion has a walk of its own because its two areas may overlap.
 * Sort and Shuffle rearrange cells bit for bit; other writes go through the value functions, which
 * look after ownership.
 */
#include "data/DS_Grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/DS_Hooks.h"
#include "data/DS_Value.h"

bool g_DSReleaseMode = false;

namespace {

// An inclusive range of columns or rows; empty when first > last.
struct Span {
    int32_t first;
    int32_t last;
};

int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }

// The two bounds may come in either order and lie outside the grid. With size 10, bounds 12 and -3
// give 0..9, while 12 and 15 give lo 12 above hi 9 and so the empty span. A size of 0 makes hi -1,
// so it is empty too.
Span ClipSpan(int64_t a, int64_t b, int32_t size) {
    const int64_t lo = Max64(0, Min64(a, b));
    const int64_t hi = Min64(static_cast<int64_t>(size) - 1, Max64(a, b));
    if (lo > hi) return {0, -1};
    return {static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
}

// Rounds a double bound toward an integer without leaving the 64-bit range.
int64_t ClampToInt64(double d) {
    // Casting NaN or a double outside the 64-bit range to an integer is undefined in C++, so both
    // are caught before the cast. The limit of 4e18 lies well inside the range, which ends near
    // 9.2e18.
    if (std::isnan(d)) return 0;
    if (d > 4e18) return INT64_C(4000000000000000000);
    if (d < -4e18) return -INT64_C(4000000000000000000);
    return static_cast<int64_t>(d);
}

// Gives one axis of the box around the disk, rounded outward so that no cell of the disk is lost;
// InDisk then decides cell by cell. Centre 2.5 and radius 1 in a size of 4 give floor(1.5) = 1 and
// ceil(3.5) = 4, clipped to 1..3. A NaN centre gives at most cell 0, which InDisk turns down
// because a comparison with NaN is false.
Span DiskSpan(double centre, double r, int32_t size) {
    const int64_t lo = Max64(0, ClampToInt64(std::floor(centre - r)));
    const int64_t hi = Min64(static_cast<int64_t>(size) - 1, ClampToInt64(std::ceil(centre + r)));
    if (lo > hi) return {0, -1};
    return {static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
}

// Measures to the cell's integer coordinates, not to its middle, and counts the rim as inside:
// with centre (2, 2) and radius 1, cell (3, 2) is in and cell (3, 3) is out, as 1 < 2.
bool InDisk(int32_t i, int32_t j, double xc, double yc, double r) {
    const double dx = i - xc;
    const double dy = j - yc;
    return r * r >= dx * dx + dy * dy;
}

double CellAsNumber(const TypedValue& cell) {
    TypedValue copy = cell;  // the getter reads an argument array; this view owns nothing
    return QBGetReal(&copy, 0);
}

bool IsStringKind(const TypedValue& v) { return v.Kind() == VALUE_STRING; }

// In release mode a string and a non-string count as mixed in either order. Otherwise only a
// string cell met while the best is not a string counts, so a best of "a" followed by the cell 5
// goes unreported.
bool IsMixed(const TypedValue& best, const TypedValue& cell) {
    if (g_DSReleaseMode) return IsStringKind(best) != IsStringKind(cell);
    return !IsStringKind(best) && IsStringKind(cell);
}


// The two areas every region operation walks, x outer and y inner: test(x, y,
// cell) is called on each cell until it answers true (then so does the scan).
template <typename Grid, typename Test>
bool ScanRect(Grid& grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Test test) {
    const Span xs = ClipSpan(x1, x2, grid.m_width);
    const Span ys = ClipSpan(y1, y2, grid.m_height);
    for (int32_t x = xs.first; x <= xs.last; ++x)
        for (int32_t y = ys.first; y <= ys.last; ++y)
            if (test(x, y, grid.Cell(x, y))) return true;
    return false;
}

// The test is taken by value here and in ScanRect, so a caller that needs its state after the scan
// must pass it through std::ref; otherwise the scan fills a copy that is then lost.
template <typename Grid, typename Test>
bool ScanDisk(Grid& grid, double xc, double yc, double r, Test test) {
    const Span xs = DiskSpan(xc, r, grid.m_width);
    const Span ys = DiskSpan(yc, r, grid.m_height);
    for (int32_t i = xs.first; i <= xs.last; ++i)
        for (int32_t j = ys.first; j <= ys.last; ++j)
            if (InDisk(i, j, xc, yc, r) && test(i, j, grid.Cell(i, j))) return true;
    return false;
}

// Widens before subtracting, so the count is made in 64 bits. The span 2..5 gives 4 cells, the
// empty span 0..-1 gives 0.
int64_t SpanCells(Span s) { return s.first <= s.last ? int64_t(s.last) - s.first + 1 : 0; }

// The sum and count of the plain reals (kind word exactly 0) that a scan passes.
struct PlainReals {
    double sum = 0.0;
    int64_t count = 0;
    bool operator()(int32_t, int32_t, const TypedValue& cell) {
        // Tests the whole kind word rather than Kind(), so a cell of another kind adds neither to
        // the sum nor to the count.
        if (cell.kind == VALUE_REAL) {
            sum += cell.real;
            ++count;
        }
        // False keeps the scan going, so the whole area is gathered.
        return false;
    }
};

}  // namespace

// Must clip just as ScanRect does, or the count no longer matches the walk; DiskCells is tied to
// ScanDisk in the same way.
int64_t CDS_Grid::RectCells(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    return SpanCells(ClipSpan(x1, x2, m_width)) * SpanCells(ClipSpan(y1, y2, m_height));
}

int64_t CDS_Grid::DiskCells(double xc, double yc, double r) const {
    return SpanCells(DiskSpan(xc, r, m_width)) * SpanCells(DiskSpan(yc, r, m_height));
}

bool DS_GridSizeAllowed(int64_t width, int64_t height) {
    // The sides are tested one by one first, so the product below is at most the square of
    // DS_MAX_CELLS.
    if (width > DS_MAX_CELLS || height > DS_MAX_CELLS) return false;
    return width <= 0 || height <= 0 || width * height <= DS_MAX_CELLS;
}

// Relies on the member initializers: with m_cells null, SetSize finds no old values to release.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() { Destroy(); }

void CDS_Grid::SetCell(int32_t x, int32_t y, const TypedValue& value) { DS_AssignValue(Cell(x, y), value); }

void CDS_Grid::SetSize(int32_t width, int32_t height) {
    // The block, not the sides, tells whether there are values. Sides of -3 and -4 are stored as
    // given and their product is a positive 12, yet no block stands behind them.
    if (m_cells) {
        // Counts with the old sides, so this has to run before the new ones are stored at the end.
        const int64_t n = static_cast<int64_t>(m_width) * m_height;
        for (int64_t i = 0; i < n; ++i) DS_ReleaseValue(m_cells[i]);
    }
    // Only a grid with positive sides has a block; other sizes make every loop empty.
    if (width > 0 && height > 0) {
        const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
        MemoryManager::Free(m_cells);
        // The cleared block makes each new cell the real 0, because the kind word of a real is 0.
        // That also lets the first assignment to a cell find nothing to release.
        m_cells = static_cast<TypedValue*>(MEMORY_ALLOC_CLEAR(sizeof(TypedValue) * n));
    } else {
        MemoryManager::Free(m_cells);
        m_cells = nullptr;
    }
    m_width = width;
    m_height = height;
}

void CDS_Grid::Resize(int32_t width, int32_t height) {
    TypedValue* oldCells = m_cells;
    const int32_t oldWidth = m_width;
    const int32_t oldHeight = m_height;
    // Detaches the old block so that SetSize neither releases nor frees it; its values are still
    // needed for the copy below.
    m_cells = nullptr;
    m_width = 0;
    m_height = 0;
    SetSize(width, height);
    if (oldCells) {
        // Only the corner common to both sizes is carried over. Going from 3 x 2 to 2 x 4 keeps
        // columns 0 and 1 of rows 0 and 1, and rows 2 and 3 stay at 0.
        for (int32_t y = 0; y < oldHeight && y < m_height; ++y)
            for (int32_t x = 0; x < oldWidth && x < m_width; ++x) {
                // Cell() already reckons with the new width, so the old offset is worked out by
                // hand: (1, 1) is at 4 in a width of 3 but at 3 in a width of 2.
                const size_t old = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(oldWidth);
                DS_AssignValue(Cell(x, y), oldCells[old]);
            }
        const int64_t n = static_cast<int64_t>(oldWidth) * oldHeight;
        // The new cells hold copies of their own, so all the old values are released, both the
        // copied ones and those cut off.
        for (int64_t i = 0; i < n; ++i) DS_ReleaseValue(oldCells[i]);
        MemoryManager::Free(oldCells);
    }
}

void CDS_Grid::Copy(const CDS_Grid* source) {
    // Copying a grid onto itself must stop here, since SetSize would release the very cells that
    // are to be read.
    if (source == this || source == nullptr) return;
    SetSize(source->m_width, source->m_height);
    if (m_cells == nullptr) return;
    for (int32_t x = 0; x < m_width; ++x)
        for (int32_t y = 0; y < m_height; ++y) DS_AssignValue(Cell(x, y), source->Cell(x, y));
}

void CDS_Grid::Clear(const TypedValue& value) {
    if (m_cells == nullptr) return;
    for (int32_t x = 0; x < m_width; ++x)
        for (int32_t y = 0; y < m_height; ++y) DS_AssignValue(Cell(x, y), value);
}

void CDS_Grid::CellOp(int32_t operation, TypedValue& cell, const TypedValue& value) {
    // "String" here is a kind word of exactly 1: a marked value is not a string.
    const bool cellString = cell.kind == VALUE_STRING;
    const bool valueString = value.kind == VALUE_STRING;
    switch (operation) {
        case GRID_OP_SET:
            DS_AssignValue(cell, value);
            break;
        case GRID_OP_ADD:
            // Adding two strings joins them, with a null text counting as empty.
            if (cellString && valueString) {
                std::string text = TypedValue_GetText(cell) ? TypedValue_GetText(cell) : "";
                text += TypedValue_GetText(value) ? TypedValue_GetText(value) : "";
                // Both texts are already in the local string, so releasing the cell cannot take
                // away what the new string is made from.
                DS_ReleaseValue(cell);
                TypedValue_MakeString(cell, text.c_str());
            } else if (cellString || valueString) {
                // When just one side is a string, adding replaces the cell: 5 plus "a" leaves "a",
                // and "a" plus 5 leaves 5.
                DS_AssignValue(cell, value);
            } else {
                const double sum = CellAsNumber(cell) + CellAsNumber(value);
                TypedValue_SetReal(cell, sum);
            }
            break;
        case GRID_OP_MULTIPLY:
            // A string on either side leaves the cell as it was.
            if (!cellString && !valueString) {
                const double product = CellAsNumber(cell) * CellAsNumber(value);
                TypedValue_SetReal(cell, product);
            }
            break;
        default:
            break;
    }
}

void CDS_Grid::ApplyAt(int32_t gridIndex, int32_t operation, int32_t x, int32_t y, const TypedValue& value) {
    if (x >= 0 && x < m_width && y >= 0 && y < m_height) {
        CellOp(operation, Cell(x, y), value);
        return;
    }
    // A write outside the grid is reported and changes nothing; the grid index serves only this
    // message.
    rel_csol->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y, m_width,
                     m_height);
}

void CDS_Grid::ApplyRegion(int32_t operation, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TypedValue& value) {
    ScanRect(*this, x1, y1, x2, y2, [&](int32_t, int32_t, TypedValue& cell) {
        CellOp(operation, cell, value);
        return false;
    });
}

void CDS_Grid::ApplyDisk(int32_t operation, double xc, double yc, double r, const TypedValue& value) {
    ScanDisk(*this, xc, yc, r, [&](int32_t, int32_t, TypedValue& cell) {
        CellOp(operation, cell, value);
        return false;
    });
}

// Correct when source and destination are one grid and the areas overlap: the
// walk runs away from the side the cells move to.
void CDS_Grid::ApplyGridRegion(int32_t operation, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t xpos, int32_t ypos) {
    if (source == nullptr) return;
    // The corners are ordered and clipped to the source, in 64 bits so that the shifts below
    // cannot overflow.
    int64_t sx0 = Max64(0, Min64(x1, x2));
    int64_t sx1 = Min64(static_cast<int64_t>(source->m_width) - 1, Max64(x1, x2));
    int64_t sy0 = Max64(0, Min64(y1, y2));
    int64_t sy1 = Min64(static_cast<int64_t>(source->m_height) - 1, Max64(y1, y2));
    int64_t px = xpos;
    int64_t py = ypos;
    // A destination left of the grid drops as many source columns as fall outside. With xpos -2
    // and source columns 0..4, columns 2..4 go to 0..2. Rows are treated alike.
    if (px < 0) {
        sx0 -= px;
        px = 0;
    }
    if (py < 0) {
        sy0 -= py;
        py = 0;
    }
    // Cuts what would run past the right or lower side. In a width of 10, source columns 2..6 sent
    // to 7 would end at 11, so sx1 becomes 9 + 2 - 7 = 4 and columns 2..4 land on 7..9.
    if (px + (sx1 - sx0) > static_cast<int64_t>(m_width) - 1) sx1 = static_cast<int64_t>(m_width) - 1 + sx0 - px;
    if (py + (sy1 - sy0) > static_cast<int64_t>(m_height) - 1) sy1 = static_cast<int64_t>(m_height) - 1 + sy0 - py;
    // The shift is taken after the clipping, and is then the same for all cells.
    const int64_t dx = px - sx0;
    const int64_t dy = py - sy0;
    if (sx0 > sx1 || sy0 > sy1) return;

    // Moving columns 0..2 to 1..3 within one grid must write 3 from 2 first, or column 2 would be
    // overwritten before it is read. The order of y matters when the columns stay put; otherwise
    // source and destination lie in different columns.
    const bool xDown = sx0 < px;
    const bool yDown = sy0 < py;
    for (int64_t ix = 0; ix <= sx1 - sx0; ++ix) {
        const int64_t x = xDown ? sx1 - ix : sx0 + ix;
        for (int64_t iy = 0; iy <= sy1 - sy0; ++iy) {
            const int64_t y = yDown ? sy1 - iy : sy0 + iy;
            if (x < 0 || y < 0 || x + dx < 0 || y + dy < 0) continue;
            if (x + dx >= m_width || y + dy >= m_height || x >= source->m_width || y >= source->m_height) continue;
            // A set from a cell of this grid copies first: the source may be overwritten by the release.
            const TypedValue from = source->Cell(static_cast<int32_t>(x), static_cast<int32_t>(y));
            TypedValue held;
            DS_CopyValue(held, from);
            CellOp(operation, Cell(static_cast<int32_t>(x + dx), static_cast<int32_t>(y + dy)), held);
            // CellOp stores a copy or a new value, so the held copy is given back on each pass.
            DS_ReleaseValue(held);
        }
    }
}

void CDS_Grid::GetSum(TypedValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    // Makes the result a real before the scan, so that the last line need only fill in its number.
    // An area without cells gives 0.
    TypedValue_SetReal(result, 0.0);
    double sum = 0.0;
    ScanRect(*this, x1, y1, x2, y2, [&](int32_t, int32_t, const TypedValue& cell) {
        // Every cell goes through the numeric getter here, whereas the mean and the disk sum take
        // plain reals only.
        sum += CellAsNumber(cell);
        return false;
    });
    result.real = sum;
}

void CDS_Grid::GetMean(TypedValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    TypedValue_SetReal(result, 0.0);
    PlainReals reals;
    ScanRect(*this, x1, y1, x2, y2, std::ref(reals));
    // Only the reals count in the divisor: cells 2, "a" and 4 give 6 / 2 = 3. Without any real the
    // result stays 0 and nothing is divided by zero.
    if (reals.count > 0) result.real = reals.sum / static_cast<double>(reals.count);
}

void CDS_Grid::GetDiskSum(TypedValue& result, double xc, double yc, double r) const {
    TypedValue_SetReal(result, 0.0);
    PlainReals reals;
    ScanDisk(*this, xc, yc, r, std::ref(reals));
    result.real = reals.sum;
}

void CDS_Grid::GetDiskMean(TypedValue& result, double xc, double yc, double r) const {
    TypedValue_SetReal(result, 0.0);
    PlainReals reals;
    ScanDisk(*this, xc, yc, r, std::ref(reals));
    if (reals.count > 0) result.real = reals.sum / static_cast<double>(reals.count);
}

namespace {

constexpr const char* kMixedMax = "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n";
constexpr const char* kMixedMin = "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n";
constexpr const char* kMixedDiskMin =
    "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n";

// Keeps the best cell a scan passes by the comparison sign: +1 maximum, -1
// minimum; ties keep the earlier cell. The result is left alone when the area
// holds no cell.
class BestCell {
public:
    explicit BestCell(int sign) : m_sign(sign) {}
    bool operator()(int32_t, int32_t, const TypedValue& cell) {
        if (m_best == nullptr) {
            m_best = &cell;
            return false;
        }
        // Compares with the best cell so far, not with all cells passed, so whether the warning
        // comes can depend on the order of the cells.
        if (IsMixed(*m_best, cell)) m_mixed = true;
        const int r = CompareValues(*m_best, cell, g_DSEpsilon);
        if ((m_sign > 0 && r < 0) || (m_sign < 0 && r > 0)) m_best = &cell;
        return false;
    }
    void Finish(TypedValue& result, const char* warning) const {
        if (m_mixed) rel_csol->Output("%s", warning);
        if (m_best) DS_AssignValue(result, *m_best);
    }

private:
    int m_sign;
    // Points into the grid's own block, so Finish has to run before the grid is changed or
    // resized.
    const TypedValue* m_best = nullptr;
    bool m_mixed = false;
};

// Finds the first cell equal to the value; its x and y, or -1 and -1.
struct FirstEqual {
    // A reference, so the value must outlive the scan.
    const TypedValue& value;
    int32_t x = -1;
    int32_t y = -1;
    bool operator()(int32_t cx, int32_t cy, const TypedValue& cell) {
        // Equality allows for the epsilon of the containers, so numbers need not match bit for
        // bit.
        if (CompareValues(cell, value, g_DSEpsilon) != 0) return false;
        x = cx;
        y = cy;
        return true;
    }
};

}  // namespace

void CDS_Grid::GetMax(TypedValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    BestCell best(1);
    ScanRect(*this, x1, y1, x2, y2, std::ref(best));
    best.Finish(result, kMixedMax);
}

void CDS_Grid::GetMin(TypedValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    BestCell best(-1);
    ScanRect(*this, x1, y1, x2, y2, std::ref(best));
    best.Finish(result, kMixedMin);
}

void CDS_Grid::GetDiskMax(TypedValue& result, double xc, double yc, double r) const {
    BestCell best(1);
    ScanDisk(*this, xc, yc, r, std::ref(best));
    best.Finish(result, kMixedMax);
}

void CDS_Grid::GetDiskMin(TypedValue& result, double xc, double yc, double r) const {
    BestCell best(-1);
    ScanDisk(*this, xc, yc, r, std::ref(best));
    best.Finish(result, kMixedDiskMin);
}

void CDS_Grid::ValueExists(TypedValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const TypedValue& value) const {
    // The scan's own answer is enough here, so the test may be passed by value.
    TypedValue_SetReal(result, ScanRect(*this, x1, y1, x2, y2, FirstEqual{value}) ? 1.0 : 0.0);
}

void CDS_Grid::ValueX(TypedValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TypedValue& value) const {
    FirstEqual found{value};
    // With x as the outer loop the lowest column wins: of matches at (2, 0) and (1, 3), the second
    // is found. ValueY runs the same scan, so on an unchanged grid the two name one cell.
    ScanRect(*this, x1, y1, x2, y2, std::ref(found));
    TypedValue_SetReal(result, found.x);
}

void CDS_Grid::ValueY(TypedValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TypedValue& value) const {
    FirstEqual found{value};
    ScanRect(*this, x1, y1, x2, y2, std::ref(found));
    TypedValue_SetReal(result, found.y);
}

void CDS_Grid::ValueDiskExists(TypedValue& result, double xc, double yc, double r, const TypedValue& value) const {
    TypedValue_SetReal(result, ScanDisk(*this, xc, yc, r, FirstEqual{value}) ? 1.0 : 0.0);
}

void CDS_Grid::ValueDiskX(TypedValue& result, double xc, double yc, double r, const TypedValue& value) const {
    FirstEqual found{value};
    ScanDisk(*this, xc, yc, r, std::ref(found));
    TypedValue_SetReal(result, found.x);
}

void CDS_Grid::ValueDiskY(TypedValue& result, double xc, double yc, double r, const TypedValue& value) const {
    FirstEqual found{value};
    ScanDisk(*this, xc, yc, r, std::ref(found));
    TypedValue_SetReal(result, found.y);
}

// Sorts the row numbers by the column (a merge sort, which stays in bounds
// whatever the comparison answers), then moves whole rows bit for bit.
void CDS_Grid::Sort(int32_t column, int32_t direction) {
    if (column < 0 || column >= m_width || m_height <= 1 || m_cells == nullptr) return;
    std::vector<int32_t> rows(static_cast<size_t>(m_height));
    for (int32_t i = 0; i < m_height; ++i) rows[static_cast<size_t>(i)] = i;
    std::vector<int32_t> scratch(rows.size());
    auto before = [&](int32_t a, int32_t b) {
        // The sign of direction sets the order: positive is ascending, negative descending. With 0
        // no row comes before another and the rows stay as they are.
        return CompareValues(Cell(column, a), Cell(column, b), g_DSEpsilon) * direction < 0;
    };
    // Merges runs of 1, then 2, then 4 rows and so on, from rows into scratch.
    for (size_t width = 1; width < rows.size(); width *= 2) {
        for (size_t lo = 0; lo < rows.size(); lo += 2 * width) {
            // The ends are held to the row count. With 5 rows and width 1, the last round has lo 4
            // and mid and hi 5, so the lone row is just copied.
            const size_t mid = std::min(lo + width, rows.size());
            const size_t hi = std::min(lo + 2 * width, rows.size());
            // The right run gives a row only when it comes strictly before the left one, so equal
            // rows keep their order in both directions.
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi) scratch[out++] = before(rows[b], rows[a]) ? rows[b++] : rows[a++];
            while (a < mid) scratch[out++] = rows[a++];
            while (b < hi) scratch[out++] = rows[b++];
        }
        // The merged order becomes the input of the next pass, and after the last pass it is the
        // result.
        rows.swap(scratch);
    }
    const size_t rowBytes = sizeof(TypedValue) * static_cast<size_t>(m_width);
    std::vector<TypedValue> block(static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
    // Rows are overwritten in place, so the sources are read from this snapshot. With the order 2,
    // 0, 1, row 0 takes old row 2, and row 1 still needs the old row 0.
    std::memcpy(static_cast<void*>(block.data()), m_cells, rowBytes * static_cast<size_t>(m_height));
    // Each old row is used exactly once, so values change place without being copied or released.
    for (int32_t i = 0; i < m_height; ++i) {
        const int32_t r = rows[static_cast<size_t>(i)];
        if (r != i)
            std::memcpy(static_cast<void*>(&m_cells[static_cast<size_t>(i) * static_cast<size_t>(m_width)]),
                        &block[static_cast<size_t>(r) * static_cast<size_t>(m_width)], rowBytes);
    }
}

void CDS_Grid::Shuffle() {
    // Eight exchanges per cell: a 2 x 3 grid gets 48 rounds.
    const int64_t rounds = 8 * static_cast<int64_t>(m_width) * m_height;
    // The sides are tested themselves because two negative ones would give a positive number of
    // rounds.
    if (m_width <= 0 || m_height <= 0) return;
    for (int64_t round = 0; round < rounds; ++round) {
        const int32_t x1 = static_cast<int32_t>(Random_Int(m_width));
        const int32_t x2 = static_cast<int32_t>(Random_Int(m_width));
        const int32_t y1 = static_cast<int32_t>(Random_Int(m_height));
        const int32_t y2 = static_cast<int32_t>(Random_Int(m_height));
        if (x1 == x2 && y1 == y2) continue;
        // Exchanging two slots moves both values whole; reference counts stay right.
        TypedValue t = Cell(x1, y1);
        Cell(x1, y1) = Cell(x2, y2);
        Cell(x2, y2) = t;
    }
}

// Walks the cells in storage order, row by row, and visits none when a side is zero or negative.
void CDS_Grid::Mark(uint8_t* markBuffer, int32_t length) const {
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) DS_MarkValue(Cell(x, y), markBuffer, length);
}
