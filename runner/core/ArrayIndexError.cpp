#include "core/TypedValue.h"

// The last failed array element access; read by callers to word their errors.
ArrayIndexErrorRecord ArrayIndexError = {false, 0, 0, 0, 0};
