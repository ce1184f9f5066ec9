// The bytecode chunks: CODE (code entries), VARI (variables and the chains of
// instructions naming them) and FUNC (functions, their chains, and the local
// names of each code entry). Loading brings older bytecode up to date and
// writes the runner's variable ids and function indices into the instructions.
#pragma once

#include <cstdint>

#include "core/Chunk_Context.h"

class CCode;

// Older format (header format 14 or lower): translates the opcodes of one
// code entry's bytecode in place.
void Code_RemapOldOpcodes(uint8_t* bytecode, uint32_t length);
bool Code_FixupChunk(const uint8_t* body, uint32_t size, const ChunkContext& context);
// Read by the header pre-scan. False when an entry or a chain does not fit
// in the container (logged), or a variable is unknown (a fatal load error).
bool VARI_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
bool FUNC_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);

// Bytecode games: binds a new unit to its CODE entry, whose bytecode is read
// into one buffer per entry (shared by every unit of that code id).
void Code_BindBytecode(CCode* unit);
// The unit of a script, made on first use; null for no such script.
CCode* Code_ScriptUnit(int32_t scriptIndex);
// The text of a string of the STRG table; null outside it.
const char* Code_GameString(int32_t index);
// Copies the container's bytes again into the entry buffers made so far and
// not yet checked (the function ids are written after the objects bind theirs).
void Code_RereadEntryBuffers();
// Frees the entry buffers and script units (between games).
void Code_FreeEntryBuffers();
