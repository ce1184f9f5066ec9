// The bounds-checked container reader lives in the core.
#pragma once

#include "core/Container_View.h"
