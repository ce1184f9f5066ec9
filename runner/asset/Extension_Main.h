// Extension packages: lookups by function name.
#pragma once

#include <cstdint>

// Id of the first extension function with that name, -1 when none.
int32_t Extension_FindFunction(const char* name);
