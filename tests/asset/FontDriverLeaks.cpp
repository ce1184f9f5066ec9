// The OpenGL driver's leak rules and KeepDriverLoaded, shared with the
// graphics tests (the font drawing tests run on the same real device).
#include "gfx/DriverLeaks.cpp"
