/*
 * Gives the interpreter's upward lookups their single storage, both unset until installed.
 */
#include "vm/VM_Seams.h"

VMSeam g_VMSeam;
