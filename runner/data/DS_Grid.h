// The grid container: width x height cells, cell (x, y) at x + y * width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/TypedValue.h"

enum GridCellOp : int32_t { GRID_OP_SET = 1, GRID_OP_ADD = 2, GRID_OP_MULTIPLY = 3 };

// Sides and cells within DS_MAX_CELLS (each side on its own too, so an empty
// grid cannot carry a side that loops run across). Negative sides are the
// caller's to judge.
bool DS_GridSizeAllowed(int64_t width, int64_t height);

class CDS_Grid {
public:
    TypedValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;

    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Stores a copy of the value into a cell whose bounds the caller tested.
    void SetCell(int32_t x, int32_t y, const TypedValue& value);
    TypedValue& Cell(int32_t x, int32_t y) { return m_cells[Offset(x, y)]; }
    const TypedValue& Cell(int32_t x, int32_t y) const { return m_cells[Offset(x, y)]; }
    // In 64 bits: a large grid has more cells than a 32-bit index reaches.
    size_t Offset(int32_t x, int32_t y) const {
        return static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(m_width);
    }

    void SetSize(int32_t width, int32_t height);
    void Destroy() { SetSize(0, 0); }
    void Resize(int32_t width, int32_t height);
    void Copy(const CDS_Grid* source);
    void Clear(const TypedValue& value);
    static void CellOp(int32_t operation, TypedValue& cell, const TypedValue& value);
    void ApplyAt(int32_t gridIndex, int32_t operation, int32_t x, int32_t y, const TypedValue& value);
    void ApplyRegion(int32_t operation, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TypedValue& value);
    void ApplyDisk(int32_t operation, double xc, double yc, double r, const TypedValue& value);
    void ApplyGridRegion(int32_t operation, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t xpos, int32_t ypos);

    void GetSum(TypedValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMean(TypedValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMax(TypedValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMin(TypedValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskSum(TypedValue& result, double xc, double yc, double r) const;
    void GetDiskMean(TypedValue& result, double xc, double yc, double r) const;
    void GetDiskMax(TypedValue& result, double xc, double yc, double r) const;
    void GetDiskMin(TypedValue& result, double xc, double yc, double r) const;
    void ValueExists(TypedValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TypedValue& value) const;
    void ValueX(TypedValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TypedValue& value) const;
    void ValueY(TypedValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TypedValue& value) const;
    void ValueDiskExists(TypedValue& result, double xc, double yc, double r, const TypedValue& value) const;
    void ValueDiskX(TypedValue& result, double xc, double yc, double r, const TypedValue& value) const;
    void ValueDiskY(TypedValue& result, double xc, double yc, double r, const TypedValue& value) const;

    // The cells a region's walk visits: the rectangle within the grid, and the
    // box around a disk within the grid (each of its cells is tested).
    int64_t RectCells(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    int64_t DiskCells(double xc, double yc, double r) const;

    void Sort(int32_t column, int32_t direction);
    void Shuffle();

    // The container's text as a new memory-manager block ("" past the bound of a text).
    char* WriteToString() const;
    // The container's text made in a string value: counted first, refused past
    // the bound of a text (the write built-in's runtime error, the empty text).
    void WriteToValue(TypedValue& result) const;
    bool ReadFromString(const char* text, bool legacy);
    void Mark(uint8_t* markBuffer, int32_t length) const;
};

// The release-mode flag as last given to the accessor switch; the maximum and
// minimum read it for their mixed-content warnings.
extern bool g_DSReleaseMode;
