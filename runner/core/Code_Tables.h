// Where the loaded game's code lies: the container's table of code entries (CODE) and of strings
// (STRG), and the debug file's line tables and sources per code id. The loader writes them as it
// reads the container and the debug file and clears them when it forgets those; the interpreter
// binds and runs its units from them, and the debugger reads them.
#pragma once

#include <cstddef>
#include <cstdint>

// The container's code entries: u32 offsets (from the container's first byte), one per code id.
extern uint32_t g_CodeEntryCount;
extern const uint8_t* g_CodeEntryOffsets;

// The game's strings: u32 offsets from `base` (a block of `size` bytes), `count` of them, each
// pointing at a string's u32 length; its bytes and a zero follow.
struct GameStringTable {
    const uint8_t* base = nullptr;
    uint64_t size = 0;
    const uint8_t* offsets = nullptr;
    uint32_t count = 0;
};
extern GameStringTable g_GameStrings;
// The text of the game's string of that index; null outside the table or for a string that does
// not lie wholly (with its zero) inside the block.
const char* Code_GameString(int32_t index);

// The debug file's "FORM" block as its chunks were kept (offsets inside DBGI and SCPT count from
// its start), and the bodies of those two chunks; none without a debug file.
struct DebugFileTables {
    const uint8_t* form = nullptr;
    size_t formSize = 0;
    const uint8_t* lines = nullptr;  // DBGI
    uint32_t linesSize = 0;
    const uint8_t* sources = nullptr;  // SCPT
    uint32_t sourcesSize = 0;
};
extern DebugFileTables g_DebugFile;

// What the debug file gives code id `id`, pointing into the file: the line
// table's words (pairs {code offset, text offset}, in code order) and the
// source text. A part the file lacks, or that does not lie wholly inside it,
// is none. DBGI and SCPT each hold {u32 count, count u32 offsets}, one per
// code id and 0 for none, counted from the start of the debug file; a line
// table is {u32 count, count u32 words}, a source a text {u32 length, bytes, 0}
// whose offset points at its bytes.
struct CodeDebugInfo {
    const uint8_t* lineWords = nullptr;  // not aligned: copy them
    uint32_t lineWordCount = 0;
    const char* source = nullptr;
};
CodeDebugInfo DebugInfo_ForCode(int32_t id);
