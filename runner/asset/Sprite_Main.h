// The sprite table.
#pragma once

#include <cstdint>

#include "asset/Sprite_Class.h"

// True when 0 <= index < the sprite count and the table holds a sprite there.
bool Sprite_Exists(int32_t index);
// The sprite at an index, or null for an index outside the table or an empty slot.
CSprite* Sprite_Data(int32_t index);
int32_t Sprite_Count();
// Appends a sprite (the table owns it from then on); answers its index.
int32_t Sprite_Add(CSprite* sprite);
// Deletes every sprite and empties the table.
void Sprite_FreeAll();
