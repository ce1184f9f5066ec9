// The object table: every object type by object index, read from the OBJT
// chunk of the game data and changed by object_add and object_delete.
#pragma once

#include <cstdint>

#include "core/Chunk_Context.h"

class CObjectType;

// One more than the highest object index given out.
extern int32_t g_ObjectCount;
// Marker bits collected from the sprite fields of object entries.
extern uint32_t g_ObjectSpriteMarker;
// Moves on whenever a type enters or leaves the table, or a type's parent or events change: a cache
// of handler look-ups made under an older value is stale.
extern uint32_t g_ObjectGeneration;
inline void Object_TypesChanged() { ++g_ObjectGeneration; }

void Object_Init();
// Reads an OBJT chunk body lying inside the loaded container (g_GameDataBase);
// false when the chunk does not fit the container.
bool Object_Load(const uint8_t* body, uint32_t length, const ChunkContext& context);
void Object_LinkParents();
bool Object_Prepare();
bool Object_Exists(int32_t index);
CObjectType* Object_Lookup(int32_t index);
const char* Object_Name(int32_t index);
int32_t Object_Find(const char* name);
int32_t Object_Add();
// Takes the type out of the table at once; its memory goes at Object_FreeRetired.
bool Object_Delete(int32_t index);
// Frees the types deleted since the last call: at the step's safe points (between its stages), where
// no pass holds a type or walks its list.
void Object_FreeRetired();
void Object_ResetForLoad();
void Object_Free();
void ObjectClass_Free();

// Iteration in table order: start with {-1, null}; null at the end.
struct SObjectIterator {
    int32_t bucket = -1;
    void* node = nullptr;
};
CObjectType* Object_Next(SObjectIterator& iterator);
