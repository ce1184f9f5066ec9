// The sprite built-ins (queries, makers and changers, saving, textures); the
// changers that move instances' boxes are world/Function_Sprite_Instance.h, the
// draw_sprite family draw/Function_Draw_Sprite.h.
#pragma once

#include <cstdint>

void InitSpriteFunctions();
