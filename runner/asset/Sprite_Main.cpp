#include "asset/Sprite_Main.h"

#include <cstddef>
#include <vector>

namespace {
std::vector<CSprite*> g_Sprites;
}

bool Sprite_Exists(int32_t index) { return Sprite_Data(index) != nullptr; }

CSprite* Sprite_Data(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_Sprites.size())) return nullptr;
    return g_Sprites[static_cast<std::size_t>(index)];
}

int32_t Sprite_Count() { return static_cast<int32_t>(g_Sprites.size()); }

int32_t Sprite_Add(CSprite* sprite) {
    g_Sprites.push_back(sprite);
    return static_cast<int32_t>(g_Sprites.size()) - 1;
}

void Sprite_FreeAll() {
    for (CSprite* sprite : g_Sprites) delete sprite;
    g_Sprites.clear();
}
