// An address-space limit a little above what the process has mapped now, so that a request past it
// fails where the test wants it to (in a child: the limit cannot be lifted again).
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace address_limit {

// Sets the limit `moreKiB` above the mapped size; false when the size cannot be read or the limit set.
inline bool Above(long long moreKiB) {
    std::ifstream status("/proc/self/status");
    long long sizeKiB = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) sizeKiB = std::atoll(line.c_str() + 7);
    const rlim_t most = rlim_t(sizeKiB + moreKiB) * 1024;
    const rlimit limit{most, most};
    return sizeKiB > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace address_limit
