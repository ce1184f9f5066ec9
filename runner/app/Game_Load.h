// Finding and reading the game data container, the header pre-scan, and the
// dispatch of every chunk, in file order, to the reader that owns it.
//
// Container: "FORM" (or "MROF"), u32 size of the rest, then chunks of
// {four-letter tag, u32 body size, body}. Offsets inside chunks count from
// the "F" of "FORM". The container is read in place and stays loaded until
// the end of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Chunk_Context.h"
#include "core/Code_Tables.h"
#include "core/Code_Unit.h"
#include "core/Error.h"

// The compiled game's binding (filled by the game module's
// FillCompiledCodeDescriptor before the container is read).
struct VariableRef {
    const char* name;
    int32_t id;
};
struct FunctionRef {
    const char* name;
    int32_t id;
};
struct CompiledCodeDescriptor {
    const uint8_t* data;          // embedded container, or null
    uint32_t dataSize;            // its size field + 8
    int32_t globalSlots;
    int32_t instanceSlots;
    int32_t codeCount;            // rows of the script table
    VariableRef** variables;      // null-terminated
    FunctionRef** functions;      // null-terminated
    const ScriptTable* scriptTable;
    StackTraceRecord** stackTraceHead;
};
using FillCompiledCodeDescriptorFn = CompiledCodeDescriptor* (*)(CompiledCodeDescriptor* descriptor);

extern CompiledCodeDescriptor* g_CompiledCode;

// Every chunk reaches its reader through the one table of app/Chunk_Table.h.
// A test may put a reader of its own, of the same shape, in front of a tag.
void Chunk_RegisterReader(const char* tag, ChunkTableReader reader);
ChunkTableReader Chunk_FindReader(const char* tag);
// A test that reads a written container chooses which asset tables are read
// (sprites, rooms, sounds…): after Chunk_ClearReaders only those it registers
// are, the header, options, code and object chunks always; Chunk_UseTable goes
// back to the whole table (the start-up's wiring does).
void Chunk_ClearReaders();
void Chunk_UseTable();
// The GLOB chunk: a u32 count and that many code ids of global init code.
bool GLOB_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
// The TPAG chunk: kept whole, its entries are read with the texture pages.
bool TPAG_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);

// Loader state.
extern uint8_t* g_GameDataBlock;       // the block read from the game file (owned), or null
extern const uint8_t* g_TPAGBody;
extern uint32_t g_TPAGSize;
extern int32_t g_GlobalInitCount;
extern const int32_t* g_GlobalInitCode;  // points into the container
// The code entries, strings and the debug file's tables: core/Code_Tables.h.
extern const uint8_t* g_DebugInstBody;    // INST
extern uint32_t g_DebugInstSize;
extern int32_t* g_TexturePageIds;     // page id of each TXTR entry
extern int32_t g_TexturePageIdCount;

// Checks the container's frame: the tag, that the size field matches the
// block's length, and that every chunk lies inside it. On failure writes why
// into `why` and answers false.
bool Container_Check(const uint8_t* data, size_t size, char* why, size_t whySize);

// Finds and reads the game data, options.ini and the debug information.
// False when no usable container was found (the run must end with status 1).
// `fill` is the game module's filler of the code descriptor, or null for a
// runner without a compiled game.
bool RunnerLoadGame(FillCompiledCodeDescriptorFn fill);
// The pre-scan: header fields, the built-in functions, CODE, STRG, VARI and
// the local-variable names of FUNC. False when the variable table or the
// local names are damaged (the run must end with status 1); `damage` then
// says which, as the tail of the damaged-file message.
bool ScanHeaderChunks(const uint8_t* data, size_t size, const char** damage = nullptr);
bool LoadGameData();
// False when a chunk with an unknown tag was met (the other chunks are still read).
bool ProcessChunks(const uint8_t* data, size_t size);
bool TXTR_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
// The encoded image of each entry of a TXTR chunk (nullptr and 0 for one outside the container of
// dataSize bytes at base); none for a chunk too short for its table.
void TXTR_Images(const uint8_t* body, uint32_t size, const uint8_t* base, uint32_t dataSize,
                 std::vector<const uint8_t*>* images, std::vector<uint32_t>* sizes);
bool ProcessDebugChunks(const uint8_t* block, size_t size);

// Binds the compiled game's variable and function names to the runner's numbers.
void Code_BindCompiledNames(CompiledCodeDescriptor* descriptor);
// Forgets the loaded container, the debug information and the descriptor.
void FreeGameData();
