/*
 * Defines the one shared seam object, its physics pointer null.
 */
#include "world/World_Seams.h"

WorldUpSeam g_WorldSeam;
