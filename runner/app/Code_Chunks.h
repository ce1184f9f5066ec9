// The bytecode chunks: CODE (code entries), VARI (variables and the chains of
// instructions naming them) and FUNC (functions, their chains, and the local
// names of each code entry). Loading brings older bytecode up to date and
// writes the runner's variable ids and function indices into the instructions.
#pragma once

#include <cstdint>

#include "core/Chunk_Context.h"

// Older format (header format 14 or lower): translates the opcodes of one
// code entry's bytecode in place.
void Code_RemapOldOpcodes(uint8_t* bytecode, uint32_t length);
bool Code_FixupChunk(const uint8_t* body, uint32_t size, const ChunkContext& context);
// Read by the header pre-scan. False when an entry or a chain does not fit
// in the container (logged), or a variable is unknown (a fatal load error).
bool VARI_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
bool FUNC_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
// What every call of a name that binds nothing is bound to: no row, script or
// extension function answers to it, and the interpreter refuses to call it.
constexpr int32_t FUNCTION_ID_UNBOUND = -1;
// Read by the header pre-scan: false when the local-variable names that end
// a newer function chunk do not lie inside it (the reader would trust their counts).
bool FUNC_LocalNamesFit(const uint8_t* body, uint32_t size, const ChunkContext& context);
// The entry buffers the units of a bytecode game are bound to: vm/VM_CodeUnits.h.
