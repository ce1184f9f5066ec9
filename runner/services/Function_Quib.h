// The platform-services built-ins ("Quib.." group) built so far.
#pragma once

#include "core/TypedValue.h"

class CInstance;

void F_os_get_config(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
// Registers them, last in the registration order as their group is.
void InitQuibFunctions();
