// The draw_sprite family.
#pragma once

void InitSpriteDrawFunctions();
