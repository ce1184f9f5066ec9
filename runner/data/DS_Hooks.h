// The runtime-core services the containers use, gathered in one place.
#pragma once

#include "core/Common_Hash.h"
#include "core/Common_Random.h"
#include "core/Error.h"
#include "core/Error_Report.h"
