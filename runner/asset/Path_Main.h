// The path table.
#pragma once

#include <cstdint>

#include "asset/Path_Class.h"

bool Path_Exists(int32_t index);
// The path at an index, or null.
CPath* Path_Data(int32_t index);
// Appends a path (the table owns it from then on); answers its index.
int32_t Path_Add(CPath* path);
// Deletes every path and empties the table.
void Path_FreeAll();
