// A subsystem that is not built yet stands as one header with a stub source: each of its entry points
// calls this with the subsystem's name, which writes "<name>: not built yet" to the debug console the
// first time only, and then does nothing.
#pragma once

void Subsystem_NotBuilt(const char* subsystem);
