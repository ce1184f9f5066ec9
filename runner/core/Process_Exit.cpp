#include "core/Process_Exit.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define PROCESS_EXIT_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define PROCESS_EXIT_LEAK_CHECK 1
#endif
#endif

#ifdef PROCESS_EXIT_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

void Process_Exit(int status) {
    std::fflush(nullptr);
#ifdef PROCESS_EXIT_LEAK_CHECK
    // std::quick_exit skips the checker's own exit hook; a leak ends the process here with the
    // checker's status and report.
    __lsan_do_leak_check();
#endif
    std::quick_exit(status);
}
