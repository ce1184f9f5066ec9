// The background table: every background by index with its name; the BGND
// chunk reader and the operations behind the background built-ins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "asset/Background_Class.h"
#include "core/Chunk_Context.h"

struct HTTP_REQ_CONTEXT;

void Background_Init();
void Background_Free();
// Reads a BGND chunk body (u32 count, then count u32 entry offsets, 0 = an
// empty slot). An entry outside the container refuses the whole load with a
// line naming the background; the table is left empty.
bool Background_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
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
// gives an empty background (and a debug-console line). An http:// or
// https:// name answers a new empty background's index at once and downloads
// it; Background_Replace of such a name starts the download for the index and
// answers false. The background changes when the download completes.
int32_t Background_Add(const char* file, bool removeBackground, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* file, bool removeBackground, bool smooth, bool preload);
int32_t Background_AddAlpha(const char* file, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* file, bool preload);
// Starts the download of an image for the background of an index.
void Background_StartDownload(int32_t index, const char* url, bool removeBackground, bool smooth, bool preload);
// A download's completion, run by the asynchronous stage: the result map
// ("filename", "id", "http_status", "status"), the bytes decoded into the
// background when they are a 200 answer; returns 60.
int32_t Background_AddAsyncCallback(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);
// Frees a download's request record.
void Background_FreeAsyncRequest(void* userData);
bool Background_Delete(int32_t index);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t destination, int32_t source);
