// The tolerance with which compiled code and the interpreter compare reals
// (and value-keyed variable lists look up keys). Changed by math_set_epsilon.
#pragma once

extern double g_MathEpsilon;  // 1e-10 at start
