// The sprite table: every sprite by index, each slot's name, and the map from
// names to indices.
#pragma once

#include <cstdint>

#include "asset/Sprite_Class.h"

// True when 0 <= index < the sprite count and the table holds a sprite there.
bool Sprite_Exists(int32_t index);
// The sprite at an index, or null for an index outside the table or an empty slot.
CSprite* Sprite_Data(int32_t index);
// Number of slots, empty ones included.
int32_t Sprite_Count();
// The slot's name, or "<undefined>" for an index outside the table or an empty slot.
const char* Sprite_Name(int32_t index);
// The index of the named sprite, or -1.
int32_t Sprite_Find(const char* name);
// Appends a sprite made by the runner (the table owns it from then on), names
// it "__newsprite<index>" and answers its index.
int32_t Sprite_Add(CSprite* sprite);
// Appends an empty sprite; answers its index.
int32_t Sprite_AddEmpty();
// Deletes the sprite of a slot and forgets its name; the slot stays (later
// indices keep their numbers). False for an invalid index or an empty slot.
bool Sprite_Delete(int32_t index);
// Deletes every sprite and name and empties the table (the name map keeps its capacity).
void Sprite_Init();
void Sprite_FreeAll();
// Reads a SPRT chunk body: u32 count, then count u32 entry offsets (0 = an
// empty slot). The container runs from `base` for `containerSize` bytes;
// `newerLayout` is the header's flag. An entry that runs outside the
// container is refused: the load fails with the reason on the debug console
// and the table is left empty.
bool Sprite_Load(const uint8_t* body, uint32_t size, const uint8_t* base, size_t containerSize, bool newerLayout);
// Capacity of the name map (it doubles once its count passes four fifths).
int32_t Sprite_NameMapCapacity();
