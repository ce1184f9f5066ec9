/*
 * Starts set, so Function_Find gives script_execute no special id.
 */
#include "core/Code_CompiledFlag.h"

bool g_CodeIsCompiled = true;
