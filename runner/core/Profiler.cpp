#include "core/Profiler.h"

ProfilerSeam g_ProfilerSeam;
