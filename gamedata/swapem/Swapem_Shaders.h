// SHDR records of the game's shaders.
#pragma once

#include "gamedata/swapem/SwapemTables.h"
#include "gamedata/writer/GameData.h"

namespace swapem {

gamedata::Shader BuildShader(const ShaderRow& row);

}  // namespace swapem
