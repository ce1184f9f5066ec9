// The timeline table (from the TMLN chunk or made at run time) and the
// timeline pass of the step.
#pragma once

#include <cstdint>

#include "core/Chunk_Context.h"

class CTimeLine;

void TimeLine_Init();
// Reads a TMLN chunk body lying inside the loaded container (g_GameDataBase);
// false when the chunk does not fit the container.
bool TimeLine_Load(const uint8_t* body, uint32_t length, const ChunkContext& context);
bool TimeLine_Prepare();
int32_t TimeLine_Count();
bool TimeLine_Exists(int32_t index);
const char* TimeLine_Name(int index);
int32_t TimeLine_Find(const char* name);
CTimeLine* TimeLine_Data(int32_t index);
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);
void TimeLine_Free();

// Advances every running instance's timeline by its speed and performs the
// moments passed.
void HandleTimelines();
