/*
 * Defines the one writable tolerance; a change affects later comparisons reading it.
 */
#include "core/MathEpsilon.h"

double g_MathEpsilon = 1e-10;
