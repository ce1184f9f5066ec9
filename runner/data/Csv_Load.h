// Loading a comma-separated file into a new ds_grid of strings. Only lines
// that end in a line end are read; quoted fields may hold commas, and a
// doubled double quote stores one double quote.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

class CDS_Grid;
class CInstance;

// The index of a new grid, or -1 (missing file, no line end, too large).
int32_t Csv_Load(const char* name);
// Cuts the text in place at every CR and LF and returns the start of each
// line that ends in a line end (lineCount of them, CR LF counted once).
char** Text_SplitLines(char* text, int32_t lineCount);
int32_t Csv_CountFields(const char* line);
// Whether a grid of columns x lines may be made for a text of textBytes: the
// cells are bounded by a multiple of the text's size (and by a total).
bool Csv_GridFits(int32_t columns, int32_t lines, int64_t textBytes);
bool Csv_FillGrid(char** lines, int32_t lineCount, int32_t gridIndex);
void Csv_SetCell(CDS_Grid* grid, int32_t column, int32_t row, const char* text);

void F_load_csv(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
