// Run commands that change instances on behalf of game code.
#pragma once

#include <cstdint>

class CInstance;

// Changes an instance into another object type: a missing type is reported
// (non-fatal) and changes nothing, the instance's own type does nothing;
// with perform, the Destroy event runs before (unless its destroy was done)
// and the Create event after the change.
void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool perform);
