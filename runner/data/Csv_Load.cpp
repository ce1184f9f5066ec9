#include "data/Csv_Load.h"

#include <cstring>
#include <string>

#include "core/Common_Text.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/DS_Grid.h"
#include "data/DS_Tables.h"
#include "data/File_Area.h"
#include "data/File_Builtins.h"
#include "core/Error_Report.h"

namespace {

// A grid beyond this many cells (a first line of many commas over many lines)
// is refused rather than allocated.
constexpr int64_t kMaxCells = int64_t(1) << 24;
// The grid is as wide as the first line and as tall as the text: a long first
// line over many short ones claims far more cells than the text holds. A full
// row has a byte a cell (its comma); a grid of more than 16 cells a byte of
// the text (and more than a small grid's worth) is refused, so that a text
// costs a bounded multiple of its size.
constexpr int64_t kMostCellsPerByte = 16;
constexpr int64_t kFreeCells = 65536;

}  // namespace

bool Csv_GridFits(int32_t columns, int32_t lines, int64_t textBytes) {
    const int64_t cells = int64_t(columns) * lines;
    return cells <= kMaxCells && cells <= kMostCellsPerByte * textBytes + kFreeCells;
}

char** Text_SplitLines(char* text, int32_t lineCount) {
    auto** lines = static_cast<char**>(MEMORY_ALLOC(sizeof(char*) * size_t(lineCount > 0 ? lineCount : 1)));
    int32_t found = 0;
    char* start = text;
    for (char* p = text; *p && found < lineCount;) {
        if (*p == '\r' || *p == '\n') {
            const bool crlf = *p == '\r' && p[1] == '\n';
            *p = '\0';
            lines[found++] = start;
            if (crlf) *++p = '\0';
            start = ++p;
        } else {
            ++p;
        }
    }
    // Lines past the counted ones cannot occur; keep the array whole anyway.
    for (; found < lineCount; ++found) lines[found] = start;
    return lines;
}

int32_t Csv_CountFields(const char* line) {
    int32_t count = 1;
    bool quoted = false;
    bool fieldStart = true;
    for (const char* p = line; *p; ++p) {
        if (*p == ',' && !quoted) {
            ++count;
            fieldStart = true;
            continue;
        }
        if (*p == '"') {
            if (fieldStart && !quoted) quoted = true;
            else if (quoted && (p[1] == ',' || p[1] == '\0')) quoted = false;
        }
        fieldStart = false;
    }
    return count;
}

void Csv_SetCell(CDS_Grid* grid, int32_t column, int32_t row, const char* text) {
    if (!grid || column < 0 || row < 0 || column >= grid->m_width || row >= grid->m_height) return;
    TypedValue value = TypedValue_Undefined();
    TypedValue_MakeString(value, text);
    grid->SetCell(column, row, value);
    TypedValue_Free(value);
}

bool Csv_FillGrid(char** lines, int32_t lineCount, int32_t gridIndex) {
    CDS_Grid* grid = g_DSGrids.Get(gridIndex);
    if (!grid) return false;
    std::string field;
    for (int32_t row = 0; row < lineCount; ++row) {
        const char* line = lines[row];
        int32_t column = 0;
        bool quoted = false;
        bool fieldStart = true;
        bool held = false;  // the first quote of a pair; lasts across fields
        field.clear();
        for (const char* p = line; *p; ++p) {
            const char c = *p;
            if (c == ',' && !quoted) {
                Csv_SetCell(grid, column++, row, field.c_str());
                field.clear();
                fieldStart = true;
                continue;
            }
            if (c == '"') {
                if (fieldStart && !quoted) {
                    quoted = true;
                } else if (quoted && (p[1] == ',' || p[1] == '\0')) {
                    quoted = false;
                } else if (!held) {
                    held = true;
                } else {
                    held = false;
                    field += '"';
                }
                fieldStart = false;
                continue;
            }
            field += c;
            fieldStart = false;
        }
        Csv_SetCell(grid, column, row, field.c_str());
    }
    return true;
}

int32_t Csv_Load(const char* name) {
    int32_t size = 0;
    uint8_t* block = SaveFile_Exists(name) ? SaveFile_ReadFile(name, &size) : BundleFile_ReadFile(name, &size);
    if (!block) return -1;
    // A zero-terminated copy: the file may hold no terminator of its own.
    char* text = static_cast<char*>(MEMORY_ALLOC(size_t(size) + 1));
    std::memcpy(text, block, size_t(size));
    text[size] = '\0';
    MemoryManager::Free(block);
    const int32_t lineCount = String_CountLines(text);
    if (lineCount <= 0) {
        MemoryManager::Free(text);
        return -1;
    }
    char** lines = Text_SplitLines(text, lineCount);
    const int32_t columns = Csv_CountFields(lines[0]);
    int32_t index = -1;
    if (Csv_GridFits(columns, lineCount, size)) {
        index = DS_CreateGrid(columns, lineCount);
        if (!Csv_FillGrid(lines, lineCount, index)) {
            delete g_DSGrids.Take(index);
            index = -1;
        }
    } else {
        dbg_csol->Output("load_csv: %s is too large (%d columns, %d rows)\n", name, columns, lineCount);
    }
    MemoryManager::Free(lines);
    MemoryManager::Free(text);
    return index;
}

void F_load_csv(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    if (args[0].Kind() != VALUE_STRING) {
        Error_Report("load_csv - parameter should be a filename", false);
        FileBuiltin_SetReal(result, -1.0);
        return;
    }
    FileBuiltin_SetReal(result, double(Csv_Load(TypedValue_GetText(args[0]))));
}
