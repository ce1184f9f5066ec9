// The game's script table: lookups by name.
#pragma once

#include <cstdint>

// Index of the game script with that name (the highest index among equal
// names), -1 when none.
int32_t Script_Find(const char* name);
