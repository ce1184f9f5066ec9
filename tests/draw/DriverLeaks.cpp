// The driver keeps its modules loaded in this binary too (see the gfx tests).
#include "gfx/DriverLeaks.cpp"
