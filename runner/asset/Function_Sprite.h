// The sprite built-ins (queries, makers and changers, saving, textures) and
// the draw_sprite family.
#pragma once

#include <cstdint>

void InitSpriteFunctions();
// Marks the bounding box of every instance of the current room (active and
// deactivated) that shows the sprite for recomputation.
void Sprite_UpdateInstancesOfSprite(int32_t sprite);
