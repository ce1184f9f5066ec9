// The object model as the core's value conversions reach it (core/Core_Seams.h): an object value
// to a primitive and to its text.
#pragma once

#include "core/Core_Seams.h"

// The one object model; the program puts it in g_CoreSeam.objectModel at start-up.
IScriptObjectModel& JS_ObjectModel();
