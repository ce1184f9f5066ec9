// The background table: every background by index with its name; the BGND
// chunk reader and the operations behind the background built-ins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "asset/Background_Class.h"

void Background_Init();
void Background_Free();
// Reads a BGND chunk body (u32 count, then count u32 entry offsets, 0 = an
// empty slot). An entry outside the container refuses the whole load with a
// line naming the background; the table is left empty.
bool Background_Load(const uint8_t* body, uint32_t size, const uint8_t* base, size_t containerSize, bool newerLayout);
void Background_InitTextures();
int32_t Background_Count();
bool Background_Exists(int32_t index);
const char* Background_Name(int32_t index);
// The first filled index whose name is byte-wise equal, else -1.
int32_t Background_Find(const char* name);
CBackground* Background_Data(int32_t index);
int32_t Background_AddEmpty();
// From an image file in the save area (else the program area): the new
// index, or -1 for a missing name or file. A file that does not decode still
// gives an empty background (and a debug-console line). URLs are not fetched (-1).
int32_t Background_Add(const char* file, bool removeBackground, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* file, bool removeBackground, bool smooth, bool preload);
int32_t Background_AddAlpha(const char* file, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* file, bool preload);
bool Background_Delete(int32_t index);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t destination, int32_t source);
