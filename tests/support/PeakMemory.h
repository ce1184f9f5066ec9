// The process's resident memory at its busiest during a call (Linux: the peak
// the kernel keeps, reset through /proc/self/clear_refs), for tests that bound
// what making a result holds besides its inputs. Blocks of 32 MiB and more
// come from mappings of their own, so each large block made counts in full.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace peak_memory {

inline int64_t StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, std::strlen(field), field) == 0) return std::atoll(line.c_str() + std::strlen(field));
    return -1;
}

// Makes the peak what is resident now; false where the system cannot.
inline bool Reset() {
    std::ofstream clear("/proc/self/clear_refs");
    if (!clear) return false;
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear) && StatusKiB("VmHWM:") >= 0;
}

// The most memory resident during `call` above what was resident before it,
// in MiB; -1 where the peak cannot be reset.
template <typename Call>
double PeakAboveMiB(Call&& call) {
    if (!Reset()) return -1;
    const int64_t before = StatusKiB("VmRSS:");
    call();
    return static_cast<double>(StatusKiB("VmHWM:") - before) / 1024.0;
}

// The peak (where the system tells it) below `most` MiB. Under AddressSanitizer every byte the
// program touches has an eighth of a byte of shadow beside it, which is resident too: whether a
// block's shadow pages were already there depends on what ran before, so the bound allows for it.
inline void ExpectBelow(double peak, double most, const std::string& what) {
    if (peak < 0) return;  // no peak to read here
#if defined(__SANITIZE_ADDRESS__) || defined(SWAPEM_SANITIZED)
    most *= 9.0 / 8.0;
#endif
    EXPECT_LT(peak, most) << what << ": MiB held at the busiest";
}

}  // namespace peak_memory
