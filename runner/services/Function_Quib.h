// The platform-services built-ins ("Quib.." group) built so far.
#pragma once

#include "core/TypedValue.h"

class CInstance;

void F_os_get_config(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
// The release-mode switch: checked (the start-up state) installs the grid
// accessors and vertex writers that test every argument, unchecked the fast
// forms that trust them.
void SetReleaseMode(bool checked);
// Registers them, last in the registration order as their group is.
void InitQuibFunctions();
