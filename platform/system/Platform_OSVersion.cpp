/*
 * Packs the first two numbers of the kernel's release text into one integer.
 */
#include "platform/system/Platform_OSVersion.h"

#include <sys/utsname.h>

#include <cstdio>

int32_t Platform_GetOSVersion() {
    utsname name{};
    if (uname(&name) != 0) return -1;
    int major = 0, minor = 0;
    // The largest pair let through, 32767 and 65535, gives 2147483647, which int32_t just holds.
    if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2 || major < 0 || minor < 0 || major > 32767 ||
        minor > 65535)
        return -1;
    return major * 65536 + minor;
}
