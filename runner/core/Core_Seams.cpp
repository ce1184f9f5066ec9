/*
 * Defines the one table behind every `g_CoreSeam` use.
 */
#include "core/Core_Seams.h"

// Pointer slots start null; test them before calling.
CoreSeam g_CoreSeam;
