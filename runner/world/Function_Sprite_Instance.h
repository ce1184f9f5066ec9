// The sprite changers that move the bounding boxes of the instances showing the sprite.
#pragma once

#include <cstdint>

void InitSpriteInstanceFunctions();
// Marks the bounding box of every instance of the current room (active and
// deactivated) that shows the sprite for recomputation.
void Sprite_UpdateInstancesOfSprite(int32_t sprite);
