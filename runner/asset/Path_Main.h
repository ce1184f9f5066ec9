// The path table: paths by index, each with a name; slots may be empty.
#pragma once

#include <cstdint>

#include "asset/Path_Class.h"
#include "core/Chunk_Context.h"

void Path_Init();
void Path_FreeAll();
// Reads the PATH chunk (offsets relative to the container base).
bool Path_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
int32_t Path_Count();
bool Path_Exists(int32_t index);
// The path's name, "<undefined>" for a missing one.
const char* Path_Name(int32_t index);
// The first index holding a path of that name, -1 when none.
int32_t Path_Find(const char* name);
// The path at an index, or null.
CPath* Path_Data(int32_t index);
// Appends a new empty path named "__newpath<index>"; answers its index.
int32_t Path_Add();
// Appends the given path (the table owns it from then on); answers its index.
int32_t Path_Add(CPath* path);
bool Path_Delete(int32_t index);
// Appends a copy of a path; -1 when there is none at the index.
int32_t Path_Duplicate(int32_t index);
// Copies the source path into the destination slot.
bool Path_Assign(int32_t destination, int32_t source);
