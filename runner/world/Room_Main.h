// The room table: one template per room of the game, read from the ROOM
// chunk, with its names and the room order of the game header.
#pragma once

#include <cstdint>

#include "core/Chunk_Context.h"

class CRoom;

void Room_Init();
// The ROOM chunk reader; a record that runs outside the container is
// refused with a line on the debug console and leaves its slot empty.
bool Room_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
// The room order of a GEN8 body into the header's room order (where it
// starts depends on the format byte); false, with no order, when the list
// runs past the body.
bool Room_LoadOrder(const uint8_t* body, uint32_t size);
void Room_SetLastTileId(int32_t id);
bool Room_Prepare();
int32_t Room_Count();
CRoom* Room_Data(int32_t index);
bool Room_Exists(int32_t index);
const char* Room_Name(int32_t index);
int32_t Room_Find(const char* name);
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t index, int32_t source);
void Room_Free();
