// The version of the operating system's kernel.
#pragma once

#include <cstdint>

// Major version x 65536 + minor version (from the kernel's release text,
// "6.1.0-..." giving 6 x 65536 + 1); -1 when the system gives no version.
int32_t Platform_GetOSVersion();
