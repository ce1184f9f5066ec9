// The code units of a game that carries bytecode, on the interpreter's side: a new unit is bound
// to the CODE entry of its code id (one buffer per entry, read from the container on first use and
// shared by every unit of that id), the game's scripts have a unit each, made on first call, and a
// unit that holds bytecode runs here. The core reaches the binding and the running through its
// seam (g_CoreSeam.bytecode).
#pragma once

#include <cstdint>

#include "core/Core_Seams.h"

class CCode;

// The binding and the running as the core's code units ask for them; the program puts this in
// g_CoreSeam.bytecode at start-up.
IBytecodeUnits& VM_BytecodeUnits();

// Binds a new unit to its CODE entry: its bytecode, name and counts, and with the debug file
// loaded its line table and source. An entry outside the container binds nothing (logged).
void Code_BindBytecode(CCode* unit);
// The unit of a script, made on first use; null for no such script.
CCode* Code_ScriptUnit(int32_t scriptIndex);
// Copies the container's bytes again into the entry buffers made so far and
// not yet checked (the function ids are written after the objects bind theirs).
void Code_RereadEntryBuffers();
// Frees the entry buffers and script units (between games).
void Code_FreeEntryBuffers();

namespace vm {
// Puts a unit made outside the game's tables (code a program assembled itself) at a script index,
// ahead of the game's unit there; null takes it away. The caller keeps the unit alive meanwhile.
void VM_PlaceScript(int32_t index, CCode* unit);
}  // namespace vm
